// The land model: game-unit land and bay tests over the islands of one sea.
#include "world/land.h"

#include <cmath>

namespace {
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
}  // namespace

bool Land::InBay(const Island& island, float x, float y) const {
    const float dx = x - island.portX, dy = y - island.portY;
    const float d2 = dx * dx + dy * dy;
    // Most points are far from every bay: reject them before the root and the angle.
    if (d2 > bayLength * bayLength * 1.001f) return false;
    const float d = std::sqrt(d2);
    if (!(d <= bayLength)) return false;
    float a = std::atan2(dy, dx) - island.bayAngle;
    if (a > kPi || a < -kPi) {
        if (a > 3 * kPi || a < -3 * kPi)
            a = std::remainder(a, kTwoPi);
        else
            a += a > kPi ? -kTwoPi : kTwoPi;
    }
    return std::fabs(a) < island.bayHalfWidth * (1 + 1.1f * (1 - d / bayLength));
}

bool Land::IsLand(float x, float y, float pad) const {
    for (const Island& island : islands)
        if (InBay(island, x, y)) return false;
    for (const Island& island : islands) {
        const float cx = x - island.cx, cy = y - island.cy, reach = island.radius + pad;
        if (cx * cx + cy * cy > reach * reach) continue;
        for (const Blob& b : island.blobs) {
            const float bx = x - b.x, by = y - b.y, r = b.r + pad;
            if (bx * bx + by * by < r * r) return true;
        }
    }
    return false;
}

glm::vec2 Land::MoveWithLand(float x, float y, float dx, float dy, float pad) const {
    if (!IsLand(x + dx, y, pad)) x += dx;
    if (!IsLand(x, y + dy, pad)) y += dy;
    return {x, y};
}
