// The port window's ship and property tabs and its shipyard and workshop, drawn in the window on a
// bare state from fixture messages: the texts and number formats, which buttons are enabled, the
// exact bytes each button sends, the waiting states, defaults of missing fields, long lists, and
// rows that wrap rather than run out of a narrow window.
#include <gtest/gtest.h>

#include <functional>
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
#include "ui/port/bank.h"
#include "ui/port/port_layout.h"
#include "ui/port/port_window.h"
#include "ui/ui_state.h"

namespace gui = plat::gui;

namespace {

using Bytes = std::vector<uint8_t>;

// The numbers go straight to PortDeck::OpenTab and PortDeck::Tab, which take an int, so the enum
// is unscoped and each value has to agree with the deck's own numbering.
enum Tab { Magazine = 1, Armoury = 2, Ship = 3, Store = 4, Shipyard = 5, Workshop = 6, Bank = 11 };

// Green marks the loaded ammunition and the owned gun; grey marks a gun that this class of ship
// may not carry.
constexpr gui::Color kGreen{0.65f, 0.95f, 0.65f, 1};
constexpr gui::Color kGrey{0.6f, 0.6f, 0.6f, 1};

// The tolerance is half of one 8-bit colour step plus a little slack, so a colour rounded to bytes
// still matches. For 0.65 the nearest byte is 166, which reads back as 0.65098, a difference of
// about 0.001 against the 0.002 allowed. Alpha is not compared.
bool Same(gui::Color a, gui::Color b) {
    constexpr float e = 0.5f / 255 + 1e-4f;
    return std::abs(a.r - b.r) < e && std::abs(a.g - b.g) < e && std::abs(a.b - b.b) < e;
}

// The match is on the whole text, leading spaces included, and the first hit in drawing order
// wins. It looks at what the last frames left behind, so a changed state has to be drawn before it
// is asked about.
std::optional<gui::DrawnText> Drawn(std::string_view s) {
    for (size_t i = 0; i < gui::DrawnTextCount(); ++i)
        if (gui::DrawnTextAt(i).text == s) return gui::DrawnTextAt(i);
    return std::nullopt;
}

// The port state every tab reads: the market's goods keep the window drawn, and 1250 gold unless
// the state's own fields begin with its purse.
std::string PortJson(const std::string& more) {
    // The check looks only at the very start of the fragment, so a purse placed later would leave
    // two "gold" members in one object.
    const bool gold = more.starts_with("\"gold\"");  // a state of its own purse
    // The fragment is pasted in as it stands: members separated by commas, without braces and
    // without a comma at either end. An empty fragment adds no comma, which keeps the JSON valid.
    return R"({"port":{"id":3,"name":"Тортуга"},"cargoUsed":7,"cargoCap":40,"hp":88,"maxHp":120,
        "goods":[{"id":2,"name":"Ром"}])" +
           std::string(gold ? "" : R"(,"gold":1250)") + (more.empty() ? std::string() : "," + more) + "}";
}

// Each row stands for one case of the load button: type 0 has rounds and is not loaded, type 1 is
// loaded already, and type 2 has no rounds.
const char* kMagazine = R"("ammoType":1,"ammoTotal":40,"ammoCap":120,"ammo":[
    {"type":0,"name":"Ядра","price":2,"held":30},
    {"type":1,"name":"Книппели","price":5,"held":10,"note":"рвут паруса"},
    {"type":2,"name":"Картечь","price":4,"held":0}])";

// The four rows are an owned gun, one that can be bought to replace the present guns, one barred
// to this class and one the shop does not stock. The reload of 6.25 lies halfway between two
// printed values, and the armoury test expects it as 6.2.
const char* kArmoury = R"("guns":6,"gunSlots":12,"gunsPort":3,"gunsStarboard":3,"cannons":[
    {"type":1,"name":"Фальконет","price":150,"damage":6,"range":240,"reload":4,"owned":true,"allowed":true,
     "inShop":true,"canAdd":true},
    {"type":4,"name":"Карронада","price":450,"damage":12,"range":300,"reload":2.5,"allowed":true,
     "rearm":1200,"inShop":true},
    {"type":6,"name":"Длинная пушка","price":900,"damage":16,"range":520,"reload":6.25,"inShop":true},
    {"type":7,"name":"Мортира","price":700,"damage":20,"range":600,"reload":9,"allowed":true,"rearm":5}])";

// The text has to begin with "hasStore":true, because the test without a warehouse overwrites its
// first 15 characters. Against the purse of 1250, the first build is affordable with enough parts,
// the second costs 3000, and the third costs 800 but has 60 boards of the 80 it needs.
const char* kShipyard = R"("hasStore":true,"orders":[
    {"id":40,"name":"Бриг","portName":"Тортуга","here":true,"leftMs":125000},
    {"id":41,"name":"Шлюп","portName":"Тортуга","here":true,"ready":true},
    {"id":42,"name":"Фрегат","portName":"Нассау","ready":true}],
  "build":[{"cls":3,"name":"Бриг","gold":900,"minutes":30,"parts":[{"name":"Доски","need":50,"have":60},
           {"name":"Парусина","need":10,"have":10}]},
           {"cls":4,"name":"Фрегат","gold":3000,"minutes":90},
           {"cls":5,"name":"Корвет","gold":800,"minutes":60,"parts":[{"name":"Доски","need":80,"have":60}]}],
  "fleet":[{"id":7,"name":"Ласточка","here":true,"hp":80,"maxHp":100,"guns":8,"crew":20,"crewMax":22,
            "cargo":5,"cargoCap":40},
           {"id":8,"name":"Чайка","here":true,"wrecked":true,"hp":0,"maxHp":60,"crew":0,"crewMax":30}],
  "fleetAll":[{"id":7,"name":"Ласточка","portName":"Тортуга","here":true},
              {"id":9,"name":"Гром","portName":"Нассау","wrecked":true},
              {"id":10,"name":"Удача","portName":"Порт-Ройал"}])";

// The "can" figures decide the buttons, not the stocks printed beside them. The first ammunition
// row shows it: 40 iron, 30 powder and 1250 gold would cover its 5, 10 and 10, yet its "can" is 0
// and its button is expected to be off.
const char* kWorkshop = R"("hasStore":true,"craft":[
    {"index":2,"out":"Доски","count":5,"gold":0,"from":[{"name":"Лес","need":2,"have":9}],"can":4},
    {"index":3,"out":"Порох","count":1,"gold":15,"from":[{"name":"Сера","need":1,"have":0},
     {"name":"Уголь","need":2,"have":5}],"can":0}],
  "cast":{"iron":40,"boards":12,"powder":30,
    "guns":[{"cannon":4,"name":"Карронада","iron":20,"boards":5,"gold":100,"buyPrice":450,"can":2}],
    "ammo":[{"ammo":1,"name":"Книппели","batch":20,"iron":5,"powder":10,"gold":10,"buyPrice":100,"can":0},
            {"ammo":0,"name":"Ядра","batch":50,"iron":10,"powder":10,"gold":5,"buyPrice":100,"can":3}]})";

// This is a whole message, not a fragment for PortJson. Good 260 has nothing on either side, which
// turns its whole row off, and good 9 has amounts above 65535 on both sides to test the packet's
// 16-bit count.
const char* kStore = R"({"exists":true,"gold":1000,"level":2,"used":30,"cap":200,"hold":{"used":7,"cap":40},
    "upgrade":{"price":900,"cap":400},
    "goods":[{"id":2,"name":"Ром","stored":20,"held":3},{"id":260,"name":"Сахар","stored":0,"held":0},
             {"id":9,"name":"Железо","stored":70000,"held":66000}],
    "onShip":{"type":4,"name":"Карронада","guns":6,"slots":12},
    "guns":[{"type":1,"name":"Фальконет","stored":2}]})";

// The tests write parsed messages into dock, draw the deck through c, then read back the drawn
// texts and widgets. A press travels from the deck through out into sent. Nothing answers these
// packets, so the state stays as the test set it, however many buttons are pressed in a row.
class PortTabs : public GuiFrames {
  protected:
    void SetUp() override {
        width = 1280;
        height = 800;
        GuiFrames::SetUp();
        // Screen touches ImGui's IO, which exists only while there is an ImGui context, so it has
        // to follow the base class's set-up.
        Screen(1280, 800);
        dock.dockedAt = 3;
        Port("");
        // Five sailors limit what can be sent to another ship: one stays aboard, so at most four
        // may go.
        own.myCrew = 5;
        own.myCrewMax = 30;
    }
    // The size is held in three places: the fixture's own fields, ImGui's display size and the
    // frame's interface size. They have to change together, or layout and clicks would work from
    // different screens.
    void Screen(int w, int h) {
        width = w;
        height = h;
        ImGui::GetIO().DisplaySize = ImVec2(static_cast<float>(w), static_cast<float>(h));
        frame.uiW = w;
        frame.uiH = h;
    }
    // The new message replaces the previous port state entirely; fields of the earlier one do not
    // linger. Nothing is drawn here, so checks of texts and widgets need a Frames call afterwards.
    void Port(const std::string& more) { dock.portState = MapJson<PortStateMsg>(PortJson(more)); }
    void StoreState(const char* json) { dock.storeState = MapJson<StoreMsg>(json); }
    // Opens a tab as a building does (its request goes to sent) and draws the window twice.
    void Show(int tab) {
        deck.OpenTab(tab, c);
        // Opening a tab can send a request of its own, as the warehouse does. Dropping it here
        // leaves sent empty for the presses that follow.
        sent.clear();
        Frames(2, Pass());
    }
    // The returned function draws one frame. A scale of 1 is set each time, and the interface
    // areas are emptied first so that those of earlier frames do not pile up.
    std::function<void()> Pass() {
        return [this] {
            gui::SetScale(1);
            frame.uiAreas.clear();
            deck.Draw(c);
        };
    }
    void ScrollToEnd(int tab) {
        // The offset is far beyond any list here, and the drawing brings it back to the real end.
        // Two frames follow so that the clamped position is what the checks see.
        deck.Tab(tab).scroll = {0, 1e7f};
        Frames(2, Pass());
    }
    // Widgets with the same caption are counted from zero in drawing order, and only drawn ones
    // count. After scrolling, number 0 is therefore the first one in view, not the first row of
    // the list.
    std::optional<gui::DrawnText> Widget(const std::string& caption, int nth = 0) {
        return gui::FindWidget(caption, nth);
    }
    // Presses the nth widget with this caption; what it sent.
    std::vector<std::pair<Bytes, std::string>> Press(const std::string& caption, int nth = 0) {
        sent.clear();
        // Drawing first makes the widget's rectangle match the current state, so a test may change
        // the state and press at once without drawing in between.
        Frames(2, Pass());
        const auto w = gui::FindWidget(caption, nth);
        // This has to be EXPECT: gtest's ASSERT macros return without a value and do not compile
        // in a function that returns one. The explicit return below stops the missing widget from
        // being read.
        EXPECT_TRUE(w) << caption << " #" << nth;
        if (!w) return {};
        bool unused = false;
        // The click lands on the centre of the widget whether it is enabled or not. A disabled
        // button is thus really pressed, and an empty result means that the press had no effect.
        Click(w->pixels.x + w->pixels.w / 2, w->pixels.y + w->pixels.h / 2, Pass(), unused);
        return sent;
    }
    // Every caption is drawn, each as a whole text.
    void ExpectTexts(std::initializer_list<const char*> texts) {
        for (const char* t : texts) EXPECT_TRUE(Drawn(t)) << "«" << t << "»";
    }
    struct Enabled {
        const char* caption;
        int nth;
        bool enabled;
    };
    // It reads the last drawn frame and draws nothing itself. The ASSERT leaves only this helper,
    // so the calling test goes on after a missing widget.
    void ExpectEnabled(std::initializer_list<Enabled> cases) {
        for (const auto& k : cases) {
            const auto w = Widget(k.caption, k.nth);
            ASSERT_TRUE(w) << k.caption << " #" << k.nth;
            EXPECT_EQ(w->enabled, k.enabled) << k.caption << " #" << k.nth;
        }
    }
    struct Sends {
        const char* caption;
        int nth;
        Bytes bytes;
        const char* what;
    };
    // Each case is pressed in turn and has to yield exactly one packet with these bytes and this
    // label. The count is asserted before the first element is read, because a button that sent
    // nothing leaves an empty list.
    void ExpectSends(std::initializer_list<Sends> cases) {
        for (const auto& k : cases) {
            SCOPED_TRACE(testing::Message() << k.caption << " #" << k.nth);
            const auto got = Press(k.caption, k.nth);
            ASSERT_EQ(got.size(), 1u) << "one press, one command";
            EXPECT_EQ(got[0].first, k.bytes);
            EXPECT_EQ(got[0].second, k.what);
        }
    }
    // A caption that is not drawn fails too, through the check in Press, so this cannot pass
    // merely because the button is absent.
    void ExpectSendsNothing(const char* caption, int nth = 0) {
        EXPECT_TRUE(Press(caption, nth).empty()) << caption << " #" << nth;
    }

    ReceivedState recv;
    OwnState own;
    DockState dock;
    SteeringState steer;
    std::vector<std::pair<Bytes, std::string>> sent;
    // The bytes are copied out of the packet, so the record remains valid after the outbox call
    // has returned.
    Outbox out{[this](Outbox::Packet p, const std::string& what) {
        sent.push_back({Bytes(p.begin(), p.end()), what});
    }};
    GuiFrame frame;
    ScreenUi ui{frame};
    test::FakeHost host;
    std::map<uint32_t, glm::vec2> wrecks;
    // The context is built from the members above it and sees later changes to them, which is why
    // a test can replace dock.portState and simply draw again. Keep it declared after them, since
    // members are constructed in order of declaration.
    ScreenContext c{recv, own, dock, steer, wrecks, out, ui, host};
    PortDeck deck;
};

// ---- the shared helpers --------------------------------------------------------------------------------

TEST(PortLayout, LeftAndAmount) {
    // Times are cut down to whole units, not rounded: 59999 ms is still 59 seconds and 125000 ms
    // is 2 minutes. Minutes are the largest unit, so an hour reads as 60 minutes.
    const std::pair<int, const char*> left[] = {{0, "0 с"},       {999, "0 с"},      {59999, "59 с"},
                                                {60000, "1 мин"}, {125000, "2 мин"}, {3600000, "60 мин"}};
    for (const auto& [ms, text] : left) {
        char buf[16];
        EXPECT_EQ(port::Left(buf, ms), text) << ms;
    }
    // Surrounding white space and a plus sign are accepted. Anything else that is not a whole
    // positive number gives 0, including trailing letters, an inner space and a value one above
    // the largest int.
    const std::pair<const char*, int> amounts[] = {
        {"250", 250},       {"  250 ", 250},
        {"\t1000\n", 1000}, {"+7", 7},
        {"0", 0},           {"-5", 0},
        {"abc", 0},         {"", 0},
        {"   ", 0},         {"12x", 0},
        {"1 2", 0},         {"2147483647", 2147483647},
        {"2147483648", 0},  {"999999999", 999999999},
    };
    for (const auto& [text, n] : amounts) EXPECT_EQ(port::Amount(text), n) << "«" << text << "»";
}

// ---- magazine ------------------------------------------------------------------------------------------

TEST_F(PortTabs, MagazineShowsItsRowsAndLoadsAndBuys) {
    // The state from SetUp has no magazine fields, so the tab has to show its waiting text and no
    // buttons.
    Show(Magazine);
    ExpectTexts({"Погреб не пришёл"});
    EXPECT_FALSE(Widget("Зарядить"));

    Port(std::string(kMagazine) + R"(,"guns":10,"gunSlots":12)");
    Frames(2, Pass());
    ExpectTexts({"Погреб · Тортуга", "Погреб: 40 из 120     Орудий: 10 из 12", "Ядра", "Книппели (заряжено)",
                 "Картечь", "2 зол.", "5 зол.", "в погребе 30", "в погребе 0", "    рвут паруса"});
    EXPECT_FALSE(gui::TextDrawn("Эта служба порта пока закрыта"));
    EXPECT_TRUE(Same(Drawn("Книппели (заряжено)")->color, kGreen));
    EXPECT_FALSE(Same(Drawn("Ядра")->color, kGreen));
    // Loading wants a type not loaded and rounds of it; buying is the server's to refuse.
    ExpectEnabled({{"Зарядить", 0, true},
                   {"Зарядить", 1, false},
                   {"Зарядить", 2, false},
                   {"+10", 2, true},
                   {"+50", 1, true}});
    // A purchase carries the type in one byte and the count in two, low byte first. The load
    // command has the type followed by two zero bytes.
    ExpectSends({{"Зарядить", 0, {C2S_SetAmmo, 0, 0, 0}, "выбор ядер"},
                 {"+10", 2, {C2S_BuyAmmo, 2, 10, 0}, "покупка ядер"},
                 {"+50", 1, {C2S_BuyAmmo, 1, 50, 0}, "покупка ядер"}});
    ExpectSendsNothing("Зарядить", 1);
}

// ---- armoury -------------------------------------------------------------------------------------------

TEST_F(PortTabs, ArmouryEnablesByFitShopAndOwnership) {
    Show(Armoury);
    ExpectTexts({"Оружейная не пришла"});
    Port(kArmoury);
    Frames(2, Pass());
    ExpectTexts({"На борту: 6 из 12     Л 3 · П 3", "Фальконет", "урон 6", "даль 240", "4.0 с", "150 зол.",
                 "2.5 с", "6.2 с", "Сменить 1200", "Сменить 5", "    не встанет на этот класс",
                 "    в лавке не держат — льют в мастерской"});
    EXPECT_TRUE(Same(Drawn("Фальконет")->color, kGreen)) << "owned";
    EXPECT_TRUE(Same(Drawn("Длинная пушка")->color, kGrey)) << "not for this class";
    // Row 0 owned, row 1 for sale, row 2 not allowed, row 3 not in the shop.
    ExpectEnabled({{"Поставить", 0, true},
                   {"Поставить", 1, false},
                   {"Сменить", 0, false},  // owned: "Сменить" without a price
                   {"Сменить 1200", 0, true},
                   {"Сменить", 1, false},
                   {"Сменить 5", 0, false}});
    EXPECT_EQ(gui::TextDrawn("    в лавке не держат — льют в мастерской"), true);
    // The last byte tells the two actions apart: 0 adds a gun of this type, 1 replaces those
    // aboard. The replace button is number 0 although it is in the second row, because a caption
    // with a price is counted apart from the plain one.
    ExpectSends({{"Поставить", 0, {C2S_BuyCannon, 1, 0}, "покупка орудия"},
                 {"Сменить 1200", 0, {C2S_BuyCannon, 4, 1}, "перевооружение"}});
    ExpectSendsNothing("Поставить", 1);

    // No gun aboard: nothing to replace.
    Port(std::string(kArmoury).replace(std::string(kArmoury).find("\"guns\":6"), 8, "\"guns\":0"));
    Frames(2, Pass());
    // The purse and the row are the same as before, so only the gun count can have turned this
    // button off.
    ExpectEnabled({{"Сменить 1200", 0, false}});
}

// ---- ship ----------------------------------------------------------------------------------------------

TEST_F(PortTabs, ShipTabRepairsByGoldAndCapitalRepairByGoldAndParts) {
    Port(R"("crew":18,"crewMax":30,"repair":{"hp":32,"cost":96})");
    Show(Ship);
    ExpectTexts(
        {"Корабль · Тортуга", "Корпус: 88 из 120", "Экипаж: 18 из 30", "Починить 32 прочности — 96 золота"});
    EXPECT_FALSE(gui::TextDrawn("Корпус разбит"));
    EXPECT_FALSE(gui::TextDrawn("Капитальный ремонт"));
    ExpectSends({{"Починить", 0, {C2S_Repair}, "ремонт"}});

    // The purses sit on either side of the prices: 95 and 96 against 96, 799 and 800 against 800.
    // The repair flag is read only when the message has a repair record; without one the loop
    // expects the "nothing to mend" text instead.
    const struct {
        const char* more;
        bool repair, capital;  // their buttons enabled
    } cases[] = {
        {R"("gold":95,"repair":{"hp":32,"cost":96})", false, false},
        {R"("gold":96,"repair":{"hp":32,"cost":96},"capitalRepair":{"gold":96})", true, true},  // no parts
        {R"("gold":800,"capitalRepair":{"gold":800,"parts":[{"name":"Доски","need":20,"have":25}]})", false,
         true},
        {R"("gold":800,"capitalRepair":{"gold":800,"parts":[{"name":"Доски","need":20,"have":25},
            {"name":"Железо","need":10,"have":4}]})",
         false, false},
        {R"("gold":799,"capitalRepair":{"gold":800,"parts":[]})", false, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.more);
        // The message is built without PortJson, so the empty goods list is given here to keep the
        // window drawn. Its hull stands at 5 of 9, yet without a repair record the tab still says
        // there is nothing to mend: it goes by the record, not by the hull figures.
        dock.portState =
            MapJson<PortStateMsg>(std::string(R"({"goods":[],"hp":5,"maxHp":9,)") + k.more + "}");
        Frames(2, Pass());
        if (dock.portState->repair)
            ExpectEnabled({{"Починить", 0, k.repair}});
        else
            ExpectTexts({"Корпус цел, чинить нечего"});
        if (dock.portState->capitalRepair) ExpectEnabled({{"Починить капитально", 0, k.capital}});
    }
    // This reads the frame left by the last case of the loop, whose capital repair costs 800.
    ExpectTexts({"Капитальный ремонт: 800 золота"});
    Port(R"("gold":800,"capitalRepair":{"gold":800,"parts":[{"name":"Доски","need":20,"have":25},
        {"name":"Железо","need":10,"have":4}]})");
    Frames(2, Pass());
    ExpectTexts({"    Доски: 25 из 20 (в трюме)", "    Железо: 4 из 10 (в трюме)"});
    ExpectSendsNothing("Починить капитально");
    Port(R"("capitalRepair":{"gold":100})");
    ExpectSends({{"Починить капитально", 0, {C2S_CapitalRepair}, "капитальный ремонт"}});
    Port(R"("capitalRepair":{"gold":0})");
    Frames(2, Pass());
    EXPECT_FALSE(gui::TextDrawn("Капитальный ремонт")) << "no price, no offer";

    // A repair of 0 points is treated like no repair at all, so the "nothing to mend" text stands
    // beside the wreck warning.
    Port(R"("wrecked":true,"repair":{"hp":0,"cost":0})");
    Frames(2, Pass());
    ExpectTexts({"Корпус разбит: чинить капитально или списать", "Корпус цел, чинить нечего"});
    EXPECT_TRUE(Same(Drawn("Корпус разбит: чинить капитально или списать")->color, ScreenUi::Warn));
    ExpectSends({{"Списать корпус и пересесть на шлюп", 0, {C2S_ScrapWreck}, "списание корпуса"}});
}

// ---- warehouse -----------------------------------------------------------------------------------------

TEST_F(PortTabs, WarehouseWaitsAsksAndBuilds) {
    // The tab is opened directly because Show would clear the request that this test wants to see.
    deck.OpenTab(Store, c);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, Bytes({C2S_Store, StoreOp_State, 0, 0, 0, 0}));
    Frames(2, Pass());
    ExpectTexts({"Склад · Тортуга", "Состояние склада ещё не пришло"});
    ExpectSends({{"Спросить", 0, {C2S_Store, StoreOp_State, 0, 0, 0, 0}, "склад"}});

    // The first two cases differ in the purse alone, 500 and 399 against a price of 400. The third
    // has plenty of gold but already 3 warehouses of 3, so it is the limit that closes the button.
    const struct {
        const char* json;
        bool build;
        bool noMore;  // "больше складов держать нельзя"
    } cases[] = {
        {R"({"canBuild":true,"built":1,"max":3,"price":400,"firstCap":100,"gold":500})", true, false},
        {R"({"canBuild":true,"built":1,"max":3,"price":400,"firstCap":100,"gold":399})", false, false},
        {R"({"canBuild":false,"built":3,"max":3,"price":400,"firstCap":100,"gold":5000})", false, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.json);
        StoreState(k.json);
        Frames(2, Pass());
        ExpectEnabled({{"Построить склад", 0, k.build}});
        EXPECT_EQ(gui::TextDrawn("    больше складов держать нельзя"), k.noMore);
    }
    // The loop ended on a state with the button off, so the first case is put back before pressing
    // it.
    StoreState(cases[0].json);
    Frames(2, Pass());
    ExpectTexts({"Склада в этом порту нет. Построено 1 из 3.", "Постройка — 400 золота, вместимость 100."});
    ExpectSends({{"Построить склад", 0, {C2S_Store, StoreOp_Build, 0, 0, 0, 0}, "склад"}});
}

TEST_F(PortTabs, WarehouseMovesGoodsAndGunsBetweenHoldAndStore) {
    StoreState(kStore);
    Show(Store);
    ExpectTexts({"Склад 2 уровня: 30 из 200      Трюм: 7 из 40", "Ром", "на складе 20", "в трюме 3",
                 "на складе 0", "На корабле: Карронада — 6 из 12", "Фальконет — 2 шт."});
    ExpectEnabled({{"Расширить до 400 — 900 золота", 0, true},
                   {"положить всё", 0, true},
                   {"+10", 0, true},
                   {"−10", 0, true},
                   {"забрать всё", 0, true},
                   {"положить всё", 1, false},
                   {"+10", 1, false},
                   {"−10", 1, false},
                   {"забрать всё", 1, false},
                   {"Снять орудия", 0, true},
                   {"Поставить на корабль", 0, true}});
    // After the operation come the good's id and the amount, two bytes each, low byte first. The
    // "all" buttons send what is there, 3 from the hold and 20 from the store, while the fixed
    // ones send 10 even though only 3 are held. For guns the id field holds the gun type.
    ExpectSends({
        {"Расширить до 400 — 900 золота", 0, {C2S_Store, StoreOp_Build, 0, 0, 0, 0}, "склад"},
        {"положить всё", 0, {C2S_Store, StoreOp_Put, 2, 0, 3, 0}, "склад"},
        {"+10", 0, {C2S_Store, StoreOp_Put, 2, 0, 10, 0}, "склад"},
        {"−10", 0, {C2S_Store, StoreOp_Take, 2, 0, 10, 0}, "склад"},
        {"забрать всё", 0, {C2S_Store, StoreOp_Take, 2, 0, 20, 0}, "склад"},
        {"Снять орудия", 0, {C2S_Store, StoreOp_PutGuns, 4, 0, 0, 0}, "склад"},
        {"Поставить на корабль", 0, {C2S_Store, StoreOp_TakeGuns, 1, 0, 0, 0}, "склад"},
    });
    // More than a 16-bit count holds moves as many as it carries, never the low bits of it (4464).
    ExpectSends({{"забрать всё", 2, {C2S_Store, StoreOp_Take, 9, 0, 0xFF, 0xFF}, "склад"},
                 {"положить всё", 2, {C2S_Store, StoreOp_Put, 9, 0, 0xFF, 0xFF}, "склад"}});

    // Each disabled button has one cause here: 10 gold against a price of 900, and no guns aboard
    // to take off.
    StoreState(R"({"exists":true,"gold":10,"level":1,"used":0,"cap":100,"upgrade":{"price":900,"cap":400},
        "goods":[],"onShip":{"type":4,"name":"Карронада","guns":0,"slots":12}})");
    Frames(2, Pass());
    ExpectTexts({"Склад 1 уровня: 0 из 100", "Пусто и в трюме, и на складе"});
    EXPECT_FALSE(gui::TextDrawn("уровня: 0 из 100      Трюм")) << "no hold record, no hold figures";
    ExpectEnabled({{"Расширить до 400 — 900 золота", 0, false}, {"Снять орудия", 0, false}});
    // Without an upgrade record there is no button to extend, and without a ship record there is
    // none to take the guns off.
    StoreState(R"({"exists":true,"level":3})");
    Frames(2, Pass());
    EXPECT_FALSE(gui::TextDrawn("Расширить")) << "the last level";
    EXPECT_FALSE(Widget("Снять орудия"));
}

// A good whose id does not fit the packet's 16 bits would move another good: its row sends nothing.
TEST_F(PortTabs, WarehouseRowWhoseGoodThePacketCannotCarrySendsNothing) {
    // Cut to 16 bits, 65538 would become 2, the id of a different good. 65535 is the largest id
    // that fits, so the second row has to keep working.
    StoreState(R"({"exists":true,"gold":10,"level":1,"cap":100,
        "goods":[{"id":65538,"name":"Ром","stored":5,"held":5},{"id":65535,"name":"Сахар","stored":5,"held":5}]})");
    Show(Store);
    for (const char* b : {"положить всё", "+10", "−10", "забрать всё"}) {
        ExpectEnabled({{b, 0, false}, {b, 1, true}});
        ExpectSendsNothing(b, 0);
    }
    ExpectSends({{"+10", 1, {C2S_Store, StoreOp_Put, 0xFF, 0xFF, 10, 0}, "склад"}});
}

// Hundreds of goods: the list scrolls to its end, where the last row is drawn and works.
TEST_F(PortTabs, WarehouseListOfHundredsScrollsToItsLastRow) {
    std::string goods;
    for (int i = 0; i < 400; ++i)
        goods += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(1000 + i) + R"(,"name":"Товар )" +
                 std::to_string(i) + R"(","stored":)" + std::to_string(i + 1) + "}";
    // The joined text is a temporary that lives until the end of this statement, which is long
    // enough because StoreState parses it before returning.
    StoreState((R"({"exists":true,"level":1,"cap":100000,"goods":[)" + goods + "]}").c_str());
    Show(Store);
    EXPECT_TRUE(Drawn("Товар 0"));
    EXPECT_FALSE(Drawn("Товар 399")) << "far below the window";
    ScrollToEnd(Store);
    // The bound allows for 400 rows of at least 20 units each, 8000 in all.
    EXPECT_GT(deck.Tab(Store).scroll.y, 400 * 20.0f) << "scrolled far down";
    EXPECT_TRUE(Drawn("Товар 399"));
    EXPECT_FALSE(Drawn("Товар 0"));
    // Only what the view shows is drawn: the last button seen is the last row's.
    int shown = 0;
    while (Widget("забрать всё", shown)) ++shown;
    ASSERT_GT(shown, 0);
    const auto last = Widget("забрать всё", shown - 1);
    EXPECT_LT(last->pixels.y + last->pixels.h, 48 + 440) << "the last row lies inside the window";
    // The last good has id 1399, which is 0x0577, and 400 pieces stored, which is 0x0190; both go
    // low byte first.
    ExpectSends({{"забрать всё", shown - 1, {C2S_Store, StoreOp_Take, 0x77, 0x05, 0x90, 0x01}, "склад"}});
}

// ---- bank ----------------------------------------------------------------------------------------------

TEST_F(PortTabs, BankDepositsAndWithdrawsTheTypedAmount) {
    Port(R"("bank":5000)");
    Show(Bank);
    ExpectTexts({"Банк · Тортуга", "На вкладе: 5000", "При себе: 1250", "Сумма", "1000",
                 "Золото при себе тонет вместе с кораблём. Вклад — нет."});
    // Both buttons send the same command with a signed 32-bit amount, low byte first. A deposit of
    // 1000 is E8 03 00 00, and a withdrawal is minus 1000, which is 18 FC FF FF.
    ExpectSends({{"Положить", 0, {C2S_Bank, 0xE8, 0x03, 0, 0}, "банк"},
                 {"Снять", 0, {C2S_Bank, 0x18, 0xFC, 0xFF, 0xFF}, "банк"}});
    auto& bank = dynamic_cast<BankScreen&>(deck.Tab(Bank));
    // Text that is no valid amount does not block the button: the command goes out with 0.
    const std::pair<const char*, Bytes> typed[] = {
        {" 250 ", {C2S_Bank, 250, 0, 0, 0}}, {"-5", {C2S_Bank, 0, 0, 0, 0}}, {"abc", {C2S_Bank, 0, 0, 0, 0}}};
    for (const auto& [text, bytes] : typed) {
        bank.bankAmount = text;
        ExpectSends({{"Положить", 0, bytes, "банк"}});
    }
    bank.bankAmount = "77";
    deck.Reset();
    EXPECT_EQ(bank.bankAmount, "1000") << "the stay's end forgets the typed amount";
}

// ---- shipyard ------------------------------------------------------------------------------------------

TEST_F(PortTabs, ShipyardOrdersClaimsSwitchesAndMovesCrew) {
    Port(kShipyard);
    Show(Shipyard);
    ExpectTexts({"Верфь · Тортуга", "На стапеле:", "Бриг — Тортуга", "2 мин", "готов", "Фрегат — Нассау",
                 "900 зол.", "30 мин", "    Доски 60/50   Парусина 10/10   ", "Флот здесь:", "Ласточка",
                 "80/100", "8 ор.", "20/22 чел.", "5/40", "Чайка (разбит)", "0/30 чел."});
    ScrollToEnd(Shipyard);
    ExpectTexts({"Весь флот:", "    Гром — Нассау, разбит", "    Удача — Порт-Ройал"});
    EXPECT_FALSE(gui::TextDrawn("    Ласточка — ")) << "the ships here are not listed again";
    // Rows out of view are not drawn, so the list has to return to its top before the buttons of
    // the first rows can be counted and pressed.
    deck.Tab(Shipyard).scroll = {};
    Frames(2, Pass());
    EXPECT_FALSE(gui::TextDrawn("Склада здесь нет"));
    ExpectEnabled({{"Забрать", 0, false},   // not ready
                   {"Забрать", 1, true},    // ready here
                   {"Забрать", 2, false},   // ready in another port
                   {"Заложить", 0, true},   // gold and parts
                   {"Заложить", 1, false},  // too little gold
                   {"Заложить", 2, false},  // too few boards
                   {"→ 10", 0, true},
                   {"← 10", 0, true},
                   {"→ 10", 1, true},
                   {"← 10", 1, false}});  // nobody aboard
    // Crew moves carry the ship's id and a signed 16-bit number of sailors. The first ship has 20
    // of 22, so 2 go; the second has room for 30, but only 4 of our 5 may leave. Bringing back 10
    // is minus 10, sent as F6 FF.
    ExpectSends({{"Забрать", 1, {C2S_ClaimShip, 41, 0}, "выдача корпуса"},
                 {"Заложить", 0, {C2S_OrderShip, 3, 0}, "заказ корпуса"},
                 {"Пересесть", 1, {C2S_SwitchShip, 8, 0}, "пересадка"},
                 // Two short of full; four of five sailors may go; ten come back at most.
                 {"→ 10", 0, {C2S_MoveCrew, 7, 0, 2, 0}, "перевод экипажа"},
                 {"→ 10", 1, {C2S_MoveCrew, 8, 0, 4, 0}, "перевод экипажа"},
                 {"← 10", 0, {C2S_MoveCrew, 7, 0, 0xF6, 0xFF}, "перевод экипажа"}});
    ExpectSendsNothing("Забрать", 2);

    // With one sailor left nobody may go; with a full crew of 30 nobody may come back; with 27 of
    // 30 there is room for just 3.
    const struct {
        int myCrew, myCrewMax;
        bool there, back;  // "→ 10", "← 10" on Ласточка
        int sentBack;
    } crew[] = {{1, 30, false, true, -10}, {30, 30, true, false, 0}, {27, 30, true, true, -3}};
    for (const auto& k : crew) {
        SCOPED_TRACE(testing::Message() << k.myCrew << " of " << k.myCrewMax);
        own.myCrew = k.myCrew;
        own.myCrewMax = k.myCrewMax;
        Frames(2, Pass());
        ExpectEnabled({{"→ 10", 0, k.there}, {"← 10", 0, k.back}});
        // The high byte can be fixed at FF because the numbers here are small negatives: minus 3
        // goes out as FD FF.
        if (k.back)
            ExpectSends({{"← 10", 0, {C2S_MoveCrew, 7, 0, uint8_t(k.sentBack), 0xFF}, "перевод экипажа"}});
    }
}

TEST_F(PortTabs, ShipyardWithoutAWarehouseStillListsEverything) {
    // The 15 characters replaced are exactly "hasStore":true at the start of the fixture, so the
    // rest of the message stays the same.
    Port(std::string(kShipyard).replace(0, 15, R"("hasStore":false)"));
    Show(Shipyard);
    ExpectTexts({"Склада здесь нет — строить не из чего: верфь берёт материалы с него", "На стапеле:", "Бриг",
                 "Ласточка"});
    // The first build still has its gold and parts, so the absent warehouse alone closes it, while
    // a finished ship can be claimed all the same.
    ExpectEnabled({{"Заложить", 0, false}, {"Заложить", 1, false}, {"Забрать", 1, true}});
    Port(R"("hasStore":true,"fleet":[])");
    Frames(2, Pass());
    ExpectTexts({"Флот здесь:", "    других своих кораблей в этом порту нет"});
    EXPECT_FALSE(gui::TextDrawn("На стапеле:"));
    EXPECT_FALSE(gui::TextDrawn("Весь флот:"));
}

// ---- workshop ------------------------------------------------------------------------------------------

TEST_F(PortTabs, WorkshopCraftsAndCasts) {
    // A recipe that could be made is sent along on purpose: without a warehouse it must not be
    // drawn at all.
    Port(R"("hasStore":false,"craft":[{"index":2,"out":"Доски","count":5,"can":4}])");
    Show(Workshop);
    ExpectTexts({"Склада здесь нет. Мастерская берёт сырьё с него, а не из трюма."});
    EXPECT_FALSE(gui::TextDrawn("Передел сырья:"));
    EXPECT_FALSE(Widget("×1"));

    Port(kWorkshop);
    Frames(2, Pass());
    ExpectTexts({"Передел сырья:", "Доски ×5", "—", "Лес 9/2  ", "всё 4", "Порох ×1", "15 зол.",
                 "Сера 0/1  Уголь 5/2  ", "всё 0", "Литейная. На складе: железо 40, доски 12, порох 30",
                 "Карронада", "железо 20, доски 5", "100 зол. (в лавке 450)", "Книппели ×20",
                 "железо 5, порох 10", "10 зол. (в лавке 100)"});
    ExpectEnabled({{"×1", 0, true},
                   {"всё 4", 0, true},
                   {"×1", 1, false},
                   {"всё 0", 0, false},
                   {"Отлить", 0, true},
                   {"Отлить", 1, false},
                   {"Отлить", 2, true}});
    // A recipe is sent by its index and the number of times to make it, so "all" sends the 4 from
    // "can". Cast buttons are numbered through the guns first and then the ammunition, which makes
    // number 2 the second ammunition row, type 0.
    ExpectSends({{"×1", 0, {C2S_Craft, 2, 1, 0}, "передел"},
                 {"всё 4", 0, {C2S_Craft, 2, 4, 0}, "передел"},
                 {"Отлить", 0, {C2S_CastGun, 4, 1, 0}, "отливка орудия"},
                 {"Отлить", 2, {C2S_CastAmmo, 0, 1, 0}, "отливка ядер"}});
    ExpectSendsNothing("всё 0");
}

// ---- every tab
// ----------------------------------------------------------------------------------------------

// Fields a message leaves out keep their defaults: a bare cannon row is shown as zeros, not for
// this class, with both its buttons off; a fleet row without its crew figures moves nobody.
TEST_F(PortTabs, RowsMissingFieldsKeepTheirDefaults) {
    // One message serves both tabs below. With a crew limit of 0 the ship has no room and nobody
    // to give back, so both crew buttons are off, while switching to it needs none of the missing
    // figures.
    Port(R"("cannons":[{"name":"Фальконет"}],"fleet":[{"id":7,"name":"Ласточка"}],"hasStore":true)");
    Show(Armoury);
    ExpectTexts(
        {"Фальконет", "урон 0", "даль 0", "0.0 с", "0 зол.", "Сменить", "    не встанет на этот класс"});
    ExpectEnabled({{"Поставить", 0, false}, {"Сменить", 0, false}});
    Show(Shipyard);
    ExpectTexts({"Ласточка", "0/0", "0 ор.", "0/0 чел."});
    ExpectEnabled({{"→ 10", 0, false}, {"← 10", 0, false}, {"Пересесть", 0, true}});
}

// A type or recipe the packet's byte cannot carry would load, buy, mount or make another: its row's
// buttons are off and send nothing, the rows beside it work.
TEST_F(PortTabs, TypesBeyondTheirByteSendNothing) {
    // Cut to one byte, 256 would become 0, 260 would become 4, the type of the gun beside it, 300
    // would become 44 and minus 1 would become 255. Type 255 itself still fits. The loaded type 9
    // matches neither row, so it is not what turns a load button off.
    Port(R"("hasStore":true,"guns":4,"ammoType":9,
        "ammo":[{"type":256,"name":"Ядра","held":5},{"type":255,"name":"Картечь","held":5}],
        "cannons":[{"type":260,"name":"Пушка","allowed":true,"inShop":true,"canAdd":true},
                   {"type":4,"name":"Карронада","allowed":true,"inShop":true,"canAdd":true}],
        "craft":[{"index":300,"out":"Доски","count":1,"can":2},{"index":2,"out":"Порох","count":1,"can":2}],
        "cast":{"guns":[{"cannon":-1,"name":"Пушка","can":1}],"ammo":[{"ammo":999,"name":"Ядра","can":1}]})");
    const struct {
        int tab;
        const char* caption;
        int nth;
    } off[] = {{Magazine, "Зарядить", 0}, {Magazine, "+10", 0},    {Magazine, "+50", 0},
               {Armoury, "Поставить", 0}, {Armoury, "Сменить", 0}, {Workshop, "×1", 0},
               {Workshop, "всё 2", 0},    {Workshop, "Отлить", 0}, {Workshop, "Отлить", 1}};
    for (const auto& k : off) {
        SCOPED_TRACE(testing::Message() << "tab " << k.tab << " " << k.caption << " #" << k.nth);
        Show(k.tab);
        ExpectEnabled({{k.caption, k.nth, false}});
        ExpectSendsNothing(k.caption, k.nth);
    }
    Show(Magazine);
    ExpectSends({{"Зарядить", 1, {C2S_SetAmmo, 255, 0, 0}, "выбор ядер"}});
    Show(Armoury);
    ExpectSends({{"Поставить", 1, {C2S_BuyCannon, 4, 0}, "покупка орудия"}});
    Show(Workshop);
    ExpectSends({{"×1", 1, {C2S_Craft, 2, 1, 0}, "передел"}});
}

// On a narrow window (a phone held upright is about 487 units wide) rows wrap onto indented lines:
// no text or button of any tab runs past the window's right edge, and none overlaps another.
TEST_F(PortTabs, RowsWrapInsideANarrowWindowAndNothingOverlaps) {
    // All the fragments go into one message, so a single state fills every port tab and the widths
    // can be compared on the same content.
    Port(
        std::string(kMagazine) + "," + kArmoury + "," + kShipyard + "," + kWorkshop +
        R"(,"bank":5,"repair":{"hp":32,"cost":96},"wrecked":true,"capitalRepair":{"gold":800,"parts":[{"name":"Доски","need":20,"have":25}]})");
    StoreState(kStore);
    for (const int w : {1280, 487}) {
        Screen(w, 865);
        for (const int tab : {Magazine, Armoury, Ship, Store, Shipyard, Workshop, Bank}) {
            SCOPED_TRACE(testing::Message() << "width " << w << ", tab " << tab);
            for (const bool end : {false, true}) {
                SCOPED_TRACE(end ? "scrolled to the end" : "at the top");
                Show(tab);
                if (end) ScrollToEnd(tab);
                gui::Rect win;
                // Place gives the window's rectangle for the open tab at this screen size; the
                // checks below measure against it, so it is asked again after every change of tab
                // or width.
                ASSERT_TRUE(deck.Place(dock, float(w), 865, win));
                std::vector<gui::Rect> seen;
                for (size_t i = 0; i < gui::DrawnTextCount(); ++i) {
                    const gui::DrawnText d = gui::DrawnTextAt(i);
                    const gui::Rect& r = d.pixels;
                    // Items above 88, the window's top at 48 plus 40 for its title rows, and items
                    // below its bottom edge are left out, since they are not part of the visible
                    // list.
                    if (r.y + r.h < 48 + 40 || r.y > win.y + win.h)
                        continue;  // the title rows, or scrolled away
                    // The text has to end 10 units inside the window's edge, with half a unit
                    // allowed for rounding.
                    EXPECT_LE(r.x + r.w, win.x + win.w - 10 + 0.5f)
                        << "«" << d.text << "» runs out of the window";
                    // Labels hold text that may be narrower than their box; the boxes never overlap.
                    for (const gui::Rect& o : seen)
                        EXPECT_FALSE(r.x + 0.5f < o.x + o.w && o.x + 0.5f < r.x + r.w &&
                                     r.y + 0.5f < o.y + o.h && o.y + 0.5f < r.y + r.h)
                            << "«" << d.text << "» overlaps another item";
                    // A box joins the list only after its own check, so it is not compared with
                    // itself and each pair is looked at once. The half unit in that check lets
                    // neighbours touch.
                    seen.push_back(r);
                }
            }
        }
    }
}

}  // namespace

namespace {

// The window starts under the captain card where its left edge would cut through it (a phone, a
// narrow window), and under the top bar where the card lies clear of it; its height leaves the same
// margin under it either way.
TEST(PortDeckPlace, TheWindowStartsUnderACardItWouldCut) {
    // The expected boxes keep 12 units from the right edge: 1280 - 660 - 12 = 608. At width 487
    // the window shrinks to 463 and starts at 12, left of the card's edge at 222, so it drops to
    // 96, 6 below the card. On the 500 high screen the height becomes 382, leaving 22 underneath.
    const struct {
        const char* name;
        float vw, vh, cardRight, cardBottom;
        int tab;
        gui::Rect window;
    } cases[] = {
        {"desktop: the card lies clear", 1280, 800, 262, 90, 0, {608, 48, 660, 470}},
        {"phone upright: under the card", 487, 866, 222, 90, 0, {12, 96, 463, 470}},
        {"a low phone: the height gives way", 487, 500, 222, 90, 8, {12, 96, 463, 382}},
        {"the narrow bank clears the card", 1280, 800, 262, 90, 11, {838, 48, 430, 230}},
        {"no card", 487, 866, 0, 0, 0, {12, 48, 463, 470}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        PortDeck deck;
        DockState dock;
        dock.dockedAt = 1;
        // An empty but present goods list is enough for Place to succeed; without any port content
        // the assertion below could not rely on a window.
        dock.portState.emplace().goods.emplace();
        deck.portTab = k.tab;
        // The top has to be stored in the deck before Place runs, as Place takes the screen size
        // but is not told about the card.
        deck.top = PortDeck::TopBelow(k.vw, k.cardRight, k.cardBottom, k.tab);
        gui::Rect r;
        ASSERT_TRUE(deck.Place(dock, k.vw, k.vh, r));
        EXPECT_FLOAT_EQ(r.x, k.window.x);
        EXPECT_FLOAT_EQ(r.y, k.window.y);
        EXPECT_FLOAT_EQ(r.w, k.window.w);
        EXPECT_FLOAT_EQ(r.h, k.window.h);
    }
}

}  // namespace
