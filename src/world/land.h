#pragma once
// Land: the game-side land model in game units. Ship movement, ball impacts and firing arcs ask it
// whether a point is land. A value: each sea holds its own (the server's game, a test's sea), and
// the client keeps the one its world build made (world/world_land.h). No islands: all water.
#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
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

    // A coarse grid over the islands' reach: for each cell the islands whose bay or shore (grown by a
    // pad of 0 to maxPad) can touch it, so IsLand reads those alone, with the same answer. Made once the
    // islands are final: a later change to them needs Index again. A copy starts unindexed, as it may
    // be changed apart; a wider pad or a count of islands that no longer matches reads every island.
    void Index(float maxPad);
    bool Indexed() const { return cells.p != nullptr; }
    struct Cells {
        float x0 = 0, y0 = 0, cell = 1, maxPad = 0, bayLength = 0;
        int cols = 0, rows = 0;
        size_t islands = 0;
        // By cell, where its islands begin in bays and in shores; one more at the end.
        std::vector<uint32_t> bayStart, shoreStart;
        std::vector<uint32_t> bays, shores;  // island numbers
    };
    struct CellsHeld {
        std::shared_ptr<const Cells> p;
        CellsHeld() = default;
        CellsHeld(const CellsHeld&) {}
        CellsHeld(CellsHeld&&) = default;
        CellsHeld& operator=(const CellsHeld&) {
            p.reset();
            return *this;
        }
        CellsHeld& operator=(CellsHeld&&) = default;
    };
    CellsHeld cells{};

  private:
    bool IsLandAmong(float x, float y, float pad, const Cells& c) const;
};
