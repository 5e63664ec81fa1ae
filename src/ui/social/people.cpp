// The people window: its frame and tabs, and the rankings.
//
//   OnOpen, Draw ...... the rating and the mail asked for; title with the unread count, tabs, scroll view
//   DrawRating ........ the four rankings of captains, one list each, and the brotherhoods' ranking
//   OpenMail .......... the mail tab with a captain's conversation open, the mail asked for at once
#include "ui/social/people.h"

#include <algorithm>

#include "game/own_state.h"
#include "net/commands.h"
#include "net/received_state.h"
#include "ui/port/port_layout.h"
#include "ui/social/social_frame.h"

namespace gui = plat::gui;

namespace {

constexpr float kRankCells[] = {34, 190, 110, 100, 100, 110};  // place, nick, value and the three buttons
constexpr float kRankPlain[] = {34, 190, 110};                 // the player's own row, or one of nobody
constexpr float kBhCells[] = {220, 70, 70, 60, 100};

// Which list of the players a ranking tab shows, its column and the value of a row.
struct Ranking {
    std::optional<std::vector<RatingPlayer>> RatingPlayers::*list;
    const char* column;
    int RatingPlayer::*value;
};
constexpr Ranking kRankings[] = {
    {&RatingPlayers::kills, "потоплений", &RatingPlayer::kills},
    {&RatingPlayers::level, "уровень", &RatingPlayer::level},
    {&RatingPlayers::gold, "заработано", &RatingPlayer::earned},
    {&RatingPlayers::trade, "перевезено", &RatingPlayer::traded},
};

}  // namespace

const std::vector<std::string> PeopleScreen::PeopleTabs = {"Потопления", "Уровень",  "Заработок",
                                                           "Торговля",   "Братства", "Почта"};

int PeopleScreen::Tabs(int tab, float w) {
    // Six tabs in one row where each caption fits its cell, else in two rows of three.
    static const std::vector<std::string> first(PeopleTabs.begin(), PeopleTabs.begin() + 3),
        second(PeopleTabs.begin() + 3, PeopleTabs.end());
    float widest = 0;
    for (const std::string& name : PeopleTabs) widest = std::max(widest, gui::CalcSize(name).x);
    if (6 * (widest + 16) <= w) return gui::Toolbar(tab, PeopleTabs, {.width = w});
    const int top = gui::Toolbar(tab < 3 ? tab : -1, first, {.width = w});
    const int bottom = gui::Toolbar(tab >= 3 ? tab - 3 : -1, second, {.width = w});
    if (top != (tab < 3 ? tab : -1)) return top;
    if (bottom != (tab >= 3 ? tab - 3 : -1)) return bottom + 3;
    return tab;
}

void PeopleScreen::OnOpen(ScreenContext& c) {
    c.out.Request(C2S_Rating);
    c.out.Social(SocialOp_State, 0, "");
}

void PeopleScreen::OnReset() {
    peopleTab = 0;
    peopleScroll = {};
    talkWith = -1;
    mailText.clear();
    wraps_.key = 0;
    wraps_.lines.clear();
}

void PeopleScreen::OpenMail(ScreenContext& c, int captain) {
    peopleTab = MailTab;
    talkWith = captain;
    c.out.Social(SocialOp_State, 0, "");
}

void PeopleScreen::Draw(ScreenContext& c) {
    const float inner = social::BeginWindow(c, W, H);
    const std::optional<SocialMsg>& mail = c.recv.socialState;
    char buf[64];
    gui::BeginHorizontal();
    gui::Label(mail && mail->unread > 0 ? port::Format(buf, "Люди · непрочитанных {}", mail->unread)
                                        : std::string_view("Люди"),
               {.width = social::TitleW(inner), .size = 15, .color = ScreenUi::Gold});
    const bool close = social::CloseButton("Закрыть (P)", inner, social::TitleW(inner));
    gui::EndHorizontal();

    const int was = std::clamp(peopleTab, 0, MailTab);
    peopleTab = Tabs(was, inner);
    // The mail is asked for whenever its tab is chosen; the scroll stays where it was.
    if (peopleTab == MailTab && was != MailTab) c.out.Social(SocialOp_State, 0, "");
    gui::Space(4);
    // Waiting for its state, a tab says so above the scroll view, which has its height only from the
    // second pass on.
    if (peopleTab == MailTab && !mail) {
        if (port::Waiting("Почта ещё не пришла")) c.out.Social(SocialOp_State, 0, "");
    } else if (peopleTab != MailTab && !c.recv.ratingState) {
        if (port::Waiting("Таблицы ещё не пришли")) c.out.Request(C2S_Rating);
    } else {
        const float rowW = inner - social::BarRoom;
        peopleScroll = gui::BeginScrollView(peopleScroll);
        if (peopleTab == MailTab)
            DrawMail(c, *mail, rowW);
        else
            DrawRating(c, *c.recv.ratingState, rowW);
        gui::EndScrollView();
    }
    social::EndWindow();
    if (close) open = false;
}

void PeopleScreen::DrawRating(ScreenContext& c, const RatingMsg& r, float rowW) {
    const float h = port::LongList::RowH();
    char buf[32];
    if (peopleTab == 4) {
        if (!r.brotherhoods || r.brotherhoods->empty()) {
            gui::Label("Пусто", {.color = ScreenUi::Dim});
            return;
        }
        {
            port::FlowRow row(rowW);
            row.Label("Братство", {.width = 220, .color = ScreenUi::Dim});
            row.Label("людей", {.width = 70, .color = ScreenUi::Dim});
            row.Label("портов", {.width = 70, .color = ScreenUi::Dim});
            row.Label("осад", {.width = 60, .color = ScreenUi::Dim});
            row.Label("потоплений", {.width = 100, .color = ScreenUi::Dim});
        }
        const float rowH = port::LongList::Height(port::FlowRow::LinesFor(rowW, kBhCells));
        port::LongList list(peopleScroll.y, c.ui.Vh());
        char name[256];
        for (const RatingBh& b : r.brotherhoods.value()) {
            if (!list.Next(rowH)) continue;
            port::FlowRow row(rowW);
            row.Fitted(port::Format(name, "[{}] {}", b.tag, b.name), {.width = 220, .height = h});
            row.Label(port::Format(buf, "{}", b.members), {.width = 70, .height = h});
            row.Label(port::Format(buf, "{}", b.ports), {.width = 70, .height = h});
            row.Label(port::Format(buf, "{}", b.sieges), {.width = 60, .height = h});
            row.Label(port::Format(buf, "{}", b.kills), {.width = 100, .height = h});
        }
        return;
    }
    const Ranking& rank = kRankings[std::clamp(peopleTab, 0, 3)];
    const std::vector<RatingPlayer>* players = nullptr;
    if (r.players && (*r.players).*rank.list) players = &*((*r.players).*rank.list);
    if (!players || players->empty()) {
        gui::Label("Пусто", {.color = ScreenUi::Dim});
        return;
    }
    {
        port::FlowRow row(rowW);
        row.Label("№", {.width = 34, .color = ScreenUi::Dim});
        row.Label("Капитан", {.width = 190, .color = ScreenUi::Dim});
        row.Label(rank.column, {.width = 110, .color = ScreenUi::Dim});
    }
    const float withButtons = port::LongList::Height(port::FlowRow::LinesFor(rowW, kRankCells));
    const float plain = port::LongList::Height(port::FlowRow::LinesFor(rowW, kRankPlain));
    port::LongList list(peopleScroll.y, c.ui.Vh());
    int place = 0;
    for (const RatingPlayer& p : *players) {
        ++place;
        // Nobody, or the player himself: nothing to write, befriend or invite.
        const bool other = p.id != 0 && p.nick != c.own.myNick;
        if (!list.Next(other ? withButtons : plain)) continue;
        port::FlowRow row(rowW);
        row.Label(port::Format(buf, "{}", place), {.width = 34, .height = h});
        row.Fitted(p.nick, {.width = 190, .height = h});
        row.Label(port::Format(buf, "{}", p.*rank.value), {.width = 110, .height = h});
        if (!other) continue;
        if (row.Button("Написать", {.width = 100, .height = h})) OpenMail(c, p.id);
        if (row.Button("В друзья", {.width = 100, .height = h})) c.out.Social(SocialOp_FriendAdd, p.id, "");
        if (row.Button("В братство", {.width = 110, .height = h}))
            c.out.Bh(BhOp_Invite, JsonBody({{"nick", p.nick}}));
    }
}
