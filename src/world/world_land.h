#pragma once
// The land of the world this client has built. A client sails one sea at a time: the world build
// sets its land (a failed build leaves none), and the own ship's prediction, the combat effects,
// the firing arcs and the maps read it. Lives for the whole run, as the port list does.
#include <cstdint>

#include "world/land.h"

struct WorldLand {
    static const Land& Get();
    // Replaces the land wholesale.
    static void Set(Land land);
    // Counts the times the land was replaced, for what is drawn from it once.
    static uint64_t Builds();
};
