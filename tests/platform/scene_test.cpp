// The scene graph: transforms through parents, behaviour hooks, deferred destruction, instancing.
#include "platform/scene.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/components.h"

namespace plat {
namespace {

// Works on the one active scene shared by the whole process, cleared before and after so that no
// test sees another's objects. TearDown's Clear runs after the test body has returned, so a
// callback that captured the body's locals must not still be waiting to fire by then.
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

    // The root's scale of 2 stretches mid's offset: 10 + 2 * 1 = 12 on x. The leaf's local height
    // of 1 likewise becomes 2 in the world.
    ExpectNear(mid->transform.position(), {12, 0, 0});
    ExpectNear(leaf->transform.position(), {12, 2, 0});
    ExpectNear(leaf->transform.forward(), {1, 0, 0});
    ExpectNear(leaf->transform.right(), {0, 0, -1});
    ExpectNear(leaf->transform.lossyScale(), glm::vec3(2));
    ExpectNear(leaf->transform.InverseTransformPoint({12, 2, 0}), {0, 0, 0});

    // Setting a world pose through the parents lands exactly there.
    leaf->transform.SetPosition({5, 6, 7});
    // Turning after placing is fine, because the leaf turns about its own origin. Under the root's
    // 90 degrees, a world yaw of -30 needs a local yaw of -120.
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
    // Keeping a world scale of 1 under a parent scaled by 2 means the local scale has to become
    // 0.5.
    ExpectNear(b->transform.lossyScale(), glm::vec3(1));
    ASSERT_EQ(a->children().size(), 1u);

    auto* c = scene.CreateObject("c");
    c->transform.SetLocalPosition({0, 1, 0});
    c->SetParent(a, false);  // local pose kept: the world pose moves with the parent
    ExpectNear(c->transform.localPosition(), {0, 1, 0});
    // The offset (0, 1, 0) is doubled by the parent's scale and untouched by its yaw, so it adds 2
    // on y to the parent's (3, 0, 0).
    ExpectNear(c->transform.position(), {3, 2, 0});

    b->SetParent(nullptr, true);
    ExpectNear(b->transform.position(), before);
    // The child that remains is c; b has left the list of its former parent.
    EXPECT_EQ(a->children().size(), 1u);
    EXPECT_EQ(b->parent(), nullptr);
}

TEST_F(SceneTest, SetParentRefusesCyclesAndOtherScenes) {
    auto* a = scene.CreateObject("a");
    auto* b = scene.CreateObject("b", a);
    auto* c = scene.CreateObject("c", b);
    // The chain is a, b, c from the top, so putting a under c would close a loop and a walk up the
    // parents, such as the one in ChainProduct, would never end. A refused call leaves the parent
    // as it was.
    a->SetParent(c);
    EXPECT_EQ(a->parent(), nullptr);
    a->SetParent(a);
    EXPECT_EQ(a->parent(), nullptr);
    auto* t = Scene::Templates().CreateObject("template");
    t->SetParent(a);
    EXPECT_EQ(t->parent(), nullptr);
    // The fixture clears just the active scene, so a test that fills the template scene empties it
    // itself.
    Scene::Templates().Clear();
}

// The product of the local matrices up the parent chain, worked out from scratch.
glm::mat4 ChainProduct(const GameObject* o) {
    glm::mat4 m(1);
    // Each parent's matrix is multiplied on the left, so a point goes through the object's own
    // matrix first and the topmost parent's last.
    for (; o; o = o->parent()) m = o->transform.LocalMatrix() * m;
    return m;
}

// GLM matrices are indexed by column first, then row.
void ExpectSameMatrix(const glm::mat4& a, const glm::mat4& b) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(a[c][r], b[c][r], 1e-4f) << "column " << c << " row " << r;
}

TEST_F(SceneTest, CachedWorldPoseFollowsAnyAncestorsChange) {
    auto* grand = scene.CreateObject("grand");
    auto* parent = scene.CreateObject("parent", grand);
    auto* child = scene.CreateObject("child", parent);
    auto* sibling = scene.CreateObject("sibling", grand);
    parent->transform.SetLocalPosition({0, 0, 3});
    child->transform.SetLocalPosition({1, 0, 0});
    // The changes add up: each one starts from the poses the previous ones left, so by the end
    // moves, turns and scales are combined through three levels.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"grandparent moves",
         [&] {
             grand->transform.SetLocalPosition({5, 1, -2});
         }},
        {"grandparent turns", [&] { grand->transform.SetLocalRotation(Yaw(90)); }},
        {"grandparent grows",
         [&] {
             grand->transform.SetLocalScale({2, 3, 2});
         }},
        {"parent turns", [&] { parent->transform.SetLocalRotation(Yaw(-30)); }},
        {"child moves",
         [&] {
             child->transform.SetLocalPosition({0, 2, 1});
         }},
        {"grandparent set by world pose",
         [&] {
             grand->transform.SetPosition({-7, 0, 4});
         }},
        {"parent set by world rotation", [&] { parent->transform.SetRotation(Yaw(10)); }},
        {"grandparent moves again",
         [&] {
             grand->transform.SetLocalPosition({0, 9, 0});
         }},
    };
    for (auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        // Every pose read first, so each change lands on warm caches.
        (void)child->transform.WorldMatrix();
        (void)sibling->transform.position();
        change();
        ExpectSameMatrix(child->transform.WorldMatrix(), ChainProduct(child));
        ExpectSameMatrix(parent->transform.WorldMatrix(), ChainProduct(parent));
        // The sibling hangs from grand alone. It must follow grand's changes and stay put when
        // parent or child change.
        ExpectSameMatrix(sibling->transform.WorldMatrix(), ChainProduct(sibling));
        ExpectNear(child->transform.position(), glm::vec3(ChainProduct(child)[3]));
        // The expected rotation is multiplied from the top of the chain down, and normalised below
        // so that rounding in the product doesn't lengthen the direction. The expected scale is a
        // plain product per axis, with no rotation in it.
        const glm::quat q = grand->transform.localRotation() * parent->transform.localRotation() *
                            child->transform.localRotation();
        ExpectNear(child->transform.forward(), glm::normalize(q) * glm::vec3(0, 0, 1));
        ExpectNear(
            child->transform.lossyScale(),
            grand->transform.localScale() * parent->transform.localScale() * child->transform.localScale());
    }
}

TEST_F(SceneTest, ReparentingMovesTheCachedWorldPose) {
    auto* a = scene.CreateObject("a");
    a->transform.SetLocalPosition({10, 0, 0});
    auto* b = scene.CreateObject("b");
    b->transform.SetLocalPosition({0, 0, -20});
    b->transform.SetLocalRotation(Yaw(90));
    auto* child = scene.CreateObject("child", a);
    auto* leaf = scene.CreateObject("leaf", child);
    child->transform.SetLocalPosition({0, 1, 0});
    leaf->transform.SetLocalPosition({0, 0, 2});
    ExpectNear(leaf->transform.position(), {10, 1, 2});

    // Only the leaf is read after this, so the change has to reach a grandchild's cached pose and
    // not just the object that moved. Within b the leaf sits at (0, 1, 2); b's yaw of 90 turns
    // that to (2, 1, 0), and b's position adds -20 on z.
    child->SetParent(b);
    ExpectSameMatrix(leaf->transform.WorldMatrix(), ChainProduct(leaf));
    ExpectNear(leaf->transform.position(), {2, 1, -20});
    a->transform.SetLocalPosition({50, 0, 0});  // the old parent no longer matters
    ExpectNear(leaf->transform.position(), {2, 1, -20});
    b->transform.SetLocalPosition({0, 0, 0});  // the new one does
    ExpectNear(leaf->transform.position(), {2, 1, 0});

    child->SetParent(nullptr);
    ExpectNear(leaf->transform.position(), {0, 1, 2});
    // a stands at x = 50 by now, so staying in place takes a local x of -50. When a moves on to
    // 60, the leaf goes along to 10.
    child->SetParent(a, true);  // keeping the world pose
    ExpectNear(leaf->transform.position(), {0, 1, 2});
    ExpectNear(child->transform.localPosition(), {-50, 1, 0});
    a->transform.SetLocalPosition({60, 0, 0});
    ExpectNear(leaf->transform.position(), {10, 1, 2});
}

// Writes every hook call into a shared log as "name.Hook".
struct Recorder : Behaviour {
    // The last parameter is called ord because one named order would hide the inherited member
    // that the body sets.
    Recorder(std::vector<std::string>& log, std::string name, int ord) : log(log), name(std::move(name)) {
        order = ord;
    }
    // A reference to one list shared by several recorders, which is what makes the order of calls
    // between objects visible. The list must outlive the recorder, since OnDestroy still writes to
    // it.
    std::vector<std::string>& log;
    std::string name;
    std::function<void()> onUpdate;
    void Start() override { log.push_back(name + ".Start"); }
    void FixedUpdate() override { log.push_back(name + ".FixedUpdate"); }
    void Update() override {
        log.push_back(name + ".Update");
        // Runs after the line is logged, so this recorder's own Update stands before anything its
        // callback causes.
        if (onUpdate) onUpdate();
    }
    void LateUpdate() override { log.push_back(name + ".LateUpdate"); }
    void OnGUI() override { log.push_back(name + ".OnGUI"); }
    std::function<void()> onDestroy;
    void OnDestroy() override {
        log.push_back(name + ".OnDestroy");
        if (onDestroy) onDestroy();
    }
};

// One whole frame in the order the tests rely on. Starting comes first, so a newly started
// behaviour gets the other hooks in the same frame; flushing comes last, so what was destroyed on
// the way stays in memory until the end.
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
    // The hooks go round the whole scene one at a time, not object by object. "a" was made second
    // but leads with order -100; b and c share order 5 and keep the order of their creation.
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
        // The callback fires in every frame, so the check keeps it to one new object. Its order of
        // -5 is ahead of the spawner's 0, so once started it runs before the object that made it.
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
    // Three frames ran, but the first one made the object during Update, which leaves two updates
    // for it.
    EXPECT_EQ(std::count(n.begin(), n.end(), "n.Update"), 2);
}

TEST_F(SceneTest, InactiveAndDisabledBehavioursWaitUntilActive) {
    auto* parent = scene.CreateObject("parent");
    auto* child = scene.CreateObject("child", parent);
    child->AddComponent<Recorder>(log, "c", 0);
    auto* off = scene.CreateObject("off")->AddComponent<Recorder>(log, "d", 0);
    off->enabled = false;
    // The child keeps its own active flag and is off only through its parent. Even Start is held
    // back, and comes in the first frame after the parent is switched on again.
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
    // Destroying only marks doomed and its child: all three objects stay listed until the flush,
    // so pointers to them still work for the rest of the frame.
    EXPECT_EQ(scene.objects().size(), 3u);
    // Update is called by itself because Frame would end with a flush and hide the state in
    // between.
    scene.Update();
    EXPECT_TRUE(log.empty());

    scene.FlushDestroyed();
    EXPECT_EQ(log, std::vector<std::string>{"k.OnDestroy"});
    ASSERT_EQ(scene.objects().size(), 1u);
    EXPECT_EQ(scene.objects()[0].get(), keep);
    EXPECT_TRUE(keep->children().empty());
    Scene::Destroy(nullptr);  // harmless
}

TEST_F(SceneTest, BehavioursAddedDuringAHookJoinInOrderFromTheNextFrame) {
    auto* host = scene.CreateObject("host");
    auto* spawner = host->AddComponent<Recorder>(log, "s", 0);
    scene.CreateObject("client")->AddComponent<Recorder>(log, "client", -100);
    scene.CreateObject("tail")->AddComponent<Recorder>(log, "t", 10);
    Frame(scene);
    bool spawned = false;
    spawner->onUpdate = [&] {
        if (spawned) return;
        spawned = true;
        // Mixed orders, on new objects and on objects older than the spawner's.
        scene.CreateObject("x")->AddComponent<Recorder>(log, "x5", 5);
        host->AddComponent<Recorder>(log, "h0", 0);
        scene.CreateObject("y")->AddComponent<Recorder>(log, "y-200", -200);
        scene.Find("client")->AddComponent<Recorder>(log, "c0", 0);
        scene.CreateObject("z")->AddComponent<Recorder>(log, "z0", 0);
    };
    log.clear();
    scene.Update();
    EXPECT_EQ(log, (std::vector<std::string>{"client.Update", "s.Update", "t.Update"}));
    log.clear();
    scene.LateUpdate();  // not started yet: nothing for the newcomers
    EXPECT_EQ(log, (std::vector<std::string>{"client.LateUpdate", "s.LateUpdate", "t.LateUpdate"}));
    scene.FlushDestroyed();

    log.clear();
    scene.StartPending();
    scene.Update();
    // By order; equal orders by the object's creation, then by the component's (c0 sits on the
    // client's object, made before x, y and z, though attached after h0 and x5).
    const std::vector<std::string> want = {
        "y-200.Start", "h0.Start",  "c0.Start",  "z0.Start",  "x5.Start",  "y-200.Update", "client.Update",
        "s.Update",    "h0.Update", "c0.Update", "z0.Update", "x5.Update", "t.Update"};
    EXPECT_EQ(log, want);

    // An order changed at run time takes effect at the next hook; back to equal, creation order again.
    auto* z = static_cast<Recorder*>(scene.Find("z")->components()[0].get());
    z->order = -150;
    log.clear();
    scene.Update();
    // -150 lies between y at -200 and client at -100, hence second place.
    EXPECT_EQ(log[1], "z0.Update");
    z->order = 0;
    log.clear();
    scene.Update();
    EXPECT_EQ(log, (std::vector<std::string>{"y-200.Update", "client.Update", "s.Update", "h0.Update",
                                             "c0.Update", "z0.Update", "x5.Update", "t.Update"}));
}

TEST_F(SceneTest, DestroyingAndDeactivatingDuringAHookStopsLaterCallsAtOnce) {
    auto* a = scene.CreateObject("a")->AddComponent<Recorder>(log, "a", 0);
    auto* bObj = scene.CreateObject("b");
    bObj->AddComponent<Recorder>(log, "b", 1);
    auto* cObj = scene.CreateObject("c");
    cObj->AddComponent<Recorder>(log, "c", 2);
    auto* dObj = scene.CreateObject("d");
    auto* d = dObj->AddComponent<Recorder>(log, "d", 3);
    auto* e = scene.CreateObject("e")->AddComponent<Recorder>(log, "e", 4);
    Frame(scene);
    // The callback runs in the first behaviour of the hook, so all it destroys, switches off or
    // removes is still waiting for its turn in the same Update.
    a->onUpdate = [&] {
        Scene::Destroy(bObj);      // later in this hook: skipped now
        cObj->SetActive(false);    // skipped while inactive
        dObj->RemoveComponent(d);  // gone at once
        Scene::Destroy(e->gameObject());
        scene.CreateObject("late", bObj)->AddComponent<Recorder>(log, "late", -1);  // goes with b
    };
    // Makes an object while the flush is under way. It must survive that flush, unlike "late",
    // which was put under the already destroyed b.
    e->onDestroy = [&] { scene.CreateObject("fromOnDestroy")->AddComponent<Recorder>(log, "f", 0); };
    log.clear();
    scene.Update();
    scene.LateUpdate();
    EXPECT_EQ(log, (std::vector<std::string>{"a.Update", "a.LateUpdate"}));
    log.clear();
    scene.FlushDestroyed();
    // OnDestroy in creation order; the removed component gets none.
    EXPECT_EQ(log, (std::vector<std::string>{"b.OnDestroy", "e.OnDestroy", "late.OnDestroy"}));
    std::vector<std::string> names;
    for (auto& o : scene.objects()) names.push_back(o->name);
    // d stays in the list: it lost its only component, not its own life.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "c", "d", "fromOnDestroy"}));
    EXPECT_TRUE(dObj->components().empty());

    // The callback holds pointers to b and e, which went with the flush, so it must not run again.
    a->onUpdate = nullptr;
    // c was started in the first frame, so coming back brings no second Start; the log below has
    // f.Start alone.
    cObj->SetActive(true);
    log.clear();
    Frame(scene);
    // The one made in OnDestroy starts, then runs between a and c (same order as a, made later).
    EXPECT_EQ(log,
              (std::vector<std::string>{"f.Start", "a.FixedUpdate", "f.FixedUpdate", "c.FixedUpdate",
                                        "a.Update", "f.Update", "c.Update", "a.LateUpdate", "f.LateUpdate",
                                        "c.LateUpdate", "a.OnGUI", "f.OnGUI", "c.OnGUI"}));
}

TEST_F(SceneTest, FlushWithNothingDestroyedLeavesEverything) {
    auto* o = scene.CreateObject("o");
    o->AddComponent<Recorder>(log, "r", 0);
    scene.CreateObject("kid", o);
    for (int i = 0; i < 3; ++i) Frame(scene);
    EXPECT_EQ(scene.objects().size(), 2u);
    EXPECT_EQ(o->children().size(), 1u);
    EXPECT_EQ(std::count(log.begin(), log.end(), "r.Update"), 3);
    EXPECT_EQ(std::count(log.begin(), log.end(), "r.OnDestroy"), 0);
}

// Runs a callback from its destructor, as a component releasing what it owns might.
struct OnDelete : Component {
    // May be left empty, hence the check in the destructor. It fires when the component is
    // deleted, which for a destroyed object is during the flush.
    std::function<void()> f;
    ~OnDelete() override {
        if (f) f();
    }
};

TEST_F(SceneTest, WhatDestructorsDestroyOrRemoveGoesAtTheNextFlush) {
    auto* doomed = scene.CreateObject("doomed");
    auto* other = scene.CreateObject("other");
    other->AddComponent<Recorder>(log, "o", 0);
    auto* survivor = scene.CreateObject("survivor");
    auto* extra = survivor->AddComponent<Recorder>(log, "x", 0);
    doomed->AddComponent<OnDelete>()->f = [&] {
        Scene::Destroy(other);
        survivor->RemoveComponent(extra);
        // Forty objects make the scene's lists grow in the middle of the flush, which would break
        // a flush that held iterators or references into them.
        for (int i = 0; i < 40; ++i) scene.CreateObject("junk")->AddComponent<Recorder>(log, "j", 0);
        doomed->AddComponent<Recorder>(log, "late", 0);  // on a dying object: never runs
    };
    Scene::Destroy(doomed);
    scene.FlushDestroyed();
    // The other object is already marked, but hears of it only at the next flush.
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(other->destroyed());
    EXPECT_EQ(scene.Find("doomed"), nullptr);
    // Three objects less doomed, plus 40 of junk, makes 42; the next flush takes other and leaves
    // 41.
    EXPECT_EQ(scene.objects().size(), 42u);  // other, survivor and the junk
    scene.Update();                          // neither the removed nor the destroyed one runs
    // The junk is silent as well, because Update passes over behaviours that StartPending hasn't
    // started.
    EXPECT_TRUE(log.empty());
    scene.FlushDestroyed();
    // The removed "x" gets no OnDestroy, while "o" gets one though it never started.
    EXPECT_EQ(log, std::vector<std::string>{"o.OnDestroy"});
    EXPECT_EQ(scene.objects().size(), 41u);
    EXPECT_TRUE(survivor->components().empty());
}

TEST_F(SceneTest, ObjectPutUnderADestroyedParentGoesWithIt) {
    auto* doomed = scene.CreateObject("doomed");
    Scene::Destroy(doomed);
    // The parent was marked before this child existed, so marking the children at that moment is
    // not enough; the flush has to catch late arrivals too.
    scene.CreateObject("late child", doomed);
    scene.FlushDestroyed();
    EXPECT_TRUE(scene.objects().empty());
}

TEST_F(SceneTest, RemovedComponentVanishesAtOnceAndIsDeletedLater) {
    auto* o = scene.CreateObject("o");
    auto* box = o->AddComponent<BoxCollider>();
    o->RemoveComponent(box);
    EXPECT_EQ(o->GetComponent<BoxCollider>(), nullptr);
    // The removed component still takes up a place here until the flush, though GetComponent
    // already passes over it. Code that walks components() between the two can meet it.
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
    // Sorted because this test checks who is told, not in which order.
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, (std::vector<std::string>{"b.OnDestroy", "c.OnDestroy"}));
}

// A behaviour that travels with templates.
struct Spin : Behaviour {
    float speed = 1;
    // Copies by hand what a new Spin doesn't start with. A field added to this type has to be
    // added here too, or copies would get its default value.
    std::unique_ptr<Component> Clone() const override {
        auto c = std::make_unique<Spin>();
        c->speed = speed;
        c->order = order;
        return c;
    }
};
// It has no Clone of its own, and the instancing test relies on that to see it left out of the
// copy.
struct Local : Behaviour {};  // not copied

// A world built in a scene of its own on another thread, then moved into the active one: everything
// alive comes, listed and started there, ordered after what was there already; nothing stays behind.
TEST_F(SceneTest, AdoptMovesAnotherScenesObjectsAsIfMadeHere) {
    Scene built;
    GameObject* root = nullptr;
    GameObject* child = nullptr;
    // The thread is joined before anything else happens, so the building is finished, and its
    // writes to the log and the two pointers are visible, by the time the test goes on.
    std::thread([&] {
        root = built.CreateObject("root");
        root->AddComponent<Recorder>(log, "root", 0);
        child = built.CreateObject("child", root);
        child->AddComponent<Recorder>(log, "child", 0);
        child->AddComponent<MeshRenderer>();
        child->AddComponent<BoxCollider>();
        GameObject* gone = built.CreateObject("gone", root);
        gone->AddComponent<Recorder>(log, "gone", 0);
        // Marked but not flushed, so the move meets an object that is still listed in its scene
        // although it is already destroyed.
        Scene::Destroy(gone);
    }).join();
    // Made after the others, yet what was there before the move.
    GameObject* here = scene.CreateObject("here");
    here->AddComponent<Recorder>(log, "here", 0);
    Frame(scene);
    log.clear();

    // Counts the objects that came over: root and child, without "gone".
    EXPECT_EQ(scene.Adopt(built), 2u);
    EXPECT_EQ(log,
              std::vector<std::string>{"gone.OnDestroy"});  // told there, and gone with that scene's flush
    log.clear();
    EXPECT_TRUE(built.objects().empty());
    EXPECT_TRUE(built.renderers().empty());
    EXPECT_EQ(built.Find("child"), nullptr);
    ASSERT_EQ(scene.objects().size(), 3u);
    EXPECT_EQ(scene.Find("child"), child);
    EXPECT_EQ(child->scene(), &scene);
    EXPECT_EQ(child->parent(), root);
    EXPECT_EQ(root->children(), std::vector<GameObject*>{child});
    // "here" was made after root and child, yet they get the larger ids. The order of creation
    // settles equal orders, so the newcomers run after what the scene already had.
    EXPECT_GT(root->id(), here->id());
    EXPECT_GT(child->id(), root->id());
    EXPECT_EQ(scene.renderers().size(), 1u);
    EXPECT_EQ(scene.colliders().size(), 1u);
    // SetParent refuses objects of different scenes, so success here shows that the child really
    // belongs to the new one.
    child->SetParent(here);  // objects of one scene now
    EXPECT_EQ(child->parent(), here);

    Frame(scene);
    const std::vector<std::string> want = {"root.Start",       "child.Start",       "here.FixedUpdate",
                                           "root.FixedUpdate", "child.FixedUpdate", "here.Update",
                                           "root.Update",      "child.Update"};
    // Only the first eight calls are compared, up to the end of Update. The min keeps the range
    // valid if the log came out shorter, and the comparison then fails normally.
    std::vector<std::string> seen(log.begin(), log.begin() + std::min(log.size(), want.size()));
    EXPECT_EQ(seen, want);
    for (const auto& l : log) EXPECT_EQ(l.rfind("gone.", 0), std::string::npos) << l;
    EXPECT_EQ(scene.Adopt(scene), 0u);
}

TEST_F(SceneTest, InstantiateCopiesTheTreeAndItsComponents) {
    Scene& templates = Scene::Templates();
    auto* tmpl = templates.CreateObject("Шлюп");
    tmpl->transform.SetLocalPosition({1, 2, 3});
    tmpl->transform.SetLocalScale({2, 2, 2});
    auto mesh = std::make_shared<Mesh>("hull");
    tmpl->AddComponent<MeshFilter>()->mesh = mesh;
    auto mat = Material::Create();
    // The empty slot is deliberate: the copy must keep both entries, since its list is expected to
    // have size 2.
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
    // The copy keeps the template's local pose under its new parent, so its world x is 100 + 1.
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
    // Reached through the children, as Find passes over inactive objects and the flag was copied
    // switched off.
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
    // The source is also the parent, so the copy joins the very list of children being copied.
    // Taking it for one more child would never end. The expected counts: a now has b and the copy,
    // the copy has only its own b, and the scene holds four objects.
    GameObject* copy = scene.Instantiate(*a, a);
    EXPECT_EQ(copy->children().size(), 1u);
    EXPECT_EQ(a->children().size(), 2u);
    EXPECT_EQ(scene.objects().size(), 4u);
}

}  // namespace
}  // namespace plat
