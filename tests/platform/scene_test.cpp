// The scene graph: transforms through parents, behaviour hooks, deferred destruction, instancing.
#include "platform/scene.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/components.h"

namespace plat {
namespace {

class SceneTest : public ::testing::Test {
  protected:
    void SetUp() override { Scene::Active().Clear(); }
    void TearDown() override { Scene::Active().Clear(); }
    Scene& scene = Scene::Active();
    std::vector<std::string> log;  // outlives TearDown's OnDestroy calls
};

void ExpectNear(const glm::vec3& a, const glm::vec3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

glm::quat Yaw(float degrees) {
    return glm::angleAxis(glm::radians(degrees), glm::vec3(0, 1, 0));
}

TEST_F(SceneTest, WorldTransformGoesThroughEveryParent) {
    auto* root = scene.CreateObject("root");
    root->transform.SetLocalPosition({10, 0, 0});
    root->transform.SetLocalRotation(Yaw(90));  // +z turns to +x
    root->transform.SetLocalScale(glm::vec3(2));
    auto* mid = scene.CreateObject("mid", root);
    mid->transform.SetLocalPosition({0, 0, 1});  // 2 units along the root's +z = world +x
    auto* leaf = scene.CreateObject("leaf", mid);
    leaf->transform.SetLocalPosition({0, 1, 0});

    ExpectNear(mid->transform.position(), {12, 0, 0});
    ExpectNear(leaf->transform.position(), {12, 2, 0});
    ExpectNear(leaf->transform.forward(), {1, 0, 0});
    ExpectNear(leaf->transform.right(), {0, 0, -1});
    ExpectNear(leaf->transform.lossyScale(), glm::vec3(2));
    ExpectNear(leaf->transform.InverseTransformPoint({12, 2, 0}), {0, 0, 0});

    // Setting a world pose through the parents lands exactly there.
    leaf->transform.SetPosition({5, 6, 7});
    leaf->transform.SetRotation(Yaw(-30));
    ExpectNear(leaf->transform.position(), {5, 6, 7});
    ExpectNear(leaf->transform.forward(), Yaw(-30) * glm::vec3(0, 0, 1));
}

TEST_F(SceneTest, SetParentKeepsWorldPoseOnlyWhenAsked) {
    auto* a = scene.CreateObject("a");
    a->transform.SetLocalPosition({3, 0, 0});
    a->transform.SetLocalRotation(Yaw(45));
    a->transform.SetLocalScale({2, 2, 2});
    auto* b = scene.CreateObject("b");
    b->transform.SetLocalPosition({0, 5, 0});
    b->transform.SetLocalRotation(Yaw(10));

    const glm::vec3 before = b->transform.position();
    const glm::vec3 fwd = b->transform.forward();
    b->SetParent(a, true);
    ExpectNear(b->transform.position(), before);
    ExpectNear(b->transform.forward(), fwd);
    ExpectNear(b->transform.lossyScale(), glm::vec3(1));
    ASSERT_EQ(a->children().size(), 1u);

    auto* c = scene.CreateObject("c");
    c->transform.SetLocalPosition({0, 1, 0});
    c->SetParent(a, false);  // local pose kept: the world pose moves with the parent
    ExpectNear(c->transform.localPosition(), {0, 1, 0});
    ExpectNear(c->transform.position(), {3, 2, 0});

    b->SetParent(nullptr, true);
    ExpectNear(b->transform.position(), before);
    EXPECT_EQ(a->children().size(), 1u);
    EXPECT_EQ(b->parent(), nullptr);
}

TEST_F(SceneTest, SetParentRefusesCyclesAndOtherScenes) {
    auto* a = scene.CreateObject("a");
    auto* b = scene.CreateObject("b", a);
    auto* c = scene.CreateObject("c", b);
    a->SetParent(c);
    EXPECT_EQ(a->parent(), nullptr);
    a->SetParent(a);
    EXPECT_EQ(a->parent(), nullptr);
    auto* t = Scene::Templates().CreateObject("template");
    t->SetParent(a);
    EXPECT_EQ(t->parent(), nullptr);
    Scene::Templates().Clear();
}

// Writes every hook call into a shared log as "name.Hook".
struct Recorder : Behaviour {
    Recorder(std::vector<std::string>& log, std::string name, int ord) : log(log), name(std::move(name)) {
        order = ord;
    }
    std::vector<std::string>& log;
    std::string name;
    std::function<void()> onUpdate;
    void Start() override { log.push_back(name + ".Start"); }
    void FixedUpdate() override { log.push_back(name + ".FixedUpdate"); }
    void Update() override {
        log.push_back(name + ".Update");
        if (onUpdate) onUpdate();
    }
    void LateUpdate() override { log.push_back(name + ".LateUpdate"); }
    void OnGUI() override { log.push_back(name + ".OnGUI"); }
    void OnDestroy() override { log.push_back(name + ".OnDestroy"); }
};

void Frame(Scene& s) {
    s.StartPending();
    s.FixedUpdate();
    s.Update();
    s.LateUpdate();
    s.OnGUI();
    s.FlushDestroyed();
}

TEST_F(SceneTest, HooksRunByOrderThenCreation) {
    scene.CreateObject("late")->AddComponent<Recorder>(log, "b", 5);
    scene.CreateObject("first")->AddComponent<Recorder>(log, "a", -100);
    scene.CreateObject("same")->AddComponent<Recorder>(log, "c", 5);
    Frame(scene);
    const std::vector<std::string> want = {"a.Start",       "b.Start",       "c.Start",      "a.FixedUpdate",
                                           "b.FixedUpdate", "c.FixedUpdate", "a.Update",     "b.Update",
                                           "c.Update",      "a.LateUpdate",  "b.LateUpdate", "c.LateUpdate",
                                           "a.OnGUI",       "b.OnGUI",       "c.OnGUI"};
    EXPECT_EQ(log, want);
}

TEST_F(SceneTest, StartRunsOnceBeforeTheFirstUpdate) {
    auto* spawner = scene.CreateObject("spawner")->AddComponent<Recorder>(log, "s", 0);
    Recorder* spawned = nullptr;
    spawner->onUpdate = [&] {
        if (!spawned) spawned = scene.CreateObject("new")->AddComponent<Recorder>(log, "n", -5);
    };
    Frame(scene);
    // Made during Update: no hook for it in that frame.
    for (auto& l : log) EXPECT_EQ(l.rfind("n.", 0), std::string::npos) << l;
    log.clear();
    Frame(scene);
    Frame(scene);
    std::vector<std::string> n;
    for (auto& l : log)
        if (l.rfind("n.", 0) == 0) n.push_back(l);
    ASSERT_GE(n.size(), 3u);
    EXPECT_EQ(n[0], "n.Start");
    EXPECT_EQ(std::count(n.begin(), n.end(), "n.Start"), 1);
    EXPECT_EQ(std::count(n.begin(), n.end(), "n.Update"), 2);
}

TEST_F(SceneTest, InactiveAndDisabledBehavioursWaitUntilActive) {
    auto* parent = scene.CreateObject("parent");
    auto* child = scene.CreateObject("child", parent);
    child->AddComponent<Recorder>(log, "c", 0);
    auto* off = scene.CreateObject("off")->AddComponent<Recorder>(log, "d", 0);
    off->enabled = false;
    parent->SetActive(false);
    Frame(scene);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(child->activeInHierarchy());
    EXPECT_TRUE(child->activeSelf());
    EXPECT_EQ(scene.Find("child"), nullptr);
    parent->SetActive(true);
    Frame(scene);
    EXPECT_EQ(log.front(), "c.Start");
    EXPECT_EQ(scene.Find("child"), child);
}

TEST_F(SceneTest, DestroyTakesChildrenAtTheEndOfTheFrame) {
    auto* keep = scene.CreateObject("keep");
    auto* doomed = scene.CreateObject("doomed", keep);
    auto* kid = scene.CreateObject("kid", doomed);
    kid->AddComponent<Recorder>(log, "k", 0);
    Frame(scene);
    log.clear();

    Scene::Destroy(doomed);
    // Still there for the rest of the frame, but no longer found or run.
    EXPECT_TRUE(kid->destroyed());
    EXPECT_EQ(scene.Find("kid"), nullptr);
    EXPECT_EQ(scene.objects().size(), 3u);
    scene.Update();
    EXPECT_TRUE(log.empty());

    scene.FlushDestroyed();
    EXPECT_EQ(log, std::vector<std::string>{"k.OnDestroy"});
    ASSERT_EQ(scene.objects().size(), 1u);
    EXPECT_EQ(scene.objects()[0].get(), keep);
    EXPECT_TRUE(keep->children().empty());
    Scene::Destroy(nullptr);  // harmless
}

TEST_F(SceneTest, ObjectPutUnderADestroyedParentGoesWithIt) {
    auto* doomed = scene.CreateObject("doomed");
    Scene::Destroy(doomed);
    scene.CreateObject("late child", doomed);
    scene.FlushDestroyed();
    EXPECT_TRUE(scene.objects().empty());
}

TEST_F(SceneTest, RemovedComponentVanishesAtOnceAndIsDeletedLater) {
    auto* o = scene.CreateObject("o");
    auto* box = o->AddComponent<BoxCollider>();
    o->RemoveComponent(box);
    EXPECT_EQ(o->GetComponent<BoxCollider>(), nullptr);
    EXPECT_EQ(o->components().size(), 1u);
    scene.FlushDestroyed();
    EXPECT_TRUE(o->components().empty());
}

TEST_F(SceneTest, ClearDestroysEverythingWithOnDestroy) {
    auto* a = scene.CreateObject("a");
    scene.CreateObject("b", a)->AddComponent<Recorder>(log, "b", 0);
    scene.CreateObject("c")->AddComponent<Recorder>(log, "c", 0);
    scene.Clear();
    EXPECT_TRUE(scene.objects().empty());
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, (std::vector<std::string>{"b.OnDestroy", "c.OnDestroy"}));
}

// A behaviour that travels with templates.
struct Spin : Behaviour {
    float speed = 1;
    std::unique_ptr<Component> Clone() const override {
        auto c = std::make_unique<Spin>();
        c->speed = speed;
        c->order = order;
        return c;
    }
};
struct Local : Behaviour {};  // not copied

TEST_F(SceneTest, InstantiateCopiesTheTreeAndItsComponents) {
    Scene& templates = Scene::Templates();
    auto* tmpl = templates.CreateObject("Шлюп");
    tmpl->transform.SetLocalPosition({1, 2, 3});
    tmpl->transform.SetLocalScale({2, 2, 2});
    auto mesh = std::make_shared<Mesh>("hull");
    tmpl->AddComponent<MeshFilter>()->mesh = mesh;
    auto mat = Material::Create();
    tmpl->AddComponent<MeshRenderer>()->materials = {mat, nullptr};
    auto* box = tmpl->AddComponent<BoxCollider>();
    box->center = {0, 1, 0};
    box->size = {4, 2, 8};
    box->enabled = false;
    tmpl->AddComponent<Spin>()->speed = 7;
    tmpl->AddComponent<Local>();
    auto* flag = templates.CreateObject("Флаг", tmpl);
    flag->SetActive(false);
    auto* label = flag->AddComponent<TextMesh>();
    label->text = "Испанский флаг";
    label->anchor = TextAnchor::LowerCenter;

    auto* parent = scene.CreateObject("ship");
    parent->transform.SetLocalPosition({100, 0, 0});
    GameObject* copy = Instantiate(*tmpl, parent);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->scene(), &scene);
    EXPECT_EQ(copy->parent(), parent);
    EXPECT_NE(copy->id(), tmpl->id());
    EXPECT_EQ(copy->name, "Шлюп");
    ExpectNear(copy->transform.localPosition(), {1, 2, 3});
    ExpectNear(copy->transform.position(), {101, 2, 3});

    EXPECT_EQ(copy->GetComponent<MeshFilter>()->mesh, mesh);  // meshes are shared
    auto* r = copy->GetComponent<MeshRenderer>();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->materials.size(), 2u);
    EXPECT_EQ(r->materials[0], mat);
    auto* cbox = copy->GetComponent<BoxCollider>();
    ASSERT_NE(cbox, nullptr);
    EXPECT_NE(cbox, box);
    ExpectNear(cbox->size, {4, 2, 8});
    ExpectNear(cbox->center, {0, 1, 0});
    EXPECT_FALSE(cbox->enabled);
    ASSERT_NE(copy->GetComponent<Spin>(), nullptr);
    EXPECT_EQ(copy->GetComponent<Spin>()->speed, 7);
    EXPECT_EQ(copy->GetComponent<Local>(), nullptr);

    ASSERT_EQ(copy->children().size(), 1u);
    GameObject* cflag = copy->children()[0];
    EXPECT_EQ(cflag->name, "Флаг");
    EXPECT_FALSE(cflag->activeSelf());
    auto* clabel = cflag->GetComponent<TextMesh>();
    ASSERT_NE(clabel, nullptr);
    EXPECT_EQ(clabel->text, "Испанский флаг");
    EXPECT_EQ(clabel->anchor, TextAnchor::LowerCenter);

    // The copy is independent of the template.
    r->materials[0] = Material::Copy(*mat);
    copy->GetComponent<Spin>()->speed = 1;
    EXPECT_EQ(tmpl->GetComponent<MeshRenderer>()->materials[0], mat);
    EXPECT_EQ(tmpl->GetComponent<Spin>()->speed, 7);
    EXPECT_EQ(templates.objects().size(), 2u);

    // A scene restart leaves the templates alone.
    scene.Clear();
    EXPECT_EQ(templates.objects().size(), 2u);
    templates.Clear();
}

TEST_F(SceneTest, InstantiateInsideTheTemplatesOwnSceneDoesNotRecurse) {
    auto* a = scene.CreateObject("a");
    scene.CreateObject("b", a);
    GameObject* copy = scene.Instantiate(*a, a);
    EXPECT_EQ(copy->children().size(), 1u);
    EXPECT_EQ(a->children().size(), 2u);
    EXPECT_EQ(scene.objects().size(), 4u);
}

}  // namespace
}  // namespace plat
