// The captain book window.
//
//   Draw ............... title row, the sheet's two rows, the experience bar, the tabs, the rename row
//   DrawSkills ......... free points, then each branch with its skills and their "+1"
//   DrawAchievements ... what is earned out of all, one row each
//   DrawReputation ..... one row per nation, coloured by its standing
//   DrawRename ......... the new name, its price and what gold is short
#include "ui/social/captain_book.h"

#include <algorithm>
#include <cmath>

#include "game/own_state.h"
#include "net/commands.h"
#include "net/received_state.h"
#include "platform/utf8.h"
#include "ui/port/port_layout.h"
#include "ui/social/social_frame.h"

namespace gui = plat::gui;

// Shows the captain's record last received, with the name and gold taken from the own state, and
// sends skill points and a new name to the server. OnOpen requests the record; until there is one,
// Draw shows a waiting line and returns early. With a record it draws the sheet, the experience
// bar and one tab's list in a scroll view, then the rename row beneath, which is there on every
// tab. The order of these captions is the numbering of captainTab that Draw branches on.
const std::vector<std::string> CaptainBookScreen::Tabs = {"Навыки", "Достижения", "Отношения"};
// The position is the branch number of a skill: branch 1 is listed under "Море и торг". A skill
// with a branch outside 0 to 2 is not listed.
const std::vector<std::string> CaptainBookScreen::BranchNames = {"Бой", "Море и торг", "Производство"};

void CaptainBookScreen::OnOpen(ScreenContext& c) {
    c.out.Request(C2S_Captain);
}

void CaptainBookScreen::OnReset() {
    captainTab = 0;
    captainScroll = {};
    renameText.clear();
}

bool CaptainBookScreen::MayRename(std::string_view text, int renameCost, int64_t gold) {
    // The length is counted in characters after trimming, not in bytes: "Ян" is refused and "Яна"
    // passes. A price of 0 or less means it is not known and also refuses, while gold equal to the
    // price is enough.
    return plat::utf8::Chars(social::Trimmed(text)) > 2 && renameCost > 0 && gold >= renameCost;
}

void CaptainBookScreen::Draw(ScreenContext& c) {
    const float inner = social::BeginWindow(c, W, H);
    const std::optional<CaptainMsg>& rec = c.recv.captain;
    char buf[256], fit[256];
    bool close = false;
    {
        gui::BeginHorizontal();
        const std::string_view nick = c.own.myNick.empty() ? std::string_view("Капитан") : c.own.myNick;
        gui::Label(port::Fit(fit, nick, 220), {.width = 220, .color = ScreenUi::Gold});
        const bool number = rec && rec->accountId > 0;
        if (number) gui::Label(port::Format(buf, "№ {}", rec->accountId), {.width = 90});
        // The last argument is the width already taken in this row: the name's 220, and with a
        // number a gap of 4 and its 90, so 314. It has to follow the widths of the labels above.
        close = social::CloseButton("Закрыть (C)", inner, number ? 220 + 4 + 90 : 220);
        gui::EndHorizontal();
    }
    if (!rec) {
        gui::Label("Спрашиваем сервер…", {.color = ScreenUi::Dim});
        // This early way out has to end the window and apply the close press itself, since the end
        // of the method is not reached.
        social::EndWindow();
        if (close) open = false;
        return;
    }
    const CaptainMsg& m = *rec;
    {
        // Each row has a block of its own, so it is destroyed before the next row is begun.
        port::FlowRow row(inner);
        row.Label(port::Format(buf, "Уровень {}/{}", m.level, m.maxLevel), {.width = 120});
        row.Label(port::Format(buf, "опыт {}/{}", m.xpCur, m.xpNeed), {.width = 140});
        row.Fitted(port::Format(buf, "{}  {}/{}", m.ship, m.hp, m.maxHp), {.width = 180});
        row.Label(port::Format(buf, "побед {} · потерь {}", m.kills, m.deaths), {.width = 160});
    }
    {
        port::FlowRow row(inner);
        row.Fitted(port::Format(buf, "в море {} ч", m.hours), {.width = 120});
        row.Label(port::Format(buf, "гаваней {}/{}", m.portsVisited, m.portsTotal), {.width = 140});
        row.Label(port::Format(buf, "товара {}", m.goodsTraded), {.width = 180});
        if (!m.brotherhood.empty()) row.Fitted(m.brotherhood, {.width = 200, .color = ScreenUi::Gold});
    }
    // The bar: as wide as the window less 40 (the inset's 24 and 16 more).
    const gui::Rect bar = gui::LayoutRect(std::max(inner - 16, 1.0f), 10);
    // Bar clamps the ratio, but std::clamp hands a NaN back unchanged, so it is replaced here. An
    // infinite ratio is drawn as an empty bar too.
    c.ui.Bar(bar, std::isfinite(m.xpRatio) ? m.xpRatio : 0, ScreenUi::Gold);
    gui::Space(6);

    const int tab = gui::Toolbar(std::clamp(captainTab, 0, 2), Tabs, {.width = std::min(inner, 360.0f)});
    // The three tabs share one scroll position, so another tab starts at the top.
    if (tab != captainTab) captainScroll = {};
    captainTab = tab;
    const float rowW = inner - social::BarRoom;
    captainScroll = gui::BeginScrollView(captainScroll);
    if (captainTab == 0)
        DrawSkills(c, m, rowW);
    else if (captainTab == 1)
        DrawAchievements(m, rowW);
    else
        DrawReputation(m, rowW);
    gui::EndScrollView();
    // Drawn after the scroll view has ended, so the row does not scroll away, and it takes the
    // full inner width because no scroll bar stands beside it.
    DrawRename(c, m, inner);
    social::EndWindow();
    if (close) open = false;
}

void CaptainBookScreen::DrawSkills(ScreenContext& c, const CaptainMsg& m, float rowW) {
    char buf[128];
    if (m.skillPoints > 0)
        port::Para(port::Format(buf, "Свободных очков: {} — вложите их, они не копятся впрок", m.skillPoints),
                   ScreenUi::Good);
    else
        port::Para(port::Format(buf, "Свободных очков нет. Вложено {}", m.spent), ScreenUi::Dim);
    // A missing list and an empty one get the same line. The return also protects the dereferences
    // below.
    if (!m.skills || m.skills->empty()) {
        gui::Label("Навыки не пришли.", {.color = ScreenUi::Dim});
        return;
    }
    const float h = port::LongList::RowH();
    for (size_t branch = 0; branch < BranchNames.size(); ++branch) {
        const auto in = [&](const SkillRow& s) { return s.branch == static_cast<int>(branch); };
        // A branch without skills gets no heading. The list is walked again for each branch, so
        // skills need not arrive grouped, and within a branch they keep their order.
        if (std::none_of(m.skills->begin(), m.skills->end(), in)) continue;
        gui::Space(6);
        gui::Label(BranchNames[branch], {.color = ScreenUi::Gold});
        for (const SkillRow& s : *m.skills) {
            if (!in(s)) continue;
            port::FlowRow row(rowW);
            row.Fitted(s.name, {.width = 150, .height = h});
            row.Label(port::Format(buf, "{}/{}", s.rank, s.maxRank), {.width = 50, .height = h});
            // A bonus of zero or less is shown as a dash, in a cell of the same width so that the
            // columns stay aligned.
            if (s.bonus > 0)
                row.Label(port::Format(buf, "+{}%", s.bonus),
                          {.width = 55, .height = h, .color = ScreenUi::Good});
            else
                row.Label("—", {.width = 55, .height = h, .color = ScreenUi::Dim});
            row.Fitted(s.desc, {.width = 280, .height = h});
            // At 3/5 the button reads "+1", at 5/5 "полный". The caption depends on the rank
            // alone: with no free points it still reads "+1" but is disabled.
            const bool room = s.rank < s.maxRank;
            // A skill id past the command's byte would spend the point on another skill.
            const bool sendable = s.id >= 0 && s.id <= 0xFF;
            if (row.Button(room ? "+1" : "полный", {.width = 70, .height = h},
                           room && m.skillPoints > 0 && sendable))
                c.out.SpendSkill(s.id);
        }
    }
}

void CaptainBookScreen::DrawAchievements(const CaptainMsg& m, float rowW) {
    if (!m.achievements || m.achievements->empty()) {
        gui::Label("Достижения не пришли.", {.color = ScreenUi::Dim});
        return;
    }
    char buf[128];
    // Counted from the same flags that colour the rows, so the heading and the marks agree.
    const auto got =
        std::count_if(m.achievements->begin(), m.achievements->end(), [](const AchRow& a) { return a.got; });
    gui::Label(port::Format(buf, "Получено {} из {}", got, m.achievements->size()));
    for (const AchRow& a : *m.achievements) {
        const gui::Color mark = a.got ? ScreenUi::Good : ScreenUi::Dim;
        port::FlowRow row(rowW);
        row.Label(a.got ? "✔" : "—", {.width = 22, .color = mark});
        row.Fitted(a.name, {.width = 200, .color = mark});
        row.Fitted(a.desc, {.width = 300});
        // The reward whole: large sums widen its cell rather than lose their digits.
        const std::string_view reward = port::Format(buf, "+{} опыта, +{} зол.", a.xp, a.gold);
        // The cell is 140 wide or more: a reward measured at 163.4 is rounded up to 164 and gets
        // 166.
        row.Label(reward, {.width = std::max(140.0f, std::ceil(gui::CalcSize(reward).x) + 2)});
    }
}

void CaptainBookScreen::DrawReputation(const CaptainMsg& m, float rowW) {
    if (!m.reputation || m.reputation->empty()) {
        gui::Label("Отношения не пришли.", {.color = ScreenUi::Dim});
        return;
    }
    char buf[32];
    port::Para("Куда пустят торговать, а где встретят залпом");
    for (const RepRow& r : *m.reputation) {
        // Hostility is tested first, so a hostile nation with a value of 80 still gets the warning
        // colour. Otherwise 70 is already good and 69 is dim.
        const gui::Color tone = r.hostile ? ScreenUi::Warn : r.value >= 70 ? ScreenUi::Good : ScreenUi::Dim;
        port::FlowRow row(rowW);
        row.Fitted(r.nation, {.width = 150});
        row.Label(port::Format(buf, "{}", r.value), {.width = 60, .color = tone});
        row.Fitted(r.label, {.width = 180, .color = tone});
        if (r.hostile) row.Label("в порт не пустят", {.width = 130, .color = tone});
    }
}

void CaptainBookScreen::DrawRename(ScreenContext& c, const CaptainMsg& m, float rowW) {
    char buf[64];
    port::FlowRow row(rowW);
    row.Label("Сменить имя", {.width = 100});
    row.Field(renameText, static_cast<int>(RenameLimit), 220, "renameText");
    // The stored text is held to the limit before MayRename tests it and before it is sent.
    social::HoldTo(renameText, RenameLimit);
    const std::string_view price = m.renameCost > 0 ? port::Format(buf, "за {} зол.", m.renameCost)
                                                    : std::string_view("цена неизвестна");
    // With an unknown price the caption says so and MayRename keeps the button disabled.
    if (row.Button(price, {.width = 160}, MayRename(renameText, m.renameCost, c.own.myGold))) {
        c.out.Text(C2S_Rename, renameText, RenameLimit, "смена имени");
        // Clearing the field also disables the button from the next pass on, because an empty name
        // fails MayRename. The same name is thus not sent twice while the gold still shows its old
        // value.
        renameText.clear();
    }
    // The shortfall overwrites buf, which price may still be viewing, so this has to come after
    // the button. A price of 1000 with 640 gold shows 360.
    if (m.renameCost > 0 && c.own.myGold < m.renameCost)
        row.Label(port::Format(buf, "не хватает {}", m.renameCost - c.own.myGold),
                  {.width = 120, .color = ScreenUi::Dim});
}
