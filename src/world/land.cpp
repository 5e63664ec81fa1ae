// The land model: game-unit land and bay tests over the islands of one sea.
#include "world/land.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
}  // namespace

// The bay is a sector around the port point whose angular half-width narrows with distance. An
// island with bayHalfWidth 0 has no bay, since no angle is strictly below 0.
bool Land::InBay(const Island& island, float x, float y) const {
    const float dx = x - island.portX, dy = y - island.portY;
    const float d2 = dx * dx + dy * dy;
    // Most points are far from every bay: reject them before the root and the angle.
    if (d2 > bayLength * bayLength * 1.001f) return false;
    const float d = std::sqrt(d2);
    // The squared test above lets a thin margin past bayLength through, so the exact limit is
    // applied here; the negated form also rejects a NaN distance.
    if (!(d <= bayLength)) return false;
    float a = std::atan2(dy, dx) - island.bayAngle;
    // The difference of two angles can pass half a turn: a direction of 3.0 against a bayAngle of
    // -3.0 gives 6.0, which becomes -0.28 after one turn is taken off. Beyond three half-turns one
    // turn is not enough, hence the remainder.
    if (a > kPi || a < -kPi) {
        if (a > 3 * kPi || a < -3 * kPi)
            a = std::remainder(a, kTwoPi);
        else
            a += a > kPi ? -kTwoPi : kTwoPi;
    }
    // The factor falls from 2.1 at the port point to 1 at bayLength. With bayLength 1000 and
    // bayHalfWidth 0.5, a point 500 away is inside up to 0.775 radians off the axis.
    return std::fabs(a) < island.bayHalfWidth * (1 + 1.1f * (1 - d / bayLength));
}

bool Land::IsLand(float x, float y, float pad) const {
    if (const Cells* c = cells.p.get(); c && c->islands == islands.size() && c->bayLength == bayLength &&
                                        pad >= 0 && pad <= c->maxPad && std::isfinite(x) && std::isfinite(y))
        return IsLandAmong(x, y, pad, *c);
    // All bays are tested before any shore because a bay also cuts through the blobs of
    // neighbouring islands; merging the two loops would let an earlier island's blob win.
    for (const Island& island : islands)
        if (InBay(island, x, y)) return false;
    for (const Island& island : islands) {
        // The bounding circle only skips work, so radius must enclose all of the island's blobs: a
        // part sticking out would count as water.
        const float cx = x - island.cx, cy = y - island.cy, reach = island.radius + pad;
        if (cx * cx + cy * cy > reach * reach) continue;
        for (const Blob& b : island.blobs) {
            const float bx = x - b.x, by = y - b.y, r = b.r + pad;
            if (bx * bx + by * by < r * r) return true;
        }
    }
    return false;
}

bool Land::IsLandAmong(float x, float y, float pad, const Cells& c) const {
    const float fx = (x - c.x0) / c.cell, fy = (y - c.y0) / c.cell;
    // Off the grid no island reaches: open water.
    if (!(fx >= 0 && fy >= 0 && fx < static_cast<float>(c.cols) && fy < static_cast<float>(c.rows)))
        return false;
    // Cells are stored row by row: with 10 columns, fx 3.4 and fy 2.7 give cell 2 * 10 + 3 = 23.
    const auto at =
        static_cast<size_t>(std::min(static_cast<int>(fy), c.rows - 1)) * static_cast<size_t>(c.cols) +
        static_cast<size_t>(std::min(static_cast<int>(fx), c.cols - 1));
    // The lists only name candidates, so the same exact tests as in IsLand still decide, again
    // with bays first.
    for (uint32_t i = c.bayStart[at]; i < c.bayStart[at + 1]; ++i)
        if (InBay(islands[c.bays[i]], x, y)) return false;
    for (uint32_t i = c.shoreStart[at]; i < c.shoreStart[at + 1]; ++i) {
        const Island& island = islands[c.shores[i]];
        const float cx = x - island.cx, cy = y - island.cy, reach = island.radius + pad;
        if (cx * cx + cy * cy > reach * reach) continue;
        for (const Blob& b : island.blobs) {
            const float bx = x - b.x, by = y - b.y, r = b.r + pad;
            if (bx * bx + by * by < r * r) return true;
        }
    }
    return false;
}

void Land::Index(float maxPad) {
    // The old grid is dropped first, so each early return below leaves the land unindexed and
    // IsLand scans all islands.
    cells.p.reset();
    if (!std::isfinite(maxPad) || maxPad < 0 || !std::isfinite(bayLength)) return;
    // Each island as two discs: its bay's reach from the port point, its bounding circle grown by the
    // widest pad. A point outside both can get no answer from the island.
    struct Disc {
        float x, y, r;
    };
    std::vector<Disc> bayDiscs, shoreDiscs;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Until the first disc sets the box, its zeros mean nothing; without this flag the grid would
    // always stretch to the origin.
    bool any = false;
    const auto widen = [&](const Disc& d) {
        if (!any) x0 = x1 = d.x, y0 = y1 = d.y;
        any = true;
        x0 = std::min(x0, d.x - d.r), x1 = std::max(x1, d.x + d.r);
        y0 = std::min(y0, d.y - d.r), y1 = std::max(y1, d.y + d.r);
    };
    for (const Island& island : islands) {
        // Room for the rounding of a distance test; a reach no number can hold leaves all unindexed.
        const Disc bay{island.portX, island.portY, std::fabs(bayLength) * 1.001f + 1};
        const Disc shore{island.cx, island.cy, std::fabs(island.radius) * 1.001f + maxPad * 1.001f + 1};
        for (const Disc& d : {bay, shore})
            if (!std::isfinite(d.x) || !std::isfinite(d.y) || !std::isfinite(d.r)) return;
        bayDiscs.push_back(bay);
        shoreDiscs.push_back(shore);
        widen(bay);
        widen(shore);
    }
    auto c = std::make_shared<Cells>();
    c->maxPad = maxPad;
    c->bayLength = bayLength;
    c->islands = islands.size();
    // With no islands cols and rows stay 0, so every lookup falls off the grid and answers water.
    if (any) {
        constexpr int MaxSide = 256;
        constexpr float WantCell = 256;
        const float w = std::max(x1 - x0, 1.f), h = std::max(y1 - y0, 1.f);
        // Cells grow once the area needs more than 256 per side: a width of 1000 gives 4 columns
        // of 256, a width of 100000 gives 256 columns of about 391.
        c->cell = std::max({WantCell, w / MaxSide, h / MaxSide});
        c->cols = std::clamp(static_cast<int>(std::ceil(w / c->cell)), 1, MaxSide);
        c->rows = std::clamp(static_cast<int>(std::ceil(h / c->cell)), 1, MaxSide);
        c->x0 = x0;
        c->y0 = y0;
    }
    const auto fill = [&](const std::vector<Disc>& discs, std::vector<uint32_t>& start,
                          std::vector<uint32_t>& list) {
        const size_t n = static_cast<size_t>(c->cols) * static_cast<size_t>(c->rows);
        std::vector<std::vector<uint32_t>> by(n);
        // One disc was pushed per island in order, so k is also the island's index in islands.
        for (uint32_t k = 0; k < discs.size(); ++k) {
            const Disc& d = discs[k];
            // The cells the disc's square covers, one more each way for the rounding of a cell number.
            const auto span = [&](float lo, float hi, float origin, int count, int& a, int& b) {
                a = std::clamp(static_cast<int>(std::floor((lo - origin) / c->cell)) - 1, 0, count - 1);
                b = std::clamp(static_cast<int>(std::floor((hi - origin) / c->cell)) + 1, 0, count - 1);
            };
            int ca, cb, ra, rb;
            span(d.x - d.r, d.x + d.r, c->x0, c->cols, ca, cb);
            span(d.y - d.r, d.y + d.r, c->y0, c->rows, ra, rb);
            for (int row = ra; row <= rb; ++row)
                for (int col = ca; col <= cb; ++col) {
                    // The cell's nearest point to the centre, the cell taken a little wider.
                    const float lx = c->x0 + static_cast<float>(col) * c->cell - 1, hx = lx + c->cell + 2;
                    const float ly = c->y0 + static_cast<float>(row) * c->cell - 1, hy = ly + c->cell + 2;
                    // Each gap is 0 when the centre lies within the cell's span on that axis. For
                    // a span of -1 to 257 and a centre at 300 it is 43.
                    const float gx = std::max({lx - d.x, 0.f, d.x - hx}),
                                gy = std::max({ly - d.y, 0.f, d.y - hy});
                    // Drops corner cells of the square that the disc misses: gaps of 43 and 43
                    // give 3698, beyond a radius of 60 (3600).
                    if (gx * gx + gy * gy <= d.r * d.r)
                        by[static_cast<size_t>(row) * static_cast<size_t>(c->cols) + static_cast<size_t>(col)]
                            .push_back(k);
                }
        }
        // Flattens the per-cell lists into one array with offsets. Cells holding 2, 0 and 1
        // islands give starts 0, 2, 2, 3, so an empty cell has equal neighbours and the last cell
        // still has an end.
        start.assign(1, 0);
        for (const auto& cell : by) {
            list.insert(list.end(), cell.begin(), cell.end());
            start.push_back(static_cast<uint32_t>(list.size()));
        }
    };
    fill(bayDiscs, c->bayStart, c->bays);
    fill(shoreDiscs, c->shoreStart, c->shores);
    cells.p = std::move(c);
}

glm::vec2 Land::MoveWithLand(float x, float y, float dx, float dy, float pad) const {
    if (!IsLand(x + dx, y, pad)) x += dx;
    // Tests from the x already moved, so the final point is checked as a whole. At a corner where
    // either axis alone is free but the diagonal is land, x moves and y stays.
    if (!IsLand(x, y + dy, pad)) y += dy;
    return {x, y};
}
