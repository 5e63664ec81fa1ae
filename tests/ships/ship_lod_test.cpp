// Far ships: every part of a ship model has a coarse stand-in, drawn once the part looks small, so a
// crowd far off costs a fraction of its full triangles; near ships draw their full parts.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/camera.h"
#include "platform/draw_list.h"
#include "platform/primitives.h"
#include "ships/ship_fixture.h"
#include "ships/ship_lod.h"

using plat::render::DrawItem;
using test::ShipRecord;

namespace {

// Quads over one face of a box: n × m of them, two triangles each.
void Grid(std::vector<glm::vec3>& v, std::vector<glm::vec3>& nrm, std::vector<uint32_t>& tris,
          glm::vec3 origin, glm::vec3 du, glm::vec3 dv, int n, int m) {
    const glm::vec3 normal = glm::normalize(glm::cross(dv, du));
    const auto base = static_cast<uint32_t>(v.size());
    for (int j = 0; j <= m; ++j)
        for (int i = 0; i <= n; ++i) {
            v.push_back(origin + du * (static_cast<float>(i) / n) + dv * (static_cast<float>(j) / m));
            nrm.push_back(normal);
        }
    const auto at = [&](int i, int j) { return base + static_cast<uint32_t>(j * (n + 1) + i); };
    for (int j = 0; j < m; ++j)
        for (int i = 0; i < n; ++i)
            tris.insert(tris.end(),
                        {at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i + 1, j)});
}

// A hull-like part 14 m long: finely planked sides and deck (sub-mesh 0) and a row of small lids
// (sub-mesh 1), as the real models have.
plat::MeshPtr FineHull() {
    std::vector<glm::vec3> v, n;
    std::vector<uint32_t> hull, lids;
    Grid(v, n, hull, {2, -1, -7}, {0, 0, 14}, {0, 3, 0}, 18, 4);   // starboard side
    Grid(v, n, hull, {-2, -1, 7}, {0, 0, -14}, {0, 3, 0}, 18, 4);  // port side
    Grid(v, n, hull, {-2, 2, -7}, {4, 0, 0}, {0, 0, 14}, 2, 18);   // deck
    for (int k = 0; k < 8; ++k) {                                  // lids, 0.3 m square
        const float z = -5.0f + 1.4f * static_cast<float>(k);
        Grid(v, n, lids, {2.05f, 0.5f, z}, {0, 0, 0.3f}, {0, 0.3f, 0}, 1, 1);
    }
    auto mesh = std::make_shared<plat::Mesh>("Остов");
    mesh->SetVertices(std::move(v));
    mesh->SetNormals(std::move(n));
    mesh->SetSubMeshCount(2);
    mesh->SetTriangles(std::move(hull), 0);
    mesh->SetTriangles(std::move(lids), 1);
    mesh->RecalculateBounds();
    return mesh;
}

size_t Triangles(const plat::Mesh& m) {
    size_t t = 0;
    for (int s = 0; s < m.subMeshCount(); ++s) t += m.GetTriangles(s).size() / 3;
    return t;
}

// The stand-in keeps the part's sub-meshes and box, drops what collapses (the lids) and costs far
// fewer triangles; a part with nothing to save, or one it cannot read, gets none.
TEST(ShipLod, StandInKeepsThePartsOutline) {
    const plat::MeshPtr full = FineHull();
    const auto coarse = ShipLod::Coarse(*full);
    ASSERT_TRUE(coarse);
    EXPECT_EQ(coarse->subMeshCount(), 2);
    EXPECT_TRUE(coarse->GetTriangles(1).empty());
    EXPECT_FALSE(coarse->GetTriangles(0).empty());
    EXPECT_LE(Triangles(*coarse) * 2, Triangles(*full));
    EXPECT_EQ(coarse->bounds.center, full->bounds.center);
    EXPECT_EQ(coarse->bounds.extents, full->bounds.extents);
    ASSERT_EQ(coarse->normals().size(), coarse->vertices().size());
    const plat::Bounds grown(full->bounds.center, full->bounds.size() + glm::vec3(1e-3f));
    for (const glm::vec3& p : coarse->vertices()) EXPECT_TRUE(grown.Contains(p));
    for (uint32_t i : coarse->GetTriangles(0)) EXPECT_LT(i, coarse->vertices().size());
    // Its corners stay where they were: the side's ends and the deck's edges are cells of their own.
    const glm::vec3 lo = coarse->bounds.min(), hi = coarse->bounds.max();
    glm::vec3 seenLo(1e9f), seenHi(-1e9f);
    for (const glm::vec3& p : coarse->vertices()) seenLo = glm::min(seenLo, p), seenHi = glm::max(seenHi, p);
    EXPECT_NEAR(seenLo.z, lo.z, 14.0f / ShipLod::Cells);
    EXPECT_NEAR(seenHi.z, hi.z, 14.0f / ShipLod::Cells);

    // A plain box has nothing to lose; an empty mesh and one with an index past its vertices get none.
    EXPECT_FALSE(ShipLod::Coarse(*plat::Primitives::Box()));
    plat::Mesh empty("пусто");
    EXPECT_FALSE(ShipLod::Coarse(empty));
    plat::MeshPtr broken = FineHull();
    auto tris = broken->GetTriangles(0);
    tris.back() = 100000;
    broken->SetTriangles(tris, 0);
    EXPECT_FALSE(ShipLod::Coarse(*broken));
}

class ShipLodDraws : public test::ShipClient {
  protected:
    void SetUp() override {
        ShipClient::SetUp();
        plat::Scene& templates = plat::Scene::Templates();
        plat::GameObject* root = templates.CreateObject("Шлюп");
        plat::GameObject* part = templates.CreateObject("Остов", root);
        hull = FineHull();
        part->AddComponent<plat::MeshFilter>()->mesh = hull;
        auto* r = part->AddComponent<plat::MeshRenderer>();
        for (const char* name : {"Hull", "Port"}) {
            auto mat = plat::Material::Create();
            mat->name = name;
            r->materials.push_back(mat);
        }
        models["Ships/Sloop"] = root;
        // At a mast's height over the water, looking along the game's x axis (scene +x).
        camObj = plat::Scene::Active().CreateObject("Камера");
        cam = camObj->AddComponent<plat::Camera>();
        cam->SetPixelSize(1280, 800);
        cam->farClipPlane = 20000;
        camObj->transform.SetPosition({-30, 15, 0});
        camObj->transform.SetRotation(glm::quatLookAtLH(glm::vec3(1, -0.01f, 0), glm::vec3(0, 1, 0)));
    }
    // Ships in a row ahead of the camera, from `from` game units on, `gap` apart.
    void Row(int count, float from, float gap) {
        std::vector<ShipRecord> records;
        for (int i = 0; i < count; ++i)
            records.push_back({.id = 100 + static_cast<uint32_t>(i),
                               .x = from + gap * static_cast<float>(i),
                               .y = static_cast<float>((i % 5) - 2) * 10,
                               .cls = 0});
        Snapshot(records);
        Frame(0.5);
        client.MoveShips();
    }
    plat::render::DrawTally Tally() {
        plat::render::CollectDrawLists(plat::Scene::Active(),
                                       cam->projectionMatrix() * cam->worldToCameraMatrix(),
                                       camObj->transform.position(), lists);
        return plat::render::TallyOf(lists);
    }

    plat::MeshPtr hull;
    plat::GameObject* camObj = nullptr;
    plat::Camera* cam = nullptr;
    plat::render::DrawLists lists;
};

// A ship near the camera draws its full part, lids and all; forty ships half a kilometre off draw the
// stand-in, without the lids, in at most half the triangles, and still in one call for the crowd;
// farther still, a coarser one.
TEST_F(ShipLodDraws, FarShipsDrawTheirStandIns) {
    Row(1, 20, 0);
    Tally();
    ASSERT_EQ(lists.opaque.size(), 2u);
    for (const DrawItem& it : lists.opaque) EXPECT_EQ(it.mesh, hull.get());

    // Half a kilometre off.
    Row(40, 700, 5);
    ASSERT_EQ(client.shipsState.ships.size(), 40u);
    const plat::render::DrawTally far = Tally();
    ASSERT_EQ(lists.opaque.size(), 40u);  // the hulls; the lids are gone
    for (const DrawItem& it : lists.opaque) {
        EXPECT_EQ(it.mesh, hull->coarse());
        EXPECT_EQ(it.sub, 0);
    }
    EXPECT_EQ(far.calls, 1);
    EXPECT_LE(far.triangles * 2, static_cast<int64_t>(40 * Triangles(*hull)));

    // Two kilometres off, the stand-in's own, coarser stand-in.
    const plat::Mesh* farther = hull->coarse()->coarse();
    ASSERT_TRUE(farther);
    EXPECT_LT(Triangles(*farther), Triangles(*hull->coarse()));
    Row(40, 3000, 5);
    const plat::render::DrawTally farthest = Tally();
    ASSERT_EQ(lists.opaque.size(), 40u);
    for (const DrawItem& it : lists.opaque) EXPECT_EQ(it.mesh, farther);
    EXPECT_EQ(farthest.calls, 1);
    EXPECT_LT(farthest.triangles, far.triangles);
}

}  // namespace

namespace {

// The balls' sphere is the built-in one near (the same arrays), a middle one of about half its
// triangles at a dozen pixels, and the built-in coarse one farther off; the pool's spheres use it.
TEST(ShipLod, BallsStepDownThroughAMiddleSphere) {
    const plat::MeshPtr& built = plat::Primitives::Sphere();
    const auto ball = ShipLod::BallSphere();
    EXPECT_EQ(ball->vertices(), built->vertices());
    EXPECT_EQ(ball->GetTriangles(), built->GetTriangles());
    const plat::Mesh* middle = ball->coarse();
    ASSERT_TRUE(middle);
    EXPECT_FLOAT_EQ(ball->coarseBelow(), ShipLod::BallBelow);
    EXPECT_LE(Triangles(*middle) * 4, Triangles(*built) * 3);
    EXPECT_GT(Triangles(*middle), Triangles(*built->coarse()));
    EXPECT_EQ(middle->coarse(), built->coarse());
    EXPECT_FLOAT_EQ(middle->coarseBelow(), built->coarseBelow());

    plat::render::DrawLists lists;
    const struct {
        float z;
        const plat::Mesh* drawn;
    } cases[] = {{20, ball.get()}, {60, middle}, {200, built->coarse()}};  // a ball of half-extent 0.5
    for (const auto& c : cases) {
        plat::Scene::Active().Clear();
        plat::GameObject* o = plat::Scene::Active().CreateObject("Ядро");
        o->AddComponent<plat::MeshFilter>()->mesh = ball;
        o->AddComponent<plat::MeshRenderer>()->SetMaterial(plat::Material::Create());
        o->transform.SetPosition({0, 0, c.z});
        plat::render::CollectDrawLists(
            plat::Scene::Active(),
            glm::perspectiveLH(glm::radians(60.f), 1.6f, 0.1f, 1000.f) *
                glm::lookAtLH(glm::vec3(0), glm::vec3(0, 0, 1), glm::vec3(0, 1, 0)),
            glm::vec3(0), lists);
        ASSERT_EQ(lists.opaque.size(), 1u) << c.z;
        EXPECT_EQ(lists.opaque[0].mesh, c.drawn) << c.z;
    }
    plat::Scene::Active().Clear();
}

}  // namespace
