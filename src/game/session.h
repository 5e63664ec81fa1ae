#pragma once
// Records of the session messages. Field names are the JSON keys.
#include <vector>

#include "net/records/captain_records.h"

// Award, opcode 17: experience gained, a new level and achievements earned.
struct AwardMsg {
    int xp = 0;
    int levelUp = 0;  // the new level, 0 if none
    std::vector<AchRow> achievements;
};
