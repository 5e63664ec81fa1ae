#pragma once
// Received world and social state: every record the server sends, replaced whole by the next
// message of its kind. Reset: at a scene restart.
#include <glm/vec2.hpp>

#include <vector>

struct ReceivedState {
    int onlinePlayers = 0, onlineBots = 0;
    std::vector<glm::vec2> allies;  // game units
    // The JSON-framed state records join here with their handlers.
};
