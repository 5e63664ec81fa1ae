// The sea: the four-wave field, the grid and its anchor, the end-of-frame step, the game-side
// queries, the floating components and the far sea.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "platform/camera.h"
#include "platform/components.h"
#include "platform/log.h"
#include "platform/material.h"
#include "platform/scene.h"
#include "platform/shader.h"
#include "platform/time.h"
#include "world/sea/floating.h"
#include "world/sea/sea_mesh.h"
#include "world/sea/wave.h"
#include "world/world_builder.h"

namespace {

using plat::Camera;
using plat::GameObject;
using plat::Scene;
using plat::Time;

// Returns four parts by value. The array starts zeroed, so anything Wave::Build leaves unwritten
// reads as 0 in the checks instead of as stray memory.
std::array<Wave::Part, 4> Built(float wind) {
    std::array<Wave::Part, 4> p{};
    Wave::Build(p, wind);
    return p;
}

// ---- the wave field -------------------------------------------------------------------------------

TEST(Wave, BuildTurnsEveryPartWithTheWind) {
    // With wind 0 the first part points along +x (1, 0), which fixes its spread at 0. The loop
    // then reads the other directions back from dx and dy with atan2.
    const auto calm = Built(0);
    EXPECT_FLOAT_EQ(calm[0].dx, 1);
    EXPECT_FLOAT_EQ(calm[0].dy, 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(calm[i].length, Wave::Lengths[i]);
        EXPECT_FLOAT_EQ(calm[i].height, Wave::Heights[i]);
        EXPECT_NEAR(std::atan2(calm[i].dy, calm[i].dx), Wave::Spread[i], 1e-6);
    }
    const auto turned = Built(1.3f);
    for (int i = 0; i < 4; ++i) {
        // atan2 answers within ±π, so this plain comparison holds only while spread plus 1.3 stays
        // inside that range. A much stronger turn here would need wrapping first.
        EXPECT_NEAR(std::atan2(turned[i].dy, turned[i].dx), Wave::Spread[i] + 1.3, 1e-6) << i;
        EXPECT_NEAR(std::hypot(turned[i].dx, turned[i].dy), 1, 1e-6);
    }
}

TEST(Wave, BuildFillsNoMoreThanItIsGivenOrThanFourParts) {
    // Two spare slots beyond the four real parts start at zero, so a length of 0 afterwards shows
    // that Build did not touch them.
    std::array<Wave::Part, 6> six{};
    Wave::Build(six, 0);
    EXPECT_FLOAT_EQ(six[3].length, 9);
    EXPECT_EQ(six[4].length, 0);
    EXPECT_EQ(six[5].length, 0);
    std::array<Wave::Part, 2> two{};
    Wave::Build(two, 0);  // no write past the end
    EXPECT_FLOAT_EQ(two[1].length, 31);
    // Extra parts never join the sum: six parts give the same surface as four.
    const auto four = Built(0);
    EXPECT_FLOAT_EQ(Wave::Height(six, 7, 3, 2), Wave::Height(four, 7, 3, 2));
}

// Values worked out by hand (double precision) from the table of lengths, heights and spreads.
TEST(Wave, HeightAndSlopeMatchHandValues) {
    struct Case {
        float wind, x, y, t, h, gx, gy;
    };
    // The first row isolates the slope: at x, y and t of 0 the height is 0 while the gradient is
    // at its sum of k·height·direction. The later rows add distance, time and negative winds,
    // where an error in the phase would show.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0.216954f, 0.042749f},  // sum of k·height·direction
        {0, 10, 0, 0, 0.785021f, -0.061574f, -0.002339f},
        {0, 0, 0, 2.5f, 0.100443f, -0.068870f, 0.021594f},
        {0.3f, -12.5f, 40, 7.25f, 0.541406f, 0.101818f, 0.040752f},
        {-2.0f, 1234.5f, -987.25f, 61.0f, -0.431725f, -0.034111f, -0.068795f},
        {1.2f, 5, 5, 0.5f, 0.899582f, -0.017030f, -0.054132f},
    };
    for (const Case& c : cases) {
        const auto p = Built(c.wind);
        // The 9s are deliberately wrong starting values. A Slope that added to its outputs, or
        // left one unwritten, would miss the expected numbers.
        float gx = 9, gy = 9;
        Wave::Slope(p, c.x, c.y, c.t, gx, gy);
        SCOPED_TRACE(testing::Message() << "wind " << c.wind << " at " << c.x << "," << c.y << " t " << c.t);
        EXPECT_NEAR(Wave::Height(p, c.x, c.y, c.t), c.h, 2e-5);
        EXPECT_NEAR(gx, c.gx, 2e-5);
        EXPECT_NEAR(gy, c.gy, 2e-5);
    }
}

TEST(Wave, SlopeIsTheGradientOfHeight) {
    const auto p = Built(0.7f);
    // Each vec3 packs x, y and time, so q.z below is the moment and not a height.
    for (const glm::vec3 q : {glm::vec3(3, -8, 1), glm::vec3(-40, 22, 9.5f), glm::vec3(100, 100, 30)}) {
        const float e = 0.01f;
        // Central difference: the heights 0.01 either side of the point, divided by the 0.02
        // between them. The step is a compromise, as a smaller one would magnify float rounding in
        // the heights; the 2e-3 tolerance leaves room for both errors.
        const double nx =
            (Wave::Height(p, q.x + e, q.y, q.z) - Wave::Height(p, q.x - e, q.y, q.z)) / (2.0 * e);
        const double ny =
            (Wave::Height(p, q.x, q.y + e, q.z) - Wave::Height(p, q.x, q.y - e, q.z)) / (2.0 * e);
        float gx, gy;
        Wave::Slope(p, q.x, q.y, q.z, gx, gy);
        EXPECT_NEAR(gx, nx, 2e-3) << q.x << "," << q.y;
        EXPECT_NEAR(gy, ny, 2e-3) << q.x << "," << q.y;
    }
}

// ---- the grid ------------------------------------------------------------------------------------

TEST(SeaGrid, RingRadiiGrowGeometrically) {
    const auto r = SeaMesh::Radii(2.6f, 96, 1.055f);
    // 96 rings give 97 radii because the centre counts as radius 0. The first ring is 2.6 wide and
    // each next one 1.055 times wider, so r[2] is 2.6 + 2.743 = 5.343.
    ASSERT_EQ(r.size(), 97u);
    EXPECT_EQ(r[0], 0);
    EXPECT_FLOAT_EQ(r[1], 2.6f);
    EXPECT_NEAR(r[2], 5.343, 1e-4);
    EXPECT_NEAR(r[10], 33.476, 1e-2);
    EXPECT_NEAR(r[48], 570.36, 0.05);
    EXPECT_NEAR(r[96], 8022.2, 1.0);
    // Starts at 2 because the ratio of two neighbouring ring widths needs three radii.
    for (size_t i = 2; i < r.size(); ++i)
        EXPECT_NEAR((r[i] - r[i - 1]) / (r[i - 1] - r[i - 2]), 1.055, 1e-4) << i;
}

TEST(SeaGrid, AnchorStepsInWholeRingWidthsWithHalvesToEven) {
    struct Case {
        float near, cam, want;
    };
    // The camera coordinate is divided by the ring width, rounded and multiplied back. With near
    // 2, camera 3 gives 1.5, which goes to 2 and so to 4, while camera 5 gives 2.5, which also
    // goes to 2 and to 4. With near 2.6, camera 4.0 gives 1.54, so 2 rings or 5.2.
    const Case cases[] = {
        {2, 3, 4},          {2, 5, 4},          {2, 5.1f, 6},         {2, 4.9f, 4}, {2, 1, 0},
        {2, -1, 0},         {2, -3, -4},        {2, -5, -4},          {2, 7, 8},    {2, 0, 0},
        {2.6f, 3.8f, 2.6f}, {2.6f, 4.0f, 5.2f}, {2.6f, -1000, -1001},
    };
    for (const Case& c : cases) {
        // The second coordinate gets the negated camera value. Rounding halves to even is
        // symmetric about zero, so its expected result is simply the negated one, and both axes
        // are tested from one table.
        const glm::vec2 a = SeaMesh::AnchorFor(c.near, c.cam, -c.cam);
        EXPECT_NEAR(a.x, c.want, 1e-3) << "near " << c.near << " camera " << c.cam;
        EXPECT_NEAR(a.y, -c.want, 1e-3) << "near " << c.near << " camera z " << -c.cam;
    }
}

// ---- the sea object in a scene ---------------------------------------------------------------------

class SeaScene : public ::testing::Test {
  protected:
    // The sea keeps its wind, parts, clock and ready flag in statics that outlive a test. They are
    // saved here and then reset, so each test begins with no sea, and TearDown puts the saved
    // values back.
    void SetUp() override {
        scene.Clear();
        Time::SetManual(true);
        Time::ResetScene();
        wind = SeaMesh::WindAngle;
        parts = SeaMesh::Parts;
        waveTime = SeaMesh::WaveTime;
        ready = SeaMesh::ready;
        SeaMesh::WindAngle = 0;
        SeaMesh::Parts = {};
        SeaMesh::WaveTime = 0;
        SeaMesh::ready = false;
        // The sink captures this fixture, so it must not stay installed after the test; TearDown
        // replaces it before anything else.
        plat::log::SetSink([this](plat::log::Level l, const std::string& line) {
            std::lock_guard<std::mutex> g(mutex);
            lines.push_back({l, line});
        });
    }
    void TearDown() override {
        plat::log::SetSink({});
        // The scene is cleared before the statics are restored, so the saved values are the last
        // ones written, whatever the objects do as they go.
        scene.Clear();
        SeaMesh::WindAngle = wind;
        SeaMesh::Parts = parts;
        SeaMesh::WaveTime = waveTime;
        SeaMesh::ready = ready;
        Time::SetManual(false);
        Time::ResetScene();
    }

    // A sea object with a preset material (no shader needed to test the logic).
    SeaMesh* MakeSea(float nearWidth = 2.6f, int rings = 96) {
        // The filter and renderer are added before SeaMesh, and near, rings and material are set
        // before the first Frame. The grid is built when the component starts, so values set later
        // would come too late for it.
        GameObject* o = scene.CreateObject("Море");
        o->AddComponent<plat::MeshFilter>();
        o->AddComponent<plat::MeshRenderer>();
        auto* s = o->AddComponent<SeaMesh>();
        s->near = nearWidth;
        s->rings = rings;
        s->material = plat::Material::Create();
        return s;
    }
    GameObject* MakeCamera(glm::vec3 at) {
        GameObject* o = scene.CreateObject("Камера");
        o->AddComponent<Camera>();
        o->transform.SetLocalPosition(at);
        return o;
    }
    // Runs one frame by hand: the clock moves first, then new components start, then Update,
    // LateUpdate and the removal of destroyed objects. A component added before the call is
    // therefore started and updated within the same Frame.
    void Frame(float dt) {
        Time::AdvanceManual(dt);
        Time::BeginFrame(Time::ManualNow(), dt);
        scene.StartPending();
        scene.Update();
        scene.LateUpdate();
        scene.FlushDestroyed();
    }
    bool Logged(plat::log::Level level, const std::string& line) {
        // Takes the same mutex as the sink, which appends to this list. A match needs both the
        // level and the whole text to be equal.
        std::lock_guard<std::mutex> g(mutex);
        for (auto& [l, s] : lines)
            if (l == level && s == line) return true;
        return false;
    }

    Scene& scene = Scene::Active();
    float wind = 0, waveTime = 0;
    bool ready = false;
    std::array<Wave::Part, 4> parts{};
    std::mutex mutex;
    std::vector<std::pair<plat::log::Level, std::string>> lines;
};

TEST_F(SeaScene, QueriesAreFlatUntilASeaIsReady) {
    SeaMesh::Parts = Built(0.4f);  // parts alone do not make a sea
    SeaMesh::WaveTime = 3;
    for (const glm::vec2 p : {glm::vec2(0, 0), glm::vec2(10, 0), glm::vec2(-331.5f, 7000)}) {
        // The 5s must be overwritten: a flat sea has to report a slope of 0, not leave the
        // caller's variables as they were.
        float dx = 5, dz = 5;
        SeaMesh::SlopeAt(p.x, p.y, dx, dz);
        EXPECT_EQ(SeaMesh::HeightAt(p.x, p.y), 0);
        EXPECT_EQ(dx, 0);
        EXPECT_EQ(dz, 0);
    }
    MakeSea();
    Frame(0.02f);  // starts the sea: from now on the queries see the waves
    ASSERT_TRUE(SeaMesh::ready);
    float dx, dz, gx, gz;
    SeaMesh::SlopeAt(10, 0, dx, dz);
    Wave::Slope(SeaMesh::Parts, 10, 0, SeaMesh::WaveTime, gx, gz);
    EXPECT_EQ(SeaMesh::HeightAt(10, 0), Wave::Height(SeaMesh::Parts, 10, 0, SeaMesh::WaveTime));
    // Without this the equality above could also pass with both sides flat at 0.
    EXPECT_NE(SeaMesh::HeightAt(10, 0), 0);
    EXPECT_EQ(dx, gx);
    EXPECT_EQ(dz, gz);
}

TEST_F(SeaScene, StartBuildsTheRingGradedGrid) {
    SeaMesh* sea = MakeSea();
    Frame(0.02f);
    ASSERT_TRUE(sea->mesh);
    const plat::Mesh& m = *sea->mesh;
    EXPECT_EQ(m.name, "Море");
    EXPECT_EQ(sea->gameObject()->GetComponent<plat::MeshFilter>()->mesh, sea->mesh);
    EXPECT_EQ(sea->gameObject()->GetComponent<plat::MeshRenderer>()->material(), sea->material);
    // 96 rings on each side of the centre line make 2·96 + 1 = 193 vertices per side. That gives
    // 192² cells of two triangles, so 192·192·6 = 221184 indices.
    ASSERT_EQ(m.vertexCount(), 193 * 193);
    ASSERT_EQ(m.GetTriangles().size(), 221184u);
    EXPECT_EQ(m.indexFormat(), plat::IndexFormat::UInt16);

    const auto r = SeaMesh::Radii(2.6f, 96, 1.055f);
    const auto& v = m.vertices();
    // Vertices are stored row by row, with x growing along the columns and z along the rows. The
    // centre is (96, 96), so row 106, column 48 lies 10 rings towards +z and 48 towards −x.
    auto at = [&](int row, int col) { return v[static_cast<size_t>(row * 193 + col)]; };
    EXPECT_EQ(at(96, 96), glm::vec3(0));
    EXPECT_EQ(at(96, 97), glm::vec3(r[1], 0, 0));
    EXPECT_EQ(at(96, 95), glm::vec3(-r[1], 0, 0));
    EXPECT_EQ(at(106, 48), glm::vec3(-r[48], 0, r[10]));
    EXPECT_EQ(at(0, 192), glm::vec3(r[96], 0, -r[96]));

    // Every triangle faces up (counter-clockwise seen from above) and stays inside the grid.
    const auto& t = m.GetTriangles();
    for (size_t i = 0; i < t.size(); i += 3) {
        // Checked before the next line uses these indices to read v; the ASSERT stops the test
        // instead of reading past the end.
        ASSERT_LT(std::max({t[i], t[i + 1], t[i + 2]}), static_cast<uint32_t>(m.vertexCount()));
        const glm::vec3 n = glm::cross(v[t[i + 1]] - v[t[i]], v[t[i + 2]] - v[t[i]]);
        ASSERT_GT(n.y, 0) << "triangle " << i / 3;
    }
    EXPECT_FLOAT_EQ(m.bounds.extents.x, r[96]);
    EXPECT_FLOAT_EQ(m.bounds.extents.z, r[96]);
    // The grid vertices sampled above lie at y 0, so a half-height of 200 cannot come from them.
    // It has to be set separately, and recomputing the bounds from the vertices would lose it.
    EXPECT_FLOAT_EQ(m.bounds.extents.y, 200);
    EXPECT_EQ(m.bounds.center, glm::vec3(0));
}

TEST_F(SeaScene, AGridOfMoreThan65000VerticesUses32BitIndices) {
    // 65025 vertices would still fit 16-bit indices, so this pins the switch to a threshold below
    // the format's own limit. With 126 rings the grid stays under it.
    SeaMesh* small = MakeSea(2.6f, 127);  // 255² = 65025 vertices
    SeaMesh* fits = MakeSea(2.6f, 126);   // 253² = 64009
    Frame(0.02f);
    EXPECT_EQ(small->mesh->indexFormat(), plat::IndexFormat::UInt32);
    EXPECT_EQ(fits->mesh->indexFormat(), plat::IndexFormat::UInt16);
}

TEST_F(SeaScene, EndOfFrameAdvancesTheClockPushesTheWavesAndSnapsToTheCamera) {
    // A ring width of 2 lets the snapped positions be exact floats, so they can be compared with
    // EXPECT_EQ.
    SeaMesh* sea = MakeSea(2);
    Frame(0.02f);  // no camera: the sea neither advances nor moves
    EXPECT_EQ(SeaMesh::WaveTime, 0);
    EXPECT_EQ(sea->gameObject()->transform.position(), glm::vec3(0));

    GameObject* cam = MakeCamera({5, 30, -3});
    Frame(0.25f);
    Frame(0.25f);
    EXPECT_FLOAT_EQ(SeaMesh::WaveTime, 0.5f);
    EXPECT_EQ(sea->gameObject()->transform.position(), glm::vec3(4, 0, -4));  // 2.5 → 2 and −1.5 → −2
    EXPECT_EQ(sea->anchor, glm::vec2(4, -4));
    const char* names[] = {"_WaveA", "_WaveB", "_WaveC", "_WaveD"};
    for (int i = 0; i < 4; ++i) {
        const auto& p = SeaMesh::Parts[static_cast<size_t>(i)];
        EXPECT_EQ(SeaMesh::Pack(i), glm::vec4(p.dx, p.dy, p.length, p.height)) << i;
        EXPECT_EQ(sea->material->GetVector(names[i]), SeaMesh::Pack(i)) << names[i];
    }
    // The fallback of -1 is returned if the material never got the value, so a missing push cannot
    // pass for a time.
    EXPECT_FLOAT_EQ(sea->material->GetFloat("_WaveTime", -1), 0.5f);

    // 5.1 / 2 = 2.55 rounds to 3 and gives x 6, while 1 / 2 = 0.5 is a half and goes to the even
    // 0. The camera's height of 30 plays no part, as the sea stays at y 0.
    cam->transform.SetLocalPosition({5.1f, 30, 1});
    Frame(0.25f);
    EXPECT_EQ(sea->gameObject()->transform.position(), glm::vec3(6, 0, 0));

    // The camera goes away: the sea holds still again.
    Scene::Destroy(cam);
    // The clock stood at 0.75 after the last frame with a camera. Both frames after Destroy must
    // leave it there, so the camera stops counting from the first of them.
    Frame(0.25f);
    Frame(0.25f);
    EXPECT_FLOAT_EQ(SeaMesh::WaveTime, 0.75f);
}

TEST_F(SeaScene, AWindChangeTurnsAllFourWavesAtTheNextEndOfFrame) {
    MakeSea();
    MakeCamera({0, 30, 0});
    Frame(0.02f);
    const auto before = SeaMesh::Parts;
    SeaMesh::WindAngle = 0.9f;
    EXPECT_EQ(SeaMesh::Parts[0].dx, before[0].dx);  // not before the sea's step
    Frame(0.02f);
    for (int i = 0; i < 4; ++i) {
        const auto& a = before[static_cast<size_t>(i)];
        const auto& b = SeaMesh::Parts[static_cast<size_t>(i)];
        // Subtracting two atan2 results gives the turn only while neither direction crosses ±π,
        // which holds for a turn of 0.9 from wind 0.
        EXPECT_NEAR(std::atan2(b.dy, b.dx) - std::atan2(a.dy, a.dx), 0.9, 1e-5) << i;
        EXPECT_EQ(b.length, a.length);
        EXPECT_EQ(b.height, a.height);
    }
}

TEST_F(SeaScene, PackOutsideTheFourPartsIsZero) {
    SeaMesh::Parts = Built(0);
    EXPECT_EQ(SeaMesh::Pack(0), glm::vec4(1, 0, 63, 0.62f));
    EXPECT_EQ(SeaMesh::Pack(-1), glm::vec4(0));
    EXPECT_EQ(SeaMesh::Pack(4), glm::vec4(0));
}

TEST_F(SeaScene, TheSeaShaderResourceMakesTheMaterial) {
    GameObject* o = scene.CreateObject("Море");
    auto* sea = o->AddComponent<SeaMesh>();  // no filter or renderer: the sea adds its own
    Frame(0.02f);
    ASSERT_TRUE(sea->material) << "resources/Shaders/Sea.vert and .frag";
    ASSERT_TRUE(sea->material->shader);
    EXPECT_EQ(sea->material->shader->name(), "Sea/Water");
    EXPECT_EQ(plat::Shader::Find("Sea/Water"), sea->material->shader);
    // The material sets these uniforms by name, so the shader source must contain the same names.
    // Renaming one on a single side would cut the waves off from the game's clock and parts.
    for (const char* u : {"_WaveA", "_WaveB", "_WaveC", "_WaveD", "_WaveTime"})
        EXPECT_NE(sea->material->shader->vertexSource().find(u), std::string::npos) << u;
    EXPECT_TRUE(SeaMesh::ready);
    EXPECT_TRUE(sea->enabled);
    EXPECT_EQ(o->GetComponent<plat::MeshRenderer>()->material(), sea->material);
}

TEST_F(SeaScene, AMissingShaderLeavesAFlatSea) {
    GameObject* o = scene.CreateObject("Море");
    auto* sea = o->AddComponent<SeaMesh>();
    sea->shaderPath = "Shaders/НетТакого";
    sea->shaderName = "Sea/Water-missing";
    // The camera matters here: without one the clock would stand still anyway, and the check that
    // WaveTime stays 0 would prove nothing about the disabled sea.
    MakeCamera({0, 30, 0});
    Frame(0.02f);
    EXPECT_TRUE(Logged(plat::log::Level::Error, "Не нашёл шейдер Sea/Water-missing — море будет плоским"));
    EXPECT_FALSE(sea->enabled);
    EXPECT_FALSE(SeaMesh::ready);
    EXPECT_EQ(sea->mesh->vertexCount(), 193 * 193);  // the grid is there, only not animated
    Frame(0.5f);
    EXPECT_EQ(SeaMesh::WaveTime, 0);
    EXPECT_EQ(SeaMesh::HeightAt(10, 0), 0);
}

// ---- floating things --------------------------------------------------------------------------------

TEST_F(SeaScene, BobbersRideTheWavesOnlyNearTheCamera) {
    MakeSea();
    MakeCamera({0, 30, 0});
    auto bob = [&](float x, float y) {
        GameObject* o = scene.CreateObject("Буй");
        o->transform.SetLocalPosition({x, y, 0});
        auto* b = o->AddComponent<Bobber>();
        b->sink = 0.25f;
        return o;
    };
    // The two buoys bracket the distance limit, one just inside and one just outside. The camera's
    // height of 30 adds less than one unit at this range, so it does not change which side either
    // falls on.
    GameObject* inside = bob(519, 1);
    GameObject* outside = bob(521, 1);
    Frame(0.3f);
    Frame(0.3f);
    const float t = SeaMesh::WaveTime;
    ASSERT_GT(t, 0);
    // The expected height is the starting y of 1 plus the wave minus the sink. After two frames it
    // still counts from 1, so a bobber must remember its rest height and not build on last frame's
    // position. The time must also match the sea's current clock.
    EXPECT_NEAR(inside->transform.position().y, 1 + Wave::Height(SeaMesh::Parts, 519, 0, t) - 0.25f, 1e-5);
    EXPECT_FLOAT_EQ(inside->transform.position().x, 519);
    EXPECT_NE(inside->transform.rotation(), glm::quat(1, 0, 0, 0));
    EXPECT_EQ(outside->transform.position(), glm::vec3(521, 1, 0));
    EXPECT_EQ(outside->transform.rotation(), glm::quat(1, 0, 0, 0));
}

TEST(Bobber, TiltLeansWithTheSurfaceNormal) {
    struct Case {
        float gx, gz;
    };
    for (const Case c : {Case{0.3f, 0}, Case{-0.3f, 0}, Case{0, 0.2f}, Case{0, -0.2f}, Case{0.15f, -0.1f}}) {
        const glm::quat q = Bobber::Tilt(glm::quat(1, 0, 0, 0), 1, c.gx, c.gz);
        const glm::vec3 up = q * glm::vec3(0, 1, 0);
        // A surface with slopes gx and gz has the normal (−gx, 1, −gz), so a floating thing leans
        // towards the downhill side. The sign checks below test exactly that.
        const glm::vec3 normal = glm::normalize(glm::vec3(-c.gx, 1, -c.gz));
        SCOPED_TRACE(testing::Message() << c.gx << "," << c.gz);
        // With full tilt on one axis the up vector is the normal; on two axes it stays close.
        EXPECT_GT(glm::dot(up, normal), 0.999f);
        // An axis without slope is skipped, because its product would be about 0 and could not be
        // below it.
        if (c.gx != 0) {
            EXPECT_LT(up.x * c.gx, 0);
        }
        if (c.gz != 0) {
            EXPECT_LT(up.z * c.gz, 0);
        }
    }
    // A partial tilt leans by that share of the slope angle, on top of the rest pose.
    const glm::quat rest = glm::angleAxis(1.0f, glm::vec3(0, 1, 0));
    const glm::quat q = Bobber::Tilt(rest, 0.55f, 0.4f, 0);
    // Undoing the rest pose leaves the tilt alone, so localUp.y is the cosine of the lean. The
    // share applies to the angle, not the slope: 0.55·atan(0.4) is 0.2093, whereas atan(0.55·0.4)
    // would be 0.2166 and fail.
    const glm::vec3 localUp = glm::inverse(rest) * q * glm::vec3(0, 1, 0);
    EXPECT_NEAR(std::acos(localUp.y), 0.55 * std::atan(0.4), 1e-5);
    EXPECT_LT(localUp.x, 0);
}

TEST_F(SeaScene, BillboardsTakeTheCameraRotation) {
    GameObject* label = scene.CreateObject("Подпись");
    auto* b = label->AddComponent<Billboard>();
    Frame(0.02f);  // no camera: nothing happens
    EXPECT_EQ(label->transform.rotation(), glm::quat(1, 0, 0, 0));
    GameObject* cam = MakeCamera({10, 50, 10});
    cam->transform.SetLocalRotation(glm::angleAxis(0.7f, glm::normalize(glm::vec3(1, 2, 0))));
    Frame(0.02f);
    // The first frame found no camera, so the billboard has to look again on later frames instead
    // of giving up after one try.
    EXPECT_EQ(b->cam, &cam->transform);
    const glm::quat want = cam->transform.rotation(), got = label->transform.rotation();
    // A quaternion and its negative are the same rotation, hence the absolute value of the dot
    // product.
    EXPECT_NEAR(std::abs(glm::dot(want, got)), 1, 1e-6);
}

TEST_F(SeaScene, WorldLabelsTakeTheInterfaceFontOrWarnOnce) {
    // The flag is static and shared by all labels, so it is saved, cleared to make the warning
    // possible here, and restored at the end.
    const bool warned = WorldLabel::warned;
    WorldLabel::warned = false;
    plat::TextMesh a, b;
    WorldLabel::Apply(a, false);
    // The second label without a font must stay silent; the count below expects one warning from
    // the two calls.
    WorldLabel::Apply(b, false);
    EXPECT_FALSE(a.material);
    EXPECT_FALSE(b.material);
    int warnings = 0;
    for (auto& [l, s] : lines)
        warnings += l == plat::log::Level::Warn && s == "Не нашёл шрифт — подписей не будет";
    EXPECT_EQ(warnings, 1);

    WorldLabel::Apply(a, true);
    EXPECT_EQ(a.material, plat::TextMesh::FontMaterial());
    WorldLabel::warned = warned;
}

// ---- the far sea and the sea object -------------------------------------------------------------------

TEST_F(SeaScene, BuildWaterLaysTheFarSeaUnderTheWholeWorld) {
    GameObject* root = scene.CreateObject("Мир");
    auto* builder = root->AddComponent<WorldBuilder>();
    builder->enabled = false;  // only the water, not the whole build
    builder->BuildWater(17500);

    GameObject* far = nullptr;
    GameObject* sea = nullptr;
    for (GameObject* c : root->children()) {
        if (c->name == "Море вдали") far = c;
        if (c->name == "Море") sea = c;
    }
    ASSERT_TRUE(far);
    ASSERT_TRUE(sea);
    // The plane is centred on the world: half of 17500 is 8750, with z negative because the world
    // runs towards −z. At y −1.2 it lies below the animated sea, whose object sits at 0.
    EXPECT_EQ(far->transform.position(), glm::vec3(8750, -1.2f, -8750));
    auto* mesh = far->GetComponent<plat::MeshFilter>()->mesh.get();
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->name, "Дальнее море");
    ASSERT_EQ(mesh->vertexCount(), 4);
    EXPECT_EQ(mesh->GetTriangles(), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    // It covers the game area: scene x 0..size, z −size..0.
    const plat::Bounds world = mesh->bounds.Transformed(far->transform.WorldMatrix());
    EXPECT_NEAR(world.min().x, 0, 1e-2);
    EXPECT_NEAR(world.max().x, 17500, 1e-2);
    EXPECT_NEAR(world.min().z, -17500, 1e-2);
    EXPECT_NEAR(world.max().z, 0, 1e-2);
    const auto& v = mesh->vertices();
    const glm::vec3 n = glm::cross(v[1] - v[0], v[2] - v[0]);
    EXPECT_GT(n.y, 0);  // faces the sky
    auto* farPaint = far->GetComponent<plat::MeshRenderer>()->material().get();
    ASSERT_TRUE(farPaint);
    EXPECT_EQ(farPaint->color, glm::vec4(0.04f, 0.15f, 0.25f, 1));
    // Flat-shaded like the terrain (the shader takes the plane's normal), so it carries none.
    EXPECT_TRUE(mesh->normals().empty());
    // The fallback of 0 makes the check fail if the property was never set.
    EXPECT_EQ(farPaint->GetFloat("_FlatShading", 0), 1);

    auto* seaMesh = sea->GetComponent<SeaMesh>();
    ASSERT_TRUE(seaMesh);
    EXPECT_TRUE(sea->GetComponent<plat::MeshFilter>());
    EXPECT_TRUE(sea->GetComponent<plat::MeshRenderer>());
    // BuildWater only attaches the component. The mesh pointer may be read only after this frame
    // has started it.
    Frame(0.02f);  // the sea builds itself when it starts
    EXPECT_EQ(seaMesh->mesh->vertexCount(), 193 * 193);
    EXPECT_EQ(sea->GetComponent<plat::MeshFilter>()->mesh, seaMesh->mesh);
}

}  // namespace
