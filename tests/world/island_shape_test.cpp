// Island terrain: heights at signed distances, terraces, the bay cut and its funnel, the town site,
// triangle colours and the mesh grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "world/island_shape.h"

namespace {

using Shape = IslandShape;

// One circle of r 1000 at the origin; a point (1000 - s, 0) has signed distance s.
const Shape::Circles kDisc = {{0, 0, 1000}};
const Shape::Bay kNoBay{};

float HeightAtSigned(float s, const Shape::Profile& p, const Shape::Bay& bay = kNoBay) {
    return Shape::Height(1000 - s, 0, kDisc, bay, p);
}

TEST(IslandShapeTest, HeightFollowsTheProfileAcrossTheCoast) {
    const Shape::Profile p = Shape::Default();
    struct Case {
        float s, h;
    } cases[] = {
        {0, 0}, {45, 4}, {20, 1.77778f}, {-20, -1.77778f}, {-45, -4}, {-90, -32}, {-135, -60}, {-500, -60},
    };
    for (const auto& c : cases) EXPECT_NEAR(HeightAtSigned(c.s, p), c.h, 1e-3) << "s = " << c.s;
}

TEST(IslandShapeTest, HeightWithoutHillsRisesToTheTerracedPlateau) {
    Shape::Profile p = Shape::Default();
    p.hill = 0;
    struct Case {
        float s, h;
    } cases[] = {
        {60, 5.15121f},  // on the slope, below one step: not terraced
        {115, 18},       // 22 on the slope stands on the tread at 2 × 9
        {185, 36},       // plateau 40 steps down to 4 × 9
        {600, 36},      {1000, 36},
    };
    for (const auto& c : cases) EXPECT_NEAR(HeightAtSigned(c.s, p), c.h, 1e-3) << "s = " << c.s;
}

TEST(IslandShapeTest, TerracesStandOnTreadsAndRampOverTheTopOfEachStep) {
    struct Case {
        float top, terrace, h;
    } cases[] = {
        {17, 9, 12.4444f},  // q 1.889: ramp 0.383 of the way from 9 to 18
        {15, 9, 15},        // under two steps the tread would be 9: left as it is
        {8, 9, 8},          // below one step
        {18, 9, 18},        // a whole number of steps
        {35.9f, 9, 35.4444f},
        {40, 9, 36},
        {40, 0, 40},  // terraces off
    };
    for (const auto& c : cases) {
        Shape::Profile p = Shape::Default();
        p.hill = 0;
        p.top = c.top;
        p.terrace = c.terrace;
        EXPECT_NEAR(HeightAtSigned(1000, p), c.h, 1e-3) << "top " << c.top;
    }
}

TEST(IslandShapeTest, HillsRiseTowardsCircleCentres) {
    Shape::Profile p = Shape::Default();
    p.terrace = 0;
    EXPECT_NEAR(HeightAtSigned(1000, p), 40 + 55, 1e-3);         // full hill at the centre
    EXPECT_NEAR(HeightAtSigned(500, p), 40 + 0.25f * 55, 1e-3);  // g = 0.5
}

TEST(IslandShapeTest, NoCirclesIsTheSeaFloor) {
    EXPECT_EQ(Shape::Depth(3, 4, {}), -1e9f);
    EXPECT_NEAR(Shape::Height(3, 4, {}, kNoBay, Shape::Default()), -60, 1e-4);
    Shape::Profile p = Shape::Default();
    EXPECT_EQ(Shape::Mesh({}, kNoBay, p).Triangles(), 0);
}

TEST(IslandShapeTest, DepthIsTheDeepestCircle) {
    const Shape::Circles two = {{0, 0, 100}, {150, 0, 100}};
    EXPECT_FLOAT_EQ(Shape::Depth(0, 0, two), 100);
    EXPECT_FLOAT_EQ(Shape::Depth(120, 0, two), 70);  // 80 inside the first, 70 inside the second
    EXPECT_FLOAT_EQ(Shape::Depth(75, 0, two), 25);
    EXPECT_FLOAT_EQ(Shape::Depth(-300, 0, two), -200);
}

// A bay cut into the disc from (600, 0), opening east.
const Shape::Bay kBay{600, 0, 0, 0.3f, 700};

TEST(IslandShapeTest, BayFunnelWidensTowardsTheApex) {
    struct Case {
        float d, angle;
        bool in;
    } cases[] = {
        {700, 0, true},                            // exactly the length, on the axis
        {700.5f, 0, false},                        // beyond the outer end
        {699, 0.299f, true},                       // near the outer end the half-angle is 0.3
        {699, 0.31f, false}, {350, 0.46f, true},   // halfway: 0.3 × 1.55 = 0.465
        {350, 0.47f, false}, {5, 0.625f, true},    // near the apex: up to 2.1 × 0.3
        {5, 0.64f, false},   {350, -0.46f, true},  // both sides
        {100, 3.1f, false},                        // behind the apex
    };
    for (const auto& c : cases) {
        const float x = kBay.x + c.d * std::cos(c.angle), y = kBay.y + c.d * std::sin(c.angle);
        EXPECT_EQ(Shape::InBay(kBay, x, y), c.in) << "d " << c.d << " angle " << c.angle;
    }
    // Slack: the distance to the nearest side (angle × distance) or the outer end.
    EXPECT_NEAR(Shape::BaySlack(kBay, 950, 0), 0.465f * 350, 1e-2);
    EXPECT_NEAR(Shape::BaySlack(kBay, 1250, 0), 50, 1e-2);
    EXPECT_LT(Shape::BaySlack(kBay, 600, 300), 0);
    // A bay of no length cuts nothing (and never divides by its length).
    EXPECT_FALSE(Shape::InBay(Shape::Bay{600, 0, 0, 0.3f, 0}, 600, 0));
}

// The land is the disc less the bay: the signed distance is the nearer of the coast and the bay's
// side, so the channel stays deep where it crosses the coast (no bar) and the land beside the bay
// rises from a shore of its own (no wall). Its sign is the land model's.
TEST(IslandShapeTest, BayWaterDeepensFromItsSidesAndLandRisesFromThem) {
    const Shape::Profile p = Shape::Default();
    // On the axis the water's depth follows the slack to the bay's sides.
    for (float x : {650.0f, 800.0f, 1000.0f, 1100.0f})
        EXPECT_FLOAT_EQ(Shape::Signed(x, 0, kDisc, kBay, 0),
                        std::min(Shape::Depth(x, 0, kDisc), -Shape::BaySlack(kBay, x, 0)))
            << x;
    // Where the bay crosses the coast (400 from the apex, slack 176.6) it is as deep as the open sea.
    EXPECT_NEAR(Shape::Signed(1000, 0, kDisc, kBay, 0), -0.3f * (1 + 1.1f * (3.0f / 7)) * 400, 1e-2);
    EXPECT_FLOAT_EQ(Shape::Height(1000, 0, kDisc, kBay, p), -p.seabed);
    // Just outside the funnel's side, far inland: a shore, not a cliff.
    const float edge = 0.3f * (1 + 1.1f * (1 - 300.0f / 700)) + 0.02f;  // 6 beyond the side
    const float ex = 600 + 300 * std::cos(edge), ey = 300 * std::sin(edge);
    ASSERT_GT(Shape::Depth(ex, ey, kDisc), 100);
    EXPECT_NEAR(Shape::Signed(ex, ey, kDisc, kBay, 0), 6, 0.1f);
    EXPECT_LT(Shape::Height(ex, ey, kDisc, kBay, p), p.lip);
    // Far from the bay the coast alone counts; behind the apex it is land.
    EXPECT_FLOAT_EQ(Shape::Signed(-700, 300, kDisc, kBay, 0), Shape::Depth(-700, 300, kDisc));
    EXPECT_GT(Shape::Signed(500, 0, kDisc, kBay, 0), 0);
    // Land exactly where the land model has land: in the circles and outside the bay.
    for (float y = -900; y <= 900; y += 37)
        for (float x = -900; x <= 1300; x += 41) {
            const bool land = Shape::Depth(x, y, kDisc) > 0 && !Shape::InBay(kBay, x, y);
            EXPECT_EQ(Shape::Signed(x, y, kDisc, kBay, 0) > 0, land) << x << ", " << y;
        }
}

TEST(IslandShapeTest, SoftBayRoundsOnlyWhereCoastAndSideMeet) {
    const float soft = 10;
    for (float y = -500; y <= 500; y += 23)
        for (float x = 500; x <= 1200; x += 19) {
            const float sharp = Shape::Signed(x, y, kDisc, kBay, 0);
            const float round = Shape::Signed(x, y, kDisc, kBay, soft);
            const float gap = std::fabs(Shape::Depth(x, y, kDisc) + Shape::BaySlack(kBay, x, y));
            EXPECT_LE(round, sharp) << x << ", " << y;
            EXPECT_GE(round, sharp - soft / 4 - 1e-3f) << x << ", " << y;
            if (gap >= soft) {
                EXPECT_FLOAT_EQ(round, sharp) << x << ", " << y;
            }
        }
}

TEST(IslandShapeTest, TownSiteIsFlattenedToItsCentreHeight) {
    const Shape::Profile p = Shape::Default();
    const Shape::Profile t = Shape::WithTown(p, 300, 0, 212.75f, kDisc, kNoBay);
    EXPECT_FLOAT_EQ(t.townX, 300);
    EXPECT_FLOAT_EQ(t.townR, 212.75f);
    EXPECT_FLOAT_EQ(t.townH, Shape::Height(300, 0, kDisc, kNoBay, p));
    EXPECT_FLOAT_EQ(Shape::Height(300, 0, kDisc, kNoBay, t), t.townH);
    // Inside the site the ground comes closer to the town's height; outside it nothing changes.
    for (float x : {200.0f, 400.0f, 300.0f + 150})
        EXPECT_LT(std::fabs(Shape::Height(x, 0, kDisc, kNoBay, t) - t.townH),
                  std::fabs(Shape::Height(x, 0, kDisc, kNoBay, p) - t.townH))
            << x;
    EXPECT_FLOAT_EQ(Shape::Height(0, 0, kDisc, kNoBay, t), Shape::Height(0, 0, kDisc, kNoBay, p));
    // Near the shore (signed distance under the beach width) the site has no say.
    const Shape::Profile shore = Shape::WithTown(p, 980, 0, 212.75f, kDisc, kNoBay);
    EXPECT_FLOAT_EQ(Shape::Height(970, 0, kDisc, kNoBay, shore), Shape::Height(970, 0, kDisc, kNoBay, p));
}

TEST(IslandShapeTest, TriangleColourComesFromItsCorners) {
    const Shape::Profile p = Shape::Default();
    struct Case {
        float a, b, c;
        int slot;
    } cases[] = {
        {4, 4.9f, 6, 1},                       // highest corner not below 5: grass
        {4, 4.9f, 4.99f, 0},                   // all below 5: sand
        {-60, -30, 4.9f, 0}, {74, 74, 75, 2},  // mean above 74: rock
        {70, 74, 78, 1},                       // mean exactly 74: grass
        {80, 80, 4.99f, 1},                    // a high corner is not enough
    };
    for (const auto& c : cases) {
        Shape::Grid g;
        g.x.resize(3), g.y.resize(3), g.h.resize(3), g.slot.resize(1);
        int corner = 0, tri = 0;
        Shape::Face(g, corner, tri, p, {0, 0, c.a}, {1, 0, c.b}, {1, 1, c.c});
        EXPECT_EQ(corner, 3);
        EXPECT_EQ(tri, 1);
        EXPECT_EQ(g.slot[0], c.slot) << c.a << " " << c.b << " " << c.c;
        EXPECT_EQ(g.h[2], c.c);
    }
}

TEST(IslandShapeTest, CellsOnTheDeepFloorAreDropped) {
    const float floorAt = 60 * -0.95f;
    struct Case {
        float h[4];
        bool alive;
    } cases[] = {
        {{-57.1f, -57.1f, -57.1f, -57.1f}, false},
        {{-57, -57, -57, -57}, false},  // on the floor line is not above it
        {{-57.1f, -57.1f, -57.1f, -56.9f}, true},
        {{-60, 3, -60, -60}, true},
    };
    for (const auto& c : cases) {
        const std::vector<float> heights(c.h, c.h + 4);
        EXPECT_EQ(Shape::Alive(heights, 1, 0, 0, floorAt), c.alive);
    }
    // Column i, row j: in a 2 × 1 grid the second cell's corners are 1, 2, 4, 5.
    const std::vector<float> wide = {-60, -60, 1, -60, -60, -60};
    EXPECT_TRUE(Shape::Alive(wide, 2, 1, 0, floorAt));
    const std::vector<float> left = {1, -60, -60, -60, -60, -60};
    EXPECT_FALSE(Shape::Alive(left, 2, 1, 0, floorAt));
}

TEST(IslandShapeTest, MeshGridCoversTheCirclesWithTheShelfMargin) {
    const Shape::Circles two = {{0, 0, 500}, {1500, 0, 500}};
    Shape::Profile p = Shape::Default();
    const Shape::Grid g = Shape::Mesh(two, kNoBay, p);
    EXPECT_FLOAT_EQ(g.minX, -590);
    EXPECT_FLOAT_EQ(g.minY, -590);
    EXPECT_NEAR(g.cell, 2680.0f / 60, 1e-3);
    EXPECT_FLOAT_EQ(p.soft, g.cell);  // the mesher softens the bay by one cell
    EXPECT_EQ(g.nx, 60);
    EXPECT_EQ(g.ny, 27);  // ceil(1180 / 44.67)
    // Some corner cells lie on the deep floor and are dropped; the rest give two triangles each.
    ASSERT_GT(g.Triangles(), 0);
    EXPECT_LT(g.Triangles(), 2 * g.nx * g.ny);
    EXPECT_EQ(g.x.size(), static_cast<size_t>(g.Triangles()) * 3);
    // Corners sit on the lattice and carry the profile's heights (with the softened bay).
    for (size_t k = 0; k < g.x.size(); k += 97) {
        const float col = (g.x[k] - g.minX) / g.cell, row = (g.y[k] - g.minY) / g.cell;
        EXPECT_NEAR(col, std::round(col), 1e-3);
        EXPECT_NEAR(row, std::round(row), 1e-3);
        EXPECT_NEAR(g.h[k], Shape::Height(g.x[k], g.y[k], two, kNoBay, p), 1e-3);
    }
    // Every kept cell (two triangles, six corners covering its four) has a corner above the floor.
    for (size_t cell = 0; cell < g.h.size(); cell += 6) {
        bool above = false;
        for (size_t k = cell; k < cell + 6; ++k) above = above || g.h[k] > -57;
        EXPECT_TRUE(above) << cell / 6;
    }
}

TEST(IslandShapeTest, MeshFacesPointUpInTheScene) {
    Shape::Profile p = Shape::Default();
    const Shape::Grid g = Shape::Mesh(kDisc, kBay, p);
    ASSERT_GT(g.Triangles(), 0);
    for (int t = 0; t < g.Triangles(); t += 13) {
        // Scene (x, h, -y); the engine's front faces have cross(b - a, c - a) pointing out.
        const glm::vec3 a(g.x[3 * t], g.h[3 * t], -g.y[3 * t]),
            b(g.x[3 * t + 1], g.h[3 * t + 1], -g.y[3 * t + 1]),
            c(g.x[3 * t + 2], g.h[3 * t + 2], -g.y[3 * t + 2]);
        EXPECT_GT(glm::cross(b - a, c - a).y, 0) << t;
    }
}

}  // namespace
