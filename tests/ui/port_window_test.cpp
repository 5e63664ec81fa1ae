// The port window's tabs on a bare state, without the client, the scene or the engine: the records
// a screen reads, a recording outbox and a host that records the trades. What each tab asks for when
// it opens, what the market's buttons trade, the market's two layouts, the closed services, and the
// window's one reset.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/own_state.h"
#include "net/commands.h"
#include "net/received_state.h"
#include "ships/steering_state.h"
#include "support/fake_host.h"
#include "support/gui_frames.h"
#include "ui/port/market.h"
#include "ui/port/port_window.h"
#include "ui/ui_state.h"

namespace gui = plat::gui;

namespace {

using Bytes = std::vector<uint8_t>;

using RecordingHost = test::FakeHost;

class PortTabScreens : public GuiFrames {
  protected:
    void SetUp() override {
        width = 1280;
        height = 800;
        GuiFrames::SetUp();
        frame.uiW = width;
        frame.uiH = height;
        dock.dockedAt = 3;
        PortStateMsg ps;
        ps.port.emplace().name = "Тортуга";
        ps.gold = 1250;
        auto& goods = ps.goods.emplace();
        const auto good = [&goods](int id, const char* name, int buy, int sell, int stock, int held,
                                   const char* role) {
            GoodRow& g = goods.emplace_back();
            g.id = id, g.name = name, g.buy = buy, g.sell = sell, g.stock = stock, g.held = held,
            g.role = role;
        };
        good(2, "Ром", 11, 14, 300, 3, "produces");
        good(260, "Сахар", 20, 26, 45, 0, "demands");
        good(9, "Железо", 30, 41, 0, 7, "other");
        good(5, "Табак", 8, 9, 12, -2, "");
        dock.portState = std::move(ps);
    }
    // A pass that draws one thing with the context, as the client's GUI pass does.
    std::function<void()> Pass(std::function<void(ScreenContext&)> draw) {
        return [this, draw] {
            gui::SetScale(1);
            frame.uiAreas.clear();
            draw(c);
        };
    }
    // Presses and releases the nth widget with this caption (the layout settles in two passes).
    void Press(const std::function<void()>& pass, const std::string& caption, int nth) {
        Frames(2, pass);
        const auto w = gui::FindWidget(caption, nth);
        ASSERT_TRUE(w) << caption << " #" << nth;
        bool unused = false;
        Click(w->pixels.x + w->pixels.w / 2, w->pixels.y + w->pixels.h / 2, pass, unused);
    }

    ReceivedState recv;
    OwnState own;
    DockState dock;
    SteeringState steer;
    std::vector<std::pair<Bytes, std::string>> sent;
    Outbox out{[this](Outbox::Packet p, const std::string& what) {
        sent.push_back({Bytes(p.begin(), p.end()), what});
    }};
    GuiFrame frame;
    ScreenUi ui{frame};
    RecordingHost host;
    std::map<uint32_t, glm::vec2> wrecks;
    ScreenContext c{recv, own, dock, steer, wrecks, out, ui, host};
};

// Every tab asks for its own state on opening, and only the services that keep it apart from the
// port state do.
TEST_F(PortTabScreens, EachTabAsksForExactlyItsOwnStateOnOpening) {
    const struct {
        int tab;
        Bytes request;  // empty: the tab reads the port state and asks nothing
        const char* what;
    } cases[] = {
        {0, {}, ""},
        {1, {}, ""},
        {2, {}, ""},
        {3, {}, ""},
        {4, {C2S_Store, StoreOp_State, 0, 0, 0, 0}, "склад"},
        {5, {}, ""},
        {6, {}, ""},
        {7, {C2S_Tavern, TavernOp_State, 0, 0}, "таверна"},
        {8, {C2S_Auction, AuctionOp_State, 0, 0, 0, 0, 0, 0, 0, 0}, "аукцион"},
        {9, {C2S_Governor, GovOp_State}, "губернатор"},
        {10, {C2S_Production, ProdOp_State, 0, 0}, "производство"},
        {11, {}, ""},
        {12, {}, ""},
    };
    static_assert(std::size(cases) == PortTabs.size(), "a row for every tab");
    PortDeck deck;
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "tab " << k.tab);
        sent.clear();
        deck.Tab(k.tab).OnOpen(c);
        if (k.request.empty()) {
            EXPECT_TRUE(sent.empty());
        } else {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].first, k.request);
            EXPECT_EQ(sent[0].second, k.what);
        }
        EXPECT_TRUE(host.trades.empty());
    }
    // Opening a tab is that request, and a tab beyond the table opens nothing and asks nothing.
    sent.clear();
    deck.OpenTab(9, c);
    EXPECT_EQ(deck.portTab, 9);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, Bytes({C2S_Governor, GovOp_State}));
    for (int tab : {-1, PortDeck::Count}) {
        sent.clear();
        deck.OpenTab(tab, c);
        EXPECT_FALSE(deck.Open()) << tab;
        EXPECT_TRUE(sent.empty()) << tab;
    }
}

// The market's buttons trade through the host (which notes the trade waiting for its answer), and
// nothing is checked here but that there is something held to sell off.
TEST_F(PortTabScreens, MarketButtonsTradeExactlyThroughTheHost) {
    MarketScreen market;
    market.rowW = 622;
    const auto pass = Pass([&](ScreenContext& ctx) {
        gui::BeginArea({10, 10, 640, 700});
        market.Draw(ctx);
        gui::EndArea();
    });
    const struct {
        const char* caption;
        int row;  // Ром 3 held, Сахар none, Железо 7, Табак −2
        std::optional<std::pair<int, int>> trade;
    } cases[] = {
        {"−всё", 0, std::pair{2, -3}}, {"−всё", 1, std::nullopt},   {"−всё", 3, std::nullopt},
        {"−10", 0, std::pair{2, -10}}, {"−1", 2, std::pair{9, -1}}, {"+1", 1, std::pair{260, 1}},
        {"+10", 3, std::pair{5, 10}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.caption << " row " << k.row);
        host.trades.clear();
        Press(pass, k.caption, k.row);
        if (k.trade) {
            ASSERT_EQ(host.trades.size(), 1u) << "one press, one trade";
            EXPECT_EQ(host.trades[0], *k.trade);
        } else {
            EXPECT_TRUE(host.trades.empty());
        }
        EXPECT_TRUE(sent.empty()) << "the market sends nothing by itself";
    }
}

// The row width the window gives decides the layout: a header and one line a good from the sum of
// the columns, buttons and gaps on, three lines a good below it.
TEST_F(PortTabScreens, MarketLayoutFollowsTheRowWidth) {
    for (const float rowW : {MarketScreen::GoodsNeeds, MarketScreen::GoodsNeeds - 1}) {
        SCOPED_TRACE(rowW);
        const bool wide = rowW >= 608;
        MarketScreen market;
        market.rowW = rowW;
        Frames(2, Pass([&](ScreenContext& ctx) {
                   gui::BeginArea({10, 10, 640, 700});
                   market.Draw(ctx);
                   gui::EndArea();
               }));
        EXPECT_EQ(gui::TextDrawn("Товар"), wide);
        EXPECT_EQ(gui::TextDrawn("куплю 11"), !wide);
        EXPECT_EQ(gui::TextDrawn("в трюме —"), !wide);
        EXPECT_TRUE(gui::TextDrawn("Зелёное — порт производит, жёлтое — нуждается"));
    }
}

// Every service draws its own body in the window's frame: none says it is closed.
TEST_F(PortTabScreens, EveryTabDrawsItsOwnBodyInTheFrame) {
    PortDeck deck;
    for (int tab = 1; tab < PortDeck::Count; ++tab) {
        SCOPED_TRACE(tab);
        deck.portTab = tab;
        Frames(2, Pass([&](ScreenContext& ctx) { deck.Draw(ctx); }));
        EXPECT_TRUE(gui::TextDrawn(std::string(PortTabs[tab].name) + " · Тортуга"));
        EXPECT_TRUE(gui::FindWidget("Закрыть"));
        EXPECT_FALSE(gui::TextDrawn("Эта служба порта пока закрыта"));
        EXPECT_FALSE(gui::TextDrawn("Ром")) << "not the market";
        EXPECT_EQ(frame.uiAreas.size(), 1u) << "the window claims its place";
    }
    deck.portTab = 0;
    Frames(2, Pass([&](ScreenContext& ctx) { deck.Draw(ctx); }));
    EXPECT_TRUE(gui::TextDrawn("Ром"));
}

// The tavern, auction, residence, architect and dyeworks draw their own bodies in the frame: the
// services with a state of their own wait for it, the dyeworks edits the livery at once.
TEST_F(PortTabScreens, TheTownServicesDrawTheirOwnBodies) {
    const struct {
        int tab;
        const char* line;
    } cases[] = {
        {7, "Состояние таверны ещё не пришло"},
        {8, "Торг ещё не пришёл"},
        {9, "Резиденция ещё не ответила"},
        {10, "Архитектор ещё не ответил"},
        {12, "Ливрея капитана — её видят все, кто видит ваш корабль."},
    };
    PortDeck deck;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.tab);
        deck.portTab = k.tab;
        Frames(2, Pass([&](ScreenContext& ctx) { deck.Draw(ctx); }));
        EXPECT_TRUE(gui::TextDrawn(std::string(PortTabs[k.tab].name) + " · Тортуга"));
        EXPECT_TRUE(gui::TextDrawn(k.line));
        EXPECT_FALSE(gui::TextDrawn("Эта служба порта пока закрыта"));
    }
}

// The window's reset closes it and takes every tab back to the top; opening a tab scrolls it up.
TEST_F(PortTabScreens, ResetClosesTheWindowAndEveryTabStartsAfresh) {
    PortDeck deck;
    deck.OpenTab(4, c);
    for (int tab = 0; tab < PortDeck::Count; ++tab) deck.Tab(tab).scroll = {0, 50.0f + tab};
    deck.OpenTab(7, c);
    EXPECT_EQ(deck.Tab(7).scroll, glm::vec2(0, 0)) << "opened at the top";
    EXPECT_EQ(deck.Tab(4).scroll, glm::vec2(0, 54));
    deck.Reset();
    EXPECT_FALSE(deck.Open());
    for (int tab = 0; tab < PortDeck::Count; ++tab) EXPECT_EQ(deck.Tab(tab).scroll, glm::vec2(0, 0)) << tab;
    Frame(Pass([&](ScreenContext& ctx) { deck.Draw(ctx); }));
    EXPECT_TRUE(frame.uiAreas.empty()) << "a closed window draws and claims nothing";
}

}  // namespace
