#pragma once
// The tavern tab of the port window: hiring sailors up to the ship's complement, the contract taken
// or on offer, and the rumours. Its state comes in a message of its own (tavernState), asked for at
// every opening; the server decides every hire and contract.
#include "net/records/tavern_records.h"
#include "ui/port/port_window.h"

class TavernScreen : public PortTab {
  public:
    static constexpr std::string_view Waiting = "Состояние таверны ещё не пришло";
    void OnOpen(ScreenContext& c) override;
    void Draw(ScreenContext& c) override;
    // Sailors short of the complement (never below 0).
    static int Missing(const TavernMsg& t);
};
