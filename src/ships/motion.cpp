#include "ships/motion.h"

#include <algorithm>
#include <cmath>

#include "world/land.h"

// ---- motion model ------------------------------------------------------------------------------------

bool Motion::Step(float& x, float& y, float& h, float& v, float throttle, float rudder, float dt,
                  const MotionClass& cls, const MotionWorld& world) {
    throttle = std::clamp(throttle, MinThrottle, MaxThrottle);
    // The wind fills forward sail only.
    float m = 1;
    if (throttle > 0 && world.windDir) m = WindMult(h, *world.windDir, world.wind);
    const float target = throttle * cls.maxSpeed * m;

    if (v < target) {
        v = std::min(target, v + cls.accel * dt);
    } else {
        const float k = (v > 0 && target < 0) ? cls.decel * ReverseBrake : cls.decel;
        v = std::max(target, v - k * dt);
    }

    // Turning needs way on: none at rest, full rate from top speed up.
    const float way = cls.maxSpeed > 0 ? std::min(1.0f, std::fabs(v) / cls.maxSpeed) : 0.0f;
    h = NormAngle(h + std::clamp(rudder, -1.0f, 1.0f) * cls.maxTurnRate * way * dt);

    const float dx = std::cos(h) * v * dt, dy = std::sin(h) * v * dt;
    const glm::vec2 moved =
        world.land ? world.land->MoveWithLand(x, y, dx, dy, cls.radius) : glm::vec2(x + dx, y + dy);
    // Blocked means the land kept a coordinate that the move would have changed: a move too small
    // to change a large coordinate at all is not a shore.
    const bool blocked = (std::fabs(dx) > 1e-6f && moved.x == x && x + dx != x) ||
                         (std::fabs(dy) > 1e-6f && moved.y == y && y + dy != y);
    x = std::clamp(moved.x, 0.0f, world.worldSize);
    y = std::clamp(moved.y, 0.0f, world.worldSize);
    if (blocked) v *= BlockedKeep;
    return blocked;
}

// ---- held by land ------------------------------------------------------------------------------------

void ShoreHold::Note(bool blocked, float throttle, float speed, float dt) {
    if (blocked && throttle > 0 && std::fabs(speed) < HeldSpeed) {
        heldFor += dt;
        freeFor = 0;
        return;
    }
    heldFor = 0;
    freeFor += dt;
    if (freeFor >= FreeAfter) told = false;
}

bool ShoreHold::NewGrounding() {
    if (told || heldFor < GroundAfter) return false;
    told = true;
    return true;
}

void Motion::Autopilot(float x, float y, float heading, float speed, float tx, float ty, float& throttle,
                       float& rudder) {
    const float ex = tx - x, ey = ty - y;
    const float dist = std::sqrt(ex * ex + ey * ey);
    if (dist < ArriveRadius) {
        // Brake astern, then hold station on the spot.
        rudder = 0;
        // Full astern sail until the speed is within 2.5 of zero, then no sail, which lets Step
        // bring v to rest.
        throttle = std::fabs(speed) > StopSpeed ? MinThrottle : 0.0f;
        return;
    }
    // Through NormAngle, so that a heading far outside one turn cannot stall a reduction loop.
    float e = NormAngle(std::atan2(ey, ex) - heading);
    if (e > Pi) e -= TwoPi;
    // Full rudder from an error of about 0.45 radians (26°); below that it eases off in
    // proportion, so the ship settles on the bearing.
    rudder = std::clamp(2.2f * e, -1.0f, 1.0f);
    // Slow down near the waypoint and in hard turns.
    throttle = std::clamp(std::min(1.0f, dist / 160) * (1 - 0.55f * std::min(1.0f, std::fabs(e) / 1.2f)),
                          0.0f, 1.0f);
}

float Motion::WindMult(float heading, float wind, const WindFactors& f) {
    float d = NormAngle(heading - wind);
    if (d > Pi) d -= TwoPi;
    const float c = std::cos(d);
    // Blends by the cosine between the side factor and the tail or head factor, meeting at beam
    // when c is 0. With the default factors c = −0.5 gives 1 − 0.5 · 0.42 = 0.79.
    return c >= 0 ? f.beam + c * (f.tail - f.beam) : f.beam + c * (f.beam - f.head);
}

float Motion::NormAngle(float a) {
    // NaN or infinity becomes heading 0, so it cannot spread through the later steps.
    if (!std::isfinite(a)) return 0;
    float r = std::fmod(a, TwoPi);
    if (r < 0) r += TwoPi;
    if (r >= TwoPi) r = 0;  // a tiny negative angle rounds up to a full turn
    return r;
}

float Motion::ShortestTurn(float from, float to) {
    constexpr float Deg = 57.29578f;
    float d = (to - from) * Deg;
    d -= std::floor(d / 360) * 360;
    d = std::clamp(d, 0.0f, 360.0f);
    if (d > 180) d -= 360;
    return d / Deg;
}

bool Motion::InSafeWaters(float x, float y) {
    const float dx = x - SafeCenterX, dy = y - SafeCenterY;
    return dx * dx + dy * dy <= SafeRadius * SafeRadius;
}

bool Motion::FiniteState(float x, float y, float heading, float speed) {
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(heading) && std::isfinite(speed);
}

float Motion::TurnRadius(const MotionClass& cls, const WindFactors& f) {
    // Written as negated comparisons so that NaN is rejected along with zero and negative values.
    if (!(cls.maxTurnRate > 0) || !(cls.maxSpeed > 0)) return 0;
    // The 1 stands for sailing without known wind, when Step applies no factor.
    const float top = cls.maxSpeed * std::max({1.0f, f.tail, f.beam, f.head});
    return top / cls.maxTurnRate;
}

// ---- hull measures -----------------------------------------------------------------------------------

void Collide::Keel(float x, float y, float heading, float length, float beam, float& ax, float& ay, float& bx,
                   float& by, float& r) {
    // The round ends add half a beam each, so the capsule keeps the full length: 40 by 10 gives
    // half = 15 and r = 5. A hull wider than long becomes a circle.
    const float half = std::max(0.0f, (length - beam) / 2);
    const float c = std::cos(heading), s = std::sin(heading);
    ax = x - c * half;
    ay = y - s * half;
    bx = x + c * half;
    by = y + s * half;
    r = beam / 2;
}

float Collide::SegDist2(float ax, float ay, float bx, float by, float cx, float cy, float dx, float dy) {
    const float d1x = bx - ax, d1y = by - ay;
    const float d2x = dx - cx, d2y = dy - cy;
    const float rx = ax - cx, ry = ay - cy;
    const float a = d2x * d2x + d2y * d2y;
    const float c = d1x * d1x + d1y * d1y;
    const float b = d1x * d2x + d1y * d2y;
    const float d = d1x * rx + d1y * ry;
    float t = 0;
    // A segment C–D of almost no length counts as the point C, with t left at 0.
    if (a > 1e-9f) {
        const float f = rx * d2x + ry * d2y;
        const float den = c * a - b * b;
        // Parallel segments have no single closest pair, so s starts at 0, the end A, and the
        // steps below find a partner for it.
        const float s0 = den < 1e-9f ? 0.0f : (b * f - d * a) / den;
        t = (f + b * std::clamp(s0, 0.0f, 1.0f)) / a;
    }
    t = std::clamp(t, 0.0f, 1.0f);
    float s = 0;
    // s is computed again from the clamped t; the earlier s0 may no longer be closest once t was
    // cut to the segment's end.
    if (c > 1e-9f) s = (b * t - d) / c;
    s = std::clamp(s, 0.0f, 1.0f);
    const float px = ax + d1x * s - (cx + d2x * t);
    const float py = ay + d1y * s - (cy + d2y * t);
    return px * px + py * py;
}

float Collide::HullGap(float x1, float y1, float h1, float len1, float beam1, float x2, float y2, float h2,
                       float len2, float beam2) {
    float ax, ay, bx, by, r1, cx, cy, dx, dy, r2;
    Keel(x1, y1, h1, len1, beam1, ax, ay, bx, by, r1);
    Keel(x2, y2, h2, len2, beam2, cx, cy, dx, dy, r2);
    return std::sqrt(SegDist2(ax, ay, bx, by, cx, cy, dx, dy)) - (r1 + r2);
}

bool Collide::PushOut(float& x, float& y, float heading, float& speed, float len1, float beam1, float ox,
                      float oy, float oh, float len2, float beam2) {
    const float gap = HullGap(x, y, heading, len1, beam1, ox, oy, oh, len2, beam2);
    // Only a real, finite overlap pushes: a gap that is no number (a hull at NaN, or distances that
    // overflow) or an endless one (endless sizes) fails this test instead of moving the hull there.
    if (!(gap < 0) || !std::isfinite(gap)) return false;
    const float dx = ox - x, dy = oy - y;
    const float dist = std::sqrt(dx * dx + dy * dy);
    float nx = 1, ny = 0;
    if (dist >= 0.001f) {
        nx = dx / dist;
        ny = dy / dist;
    }
    // n points at the other ship and gap is negative: this moves away by the overlap.
    x += nx * gap;
    y += ny * gap;
    const float closing = speed * (std::cos(heading) * nx + std::sin(heading) * ny);
    if (closing > 0) speed = std::max(0.0f, speed - RamDamping * closing);
    return true;
}
