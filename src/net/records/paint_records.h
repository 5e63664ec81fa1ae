#pragma once
// The flag choice of the governor message, shown by the flag locker. Field names are the JSON
// keys; an absent array is none.
#include <optional>
#include <string>
#include <vector>

struct GovFlag {
    int kind = 0;                                   // 0 own nation, 1 trade, 2 none
    std::optional<std::vector<std::string>> names;  // the three flag names
    std::optional<std::vector<std::string>> hints;  // one explanation per flag
    std::string own;                                // the nation behind the own flag
    bool pirate = false;
    bool mayPirate = false;
    int pirateRep = 0;
};
