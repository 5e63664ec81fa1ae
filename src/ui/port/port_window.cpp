// The port window: the tab in force, the frame drawn once around the tab's body, and the tabs whose
// services are not open yet.
//
//   OpenTab, AskTab, RowW, Place .. the tab in force, its request and where the window lies
//   Draw ........................... the frame: title row, purse line, scroll view around the body
//   Reset .......................... closed, every tab back to its start (once a stay)
//   Closed…Tab ..................... the services to come: their request and a line saying so
#include "ui/port/port_window.h"

#include <fmt/format.h>

#include <algorithm>

#include "game/own_state.h"
#include "net/commands.h"
#include "net/records/port_records.h"
#include "platform/utf8.h"
#include "ui/port/port_layout.h"

namespace gui = plat::gui;

// ---- the tab in force ------------------------------------------------------------------------------

PortDeck::PortDeck() {
    for (size_t i = 0; i < PortTabs.size(); ++i) tabs_[i] = PortTabs[i].make();
}

void PortDeck::OpenTab(int tab, ScreenContext& c) {
    // The window draws the tab from the next GUI pass on.
    if (tab < 0 || tab >= Count) return Close();
    portTab = tab;
    Tab(tab).scroll = {0, 0};
    AskTab(tab, c);
}

void PortDeck::AskTab(int tab, ScreenContext& c) {
    if (tab >= 0 && tab < Count) Tab(tab).OnOpen(c);
}

float PortDeck::RowW(float vw) const {
    if (!Open()) return 0;
    return std::min(PortTabs[static_cast<size_t>(portTab)].w, vw - 24) - 20 - 18;
}

bool PortDeck::Place(const DockState& dock, float vw, float vh, gui::Rect& r) const {
    if (!Open() || dock.dockedAt < 0 || !dock.portState || !dock.portState->goods) return false;
    const PortTabRow& row = PortTabs[static_cast<size_t>(portTab)];
    const float y = std::max(top, Top);
    const float w = std::min(row.w, vw - 24), h = std::max(std::min(row.h, vh - y - 22), 0.0f);
    r = {vw - w - 12, y, w, h};
    return true;
}

float PortDeck::TopBelow(float vw, float cardRight, float cardBottom, int tab) {
    if (tab < 0 || tab >= Count) return Top;
    const float w = std::min(PortTabs[static_cast<size_t>(tab)].w, vw - 24);
    return vw - w - 12 < cardRight ? std::max(Top, cardBottom + 6) : Top;
}

void PortDeck::Reset() {
    portTab = -1;
    for (auto& tab : tabs_) tab->OnReset();
}

// ---- the frame -------------------------------------------------------------------------------------

void PortDeck::Draw(ScreenContext& c) {
    gui::Rect r;
    if (!Place(c.dock, c.ui.Vw(), c.ui.Vh(), r)) return;
    const PortStateMsg& ps = *c.dock.portState;
    const int open = portTab;
    PortTab& tab = Tab(open);
    c.ui.Claim(r);
    // Inside the box's rounded corners, so its outline stays as every window's.
    c.ui.Fill({r.x + 3, r.y + 3, r.w - 6, r.h - 6}, Opaque);
    gui::Box(r);

    char buf[256];
    gui::BeginArea({r.x + 10, r.y + 8, r.w - 20, r.h - 16 - std::max(foot, 0.0f)});
    gui::BeginHorizontal();
    const std::string_view name = PortTabs[static_cast<size_t>(open)].name;
    gui::Label(ps.port ? port::Format(buf, "{} · {}", name, plat::utf8::CutBytes(ps.port->name, 200)) : name,
               {.size = 15, .color = ScreenUi::Gold});
    gui::FlexibleSpace();
    const bool close = gui::Button("Закрыть", {.width = 90});  // acted on after the body: it reads the tab
    gui::EndHorizontal();
    gui::Label(port::Format(buf, "Золото: {}     Трюм: {} из {}     Корпус: {} из {}", ps.gold, ps.cargoUsed,
                            ps.cargoCap, ps.hp, ps.maxHp));

    tab.rowW = RowW(c.ui.Vw());
    tab.scroll = gui::BeginScrollView(tab.scroll);
    tab.Draw(c);
    gui::EndScrollView();
    gui::EndArea();
    if (close) Close();
}
