#pragma once
// The auction house (tab 8): the port's own floor of lots and orders between captains, listing goods
// from the warehouse here or ships lying here, and placing orders paid in advance. Its state comes in
// a message of its own (auctionState), asked for at every opening. The sub-tab and the typed quantity
// and price stay as they were while the window closes and opens again.
#include <string>
#include <vector>

#include "net/records/auction_records.h"
#include "ui/port/port_window.h"

class AuctionScreen : public PortTab {
  public:
    static constexpr std::string_view Waiting = "Торг ещё не пришёл";
    static const std::vector<std::string> AuctionTabs;  // "Торг", "Выставить", "Заказать"
    static constexpr int QtyLimit = 6, PriceLimit = 9;  // characters of the typed fields

    int auctionTab = 0;
    std::string lotQty = "10";
    std::string lotPrice = "1000";

    void OnOpen(ScreenContext& c) override;
    void Draw(ScreenContext& c) override;
    void OnReset() override;
    void DrawLots(ScreenContext& c, const AuctionMsg& a);
    void DrawListing(ScreenContext& c, const AuctionMsg& a);
    void DrawOrdering(ScreenContext& c, const AuctionMsg& a);
};
