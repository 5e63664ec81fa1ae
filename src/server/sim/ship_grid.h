#pragma once
// Ships by place: a uniform grid of square cells over the sea, holding each ship's slot in the ship
// list. A query hands back every ship that may lie within a distance, never fewer: the caller still
// tests the distance exactly as before, so the grid changes how many ships are looked at, not which
// pass. A ship off the sea's square counts in the nearest edge cell; one with no finite place is near
// every point, as a distance test against it never fails.
//
// The grid knows nothing of the list changing: its owner builds it afresh when ships come or go and
// tells it each move it must follow.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "server/sim/sim_ship.h"

namespace server {

class ShipGrid {
  public:
    ShipGrid() { Reset(1, 1); }
    // Cells of about cellSize units over [0, worldSize]² (wider when that would make too many). Empties it.
    void Reset(float worldSize, float cellSize);
    // Every ship of the list, slot k for ships[k].
    void Build(std::span<const SimShip> ships);
    // The ship in this slot is now at (x, y).
    void Move(uint32_t slot, float x, float y);
    size_t Slots() const { return cellOf_.size(); }

    // Calls f(slot) for every ship that may lie within r of (x, y), in no particular order.
    template <class F>
    void ForEachNear(float x, float y, float r, F&& f) const;
    // The same slots, ascending: the list's own order.
    void Near(float x, float y, float r, std::vector<uint32_t>& out) const;

    // The k ships nearest to (x, y) within r (a squared distance of at most r²), nearest first and
    // ties by id, leaving out the ships of id `skip`. Off the walk's cells no ship can be nearer.
    struct Nearby {
        float d2;
        uint32_t id;
        uint32_t slot;
    };
    void Nearest(std::span<const SimShip> ships, float x, float y, float r, size_t k, uint32_t skip,
                 std::vector<Nearby>& out) const;
    // The working space of one query at a time: each thread asking at once brings its own.
    class Scratch {
        friend class ShipGrid;
        struct Candidate {
            uint64_t key;  // the squared distance's bits, then the id
            uint32_t slot;
            uint32_t bucket;  // of the squared distance, in Buckets steps over r²
        };
        // The candidates as found, a count by bucket (all 0 between queries), the candidates in order.
        std::vector<Candidate> cands, sorted;
        std::vector<uint32_t> counts;
    };
    // The same with the caller's scratch. After Ready for a reach of at least r (and no Build or Move
    // since), it only reads the grid: threads may then ask at once, each with a scratch of its own.
    void Nearest(std::span<const SimShip> ships, float x, float y, float r, size_t k, uint32_t skip,
                 std::vector<Nearby>& out, Scratch& scratch) const;
    void Ready(std::span<const SimShip> ships, float r) const;

  private:
    static constexpr int MaxCellsASide = 1024;
    // A distance test of a float position may be off by rounding: the grid looks this much farther.
    static constexpr float Slack = 1;

    int Column(float v) const;
    int CellAt(float x, float y) const;  // the last cell, past the sea's, holds the ships of no place
    int NowhereCell() const { return side_ * side_; }
    void Put(uint32_t slot, int cell);
    void Take(uint32_t slot);
    template <class F>
    void EachIn(int cell, F&& f) const {
        for (int32_t s = head_[static_cast<size_t>(cell)]; s >= 0; s = next_[static_cast<size_t>(s)])
            f(static_cast<uint32_t>(s));
    }
    // Cell offsets by their least distance in whole cells (max(0, |d| − 1) each way), for rings out to
    // `rings` cells; rebuilt when a query reaches farther.
    void Offsets(int rings) const;

    float cell_ = 1;
    int side_ = 1;
    // Each cell a list of slots, linked through next_ and prev_ (−1 ends a list).
    std::vector<int32_t> head_;
    std::vector<int32_t> next_, prev_;
    std::vector<int32_t> cellOf_;  // by slot
    std::vector<int> touched_;     // cells given a ship since the last Build
    // The same, as Build left it, packed cell by cell with the places, when the nearest are first
    // asked for: they are read from here until the first Move.
    struct Packed {
        float x, y;
        uint32_t id, slot;
    };
    void Pack(std::span<const SimShip> ships) const;
    mutable std::vector<Packed> packed_;
    mutable std::vector<int32_t> start_;  // by cell, where its ships begin in packed_; one more at the end
    mutable std::vector<int32_t> fill_;   // scratch of Pack
    mutable bool packedValid_ = false;
    bool moved_ = false;  // since the last Build
    struct Offset {
        int dx, dy;
        int reach2;  // the squared least distance in cells
    };
    mutable std::vector<Offset> offsets_;
    mutable int offsetRings_ = -1;
    int RingsFor(float r) const;
    static constexpr uint32_t Buckets = 1024;
    mutable Scratch scratch_;  // of the plain Nearest
};

template <class F>
void ShipGrid::ForEachNear(float x, float y, float r, F&& f) const {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(r)) {
        for (uint32_t k = 0; k < cellOf_.size(); ++k) f(k);
        return;
    }
    const float reach = std::fabs(r) * 1.0001f + Slack;
    const int c0 = Column(x - reach), c1 = Column(x + reach);
    const int r0 = Column(y - reach), r1 = Column(y + reach);
    for (int row = r0; row <= r1; ++row)
        for (int col = c0; col <= c1; ++col) EachIn(row * side_ + col, f);
    EachIn(NowhereCell(), f);
}

}  // namespace server
