// Static batching: what is batched (opaque sub-meshes of active static pieces under the root, drawn by
// the built-in programs, turned and scaled evenly), where the instances stand and how their normals
// turn, what the pieces keep, that nothing is copied, instances moved and dropped, and the draw calls
// it saves.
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
#include "platform/shader.h"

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
    static GameObject* Batch(GameObject* root, const std::string& name) {
        for (GameObject* c : root->children())
            if (c->name == name) return c;
        return nullptr;
    }
    // The batches under a root: the children holding an instanced mesh.
    static std::vector<const Mesh*> InstancedMeshes(GameObject* root) {
        std::vector<const Mesh*> out;
        for (GameObject* c : root->children())
            if (auto* f = c->GetComponent<MeshFilter>(); f && f->mesh && f->mesh->instanced())
                out.push_back(f->mesh.get());
        return out;
    }

    Scene& scene = Scene::Active();
};

void ExpectSameMatrix(const glm::mat4& a, const glm::mat4& b, const std::string& what) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(a[c][r], b[c][r], 1e-4f) << what << " [" << c << "][" << r << "]";
}

TEST_F(StaticBatchTest, BatchesStaticPiecesAsInstancesPerModelPartAndMaterialAndKeepsThePieces) {
    GameObject* root = scene.CreateObject("Остров");
    root->transform.SetLocalPosition({100, 0, -50});
    root->transform.SetLocalRotation(glm::angleAxis(0.7f, glm::vec3(0, 1, 0)));
    const MeshPtr quad = TwoPartQuad();
    const MaterialPtr bark = Named("кора"), leaf = Named("лист"), glass = Named("стекло", BlendMode::Alpha);
    const MaterialPtr sea = Named("вода");
    sea->shader = Shader::FromSource("своя", "void main() {}", "void main() {}");

    GameObject* a = Piece("Пальма 0", root, quad, {bark, leaf});
    a->transform.SetLocalPosition({5, 1, 2});
    a->transform.SetLocalScale(glm::vec3(2.5f));
    a->AddComponent<SphereCollider>();
    // Mirrored and turned: still even, so its normals turn with its matrix.
    GameObject* b = Piece("Пальма 1", root, quad, {bark, leaf});
    b->transform.SetLocalPosition({-3, 0, 7});
    b->transform.SetLocalRotation(glm::angleAxis(0.4f, glm::normalize(glm::vec3(1, 2, 0))));
    b->transform.SetLocalScale({-1.5f, 1.5f, 1.5f});
    // A static group whose child is not marked itself: the mark covers the branch.
    GameObject* group = scene.CreateObject("Дом", root);
    group->isStatic = true;
    group->transform.SetLocalPosition({0, 2, 0});
    GameObject* wall = Piece("Стена", group, quad, {bark, glass}, false);
    wall->transform.SetLocalRotation(glm::angleAxis(1.2f, glm::vec3(1, 0, 0)));
    // Left alone: stretched unevenly, drawn by a program of its own, not static, inactive, disabled.
    GameObject* stretched = Piece("Пальма 4", root, quad, {bark, leaf});
    stretched->transform.SetLocalScale({1, 2, 1});
    GameObject* pool = Piece("Пруд", root, quad, {sea});
    GameObject* moving = Piece("Буй 0", root, quad, {bark, leaf}, false);
    GameObject* hidden = Piece("Пальма 2", root, quad, {bark, leaf});
    hidden->SetActive(false);
    GameObject* off = Piece("Пальма 3", root, quad, {bark, leaf});
    off->GetComponent<MeshRenderer>()->enabled = false;
    const glm::mat4 poseA = a->transform.WorldMatrix(), poseB = b->transform.WorldMatrix(),
                    poseWall = wall->transform.WorldMatrix();

    const StaticBatch::Result r = StaticBatch::Combine(*root, "Сборка");
    EXPECT_EQ(r.pieces, 5);  // bark ×3, leaf ×2; the wall's glass is blended and stays
    EXPECT_EQ(r.batches, 2);
    EXPECT_EQ(r.instances, 5);
    GameObject* barkBatch = Batch(root, "Сборка кора квадрат");
    GameObject* leafBatch = Batch(root, "Сборка лист квадрат");
    ASSERT_TRUE(barkBatch && leafBatch);
    EXPECT_EQ(barkBatch->GetComponent<MeshRenderer>()->materials, std::vector<MaterialPtr>{bark});
    EXPECT_EQ(leafBatch->GetComponent<MeshRenderer>()->materials, std::vector<MaterialPtr>{leaf});
    const Mesh& barks = *barkBatch->GetComponent<MeshFilter>()->mesh;
    const Mesh& leaves = *leafBatch->GetComponent<MeshFilter>()->mesh;

    // Nothing copied: both draw the pieces' own mesh, each its part.
    EXPECT_EQ(barks.instanceSource(), quad);
    EXPECT_EQ(barks.instanceSubMesh(), 0);
    EXPECT_EQ(leaves.instanceSource(), quad);
    EXPECT_EQ(leaves.instanceSubMesh(), 1);
    EXPECT_TRUE(barks.vertices().empty());
    EXPECT_EQ(barks.vertexCount(), quad->vertexCount());
    EXPECT_TRUE(barks.readable()) << "its matrices stay for the renderer's runs";

    // One instance per piece, in piece order, where the piece stands (the batch sits at the root).
    ASSERT_EQ(barks.instanceCount(), 3);
    ASSERT_EQ(leaves.instanceCount(), 2);
    const glm::mat4 batchPose = barkBatch->transform.WorldMatrix();
    const glm::mat4 poses[] = {poseA, poseB, poseWall};
    for (int i = 0; i < 3; ++i)
        ExpectSameMatrix(batchPose * glm::mat4(barks.instances()[static_cast<size_t>(i)]), poses[i],
                         "bark instance " + std::to_string(i));
    ExpectSameMatrix(batchPose * glm::mat4(leaves.instances()[1]), poseB, "leaf instance 1");

    // What the built-in programs draw: the batch's normal matrix times the instance's turn, normalised,
    // is the mirrored piece's own normal.
    const glm::mat3 batchNormals = glm::inverseTranspose(glm::mat3(batchPose));
    const glm::mat3 pieceNormals = glm::inverseTranspose(glm::mat3(poseB));
    for (const glm::vec3& n : quad->normals()) {
        const glm::vec3 drawn = glm::normalize(batchNormals * (glm::mat3(barks.instances()[1]) * n));
        EXPECT_NEAR(glm::distance(drawn, glm::normalize(pieceNormals * n)), 0, 1e-4f);
    }
    // The bounds hold every piece, so culling never drops a visible one.
    for (const glm::mat4& pose : poses) {
        const Bounds piece = quad->bounds.Transformed(pose);
        const Bounds all = barks.bounds.Transformed(batchPose);
        for (const glm::vec3& corner : {piece.min(), piece.max()})
            EXPECT_TRUE(Bounds(all.center, all.size() + glm::vec3(1e-3f)).Contains(corner));
    }

    // The pieces stay, named and posed, with their colliders; what was batched is gone from them.
    EXPECT_EQ(scene.Find("Пальма 0"), a);
    EXPECT_NE(a->GetComponent<SphereCollider>(), nullptr);
    EXPECT_EQ(a->GetComponent<MeshRenderer>(), nullptr);
    EXPECT_EQ(a->GetComponent<MeshFilter>(), nullptr);
    EXPECT_EQ(b->GetComponent<MeshRenderer>(), nullptr);
    ExpectSameMatrix(a->transform.WorldMatrix(), poseA, "piece pose");
    // The wall keeps its blended slot and its mesh.
    ASSERT_NE(wall->GetComponent<MeshRenderer>(), nullptr);
    EXPECT_EQ(wall->GetComponent<MeshRenderer>()->materials, (std::vector<MaterialPtr>{nullptr, glass}));
    EXPECT_NE(wall->GetComponent<MeshFilter>(), nullptr);
    for (GameObject* kept : {stretched, moving, hidden, off})
        EXPECT_EQ(kept->GetComponent<MeshRenderer>()->materials, (std::vector<MaterialPtr>{bark, leaf}))
            << kept->name;
    EXPECT_EQ(pool->GetComponent<MeshRenderer>()->materials, std::vector<MaterialPtr>{sea});

    // Nothing static left to batch: a second pass makes nothing.
    EXPECT_EQ(StaticBatch::Combine(*root, "Сборка").batches, 0);
}

TEST_F(StaticBatchTest, EveryModelPartIsOneBatchWhateverItsSize) {
    GameObject* root = scene.CreateObject("Остров");
    const MaterialPtr stone = Named("камень");
    const MeshPtr strip = Strip(20000), big = Strip(70000);
    for (int i = 0; i < 7; ++i) Piece("Камень " + std::to_string(i), root, strip, {stone});
    Piece("Глыба", root, big, {stone});
    // The plan steps on their own, as the world build runs them (Merge on a worker).
    StaticBatch::Plan plan = StaticBatch::Gather(*root, "Сборка");
    StaticBatch::Merge(plan);
    const StaticBatch::Result r = StaticBatch::Apply(plan);
    EXPECT_EQ(r.pieces, 8);
    EXPECT_EQ(r.batches, 2);
    std::vector<std::pair<int, int>> seen;  // vertices, instances
    for (const Mesh* m : InstancedMeshes(root)) {
        EXPECT_TRUE(m->vertices().empty());
        seen.emplace_back(m->vertexCount(), m->instanceCount());
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{20000, 7}, {70000, 1}}));
}

// The point of it: the draw lists of a camera that sees every piece, and what follows an instance
// that is moved or dropped.
TEST_F(StaticBatchTest, ManyPiecesBecomeOneDrawPerMaterialAndInstancesMoveAndGo) {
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

    // Behind the camera the batch is culled as a whole; one instance moved into view brings it back.
    Mesh& barks = *Batch(root, "Сборка кора квадрат")->GetComponent<MeshFilter>()->mesh;
    Mesh& leaves = *Batch(root, "Сборка лист квадрат")->GetComponent<MeshFilter>()->mesh;
    root->transform.SetLocalPosition({0, 0, -400});
    EXPECT_EQ(draws(), 0u);
    const uint64_t before = barks.version();
    barks.SetInstance(0, glm::mat4x3(glm::translate(glm::mat4(1), glm::vec3(0, 0, 440))));
    EXPECT_GT(barks.version(), before);  // the renderer uploads the matrices again
    EXPECT_EQ(draws(), 1u);
    EXPECT_NEAR(barks.instances()[0][3].z, 440, 1e-4f);

    // Dropped instances: the count follows, the last one takes the dropped place, and a batch with none
    // left is not drawn.
    const glm::mat4x3 last = leaves.instances().back();
    leaves.RemoveInstance(0);
    EXPECT_EQ(leaves.instanceCount(), 59);
    EXPECT_EQ(leaves.instances()[0], last);
    root->transform.SetLocalPosition({0, 0, 40});
    EXPECT_EQ(draws(), 2u);
    while (leaves.instanceCount() > 0) leaves.RemoveInstance(0);
    EXPECT_EQ(leaves.vertexCount(), 0);
    EXPECT_EQ(draws(), 1u);

    // Released after an upload: the count stays, the matrices go and no longer move.
    barks.ReleaseArrays();
    EXPECT_EQ(barks.instanceCount(), 60);
    EXPECT_TRUE(barks.instances().empty());
    EXPECT_EQ(barks.vertexCount(), 4);
    EXPECT_EQ(draws(), 1u);
}

// A batch spans its whole root (an island), so its bounds touch the view wherever the camera looks:
// only its pieces whose own bounds are in view are drawn, alone or in a run with another root's batch,
// and a piece moved into view is drawn from then on.
TEST_F(StaticBatchTest, OnlyThePiecesInViewAreDrawn) {
    GameObject* camObj = nullptr;
    Camera* cam = nullptr;
    const auto fresh = [&] {
        scene.Clear();
        camObj = scene.CreateObject("камера");
        cam = camObj->AddComponent<Camera>();
        cam->SetPixelSize(800, 600);
    };
    const MeshPtr quad = TwoPartQuad();
    const MaterialPtr bark = Named("кора"), leaf = Named("лист");
    // Nine pieces 25 apart across x, 40 ahead: the view there is about 62 wide, so the middle three
    // are in it. xs: where the pieces stand; in view: how many of them the camera sees.
    struct Case {
        const char* what;
        std::vector<float> xs;
        int inView;
    };
    const Case cases[] = {
        {"a row, its middle in view", {-100, -75, -50, -25, 0, 25, 50, 75, 100}, 3},
        {"the ends only: the batch's bounds span the view, no piece is in it", {-100, -75, 75, 100}, 0},
        {"all in view", {-20, -10, 0, 10}, 4},
    };
    const auto tally = [&] {
        render::DrawLists lists;
        render::CollectDrawLists(scene, cam->projectionMatrix() * cam->worldToCameraMatrix(),
                                 camObj->transform.position(), lists);
        return render::TallyOf(lists);
    };
    for (const Case& c : cases) {
        for (int roots : {1, 2}) {
            SCOPED_TRACE(std::string(c.what) + (roots == 2 ? ", two islands in one run" : ", one island"));
            fresh();
            int inView = 0;
            for (int r = 0; r < roots; ++r) {
                GameObject* root = scene.CreateObject("Остров " + std::to_string(r));
                root->transform.SetLocalPosition({0, static_cast<float>(r) * 2, 40});
                for (size_t i = 0; i < c.xs.size(); ++i)
                    Piece("Пальма " + std::to_string(i), root, quad, {bark, leaf})
                        ->transform.SetLocalPosition({c.xs[i], 0, 0});
                StaticBatch::Combine(*root, "Сборка");
                inView += c.inView;
            }
            scene.FlushDestroyed();
            const render::DrawTally t = tally();
            // Two triangles of bark and one of leaf a piece, each part one call while any is in view.
            EXPECT_EQ(t.calls, inView > 0 ? 2 : 0);
            EXPECT_EQ(t.triangles, 3 * inView);
        }
    }

    // A piece moved into view is drawn; moved out again, it is not.
    fresh();
    GameObject* root = scene.CreateObject("Остров");
    root->transform.SetLocalPosition({0, 0, 40});
    for (float x : {-100.0f, 0.0f, 100.0f})
        Piece("Камень", root, quad, {bark, leaf})->transform.SetLocalPosition({x, 0, 0});
    StaticBatch::Combine(*root, "Сборка");
    scene.FlushDestroyed();
    EXPECT_EQ(tally().triangles, 3);
    Mesh& barks = *Batch(root, "Сборка кора квадрат")->GetComponent<MeshFilter>()->mesh;
    barks.SetInstance(0, glm::mat4x3(glm::translate(glm::mat4(1), glm::vec3(10, 0, 0))));
    EXPECT_EQ(tally().triangles, 3 + 2);
    barks.SetInstance(0, glm::mat4x3(glm::translate(glm::mat4(1), glm::vec3(-100, 0, 0))));
    EXPECT_EQ(tally().triangles, 3);
}

// A batch of scenery stays scenery: its pieces past the fog's end are left out one by one (the
// island's near shore is drawn, its far side is not); a batch of pieces that are not scenery draws
// them all.
TEST_F(StaticBatchTest, ABatchOfSceneryLeavesOutItsPiecesInTheFog) {
    auto* camObj = scene.CreateObject("камера");
    auto* cam = camObj->AddComponent<Camera>();
    cam->SetPixelSize(800, 600);
    const MeshPtr quad = TwoPartQuad();
    const MaterialPtr bark = Named("кора"), leaf = Named("лист");
    for (bool scenery : {true, false}) {
        SCOPED_TRACE(scenery ? "scenery" : "not scenery");
        GameObject* root = scene.CreateObject(scenery ? "Остров" : "Эскадра");
        for (float z : {20.0f, 60.0f, 90.0f, 150.0f, 400.0f}) {
            GameObject* p = Piece("Пальма", root, quad, {bark, leaf});
            p->transform.SetLocalPosition({0, 0, z});
            p->GetComponent<MeshRenderer>()->scenery = scenery;
        }
        StaticBatch::Combine(*root, "Сборка");
        scene.FlushDestroyed();
        EXPECT_EQ(Batch(root, "Сборка кора квадрат")->GetComponent<MeshRenderer>()->scenery, scenery);
        render::DrawLists lists;
        render::CollectDrawLists(scene, cam->projectionMatrix() * cam->worldToCameraMatrix(),
                                 camObj->transform.position(), lists, 100);
        const render::DrawTally t = render::TallyOf(lists);
        EXPECT_EQ(t.calls, 2);
        EXPECT_EQ(t.triangles, 3 * (scenery ? 3 : 5));
        scene.Destroy(root);
        scene.FlushDestroyed();
    }
}

// The renderer's tally of a view: N copies of one model part are one call of N times its triangles,
// batched or not (a run of the opaque list); a copy stretched unevenly, and each blended part, is a
// call of its own.
TEST_F(StaticBatchTest, TallyCountsCopiesOfAPartAsOneCallOfAllTheirTriangles) {
    auto* camObj = scene.CreateObject("камера");
    auto* cam = camObj->AddComponent<Camera>();
    cam->SetPixelSize(800, 600);
    GameObject* root = scene.CreateObject("Остров");
    root->transform.SetLocalPosition({0, 0, 40});
    const MeshPtr quad = TwoPartQuad();
    const MaterialPtr wall = Named("стена"), glass = Named("стекло", BlendMode::Alpha);
    constexpr int kPieces = 25;
    std::vector<GameObject*> houses;
    for (int i = 0; i < kPieces; ++i) {
        houses.push_back(Piece("Дом " + std::to_string(i), root, quad, {wall, glass}, false));
        houses.back()->transform.SetLocalPosition(
            {static_cast<float>(i % 5) - 2, static_cast<float>(i / 5) - 2, 0});
    }
    auto tally = [&] {
        render::DrawLists lists;
        render::CollectDrawLists(scene, cam->projectionMatrix() * cam->worldToCameraMatrix(),
                                 camObj->transform.position(), lists);
        return render::TallyOf(lists);
    };
    // Two triangles of wall and one of glass a house: the walls one call, the panes far to near.
    const render::DrawTally apart = tally();
    EXPECT_EQ(apart.calls, 1 + kPieces);
    EXPECT_EQ(apart.triangles, 3 * kPieces);
    // Stretched along its own axes, its pane's normal (along its z axis) keeps its direction: still
    // one run. Stretched after a turn about z (sheared), its normals would not turn with its matrix.
    houses[7]->transform.SetLocalScale({1, 2, 1});
    EXPECT_EQ(tally().calls, 1 + kPieces);
    houses[7]->transform.SetLocalScale({1, 1, 1});
    GameObject* skew = scene.CreateObject("Перекос", root);
    skew->transform.SetLocalScale({1, 2, 1});
    houses[7]->SetParent(skew);
    houses[7]->transform.SetLocalRotation(glm::angleAxis(0.6f, glm::vec3(0, 0, 1)));
    EXPECT_EQ(tally().calls, 3 + kPieces) << "the houses before it, itself, the houses after it";
    houses[7]->SetParent(root);
    houses[7]->transform.SetLocalRotation(glm::quat(1, 0, 0, 0));
    houses[7]->transform.SetLocalScale({2, 2, 2});
    EXPECT_EQ(tally().calls, 1 + kPieces);

    for (GameObject* h : houses) h->isStatic = true;
    StaticBatch::Combine(*root, "Сборка");
    scene.FlushDestroyed();
    const render::DrawTally batched = tally();
    EXPECT_EQ(batched.calls, 1 + kPieces);
    EXPECT_EQ(batched.triangles, 3 * kPieces);

    // The back end's own count: a call of an instanced list is its triangles times its instances.
    render::DrawTally t;
    t.Add(6, 0);
    t.Add(6, kPieces);
    EXPECT_EQ(t.calls, 2);
    EXPECT_EQ(t.triangles, 2 + 2 * kPieces);
}

}  // namespace
}  // namespace plat
