// The port window and its market in real GUI passes: the window's size and place on small screens,
// the wide and narrow market, the trade packets of its buttons, the requests a tab sends when it
// opens, and when the window is drawn at all.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "client/sea_client.h"
#include "net/commands.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/time.h"
#include "platform/websocket.h"
#include "support/gui_frames.h"
#include "support/playing_client.h"
#include "support/sample_packets.h"

namespace gui = plat::gui;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr gui::Color kWhite{1, 1, 1, 1};
constexpr gui::Color kGreen{0.65f, 0.95f, 0.65f, 1};
constexpr gui::Color kYellow{1, 0.85f, 0.6f, 1};

bool Same(gui::Color a, gui::Color b) {
    constexpr float e = 0.5f / 255 + 1e-4f;
    return std::abs(a.r - b.r) < e && std::abs(a.g - b.g) < e && std::abs(a.b - b.b) < e &&
           std::abs(a.a - b.a) < e;
}

// The first text of the last pass that is exactly s.
std::optional<gui::DrawnText> Drawn(std::string_view s) {
    for (size_t i = 0; i < gui::DrawnTextCount(); ++i)
        if (gui::DrawnTextAt(i).text == s) return gui::DrawnTextAt(i);
    return std::nullopt;
}

// Goods the port makes, needs, neither; none held, some, and a count below zero.
constexpr const char* kState = R"({"port":{"id":3,"name":"Тортуга"},"gold":1250,"cargoUsed":7,"cargoCap":40,
    "hp":88,"maxHp":120,"goods":[
    {"id":2,"name":"Ром","buy":11,"sell":14,"stock":300,"held":3,"role":"produces"},
    {"id":260,"name":"Сахар","buy":20,"sell":26,"stock":45,"held":0,"role":"demands"},
    {"id":9,"name":"Железо","buy":30,"sell":41,"stock":0,"held":7,"role":"other"},
    {"id":5,"name":"Табак","buy":8,"sell":9,"stock":12,"held":-2}]})";

class PortWindow : public GuiFrames, public test::PlayingClient {
  protected:
    void SetUp() override {
        width = 1280;
        height = 800;
        GuiFrames::SetUp();
        Screen(width, height);
        AtSea(1);
        NeverOpenConnection();
        client.dock.dockedAt = 3;
        PortState(kState);
    }
    void TearDown() override {
        client.conn.ws.reset();
        GuiFrames::TearDown();
    }
    void Screen(int w, int h) {
        width = w;
        height = h;
        ImGui::GetIO().DisplaySize = ImVec2(static_cast<float>(w), static_cast<float>(h));
        plat::Screen::Set(w, h, 96);
        client.frame.uiScale = 1;
        client.frame.uiW = w;
        client.frame.uiH = h;
    }
    void PortState(std::string_view json) { Receive(test::JsonPacket(11, json)); }
    std::function<void()> Body() {
        return [this] {
            gui::SetScale(1);
            client.frame.uiAreas.clear();
            client.DrawMarket();
        };
    }
    // Presses and releases the nth widget with this caption (the layout settles in two passes).
    void Press(const std::string& caption, int nth = 0) {
        Frames(2, Body());
        const auto w = gui::FindWidget(caption, nth);
        ASSERT_TRUE(w) << caption << " #" << nth;
        bool unused = false;
        Click(w->pixels.x + w->pixels.w / 2, w->pixels.y + w->pixels.h / 2, Body(), unused);
    }
    std::optional<gui::Rect> Claimed() const {
        if (client.frame.uiAreas.empty()) return std::nullopt;
        return client.frame.uiAreas.back();
    }
    static Bytes TradeBytes(int good, int32_t qty) {
        const auto q = static_cast<uint32_t>(qty);
        return {C2S_Trade,
                static_cast<uint8_t>(good),
                static_cast<uint8_t>(good >> 8),
                static_cast<uint8_t>(q),
                static_cast<uint8_t>(q >> 8),
                static_cast<uint8_t>(q >> 16),
                static_cast<uint8_t>(q >> 24)};
    }
};

TEST_F(PortWindow, SizeAndPlaceFollowTheTabAndTheScreen) {
    const struct {
        int vw, vh, tab;
        gui::Rect window;
        float rowW;
    } cases[] = {
        {1280, 800, 0, {608, 48, 660, 470}, 622},   // the market as it is meant
        {600, 800, 0, {12, 48, 576, 470}, 538},     // cut to the screen less 24
        {1280, 800, 11, {838, 48, 430, 230}, 392},  // the bank is low
        {1280, 280, 11, {838, 48, 430, 210}, 392},  // every tab cut to the screen less 70
        {1280, 280, 12, {628, 48, 640, 210}, 602}, {1280, 280, 0, {608, 48, 660, 210}, 622},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.vw << "×" << k.vh << " tab " << k.tab);
        Screen(k.vw, k.vh);
        client.portDeck.portTab = k.tab;
        Frame(Body());
        const auto r = Claimed();
        ASSERT_TRUE(r);
        EXPECT_FLOAT_EQ(r->x, k.window.x);
        EXPECT_FLOAT_EQ(r->y, k.window.y);
        EXPECT_FLOAT_EQ(r->w, k.window.w);
        EXPECT_FLOAT_EQ(r->h, k.window.h);
        EXPECT_FLOAT_EQ(client.PortRowW(), k.rowW);
        // The pointer over the window belongs to it, not to the town behind (screen y is bottom-up).
        EXPECT_TRUE(client.OverUi({r->x + 5, k.vh - (r->y + 5)}));
        EXPECT_FALSE(client.OverUi({r->x - 1, k.vh - (r->y + 5)}));
    }
}

TEST_F(PortWindow, WideMarketHasColumnsAndTintsOnlyTheNames) {
    client.portDeck.portTab = 0;
    Frames(2, Body());
    for (const char* s :
         {"Рынок · Тортуга", "Закрыть", "Золото: 1250     Трюм: 7 из 40     Корпус: 88 из 120", "Товар",
          "куплю", "продам", "запас", "в трюме", "Ром", "11", "14", "300", "3",
          "Зелёное — порт производит, жёлтое — нуждается"})
        EXPECT_TRUE(Drawn(s)) << s;
    EXPECT_FALSE(gui::TextDrawn("куплю 11")) << "no narrow rows";
    ASSERT_TRUE(Drawn("Ром") && Drawn("Сахар") && Drawn("Железо") && Drawn("—"));
    EXPECT_TRUE(Same(Drawn("Ром")->color, kGreen));
    EXPECT_TRUE(Same(Drawn("Сахар")->color, kYellow));
    EXPECT_TRUE(Same(Drawn("Железо")->color, kWhite));
    EXPECT_TRUE(Same(Drawn("14")->color, kWhite)) << "the tint is the name's alone";
    // One row a good: the numbers and all five buttons on the name's line.
    const float y = Drawn("Сахар")->pixels.y, h = Drawn("Сахар")->pixels.h;
    for (const char* b : {"−всё", "−10", "−1", "+1", "+10"}) {
        const auto w = gui::FindWidget(b, 1);
        ASSERT_TRUE(w) << b;
        EXPECT_LT(w->pixels.y, y + h) << b;
        EXPECT_GT(w->pixels.y + w->pixels.h, y) << b;
    }
    const auto bar = gui::FindWidget("+10", 0);
    ASSERT_TRUE(bar);
    EXPECT_LE(bar->pixels.x + bar->pixels.w, 608 + 660) << "the row stays inside the window";
}

TEST_F(PortWindow, NarrowMarketTakesThreeLinesAGood) {
    Screen(600, 800);
    client.portDeck.portTab = 0;
    Frames(2, Body());
    EXPECT_FALSE(Drawn("Товар")) << "no header in the narrow layout";
    for (const char* s : {"Ром", "куплю 11", "продам 14", "запас 300", "в трюме 3", "в трюме —"})
        EXPECT_TRUE(Drawn(s)) << s;
    const auto name = Drawn("Ром"), buy = Drawn("куплю 11"), stock = Drawn("запас 300");
    const auto minus = gui::FindWidget("−всё", 0);
    ASSERT_TRUE(name && buy && stock && minus);
    EXPECT_FLOAT_EQ(buy->pixels.y, name->pixels.y) << "prices on the name's line";
    EXPECT_GT(stock->pixels.y, name->pixels.y + name->pixels.h - 1);
    EXPECT_GT(minus->pixels.y, stock->pixels.y + stock->pixels.h - 1) << "buttons on a third line";
    EXPECT_NEAR(stock->pixels.x, name->pixels.x + 12, 0.5f) << "indented 12";
    EXPECT_NEAR(minus->pixels.x, name->pixels.x + 12, 0.5f);
    EXPECT_TRUE(Same(name->color, kGreen));
}

TEST_F(PortWindow, ButtonsSendTradesAndLeaveTheChecksToTheServer) {
    client.portDeck.portTab = 0;
    const struct {
        const char* caption;
        int row;  // Ром 3 held, Сахар none, Железо 7, Табак −2
        std::optional<Bytes> packet;
    } cases[] = {
        {"−всё", 1, std::nullopt},       // nothing held: nothing to sell
        {"−всё", 3, std::nullopt},       // below nothing: never a purchase
        {"−всё", 2, TradeBytes(9, -7)},  // everything held
        {"−10", 0, TradeBytes(2, -10)},  // more than held: the server answers
        {"−1", 0, TradeBytes(2, -1)},    // one sold
        {"+1", 1, TradeBytes(260, 1)},   // the id's high byte
        {"+10", 2, TradeBytes(9, 10)},   // bought: nothing checked here
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.caption << " row " << k.row);
        sent.clear();
        client.dock.tradeWaiting = 0;
        Press(k.caption, k.row);
        if (!k.packet) {
            EXPECT_TRUE(sent.empty());
            EXPECT_EQ(client.dock.tradeWaiting, 0);
            continue;
        }
        ASSERT_EQ(sent.size(), 1u) << "one press, one trade";
        EXPECT_EQ(sent[0].bytes, *k.packet);
        EXPECT_EQ(sent[0].what, "торговля");
        EXPECT_NE(client.dock.tradeWaiting, 0);
    }
}

// The trade packet carries a good in 16 bits: a row whose id does not fit would buy another good,
// so its buttons send nothing, and the log says so once; the other rows trade as ever.
TEST_F(PortWindow, ARowWhoseGoodTheTradePacketCannotCarrySendsNothing) {
    std::vector<std::string> warnings;
    plat::log::SetSink([&](plat::log::Level level, const std::string& line) {
        if (level == plat::log::Level::Warn && line.find("пакет торговли") != std::string::npos)
            warnings.push_back(line);
    });
    PortState(R"({"gold":10,"goods":[{"id":65538,"name":"Ром","held":5},{"id":-1,"name":"Сахар","held":5},
        {"id":65535,"name":"Железо","held":5}]})");
    client.portDeck.portTab = 0;
    for (const char* caption : {"−всё", "−10", "−1", "+1", "+10"}) {
        for (int row : {0, 1}) {
            SCOPED_TRACE(testing::Message() << caption << " row " << row);
            Press(caption, row);
            EXPECT_TRUE(sent.empty());
            EXPECT_EQ(client.dock.tradeWaiting, 0);
        }
    }
    Press("+1", 2);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes, TradeBytes(65535, 1));
    plat::log::SetSink(nullptr);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("Товар №65538 не помещается в пакет торговли (0…65535): сделку не посылаю"),
              std::string::npos)
        << warnings[0];
}

TEST_F(PortWindow, CloseButtonClosesTheWindow) {
    client.portDeck.portTab = 0;
    Press("Закрыть");
    EXPECT_EQ(client.portDeck.portTab, -1);
    EXPECT_TRUE(sent.empty());
    Frame(Body());
    EXPECT_FALSE(gui::TextDrawn("Рынок"));
    EXPECT_FALSE(Claimed()) << "a closed window claims nothing";
}

TEST_F(PortWindow, OpeningATabScrollsToTheTopAndAsksForItsOwnData) {
    const struct {
        int tab;
        Bytes request;  // empty: the tab reads the port state
        const char* what;
    } cases[] = {
        {0, {}, ""},
        {1, {}, ""},
        {3, {}, ""},
        {4, {C2S_Store, StoreOp_State, 0, 0, 0, 0}, "склад"},
        {7, {C2S_Tavern, TavernOp_State, 0, 0}, "таверна"},
        {8, {C2S_Auction, AuctionOp_State, 0, 0, 0, 0, 0, 0, 0, 0}, "аукцион"},
        {9, {C2S_Governor, GovOp_State}, "губернатор"},
        {10, {C2S_Production, ProdOp_State, 0, 0}, "производство"},
        {11, {}, ""},
        {12, {}, ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "tab " << k.tab);
        sent.clear();
        client.portDeck.Tab(k.tab).scroll = {0, 140};
        client.OpenTab(k.tab);
        EXPECT_EQ(client.portDeck.portTab, k.tab);
        EXPECT_EQ(client.portDeck.Tab(k.tab).scroll, glm::vec2(0, 0));
        client.OpenTab(k.tab);  // again, as a second click on the building
        if (k.request.empty()) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 2u) << "every opening asks afresh";
        for (const auto& [bytes, what] : sent) {
            EXPECT_EQ(bytes, k.request);
            EXPECT_EQ(what, k.what);
        }
    }
}

TEST_F(PortWindow, AnotherServiceDrawsInTheSameFrame) {
    client.portDeck.portTab = 11;
    Frames(2, Body());
    EXPECT_TRUE(Drawn("Банк · Тортуга"));
    EXPECT_TRUE(Drawn("Золото: 1250     Трюм: 7 из 40     Корпус: 88 из 120"));
    EXPECT_FALSE(Drawn("Эта служба порта пока закрыта"));
    EXPECT_FALSE(gui::TextDrawn("Ром")) << "not the market";
}

TEST_F(PortWindow, DrawsOnlyDockedWithGoodsAndKeepsItsTab) {
    client.portDeck.portTab = 4;
    Frame(Body());
    ASSERT_TRUE(Claimed());

    PortState(R"({"gold":1250,"port":{"name":"Тортуга"}})");  // no goods array
    Frame(Body());
    EXPECT_FALSE(Claimed());
    EXPECT_FALSE(gui::TextDrawn("Склад"));
    EXPECT_EQ(client.portDeck.portTab, 4) << "the window stays open, only unseen";

    PortState(R"({"goods":[],"port":{"name":"Порт-Ройал"}})");  // empty goods: an empty market
    Frame(Body());
    EXPECT_TRUE(Drawn("Склад · Порт-Ройал"));

    client.portDeck.portTab = 0;
    Frames(2, Body());  // a new body settles its layout in two passes
    EXPECT_TRUE(Drawn("Рынок · Порт-Ройал"));
    EXPECT_TRUE(Drawn("Зелёное — порт производит, жёлтое — нуждается"));

    PortState(R"({"goods":[{"id":2,"name":"Ром"}]})");  // no port record: the bare tab name
    Frame(Body());
    EXPECT_TRUE(Drawn("Рынок"));

    client.dock.dockedAt = -1;  // at sea, the state not yet cleared
    Frame(Body());
    EXPECT_FALSE(Claimed());
}

}  // namespace

namespace {

// In the whole pass the window lies over the tutorial card at the top of the screen: the card's
// "Пропустить" under the window does not take a click meant for the window.
TEST_F(PortWindow, LiesOverTheTutorialCardAndTakesItsClicks) {
    client.portDeck.portTab = 0;
    client.tutorial.Start();
    const auto pass = [this] { client.OnGUIBody(); };
    Frames(3, pass);
    const auto skip = gui::FindWidget("Пропустить");
    const auto gold = Drawn("Золото: 1250     Трюм: 7 из 40     Корпус: 88 из 120");
    ASSERT_TRUE(skip && gold);
    gui::Rect window;
    ASSERT_TRUE(client.PortWindow(window));
    const float x = skip->pixels.x + skip->pixels.w / 2, y = skip->pixels.y + skip->pixels.h / 2;
    ASSERT_TRUE(x > window.x && x < window.x + window.w && y > window.y && y < window.y + window.h)
        << "the card's button lies under the window at 1280 × 800";
    bool unused = false;
    Click(x, y, pass, unused);
    EXPECT_TRUE(client.tutorial.Running()) << "the click went to the card under the window";
    // The window's own buttons still work in the whole pass.
    Frames(2, pass);
    const auto buy = gui::FindWidget("+10");
    ASSERT_TRUE(buy);
    sent.clear();
    Click(buy->pixels.x + buy->pixels.w / 2, buy->pixels.y + buy->pixels.h / 2, pass, unused);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes, TradeBytes(2, 10));
}

}  // namespace
