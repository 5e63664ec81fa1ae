#pragma once
// The town view's own bookkeeping: the lit building and the docked ports without a town.
// Lives for the session; the lit building goes back to its own look at each welcome (ResetStay).
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "platform/components.h"
#include "platform/material.h"

struct TownState {
    plat::GameObject* lit = nullptr;  // the building under the pointer, drawn brighter
    // Its renderers with the materials they had before it was lit.
    std::vector<std::pair<plat::MeshRenderer*, std::vector<plat::MaterialPtr>>> litSaved;
    std::map<int, plat::MaterialPtr> brighter;  // material id → its lit copy, kept for the run
    std::set<int> noTownSaid;                   // ports docked at that have no town view (said once)
};
