// The daily reward window: the cycle of rewards, days gone dimmed, today's in gold with its claim.
#include "ui/social/daily.h"

#include "net/commands.h"
#include "net/received_state.h"
#include "ui/port/port_layout.h"
#include "ui/social/social_frame.h"

namespace gui = plat::gui;

// Drawing never waits for the answer to this request: each pass of Draw reads whatever
// c.recv.dailyState holds and shows a waiting line while it is empty. A claim is likewise only
// sent, so today's row changes once the received state does.
void DailyScreen::OnOpen(ScreenContext& c) {
    c.out.Daily(DailyOp_State);
}

void DailyScreen::Draw(ScreenContext& c) {
    const float inner = social::BeginWindow(c, W, H);
    gui::BeginHorizontal();
    gui::Label("Награда за вход", {.width = social::TitleW(inner), .size = 15, .color = ScreenUi::Gold});
    const bool close = social::CloseButton("Закрыть (N)", inner, social::TitleW(inner));
    gui::EndHorizontal();
    if (!c.recv.dailyState) {
        gui::Label("Состояние ещё не пришло", {.color = ScreenUi::Dim});
    } else {
        const DailyMsg& d = *c.recv.dailyState;
        char buf[128];
        port::Para(port::Format(buf, "Цепочка: {} дней подряд.   Жетонов: {}", d.streak, d.tokens));
        const float rowW = inner - social::BarRoom, h = port::LongList::RowH();
        dailyScroll = gui::BeginScrollView(dailyScroll);
        if (d.cycle)
            for (const DailyReward& r : *d.cycle) {
                const bool today = r.day == d.day;
                // With d.day at 3, days 1 and 2 are dimmed, day 3 is gold and day 4 on keeps the
                // default colour.
                const gui::Color tone = today ? ScreenUi::Gold : r.day < d.day ? ScreenUi::Dim : gui::Color{};
                port::FlowRow row(rowW);
                row.Label(port::Format(buf, "День {}", r.day), {.width = 80, .height = h, .color = tone});
                row.Fitted(r.title, {.width = 260, .height = h, .color = tone});
                // The test of today comes first, so other days' rows get no button at all; d.can
                // picks the caption and goes to the button too.
                if (today && row.Button(d.can ? "Забрать" : "уже взято", {.width = 120, .height = h}, d.can))
                    c.out.Daily(DailyOp_Claim);
            }
        gui::EndScrollView();
    }
    social::EndWindow();
    // Applied after EndWindow, so a pass that closes the window still finishes its layout.
    if (close) open = false;
}
