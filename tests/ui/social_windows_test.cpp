// The captain book, the people window and the daily reward window on a bare state, from fixture
// messages: what each shows before its state comes, the texts and their colours, which buttons are
// enabled, the exact bytes each button sends, and long lists that scroll to their last row.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/own_state.h"
#include "net/commands.h"
#include "net/received_state.h"
#include "net/records/json_records.h"
#include "ships/steering_state.h"
#include "support/fake_host.h"
#include "support/gui_frames.h"
#include "ui/deck.h"
#include "ui/social/captain_book.h"
#include "ui/social/daily.h"
#include "ui/social/people.h"
#include "ui/ui_state.h"

namespace {

namespace gui = plat::gui;
using plat::Key;
using Bytes = std::vector<uint8_t>;
using Sent = std::vector<std::pair<Bytes, std::string>>;

// Compares red, green and blue and ignores alpha, so a faded text still counts as its colour. The
// tolerance is half of one 8-bit step plus a little slack, about 0.0021: a channel that was
// rounded to a byte on its way to the screen still matches, while one a whole step (0.0039) away
// does not.
bool Same(gui::Color a, gui::Color b) {
    constexpr float e = 0.5f / 255 + 1e-4f;
    return std::abs(a.r - b.r) < e && std::abs(a.g - b.g) < e && std::abs(a.b - b.b) < e;
}

// The nth label or widget of the last pass that is exactly s.
std::optional<gui::DrawnText> Drawn(std::string_view s, int nth = 0) {
    // The && leaves nth alone until the text matches, so nth counts matches and not drawn items:
    // for nth = 1 the first match lowers it to 0 and the second is returned. The order is that of
    // drawing.
    for (size_t i = 0; i < gui::DrawnTextCount(); ++i)
        if (gui::DrawnTextAt(i).text == s && nth-- == 0) return gui::DrawnTextAt(i);
    return std::nullopt;
}
// Matches whole texts, as Drawn does, so "+1" does not count "+10%". Button captions are counted
// too, which lets the tests use it for the number of buttons.
int Count(std::string_view s) {
    int n = 0;
    for (size_t i = 0; i < gui::DrawnTextCount(); ++i) n += gui::DrawnTextAt(i).text == s;
    return n;
}

// The social command's bytes: op, the int32 target, the framed text.
Bytes Social(uint8_t op, int32_t target, std::string_view text = "") {
    Bytes b{C2S_Social, op};
    // Lowest byte first: 599 is 0x257 and goes out as 57 02 00 00. The cast to unsigned comes
    // before the shift so that a negative target would shift as plain bits.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(target) >> (8 * i)));
    // The length is in bytes, not letters, and has to fit one byte: "Иду к тебе" is ten characters
    // but 18 bytes, since a Cyrillic letter takes two in UTF-8.
    b.push_back(static_cast<uint8_t>(text.size()));
    b.insert(b.end(), text.begin(), text.end());
    return b;
}
// The same length byte and text as in Social, but with no target between the op and the length.
Bytes Framed(uint8_t op, std::string_view text) {
    Bytes b{op, static_cast<uint8_t>(text.size())};
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

// The values sit on the edges the tests check: one skill with room, one full, one without a bonus,
// an id above 255, a branch outside the book, and standings of 70 and 69 on either side of the
// colour limit. Changing a number here changes what those tests prove.
const char* kCaptain = R"({"nick":"Дрейк","accountId":1042,"level":5,"maxLevel":30,"xpCur":120,"xpNeed":400,
  "xpRatio":0.3,"gold":350,"ship":"Бриг «Удача»","hp":80,"maxHp":100,"kills":3,"deaths":1,"goodsTraded":900,
  "portsVisited":4,"portsTotal":12,"hours":"12.5","brotherhood":"Вольные","renameCost":500,"skillPoints":2,
  "spent":7,
  "skills":[{"id":1,"branch":0,"name":"Меткость","desc":"точнее залп","rank":2,"maxRank":5,"bonus":10},
            {"id":2,"branch":0,"name":"Абордаж","desc":"сильнее команда","rank":5,"maxRank":5,"bonus":25},
            {"id":3,"branch":1,"name":"Торг","desc":"дешевле товар","rank":0,"maxRank":3,"bonus":0},
            {"id":300,"branch":2,"name":"Верфь","desc":"быстрее постройка","rank":0,"maxRank":3},
            {"id":4,"branch":3,"name":"Чужой","desc":"не из книги","rank":0,"maxRank":3}],
  "achievements":[{"name":"Первая кровь","desc":"потопить корабль","got":true,"xp":50,"gold":100},
                  {"name":"Купец","desc":"продать 1000 товара","got":false,"xp":80,"gold":300}],
  "reputation":[{"id":1,"nation":"Англия","value":70,"label":"уважают"},
                {"id":2,"nation":"Испания","value":69,"label":"терпят"},
                {"id":3,"nation":"Франция","value":95,"label":"враги","hostile":true}]})";

// Морган's figures differ from one another, so a tab that read the wrong field would show a wrong
// number. The kills list also holds the player's own nick, an id of 0 and a nick with a quote in
// it, the rows where the buttons or the JSON need care.
const char* kRating = R"({"players":{
  "kills":[{"id":5,"nick":"Морган","kills":40,"level":9,"gold":1,"earned":2,"traded":3},
           {"id":7,"nick":"Дрейк","kills":30},{"id":0,"nick":"Никто","kills":20},
           {"id":9,"nick":"Ка\"п","kills":10}],
  "level":[{"id":5,"nick":"Морган","kills":40,"level":9,"gold":1,"earned":2,"traded":3}],
  "gold":[{"id":5,"nick":"Морган","kills":40,"level":9,"gold":1,"earned":2,"traded":3}],
  "trade":[{"id":5,"nick":"Морган","kills":40,"level":9,"gold":1,"earned":2,"traded":3}]},
  "brotherhoods":[{"name":"Вольные","tag":"ВЛ","members":12,"kills":40,"ports":2,"sieges":3,"score":99}]})";

// Ids differ between people and notices, so the bytes of a command tell which row was pressed; 23
// appears twice because he is both a friend and a correspondent. "Где карта?" is both a preview
// and a letter, told apart by the four spaces drawn before a letter.
const char* kMail = R"({"unread":3,
  "requests":[{"id":21,"nick":"Сильвер"}],
  "friends":[{"id":22,"nick":"Бонс","waiting":true},{"id":23,"nick":"Смоллетт"}],
  "dialogs":[{"id":23,"nick":"Смоллетт","unread":2,"preview":"Где карта?",
              "messages":[{"id":1,"mine":true,"text":"Карта у меня"},{"id":2,"text":"Где карта?"}]},
             {"id":24,"nick":"Ливси","preview":"Здоров"}],
  "notices":[{"id":31,"text":"Осада Нассау началась","read":true},{"id":32,"text":"Вам письмо"}]})";

// The streak (5) and today's day (3) differ on purpose of the checks: the heading must take the
// first and the highlighted row the second.
const char* kDaily = R"({"can":true,"streak":5,"day":3,"tokens":12,"cycle":[
  {"day":1,"title":"100 золота"},{"day":2,"title":"Бочка рома"},{"day":3,"title":"300 золота"},
  {"day":4,"title":"Жетон"},{"day":5,"title":"500 золота"},{"day":6,"title":"Ядра"},{"day":7,"title":"Сундук"}]})";

// Drives the real windows without a server. A test writes the state into recv and own, runs a
// pass, and reads back the texts and widgets that pass drew; what the buttons send goes through
// the outbox into sent. Nothing answers a command, so the state stays as the test left it until
// the test itself changes it.
class SocialWindows : public GuiFrames {
  protected:
    void SetUp() override {
        width = 1280;
        height = 800;
        GuiFrames::SetUp();
        // With a scale of 1 and an interface as large as the window, interface units equal pixels,
        // so a widget's pixel rectangle can be used directly as the place to click.
        frame.uiScale = 1;
        frame.uiW = width;
        frame.uiH = height;
        // The same nick stands in the captain and rating fixtures; the rankings use it to
        // recognise the player's own row. The 350 gold below is 150 short of the fixture's rename
        // price.
        own.myNick = "Дрейк";
        own.myGold = 350;
    }
    // One pass over the open windows. The interface areas are emptied first, so those of the
    // previous pass do not pile up.
    void Body() {
        gui::SetScale(1);
        frame.uiAreas.clear();
        deck.Draw(DeckLayer::Windows, c);
    }
    // The lookups of texts and widgets answer for the last pass, so a test that changes the state
    // has to call this before it looks.
    void Pass() {
        Frame([this] { Body(); });
    }
    // Toggles, so it must be called while the window is closed; on an open one it would close it.
    void Open(Key key) {
        deck.Toggle(static_cast<int>(key), c);
        Pass();
        Pass();  // the scroll view takes its height from the first pass
        // Drops the requests a window sends on opening. Tests that check those requests call
        // deck.Toggle themselves instead.
        sent.clear();
    }
    // Presses the nth widget with this caption, which must be there and enabled; what it sent.
    Sent Press(std::string_view caption, int nth = 0) {
        // Clears what earlier presses sent, so the result belongs to this press alone, then draws
        // once more, so the widget is looked up in the state as it is now.
        sent.clear();
        Pass();
        const auto w = gui::FindWidget(caption, nth);
        EXPECT_TRUE(w) << caption << " #" << nth;
        // The expectation above does not stop the test, so a missing widget must be caught here
        // before it is dereferenced. The empty result cannot hide the mistake, as the failure is
        // already recorded.
        if (!w) return {};
        EXPECT_TRUE(w->enabled) << caption << " #" << nth;
        bool unused = false;
        Click(
            w->pixels.x + w->pixels.w / 2, w->pixels.y + w->pixels.h / 2, [this] { Body(); }, unused);
        // Takes the pointer off the window so it hovers over nothing, and draws again: the caller
        // then sees the window as the press left it.
        Mouse(-1, -1, false);
        Pass();
        return sent;
    }
    // Reads the last pass without drawing a new one. A missing widget is a failure as well as
    // false, so EXPECT_FALSE(Enabled(...)) cannot succeed just because the button is gone.
    bool Enabled(std::string_view caption, int nth = 0) {
        const auto w = gui::FindWidget(caption, nth);
        EXPECT_TRUE(w) << caption << " #" << nth;
        return w && w->enabled;
    }
    void ExpectColor(std::string_view text, gui::Color color, int nth = 0) {
        const auto t = Drawn(text, nth);
        // A fatal assertion leaves this helper but not the test that called it; it protects the
        // dereference below.
        ASSERT_TRUE(t) << "«" << text << "»";
        EXPECT_TRUE(Same(t->color, color))
            << "«" << text << "» in " << t->color.r << "," << t->color.g << "," << t->color.b;
    }
    // The casts are unchecked: they hold as long as the deck keeps the captain book under C and
    // the people window under P.
    CaptainBookScreen& Book() { return static_cast<CaptainBookScreen&>(deck.At(Key::C)); }
    PeopleScreen& People() { return static_cast<PeopleScreen&>(deck.At(Key::P)); }

    ReceivedState recv;
    OwnState own;
    DockState dock;
    SteeringState steer;
    std::map<uint32_t, glm::vec2> wrecks;
    // Declared before the outbox, whose callback writes into it, so it is built first and
    // destroyed last.
    Sent sent;
    Outbox out{[this](Outbox::Packet p, const std::string& what) {
        sent.emplace_back(Bytes(p.begin(), p.end()), what);
    }};
    GuiFrame frame;
    ScreenUi ui{frame};
    test::FakeHost host;
    // Members are built in the order of declaration, so the context has to stay below everything
    // it is given. Later changes to recv and own reach the windows through it.
    ScreenContext c{recv, own, dock, steer, wrecks, out, ui, host};
    Deck deck;
};

// ---- the captain book --------------------------------------------------------------------------------

TEST_F(SocialWindows, CaptainBookWaitsWithItsTitleRowOnly) {
    // With no nick known, the title falls back to "Капитан".
    own.myNick.clear();
    Open(Key::C);
    EXPECT_TRUE(Drawn("Капитан")) << "no nick yet";
    EXPECT_TRUE(Drawn("Спрашиваем сервер…"));
    EXPECT_TRUE(gui::FindWidget("Закрыть (C)"));
    EXPECT_FALSE(gui::FindWidget("Навыки")) << "no tabs without a record";
    EXPECT_FALSE(gui::FindWidget("цена неизвестна"));
    EXPECT_FALSE(gui::TextDrawn("№ "));

    // The record came: the sheet replaces the waiting line, titled with the nick and the number.
    recv.captain = MapJson<CaptainMsg>(kCaptain);
    own.myNick = "Дрейк";
    // The sheet is new in this pass and its scroll view needs a second one to know its height,
    // just as after opening.
    Pass();
    Pass();
    EXPECT_FALSE(Drawn("Спрашиваем сервер…"));
    for (const char* t : {"Дрейк", "№ 1042", "Уровень 5/30", "опыт 120/400", "Бриг «Удача»  80/100",
                          "побед 3 · потерь 1", "в море 12.5 ч", "гаваней 4/12", "товара 900", "Вольные"})
        EXPECT_TRUE(Drawn(t)) << "«" << t << "»";
    ExpectColor("Дрейк", ScreenUi::Gold);

    recv.captain->accountId = 0;
    Pass();
    EXPECT_FALSE(gui::TextDrawn("№ ")) << "an account number of 0 is not shown";
    // Closing is a local matter and sends nothing.
    EXPECT_TRUE(Press("Закрыть (C)").empty());
    EXPECT_FALSE(deck.IsOpen(Key::C));
}

TEST_F(SocialWindows, CaptainBookSkillsSpendOnlyWhereThereIsRoomAndAPoint) {
    recv.captain = MapJson<CaptainMsg>(kCaptain);
    Open(Key::C);
    ExpectColor("Свободных очков: 2 — вложите их, они не копятся впрок", ScreenUi::Good);
    for (const char* branch : {"Бой", "Море и торг", "Производство"}) ExpectColor(branch, ScreenUi::Gold);
    EXPECT_FALSE(Drawn("Чужой")) << "a skill of no known branch";
    EXPECT_TRUE(Drawn("2/5"));
    ExpectColor("+10%", ScreenUi::Good);
    ExpectColor("+25%", ScreenUi::Good);
    ExpectColor("—", ScreenUi::Dim);  // Торг has no bonus yet
    // Меткость has room, Абордаж is full, Торг has room, Верфь's id does not fit the command's byte.
    EXPECT_EQ(Count("+1"), 3);
    // The full skill shows "полный" in place of "+1" and so takes no index: 0 is Меткость, 1 is
    // Торг and 2 is Верфь.
    EXPECT_TRUE(Enabled("+1", 0));
    EXPECT_FALSE(Enabled("полный"));
    EXPECT_TRUE(Enabled("+1", 1));
    // The command has one byte for the skill id, and 300 - 256 = 44. The free points would allow
    // it, so it is the id alone that disables this button.
    EXPECT_FALSE(Enabled("+1", 2)) << "skill 300 would be sent as skill 44";
    EXPECT_EQ(Press("+1", 0), (Sent{{{C2S_SpendSkill, 1}, "вложить очко"}}));
    EXPECT_EQ(Press("+1", 1), (Sent{{{C2S_SpendSkill, 3}, "вложить очко"}}));

    // With no free points every "+1" is disabled, and the line says what is invested.
    recv.captain->skillPoints = 0;
    Pass();
    ExpectColor("Свободных очков нет. Вложено 7", ScreenUi::Dim);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(Enabled("+1", i)) << i;

    // A record may come without its skill list; the tab then says so instead of staying blank.
    recv.captain->skills.reset();
    Pass();
    EXPECT_TRUE(Drawn("Навыки не пришли."));
}

TEST_F(SocialWindows, CaptainBookAchievementsAndRelations) {
    recv.captain = MapJson<CaptainMsg>(kCaptain);
    Open(Key::C);
    // Scrolled away from the top by hand, otherwise the reset on changing tabs would not show.
    Book().captainScroll = {0, 50};
    Press("Достижения");
    EXPECT_EQ(Book().captainTab, 1);
    EXPECT_EQ(Book().captainScroll.y, 0) << "a new tab starts at its top";
    EXPECT_TRUE(Drawn("Получено 1 из 2"));
    ExpectColor("✔", ScreenUi::Good);
    ExpectColor("Первая кровь", ScreenUi::Good);
    ExpectColor("—", ScreenUi::Dim);
    ExpectColor("Купец", ScreenUi::Dim);
    // The description stays white; the mark and the name carry the colour.
    ExpectColor("потопить корабль", {1, 1, 1, 1});
    EXPECT_TRUE(Drawn("+50 опыта, +100 зол."));

    Press("Отношения");
    EXPECT_TRUE(Drawn("Куда пустят торговать, а где встретят залпом"));
    // 70 and not hostile is good, 69 dim, a hostile nation is a warning whatever its standing.
    const struct {
        const char *value, *label;
        gui::Color color;
    } nations[] = {
        {"70", "уважают", ScreenUi::Good}, {"69", "терпят", ScreenUi::Dim}, {"95", "враги", ScreenUi::Warn}};
    for (const auto& n : nations) {
        ExpectColor(n.value, n.color);
        ExpectColor(n.label, n.color);
    }
    // France alone gets this line, although its 95 is the highest standing: the hostile flag
    // decides, not the number.
    EXPECT_EQ(Count("в порт не пустят"), 1);
    ExpectColor("в порт не пустят", ScreenUi::Warn);

    // An emptied list and an absent one are different states of the record; one tab is checked
    // with each, and both must explain themselves.
    recv.captain->reputation->clear();
    recv.captain->achievements.reset();
    Pass();
    EXPECT_TRUE(Drawn("Отношения не пришли."));
    Press("Достижения");
    EXPECT_TRUE(Drawn("Достижения не пришли."));
}

// The name needs at least three letters after the spaces around it are dropped, the price must be
// above zero and the gold must cover it. Gold equal to the price is enough: 500 for 500 passes,
// 499 does not. The no-break spaces in the last case do not count either, which leaves two letters
// and a refusal even with 90 gold for a price of 10.
TEST_F(SocialWindows, CaptainBookRenameRule) {
    const struct {
        const char* text;
        int cost;
        int64_t gold;
        bool may;
    } cases[] = {
        {"ab", 500, 900, false},    {"  ab  ", 500, 900, false},       {"abc", 500, 900, true},
        {"  abc ", 500, 500, true}, {"аб", 500, 900, false},  // two letters, four bytes
        {"абв", 500, 900, true},    {"abc", 500, 499, false},          {"abc", 0, 900, false},
        {"abc", -5, 900, false},    {"\u00a0ab\u00a0", 10, 90, false},
    };
    for (const auto& k : cases)
        EXPECT_EQ(CaptainBookScreen::MayRename(k.text, k.cost, k.gold), k.may)
            << "«" << k.text << "» " << k.cost << " " << k.gold;
}

TEST_F(SocialWindows, CaptainBookRenamesAndSaysWhatGoldIsShort) {
    recv.captain = MapJson<CaptainMsg>(kCaptain);
    Open(Key::C);
    EXPECT_FALSE(Enabled("за 500 зол.")) << "no text yet";
    // The spaces at both ends are there to be trimmed: the bytes expected further down hold the
    // name without them.
    Book().renameText = "  Морской Волк ";
    Pass();
    EXPECT_FALSE(Enabled("за 500 зол.")) << "350 gold for a price of 500";
    ExpectColor("не хватает 150", ScreenUi::Dim);

    // Exactly the price, so the shortage text goes away and the button works. The name sent is 11
    // letters and a space, 23 bytes.
    own.myGold = 500;
    Pass();
    EXPECT_FALSE(gui::TextDrawn("не хватает"));
    EXPECT_EQ(Press("за 500 зол."), (Sent{{Framed(C2S_Rename, "Морской Волк"), "смена имени"}}));
    EXPECT_EQ(Book().renameText, "") << "the field is emptied";

    // The command carries 24 bytes: twenty Cyrillic letters are held to the twelve it can carry, in
    // the field, and those twelve are what is sent.
    Book().renameText = "Бартоломеуш Робертсон";
    Pass();
    // Eleven letters make 22 bytes and the space 23; the next letter would need two more and reach
    // 25, so the cut falls before it and never splits a letter. Sending trims the space, which
    // leaves 22 bytes.
    EXPECT_EQ(Book().renameText, "Бартоломеуш ");
    EXPECT_EQ(Press("за 500 зол."), (Sent{{Framed(C2S_Rename, "Бартоломеуш"), "смена имени"}}));

    // A price of zero counts as unknown: the caption changes, the button is disabled and no
    // shortage is worked out.
    recv.captain->renameCost = 0;
    Book().renameText = "Флинт";
    Pass();
    EXPECT_FALSE(Enabled("цена неизвестна"));
    EXPECT_FALSE(gui::TextDrawn("не хватает"));
}

// ---- the people window: rankings ------------------------------------------------------------------------

TEST_F(SocialWindows, PeopleWaitsForTheRatingAndTheMail) {
    // Toggled directly because Open would discard the two requests checked next.
    deck.Toggle(static_cast<int>(Key::P), c);
    EXPECT_EQ(sent, (Sent{{{C2S_Rating}, "рейтинг"}, {Social(0, 0), "почта"}}));
    Pass();
    EXPECT_TRUE(Drawn("Таблицы ещё не пришли"));
    EXPECT_TRUE(Drawn("Люди"));
    EXPECT_EQ(Press("Спросить"), (Sent{{{C2S_Rating}, "рейтинг"}}));
    EXPECT_EQ(Press("Почта"), (Sent{{Social(0, 0), "почта"}})) << "choosing the mail asks for it";
    EXPECT_TRUE(Drawn("Почта ещё не пришла"));
    EXPECT_EQ(Press("Спросить"), (Sent{{Social(0, 0), "почта"}}));
    EXPECT_TRUE(Press("Почта").empty()) << "the mail tab chosen again asks nothing";
    // Unlike the mail tab, a ranking tab asks nothing when chosen, even while the tables are still
    // missing.
    EXPECT_TRUE(Press("Уровень").empty());

    recv.socialState = MapJson<SocialMsg>(R"({"unread":3})");
    Pass();
    EXPECT_TRUE(Drawn("Люди · непрочитанных 3"));
    // With nothing unread the title loses its counter rather than showing a zero.
    recv.socialState->unread = 0;
    Pass();
    EXPECT_TRUE(Drawn("Люди"));
}

// The level, gold and trade lists hold Морган alone, so a "2" or "3" found there can only be his
// value and not the place number of another row.
TEST_F(SocialWindows, EachRankingShowsItsOwnValue) {
    recv.ratingState = MapJson<RatingMsg>(kRating);
    Open(Key::P);
    // Морган's row: 40 sunk, level 9, 1 gold on hand but 2 earned, 3 carried.
    const struct {
        const char* tab;
        const char* column;
        const char* value;
    } tabs[] = {{"Потопления", "потоплений", "40"},
                {"Уровень", "уровень", "9"},
                {"Заработок", "заработано", "2"},
                {"Торговля", "перевезено", "3"}};
    for (const auto& t : tabs) {
        SCOPED_TRACE(t.tab);
        EXPECT_TRUE(Press(t.tab).empty());
        EXPECT_TRUE(Drawn(t.column));
        EXPECT_TRUE(Drawn("Морган"));
        const auto place = Drawn("1"), value = Drawn(t.value);
        ASSERT_TRUE(place && value);
        // The value and the nick must share a line, to within a pixel; finding the number
        // somewhere in the window would not be enough.
        EXPECT_NEAR(value->pixels.y, Drawn("Морган")->pixels.y, 1) << "the value on the row";
    }
    // A list that is missing or empty is "Пусто".
    recv.ratingState->players->trade.reset();
    Pass();
    EXPECT_TRUE(Drawn("Пусто"));
    // Present but empty this time, where the check before had no list at all.
    recv.ratingState->players->trade.emplace();
    Pass();
    EXPECT_TRUE(Drawn("Пусто"));

    Press("Братства");
    for (const char* t : {"Братство", "людей", "портов", "осад", "[ВЛ] Вольные", "12", "2", "3", "40"})
        EXPECT_TRUE(Drawn(t)) << "«" << t << "»";
    EXPECT_FALSE(Drawn("99")) << "the score is not shown";
}

TEST_F(SocialWindows, RankingButtonsSkipTheOwnRowAndNobodysAndSendTheirCommands) {
    recv.ratingState = MapJson<RatingMsg>(kRating);
    Open(Key::P);
    for (const char* t : {"1", "2", "3", "4", "Морган", "Дрейк", "Никто", "Ка\"п"})
        EXPECT_TRUE(Drawn(t)) << t;
    // Морган and Ка"п have buttons; the player's own row and the row of id 0 have none.
    EXPECT_EQ(Count("Написать"), 2);
    EXPECT_EQ(Count("В друзья"), 2);
    EXPECT_EQ(Count("В братство"), 2);
    // The second button lies below the row of id 0, so it belongs to the fourth row and index 1
    // below means id 9.
    EXPECT_GT(gui::FindWidget("Написать", 1)->pixels.y, Drawn("Никто")->pixels.y);

    EXPECT_EQ(Press("В друзья", 1), (Sent{{Social(SocialOp_FriendAdd, 9), "почта"}}));
    // The quote in the nick has to be escaped again on its way out, or it would end the JSON
    // string early.
    const std::string json = R"({"nick":"Ка\"п"})";
    // The JSON is 19 bytes long here; its length goes in the first byte after the op and a zero
    // follows before the text.
    Bytes invite{C2S_Brotherhood, BhOp_Invite, static_cast<uint8_t>(json.size()), 0};
    invite.insert(invite.end(), json.begin(), json.end());
    EXPECT_EQ(Press("В братство", 1), (Sent{{invite, "братство"}}));

    // "Написать" opens that captain's conversation in the mail and asks for the mail at once.
    EXPECT_EQ(Press("Написать", 0), (Sent{{Social(SocialOp_State, 0), "почта"}}));
    EXPECT_EQ(People().peopleTab, PeopleScreen::MailTab);
    EXPECT_EQ(People().talkWith, 5);
}

// ---- the people window: mail -----------------------------------------------------------------------------

TEST_F(SocialWindows, MailSectionsAndTheirCommands) {
    recv.socialState = MapJson<SocialMsg>(kMail);
    // Set before opening, so the window comes up on the mail and not on a ranking.
    People().peopleTab = PeopleScreen::MailTab;
    Open(Key::P);
    // An unread dialog carries its count in brackets and an unread notice a bullet; the read
    // notice is padded with spaces to the same width in characters.
    for (const char* t : {"Зовут в друзья:", "Сильвер", "Друзья:", "Бонс (ждём ответа)", "Смоллетт",
                          "Переписка:", "Смоллетт  (2)", "Где карта?", "Ливси", "Здоров",
                          "Вестник:", "    Осада Нассау началась", "  • Вам письмо"})
        EXPECT_TRUE(Drawn(t)) << "«" << t << "»";
    EXPECT_FALSE(gui::FindWidget("Отправить")) << "no conversation chosen";
    EXPECT_FALSE(gui::FindWidget("Свернуть"));

    EXPECT_EQ(Press("Принять"), (Sent{{Social(SocialOp_FriendAccept, 21), "почта"}}));
    EXPECT_EQ(Press("Отказать"), (Sent{{Social(SocialOp_FriendRemove, 21), "почта"}}));
    EXPECT_EQ(Press("Убрать", 0), (Sent{{Social(SocialOp_FriendRemove, 22), "почта"}}));
    // The caption is shared by friends and notices and counted down the window: 0 and 1 are the
    // friends 22 and 23, 2 and 3 the notices 31 and 32. The same word therefore sends a different
    // op here.
    EXPECT_EQ(Press("Убрать", 3), (Sent{{Social(SocialOp_MailDelete, 32), "почта"}}));

    // A friend's "Написать" chooses him without a word to the server: the letter row shows.
    EXPECT_TRUE(Press("Написать", 1).empty());
    EXPECT_EQ(People().talkWith, 23);
    ASSERT_TRUE(gui::FindWidget("Свернуть")) << "his conversation is the open one";
    // There are two dialogs, and the open one shows "Свернуть" instead.
    EXPECT_EQ(Count("Открыть"), 1);
    // The letters under it: the player's own to the right in white, the other side's to the left, dimmed.
    const auto mine = Drawn("    Карта у меня"), theirs = Drawn("    Где карта?");
    ASSERT_TRUE(mine && theirs);
    EXPECT_TRUE(Same(mine->color, {1, 1, 1, 1}));
    EXPECT_TRUE(Same(theirs->color, ScreenUi::Dim));
    // Compares the right edge of the one with the left edge of the other; two short letters that
    // both began at the left would not be 300 pixels apart.
    EXPECT_GT(mine->pixels.x + mine->pixels.w, theirs->pixels.x + 300) << "right-aligned";

    People().mailText = "Иду к тебе";
    EXPECT_EQ(Press("Отправить"), (Sent{{Social(SocialOp_MailSend, 23, "Иду к тебе"), "почта"}}));
    EXPECT_EQ(People().mailText, "");

    // "Открыть" on another conversation moves there; "Свернуть" closes it.
    EXPECT_TRUE(Press("Открыть").empty());
    EXPECT_EQ(People().talkWith, 24);
    EXPECT_FALSE(Drawn("    Карта у меня"));
    EXPECT_TRUE(Press("Свернуть").empty());
    // -1 stands for no conversation chosen, and the letter row disappears with it.
    EXPECT_EQ(People().talkWith, -1);
    EXPECT_FALSE(gui::FindWidget("Отправить"));

    // The conversation and the letter survive closing the window.
    People().talkWith = 23;
    People().mailText = "черновик";
    Press("Закрыть (P)");
    Open(Key::P);
    EXPECT_EQ(People().talkWith, 23);
    EXPECT_EQ(People().mailText, "черновик");
    EXPECT_TRUE(Drawn("    Карта у меня"));
}

// A captain chosen in the rating without a conversation yet can be written to at once.
TEST_F(SocialWindows, ALetterToACaptainWithoutAConversation) {
    // An empty mail has arrived, which is not the same as no mail: the window says there are no
    // letters instead of offering to ask again.
    recv.socialState = MapJson<SocialMsg>("{}");
    People().peopleTab = PeopleScreen::MailTab;
    People().talkWith = 77;
    Open(Key::P);
    EXPECT_TRUE(Drawn("Писем нет"));
    // The letter is held to the 200 bytes the command carries: 150 Cyrillic letters keep 100.
    std::string cyrillic;
    for (int i = 0; i < 150; ++i) cyrillic += "ж";
    People().mailText = cyrillic;
    Pass();
    // substr counts bytes, so 200 of the 300 are exactly 100 whole letters.
    EXPECT_EQ(People().mailText, cyrillic.substr(0, 200));
    People().mailText = std::string(120, 'x');
    EXPECT_EQ(Press("Отправить"), (Sent{{Social(SocialOp_MailSend, 77, std::string(120, 'x')), "почта"}}));
}

// Hundreds of rows: the list scrolls to its last, which is drawn and works, and rows far from the
// view are not drawn at all.
TEST_F(SocialWindows, LongRankingsAndConversationsScrollToTheirEnd) {
    RatingMsg& r = recv.ratingState.emplace();
    auto& kills = r.players.emplace().kills.emplace();
    // Ids run from 100 to 599 and the kills fall from 1000 to 501, so the rows are already in
    // ranking order and the last has id 599.
    for (int i = 0; i < 500; ++i)
        kills.push_back({.id = 100 + i, .nick = "Кэп " + std::to_string(i), .kills = 1000 - i});
    Open(Key::P);
    EXPECT_TRUE(Drawn("Кэп 0"));
    EXPECT_FALSE(Drawn("Кэп 499"));
    EXPECT_LT(gui::DrawnTextCount(), 400u) << "every row drawn";
    // Far past any real end, so the scroll view has to pull it back to the last row.
    People().peopleScroll = {0, 1e7f};
    Pass();
    Pass();
    EXPECT_TRUE(Drawn("Кэп 499"));
    EXPECT_TRUE(Drawn("500"));
    EXPECT_FALSE(Drawn("Кэп 0"));
    // Rows out of view have no buttons in the pass, so the last index comes from what was drawn
    // and not from the 500 rows.
    const auto last = gui::FindWidget("В друзья", Count("В друзья") - 1);
    ASSERT_TRUE(last);
    bool unused = false;
    Click(
        last->pixels.x + 5, last->pixels.y + 5, [this] { Body(); }, unused);
    // Fatal, because the next line reads the first element.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, Social(SocialOp_FriendAdd, 599));

    // A conversation of 400 letters, some long enough to wrap: its last letter and the letter row
    // at the end, and the first letters gone from the pass.
    SocialMsg& s = recv.socialState.emplace();
    Dialog& d = s.dialogs.emplace().emplace_back();
    d.id = 5;
    d.nick = "Морган";
    auto& m = d.messages.emplace();
    // Each fifth letter, from 0 on, gets the long tail. Letters 1 and 399 are not among them, so
    // they keep the short text that the exact search below looks for.
    for (int i = 0; i < 400; ++i)
        m.push_back({.id = i,
                     .mine = i % 2 == 0,
                     .text = "Письмо " + std::to_string(i) +
                             (i % 5 ? "" : std::string(" и ещё много слов") + std::string(30, '!'))});
    People().peopleTab = PeopleScreen::MailTab;
    People().talkWith = 5;
    // The scroll position was left at the bottom of the rankings and is put back by hand, since
    // the tab is set here without a press.
    People().peopleScroll = {0, 0};
    Pass();
    Pass();
    EXPECT_TRUE(Drawn("    Письмо 1"));
    EXPECT_FALSE(Drawn("    Письмо 399"));
    People().peopleScroll = {0, 1e7f};
    Pass();
    Pass();
    EXPECT_TRUE(Drawn("    Письмо 399"));
    EXPECT_FALSE(Drawn("    Письмо 1"));
    EXPECT_TRUE(gui::FindWidget("Отправить"));
}

// ---- the daily reward ---------------------------------------------------------------------------------

TEST_F(SocialWindows, DailyCycleColoursAndClaim) {
    // Toggled directly to keep the request that opening sends.
    deck.Toggle(static_cast<int>(Key::N), c);
    EXPECT_EQ(sent, (Sent{{{C2S_Daily, DailyOp_State}, "награда за вход"}}));
    Pass();
    EXPECT_TRUE(Drawn("Состояние ещё не пришло"));
    EXPECT_TRUE(Drawn("Награда за вход"));

    recv.dailyState = MapJson<DailyMsg>(kDaily);
    Pass();
    Pass();
    EXPECT_TRUE(Drawn("Цепочка: 5 дней подряд.   Жетонов: 12"));
    const struct {
        const char *day, *title;
        gui::Color color;
    } rows[] = {{"День 1", "100 золота", ScreenUi::Dim},
                {"День 2", "Бочка рома", ScreenUi::Dim},
                {"День 3", "300 золота", ScreenUi::Gold},
                {"День 4", "Жетон", {1, 1, 1, 1}},
                {"День 7", "Сундук", {1, 1, 1, 1}}};
    // Day 3 is today: the days before it are dim, today is gold and the days to come are white.
    for (const auto& r : rows) {
        ExpectColor(r.day, r.color);
        ExpectColor(r.title, r.color);
    }
    EXPECT_EQ(Count("Забрать"), 1);
    EXPECT_NEAR(gui::FindWidget("Забрать")->pixels.y, Drawn("День 3")->pixels.y, 4) << "on today's row";
    EXPECT_EQ(Press("Забрать"), (Sent{{{C2S_Daily, DailyOp_Claim}, "награда за вход"}}));

    recv.dailyState->can = false;
    Pass();
    EXPECT_FALSE(gui::FindWidget("Забрать"));
    // The button is still there under another caption, since Enabled would fail if it were
    // missing.
    EXPECT_FALSE(Enabled("уже взято"));
    Press("Закрыть (N)");
    EXPECT_FALSE(deck.IsOpen(Key::N));
}

}  // namespace
