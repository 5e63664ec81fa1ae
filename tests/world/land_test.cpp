// The land model: bay funnels, padded shores, bays cutting other islands, sliding along a shore.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "world/land.h"

namespace {

// Island A: one blob r 300 at (1000, 1000) inside a bounding circle of 400, its bay opening east from
// the port point at (1200, 1000), through its eastern rim. Island B, east of it: its bay opens west, towards
// A.
class LandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        land.bayLength = 1000;
        Land::Island a;
        a.portId = 1;
        a.cx = 1000, a.cy = 1000, a.radius = 400;
        a.bayAngle = 0, a.bayHalfWidth = 0.3f;
        a.portX = 1200, a.portY = 1000;
        a.blobs = {{1000, 1000, 300}};
        land.islands = {a};
    }
    void AddIslandB() {
        Land::Island b;
        b.portId = 2;
        b.cx = 2600, b.cy = 1000, b.radius = 500;
        b.bayAngle = 3.1415927f, b.bayHalfWidth = 0.3f;
        b.portX = 1500, b.portY = 1000;  // a long bay reaching west into A
        b.blobs = {{2600, 1000, 400}};
        land.islands.push_back(b);
    }
    Land land;
};

TEST_F(LandTest, BayIsAFunnelFromThePortOutToSea) {
    const Land::Island& a = land.islands[0];
    struct Case {
        float x, y;
        bool in;
    } cases[] = {
        {2200, 1000, true},                                   // exactly BayLength out, on the axis
        {2200.5f, 1000, false},                               // a little farther
        {1200 + 10 * 0.8139f, 1000 + 10 * 0.5810f, true},     // 0.62 rad at d 10 (limit 0.627, near 2.1×)
        {1200 + 10 * 0.8021f, 1000 + 10 * 0.5972f, false},    // 0.64 rad at d 10
        {1200 + 500 * 0.8961f, 1000 + 500 * 0.4439f, true},   // 0.46 rad at d 500 (limit 0.465)
        {1200 + 500 * 0.8916f, 1000 + 500 * 0.4529f, false},  // 0.47 rad at d 500
        {1200 + 900 * 0.9553f, 1000 - 900 * 0.2955f, true},  // below the axis: 0.3 rad at d 900 (limit 0.333)
        {1200 - 100, 1000, false},                           // behind the port point, into the island
    };
    for (const auto& c : cases) EXPECT_EQ(land.InBay(a, c.x, c.y), c.in) << c.x << ", " << c.y;
}

TEST_F(LandTest, BayAngleWrapsAcrossPi) {
    Land::Island a = land.islands[0];
    a.bayAngle = 3.1f;  // opening west, just short of pi
    // A point at atan2 = -3.1 is 0.083 rad from the axis after wrapping, not 6.2.
    EXPECT_TRUE(land.InBay(a, 1200 + 500 * -0.99913f, 1000 + 500 * -0.04158f));
    a.bayAngle = -3.1f + 6.2831855f * 2;  // the same axis, two turns on
    EXPECT_TRUE(land.InBay(a, 1200 + 500 * -0.99913f, 1000 + 500 * -0.04158f));
}

TEST_F(LandTest, PadGrowsTheShore) {
    struct Case {
        float x, y, pad;
        bool land;
    } cases[] = {
        {1000, 1000, 0, true},     // the centre
        {1000, 1299, 0, true},     // just inside the rim (north, away from the bay)
        {1000, 1300, 0, false},    // on the rim: not strictly inside
        {1000, 1304, 5, true},     // 4 outside the rim with pad 5
        {1000, 1305, 5, false},    // exactly r + pad from the centre
        {1000, 700 - 4, 5, true},  // south side too
        {5000, 5000, 50, false},   // open sea
    };
    for (const auto& c : cases) EXPECT_EQ(land.IsLand(c.x, c.y, c.pad), c.land) << c.x << ", " << c.y;
}

TEST_F(LandTest, BayCutsTheIslandItBelongsToAndOthers) {
    EXPECT_FALSE(land.IsLand(1250, 1000, 0));  // A's own bay cuts its rim
    EXPECT_TRUE(land.IsLand(1100, 1200, 0));   // beside it is land
    AddIslandB();
    // B's bay reaches 1000 units west from (1500, 1000): the middle of A becomes water.
    EXPECT_FALSE(land.IsLand(1000, 1000, 0));
    EXPECT_FALSE(land.IsLand(800, 1000, 0));
    EXPECT_TRUE(land.IsLand(1000, 1250, 0));  // outside both funnels
    EXPECT_TRUE(land.IsLand(2800, 1000, 0));  // B's land behind its port point
}

TEST_F(LandTest, BlobsOutsideTheBoundingCircleAreNotSeen) {
    // The bounding circle is the island's reach: a blob poking out of it is not land there.
    land.islands[0].blobs.push_back({1000, 1800, 100});
    EXPECT_FALSE(land.IsLand(1000, 1800, 0));
    land.islands[0].radius = 1000;
    EXPECT_TRUE(land.IsLand(1000, 1800, 0));
}

TEST_F(LandTest, NoWorldIsAllWater) {
    const Land none;
    EXPECT_FALSE(none.IsLand(1000, 1000, 100));
    EXPECT_EQ(none.MoveWithLand(1000, 1000, 3, 4, 10), glm::vec2(1003, 1004));
}

TEST_F(LandTest, MoveSlidesAlongTheShoreOneAxisAtATime) {
    struct Case {
        glm::vec2 from, step, to;
    } cases[] = {
        {{670, 1000}, {40, 5}, {670, 1005}},     // x would end on land, y moves
        {{1000, 670}, {5, 40}, {1005, 670}},     // y would end on land, x moves
        {{600, 600}, {10, 10}, {610, 610}},      // open water both ways
        {{690, 1000}, {20, 0}, {690, 1000}},     // straight at the shore: blocked
        {{1280, 1000}, {-20, 0}, {1260, 1000}},  // up the bay channel, inside the rim
        // y is tested from the new x: free from the old one, land from the new.
        {{700, 1290}, {200, -10}, {900, 1290}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(land.MoveWithLand(c.from.x, c.from.y, c.step.x, c.step.y, 0), c.to)
            << c.from.x << ", " << c.from.y;
}

// A sea of many islands as a world makes them, some crowding each other, some past the sea's edges, one
// without a port (its bay point at the origin).
Land ManyIslands(std::mt19937& rng) {
    std::uniform_real_distribution<float> u(0, 1);
    Land land;
    land.bayLength = 1000;
    for (int k = 0; k < 30; ++k) {
        Land::Island i;
        i.portId = k + 1;
        i.cx = -1000 + u(rng) * 27000, i.cy = -1000 + u(rng) * 27000;
        i.radius = 300 + u(rng) * 1200;
        i.bayAngle = (u(rng) - 0.5f) * 14;  // some turns past ±π
        i.bayHalfWidth = 0.1f + u(rng) * 0.4f;
        if (k != 7) {
            i.portX = i.cx + std::cos(i.bayAngle) * i.radius * 0.6f;
            i.portY = i.cy + std::sin(i.bayAngle) * i.radius * 0.6f;
        }
        for (int b = 0; b < 12; ++b) {
            const float a = u(rng) * 6.2832f, d = u(rng) * i.radius * 1.1f;  // a few poke out of the reach
            i.blobs.push_back({i.cx + std::cos(a) * d, i.cy + std::sin(a) * d, 50 + u(rng) * 350});
        }
        land.islands.push_back(i);
    }
    return land;
}

// Places that try the index hardest: anywhere, on a blob's padded rim, on an island's reach, on a
// bay's mouth and sides, around the origin, and places that are no number.
std::pair<float, float> Probe(const Land& land, float pad, int n, std::mt19937& rng) {
    std::uniform_real_distribution<float> u(0, 1);
    const float nudge[] = {0, 0.001f, -0.001f, 0.5f, -0.5f, 3};
    const float e = nudge[rng() % 6];
    const Land::Island& i = land.islands[rng() % land.islands.size()];
    const float a = u(rng) * 6.2832f;
    switch (n % 7) {
        case 0:
            return {-3000 + u(rng) * 31000, -3000 + u(rng) * 31000};
        case 1: {
            const Land::Blob& b = i.blobs[rng() % i.blobs.size()];
            return {b.x + std::cos(a) * (b.r + pad + e), b.y + std::sin(a) * (b.r + pad + e)};
        }
        case 2:
            return {i.cx + std::cos(a) * (i.radius + pad + e), i.cy + std::sin(a) * (i.radius + pad + e)};
        case 3:
            return {i.portX + std::cos(a) * (land.bayLength + e),
                    i.portY + std::sin(a) * (land.bayLength + e)};
        case 4: {
            const float d = u(rng) * land.bayLength,
                        side = i.bayAngle +
                               (rng() % 2 ? 1 : -1) * i.bayHalfWidth * (1 + 1.1f * (1 - d / land.bayLength));
            return {i.portX + std::cos(side) * d, i.portY + std::sin(side) * d};
        }
        case 5:
            return {(u(rng) - 0.5f) * 2500, (u(rng) - 0.5f) * 2500};
        default: {
            const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 1e30f,
                                 -1e30f,
                                 12000};
            return {odd[rng() % 6], odd[rng() % 6]};
        }
    }
}

TEST(LandIndex, AnswersAsReadingEveryIsland) {
    std::mt19937 rng(5);
    for (int sea = 0; sea < 4; ++sea) {
        SCOPED_TRACE("sea " + std::to_string(sea));
        Land indexed = ManyIslands(rng);
        if (sea == 3) indexed.bayLength = 2500;  // long bays reaching over other islands
        const Land plain = indexed;
        indexed.Index(256);
        ASSERT_TRUE(indexed.Indexed());
        ASSERT_FALSE(plain.Indexed());
        int land = 0, water = 0;
        // Pads within the index, on its edge and past it, and ones it does not take.
        for (const float pad :
             {0.f, 3.f, 17.5f, 45.f, 256.f, 256.01f, 400.f, -5.f, std::numeric_limits<float>::quiet_NaN()})
            for (int n = 0; n < 6000; ++n) {
                const auto [x, y] = Probe(plain, std::isfinite(pad) ? std::fabs(pad) : 0, n, rng);
                const bool want = plain.IsLand(x, y, pad);
                ASSERT_EQ(indexed.IsLand(x, y, pad), want) << x << ", " << y << " pad " << pad;
                ++(want ? land : water);
            }
        EXPECT_GT(land, 5000);  // the probes found both
        EXPECT_GT(water, 5000);
    }
}

TEST(LandIndex, LeftBehindByAChangeOfTheIslands) {
    std::mt19937 rng(9);
    Land land = ManyIslands(rng);
    land.Index(100);
    // An island more than the index was made for: read in full, so its land is land.
    Land::Island extra;
    extra.cx = extra.cy = 30000, extra.radius = 500;
    extra.blobs = {{30000, 30000, 400}};
    land.islands.push_back(extra);
    EXPECT_TRUE(land.IsLand(30000, 30000, 0));
    // A copy may be changed apart from the original, so it keeps no index of its own.
    land.Index(100);
    Land copy = land;
    EXPECT_FALSE(copy.Indexed());
    copy.islands.back().cx = copy.islands.back().cy = 40000;
    copy.islands.back().blobs = {{40000, 40000, 400}};
    EXPECT_TRUE(copy.IsLand(40000, 40000, 0));
    EXPECT_FALSE(copy.IsLand(30000, 30000, 0));
    EXPECT_TRUE(land.IsLand(30000, 30000, 0));
}

}  // namespace
