#pragma once
// The name record of a ship, as the names message (opcode 10) gives it.
#include <cstdint>
#include <string>

struct NameInfo {
    std::string tag;   // brotherhood tag shown with the name
    int nation = 0;    // nation index
    int role = 0;      // role index
    std::string nick;  // captain's name
    std::string paint = "0000000";
    int rev = 0;        // +1 on every update, so views can tell they are out of date
    uint64_t seen = 0;  // ShipsState::nameClock when last named or shown: the oldest are forgotten first
};
