#pragma once
// The architect (tab 10): production licences, the player's buildings in every port (upgraded or
// demolished only here) and the buildings this port allows. Its state comes in a message of its own
// (prodState), asked for at every opening.
#include "net/records/tavern_records.h"
#include "ui/port/port_window.h"

class ProductionScreen : public PortTab {
  public:
    static constexpr std::string_view Waiting = "Архитектор ещё не ответил";
    void OnOpen(ScreenContext& c) override;
    void Draw(ScreenContext& c) override;
    // The enable rules of the buttons.
    static bool CanBuyLicence(const ProductionMsg& p);
    static bool CanUpgrade(const ProductionMsg& p, const BuildingRow& b);
    static bool CanBuild(const ProductionMsg& p, const CanBuildRow& r);
};
