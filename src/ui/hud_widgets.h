#pragma once
// What the HUD widgets keep between GUI events. Lives for the session (a sign-out restarts the scene).
#include <array>
#include <cstddef>
#include <string>

struct HudWidgetsState {
    // News lines that dropped off the end of the list (an error or a hit line gone stale), kept
    // with their storage for the next time the list grows.
    std::array<std::string, 8> spareLines;
    size_t spares = 0;
};
