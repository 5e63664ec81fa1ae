#pragma once
// The governor's residence (tab 9) with the flag locker at its top: the flag the ship flies, the
// irreversible step to the black flag behind a confirmation, the standing with the governor's nation,
// entering and leaving its service, the brotherhood's allegiance and the crown's contracts. Its state
// comes in a message of its own (govState), asked for at every opening.
#include "net/records/tavern_records.h"
#include "ui/port/port_window.h"

// The flag locker: three flags to choose from and the black flag.
class FlagLocker {
  public:
    static constexpr float NeedsW = 60 + 3 * (190 + 4);  // "Флаг" and the three flags on one line
    bool pirateAsked = false;  // the black flag's confirmation is open until one of its buttons
    // Nothing for no flag record.
    void Draw(ScreenContext& c, const std::optional<GovFlag>& f, float rowW);
    // The caption of flag i: its name from the record, else the table's; the own nation after the
    // own flag; "▸ " before the flag flown.
    static std::string_view Caption(char (&buf)[256], const GovFlag& f, int i);
    static std::string_view Hint(const GovFlag& f);  // of the flag flown; empty for an unknown kind
};

class GovernorScreen : public PortTab {
  public:
    static constexpr std::string_view Waiting = "Резиденция ещё не ответила";
    FlagLocker locker;
    void OnOpen(ScreenContext& c) override;
    void Draw(ScreenContext& c) override;
    void OnReset() override;
};
