#pragma once
// The built-in ship and cannon tables in the client's shapes, made from the rows of
// game/table_rows.h: the client starts from them and the game server sends and runs them.
#include <vector>

#include "game/tables.h"

struct ShipTables {
    static std::vector<ShipDef> Ships();
    static std::vector<CannonDef> Cannons();
    // Hull measures by class: length and beam for hull blocking, masts and guns per side.
    static std::vector<float> Length();
    static std::vector<float> Beam();
    static std::vector<int> Masts();
    static std::vector<int> GunsPerSide();
    static std::vector<int> Crew();  // a full complement
};
