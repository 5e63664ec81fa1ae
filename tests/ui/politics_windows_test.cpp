// The brotherhood, diplomacy and sieges windows on a bare state, from fixture messages: what each
// shows before its state comes, the texts and their colours, the rules that enable each button (as
// tables), the exact bytes each button sends, and the long member list scrolled to its last row.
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
#include "ui/port/port_layout.h"
#include "ui/social/brotherhood.h"
#include "ui/social/diplomacy.h"
#include "ui/social/sieges.h"
#include "ui/ui_state.h"

namespace {

namespace gui = plat::gui;
using plat::Key;
using Bytes = std::vector<uint8_t>;
using Sent = std::vector<std::pair<Bytes, std::string>>;

// Alpha is left out of the comparison. The tolerance is half a step of an 8-bit channel plus a
// little slack, about 0.0021, so a colour rounded to 8 bits still matches its source while two
// colours a whole step apart (0.0039) differ.
bool Same(gui::Color a, gui::Color b) {
    constexpr float e = 0.5f / 255 + 1e-4f;
    return std::abs(a.r - b.r) < e && std::abs(a.g - b.g) < e && std::abs(a.b - b.b) < e;
}
// Matches the whole text, unlike gui::TextDrawn, which the tests also call with fragments. nth
// counts from 0, and the && lets it go down only on a match, so nth = 1 passes over one equal text
// and returns the second. With too few matches the result is empty.
std::optional<gui::DrawnText> Drawn(std::string_view s, int nth = 0) {
    for (size_t i = 0; i < gui::DrawnTextCount(); ++i)
        if (gui::DrawnTextAt(i).text == s && nth-- == 0) return gui::DrawnTextAt(i);
    return std::nullopt;
}
// Each exact match adds 1 and anything else 0. Button captions are drawn texts too, so
// Count(caption) - 1 can serve as the index of the last such button on the screen.
int Count(std::string_view s) {
    int n = 0;
    for (size_t i = 0; i < gui::DrawnTextCount(); ++i) n += gui::DrawnTextAt(i).text == s;
    return n;
}

// A command with a sub-operation and a JSON body of 16-bit length (brotherhood 11, siege 16).
Bytes Json(uint8_t op, uint8_t sub, std::string_view body) {
    // The length is in bytes, not characters, and goes low byte first: "{}" gives 2, 0 and a body
    // of 300 bytes would give 0x2C, 0x01. A Cyrillic letter in UTF-8 counts as two.
    Bytes b{op, sub, static_cast<uint8_t>(body.size() & 0xFF), static_cast<uint8_t>(body.size() >> 8)};
    b.insert(b.end(), body.begin(), body.end());
    return b;
}
// Has the same shape as an entry of the fixture's sent list, so one comparison checks the bytes
// together with the label that the outbox received.
std::pair<Bytes, std::string> Bh(uint8_t sub, std::string_view body) {
    return {Json(C2S_Brotherhood, sub, body), "братство"};
}

std::pair<Bytes, std::string> Siege(uint8_t sub, std::string_view body) {
    return {Json(C2S_Siege, sub, body), "осада"};
}
// Diplomacy has no JSON body: the command is always four bytes, with the target low byte first.
// The 16-bit target sets the limit on which brotherhoods can be addressed. Asking for the state
// uses target 0.
std::pair<Bytes, std::string> Diplo(uint8_t op, uint16_t target) {
    return {{C2S_Diplomacy, op, static_cast<uint8_t>(target & 0xFF), static_cast<uint8_t>(target >> 8)},
            "дипломатия"};
}

// The gold is 1000 below the cost, so founding starts out disabled while the invitation can
// already be answered.
const char* kOutside = R"({"inBrotherhood":false,"gold":4000,"cost":5000,
  "invite":{"bhId":3,"from":"Морган","name":"Береговое братство"}})";

// The player is the head (rank 2). The members stand in the order of ranks 2, 1, 0, and the rules
// table of the crew test relies on that order for its indices. There are two applications so that
// a button of the second row can be told from one of the first.
const char* kMember = R"({"inBrotherhood":true,"gold":350,"cost":5000,"id":3,"name":"Вольные","tag":"ВЛ",
  "treasury":12000,"myRank":2,"maxMembers":30,"founder":"Дрейк","nationName":"Англия",
  "description":"Ходим под чёрным флагом","deputies":["Бонс"],
  "members":[{"id":7,"nick":"Дрейк","rank":2,"rankName":"глава"},
             {"id":8,"nick":"Бонс","rank":1,"rankName":"помощник"},
             {"id":9,"nick":"Сильвер","rank":0,"rankName":"матрос"}],
  "ports":[{"name":"Нассау","level":2,"treasury":800}],
  "applications":[{"captainId":21,"nick":"Хокинс"},{"captainId":22,"nick":"Ливси"}]})";

// The values 41 and 40 lie on both sides of the point where a pair of nations turns from peace to
// alliance, and the pair with 80 is at war all the same. The brotherhoods run through the stances
// with an offer from them, from us or from nobody; the last id does not fit in 16 bits.
const char* kDiplomacy = R"({"canAct":true,
  "nations":[{"a":"Англия","b":"Испания","value":80,"war":true},
             {"a":"Англия","b":"Франция","value":41},
             {"a":"Испания","b":"Франция","value":40}],
  "myNations":[{"nation":"Англия","value":12},{"nation":"Испания","value":-30}],
  "brotherhoods":[{"id":11,"name":"Союзники","tag":"СЗ","stance":2,"stanceName":"союз"},
                  {"id":12,"name":"Мирные","tag":"МР","stance":1,"stanceName":"война","offerFromThem":1},
                  {"id":13,"name":"Враги","tag":"ВР","stance":1,"stanceName":"война","offerFromUs":1},
                  {"id":14,"name":"Друзья","tag":"ДР","stance":0,"stanceName":"мир","offerFromThem":1},
                  {"id":70000,"name":"Соседи","tag":"СД","stance":0,"stanceName":"мир"}]})";

// The player takes part in the first siege (mySide 1) and not in the second (mySide 0). The three
// ports are one held by the brotherhood, one open to a siege and one that carries a reason against
// it. The treasury of 5000 covers the fortifying cost of 4000 until a test lowers it.
const char* kSieges =
    R"({"cost":3000,"treasury":5000,"myBh":3,"myRank":2,"minRank":1,"myPorts":1,"upkeep":150,
  "spoils":["Казна порта","Корабль гарнизона"],
  "sieges":[{"portId":5,"portName":"Тортуга","tag":"ВЛ","name":"Вольные","phaseName":"высадка","msLeft":600000,
             "garrisonLeft":2,"garrisonTotal":4,"fortHp":300,"fortMaxHp":900,"landingPct":40,"garrisonMen":60,
             "garrisonMenMax":120,"landReadyInMs":90000,"myParty":25,"mySide":1,"mine":true,"claimMsLeft":0},
            {"portId":6,"portName":"Порт-Ройал","tag":"КР","name":"Корсары","phaseName":"блокада","msLeft":45000,
             "garrisonLeft":1,"garrisonTotal":3,"fortHp":100,"fortMaxHp":500,"landingPct":0,"garrisonMen":10,
             "garrisonMenMax":80,"myParty":25,"mySide":0}],
  "ports":[{"id":1,"name":"Нассау","owner":"Вольные","mine":true,"level":2,"treasury":800,"taxPercent":5,
            "taxMax":20,"collectInMs":0,"nextLevel":3,"fortifyCost":4000},
           {"id":2,"name":"Кингстон","owner":"Англия","level":1,"garrison":["Фрегат","Бриг"],"garrisonHp":900},
           {"id":5,"name":"Тортуга","owner":"Франция","level":3,"underSiege":true,"why":"уже в осаде",
            "garrison":["Шлюп"],"garrisonHp":100}]})";

// Draws the deck of windows over state that the tests edit directly in recv, and records what goes
// to the outbox. The context c is built from the other members, so it has to stay declared after
// them: members are initialized in the order of declaration.
class PoliticsWindows : public GuiFrames {
  protected:
    // The size is chosen before the base's SetUp runs, and the frame then gets the same numbers,
    // so that window and interface agree on 1280 by 800 at scale 1.
    void SetUp() override {
        width = 1280;
        height = 800;
        GuiFrames::SetUp();
        frame.uiScale = 1;
        frame.uiW = width;
        frame.uiH = height;
        own.myNick = "Дрейк";
    }
    // The areas are emptied before each drawing, otherwise those of earlier passes would stay in
    // the list next to the current ones.
    void Body() {
        gui::SetScale(1);
        frame.uiAreas.clear();
        deck.Draw(DeckLayer::Windows, c);
    }
    void Pass() {
        Frame([this] { Body(); });
    }
    // The key toggles, so the window must be closed when this is called; on an open one it would
    // close it.
    void Open(Key key) {
        deck.Toggle(static_cast<int>(key), c);
        Pass();
        Pass();  // the scroll view takes its height from the first pass
        // Opening sends a request for the state. Dropping it here leaves the later comparisons
        // with the packets of the buttons alone. Tests that check the request itself call Toggle
        // directly.
        sent.clear();
    }
    // Presses the nth widget with this caption, which must be there and enabled; what it sent.
    Sent Press(std::string_view caption, int nth = 0) {
        // Cleared before the drawing pass and not just before the click, so a packet sent by mere
        // drawing would show up in the result as well.
        sent.clear();
        Pass();
        const auto w = gui::FindWidget(caption, nth);
        EXPECT_TRUE(w) << caption << " #" << nth;
        // The ASSERT macros need a function that returns void, so this one records the failure
        // with EXPECT and leaves before it would read an empty optional.
        if (!w) return {};
        EXPECT_TRUE(w->enabled) << caption << " #" << nth;
        bool unused = false;
        Click(
            w->pixels.x + w->pixels.w / 2, w->pixels.y + w->pixels.h / 2, [this] { Body(); }, unused);
        // Takes the pointer off the window and draws once more, so the next lookup does not see
        // the button still under the mouse.
        Mouse(-1, -1, false);
        Pass();
        return sent;
    }
    // Reads the widgets as they were last drawn: after a change of state a Pass() has to come
    // first. A missing widget returns false too, but is also recorded as a failure, so a check for
    // a disabled button cannot succeed on an absent one.
    bool Enabled(std::string_view caption, int nth = 0) {
        const auto w = gui::FindWidget(caption, nth);
        EXPECT_TRUE(w) << caption << " #" << nth;
        return w && w->enabled;
    }
    // A failed ASSERT leaves just this helper, and the calling test goes on with its next line.
    void ExpectColor(std::string_view text, gui::Color color, int nth = 0) {
        const auto t = Drawn(text, nth);
        ASSERT_TRUE(t) << "«" << text << "»";
        EXPECT_TRUE(Same(t->color, color))
            << "«" << text << "» in " << t->color.r << "," << t->color.g << "," << t->color.b;
    }
    // The cast is not checked at run time; it holds as long as the deck keeps the sieges window
    // under the key O. The same goes for the brotherhood under B.
    SiegesScreen& Sieges() { return static_cast<SiegesScreen&>(deck.At(Key::O)); }
    BrotherhoodScreen& Brotherhood() { return static_cast<BrotherhoodScreen&>(deck.At(Key::B)); }

    ReceivedState recv;
    OwnState own;
    DockState dock;
    SteeringState steer;
    std::map<uint32_t, glm::vec2> wrecks;
    Sent sent;
    // The bytes are copied into a vector of their own, so the record does not depend on the
    // packet's storage after the call.
    Outbox out{[this](Outbox::Packet p, const std::string& what) {
        sent.emplace_back(Bytes(p.begin(), p.end()), what);
    }};
    GuiFrame frame;
    ScreenUi ui{frame};
    test::FakeHost host;
    ScreenContext c{recv, own, dock, steer, wrecks, out, ui, host};
    Deck deck;
};

// ---- the brotherhood --------------------------------------------------------------------------------

TEST_F(PoliticsWindows, BrotherhoodAsksWaitsAndIsTitledWithItsTag) {
    // Toggled directly, since Open would throw away the very request that is checked next.
    deck.Toggle(static_cast<int>(Key::B), c);
    EXPECT_EQ(sent, (Sent{Bh(BhOp_State, "{}")}));
    Pass();
    ExpectColor("Братство", ScreenUi::Gold);
    ExpectColor("Состояние ещё не пришло", ScreenUi::Dim);
    // The tab captions depend on the state, so none may appear while it has not come.
    EXPECT_FALSE(gui::FindWidget("Главное"));

    recv.bhState = MapJson<BhStateMsg>(kMember);
    Pass();
    Pass();
    EXPECT_FALSE(Drawn("Состояние ещё не пришло"));
    ExpectColor("[ВЛ] Вольные", ScreenUi::Gold);
    // The title is replaced, not extended. Drawn compares whole texts, so other lines that contain
    // the word do not count.
    EXPECT_FALSE(Drawn("Братство"));
    EXPECT_TRUE(Press("Закрыть (B)").empty());
    EXPECT_FALSE(deck.IsOpen(Key::B));
}

TEST_F(PoliticsWindows, BrotherhoodOutsideInvitationAndFounding) {
    recv.bhState = MapJson<BhStateMsg>(kOutside);
    Open(Key::B);
    EXPECT_FALSE(gui::FindWidget("Главное")) << "no tabs outside a brotherhood";
    EXPECT_TRUE(Drawn("Приглашение в «Береговое братство» от Морган"));
    // The answers carry an empty body: the invitation's bhId of 3 is not sent back.
    EXPECT_EQ(Press("Принять"), (Sent{Bh(BhOp_Accept, "{}")}));
    EXPECT_EQ(Press("Отказаться"), (Sent{Bh(BhOp_Decline, "{}")}));
    EXPECT_TRUE(Drawn("Основать своё братство — 5000 золота (у вас 4000)"));
    EXPECT_TRUE(Drawn("Название 3–24 знака, тег 2–5 — буквы и цифры"));
    // Short of gold the button stays off whatever the fields hold.
    Brotherhood().bhName = "Вольные";
    // Both fields satisfy the printed rule, with 7 letters in the name and 2 in the tag, which
    // leaves the gold (4000 against 5000) as the reason for the disabled button.
    Brotherhood().bhTag = "ВЛ";
    Pass();
    EXPECT_FALSE(Enabled("Основать"));

    // Gold equal to the cost is enough. The quote and the backslash typed below check that the
    // texts are escaped in the JSON body.
    recv.bhState->gold = 5000;
    Brotherhood().bhName = "Ко\"рсары";
    Brotherhood().bhTag = "K\\1";
    EXPECT_EQ(Press("Основать"), (Sent{Bh(BhOp_Create, R"({"name":"Ко\"рсары","tag":"K\\1"})")}));

    // An invitation without a brotherhood's name is not one.
    recv.bhState->invite->name.clear();
    // The invitation record is still there with its bhId and sender; the empty name alone hides
    // the line and both buttons.
    Pass();
    EXPECT_FALSE(gui::TextDrawn("Приглашение"));
    EXPECT_FALSE(gui::FindWidget("Принять"));
    EXPECT_FALSE(gui::FindWidget("Отказаться"));
}

TEST_F(PoliticsWindows, BrotherhoodMainTreasuryPortsAndLeaving) {
    recv.bhState = MapJson<BhStateMsg>(kMember);
    Open(Key::B);
    EXPECT_TRUE(Drawn("Основатель: Дрейк   ·   Англия"));
    EXPECT_TRUE(Drawn("Ходим под чёрным флагом"));
    EXPECT_TRUE(Drawn("Казна: 12000      Своё золото: 350"));
    EXPECT_TRUE(Drawn("Порты братства:"));
    EXPECT_TRUE(Drawn("    Нассау — укрепления 2, банк 800"));
    // The test has typed nothing yet, so this is the screen's own default. Deposit and withdrawal
    // share the field.
    EXPECT_EQ(Brotherhood().bhAmount, "1000");
    EXPECT_EQ(Press("Внести"), (Sent{Bh(BhOp_Deposit, R"({"amount":1000})")}));
    EXPECT_EQ(Press("Снять"), (Sent{Bh(BhOp_Withdraw, R"({"amount":1000})")}));
    // What is not a positive whole number goes as nothing.
    const struct {
        const char* typed;
        int amount;
    } amounts[] = {{"abc", 0}, {"-5", 0}, {" 250 ", 250}, {"", 0}, {"12x", 0}};
    for (const auto& a : amounts) {
        Brotherhood().bhAmount = a.typed;
        // Press expects an enabled button, so an unreadable amount does not disable it: the
        // command goes out with 0. Spaces around a number are dropped (" 250 " gives 250), while
        // "12x" is refused whole and not read as 12.
        EXPECT_EQ(Press("Внести"), (Sent{Bh(BhOp_Deposit, "{\"amount\":" + std::to_string(a.amount) + "}")}))
            << "«" << a.typed << "»";
    }
    EXPECT_EQ(Press("Покинуть братство"), (Sent{Bh(BhOp_Leave, "{}")}));

    // An ordinary member may give but not take; without a nation, ports or words those lines go.
    recv.bhState->myRank = 0;
    recv.bhState->nationName.clear();
    recv.bhState->description.clear();
    recv.bhState->ports.reset();
    Pass();
    EXPECT_TRUE(Enabled("Внести"));
    EXPECT_FALSE(Enabled("Снять"));
    // The whole line is compared, so the separator has to go together with the nation's name.
    EXPECT_TRUE(Drawn("Основатель: Дрейк"));
    EXPECT_FALSE(gui::TextDrawn("Порты братства:"));
    EXPECT_FALSE(gui::TextDrawn("Ходим"));
}

TEST_F(PoliticsWindows, BrotherhoodCrewRanksByTheRules) {
    recv.bhState = MapJson<BhStateMsg>(kMember);
    Open(Key::B);
    // A scroll offset is set by hand first, since a reset to 0 could not be noticed on a list that
    // is already at its top.
    Brotherhood().bhScroll = {0, 40};
    Press("Состав");
    EXPECT_EQ(Brotherhood().bhTab, 1);
    EXPECT_EQ(Brotherhood().bhScroll.y, 0) << "a new tab starts at its top";
    EXPECT_TRUE(Drawn("Состав: 3 из 30"));
    for (const char* t : {"Дрейк", "глава", "Бонс", "помощник", "Сильвер", "матрос"})
        EXPECT_TRUE(Drawn(t)) << t;
    // Members in order: the head (2), a deputy (1), a sailor (0). The rank button's caption, whether
    // it and "Исключить" are enabled, for the player's rank.
    const struct {
        int myRank;
        bool rank[3], expel[3];
    } rules[] = {
        {2, {false, true, true}, {false, true, true}},
        {1, {false, false, false}, {false, false, true}},
        {0, {false, false, false}, {false, false, false}},
        {3, {false, true, true}, {true, true, true}},
    };
    // The table follows two rules. A rank is changed by a player of rank 2 or more, on a member
    // below rank 2. A member is expelled by a player of strictly higher rank: rank 1 may expel the
    // sailor (0) but not another deputy (1), and rank 3 may expel even the head (2) without being
    // able to change his rank.
    for (const auto& r : rules) {
        recv.bhState->myRank = r.myRank;
        Pass();
        SCOPED_TRACE("rank " + std::to_string(r.myRank));
        // The caption of the rank button depends on the member's rank and not on the player's, so
        // the counts stay the same through all the rounds.
        EXPECT_EQ(Count("Разжаловать"), 2);  // the head and the deputy
        EXPECT_EQ(Count("В помощники"), 1);
        EXPECT_EQ(Enabled("Разжаловать", 0), r.rank[0]);
        EXPECT_EQ(Enabled("Разжаловать", 1), r.rank[1]);
        EXPECT_EQ(Enabled("В помощники"), r.rank[2]);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(Enabled("Исключить", i), r.expel[i]) << i;
    }

    // The head dismisses a deputy with rank 0 and makes a sailor one with rank 1.
    recv.bhState->myRank = 2;
    // The index counts buttons with the same caption: 0 is the head's disabled one, 1 belongs to
    // the deputy with id 8. "Исключить" stands in every row, so its index 2 is the third member.
    EXPECT_EQ(Press("Разжаловать", 1), (Sent{Bh(BhOp_SetRank, R"({"id":8,"rank":0})")}));
    EXPECT_EQ(Press("В помощники"), (Sent{Bh(BhOp_SetRank, R"({"id":9,"rank":1})")}));
    EXPECT_EQ(Press("Исключить", 2), (Sent{Bh(BhOp_Kick, R"({"id":9})")}));
    Brotherhood().bhInviteNick = "Ка\"п";
    EXPECT_EQ(Press("Пригласить"), (Sent{Bh(BhOp_Invite, R"({"nick":"Ка\"п"})")}));
    EXPECT_TRUE(Drawn("Заявки:"));
    // Index 1 is the second applicant. The request names the captainId, not the position in the
    // list.
    EXPECT_EQ(Press("Принять", 1), (Sent{Bh(BhOp_Approve, R"({"captainId":22})")}));
    EXPECT_EQ(Press("Отклонить"), (Sent{Bh(BhOp_Reject, R"({"captainId":21})")}));

    // No applications: neither the heading nor a row.
    recv.bhState->applications->clear();
    Pass();
    EXPECT_FALSE(gui::TextDrawn("Заявки:"));
    EXPECT_FALSE(gui::FindWidget("Отклонить"));

    // A sailor is told who may invite, and has no invitation row.
    recv.bhState->myRank = 0;
    // An application is put back before the check, so that the missing row follows from the
    // player's rank and not from an empty list.
    recv.bhState->applications->push_back({.captainId = 23, .nick = "Трелони"});
    Pass();
    ExpectColor("Звать и принимать может помощник и выше", ScreenUi::Dim);
    EXPECT_FALSE(gui::FindWidget("Пригласить"));
    EXPECT_FALSE(gui::TextDrawn("Трелони"));

    // Without a member list the count is 0; the text fields keep their contents on reopening.
    recv.bhState->members.reset();
    Pass();
    EXPECT_TRUE(Drawn("Состав: 0 из 30"));
    // Open toggles the window, so it has to be closed first to be opened anew.
    Press("Закрыть (B)");
    Open(Key::B);
    EXPECT_EQ(Brotherhood().bhInviteNick, "Ка\"п");
    EXPECT_EQ(Brotherhood().bhTab, 1);
}

// Hundreds of members: the list scrolls to its last, whose buttons work, and far rows are not drawn.
TEST_F(PoliticsWindows, BrotherhoodCrewOfHundredsScrollsToItsEnd) {
    BhStateMsg& m = recv.bhState.emplace();
    m.inBrotherhood = true;
    m.myRank = 2;
    m.maxMembers = 600;
    auto& members = m.members.emplace();
    // The ids run from 1000 to 1499 in step with the nicks, which lets the packet at the end tell
    // which row was really pressed.
    for (int i = 0; i < 500; ++i)
        members.push_back(
            {.id = 1000 + i, .nick = "Матрос " + std::to_string(i), .rank = 0, .rankName = "матрос"});
    Open(Key::B);
    Press("Состав");
    EXPECT_TRUE(Drawn("Матрос 0"));
    EXPECT_FALSE(Drawn("Матрос 499"));
    // Five hundred rows with a nick and a rank name each would already make 1000 texts, so a count
    // under 400 shows that the rows out of sight are skipped.
    EXPECT_LT(gui::DrawnTextCount(), 400u) << "every row drawn";
    // Far beyond the end on purpose: the view has to bring the offset back to the last page. The
    // second pass draws with the corrected position.
    Brotherhood().bhScroll = {0, 1e7f};
    Pass();
    Pass();
    EXPECT_TRUE(Drawn("Матрос 499"));
    EXPECT_FALSE(Drawn("Матрос 0"));
    EXPECT_TRUE(gui::FindWidget("Пригласить"));
    // The index counts the buttons drawn now, not the members: with the far rows skipped, the last
    // one is found by the number of captions on the screen and not at 499.
    const auto last = gui::FindWidget("Исключить", Count("Исключить") - 1);
    ASSERT_TRUE(last);
    sent.clear();
    bool unused = false;
    Click(
        last->pixels.x + 5, last->pixels.y + 5, [this] { Body(); }, unused);
    // 1499 is 1000 + 499, the last member, so the button under the mouse belongs to the row drawn
    // there.
    EXPECT_EQ(sent, (Sent{Bh(BhOp_Kick, R"({"id":1499})")}));
}

// ---- diplomacy ----------------------------------------------------------------------------------------

TEST_F(PoliticsWindows, DiplomacyMarksTheNationsByWarAndStanding) {
    deck.Toggle(static_cast<int>(Key::L), c);
    EXPECT_EQ(sent, (Sent{Diplo(DiploOp_State, 0)}));
    Pass();
    ExpectColor("Дипломатия", ScreenUi::Gold);
    ExpectColor("Состояние ещё не пришло", ScreenUi::Dim);

    recv.diploState = MapJson<DiplomacyMsg>(kDiplomacy);
    Pass();
    Pass();
    EXPECT_TRUE(Drawn("Державы между собой:"));
    // War comes before the number: the pair with 80 is shown at war. Without war a value above 40
    // reads as alliance, so 41 is allied and 40 is still peace, in plain white.
    const struct {
        const char* line;
        gui::Color color;
    } lines[] = {{"    Англия ⚔ война Испания      80", ScreenUi::Warn},
                 {"    Англия 🍻 союз Франция      41", ScreenUi::Good},
                 {"    Испания ⚖ мир Франция      40", {1, 1, 1, 1}}};
    for (const auto& l : lines) ExpectColor(l.line, l.color);
    EXPECT_TRUE(Drawn("Отношение держав к братству (складывается из дел его людей):"));
    EXPECT_TRUE(Drawn("    Англия: 12"));
    EXPECT_TRUE(Drawn("    Испания: -30"));
    EXPECT_TRUE(Drawn("⚔ война — корабли этой стороны цель;   ⚖ мир;   🍻 союз — друг по другу не стреляют"));
    EXPECT_TRUE(Drawn("Под флагом в порту воюющей державы не торгуют вовсе."));

    // One list is emptied and the other removed altogether; neither may leave its rows behind. The
    // heading on the nations goes, while the brotherhoods get a line saying that there are none.
    recv.diploState->myNations->clear();
    recv.diploState->brotherhoods.reset();
    Pass();
    EXPECT_FALSE(gui::TextDrawn("Отношение держав"));
    EXPECT_TRUE(Drawn("    других братств пока нет"));
    EXPECT_TRUE(Press("Закрыть (L)").empty());
    EXPECT_FALSE(deck.IsOpen(Key::L));
}

TEST_F(PoliticsWindows, DiplomacyButtonsByStance) {
    recv.diploState = MapJson<DiplomacyMsg>(kDiplomacy);
    Open(Key::L);
    ExpectColor("[СЗ] Союзники", ScreenUi::Good);
    ExpectColor("союз", ScreenUi::Good);
    ExpectColor("[МР] Мирные", ScreenUi::Warn);
    ExpectColor("война", ScreenUi::Warn);
    ExpectColor("[ДР] Друзья", {1, 1, 1, 1});
    EXPECT_EQ(Count("    предложено, ждём ответа"), 1);
    // The offer line stands one row height and 4 units below the name it belongs to, within 2
    // pixels. Units and pixels can be compared directly because the fixture draws at scale 1.
    EXPECT_NEAR(Drawn("    предложено, ждём ответа")->pixels.y,
                Drawn("[ВР] Враги")->pixels.y + port::LongList::RowH() + 4, 2)
        << "under its row";
    // Each row's buttons and what they send.
    const struct {
        const char* caption;
        int nth;
        uint8_t op;
        uint16_t target;
    } buttons[] = {{"Разорвать союз", 0, DiploOp_BreakAlly, 11},
                   {"Принять мир", 0, DiploOp_AcceptPeace, 12},
                   {"Предложить мир", 0, DiploOp_OfferPeace, 13},
                   {"Принять союз", 0, DiploOp_AcceptAlly, 14}};
    // An offer from the other side turns the button into an acceptance, and the stance decides of
    // what: peace for 12, which is at war, alliance for 14, which is at peace. Our own pending
    // offer to 13 does not disable offering again.
    for (const auto& b : buttons) {
        EXPECT_EQ(Count(b.caption), 1) << b.caption;
        EXPECT_EQ(Press(b.caption, b.nth), (Sent{Diplo(b.op, b.target)})) << b.caption;
    }
    // Peace without an offer: alliance or war; a brotherhood past 16 bits cannot be named.
    EXPECT_EQ(Count("Союз"), 1);
    EXPECT_EQ(Count("Война"), 1);
    // 70000 exceeds 65535. Cut to 16 bits it would become 4464 and name a different brotherhood,
    // so both buttons are disabled instead.
    EXPECT_FALSE(Enabled("Союз"));
    EXPECT_FALSE(Enabled("Война"));
    recv.diploState->brotherhoods->back().id = 15;
    EXPECT_EQ(Press("Союз"), (Sent{Diplo(DiploOp_OfferAlly, 15)}));
    EXPECT_EQ(Press("Война"), (Sent{Diplo(DiploOp_DeclareWar, 15)}));

    // Without the right to act every stance button is off; the rows and the offer line stay.
    recv.diploState->canAct = false;
    Pass();
    for (const char* b : {"Разорвать союз", "Принять мир", "Предложить мир", "Принять союз", "Союз", "Война"})
        EXPECT_FALSE(Enabled(b)) << b;
    EXPECT_TRUE(Drawn("[СЗ] Союзники"));
    EXPECT_TRUE(Drawn("    предложено, ждём ответа"));
}

// ---- sieges -----------------------------------------------------------------------------------------

TEST_F(PoliticsWindows, SiegesUnderWayLandJoinAndClaim) {
    deck.Toggle(static_cast<int>(Key::O), c);
    EXPECT_EQ(sent, (Sent{Siege(SiegeOp_State, "{}")}));
    Pass();
    ExpectColor("Осады", ScreenUi::Gold);
    ExpectColor("Состояние ещё не пришло", ScreenUi::Dim);

    recv.siegeState = MapJson<SiegeMsg>(kSieges);
    Pass();
    Pass();
    // Times are shown in minutes or seconds by their size: 600000 ms gives 10 minutes and 45000 ms
    // gives 45 seconds.
    for (const char* t :
         {"Объявление — 3000 золота из казны (в ней 5000).   Портов у братства: 1, содержание 150/ч",
          "Идут сейчас:", "    Тортуга — [ВЛ] Вольные,", "высадка, осталось 10 мин",
          "        гарнизон 2 из 4, форт 300 из 900, пехота 60 из 120",
          "        высадка 40%, в десант уйдёт 25 чел.", "    Порт-Ройал — [КР] Корсары,",
          "блокада, осталось 45 с"})
        EXPECT_TRUE(Drawn(t)) << "«" << t << "»";
    // Boats ready in 90 s: the wait in whole minutes, disabled; the other siege is joined.
    EXPECT_FALSE(Enabled("Шлюпки 1 мин"));
    // The player already has a side in the first siege, so only the second offers to join.
    EXPECT_EQ(Count("Вступить"), 1);
    EXPECT_EQ(Press("Вступить"), (Sent{Siege(SiegeOp_Join, R"({"portId":6})")}));
    // With the wait over, the same place shows the landing button. Its request has an empty body
    // and names no port.
    recv.siegeState->sieges->at(0).landReadyInMs = 0;
    EXPECT_EQ(Press("Высадить десант"), (Sent{Siege(SiegeOp_Land, "{}")}));
    EXPECT_FALSE(gui::TextDrawn("победа!"));
    EXPECT_FALSE(gui::FindWidget("Казна порта"));

    // The spoils: only for the victor's own siege, only while the choice lasts.
    const struct {
        int64_t claim;
        bool mine;
        bool shown;
    } claims[] = {{120000, true, true}, {120000, false, false}, {0, true, false}, {-5, true, false}};
    // The choice needs both conditions: time left above 0 and the siege being the player's own.
    // 120000 ms is shown as 2 minutes, and a negative remainder counts as over, just like 0.
    for (const auto& k : claims) {
        SiegeRow& s = recv.siegeState->sieges->at(0);
        s.claimMsLeft = k.claim;
        s.mine = k.mine;
        Pass();
        SCOPED_TRACE(std::to_string(k.claim) + (k.mine ? " mine" : " theirs"));
        EXPECT_EQ(gui::TextDrawn("        победа! выбрать награду — 2 мин"), k.shown);
        EXPECT_EQ(static_cast<bool>(gui::FindWidget("Корабль гарнизона")), k.shown);
    }
    recv.siegeState->sieges->at(0).claimMsLeft = 120000;
    recv.siegeState->sieges->at(0).mine = true;
    // The number sent is the position in the spoils list, counted from 0, not the caption.
    EXPECT_EQ(Press("Казна порта"), (Sent{Siege(SiegeOp_Claim, R"({"spoil":0})")}));
    EXPECT_EQ(Press("Корабль гарнизона"), (Sent{Siege(SiegeOp_Claim, R"({"spoil":1})")}));
    recv.siegeState->spoils.reset();
    Pass();
    EXPECT_FALSE(gui::TextDrawn("победа!")) << "nothing to choose from";

    recv.siegeState->sieges.reset();
    Pass();
    EXPECT_FALSE(gui::TextDrawn("Идут сейчас:"));
}

TEST_F(PoliticsWindows, SiegePortsDeclareFortifyCollectAndTax) {
    recv.siegeState = MapJson<SiegeMsg>(kSieges);
    Open(Key::O);
    ExpectColor("Нассау", ScreenUi::Good);
    ExpectColor("Тортуга", ScreenUi::Warn);
    ExpectColor("Кингстон", {1, 1, 1, 1});
    EXPECT_TRUE(Drawn("укр. 2"));
    EXPECT_TRUE(Drawn("    гарнизон: Фрегат, Бриг (900 прочности)"));
    EXPECT_TRUE(Drawn("    уже в осаде"));
    EXPECT_FALSE(gui::TextDrawn("    гарнизон: Шлюп")) << "the reason stands for the garrison";
    // The held port has no such button, so index 0 is Кингстон (id 2) and index 1 is Тортуга (id
    // 5).
    EXPECT_EQ(Count("Объявить осаду"), 2);
    EXPECT_FALSE(Enabled("Объявить осаду", 1)) << "a port with a reason is not besieged";
    EXPECT_EQ(Press("Объявить осаду", 0), (Sent{Siege(SiegeOp_Declare, R"({"portId":2})")}));

    // Who may declare: with a brotherhood, and at least its minimum rank.
    const struct {
        int myBh, myRank, minRank;
        bool may;
    } rules[] = {{3, 2, 1, true}, {3, 1, 1, true}, {3, 0, 1, false}, {0, 5, 0, false}};
    // Both conditions are needed: a brotherhood other than 0 and a rank not below the minimum.
    // Rank 1 against minimum 1 is enough, while rank 5 does not help a player without a
    // brotherhood.
    for (const auto& r : rules) {
        recv.siegeState->myBh = r.myBh;
        recv.siegeState->myRank = r.myRank;
        recv.siegeState->minRank = r.minRank;
        Pass();
        EXPECT_EQ(Enabled("Объявить осаду", 0), r.may) << r.myBh << " " << r.myRank << " " << r.minRank;
        EXPECT_FALSE(Enabled("Объявить осаду", 1));
    }

    // The held port: fortify for its price, collect its bank, set the tax.
    EXPECT_TRUE(Drawn("пошлина 5% (до 20%)"));
    EXPECT_EQ(Press("Укрепить 4000"), (Sent{Siege(SiegeOp_Fortify, R"({"portId":1})")}));
    EXPECT_EQ(Press("Забрать 800"), (Sent{Siege(SiegeOp_Collect, R"({"portId":1})")}));
    // The field starts from the screen's own default and not from the port's current 5%.
    EXPECT_EQ(Sieges().taxPercent, "10");
    const struct {
        const char* typed;
        int percent;
    } taxes[] = {{"10", 10}, {"abc", 0}, {"-3", 0}, {"15", 15}};
    for (const auto& t : taxes) {
        Sieges().taxPercent = t.typed;
        EXPECT_EQ(
            Press("Назначить"),
            (Sent{Siege(SiegeOp_SetTax, "{\"portId\":1,\"percent\":" + std::to_string(t.percent) + "}")}))
            << t.typed;
    }

    // Short of treasury, at the last level, with the convoy on its way or nothing to take.
    SiegePort& held = recv.siegeState->ports->at(0);
    // One short of the price of 4000.
    recv.siegeState->treasury = 3999;
    Pass();
    EXPECT_FALSE(Enabled("Укрепить 4000"));
    // Without a next level the caption with the price gives way to "предел".
    held.nextLevel = 0;
    Pass();
    EXPECT_FALSE(Enabled("предел"));
    EXPECT_FALSE(gui::FindWidget("Укрепить 4000"));
    // While the convoy is on its way the button shows the wait instead of the sum, in whole
    // minutes: 90000 ms gives 1.
    held.collectInMs = 90000;
    Pass();
    EXPECT_FALSE(Enabled("Обоз 1 мин"));
    // The wait has to be cleared first, or its caption would stand in place of the sum of 0 that
    // is checked here.
    held.collectInMs = 0;
    held.treasury = 0;
    Pass();
    EXPECT_FALSE(Enabled("Забрать 0"));
}

}  // namespace
