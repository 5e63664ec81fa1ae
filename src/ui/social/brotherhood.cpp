// The brotherhood window.
//
//   Draw ............ title row ("[tag] name" for a member), the waiting line, the tabs, the scroll view
//   DrawBhOutside ... the invitation with its answers, the founding form and its price
//   DrawBhMain ...... founder and nation, the treasury with deposit and withdrawal, ports, leaving
//   DrawBhCrew ...... the members with their rank buttons (a long list), inviting, the applications
#include "ui/social/brotherhood.h"

#include <algorithm>

#include "net/commands.h"
#include "net/received_state.h"
#include "ui/port/port_layout.h"
#include "ui/social/social_frame.h"

namespace gui = plat::gui;

namespace {

// Shows the brotherhood state last received and turns button presses into commands, without
// editing that state itself. OnOpen asks for it, and Draw then chooses the body: a waiting line
// without a record, the outside view for a non-member, otherwise the tab in bhTab. The bodies get
// the record as const and a row width already reduced by the room kept for the scroll bar. Tab,
// scroll and typed fields live in the screen object, so they last from pass to pass until OnReset.
constexpr float kMemberCells[] = {180, 110, 120, 100};  // nick, rank, rank button, expel

// A member's rank button: what it says and the rank it gives.
bool Deputy(int rank) {
    return rank > 0;
}
// Switches between the two lower ranks: 0 gives 1, and 1 gives 0. A rank of 2 would also give 0,
// but the crew tab disables the button for it.
int RankGiven(int rank) {
    return rank <= 0 ? 1 : 0;
}

}  // namespace

const std::vector<std::string> BrotherhoodScreen::BhTabs = {"Главное", "Состав"};

void BrotherhoodScreen::OnOpen(ScreenContext& c) {
    c.out.Bh(BhOp_State, JsonBody());
}

void BrotherhoodScreen::OnReset() {
    bhTab = 0;
    bhScroll = {};
    bhName.clear();
    bhTag.clear();
    // The same starting amount as the member's initializer in the header; the two have to change
    // together.
    bhAmount = "1000";
    bhInviteNick.clear();
}

void BrotherhoodScreen::Draw(ScreenContext& c) {
    const float inner = social::BeginWindow(c, W, H);
    const std::optional<BhStateMsg>& rec = c.recv.bhState;
    // False without a record too, so the title and the tabs can read rec once member is true.
    const bool member = rec && rec->inBrotherhood;
    char buf[256], fit[256];
    gui::BeginHorizontal();
    // For a member the title is a view into buf, so the shortened text below gets a buffer of its
    // own.
    const std::string_view title =
        member ? port::Format(buf, "[{}] {}", rec->tag, rec->name) : std::string_view("Братство");
    gui::Label(port::Fit(fit, title, social::TitleW(inner)),
               {.width = social::TitleW(inner), .size = 15, .color = ScreenUi::Gold});
    // The press is only remembered here and applied after EndWindow, so the groups already begun
    // are ended and the pass is drawn whole.
    const bool close = social::CloseButton("Закрыть (B)", inner, social::TitleW(inner));
    gui::EndHorizontal();
    if (!rec) {
        gui::Label("Состояние ещё не пришло", {.color = ScreenUi::Dim});
    } else {
        if (member) {
            // The clamp keeps a stored tab outside 0 and 1 from reaching the toolbar.
            const int tab = gui::Toolbar(std::clamp(bhTab, 0, 1), BhTabs, {.width = std::min(inner, 300.0f)});
            // Both tabs share one scroll position, so a change of tab starts at the top.
            if (tab != bhTab) bhScroll = {};
            bhTab = tab;
        }
        const float rowW = inner - social::BarRoom;
        bhScroll = gui::BeginScrollView(bhScroll);
        if (!member)
            DrawBhOutside(c, *rec, rowW);
        else if (bhTab == 1)
            DrawBhCrew(c, *rec, rowW);
        else
            DrawBhMain(c, *rec, rowW);
        gui::EndScrollView();
    }
    social::EndWindow();
    if (close) open = false;
}

void BrotherhoodScreen::DrawBhOutside(ScreenContext& c, const BhStateMsg& m, float rowW) {
    char buf[256];
    // An invitation with an empty name counts as none.
    if (m.invite && !m.invite->name.empty()) {
        port::Para(port::Format(buf, "Приглашение в «{}» от {}", m.invite->name, m.invite->from));
        port::FlowRow row(rowW);
        // Neither answer says which invitation it is for: the body is empty.
        if (row.Button("Принять", {.width = 120})) c.out.Bh(BhOp_Accept, JsonBody());
        if (row.Button("Отказаться", {.width = 120})) c.out.Bh(BhOp_Decline, JsonBody());
    }
    if (m.invite && !m.invite->name.empty()) gui::Space(10);
    port::Para(port::Format(buf, "Основать своё братство — {} золота (у вас {})", m.cost, m.gold));
    {
        port::FlowRow row(rowW);
        row.Label("Название", {.width = 80});
        row.Field(bhName, NameLimit, 220, "bhName");
        row.Label("Тег", {.width = 34});
        row.Field(bhTag, TagLimit, 70, "bhTag");
    }
    // The server checks the rule; the client only says it.
    port::Para("Название 3–24 знака, тег 2–5 — буквы и цифры", ScreenUi::Dim);
    // Gold equal to the price is enough. The test uses the gold in the last state received, and
    // the name and tag go out as typed.
    if (port::Button("Основать", {.width = 160}, m.gold >= m.cost))
        c.out.Bh(BhOp_Create, JsonBody({{"name", bhName}, {"tag", bhTag}}));
}

void BrotherhoodScreen::DrawBhMain(ScreenContext& c, const BhStateMsg& m, float rowW) {
    char buf[512], fit[256];
    if (m.nationName.empty())
        port::Para(port::Format(buf, "Основатель: {}", m.founder));
    else
        port::Para(port::Format(buf, "Основатель: {}   ·   {}", m.founder, m.nationName));
    if (!m.description.empty()) port::Para(m.description, ScreenUi::Dim);
    gui::Space(6);
    gui::Label(port::Format(buf, "Казна: {}      Своё золото: {}", m.treasury, m.gold));
    {
        port::FlowRow row(rowW);
        row.Label("Сумма", {.width = 50});
        row.Field(bhAmount, AmountLimit, 90, "bhAmount");
        // Parsed anew in each pass, so both buttons send the amount now in the field. Depositing
        // is open to any member, while withdrawing needs a rank above 0.
        const int n = port::Amount(bhAmount);
        if (row.Button("Внести", {.width = 90})) c.out.Bh(BhOp_Deposit, JsonBody({{"amount", n}}));
        if (row.Button("Снять", {.width = 90}, m.myRank > 0))
            c.out.Bh(BhOp_Withdraw, JsonBody({{"amount", n}}));
    }
    // A missing list and an empty one are treated alike: no heading is drawn.
    if (m.ports && !m.ports->empty()) {
        gui::Space(6);
        gui::Label("Порты братства:");
        for (const BhPort& p : *m.ports)
            gui::Label(
                port::Fit(fit,
                          port::Format(buf, "    {} — укрепления {}, банк {}", p.name, p.level, p.treasury),
                          rowW),
                {.width = rowW});
    }
    gui::Space(10);
    // The press does not change the view. DrawBhOutside takes over when a state with inBrotherhood
    // false arrives.
    if (gui::Button("Покинуть братство", {.width = 180})) c.out.Bh(BhOp_Leave, JsonBody());
}

void BrotherhoodScreen::DrawBhCrew(ScreenContext& c, const BhStateMsg& m, float rowW) {
    char buf[64];
    // A missing member list is counted as 0, and the rows below are then skipped.
    const size_t count = m.members ? m.members->size() : 0;
    gui::Label(port::Format(buf, "Состав: {} из {}", count, m.maxMembers));
    if (m.members) {
        const float h = port::LongList::RowH();
        // The height follows from the number of lines the cells need at this width. kMemberCells
        // must repeat the widths of the cells drawn below (180, 110, 120, 100), or the height
        // given to the list would not match the row.
        const float rowH = port::LongList::Height(port::FlowRow::LinesFor(rowW, kMemberCells));
        port::LongList list(bhScroll.y, c.ui.Vh());
        for (const BhMember& p : *m.members) {
            // Next is asked about each member, and the cells are built only for the rows it
            // accepts.
            if (!list.Next(rowH)) continue;
            port::FlowRow row(rowW);
            row.Fitted(p.nick, {.width = 180, .height = h});
            row.Fitted(p.rankName, {.width = 110, .height = h});
            // Changing a rank takes an own rank above 1 and a member below 2. For a viewer of rank
            // 2, a member of rank 1 is sent rank 0 and a member of rank 0 is sent rank 1.
            if (row.Button(Deputy(p.rank) ? "Разжаловать" : "В помощники", {.width = 120, .height = h},
                           m.myRank > 1 && p.rank < 2))
                c.out.Bh(BhOp_SetRank, JsonBody({{"id", p.id}, {"rank", RankGiven(p.rank)}}));
            // The member must rank strictly lower: rank 1 can expel rank 0 but not another 1. This
            // also disables the button on one's own row.
            if (row.Button("Исключить", {.width = 100, .height = h}, m.myRank > 0 && p.rank < m.myRank))
                c.out.Bh(BhOp_Kick, JsonBody({{"id", p.id}}));
        }
    }
    gui::Space(8);
    // For rank 0 the tab ends here, so the applications are not shown either.
    if (m.myRank <= 0) {
        port::Para("Звать и принимать может помощник и выше", ScreenUi::Dim);
        return;
    }
    {
        port::FlowRow row(rowW);
        row.Label("Позвать", {.width = 60});
        row.Field(bhInviteNick, NickLimit, 200, "bhInviteNick");
        if (row.Button("Пригласить", {.width = 120}))
            c.out.Bh(BhOp_Invite, JsonBody({{"nick", bhInviteNick}}));
    }
    if (!m.applications || m.applications->empty()) return;
    gui::Label("Заявки:");
    for (const BhApplication& a : *m.applications) {
        port::FlowRow row(rowW);
        row.Fitted(a.nick, {.width = 200});
        // Applicants are identified by captainId, whereas the member commands above send id. The
        // row stays until a new state arrives without it.
        if (row.Button("Принять", {.width = 100}))
            c.out.Bh(BhOp_Approve, JsonBody({{"captainId", a.captainId}}));
        if (row.Button("Отклонить", {.width = 100}))
            c.out.Bh(BhOp_Reject, JsonBody({{"captainId", a.captainId}}));
    }
}
