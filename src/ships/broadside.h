#pragma once
// The balls of one broadside, as the volley message defines them: every gun along the hull fires
// one ball, its direction spread by a seeded draw. The server flies these balls against hulls and
// every client draws them, so both call this one function with the message's numbers.
#include <cstdint>
#include <span>

namespace Broadside {

struct Volley {
    float x = 0, y = 0;  // the ship's centre, game units
    float heading = 0;   // as the message carries it (already rounded to the wire)
    float side = 1;      // +1 fires to heading + 90°, −1 to heading − 90°
    float span = 0;      // the guns lie along the hull within ±span of the centre
    float spread = 0;    // the largest turn of a ball off the broadside's line, radians
    float speed = 0;     // of every ball, game units per second
    uint32_t seed = 0;   // the message's seed for Mulberry32, one draw per ball in order
};

struct Ball {
    float x0, y0, vx, vy;
};

// Fills out with out.size() balls of the volley, from the first gun aft (t = −1) to the last one
// forward (t = +1); a lone ball leaves from t = −1.
void Spread(const Volley& v, std::span<Ball> out);

}  // namespace Broadside
