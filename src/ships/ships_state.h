#pragma once
// Other ships: their views and names. Reset: at a scene restart (names are never removed while
// the scene lives).
#include <cstdint>
#include <map>

#include "game/names.h"

struct ShipsState {
    std::map<uint32_t, NameInfo> shipNames;  // id → name record, created on first mention
    float renderDelay = 0.25f;
    float snapGap = 0.25f;
    float lastSnapAt = -1;
    // The ship views (id → ShipView) join here with the snapshots.
};
