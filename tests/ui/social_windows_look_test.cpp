// The captain book, the people, daily reward, brotherhood, diplomacy and sieges windows drawn from full
// fixture states, on a 1280 × 800 desktop and on a 720 × 1280 phone (dpi 320, touch): every text lies
// inside its window, fits its cell or button, and no two texts overlap, at the top of each tab and
// scrolled to its end; the diplomacy marks and every other character have their glyphs in the atlas.
// With KORDAVEA_GUI_SHOTS=DIR each view is also written there as a PNG, to be looked at.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "game/own_state.h"
#include "net/received_state.h"
#include "net/records/json_records.h"
#include "platform/gui_backend.h"
#include "platform/gui_fonts.h"
#include "platform/screenshot.h"
#include "ships/steering_state.h"
#include "support/fake_host.h"
#include "support/gui_frames.h"
#include "ui/deck.h"
#include "ui/screen_fit.h"
#include "ui/social/brotherhood.h"
#include "ui/social/captain_book.h"
#include "ui/social/diplomacy.h"
#include "ui/social/people.h"
#include "ui/social/sieges.h"
#include "ui/ui_state.h"

namespace gui = plat::gui;
using plat::Key;

namespace {

// The rows mix full and short forms: a skill at rank 0 has no bonus, one achievement has no got,
// and only one nation is hostile. Skill ranks cover none, partial and maxed (0 of 3, 2 of 5, 5 of
// 5), and renameCost 12500 is above the 350 gold held.
constexpr const char* kCaptain = R"({"nick":"Бартоломью Робертс","accountId":104217,"level":27,"maxLevel":30,
  "xpCur":12040,"xpNeed":40000,"xpRatio":0.3,"gold":350,"ship":"Королевский фрегат «Неустрашимый»",
  "hp":1080,"maxHp":1200,"kills":312,"deaths":41,"goodsTraded":990000,"portsVisited":44,"portsTotal":52,
  "hours":"1250.5","brotherhood":"Вольные капитаны Карибского моря","renameCost":12500,"skillPoints":2,
  "spent":27,
  "skills":[{"id":1,"branch":0,"name":"Меткость канониров","desc":"залп ложится кучнее на дальней дистанции",
     "rank":2,"maxRank":5,"bonus":10},
    {"id":2,"branch":0,"name":"Абордаж","desc":"команда сильнее в рукопашной","rank":5,"maxRank":5,"bonus":25},
    {"id":3,"branch":1,"name":"Торг","desc":"дешевле товар на рынке","rank":0,"maxRank":3},
    {"id":4,"branch":2,"name":"Верфь","desc":"быстрее постройка корпусов","rank":1,"maxRank":3,"bonus":5}],
  "achievements":[{"name":"Первая кровь","desc":"потопить корабль противника","got":true,"xp":50,"gold":100},
    {"name":"Купец первой гильдии","desc":"продать тысячу единиц товара за один рейс","xp":800,"gold":30000}],
  "reputation":[{"id":1,"nation":"Англия","value":70,"label":"уважают"},
    {"id":2,"nation":"Испания","value":-1200,"label":"ненавидят и стреляют без предупреждения","hostile":true},
    {"id":3,"nation":"Франция","value":15,"label":"терпят"}]})";

// Id 23 ties this record to the People test, which sets talkWith to 23 to open the one dialog that
// has messages. Change the id in both places. Dialog 24 leaves out unread and messages.
constexpr const char* kMail = R"({"unread":12,
  "requests":[{"id":21,"nick":"Долговязый Джон Сильвер"}],
  "friends":[{"id":22,"nick":"Билли Бонс","waiting":true},{"id":23,"nick":"Смоллетт"}],
  "dialogs":[{"id":23,"nick":"Капитан Александр Смоллетт","unread":12,
     "preview":"Где карта? Без неё мы не найдём остров и вернёмся ни с чем, а команда уже ропщет",
     "messages":[{"id":1,"mine":true,"text":"Карта у меня, в надёжном месте"},
       {"id":2,"text":"Где карта? Без неё мы не найдём остров и вернёмся ни с чем, а команда уже ропщет и грозит бунтом"}]},
    {"id":24,"nick":"Ливси","preview":"Здоров"}],
  "notices":[{"id":31,"text":"Осада Нассау началась: братство «Вольные» объявило осаду на два часа","read":true},
    {"id":32,"text":"Вам письмо"}]})";

// Day 3 of a seven-day cycle can still be claimed here; the Daily test later clears can to get the
// other view.
constexpr const char* kDaily = R"({"can":true,"streak":12,"day":3,"tokens":1200,"cycle":[
  {"day":1,"title":"100 золота"},{"day":2,"title":"Бочка рома и два ящика пороха для погреба"},
  {"day":3,"title":"300 золота"},{"day":4,"title":"Жетон"},{"day":5,"title":"500 золота"},
  {"day":6,"title":"Ядра"},{"day":7,"title":"Сундук с золотом"}]})";

// Builds the rating record in a loop because each list needs sixty rows. Kills fall from 99999 to
// 99940, while level, earned and traded are the same in every row, so one row order suits all four
// lists.
std::string Rating() {
    std::string players;
    // The comma goes in front of every row but the first, since JSON allows none after the last.
    for (int i = 0; i < 60; ++i)
        players += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(i + 1) +
                   R"(,"nick":"Капитан Флинт )" + std::to_string(i) + R"(","kills":)" +
                   std::to_string(99999 - i) + R"(,"level":30,"earned":123456789,"traded":99999999})";
    return R"({"players":{"kills":[)" + players + "],\"level\":[" + players + "],\"gold\":[" + players +
           "],\"trade\":[" + players +
           R"(]},"brotherhoods":[{"name":"Вольные капитаны Карибского моря","tag":"ВОЛЯ","members":120,
           "kills":99999,"ports":12,"sieges":40}]})";
}

// Has no members key: SetUp appends 120 of them, which fills maxMembers. myRank 2 is the rank
// SetUp gives the first member.
constexpr const char* kBrotherhood = R"({"inBrotherhood":true,"gold":123456789,"cost":50000,"id":3,
  "name":"Вольные капитаны Карибского моря","tag":"ВОЛЯ","treasury":987654321,"myRank":2,"maxMembers":120,
  "founder":"Бартоломью Робертс","nationName":"Соединённое королевство",
  "description":"Ходим под чёрным флагом от Тортуги до Маракайбо и не платим пошлин ни одной короне",
  "ports":[{"name":"Нассау","level":5,"treasury":1234567},{"name":"Порт-о-Пренс на Эспаньоле","level":1,"treasury":0}],
  "applications":[{"captainId":21,"nick":"Долговязый Джон Сильвер"},{"captainId":22,"nick":"Ливси"}]})";

// The view of a captain without a brotherhood: 4000 gold is short of the 50000 cost, and an
// invitation is waiting. The Brotherhood test swaps this in for kBrotherhood.
constexpr const char* kOutsideBh = R"({"inBrotherhood":false,"gold":4000,"cost":50000,
  "invite":{"bhId":3,"from":"Бартоломью Робертс","name":"Вольные капитаны Карибского моря"}})";

// The brotherhood rows pair each stance with its offers: an alliance without one, then war and
// peace each with an offer from them and an offer from us. The Diplomacy test looks for war,
// alliance and peace marks, so keep all three stances here.
constexpr const char* kDiplomacy = R"({"canAct":true,
  "nations":[{"a":"Соединённое королевство","b":"Испанская корона","value":-80,"war":true},
    {"a":"Соединённое королевство","b":"Республика Соединённых провинций","value":95},
    {"a":"Испанская корона","b":"Франция","value":40}],
  "myNations":[{"nation":"Соединённое королевство","value":12},{"nation":"Испанская корона","value":-30}],
  "brotherhoods":[{"id":11,"name":"Береговое братство Тортуги","tag":"БРАТ","stance":2,"stanceName":"союз"},
    {"id":12,"name":"Мирные","tag":"МР","stance":1,"stanceName":"война","offerFromThem":1},
    {"id":13,"name":"Враги короны и всех морей","tag":"ВР","stance":1,"stanceName":"война","offerFromUs":1},
    {"id":14,"name":"Друзья","tag":"ДР","stance":0,"stanceName":"мир","offerFromThem":1},
    {"id":15,"name":"Соседи","tag":"СД","stance":0,"stanceName":"мир","offerFromUs":1}]})";

// One siege is the captain's own, with a side and a claim time, and the other is not. The ports
// differ likewise: ready to collect (collectInMs 0), an hour and a half to wait with no next
// level, foreign with a garrison, and under siege with a reason in why.
constexpr const char* kSieges =
    R"({"cost":30000,"treasury":987654,"myBh":3,"myRank":2,"minRank":1,"myPorts":2,
  "upkeep":1500,"spoils":["Казна порта","Корабль гарнизона","Пушки форта"],
  "sieges":[{"portId":5,"portName":"Порт-о-Пренс на Эспаньоле","tag":"ВОЛЯ","name":"Вольные капитаны Карибского моря",
     "phaseName":"высадка десанта","msLeft":3600000,"garrisonLeft":12,"garrisonTotal":14,"fortHp":12000,
     "fortMaxHp":90000,"landingPct":40,"garrisonMen":600,"garrisonMenMax":1200,"landReadyInMs":90000,
     "myParty":250,"mySide":1,"mine":true,"claimMsLeft":120000},
    {"portId":6,"portName":"Порт-Ройал","tag":"КР","name":"Корсары","phaseName":"блокада","msLeft":45000,
     "garrisonLeft":1,"garrisonTotal":3,"fortHp":100,"fortMaxHp":500,"landingPct":0,"garrisonMen":10,
     "garrisonMenMax":80,"myParty":25,"mySide":0}],
  "ports":[{"id":1,"name":"Нассау","owner":"Вольные капитаны Карибского моря","mine":true,"level":2,
     "treasury":1234567,"taxPercent":5,"taxMax":20,"collectInMs":0,"nextLevel":3,"fortifyCost":400000},
    {"id":3,"name":"Сан-Хуан","owner":"Вольные","mine":true,"level":5,"treasury":10,"taxPercent":20,
     "taxMax":20,"collectInMs":5400000,"nextLevel":0},
    {"id":2,"name":"Кингстон","owner":"Соединённое королевство","level":1,
     "garrison":["Линейный корабль «Виктория»","Фрегат","Бриг"],"garrisonHp":90000},
    {"id":5,"name":"Порт-о-Пренс на Эспаньоле","owner":"Франция","level":3,"underSiege":true,
     "why":"порт уже в осаде, следующую можно объявить после её конца"}]})";

// One parameter of the suite. The name ends up both in the test's name and in the picture's file
// name, so keep it to letters, digits and underscores, as GoogleTest requires.
struct Screen {
    const char* name;
    int w, h;
    float dpi;
    bool touch;
};
constexpr Screen kScreens[] = {{"desktop", 1280, 800, 96, false}, {"phone", 720, 1280, 320, true}};

// Each test toggles its window open, sets that screen's tab and input fields directly, and calls
// Both or Look, which draw through Pass and check the texts of the finished frame. GoogleTest
// makes a new fixture for each test and screen, so changes to recv or the deck do not carry over.
class SocialLook : public GuiFrames, public testing::WithParamInterface<Screen> {
  protected:
    void SetUp() override {
        const Screen& s = GetParam();
        width = s.w;
        height = s.h;
        GuiFrames::SetUp();
        plat::Input::State().touchSupported = s.touch;
        // The same factor serves three users: this frame, the GUI scale set in Pass, and the
        // unit-to-pixel conversion in Look.
        frame.uiScale = ScreenFit::Scale(s.w, s.h, s.dpi, s.touch);
        frame.uiW = s.w;
        frame.uiH = s.h;
        recv.captain = MapJson<CaptainMsg>(kCaptain);
        recv.ratingState = MapJson<RatingMsg>(Rating());
        recv.socialState = MapJson<SocialMsg>(kMail);
        recv.dailyState = MapJson<DailyMsg>(kDaily);
        recv.bhState = MapJson<BhStateMsg>(kBrotherhood);
        // Must follow the assignment of bhState above, because the list lives inside that record.
        auto& members = recv.bhState->members.emplace();
        // The rank expression gives 2 to the first member, 1 to the second and 0 to the other 118.
        for (int i = 0; i < 120; ++i)
            members.push_back({.id = 100 + i,
                               .nick = "Капитан Флинт " + std::to_string(i),
                               .rank = i < 2 ? 2 - i : 0,
                               .rankName = i == 0   ? "глава"
                                           : i == 1 ? "помощник"
                                                    : "матрос"});
        recv.diploState = MapJson<DiplomacyMsg>(kDiplomacy);
        recv.siegeState = MapJson<SiegeMsg>(kSieges);
        own.myNick = "Бартоломью Робертс";
        own.myGold = 350;
    }
    void Pass() {
        gui::SetScale(frame.uiScale);
        // Windows add the area they claim on every draw, so the list is emptied first or it would
        // grow from pass to pass.
        frame.uiAreas.clear();
        deck.Draw(DeckLayer::Windows, c);
    }
    // Draws the window settled, checks every text of it and writes the picture when asked.
    void Look(Key key, const std::string& name) {
        Frames(3, [this] { Pass(); });
        // The key must be one that has a row in the deck, since the result is dereferenced at
        // once.
        const DeckRow& row = *Deck::RowOf(static_cast<int>(key));
        float w = row.w, h = row.h;
        // This rectangle is in GUI units while the drawn texts are in pixels, hence the factor s
        // in the checks below. At scale 2 a left edge at 10 units is pixel 20, and a text from
        // 19.5 on passes.
        const gui::Rect win = ui.Window(w, h);
        const float s = frame.uiScale;
        std::vector<gui::DrawnText> texts;
        for (size_t i = 0; i < gui::DrawnTextCount(); ++i) texts.push_back(gui::DrawnTextAt(i));
        // A window that failed to open would draw next to nothing, and the loops below would then
        // pass without checking anything.
        ASSERT_GT(texts.size(), 5u);
        const float line = gui::LineHeight() * s;
        for (const gui::DrawnText& t : texts) {
            SCOPED_TRACE(name + ": «" + std::string(t.text) + "»");
            EXPECT_GE(t.pixels.x, win.x * s - 0.5f) << "past the window's left edge";
            EXPECT_LE(t.pixels.x + t.pixels.w, (win.x + win.w) * s + 0.5f) << "past the window's right edge";
            EXPECT_GE(t.pixels.y, win.y * s - 0.5f) << "above the window";
            // Only the fit check is skipped for such a text; its side edges were checked above,
            // and the glyph and overlap loops still include it.
            if (t.pixels.y > (win.y + win.h) * s) continue;  // scrolled out under the view's edge
            // The width the whole text would take on a single line, in pixels.
            const float need = gui::CalcSize(t.text).x * s;
            if (t.widget) {
                // The caption must leave 4 units free in total: at scale 2 a button 100 pixels
                // wide takes at most 92.
                EXPECT_LE(need, t.pixels.w - 4 * s) << "the caption does not fit its button";
            } else if (t.pixels.h < 1.6f * line) {
                // Only texts lower than 1.6 lines get here. A wrapped text is at least two lines
                // high, and its single-line width may rightly exceed its cell.
                EXPECT_LE(need, t.pixels.w + 2 * s) << "the text runs out of its cell";
            }
        }
        for (const gui::DrawnText& t : texts)
            for (const char32_t missing : gui::detail::MissingGlyphs(t.text))
                ADD_FAILURE() << name << ": U+" << std::hex << static_cast<uint32_t>(missing) << " of «"
                              << t.text << "» is not in the atlas";
        // Starting j after i compares each pair once and never a text with itself.
        for (size_t i = 0; i < texts.size(); ++i)
            for (size_t j = i + 1; j < texts.size(); ++j) {
                const gui::Rect &a = texts[i].pixels, &b = texts[j].pixels;
                // The shared width is the nearer right edge minus the farther left edge: spans 10
                // to 50 and 45 to 80 share 5 pixels. It is negative when they lie apart.
                const float ox = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
                const float oy = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
                // Both overlaps must exceed one pixel, so neighbours that touch or share a rounded
                // edge pass, as do texts side by side on one line.
                EXPECT_FALSE(ox > 1 && oy > 1)
                    << name << ": «" << texts[i].text << "» overlaps «" << texts[j].text << "»";
            }
        if (const char* dir = std::getenv("KORDAVEA_GUI_SHOTS")) {
            // Four bytes a pixel, all starting at 40, so places the GUI leaves undrawn show as
            // dark grey. The cast keeps the product out of int arithmetic.
            std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4, 40);
            plat::gui::detail::Rasterize(ImGui::GetDrawData(), width, height, rgba);
            std::string error;
            plat::shot::WritePng(std::string(dir) + "/" + name + "-" + GetParam().name + ".png", width,
                                 height, rgba, error);
        }
    }
    // The scroll field comes as a pointer to member because every screen class keeps it under a
    // name of its own.
    template <typename S>
    void Both(Key key, S& screen, glm::vec2 S::*scroll, const std::string& name) {
        screen.*scroll = {};
        Look(key, name);
        // Far more than any content's height, so the view has to limit it to its real end during
        // the passes in Look.
        screen.*scroll = {0, 100000};
        Look(key, name + "-end");
    }

    ReceivedState recv;
    OwnState own;
    DockState dock;
    SteeringState steer;
    Outbox out;
    GuiFrame frame;
    ScreenUi ui{frame};
    test::FakeHost host;
    std::map<uint32_t, glm::vec2> wrecks;
    // The context is built from the members above it, so it must stay declared after them: members
    // are initialised in declaration order.
    ScreenContext c{recv, own, dock, steer, wrecks, out, ui, host};
    Deck deck;
};

TEST_P(SocialLook, CaptainBook) {
    // The cast is unchecked, so the class must be the one the deck keeps under this key. The same
    // holds in the tests below.
    auto& book = static_cast<CaptainBookScreen&>(deck.At(Key::C));
    deck.Toggle(static_cast<int>(Key::C), c);
    book.renameText = "Чёрный Барт";
    for (int tab = 0; tab < 3; ++tab) {
        book.captainTab = tab;
        Both(Key::C, book, &CaptainBookScreen::captainScroll, "captain-" + std::to_string(tab));
    }
}

TEST_P(SocialLook, People) {
    auto& people = static_cast<PeopleScreen&>(deck.At(Key::P));
    deck.Toggle(static_cast<int>(Key::P), c);
    for (int tab = 0; tab < PeopleScreen::MailTab; ++tab) {
        people.peopleTab = tab;
        Both(Key::P, people, &PeopleScreen::peopleScroll, "people-" + std::to_string(tab));
    }
    people.peopleTab = PeopleScreen::MailTab;
    people.talkWith = 23;
    people.mailText = "Иду к тебе";
    Both(Key::P, people, &PeopleScreen::peopleScroll, "people-mail");
}

TEST_P(SocialLook, Daily) {
    deck.Toggle(static_cast<int>(Key::N), c);
    Look(Key::N, "daily");
    // The window is still open from the first look; only the record changes, and the next passes
    // draw it afresh.
    recv.dailyState->can = false;
    Look(Key::N, "daily-taken");
}

TEST_P(SocialLook, Brotherhood) {
    auto& bh = static_cast<BrotherhoodScreen&>(deck.At(Key::B));
    deck.Toggle(static_cast<int>(Key::B), c);
    bh.bhInviteNick = "Долговязый Джон Сильвер";
    for (int tab = 0; tab < 2; ++tab) {
        bh.bhTab = tab;
        Both(Key::B, bh, &BrotherhoodScreen::bhScroll, "brotherhood-" + std::to_string(tab));
    }
    // Replaces the whole record, the 120 members included, while the window stays open and bhTab
    // keeps the 1 left by the loop.
    recv.bhState = MapJson<BhStateMsg>(kOutsideBh);
    bh.bhName = "Вольные капитаны";
    bh.bhTag = "ВОЛЯ";
    Both(Key::B, bh, &BrotherhoodScreen::bhScroll, "brotherhood-outside");
}

TEST_P(SocialLook, Diplomacy) {
    auto& diplo = static_cast<DiplomacyScreen&>(deck.At(Key::L));
    deck.Toggle(static_cast<int>(Key::L), c);
    Both(Key::L, diplo, &DiplomacyScreen::diploScroll, "diplomacy");
    // Reads the last frame drawn, which is the view scrolled to its end.
    for (const char* mark : {"⚔ война", "🍻 союз", "⚖ мир"}) EXPECT_TRUE(gui::TextDrawn(mark)) << mark;
}

TEST_P(SocialLook, Sieges) {
    auto& sieges = static_cast<SiegesScreen&>(deck.At(Key::O));
    deck.Toggle(static_cast<int>(Key::O), c);
    Both(Key::O, sieges, &SiegesScreen::siegeScroll, "sieges");
}

// Runs each test once per screen, with the screen's name as suffix in place of an index, such as
// Sieges/phone.
INSTANTIATE_TEST_SUITE_P(Screens, SocialLook, testing::ValuesIn(kScreens),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
