// The port window while docked: its frame at the right of the screen, the tabs and the requests that
// fetch a tab's own data, and the market tab (buying and selling goods).
//
//   PortOpen, OpenTab, AskTab, PortRowW .. the tab in force and its data
//   DrawMarket ............................ the window: frame, title row, purse line, scroll view
//   DrawGoods, DrawTradeButtons ........... the market, wide or three lines a good
//
// The server decides every trade: the buttons send what they say, and the next port state shows the
// outcome; a refusal reaches the news list, never this window.
#include <fmt/format.h>

#include <algorithm>
#include <string_view>

#include "client/sea_client.h"
#include "net/commands.h"
#include "platform/utf8.h"

namespace gui = plat::gui;

namespace {

constexpr gui::Color kProduces{0.65f, 0.95f, 0.65f, 1};
constexpr gui::Color kDemands{1, 0.85f, 0.6f, 1};

// Text formatted into a buffer of the caller's: the open window allocates nothing per pass.
template <size_t N, typename... Args>
std::string_view Format(char (&buf)[N], fmt::format_string<Args...> f, Args&&... args) {
    const auto end = fmt::format_to_n(buf, N, f, std::forward<Args>(args)...);
    return {buf, std::min(static_cast<size_t>(end.size), N)};
}

// The units held, or a dash for none.
std::string_view Held(char (&buf)[16], int held) {
    return held > 0 ? Format(buf, "{}", held) : std::string_view("—");
}

}  // namespace

// ---- tabs ------------------------------------------------------------------------------------------

bool SeaClient::PortOpen() const {
    return dock.portTab >= 0 && dock.portTab < PortTabCount;
}

void SeaClient::OpenTab(int tab) {
    // The window draws the tab from the next GUI pass on.
    dock.portTab = tab;
    dock.marketScroll = {0, 0};
    AskTab(tab);
}

void SeaClient::AskTab(int tab) {
    // These services keep their state apart from the port state: ask for it afresh at every opening.
    switch (tab) {
        case 4:
            out.Store(StoreOp_State, 0, 0);
            break;
        case 7:
            out.Tavern(TavernOp_State, 0);
            break;
        case 8:
            out.Auction(AuctionOp_State, 0, 0, 0);
            break;
        case 9:
            out.Governor(GovOp_State);
            break;
        case 10:
            out.Production(ProdOp_State, 0);
            break;
        default:
            break;
    }
}

float SeaClient::PortRowW() const {
    if (!PortOpen()) return 0;
    return std::min(PortTabW[dock.portTab], Vw() - 24) - 20 - 18;
}

// ---- the window ------------------------------------------------------------------------------------

bool SeaClient::PortWindow(gui::Rect& r) const {
    if (!PortOpen() || dock.dockedAt < 0 || !dock.portState || !dock.portState->goods) return false;
    const int tab = dock.portTab;
    const float w = std::min(PortTabW[tab], Vw() - 24), h = std::min(PortTabH[tab], Vh() - 70);
    r = {Vw() - w - 12, 48, w, h};
    return true;
}

void SeaClient::DrawMarket() {
    gui::Rect r;
    if (!PortWindow(r)) return;
    const PortStateMsg& ps = *dock.portState;
    const int tab = dock.portTab;
    const float w = r.w, h = r.h;
    Claim(r);
    gui::Box(r);

    char buf[256];
    gui::BeginArea({r.x + 10, 56, w - 20, h - 16});
    gui::BeginHorizontal();
    const std::string_view title =
        ps.port ? Format(buf, "{} · {}", PortTabNames[tab], plat::utf8::CutBytes(ps.port->name, 200))
                : PortTabNames[tab];
    gui::Label(title, {.size = 15, .color = Gold});
    gui::FlexibleSpace();
    const bool close = gui::Button("Закрыть", {.width = 90});  // after the body: it reads the tab
    gui::EndHorizontal();
    gui::Label(Format(buf, "Золото: {}     Трюм: {} из {}     Корпус: {} из {}", ps.gold, ps.cargoUsed,
                      ps.cargoCap, ps.hp, ps.maxHp));

    dock.marketScroll = gui::BeginScrollView(dock.marketScroll);
    switch (tab) {
        case 0:
            DrawGoods();
            break;
        default:
            // The other services of the port are drawn by their own screens as they come; until then
            // the window says so rather than stand empty after a click on the building.
            gui::Label("Эта служба порта пока закрыта", {.color = Dim});
            break;
    }
    gui::EndScrollView();
    gui::EndArea();
    if (close) dock.portTab = -1;
}

// ---- the market ------------------------------------------------------------------------------------

void SeaClient::DrawGoods() {
    const std::vector<GoodRow>& goods = *dock.portState->goods;
    const bool wide = PortRowW() >= GoodsNeeds;
    char buf[64], held[16];
    if (wide) {
        gui::BeginHorizontal();
        gui::Label("Товар", {.width = 150});
        gui::Label("куплю", {.width = 54});
        gui::Label("продам", {.width = 54});
        gui::Label("запас", {.width = 58});
        gui::Label("в трюме", {.width = 58});
        gui::EndHorizontal();
    }
    for (const GoodRow& g : goods) {
        gui::BeginHorizontal();
        gui::Opt name{.width = wide ? 150.0f : 130.0f};
        if (g.role == "produces") name.color = kProduces;
        if (g.role == "demands") name.color = kDemands;
        gui::Label(g.name, name);
        if (wide) {
            gui::Label(Format(buf, "{}", g.buy), {.width = 54});
            gui::Label(Format(buf, "{}", g.sell), {.width = 54});
            gui::Label(Format(buf, "{}", g.stock), {.width = 58});
            gui::Label(Held(held, g.held), {.width = 58});
            DrawTradeButtons(g);
            gui::EndHorizontal();
            continue;
        }
        gui::Label(Format(buf, "куплю {}", g.buy), {.width = 88});
        gui::Label(Format(buf, "продам {}", g.sell), {.width = 96});
        gui::EndHorizontal();
        gui::BeginHorizontal();
        gui::Space(12);
        gui::Label(Format(buf, "запас {}", g.stock), {.width = 92});
        gui::Label(Format(buf, "в трюме {}", Held(held, g.held)), {.width = 104});
        gui::EndHorizontal();
        gui::BeginHorizontal();
        gui::Space(12);
        DrawTradeButtons(g);
        gui::EndHorizontal();
        gui::Space(6);
    }
    gui::Label("Зелёное — порт производит, жёлтое — нуждается");
}

void SeaClient::DrawTradeButtons(const GoodRow& g) {
    // Neither gold, hold space nor stock is checked here: the server refuses what cannot be.
    if (gui::Button("−всё", {.width = 46}) && g.held > 0) Trade(g.id, -g.held);
    if (gui::Button("−10", {.width = 40})) Trade(g.id, -10);
    if (gui::Button("−1", {.width = 34})) Trade(g.id, -1);
    if (gui::Button("+1", {.width = 34})) Trade(g.id, 1);
    if (gui::Button("+10", {.width = 40})) Trade(g.id, 10);
}
