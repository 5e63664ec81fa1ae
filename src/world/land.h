#pragma once
// Land: the game-side land model in game units. Ship movement, ball impacts and firing arcs ask it
// whether a point is land. A value: each sea holds its own (the server's game, a test's sea), and
// the client keeps the one its world build made (world/world_land.h). No islands: all water.
#include <glm/glm.hpp>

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

    std::vector<Island> islands;
    float bayLength = 1000;  // reach of every bay from its port point

    // Land unless in any island's bay; pad grows every circle.
    bool IsLand(float x, float y, float pad) const;
    bool InBay(const Island& island, float x, float y) const;
    // One axis at a time, so a ship slides along a shore; an axis that would end on land stays.
    glm::vec2 MoveWithLand(float x, float y, float dx, float dy, float pad) const;
};
