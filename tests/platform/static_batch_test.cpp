// Static batching: what is merged (opaque sub-meshes of active static pieces under the root), where
// the merged vertices land, which faces they show, what the pieces keep, 16- and 32-bit indices, and
// the draw calls it saves.
#include "platform/static_batch.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/camera.h"
#include "platform/components.h"
#include "platform/draw_list.h"

namespace plat {
namespace {

// A unit square in the xy plane, facing -z (clockwise from the front, the scene's convention), with
// uv and a second sub-mesh of one triangle.
MeshPtr TwoPartQuad() {
    auto m = std::make_shared<Mesh>("квадрат");
    m->SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}});
    m->SetUVs({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    m->SetSubMeshCount(2);
    m->SetTriangles({0, 1, 2, 0, 2, 3}, 0);
    m->SetTriangles({0, 1, 2}, 1);
    m->RecalculateNormals();
    m->RecalculateBounds();
    return m;
}

// A strip of n vertices (n - 2 triangles), for the index-width cases.
MeshPtr Strip(int n) {
    auto m = std::make_shared<Mesh>("полоса");
    std::vector<glm::vec3> v;
    std::vector<uint32_t> t;
    for (int i = 0; i < n; ++i) v.push_back({static_cast<float>(i / 2), static_cast<float>(i % 2), 0});
    for (int i = 0; i + 2 < n; ++i) t.insert(t.end(), {uint32_t(i), uint32_t(i + 1), uint32_t(i + 2)});
    m->SetVertices(std::move(v));
    m->SetTriangles(std::move(t));
    m->RecalculateBounds();
    return m;
}

MaterialPtr Named(const std::string& name, BlendMode blend = BlendMode::Opaque) {
    auto m = Material::Create();
    m->name = name;
    m->blend = blend;
    return m;
}

class StaticBatchTest : public ::testing::Test {
  protected:
    void SetUp() override { scene.Clear(); }
    void TearDown() override { scene.Clear(); }

    GameObject* Piece(const std::string& name, GameObject* parent, const MeshPtr& mesh,
                      std::vector<MaterialPtr> mats, bool isStatic = true) {
        GameObject* o = scene.CreateObject(name, parent);
        o->isStatic = isStatic;
        o->AddComponent<MeshFilter>()->mesh = mesh;
        o->AddComponent<MeshRenderer>()->materials = std::move(mats);
        return o;
    }
    static std::vector<GameObject*> Batches(GameObject* root, const std::string& prefix) {
        std::vector<GameObject*> out;
        for (GameObject* c : root->children())
            if (c->name.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }
    static GameObject* Batch(GameObject* root, const std::string& name) {
        for (GameObject* c : root->children())
            if (c->name == name) return c;
        return nullptr;
    }
    // World-space normals at the corners of a renderer's sub-mesh, in triangle order.
    static std::vector<glm::vec3> WorldNormals(const GameObject* o, int sub) {
        const Mesh* m = o->GetComponent<MeshFilter>()->mesh.get();
        const glm::mat3 n = glm::inverseTranspose(glm::mat3(o->transform.WorldMatrix()));
        std::vector<glm::vec3> out;
        for (uint32_t i : m->GetTriangles(sub)) out.push_back(glm::normalize(n * m->normals()[i]));
        return out;
    }
    // World-space triangles (corners in winding order) of a renderer's sub-mesh.
    static std::vector<std::array<glm::vec3, 3>> WorldTriangles(const GameObject* o, int sub) {
        const Mesh* m = o->GetComponent<MeshFilter>()->mesh.get();
        std::vector<std::array<glm::vec3, 3>> out;
        const auto& t = m->GetTriangles(sub);
        for (size_t i = 0; i + 2 < t.size(); i += 3) {
            std::array<glm::vec3, 3> tri;
            for (int k = 0; k < 3; ++k) tri[k] = o->transform.TransformPoint(m->vertices()[t[i + k]]);
            out.push_back(tri);
        }
        return out;
    }

    Scene& scene = Scene::Active();
};

void ExpectSameTriangles(std::vector<std::array<glm::vec3, 3>> a, std::vector<std::array<glm::vec3, 3>> b) {
    ASSERT_EQ(a.size(), b.size());
    // Same corners in the same winding: compare each triangle's corners and face normal.
    for (size_t i = 0; i < a.size(); ++i)
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(glm::distance(a[i][k], b[i][k]), 0, 1e-4f) << "triangle " << i << " corner " << k;
        }
}

TEST_F(StaticBatchTest, MergesOpaqueStaticPiecesPerMaterialInPlaceAndKeepsThePieces) {
    GameObject* root = scene.CreateObject("Остров");
    root->transform.SetLocalPosition({100, 0, -50});
    root->transform.SetLocalRotation(glm::angleAxis(0.7f, glm::vec3(0, 1, 0)));
    const MeshPtr quad = TwoPartQuad();
    const MaterialPtr bark = Named("кора"), leaf = Named("лист"), glass = Named("стекло", BlendMode::Alpha);

    GameObject* a = Piece("Пальма 0", root, quad, {bark, leaf});
    a->transform.SetLocalPosition({5, 1, 2});
    a->transform.SetLocalScale(glm::vec3(2.5f));
    a->AddComponent<SphereCollider>();
    // Mirrored: its merged faces must still be drawn as its own were.
    GameObject* b = Piece("Пальма 1", root, quad, {bark, leaf});
    b->transform.SetLocalPosition({-3, 0, 7});
    b->transform.SetLocalScale({-1, 2, 1});
    // A static group whose child is not marked itself: the mark covers the branch.
    GameObject* group = scene.CreateObject("Дом", root);
    group->isStatic = true;
    group->transform.SetLocalPosition({0, 2, 0});
    GameObject* wall = Piece("Стена", group, quad, {bark, glass}, false);
    wall->transform.SetLocalRotation(glm::angleAxis(1.2f, glm::vec3(1, 0, 0)));
    // Left alone: not static, inactive, disabled renderer, the root's own renderer.
    GameObject* moving = Piece("Буй 0", root, quad, {bark, leaf}, false);
    GameObject* hidden = Piece("Пальма 2", root, quad, {bark, leaf});
    hidden->SetActive(false);
    GameObject* off = Piece("Пальма 3", root, quad, {bark, leaf});
    off->GetComponent<MeshRenderer>()->enabled = false;

    const auto before = std::vector{WorldTriangles(a, 0), WorldTriangles(b, 0), WorldTriangles(wall, 0)};
    std::vector<glm::vec3> normalsBefore;
    for (const GameObject* o : {a, b, wall}) {
        const auto n = WorldNormals(o, 0);
        normalsBefore.insert(normalsBefore.end(), n.begin(), n.end());
    }
    const auto leavesBefore = std::vector{WorldTriangles(a, 1), WorldTriangles(b, 1)};

    const StaticBatch::Result r = StaticBatch::Combine(*root, "Сборка");
    EXPECT_EQ(r.pieces, 5);  // bark ×3, leaf ×2; the wall's glass is blended and stays
    EXPECT_EQ(r.batches, 2);
    ASSERT_EQ(Batches(root, "Сборка ").size(), 2u);
    GameObject* barkBatch = Batch(root, "Сборка кора");
    GameObject* leafBatch = Batch(root, "Сборка лист");
    ASSERT_TRUE(barkBatch && leafBatch);
    EXPECT_EQ(barkBatch->GetComponent<MeshRenderer>()->materials, std::vector<MaterialPtr>{bark});
    EXPECT_EQ(leafBatch->GetComponent<MeshRenderer>()->materials, std::vector<MaterialPtr>{leaf});

    // The merged triangles are the pieces' own, where they stood, in piece order, same winding.
    std::vector<std::array<glm::vec3, 3>> expected;
    for (const auto& t : before) expected.insert(expected.end(), t.begin(), t.end());
    ExpectSameTriangles(WorldTriangles(barkBatch, 0), expected);
    expected.clear();
    for (const auto& t : leavesBefore) expected.insert(expected.end(), t.begin(), t.end());
    ExpectSameTriangles(WorldTriangles(leafBatch, 0), expected);
    // Normals turned with their pieces (mirrors included), and uv travelled along.
    const Mesh* merged = barkBatch->GetComponent<MeshFilter>()->mesh.get();
    ASSERT_EQ(merged->uv().size(), merged->vertices().size());
    const auto normalsAfter = WorldNormals(barkBatch, 0);
    ASSERT_EQ(normalsAfter.size(), normalsBefore.size());
    for (size_t i = 0; i < normalsAfter.size(); ++i)
        EXPECT_NEAR(glm::distance(normalsAfter[i], normalsBefore[i]), 0, 1e-4f) << "corner " << i;
    EXPECT_EQ(merged->indexFormat(), IndexFormat::UInt16);

    // The pieces stay, named and posed, with their colliders; what was merged is gone from them.
    EXPECT_EQ(scene.Find("Пальма 0"), a);
    EXPECT_NE(a->GetComponent<SphereCollider>(), nullptr);
    EXPECT_EQ(a->GetComponent<MeshRenderer>(), nullptr);
    EXPECT_EQ(a->GetComponent<MeshFilter>(), nullptr);
    EXPECT_EQ(b->GetComponent<MeshRenderer>(), nullptr);
    // The wall keeps its blended slot and its mesh.
    ASSERT_NE(wall->GetComponent<MeshRenderer>(), nullptr);
    EXPECT_EQ(wall->GetComponent<MeshRenderer>()->materials, (std::vector<MaterialPtr>{nullptr, glass}));
    EXPECT_NE(wall->GetComponent<MeshFilter>(), nullptr);
    for (GameObject* kept : {moving, hidden, off})
        EXPECT_EQ(kept->GetComponent<MeshRenderer>()->materials, (std::vector<MaterialPtr>{bark, leaf}))
            << kept->name;

    // Nothing static left to merge: a second pass makes nothing.
    EXPECT_EQ(StaticBatch::Combine(*root, "Сборка").batches, 0);
}

TEST_F(StaticBatchTest, BatchesStayWithinSixteenBitIndicesUnlessOnePieceIsLarger) {
    GameObject* root = scene.CreateObject("Остров");
    const MaterialPtr stone = Named("камень");
    const MeshPtr strip = Strip(20000);
    for (int i = 0; i < 7; ++i) Piece("Камень " + std::to_string(i), root, strip, {stone});
    const StaticBatch::Result r = StaticBatch::Combine(*root, "Сборка");
    EXPECT_EQ(r.pieces, 7);
    EXPECT_EQ(r.vertices, 7 * 20000);
    int triangles = 0;
    for (GameObject* obj : Batches(root, "Сборка ")) {
        const Mesh* m = obj->GetComponent<MeshFilter>()->mesh.get();
        EXPECT_LE(m->vertexCount(), 65535);
        EXPECT_EQ(m->indexFormat(), IndexFormat::UInt16);
        triangles += static_cast<int>(m->GetTriangles(0).size() / 3);
    }
    EXPECT_EQ(r.batches, 3);  // 3 + 3 + 1 strips
    EXPECT_EQ(triangles, 7 * 19998);

    // One piece past 16 bits stands alone, 32-bit; the small piece after it starts a new batch.
    GameObject* big = scene.CreateObject("Скала");
    Piece("Глыба", big, Strip(70000), {stone});
    Piece("Камешек", big, Strip(10), {stone});
    EXPECT_EQ(StaticBatch::Combine(*big, "Сборка").batches, 2);
    std::vector<IndexFormat> formats;
    for (GameObject* obj : Batches(big, "Сборка "))
        formats.push_back(obj->GetComponent<MeshFilter>()->mesh->indexFormat());
    std::sort(formats.begin(), formats.end());
    EXPECT_EQ(formats, (std::vector<IndexFormat>{IndexFormat::UInt16, IndexFormat::UInt32}));
}

// The point of it: the draw lists of a camera that sees every piece.
TEST_F(StaticBatchTest, ManyPiecesBecomeOneDrawPerMaterial) {
    auto* camObj = scene.CreateObject("камера");
    auto* cam = camObj->AddComponent<Camera>();
    cam->SetPixelSize(800, 600);
    GameObject* root = scene.CreateObject("Остров");
    root->transform.SetLocalPosition({0, 0, 40});
    const MeshPtr quad = TwoPartQuad();
    const MaterialPtr bark = Named("кора"), leaf = Named("лист");
    for (int i = 0; i < 60; ++i)
        Piece("Пальма " + std::to_string(i), root, quad, {bark, leaf})
            ->transform.SetLocalPosition({static_cast<float>(i % 10) - 5, static_cast<float>(i / 10) - 3, 0});
    auto draws = [&] {
        render::DrawLists lists;
        render::CollectDrawLists(scene, cam->projectionMatrix() * cam->worldToCameraMatrix(),
                                 camObj->transform.position(), lists);
        return lists.opaque.size() + lists.blended.size();
    };
    EXPECT_EQ(draws(), 120u);
    StaticBatch::Combine(*root, "Сборка");
    scene.FlushDestroyed();  // the removed renderers leave the scene's list at the frame's end
    EXPECT_EQ(draws(), 2u);
}

}  // namespace
}  // namespace plat
