/*
 * Spaces the guns evenly along the hull and turns one seeded draw per ball into its direction
 * around the chosen beam.
 */
#include "ships/broadside.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ships/mulberry32.h"

namespace Broadside {

void Spread(const Volley& v, std::span<Ball> out) {
    constexpr float Pi = std::numbers::pi_v<float>;
    const int n = static_cast<int>(out.size());
    Mulberry32 rng(v.seed);
    const float f = v.heading + v.side * Pi / 2;
    const float ch = std::cos(v.heading), sh = std::sin(v.heading);
    for (int i = 0; i < n; ++i) {
        const float r = rng.Next();
        // Three balls get t = −1, 0 and +1; max(1, n − 1) keeps a lone ball from dividing by zero.
        const float t = 2 * (static_cast<float>(i) / static_cast<float>(std::max(1, n - 1)) - 0.5f);
        const float dir = f + v.spread * (2 * r - 1);
        out[static_cast<size_t>(i)] = {v.x + v.span * t * ch, v.y + v.span * t * sh, v.speed * std::cos(dir),
                                       v.speed * std::sin(dir)};
    }
}

}  // namespace Broadside
