#include "ships/motion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "world/land.h"

namespace {

constexpr float kPi = Motion::Pi;
constexpr float Deg = kPi / 180;

// Class 0 of the built-in table: the sloop.
const MotionClass Sloop{62, 16, 22, 1.05f, 15};

struct ShipAt {
    float x = 5000, y = 5000, h = 0, v = 0;
};

void Sail(ShipAt& s, int steps, float throttle, float rudder, float dt, const MotionWorld& world = {}) {
    for (int i = 0; i < steps; ++i) Motion::Step(s.x, s.y, s.h, s.v, throttle, rudder, dt, Sloop, world);
}

class MotionTest : public ::testing::Test {};

// ---- speed --------------------------------------------------------------------------------------------

TEST_F(MotionTest, SpeedUpToTheSailsTargetWithAndWithoutWind) {
    struct Case {
        std::string name;
        std::optional<float> wind;  // relative to the heading 0
        float throttle;
        int stepsBefore;  // 0.125 s steps still short of the top
        float top;
    };
    const std::vector<Case> cases = {
        {"still air: 62 after 3.875 s", std::nullopt, 1, 30, 62},
        {"running before the wind: 73.16", 0.0f, 1, 36, 73.16f},
        {"wind on the beam changes nothing", kPi / 2, 1, 30, 62},
        {"into the wind: 58 %", kPi, 1, 17, 62 * 0.58f},
        {"half sail in still air", std::nullopt, 0.35f, 10, 62 * 0.35f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MotionWorld world;
        world.windDir = c.wind;
        ShipAt s;
        Sail(s, c.stepsBefore, c.throttle, 0, 0.125f, world);
        EXPECT_LT(s.v, c.top - 0.5f);
        EXPECT_NEAR(s.v, std::min(c.top, c.stepsBefore * 2.0f), 1e-3f);  // accel 16 · 0.125 per step
        Sail(s, 1, c.throttle, 0, 0.125f, world);
        EXPECT_NEAR(s.v, c.top, 1e-3f);
        Sail(s, 20, c.throttle, 0, 0.125f, world);
        EXPECT_NEAR(s.v, c.top, 1e-3f) << "holds the top speed";
    }
    // Exactly 3.875 s in still air.
    ShipAt s;
    Sail(s, 31, 1, 0, 0.125f);
    EXPECT_FLOAT_EQ(s.v, 62);
}

TEST_F(MotionTest, ReversingSailBrakesHarderWhileUnderWayThenGoesAsternAtDecel) {
    ShipAt s;
    s.v = 40;
    const float dt = 0.1f;
    for (int i = 0; i < 40; ++i) {
        const float before = s.v;
        Sail(s, 1, -0.3f, 0, dt);
        if (before > 0) {
            EXPECT_NEAR(before - s.v, 22 * 1.9f * dt, 1e-4f) << "step " << i;
        } else if (before > -0.3f * 62 + 22 * dt) {
            EXPECT_NEAR(before - s.v, 22 * dt, 1e-4f) << "step " << i;
        }
    }
    EXPECT_FLOAT_EQ(s.v, -0.3f * 62);  // astern at 30 % of top speed, no further
}

TEST_F(MotionTest, AsternIsNotHelpedByTheWindAndSailsDownToTheTarget) {
    MotionWorld world;
    world.windDir = kPi;  // blowing towards the stern: running before it astern
    ShipAt s;
    Sail(s, 200, -0.3f, 0, 0.05f, world);
    EXPECT_FLOAT_EQ(s.v, -0.3f * 62);
    // Dropping sail from full speed slows at decel down to the new target.
    ShipAt f;
    f.v = 62;
    Sail(f, 1, 0.35f, 0, 0.5f);
    EXPECT_FLOAT_EQ(f.v, 62 - 22 * 0.5f);
    Sail(f, 10, 0.35f, 0, 0.5f);
    EXPECT_FLOAT_EQ(f.v, 0.35f * 62);
}

// ---- turning ------------------------------------------------------------------------------------------

TEST_F(MotionTest, TurningIsProportionalToWayAndNoneAtRest) {
    struct Case {
        float v, throttle, rudder, expectTurn;
    };
    const float dt = 0.1f;
    const std::vector<Case> cases = {
        {0, 0, 1, 0},                           // at rest the rudder does nothing
        {31, 0.5f, 1, 1.05f * 0.5f * dt},       // half speed: half rate, to starboard
        {62, 1, -1, -1.05f * dt},               // full speed: full rate, to port
        {62, 1, -3, -1.05f * dt},               // rudder clamped
        {-18.6f, -0.3f, 1, 1.05f * 0.3f * dt},  // astern turns by |v| too
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v);
        ShipAt s;
        s.h = 1;
        s.v = c.v;
        Sail(s, 1, c.throttle, c.rudder, dt);
        EXPECT_NEAR(s.h - 1, c.expectTurn, 1e-5f);
    }
    // The heading stays in [0, 2π) across the wrap.
    ShipAt s;
    s.h = 0.01f;
    s.v = 62;
    Sail(s, 1, 1, -1, 0.1f);
    EXPECT_NEAR(s.h, 2 * kPi + 0.01f - 0.105f, 1e-4f);
}

// The circle a ship runs at full rudder, measured by sailing it about (a half turn, as a ship comes
// about to leave a harbour): its breadth is the circle's diameter, the same at half and full sail
// (the turn rate grows with way); with the wind astern the ship runs faster than its top speed and
// the turn widens, never beyond TurnRadius.
TEST_F(MotionTest, TurnRadiusIsTheCircleSailedAtFullRudder) {
    const MotionClass line{34, 6, 11, 0.34f, 36};  // the ship of the line of the built-in table
    const float dt = 0.02f;
    auto breadth = [&](float throttle, const MotionWorld& world) {
        float x = 12000, y = 12000, h = 0, v = 0;
        for (int i = 0; i < 3000; ++i) Motion::Step(x, y, h, v, throttle, 0, dt, line, world);  // way on
        const float y0 = y;
        for (int i = 0; i < 100000 && (h < kPi || h > 1.5f * kPi); ++i)
            Motion::Step(x, y, h, v, throttle, 1, dt, line, world);
        return y - y0;  // across the heading it started on
    };
    const float calm = Motion::TurnRadius(line, WindFactors{1, 1, 1});
    EXPECT_NEAR(calm, 100, 1e-3f);
    EXPECT_NEAR(breadth(1, MotionWorld{}), 2 * calm, 2);
    EXPECT_NEAR(breadth(0.5f, MotionWorld{}), 2 * calm, 2);
    MotionWorld windy;
    windy.windDir = 0;  // astern at the start of the turn
    const float bound = Motion::TurnRadius(line, windy.wind);
    EXPECT_NEAR(bound, 34 * 1.18f / 0.34f, 1e-3f);
    const float gusty = breadth(1, windy);
    EXPECT_GT(gusty, 2 * calm + 2);
    EXPECT_LE(gusty, 2 * bound);
    EXPECT_EQ(Motion::TurnRadius({34, 6, 11, 0, 36}, WindFactors{}), 0) << "a ship that cannot turn";
}

TEST_F(MotionTest, MovesAlongTheHeadingAndStopsAtTheWorldEdge) {
    ShipAt s;
    s.h = kPi / 2;  // along +y
    s.v = 50;
    Sail(s, 1, 50.0f / 62, 0, 1);
    EXPECT_NEAR(s.x, 5000, 1e-3f);
    EXPECT_NEAR(s.y, 5050, 1e-3f);

    MotionWorld small;
    small.worldSize = 5020;
    ShipAt e;
    e.v = 50;
    Sail(e, 1, 50.0f / 62, 0, 1, small);
    EXPECT_FLOAT_EQ(e.x, 5020);
    EXPECT_FLOAT_EQ(e.v, 50) << "the edge is not land: no blocking";
}

TEST_F(MotionTest, LandBlocksOneAxisAndTheShipSlidesAlongTheOtherAt55Percent) {
    Land::Island island;
    island.cx = 1007;
    island.cy = 1060;
    island.radius = 60;
    island.portX = island.portY = -99999;  // no bay anywhere near
    island.blobs.push_back({1007, 1060, 40});
    Land land;
    land.islands.push_back(island);
    MotionWorld world;
    world.land = &land;

    // Heading 45° towards the island: the x move stays clear of it (pad 15), the y move would not.
    ShipAt s;
    s.x = 1000;
    s.y = 1000;
    s.h = kPi / 4;
    s.v = 10;
    const float keep = 10.0f / 62;  // throttle that holds 10
    Sail(s, 1, keep, 0, 1, world);
    EXPECT_NEAR(s.x, 1000 + 10 * std::cos(kPi / 4), 1e-3f);
    EXPECT_FLOAT_EQ(s.y, 1000);
    EXPECT_NEAR(s.v, 10 * 0.55f, 1e-4f);

    // Straight at it: only y moves, and y is blocked.
    ShipAt t;
    t.x = 1007;
    t.y = 1000;
    t.h = kPi / 2;
    t.v = 10;
    Sail(t, 1, keep, 0, 1, world);
    EXPECT_FLOAT_EQ(t.y, 1000);
    EXPECT_FLOAT_EQ(t.x, 1007);
    EXPECT_NEAR(t.v, 5.5f, 1e-4f);
    Sail(t, 1, 0.05f, 0, 0.1f, world);  // the next step starts from the damped speed
    EXPECT_NEAR(t.v, 5.5f - 2.2f, 1e-4f);

    // Nearly due north far out: the x move is too small to change x, which is no shore.
    ShipAt n;
    n.x = 20000;
    n.y = 1000;
    n.h = kPi / 2 + 5e-5f;
    n.v = 62;
    Sail(n, 1, 1, 0, 0.02f, world);
    EXPECT_FLOAT_EQ(n.v, 62);
    EXPECT_NEAR(n.y, 1000 + 62 * 0.02f, 1e-3f);

    // Away from the island nothing is blocked.
    ShipAt u;
    u.x = 1000;
    u.y = 1000;
    u.h = kPi + kPi / 4;
    u.v = 10;
    Sail(u, 1, keep, 0, 1, world);
    EXPECT_NEAR(u.v, 10, 1e-4f);
    EXPECT_LT(u.y, 1000);
}

// The land is the sea's, not the process's: the same step in two seas, one with an island in the
// way and one without, blocks the ship in the one and lets it sail on in the other.
TEST_F(MotionTest, EachSeaBlocksOnItsOwnLand) {
    Land rock, open;
    Land::Island island;
    island.cx = 1060;
    island.cy = 1000;
    island.radius = 50;
    island.portX = island.portY = -99999;
    island.blobs.push_back({1060, 1000, 40});
    rock.islands.push_back(island);
    MotionWorld a, b;
    a.land = &rock;
    b.land = &open;
    ShipAt inA{1000, 1000, 0, 10}, inB{1000, 1000, 0, 10};
    for (int i = 0; i < 50; ++i) {
        Sail(inA, 1, 10.0f / 62, 0, 0.1f, a);
        Sail(inB, 1, 10.0f / 62, 0, 0.1f, b);
    }
    EXPECT_LT(inA.x, 1060 - 40 - 15 + 0.01f) << "held off the island's shore by its pad";
    EXPECT_NEAR(inB.x, 1000 + 50 * 10 * 0.1f, 1e-2f) << "open water all the way";
    EXPECT_NEAR(inB.v, 10, 1e-4f);
}

// ---- wind ---------------------------------------------------------------------------------------------

TEST(WindMult, FactorsAroundTheCompass) {
    struct Case {
        float heading, wind, expected;
    };
    const WindFactors f;
    const std::vector<Case> cases = {
        {0, 0, 1.18f},                                       // running before it
        {kPi / 2, 0, 1.0f},                                  // across it
        {-kPi / 2, 0, 1.0f},                                 // across, other side
        {kPi, 0, 0.58f},                                     // into it
        {60 * Deg, 0, 1 + 0.5f * 0.18f},                     // broad reach
        {120 * Deg, 0, 1 - 0.5f * 0.42f},                    // close-hauled
        {0.1f, 2 * kPi - 0.1f, 1 + std::cos(0.2f) * 0.18f},  // across the wrap
        {3 * kPi, 0, 0.58f},                                 // more than a turn apart
        {1, 1 + 20 * kPi, 1.18f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(Motion::WindMult(c.heading, c.wind, f), c.expected, 1e-5f) << c.heading;
    const WindFactors custom{1.5f, 0.2f, 0.9f};
    EXPECT_NEAR(Motion::WindMult(0, 0, custom), 1.5f, 1e-6f);
    EXPECT_NEAR(Motion::WindMult(kPi, 0, custom), 0.2f, 1e-6f);
    EXPECT_NEAR(Motion::WindMult(kPi / 2, 0, custom), 0.9f, 1e-6f);
}

// ---- autopilot ----------------------------------------------------------------------------------------

TEST(Autopilot, SteersTowardsTheWaypointSlowsNearItAndHoldsStation) {
    struct Case {
        std::string name;
        float heading, bearing, dist, speed;
        float throttle, rudder;
    };
    const float e10 = 10 * Deg;
    const std::vector<Case> cases = {
        {"10° to port: port rudder", 0, -e10, 1000, 40, 1 - 0.55f * e10 / 1.2f, -2.2f * e10},
        {"10° to starboard: starboard rudder", 0, e10, 1000, 40, 1 - 0.55f * e10 / 1.2f, 2.2f * e10},
        {"dead ahead, far", 1, 1, 500, 40, 1, 0},
        {"dead ahead, 80 away: half throttle", 1, 1, 80, 40, 0.5f, 0},
        {"astern: hard over at 45 %", 0, kPi, 1000, 40, 0.45f, 1},
        {"across the wrap: a small starboard turn", 6.2f, 0.1f, 1000, 40,
         1 - 0.55f * (0.1f + 2 * kPi - 6.2f) / 1.2f, 2.2f * (0.1f + 2 * kPi - 6.2f)},
        {"arrived under way: brake astern", 0, 1, 30, 10, -0.3f, 0},
        {"arrived going astern: brake too", 0, 1, 30, -3, -0.3f, 0},
        {"arrived and slow: stop", 0, 1, 30, 2, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const float x = 3000, y = 4000;
        const float tx = x + std::cos(c.bearing) * c.dist, ty = y + std::sin(c.bearing) * c.dist;
        float throttle = 9, rudder = 9;
        Motion::Autopilot(x, y, c.heading, c.speed, tx, ty, throttle, rudder);
        EXPECT_NEAR(throttle, c.throttle, 1e-4f);
        EXPECT_NEAR(rudder, c.rudder, 1e-4f);
    }
}

TEST(Autopilot, DrivenByTheMotionModelItReachesTheWaypointAndStaysThere) {
    ShipAt s{1000, 1000, kPi, 0};  // facing away from the waypoint
    const float tx = 1600, ty = 1400;
    for (int i = 0; i < 50 * 120; ++i) {
        float throttle, rudder;
        Motion::Autopilot(s.x, s.y, s.h, s.v, tx, ty, throttle, rudder);
        Motion::Step(s.x, s.y, s.h, s.v, throttle, rudder, 0.02f, Sloop, MotionWorld{});
    }
    EXPECT_LT(std::hypot(s.x - tx, s.y - ty), Motion::ArriveRadius + 20);
    EXPECT_LE(std::fabs(s.v), Motion::StopSpeed);
}

// ---- angles and places --------------------------------------------------------------------------------

TEST(Angles, NormAngleAndShortestTurn) {
    const float two = 2 * kPi;
    struct Norm {
        float in, out;
    };
    for (const auto& c : std::vector<Norm>{
             {0, 0}, {-0.1f, two - 0.1f}, {7, 7 - two}, {two, 0}, {-1e-8f, 0}, {-3 * two - 1, two - 1}}) {
        const float r = Motion::NormAngle(c.in);
        EXPECT_NEAR(r, c.out, 1e-5f) << c.in;
        EXPECT_GE(r, 0);
        EXPECT_LT(r, two);
    }
    EXPECT_EQ(Motion::NormAngle(NAN), 0);

    struct Turn {
        float from, to, out;
    };
    for (const auto& c : std::vector<Turn>{{0.1f, 6.2f, 6.2f - two - 0.1f},
                                           {6.2f, 0.1f, 0.1f + two - 6.2f},
                                           {1, 2, 1},
                                           {2, 1, -1},
                                           {0, kPi - 0.01f, kPi - 0.01f},
                                           {0, kPi + 0.01f, -(kPi - 0.01f)},
                                           {0.5f, 0.5f + 4 * two, 0}})
        EXPECT_NEAR(Motion::ShortestTurn(c.from, c.to), c.out, 1e-4f) << c.from << " → " << c.to;
}

TEST(Angles, SafeWatersAreTheTrainingCircle) {
    EXPECT_TRUE(Motion::InSafeWaters(6000, 6000));
    EXPECT_TRUE(Motion::InSafeWaters(8000, 6000));  // on the edge
    EXPECT_TRUE(Motion::InSafeWaters(6000 + 1414, 6000 - 1414));
    EXPECT_FALSE(Motion::InSafeWaters(8001, 6000));
    EXPECT_FALSE(Motion::InSafeWaters(6000 + 1415, 6000 + 1415));
}

// ---- hull measures ------------------------------------------------------------------------------------

TEST(Collide, KeelIsTheHullLessHalfABeamAtEachEnd) {
    float ax, ay, bx, by, r;
    Collide::Keel(100, 200, kPi / 2, 20, 6, ax, ay, bx, by, r);
    EXPECT_NEAR(ax, 100, 1e-4f);
    EXPECT_NEAR(ay, 193, 1e-4f);
    EXPECT_NEAR(bx, 100, 1e-4f);
    EXPECT_NEAR(by, 207, 1e-4f);
    EXPECT_FLOAT_EQ(r, 3);
    Collide::Keel(100, 200, 0, 4, 6, ax, ay, bx, by, r);  // shorter than wide: a circle
    EXPECT_FLOAT_EQ(ax, 100);
    EXPECT_FLOAT_EQ(bx, 100);
}

TEST(Collide, SegmentDistances) {
    struct Case {
        std::string name;
        float ax, ay, bx, by, cx, cy, dx, dy, d2;
    };
    const std::vector<Case> cases = {
        {"parallel, side by side", 0, 0, 10, 0, 0, 3, 10, 3, 9},
        {"parallel, overlapping only in part", 0, 0, 10, 0, 8, 2, 20, 2, 4},
        {"crossing", 0, 0, 10, 10, 0, 10, 10, 0, 0},
        {"in line, end to end", 0, 0, 10, 0, 13, 0, 20, 0, 9},
        {"tee", 0, 0, 10, 0, 5, 4, 5, 12, 16},
        {"point to segment", 5, 5, 5, 5, 0, 0, 10, 0, 25},
        {"segment to point", 0, 0, 10, 0, 12, 0, 12, 0, 4},
        {"two points", 1, 1, 1, 1, 4, 5, 4, 5, 25},
        {"skew, closest at ends", 0, 0, 10, 0, 12, 1, 20, 9, 5},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(Collide::SegDist2(c.ax, c.ay, c.bx, c.by, c.cx, c.cy, c.dx, c.dy), c.d2, 1e-3f) << c.name;
        // The same pair the other way round.
        EXPECT_NEAR(Collide::SegDist2(c.cx, c.cy, c.dx, c.dy, c.ax, c.ay, c.bx, c.by), c.d2, 1e-3f) << c.name;
    }
}

TEST(Collide, HullGapBetweenCapsules) {
    // Side by side, 10 apart, beams 6: 4 of water.
    EXPECT_NEAR(Collide::HullGap(0, 0, 0, 20, 6, 0, 10, 0, 20, 6), 4, 1e-4f);
    // Bow to stern in line, 40 apart: keel ends at 7 and 33.
    EXPECT_NEAR(Collide::HullGap(0, 0, 0, 20, 6, 40, 0, 0, 20, 6), 20, 1e-4f);
    // Across the bow: the other keel stands 10 ahead, crossing our line.
    EXPECT_NEAR(Collide::HullGap(0, 0, 0, 20, 6, 17, 0, kPi / 2, 20, 6), 10 - 6, 1e-4f);
    // Overlapping: negative by the overlap.
    EXPECT_NEAR(Collide::HullGap(0, 0, 0, 20, 6, 0, 4, 0, 20, 6), -2, 1e-4f);
    EXPECT_FLOAT_EQ(Collide::RamDamping, 0.8f);
}

// Only a real, finite overlap pushes: every number that is no number, or overflows, fails the test,
// so the pushed hull never takes a NaN or an infinity. The server moves ships through this too.
TEST(Collide, PushOutMovesOnlyOnAFiniteOverlap) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case {
        std::string name;
        float x, ox, oy, oh, len1, beam2;
        bool pushed;
        float wantY;
    };
    const std::vector<Case> cases = {
        {"overlapping by 2", 0, 0, 4, 0, 20, 6, true, -2},
        {"the other at NaN", 0, nan, 4, 0, 20, 6, false, 0},
        {"the other at infinity", 0, 0, inf, 0, 20, 6, false, 0},
        {"the other's heading NaN", 0, 0, 4, nan, 20, 6, false, 0},
        {"the other far beyond the world", 0, 3e38f, 0, 0, 20, 6, false, 0},
        {"a length that is no number: no keel, a round hull", 0, 0, 4, 0, nan, 6, true, -2},
        {"an endless beam", 0, 0, 4, 0, 20, inf, false, 0},
        {"the own ship at NaN", nan, 0, 4, 0, 20, 6, false, 0},
        {"both far out, overlapping", 1e30f, 1e30f, 4, 0, 20, 6, true, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float x = c.x, y = 0, speed = 10;
        const bool pushed = Collide::PushOut(x, y, 0, speed, c.len1, 6, c.ox, c.oy, c.oh, 20, c.beam2);
        EXPECT_EQ(pushed, c.pushed);
        if (std::isfinite(c.x)) {
            EXPECT_EQ(x, c.x);
        }
        EXPECT_NEAR(y, c.wantY, 1e-3f);
        EXPECT_EQ(speed, 10);  // side by side: no way into the other
    }
}

}  // namespace
