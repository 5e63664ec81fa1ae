#pragma once
// What the HUD widgets keep between GUI events. Lives for the session (a sign-out restarts the scene).
#include <array>
#include <cstddef>
#include <string>

// The nearest ship to fight within the own guns' range, found for each GUI pass.
struct HudTarget {
    bool found = false;
    float dist = 0;  // game units
    int side = 0;    // the broadside whose sector holds it: 1 port, 2 starboard, 0 neither
};

struct HudWidgetsState {
    HudTarget target;
    // News lines that dropped off the end of the list (an error or a hit line gone stale), kept
    // with their storage for the next time the list grows.
    std::array<std::string, 8> spareLines;
    size_t spares = 0;
};
