// The island terrain: signed distance, height profile and the grid mesher.
#include "world/island_shape.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// The angle a into [-pi, pi]; far-out values (a corrupt angle) take the remainder at once.
float Wrap(float a) {
    if (a > kPi || a < -kPi) {
        if (a > 3 * kPi || a < -3 * kPi) return std::remainder(a, kTwoPi);
        a += a > kPi ? -kTwoPi : kTwoPi;
    }
    return a;
}

// Distance from the apex and the angle off the bay's axis. False when there is no bay to speak of.
bool BayPolar(const IslandShape::Bay& bay, float x, float y, float& d, float& a) {
    if (!(bay.length > 0)) return false;
    const float dx = x - bay.x, dy = y - bay.y;
    d = std::sqrt(dx * dx + dy * dy);
    a = Wrap(std::atan2(dy, dx) - bay.angle);
    return std::isfinite(a);
}

float Funnel(const IslandShape::Bay& bay, float d) {
    return (1 + 1.1f * (1 - d / bay.length)) * bay.halfWidth;
}

}  // namespace

float IslandShape::Depth(float x, float y, const Circles& circles) {
    float best = -1e9f;
    for (const Circle& c : circles) {
        const float dx = x - c.x, dy = y - c.y;
        best = std::max(best, c.r - std::sqrt(dx * dx + dy * dy));
    }
    return best;
}

bool IslandShape::InBay(const Bay& bay, float x, float y) {
    float d = 0, a = 0;
    if (!BayPolar(bay, x, y, d, a)) return false;
    if (d > bay.length) return false;
    return std::fabs(a) < Funnel(bay, d);
}

float IslandShape::BaySlack(const Bay& bay, float x, float y) {
    float d = 0, a = 0;
    if (!BayPolar(bay, x, y, d, a)) return -1e9f;
    return std::min((Funnel(bay, d) - std::fabs(a)) * std::max(d, 1.0f), bay.length - d);
}

float IslandShape::Signed(float x, float y, const Circles& circles, const Bay& bay, float soft) {
    // The land is the circles less the bay, so the signed distance is the smaller of the distance
    // into the circles and the distance out of the bay: the bay's water deepens away from its sides
    // (no bar where it crosses the coast) and the land beside it rises from a shore of its own
    // instead of standing as a wall. The sign is that of the land model: land in a circle, outside
    // every bay.
    const float s = Depth(x, y, circles);
    const float out = -BaySlack(bay, x, y);
    const float m = std::min(s, out);
    if (!(soft > 0)) return m;
    // A smooth minimum rounds the corners where the bay's sides meet the coast.
    const float h = std::max(soft - std::fabs(s - out), 0.0f) / soft;
    return m - h * h * soft * 0.25f;
}

float IslandShape::Height(float x, float y, const Circles& circles, const Bay& bay, const Profile& p) {
    const float s = Signed(x, y, circles, bay, p.soft);
    if (s > -p.beach && s < p.beach) return s * p.lip / p.beach;
    if (s <= -p.beach) {
        const float t = std::min(1.0f, (-s - p.beach) / p.shelf);
        return -p.lip - (p.seabed - p.lip) * t;
    }
    const float t = std::min(1.0f, (s - p.beach) / p.rise);
    float h = p.lip + (p.top - p.lip) * t * t * (3 - 2 * t);
    for (const Circle& c : circles) {
        if (!(c.r > 0)) continue;
        const float dx = x - c.x, dy = y - c.y;
        const float g = 1 - std::sqrt(dx * dx + dy * dy) / c.r;
        if (g > 0) h += t * g * g * p.hill;
    }
    if (p.terrace > 0 && h > p.terrace) {
        const float q = h / p.terrace;
        const float f = std::floor(q);
        const float e = q - f;
        const float ramp = e < 0.82f ? 0.0f : (e - 0.82f) / 0.18f;
        const float v = p.terrace * (f + ramp);
        if (v > p.terrace) h = v;
    }
    if (p.townR > 0 && s > p.beach) {
        const float dx = x - p.townX, dy = y - p.townY;
        const float d = std::sqrt(dx * dx + dy * dy);
        if (d < p.townR) {
            const float f = 1 - d / p.townR;
            const float w = f * f * (3 - 2 * f) * std::min(1.0f, (s - p.beach) / p.beach);
            h += w * (p.townH - h);
        }
    }
    return h;
}

IslandShape::Profile IslandShape::WithTown(const Profile& p, float x, float y, float radius,
                                           const Circles& circles, const Bay& bay) {
    Profile q = p;
    q.townR = 0;
    q.townH = Height(x, y, circles, bay, q);
    q.townX = x;
    q.townY = y;
    q.townR = radius;
    return q;
}

bool IslandShape::Alive(const std::vector<float>& heights, int nx, int i, int j, float floorAt) {
    const size_t row = static_cast<size_t>(nx) + 1;
    const size_t a = static_cast<size_t>(j) * row + static_cast<size_t>(i);
    return heights[a] > floorAt || heights[a + 1] > floorAt || heights[a + row] > floorAt ||
           heights[a + row + 1] > floorAt;
}

void IslandShape::Face(Grid& g, int& corner, int& tri, const Profile& p, const glm::vec3& a,
                       const glm::vec3& b, const glm::vec3& c) {
    for (const glm::vec3* v : {&a, &b, &c}) {
        g.x[corner] = v->x;
        g.y[corner] = v->y;
        g.h[corner] = v->z;
        ++corner;
    }
    const float top = std::max({a.z, b.z, c.z});
    const float mean = (a.z + b.z + c.z) / 3;
    g.slot[tri++] = top < p.sandUpTo ? 0 : (mean > p.rockFrom ? 2 : 1);
}

IslandShape::Grid IslandShape::Mesh(const Circles& circles, const Bay& bay, Profile& p) {
    Grid g;
    if (circles.empty()) return g;
    float loX = 1e9f, loY = 1e9f, hiX = -1e9f, hiY = -1e9f;
    for (const Circle& c : circles) {
        loX = std::min(loX, c.x - c.r);
        loY = std::min(loY, c.y - c.r);
        hiX = std::max(hiX, c.x + c.r);
        hiY = std::max(hiY, c.y + c.r);
    }
    g.minX = loX - p.shelf;
    g.minY = loY - p.shelf;
    const float sizeX = (hiX + p.shelf) - g.minX, sizeY = (hiY + p.shelf) - g.minY;
    const float cells = std::max(1.0f, p.cells);
    g.cell = std::max(sizeX, sizeY) / cells;
    if (!std::isfinite(g.cell) || !(g.cell > 0) || !std::isfinite(g.minX) || !std::isfinite(g.minY))
        return Grid{};
    p.soft = g.cell;
    // The small allowance keeps rounding in size / cell from adding a whole row of cells.
    g.nx = std::max(1, static_cast<int>(std::ceil(sizeX / g.cell - 1e-4f)));
    g.ny = std::max(1, static_cast<int>(std::ceil(sizeY / g.cell - 1e-4f)));

    const int row = g.nx + 1;
    std::vector<float> heights(static_cast<size_t>(row) * static_cast<size_t>(g.ny + 1));
    for (int i = 0; i <= g.ny; ++i)
        for (int j = 0; j <= g.nx; ++j)
            heights[static_cast<size_t>(i) * row + j] =
                Height(g.minX + g.cell * j, g.minY + g.cell * i, circles, bay, p);

    const float floorAt = p.seabed * -0.95f;
    int alive = 0;
    for (int j = 0; j < g.ny; ++j)
        for (int i = 0; i < g.nx; ++i) alive += Alive(heights, g.nx, i, j, floorAt) ? 1 : 0;
    g.x.resize(static_cast<size_t>(alive) * 6);
    g.y.resize(g.x.size());
    g.h.resize(g.x.size());
    g.slot.resize(static_cast<size_t>(alive) * 2);

    int corner = 0, tri = 0;
    for (int j = 0; j < g.ny; ++j) {
        for (int i = 0; i < g.nx; ++i) {
            if (!Alive(heights, g.nx, i, j, floorAt)) continue;
            const float x0 = g.minX + g.cell * i, y0 = g.minY + g.cell * j;
            const size_t at = static_cast<size_t>(j) * row + i;
            const glm::vec3 a(x0, y0, heights[at]);
            const glm::vec3 b(x0 + g.cell, y0, heights[at + 1]);
            const glm::vec3 c(x0 + g.cell, y0 + g.cell, heights[at + row + 1]);
            const glm::vec3 d(x0, y0 + g.cell, heights[at + row]);
            Face(g, corner, tri, p, a, b, c);
            Face(g, corner, tri, p, a, c, d);
        }
    }
    g.samples = std::move(heights);
    return g;
}
