#pragma once
// Land: the game-side land model in game units. Ship movement, ball impacts and firing arcs ask it
// whether a point is land. Filled by the world build; with no world there is no land.
#include <glm/glm.hpp>

#include <cstdint>
#include <vector>

struct Land {
    struct Blob {
        float x = 0, y = 0, r = 0;
    };
    struct Island {
        int portId = 0;
        float cx = 0, cy = 0, radius = 0;
        float bayAngle = 0, bayHalfWidth = 0;
        float portX = 0, portY = 0;  // the bay's apex; 0, 0 when the island has no port
        std::vector<Blob> blobs;
    };

    static std::vector<Island> Islands;
    static float BayLength;  // default 1000
    // Counts the times Islands was replaced (built or emptied), for what is drawn from it once.
    static uint64_t Builds;

    // Land unless in any island's bay; pad grows every circle.
    static bool IsLand(float x, float y, float pad);
    static bool InBay(const Island& island, float x, float y);
    // One axis at a time, so a ship slides along a shore; an axis that would end on land stays.
    static glm::vec2 MoveWithLand(float x, float y, float dx, float dy, float pad);
};
