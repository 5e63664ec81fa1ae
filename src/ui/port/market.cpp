// The market tab of the port window (tab 0): the goods, wide or three lines a good, and their trade
// buttons. It reads only the port state; its trades go through the host.
#include "ui/port/market.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>

#include "game/own_state.h"
#include "ui/port/port_layout.h"

namespace gui = plat::gui;

namespace {

constexpr gui::Color kProduces{0.65f, 0.95f, 0.65f, 1};
constexpr gui::Color kDemands{1, 0.85f, 0.6f, 1};

// The units held, or a dash for none.
std::string_view Held(char (&buf)[16], int held) {
    return held > 0 ? port::Format(buf, "{}", held) : std::string_view("—");
}

}  // namespace

std::unique_ptr<PortTab> MarketTab() {
    return std::make_unique<MarketScreen>();
}

void MarketScreen::DrawGoods(ScreenContext& c) {
    // The window draws no tab without goods; a screen drawn on its own shows an empty market.
    static const std::vector<GoodRow> none;
    const std::vector<GoodRow>& goods =
        c.dock.portState && c.dock.portState->goods ? *c.dock.portState->goods : none;
    const bool wide = rowW >= GoodsNeeds;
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
            gui::Label(port::Format(buf, "{}", g.buy), {.width = 54});
            gui::Label(port::Format(buf, "{}", g.sell), {.width = 54});
            gui::Label(port::Format(buf, "{}", g.stock), {.width = 58});
            gui::Label(Held(held, g.held), {.width = 58});
            DrawTradeButtons(c, g);
            gui::EndHorizontal();
            continue;
        }
        gui::Label(port::Format(buf, "куплю {}", g.buy), {.width = 88});
        gui::Label(port::Format(buf, "продам {}", g.sell), {.width = 96});
        gui::EndHorizontal();
        gui::BeginHorizontal();
        gui::Space(12);
        gui::Label(port::Format(buf, "запас {}", g.stock), {.width = 92});
        gui::Label(port::Format(buf, "в трюме {}", Held(held, g.held)), {.width = 104});
        gui::EndHorizontal();
        gui::BeginHorizontal();
        gui::Space(12);
        DrawTradeButtons(c, g);
        gui::EndHorizontal();
        gui::Space(6);
    }
    gui::Label("Зелёное — порт производит, жёлтое — нуждается");
}

void MarketScreen::DrawTradeButtons(ScreenContext& c, const GoodRow& g) {
    // Neither gold, hold space nor stock is checked here: the server refuses what cannot be.
    if (gui::Button("−всё", {.width = 46}) && g.held > 0) c.host.Trade(g.id, -g.held);
    if (gui::Button("−10", {.width = 40})) c.host.Trade(g.id, -10);
    if (gui::Button("−1", {.width = 34})) c.host.Trade(g.id, -1);
    if (gui::Button("+1", {.width = 34})) c.host.Trade(g.id, 1);
    if (gui::Button("+10", {.width = 40})) c.host.Trade(g.id, 10);
}
