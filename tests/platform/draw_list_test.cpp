// The renderer's draw lists without GL: which renderers are in them after activation, component,
// material and mesh changes, with which matrix, in which order.
#include "platform/draw_list.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/camera.h"
#include "platform/components.h"
#include "platform/primitives.h"
#include "platform/shader.h"

namespace plat::render {
namespace {

// A flat 2 by 2 square in the z = 0 plane, made of two triangles in one sub-mesh. The bounds are
// computed after the vertices are set, since they are derived from them. The name is what the
// tests later read back from the draw lists.
MeshPtr Quad(const std::string& name) {
    auto m = std::make_shared<Mesh>(name);
    m->SetVertices({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}});
    m->SetTriangles({0, 1, 2, 0, 2, 3});
    m->RecalculateBounds();
    return m;
}

// A camera at the origin looking along +z; everything the tests draw stands in front of it.
class DrawListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The scene is the shared active one, not a fresh object per test, so it is emptied before
        // the camera goes in and again in TearDown.
        scene.Clear();
        auto* camObj = scene.CreateObject("camera");
        cam = camObj->AddComponent<Camera>();
        cam->SetPixelSize(800, 600);
    }
    void TearDown() override { scene.Clear(); }

    // The z is local. Under a parent it adds to the parent's own place, while without one it is
    // the distance from the camera.
    GameObject* Drawn(const std::string& name, const MaterialPtr& mat, GameObject* parent = nullptr,
                      float z = 10) {
        auto* o = scene.CreateObject(name, parent);
        o->transform.SetLocalPosition({0, 0, z});
        o->AddComponent<MeshFilter>()->mesh = quad;
        o->AddComponent<MeshRenderer>()->SetMaterial(mat);
        return o;
    }

    void Collect() {
        CollectDrawLists(scene, cam->projectionMatrix() * cam->worldToCameraMatrix(),
                         cam->gameObject()->transform.position(), lists);
    }
    // Writes each item as "mesh/material". A mesh with two sub-meshes gives two entries with the
    // same mesh name and different materials.
    static std::vector<std::string> Names(const std::vector<DrawItem>& items) {
        std::vector<std::string> out;
        for (auto& it : items) out.push_back(it.mesh->name + "/" + it.material->name);
        return out;
    }
    // The comma operator collects first and then reads the list, so each call sees the scene as it
    // is now. One collection fills both lists, which lets a test call Opaque() and then look at
    // lists.blended directly.
    std::vector<std::string> Opaque() { return Collect(), Names(lists.opaque); }
    std::vector<std::string> Blended() { return Collect(), Names(lists.blended); }

    // Bound to the active scene, the same one that Physics::Raycast is expected to look in below.
    Scene& scene = Scene::Active();
    Camera* cam = nullptr;
    MeshPtr quad = Quad("quad");
    MaterialPtr solid = Named(Material::Create(), "solid");
    MaterialPtr glass = Named(Material::Create(), "glass", BlendMode::Alpha);
    DrawLists lists;

    static MaterialPtr Named(MaterialPtr m, const char* name, BlendMode blend = BlendMode::Opaque) {
        m->name = name;
        m->blend = blend;
        return m;
    }
};

using Strings = std::vector<std::string>;

TEST_F(DrawListTest, FollowsActivationOfAnyAncestor) {
    auto* grand = scene.CreateObject("grand");
    auto* parent = scene.CreateObject("parent", grand);
    Drawn("hull", solid, parent);
    EXPECT_EQ(Opaque(), Strings{"quad/solid"});
    // The hull itself stays active. Only an object above it changes, and that must be enough to
    // take it out of the list.
    parent->SetActive(false);
    EXPECT_EQ(Opaque(), Strings{});
    parent->SetActive(true);
    EXPECT_EQ(Opaque(), Strings{"quad/solid"});
    grand->SetActive(false);
    EXPECT_EQ(Opaque(), Strings{});
    // Moved out from under the inactive grandparent: drawn again.
    parent->SetParent(nullptr);
    EXPECT_EQ(Opaque(), Strings{"quad/solid"});
    // Moving under an inactive object hides the hull just as deactivating an ancestor does, with
    // no SetActive call on the way.
    parent->SetParent(grand);
    EXPECT_EQ(Opaque(), Strings{});
    grand->SetActive(true);
    EXPECT_EQ(Opaque(), Strings{"quad/solid"});
}

TEST_F(DrawListTest, FollowsComponentsMaterialsAndMeshes) {
    auto* o = Drawn("ship", solid);
    auto* renderer = o->GetComponent<MeshRenderer>();
    EXPECT_EQ(Opaque(), Strings{"quad/solid"});

    // The steps build on each other and run in this order against one object. They match the rows
    // of want by index, so a step added here needs its row there. The renderer pointer is last
    // used by the step that removes it; later steps go through the object.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"material turns blended", [&] { solid->blend = BlendMode::Alpha; }},
        {"and opaque again", [&] { solid->blend = BlendMode::Opaque; }},
        {"another material in the slot", [&] { renderer->SetMaterial(glass); }},
        {"a second sub-mesh without a slot",
         [&] {
             auto two = Quad("two");
             two->SetSubMeshCount(2);
             two->SetTriangles({0, 2, 3}, 1);
             o->GetComponent<MeshFilter>()->mesh = two;
         }},
        {"and a slot for it", [&] { renderer->materials.push_back(solid); }},
        {"renderer disabled", [&] { renderer->enabled = false; }},
        {"enabled", [&] { renderer->enabled = true; }},
        {"mesh filter removed", [&] { o->RemoveComponent(o->GetComponent<MeshFilter>()); }},
        {"a new filter", [&] { o->AddComponent<MeshFilter>()->mesh = Quad("fresh"); }},
        {"renderer removed", [&] { o->RemoveComponent(renderer); }},
        {"a new renderer", [&] { o->AddComponent<MeshRenderer>()->SetMaterial(solid); }},
        {"the end of the frame", [&] { scene.FlushDestroyed(); }},
        {"object destroyed", [&] { Scene::Destroy(o); }},
    };
    // Each row gives the opaque list, then the blended one. For example, when "two" comes in with
    // two sub-meshes and one material, just "two/glass" is drawn; once solid is pushed as the
    // second slot, "two/solid" joins the opaque list. Removals show at the very next collection,
    // before FlushDestroyed runs, and the flush itself changes nothing.
    const std::vector<std::pair<Strings, Strings>> want = {
        {{}, {"quad/solid"}},
        {{"quad/solid"}, {}},
        {{}, {"quad/glass"}},
        {{}, {"two/glass"}},
        {{"two/solid"}, {"two/glass"}},
        {{}, {}},
        {{"two/solid"}, {"two/glass"}},
        {{}, {}},
        {{}, {"fresh/glass"}},  // one sub-mesh: the second slot has nothing to draw
        {{}, {}},
        {{"fresh/solid"}, {}},
        {{"fresh/solid"}, {}},
        {{}, {}},
    };
    // The loop indexes both tables with one counter, so unequal lengths must stop the test first.
    ASSERT_EQ(steps.size(), want.size());
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].first);
        steps[i].second();
        EXPECT_EQ(Opaque(), want[i].first);
        // Reads the result of the collection that Opaque() made on the line above.
        EXPECT_EQ(Names(lists.blended), want[i].second);
    }
}

TEST_F(DrawListTest, ModelMatrixIsTheWholeParentChain) {
    auto* grand = scene.CreateObject("grand");
    auto* parent = scene.CreateObject("parent", grand);
    parent->transform.SetLocalPosition({0, 0, 5});
    Drawn("hull", solid, parent, 3);
    // Collects anew on each call and returns a copy of the matrix. If nothing was drawn it returns
    // a zero matrix, so the checks fail instead of reading past an empty list.
    const auto model = [&] {
        Collect();
        EXPECT_EQ(lists.opaque.size(), 1u);
        return lists.opaque.empty() ? glm::mat4(0) : *lists.opaque[0].model;
    };
    // The parent's 5 plus the hull's own 3. With the grandparent moved to z = 20 below, the sum
    // becomes 28.
    EXPECT_NEAR(model()[3].z, 8, 1e-4f);
    grand->transform.SetLocalPosition({1, 2, 20});
    EXPECT_NEAR(model()[3].x, 1, 1e-4f);
    EXPECT_NEAR(model()[3].z, 28, 1e-4f);
    grand->transform.SetLocalRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));
    const glm::mat4 m = model();
    // The quarter turn about y carries the 8 units between grandparent and hull from +z to +x, so
    // the hull stands at x = 1 + 8 and keeps the grandparent's z of 20.
    EXPECT_NEAR(m[3].x, 1 + 8, 1e-4f);
    EXPECT_NEAR(m[3].z, 20, 1e-4f);
    EXPECT_NEAR(m[2].x, 1, 1e-4f);  // the hull's +z now points along world +x
    // Turned away behind the camera: culled.
    grand->transform.SetLocalPosition({-20, 0, -30});
    Collect();
    EXPECT_TRUE(lists.opaque.empty());
}

TEST_F(DrawListTest, BlendedGoFarToNearAndTiesKeepCreationOrder) {
    // One material for each object, so the names in the list tell which object was drawn when.
    auto a = Named(Material::Create(), "a", BlendMode::Alpha),
         b = Named(Material::Create(), "b", BlendMode::Alpha),
         c = Named(Material::Create(), "c", BlendMode::Alpha),
         d = Named(Material::Create(), "d", BlendMode::Alpha);
    // Created in neither near-to-far nor far-to-near order. The two at 50 tie, and "b" must come
    // before "d" because it was made first.
    Drawn("near", a, nullptr, 5);
    Drawn("far1", b, nullptr, 50);
    Drawn("mid", c, nullptr, 20);
    Drawn("far2", d, nullptr, 50);
    EXPECT_EQ(Blended(), (Strings{"quad/b", "quad/d", "quad/c", "quad/a"}));
    // The lists are refilled, not added to.
    EXPECT_EQ(Blended(), (Strings{"quad/b", "quad/d", "quad/c", "quad/a"}));
    // Opaque ones are grouped by material.
    auto* o1 = Drawn("o1", glass, nullptr, 7);
    Drawn("o2", solid, nullptr, 8);
    Drawn("o3", glass, nullptr, 9);
    // Writes the slot directly instead of calling SetMaterial, and the next collection must still
    // notice. That makes o1 and o2 the two opaque items, while o3 joins the four blended ones from
    // above to make five.
    o1->GetComponent<MeshRenderer>()->materials[0] = solid;
    Collect();
    ASSERT_EQ(lists.opaque.size(), 2u);
    EXPECT_EQ(lists.opaque[0].material, lists.opaque[1].material);
    EXPECT_EQ(lists.blended.size(), 5u);
}

// A late queue draws after the rest of the opaque things whatever its shader, material or creation
// order: the sea goes after the land it lies under.
TEST_F(DrawListTest, OpaqueQueuesDrawInRisingOrder) {
    auto sea = Named(Material::Create(), "sea"), land = Named(Material::Create(), "land");
    auto far = Named(Material::Create(), "far");
    sea->renderQueue = Material::QueueLate;
    far->renderQueue = Material::QueueLate + 1;
    // Created in the reverse of the expected order, with the same mesh at the same distance, so
    // creation order can't give the right answer by chance.
    Drawn("far", far);
    Drawn("sea", sea);
    Drawn("land", land);
    EXPECT_EQ(Opaque(), (Strings{"quad/land", "quad/sea", "quad/far"}));
    // A copy keeps its queue.
    EXPECT_EQ(Material::Copy(*sea)->renderQueue, Material::QueueLate);
}

// Past the fog's end the lit program draws everything in the fog's colour, so scenery lying wholly
// there is left out; what is not scenery, what another program draws (no fog) and what blends stays.
TEST_F(DrawListTest, SceneryWhollyBeyondTheFogsEndIsLeftOut) {
    auto unlit = Named(Material::Create(), "lamp");
    unlit->shader = Shader::Unlit();
    struct Case {
        const char* name;
        float z;
        bool scenery;
        MaterialPtr mat;
        // Whether the object is expected with the fog ending at 100.
        bool drawn;
    };
    const Case cases[] = {
        {"palm near", 50, true, solid, true},
        {"palm at the end", 99.5f, true, solid, true},  // its near edge is not past it
        {"palm far", 150, true, solid, false},
        {"ship far", 150, false, solid, true},
        {"lamp far", 150, true, unlit, true},
        {"pane far", 150, true, glass, true},
    };
    for (const Case& c : cases) {
        GameObject* o = Drawn(c.name, c.mat, nullptr, c.z);
        // Each object gets a mesh named after its case, because the result below is read from mesh
        // names.
        o->GetComponent<MeshFilter>()->mesh = Quad(c.name);
        o->GetComponent<MeshRenderer>()->scenery = c.scenery;
    }
    // Passes the fog's end, which Collect() leaves at its default. Opaque and blended items go
    // into one sorted list, since this test asks what is drawn and not in which order.
    const auto drawn = [&](float fogEnd) {
        CollectDrawLists(scene, cam->projectionMatrix() * cam->worldToCameraMatrix(),
                         cam->gameObject()->transform.position(), lists, fogEnd);
        Strings out;
        for (const auto* list : {&lists.opaque, &lists.blended})
            for (const DrawItem& it : *list) out.push_back(it.mesh->name);
        std::sort(out.begin(), out.end());
        return out;
    };
    Strings expected, all;
    for (const Case& c : cases) {
        all.push_back(c.name);
        if (c.drawn) expected.push_back(c.name);
    }
    std::sort(expected.begin(), expected.end());
    std::sort(all.begin(), all.end());
    // Of the three objects at 150 that use neither blending nor the unlit shader's exemption, only
    // the scenery palm would go; in all, "palm far" is the single name missing from this result.
    EXPECT_EQ(drawn(100), expected);
    // An end of 0 means no fog at all, not fog that ends at the camera, so nothing is left out.
    EXPECT_EQ(drawn(0), all) << "no fog";
    // With the end at 200 the objects at 150 are still inside the fog's range, so all six are
    // drawn again.
    EXPECT_EQ(drawn(200), all);
    // Renderers copied from a model keep the mark.
    GameObject* copy = scene.Instantiate(*scene.Find("palm far"));
    EXPECT_TRUE(copy->GetComponent<MeshRenderer>()->scenery);
}

// A mesh with a coarse stand-in draws it only while it looks small, whatever its scale, and the
// built-in sphere (every ball and puff) has one with far fewer triangles.
TEST_F(DrawListTest, ASmallLookingMeshDrawsItsCoarseStandIn) {
    MeshPtr fine = Primitives::Sphere();
    ASSERT_TRUE(fine->coarse());
    EXPECT_LT(fine->coarse()->GetTriangles().size() * 3, fine->GetTriangles().size());
    struct Case {
        const char* name;
        float z, scale;
        bool coarse;
    };
    const Case cases[] = {
        {"near ball", 20, 0.5f, false},      // half-extent 0.25 at 20: 0.0125
        {"far ball", 100, 0.5f, true},       // 0.0025
        {"edge ball", 30, 0.5f, false},      // 0.0083, just above the limit
        {"big far puff", 100, 3, false},     // 1.5 at 100: 0.015
        {"big farther puff", 400, 3, true},  // 0.00375
    };
    for (const Case& c : cases) {
        GameObject* o = Drawn(c.name, solid, nullptr, c.z);
        o->GetComponent<MeshFilter>()->mesh = fine;
        o->transform.SetLocalScale(glm::vec3(c.scale));
    }
    Collect();
    ASSERT_EQ(lists.opaque.size(), std::size(cases));
    for (const DrawItem& it : lists.opaque) {
        // Items are matched to cases by the owner's name, because the order of the opaque list is
        // not the order of creation.
        const auto* c = std::find_if(std::begin(cases), std::end(cases),
                                     [&](const Case& k) { return it.owner->name == k.name; });
        // Stops before the next line would dereference the end of the table.
        ASSERT_NE(c, std::end(cases));
        EXPECT_EQ(it.mesh, c->coarse ? fine->coarse() : fine.get()) << c->name;
    }
}

TEST_F(DrawListTest, MeshRendererFindsTheCurrentFilter) {
    auto* o = Drawn("ship", solid);
    auto* r = o->GetComponent<MeshRenderer>();
    EXPECT_EQ(r->mesh(), quad.get());
    o->RemoveComponent(o->GetComponent<MeshFilter>());
    // The removed filter is no longer found, though FlushDestroyed has not run yet.
    EXPECT_EQ(r->mesh(), nullptr);
    auto fresh = Quad("fresh");
    o->AddComponent<MeshFilter>()->mesh = fresh;
    EXPECT_EQ(r->mesh(), fresh.get());
    scene.FlushDestroyed();
    // The flush clears away the old filter and must not disturb the link to the new one.
    EXPECT_EQ(r->mesh(), fresh.get());
}

TEST_F(DrawListTest, RaycastFollowsCollidersAsTheyComeAndGo) {
    // Starts at the origin and runs along +z, so of two objects on the axis the one with the
    // smaller z is hit first.
    const Ray ray{{0, 0, 0}, {0, 0, 1}};
    auto* far = scene.CreateObject("far");
    far->transform.SetLocalPosition({0, 0, 30});
    far->AddComponent<BoxCollider>();
    auto* near = scene.CreateObject("near");
    near->transform.SetLocalPosition({0, 0, 10});
    auto* box = near->AddComponent<BoxCollider>();
    ASSERT_TRUE(Physics::Raycast(ray));
    EXPECT_EQ(Physics::Raycast(ray)->gameObject, near);
    near->SetActive(false);
    // An inactive object's collider is passed over, and the ray goes on to the one at 30.
    EXPECT_EQ(Physics::Raycast(ray)->gameObject, far);
    near->SetActive(true);
    near->RemoveComponent(box);
    EXPECT_EQ(Physics::Raycast(ray)->gameObject, far);
    // A collider of another kind, added after the box was removed, makes the same object hittable
    // again.
    near->AddComponent<SphereCollider>();
    EXPECT_EQ(Physics::Raycast(ray)->gameObject, near);
    // Two colliders with the same entry point: the one made first.
    auto* twin = scene.CreateObject("twin");
    // Same place and same shape as near's sphere, so the distances are equal and the order of
    // creation has to decide.
    twin->transform.SetLocalPosition({0, 0, 10});
    twin->AddComponent<SphereCollider>();
    EXPECT_EQ(Physics::Raycast(ray)->gameObject, near);
    Scene::Destroy(near);
    // A destroyed object stops being hit at once, before the flush. The check after FlushDestroyed
    // makes sure that the cleanup leaves the twin's collider in place.
    EXPECT_EQ(Physics::Raycast(ray)->gameObject, twin);
    scene.FlushDestroyed();
    EXPECT_EQ(Physics::Raycast(ray)->gameObject, twin);
}

}  // namespace
}  // namespace plat::render
