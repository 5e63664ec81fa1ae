// The ships' grid: cells of slots, the ring offsets of the outward walk.
#include "server/sim/ship_grid.h"

#include <algorithm>

namespace server {

void ShipGrid::Reset(float worldSize, float cellSize) {
    const float size = std::isfinite(worldSize) && worldSize > 0 ? worldSize : 1;
    const float want = std::isfinite(cellSize) && cellSize > 0 ? cellSize : size;
    side_ = std::clamp(static_cast<int>(std::ceil(size / want)), 1, MaxCellsASide);
    cell_ = std::max(want, size / static_cast<float>(side_));
    head_.assign(static_cast<size_t>(side_) * static_cast<size_t>(side_) + 1, -1);
    touched_.clear();
    next_.clear();
    prev_.clear();
    cellOf_.clear();
    offsetRings_ = -1;
}

int ShipGrid::Column(float v) const {
    // Monotonic in v, so a span of places maps onto a span of columns; NaN never gets here.
    if (!(v >= cell_)) return 0;
    const float c = v / cell_;
    return c >= static_cast<float>(side_ - 1) ? side_ - 1 : static_cast<int>(c);
}

int ShipGrid::CellAt(float x, float y) const {
    if (!std::isfinite(x) || !std::isfinite(y)) return NowhereCell();
    return Column(y) * side_ + Column(x);
}

void ShipGrid::Put(uint32_t slot, int cell) {
    int32_t& head = head_[static_cast<size_t>(cell)];
    if (head < 0) touched_.push_back(cell);
    cellOf_[slot] = cell;
    prev_[slot] = -1;
    next_[slot] = head;
    if (head >= 0) prev_[static_cast<size_t>(head)] = static_cast<int32_t>(slot);
    head = static_cast<int32_t>(slot);
}

void ShipGrid::Take(uint32_t slot) {
    const int32_t p = prev_[slot], n = next_[slot];
    if (p >= 0)
        next_[static_cast<size_t>(p)] = n;
    else
        head_[static_cast<size_t>(cellOf_[slot])] = n;
    if (n >= 0) prev_[static_cast<size_t>(n)] = p;
}

void ShipGrid::Build(std::span<const SimShip> ships) {
    for (const int c : touched_) head_[static_cast<size_t>(c)] = -1;
    touched_.clear();
    next_.resize(ships.size());
    prev_.resize(ships.size());
    cellOf_.resize(ships.size());
    for (uint32_t k = 0; k < ships.size(); ++k) Put(k, CellAt(ships[k].x, ships[k].y));
}

void ShipGrid::Move(uint32_t slot, float x, float y) {
    if (slot >= cellOf_.size()) return;
    const int to = CellAt(x, y);
    if (to == cellOf_[slot]) return;
    Take(slot);
    Put(slot, to);
}

void ShipGrid::Near(float x, float y, float r, std::vector<uint32_t>& out) const {
    out.clear();
    ForEachNear(x, y, r, [&](uint32_t slot) { out.push_back(slot); });
    std::sort(out.begin(), out.end());
}

void ShipGrid::Offsets(int rings) const {
    if (rings <= offsetRings_) return;
    offsets_.clear();
    for (int dy = -rings; dy <= rings; ++dy)
        for (int dx = -rings; dx <= rings; ++dx) {
            const int ax = std::max(0, std::abs(dx) - 1), ay = std::max(0, std::abs(dy) - 1);
            offsets_.push_back({dx, dy, ax * ax + ay * ay});
        }
    std::stable_sort(offsets_.begin(), offsets_.end(),
                     [](const Offset& a, const Offset& b) { return a.reach2 < b.reach2; });
    offsetRings_ = rings;
}

template <class Visit>
void ShipGrid::Outward(float x, float y, float r, float& limitD2, Visit&& visit) const {
    visit(NowhereCell());
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(r)) {
        // No place to start from: every cell, as a plain list would be looked at.
        for (int c = 0; c < NowhereCell(); ++c)
            if (head_[static_cast<size_t>(c)] >= 0) visit(c);
        return;
    }
    Offsets(std::min(static_cast<int>(std::ceil(std::fabs(r) / cell_)) + 2, side_));
    const int cx = Column(x), cy = Column(y);
    // How far v lies outside the cell's span; the edge cells reach on beyond the sea's square.
    const auto gap = [&](int c, float v) {
        const float lo = static_cast<float>(c) * cell_, hi = lo + cell_;
        if (v < lo && c > 0) return lo - v;
        if (v > hi && c < side_ - 1) return v - hi;
        return 0.f;
    };
    for (const Offset& o : offsets_) {
        const float least = std::sqrt(static_cast<float>(o.reach2)) * cell_ - Slack;
        if (least > 0 && least * least > limitD2) break;
        const int col = cx + o.dx, row = cy + o.dy;
        if (col < 0 || row < 0 || col >= side_ || row >= side_) continue;
        const int cell = row * side_ + col;
        if (head_[static_cast<size_t>(cell)] < 0) continue;
        const float gx = std::max(0.f, gap(col, x) - Slack), gy = std::max(0.f, gap(row, y) - Slack);
        if (gx * gx + gy * gy > limitD2) continue;
        visit(cell);
    }
}

void ShipGrid::Nearest(std::span<const SimShip> ships, float x, float y, float r, size_t k, uint32_t skip,
                       std::vector<Nearby>& out) const {
    out.clear();
    if (k == 0) return;
    const float r2 = r * r;
    const auto nearer = [](const Nearby& a, const Nearby& b) {
        return a.d2 < b.d2 || (a.d2 == b.d2 && a.id < b.id);
    };
    // A heap of the best k so far, the farthest of them on top: once full, only a nearer one gets in,
    // and no cell farther than that one is worth a look.
    float limit = r2;
    Outward(x, y, r, limit, [&](int cell) {
        EachIn(cell, [&](uint32_t slot) {
            if (slot >= ships.size()) return;
            const SimShip& o = ships[slot];
            if (o.id == skip) return;
            const float dx = o.x - x, dy = o.y - y;
            const float d2 = dx * dx + dy * dy;
            if (!(d2 <= r2)) return;
            const Nearby n{d2, o.id, slot};
            if (out.size() < k) {
                out.push_back(n);
                std::push_heap(out.begin(), out.end(), nearer);
            } else if (nearer(n, out.front())) {
                std::pop_heap(out.begin(), out.end(), nearer);
                out.back() = n;
                std::push_heap(out.begin(), out.end(), nearer);
            } else {
                return;
            }
            if (out.size() == k) limit = out.front().d2;
        });
    });
    std::sort_heap(out.begin(), out.end(), nearer);
}

}  // namespace server
