// The ships' grid: cells of slots, the ring offsets of the outward walk.
#include "server/sim/ship_grid.h"

#include <algorithm>
#include <bit>
#include <cstring>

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
    moved_ = false;
    packedValid_ = false;
}

void ShipGrid::Pack(std::span<const SimShip> ships) const {
    // Counted into place, cell by cell.
    start_.assign(head_.size() + 1, 0);
    for (const int32_t c : cellOf_) ++start_[static_cast<size_t>(c) + 1];
    for (size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
    fill_.assign(start_.begin(), start_.end() - 1);
    packed_.resize(ships.size());
    for (uint32_t k = 0; k < ships.size(); ++k) {
        const SimShip& s = ships[k];
        packed_[static_cast<size_t>(fill_[static_cast<size_t>(cellOf_[k])]++)] = {s.x, s.y, s.id, k};
    }
    packedValid_ = true;
}

void ShipGrid::Move(uint32_t slot, float x, float y) {
    if (slot >= cellOf_.size()) return;
    moved_ = true;  // the packed places are no longer the ships'
    packedValid_ = false;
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
    // Within a ring the own cell first, then the nearer ones: in a crowd the first ships found are
    // near ones, so the limit falls early and most of the rest are turned away unstored.
    std::stable_sort(offsets_.begin(), offsets_.end(), [](const Offset& a, const Offset& b) {
        if (a.reach2 != b.reach2) return a.reach2 < b.reach2;
        return a.dx * a.dx + a.dy * a.dy < b.dx * b.dx + b.dy * b.dy;
    });
    offsetRings_ = rings;
}

namespace {
// A candidate's order as one number: a squared distance (never negative, never NaN here) orders as its
// bits do, so the distance's bits above the id sort nearest first and ties by id.
uint64_t KeyOf(float d2, uint32_t id) {
    uint32_t bits;
    std::memcpy(&bits, &d2, sizeof bits);
    return (static_cast<uint64_t>(bits) << 32) | id;
}
float DistanceOf(uint64_t key) {
    const auto bits = static_cast<uint32_t>(key >> 32);
    float d2;
    std::memcpy(&d2, &bits, sizeof d2);
    return d2;
}
}  // namespace

void ShipGrid::Nearest(std::span<const SimShip> ships, float x, float y, float r, size_t k, uint32_t skip,
                       std::vector<Nearby>& out) const {
    Nearest(ships, x, y, r, k, skip, out, scratch_);
}

int ShipGrid::RingsFor(float r) const {
    // In floats first: a reach of many cells more than an int holds is still the whole sea.
    return static_cast<int>(std::min(std::ceil(std::fabs(r) / cell_) + 2, static_cast<float>(side_)));
}

void ShipGrid::Ready(std::span<const SimShip> ships, float r) const {
    if (!packedValid_ && !moved_ && ships.size() == cellOf_.size()) Pack(ships);
    if (std::isfinite(r)) Offsets(RingsFor(r));
}

void ShipGrid::Nearest(std::span<const SimShip> ships, float x, float y, float r, size_t k, uint32_t skip,
                       std::vector<Nearby>& out, Scratch& scratch) const {
    using Candidate = Scratch::Candidate;
    out.clear();
    if (k == 0) return;
    const float r2 = r * r;
    // Candidates go into buckets by their squared distance, a scale that keeps its order: a nearer
    // bucket holds only nearer ships. Ships spread evenly over the sea are spread evenly over the squared
    // distance, so a bucket seldom holds more than one or two, and the ships come out in order by a
    // count and a few short sorts instead of comparisons all through.
    float scale = std::isfinite(r2) && r2 > 0 ? static_cast<float>(Buckets) / r2 : 0;
    if (!std::isfinite(scale)) scale = 0;  // a distance too small to divide by: one bucket
    const auto bucketOf = [&](float d2) {
        const float q = d2 * scale;  // NaN only for an endless distance in one bucket: the last
        return q < static_cast<float>(Buckets) ? static_cast<uint32_t>(q) : Buckets;
    };
    auto& cands = scratch.cands;
    auto& counts = scratch.counts;
    auto& sorted = scratch.sorted;
    cands.clear();
    if (counts.size() != Buckets + 1) counts.assign(Buckets + 1, 0);
    // The last bucket that may still hold one of the k, how many are in it and before it, and the
    // squared distance beyond which every ship falls past it.
    uint32_t last = Buckets;
    size_t upToLast = 0;
    float limit = r2;
    // Most ships of a crowd fall past the limit: that test alone before anything else (the limit is
    // never past r², and a ship past it is past the last bucket).
    const auto take = [&](float ox, float oy, uint32_t id, uint32_t slot) {
        const float dx = ox - x, dy = oy - y;
        const float d2 = dx * dx + dy * dy;
        if (!(d2 <= limit) || id == skip) return;
        const uint32_t b = bucketOf(d2);
        if (b > last) return;
        cands.push_back({KeyOf(d2, id), slot, b});
        ++counts[b];
        ++upToLast;
        if (upToLast - counts[last] < k) return;
        // The last bucket is no longer needed for k: drop buckets from the far end while that holds.
        while (last > 0 && upToLast - counts[last] >= k) upToLast -= counts[last--];
        // Past the start of the next bucket; a little farther, for the rounding of the scale.
        limit = std::min(r2, static_cast<float>(last + 1) / scale * 1.0001f);
    };
    // Packed once the first time after a Build (the ships have not moved since: the places are theirs).
    if (!packedValid_ && !moved_ && ships.size() == cellOf_.size()) Pack(ships);
    const bool packed = packedValid_ && packed_.size() == ships.size();
    const auto look = [&](int cell) {
        if (packed) {
            const auto c = static_cast<size_t>(cell);
            for (int32_t i = start_[c]; i < start_[c + 1]; ++i) {
                const Packed& p = packed_[static_cast<size_t>(i)];
                take(p.x, p.y, p.id, p.slot);
            }
            return;
        }
        EachIn(cell, [&](uint32_t slot) {
            if (slot < ships.size()) take(ships[slot].x, ships[slot].y, ships[slot].id, slot);
        });
    };
    look(NowhereCell());
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(r)) {
        // No place to start from: every cell, as a plain list would be looked at.
        for (int c = 0; c < NowhereCell(); ++c) look(c);
    } else {
        Offsets(RingsFor(r));
        const int cx = Column(x), cy = Column(y);
        // How far v lies outside the cell's span; the edge cells reach on beyond the sea's square.
        const auto gap = [&](int c, float v) {
            const float lo = static_cast<float>(c) * cell_, hi = lo + cell_;
            if (v < lo && c > 0) return lo - v;
            if (v > hi && c < side_ - 1) return v - hi;
            return 0.f;
        };
        // Ring by ring outward; after each, no cell of the next can hold one of the k once its least
        // distance is beyond the limit.
        int ring = -1;
        for (const Offset& o : offsets_) {
            if (o.reach2 != ring) {
                ring = o.reach2;
                const float least = std::sqrt(static_cast<float>(ring)) * cell_ - Slack;
                if (least > 0 && least * least > limit) break;
            }
            const int col = cx + o.dx, row = cy + o.dy;
            if (col < 0 || row < 0 || col >= side_ || row >= side_) continue;
            const int cell = row * side_ + col;
            if (head_[static_cast<size_t>(cell)] < 0) continue;
            const float gx = std::max(0.f, gap(col, x) - Slack), gy = std::max(0.f, gap(row, y) - Slack);
            if (gx * gx + gy * gy > limit) continue;
            look(cell);
        }
    }
    // The walk's counts back to nothing, by the candidates that made them; those that may be among the
    // k are then counted again into buckets of their own span, twice as many buckets as they are: an
    // order of a few short runs, whatever the reach and however few the ships.
    size_t total = 0;
    float farthest = 0;
    for (const Candidate& c : cands) {
        counts[c.bucket] = 0;
        if (c.bucket > last) continue;
        farthest = std::max(farthest, DistanceOf(c.key));
        cands[total++] = c;
    }
    cands.resize(total);
    const auto fine =
        static_cast<uint32_t>(std::min<size_t>(std::bit_ceil(std::max<size_t>(2 * total, 16)), Buckets));
    float fineScale = farthest > 0 ? static_cast<float>(fine) / farthest : 0;
    if (!std::isfinite(fineScale)) fineScale = 0;  // an endless or a vanishing span: one bucket
    for (Candidate& c : cands) {
        const float q = DistanceOf(c.key) * fineScale;
        c.bucket = q < static_cast<float>(fine) ? static_cast<uint32_t>(q) : fine;
        ++counts[c.bucket];
    }
    for (uint32_t b = 0, at = 0; b <= fine; ++b) {
        const uint32_t n = counts[b];
        counts[b] = at;
        at += n;
    }
    sorted.resize(total);
    for (const Candidate& c : cands) sorted[counts[c.bucket]++] = c;
    const auto byKey = [](const Candidate& a, const Candidate& b) { return a.key < b.key; };
    size_t from = 0;
    for (uint32_t b = 0; b <= fine && from < k; ++b) {
        const size_t to = counts[b];
        if (to - from > 16) {
            std::sort(sorted.begin() + static_cast<std::ptrdiff_t>(from),
                      sorted.begin() + static_cast<std::ptrdiff_t>(to), byKey);
        } else {
            for (size_t i = from + 1; i < to; ++i) {
                const Candidate c = sorted[i];
                size_t j = i;
                for (; j > from && c.key < sorted[j - 1].key; --j) sorted[j] = sorted[j - 1];
                sorted[j] = c;
            }
        }
        from = to;
    }
    std::fill(counts.begin(), counts.begin() + fine + 1, 0u);
    const size_t n = std::min(k, total);
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const Candidate& c = sorted[i];
        out.push_back({DistanceOf(c.key), static_cast<uint32_t>(c.key & 0xFFFFFFFFu), c.slot});
    }
}

}  // namespace server
