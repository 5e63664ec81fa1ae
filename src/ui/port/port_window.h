#pragma once
// The port window: a small deck of its own, one row per tab in tab order (its name, its size and the
// screen that draws its body). The window draws the frame around the open tab once: the title row
// with "Закрыть", the purse line and the scroll view. A tab screen draws only its body, asks for its
// own state in OnOpen and keeps its scroll; the window shows one tab at a time, so portTab (not the
// tabs' open flags) says which.
//
// The window is state of one stay at sea: Reset (from the client's ResetStay) is its only reset.
//
// Add a tab: its screen in its own file under ui/port/ (a PortTab whose Draw is the body and whose
// OnOpen sends its request), its maker declared below, and its maker in the tab's row.
#include <array>
#include <memory>
#include <string_view>

#include <glm/vec2.hpp>

#include "platform/gui.h"
#include "ui/screen.h"

// A screen that is the body of one tab of the port window.
class PortTab : public Screen {
  public:
    glm::vec2 scroll{};  // the body's scroll; back to the top whenever the tab opens
    float rowW = 0;      // the usable row width inside the window, set by the window before each Draw
    void OnReset() override { scroll = {}; }
};

// The tab screens, each made by the file that draws it.
std::unique_ptr<PortTab> MarketTab();      // ui/port/market.cpp
std::unique_ptr<PortTab> MagazineTab();    // ui/port/magazine.cpp
std::unique_ptr<PortTab> GunsTab();        // ui/port/armoury.cpp
std::unique_ptr<PortTab> ShipTab();        // ui/port/ship_tab.cpp
std::unique_ptr<PortTab> StoreTab();       // ui/port/store.cpp
std::unique_ptr<PortTab> ShipyardTab();    // ui/port/shipyard.cpp
std::unique_ptr<PortTab> WorkshopTab();    // ui/port/workshop.cpp
std::unique_ptr<PortTab> TavernTab();      // ui/port/tavern.cpp
std::unique_ptr<PortTab> AuctionTab();     // ui/port/auction.cpp
std::unique_ptr<PortTab> GovernorTab();    // ui/port/governor.cpp
std::unique_ptr<PortTab> ProductionTab();  // ui/port/production.cpp
std::unique_ptr<PortTab> BankTab();        // ui/port/bank.cpp
std::unique_ptr<PortTab> PaintTab();       // ui/port/dyeworks.cpp

struct PortTabRow {
    std::string_view name;  // the title; the town's building of the same service opens it
    float w, h;             // the window's size at this tab, before clamping to the screen
    std::unique_ptr<PortTab> (*make)();
};

inline constexpr std::array<PortTabRow, 13> PortTabs{{
    {"Рынок", 660, 470, &MarketTab},
    {"Погреб", 520, 380, &MagazineTab},
    {"Оружейная", 660, 430, &GunsTab},
    {"Корабль", 620, 470, &ShipTab},
    {"Склад", 620, 440, &StoreTab},
    {"Верфь", 640, 470, &ShipyardTab},
    {"Мастерская", 620, 430, &WorkshopTab},
    {"Таверна", 560, 420, &TavernTab},
    {"Аукцион", 660, 460, &AuctionTab},
    {"Резиденция", 560, 400, &GovernorTab},
    {"Здания", 620, 440, &ProductionTab},
    {"Банк", 430, 230, &BankTab},
    {"Красильня", 640, 500, &PaintTab},
}};

// One field of every row, in tab order.
template <typename T>
constexpr std::array<T, PortTabs.size()> PortTabColumn(T PortTabRow::*field) {
    std::array<T, PortTabs.size()> column{};
    for (size_t i = 0; i < PortTabs.size(); ++i) column[i] = PortTabs[i].*field;
    return column;
}

class PortDeck {
  public:
    static constexpr int Count = static_cast<int>(PortTabs.size());
    static constexpr int TabPaint = 12;  // the dyeworks: the ship wears the draft paint while it is open
    static constexpr plat::gui::Color Opaque = ScreenUi::Backing;  // under the window's box

    PortDeck();  // every tab's screen, made from its row

    int portTab = -1;  // the open tab; -1: the window is closed
    float foot = 0;    // UI units at the window's bottom kept free of the body (a note drawn there)
    float top = Top;   // the window's top edge, UI units: below the panels it must not cut through
    static constexpr float Top = 48;  // under the top bar
    // The top edge for a window whose left edge is at x on a screen vw wide, left of which a panel
    // (the captain card) ends at cardRight, cardBottom: the window starts under a card it would cut.
    static float TopBelow(float vw, float cardRight, float cardBottom, int tab);
    bool Open() const { return portTab >= 0 && portTab < Count; }
    // Opens the window at a tab, scrolled to the top, and asks for the tab's own state (every
    // opening, a second click on the same building too). A tab beyond the table closes the window.
    void OpenTab(int tab, ScreenContext& c);
    // The tab's request, where it keeps its state apart from the port state; nothing otherwise.
    void AskTab(int tab, ScreenContext& c);
    void Close() { portTab = -1; }
    // The usable row width inside the window of the open tab on a screen vw wide (0 while closed).
    float RowW(float vw) const;
    // Where the window lies on a screen of vw × vh; false while it is not drawn (closed, at sea, or
    // no port state with a goods array).
    bool Place(const DockState& dock, float vw, float vh, plat::gui::Rect& r) const;
    // The window around the open tab's body, in a GUI pass. Its box is opaque: the panels it lies
    // over (the captain card, the top bar, the tutorial card on a phone) do not show through.
    void Draw(ScreenContext& c);
    // Closed, and every tab's scratch state back to its start.
    void Reset();

    PortTab& Tab(int tab) { return *tabs_[static_cast<size_t>(tab)]; }

  private:
    std::array<std::unique_ptr<PortTab>, PortTabs.size()> tabs_;
};
