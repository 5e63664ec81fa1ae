// The land model: bay funnels, padded shores, bays cutting other islands, sliding along a shore.
#include <gtest/gtest.h>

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

}  // namespace
