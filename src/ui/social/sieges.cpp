// The sieges window.
//
//   Draw ............... title row, the waiting line, the price of a declaration, the scroll view
//   DrawActiveSieges ... per siege its phase and forces, landing or joining, the victor's spoils
//   DrawSiegePorts ..... per port its owner and level; declaring, or fortifying, collecting and the tax
#include "ui/social/sieges.h"

#include <fmt/ranges.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "net/commands.h"
#include "net/received_state.h"
#include "ui/port/port_layout.h"
#include "ui/social/social_frame.h"

namespace gui = plat::gui;

// The request carries an empty body. Nothing waits for the answer here: Draw looks at the received
// state each time and shows a waiting line while there is none.
void SiegesScreen::OnOpen(ScreenContext& c) {
    c.out.Siege(SiegeOp_State, JsonBody());
}

// The tax text goes back to the same "10" that the header gives it at construction, so the two
// defaults have to change together.
void SiegesScreen::OnReset() {
    siegeScroll = {};
    taxPercent = "10";
}

// A myBh of 0 means no brotherhood and fails whatever the rank. A rank equal to minRank is enough:
// with minRank 3, ranks 3 and 4 pass and 2 does not.
bool SiegesScreen::MayDeclare(const SiegeMsg& m) {
    return m.myBh != 0 && m.myRank >= m.minRank;
}

// The clamp runs in 64 bits before the cast, so the narrowing can't wrap. A time already past, say
// -500, becomes 0, and 3000000000 is held at 2147483647, about 24.8 days.
int SiegesScreen::Ms32(int64_t ms) {
    return static_cast<int>(std::clamp<int64_t>(ms, 0, std::numeric_limits<int32_t>::max()));
}

void SiegesScreen::Draw(ScreenContext& c) {
    const float inner = social::BeginWindow(c, W, H);
    gui::BeginHorizontal();
    gui::Label("Осады", {.width = social::TitleW(inner), .size = 15, .color = ScreenUi::Gold});
    // With the full 700 width, inner is 676 and the title takes 562, so the button's 110 leave a
    // gap of 4 and end at the right edge.
    const bool close = social::CloseButton("Закрыть (O)", inner, social::TitleW(inner));
    gui::EndHorizontal();
    if (!c.recv.siegeState) {
        gui::Label("Состояние ещё не пришло", {.color = ScreenUi::Dim});
    } else {
        const SiegeMsg& m = *c.recv.siegeState;
        char buf[256];
        port::Para(port::Format(
            buf, "Объявление — {} золота из казны (в ней {}).   Портов у братства: {}, содержание {}/ч",
            m.cost, m.treasury, m.myPorts, m.upkeep));
        // Rows are laid out narrower than the window, 664 of 676 at full width, so the scroll bar
        // doesn't cover their last cells.
        const float rowW = inner - social::BarRoom;
        siegeScroll = gui::BeginScrollView(siegeScroll);
        DrawActiveSieges(c, m, rowW);
        DrawSiegePorts(c, m, rowW);
        gui::EndScrollView();
    }
    social::EndWindow();
    // The press is acted on only after the scroll view and the window area are closed, so every
    // Begin call keeps its End in the closing pass too.
    if (close) open = false;
}

void SiegesScreen::DrawActiveSieges(ScreenContext& c, const SiegeMsg& m, float rowW) {
    if (!m.sieges || m.sieges->empty()) return;
    char buf[512], left[32];
    const float h = port::LongList::RowH();
    // Lines of the server's words wrap rather than lose their ends.
    const auto line = [](std::string_view text, gui::Color tone = {}) { port::Para(text, tone); };
    gui::Label("Идут сейчас:");
    for (const SiegeRow& s : *m.sieges) {
        {
            // The port and its besieger in one cell, the phase and its time in the next: a long name
            // is cut, the time always shows.
            port::FlowRow row(rowW, 24);
            const std::string_view who = port::Format(buf, "    {} — [{}] {},", s.portName, s.tag, s.name);
            // The cell is as wide as its text up to 400: a measured 212.3 gives 215, while 500 is
            // held at 400. Both calls use who before the next Format writes over buf.
            row.Fitted(who, {.width = std::min(std::ceil(gui::CalcSize(who).x) + 2, 400.0f)});
            // The time left has its own buffer because it is an argument of the Format that is
            // filling buf.
            row.Fitted(port::Format(buf, "{}, осталось {}", s.phaseName, port::Left(left, Ms32(s.msLeft))),
                       {.width = 240});
        }
        line(port::Format(buf, "        гарнизон {} из {}, форт {} из {}, пехота {} из {}", s.garrisonLeft,
                          s.garrisonTotal, s.fortHp, s.fortMaxHp, s.garrisonMen, s.garrisonMenMax));
        {
            port::FlowRow row(rowW);
            row.Fitted(
                port::Format(buf, "        высадка {}%, в десант уйдёт {} чел.", s.landingPct, s.myParty),
                {.width = 320, .height = h});
            // Side 0 means the player has not joined this siege and gets the join button instead.
            // Joining names the port, while landing is sent with an empty body.
            if (s.mySide != 0) {
                const bool ready = s.landReadyInMs <= 0;
                const std::string_view caption =
                    ready ? std::string_view("Высадить десант")
                          : port::Format(buf, "Шлюпки {}", port::Left(left, Ms32(s.landReadyInMs)));
                if (row.Button(caption, {.width = 150, .height = h}, ready))
                    c.out.Siege(SiegeOp_Land, JsonBody());
            } else if (row.Button("Вступить", {.width = 120, .height = h})) {
                c.out.Siege(SiegeOp_Join, JsonBody({{"portId", s.portId}}));
            }
        }
        // The spoils belong to the whole message, not to a siege row, so they are drawn only under
        // a siege marked as the player's own whose claim time is still running.
        if (s.claimMsLeft > 0 && s.mine && m.spoils && !m.spoils->empty()) {
            line(port::Format(buf, "        победа! выбрать награду — {}",
                              port::Left(left, Ms32(s.claimMsLeft))),
                 ScreenUi::Good);
            port::FlowRow row(rowW, 24);
            // The row's own spacing is taken off the cell, so that the indent comes to 24 in all.
            row.Cell(24 - port::FlowRow::Spacing);
            gui::Space(24);
            int k = 0;
            for (const std::string& spoil : *m.spoils) {
                char cut[256];
                if (row.Button(port::Fit(cut, spoil, 150 - 8), {.width = 150, .height = h}))
                    c.out.Siege(SiegeOp_Claim, JsonBody({{"spoil", k}}));
                // Counts every spoil, pressed or not, because the claim sends the position in the
                // received list, starting from 0.
                ++k;
            }
        }
    }
    gui::Space(8);
}

void SiegesScreen::DrawSiegePorts(ScreenContext& c, const SiegeMsg& m, float rowW) {
    if (!m.ports) return;
    const bool mayDeclare = MayDeclare(m);
    const float h = port::LongList::RowH();
    char buf[512], left[32];
    for (const SiegePort& p : *m.ports) {
        {
            // Ownership is tested first, so an own port under siege keeps the own colour rather
            // than the warning one.
            const gui::Color tone = p.mine ? ScreenUi::Good : p.underSiege ? ScreenUi::Warn : gui::Color{};
            port::FlowRow row(rowW);
            row.Fitted(p.name, {.width = 140, .height = h, .color = tone});
            row.Fitted(p.owner, {.width = 150, .height = h});
            row.Label(port::Format(buf, "укр. {}", p.level), {.width = 64, .height = h});
            if (p.mine) {
                // A nextLevel of 0 or less means there is nothing further to build: the button
                // stays as a disabled caption. Otherwise the price is held against the
                // brotherhood's treasury, m.treasury: a cost of 500 is enabled at 500 and disabled
                // at 499.
                const bool more = p.nextLevel > 0;
                if (row.Button(
                        more ? port::Format(buf, "Укрепить {}", p.fortifyCost) : std::string_view("предел"),
                        {.width = 130, .height = h}, more && m.treasury >= p.fortifyCost))
                    c.out.Siege(SiegeOp_Fortify, JsonBody({{"portId", p.id}}));
                // Here p.treasury is the port's own sum. A port that is due but holds 0 shows the
                // amount with the button disabled.
                const bool due = p.collectInMs <= 0;
                if (row.Button(due ? port::Format(buf, "Забрать {}", p.treasury)
                                   : port::Format(buf, "Обоз {}", port::Left(left, Ms32(p.collectInMs))),
                               {.width = 140, .height = h}, due && p.treasury > 0))
                    c.out.Siege(SiegeOp_Collect, JsonBody({{"portId", p.id}}));
            } else if (row.Button("Объявить осаду", {.width = 150, .height = h},
                                  mayDeclare && p.why.empty())) {
                c.out.Siege(SiegeOp_Declare, JsonBody({{"portId", p.id}}));
            }
        }
        if (p.mine) {
            port::FlowRow row(rowW, 24);
            row.Cell(24 - port::FlowRow::Spacing);
            gui::Space(24);
            row.Label(port::Format(buf, "пошлина {}% (до {}%)", p.taxPercent, p.taxMax),
                      {.width = 200, .height = h});
            // One typed text serves every own port, so an edit shows in all their rows. The button
            // pressed decides which port the percentage is sent for.
            row.Field(taxPercent, TaxLimit, 50, nullptr);
            if (row.Button("Назначить", {.width = 110, .height = h}))
                c.out.Siege(SiegeOp_SetTax,
                            JsonBody({{"portId", p.id}, {"percent", port::Amount(taxPercent)}}));
        } else if (!p.why.empty()) {
            // A reason against declaring takes the place of the garrison line, and the same
            // non-empty text is what disables the button above.
            port::Para(port::Format(buf, "    {}", p.why), ScreenUi::Dim);
        } else if (p.garrison && !p.garrison->empty()) {
            port::Para(port::Format(buf, "    гарнизон: {} ({} прочности)", fmt::join(*p.garrison, ", "),
                                    p.garrisonHp));
        }
    }
}
