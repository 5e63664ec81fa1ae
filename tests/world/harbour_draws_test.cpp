// What the harbour towns cost to draw: the copies of one model part on every island in view are one
// call (the renderer's runs, which take the islands' batches of plain scenery too), and what sets one copy
// apart still shows on that copy alone: the lit door, a buoy where it bobs to, the fort of the announced
// level.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/sea_client.h"
#include "platform/camera.h"
#include "platform/components.h"
#include "platform/draw_list.h"
#include "platform/log.h"
#include "world/harbour_fixture.h"
#include "world/sea/floating.h"
#include "world/world_builder.h"

namespace {

using plat::render::DrawItem;
using plat::render::DrawLists;
using plat::render::InstanceRun;

class HarbourDraws : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::Scene::Active().Clear();
        plat::log::SetSink([](plat::log::Level, const std::string&) {});
        // High over the middle of the world, looking straight down at both islands.
        camObj = plat::Scene::Active().CreateObject("Камера");
        cam = camObj->AddComponent<plat::Camera>();
        cam->SetPixelSize(800, 800);
        cam->farClipPlane = 40000;
        cam->fieldOfView = 90;
        camObj->transform.SetPosition({3500, 9000, -3500});
        camObj->transform.SetRotation(glm::quatLookAtLH(glm::vec3(0, -1, 0), glm::vec3(0, 0, 1)));
    }
    void TearDown() override {
        plat::log::SetSink({});
        plat::Scene::Active().Clear();
    }

    // This view's draw lists and runs, as the renderer makes them.
    void Collect() {
        plat::Scene::Active().FlushDestroyed();
        plat::render::CollectDrawLists(plat::Scene::Active(),
                                       cam->projectionMatrix() * cam->worldToCameraMatrix(),
                                       camObj->transform.position(), lists);
        plat::render::InstanceRuns(lists, runs, matrices);
    }
    // The run drawing what obj (or a child of it) draws with that material, or none.
    const InstanceRun* RunOf(const plat::GameObject* obj, const plat::Material* mat = nullptr) const {
        for (const InstanceRun& r : runs)
            for (size_t k = r.first; k < r.first + r.count; ++k) {
                const DrawItem& it = lists.opaque[k];
                const bool mine = it.owner == obj || it.owner->parent() == obj;
                if (mine && (!mat || it.material == mat)) return &r;
            }
        return nullptr;
    }
    // The matrix the run gives obj's copy (a run of one draws by the object's own matrix).
    glm::mat4x3 MatrixOf(const plat::GameObject* obj) const {
        const InstanceRun* r = RunOf(obj);
        EXPECT_NE(r, nullptr);
        if (!r) return glm::mat4x3(0);
        for (size_t k = r->first; k < r->first + r->count; ++k)
            if (lists.opaque[k].owner->parent() == obj || lists.opaque[k].owner == obj)
                return r->count > 1 ? matrices[r->matrices + (k - r->first)]
                                    : glm::mat4x3(*lists.opaque[k].model);
        return glm::mat4x3(0);
    }
    static plat::GameObject* Child(const plat::GameObject* parent, const std::string& name) {
        for (auto* c : parent->children())
            if (c->name == name && !c->destroyed()) return c;
        return nullptr;
    }
    static const plat::Material* MaterialOf(const plat::GameObject* obj) {
        std::vector<plat::MeshRenderer*> rs;
        obj->GetComponentsInChildren(rs, true);
        return rs.empty() || rs[0]->materials.empty() ? nullptr : rs[0]->materials[0].get();
    }

    test::HarbourWorld world;
    plat::GameObject* camObj = nullptr;
    plat::Camera* cam = nullptr;
    DrawLists lists;
    std::vector<InstanceRun> runs;
    std::vector<glm::mat4x3> matrices;
};

// Both towns' markets, forts and plain pier sections are one call each; so is everything else that
// both islands have, and the calls are far fewer than the objects drawn.
TEST_F(HarbourDraws, CopiesOnEveryIslandAreOneCall) {
    test::HarbourModels models;
    WorldBuilder* b = world.Build(plat::Scene::Active());
    plat::GameObject* tortuga = Child(b->gameObject(), "Остров Тортуга");
    plat::GameObject* havana = Child(b->gameObject(), "Остров Гавана");
    ASSERT_TRUE(tortuga && havana);
    Collect();
    const InstanceRun* market = RunOf(Child(tortuga, "Market"));
    ASSERT_NE(market, nullptr);
    EXPECT_EQ(market->count, 2u);
    EXPECT_EQ(RunOf(Child(havana, "Market")), market);
    ASSERT_NE(RunOf(WorldBuilder::fortSpots[1].model), nullptr);
    EXPECT_EQ(RunOf(WorldBuilder::fortSpots[1].model), RunOf(WorldBuilder::fortSpots[2].model));
    EXPECT_EQ(RunOf(WorldBuilder::Flags[1]), RunOf(WorldBuilder::Flags[2]));
    // The plain pier sections: a batch on each island, in one run with the two door sections.
    std::vector<size_t> pierBatches;
    for (size_t k = 0; k < lists.opaque.size(); ++k)
        if (lists.opaque[k].mesh->instanced() &&
            lists.opaque[k].owner->name.find("PierSection") != std::string::npos)
            pierBatches.push_back(k);
    ASSERT_EQ(pierBatches.size(), 2u);
    const InstanceRun* pier = RunOf(lists.opaque[pierBatches[0]].owner);
    ASSERT_NE(pier, nullptr);
    EXPECT_EQ(RunOf(lists.opaque[pierBatches[1]].owner), pier);
    EXPECT_EQ(pier->count, 4u);
    EXPECT_EQ(pier->instances, 2u + static_cast<size_t>(lists.opaque[pierBatches[0]].mesh->instanceCount() +
                                                        lists.opaque[pierBatches[1]].mesh->instanceCount()));
    const plat::render::DrawTally t = plat::render::TallyOf(lists);
    EXPECT_EQ(t.calls, static_cast<int>(runs.size()));
    EXPECT_LT(t.calls * 2, static_cast<int>(lists.opaque.size())) << "most draws are shared";
}

// The islands' palms and rocks and the towns' pieces (buildings, doors, forts, buoys, the flag pole)
// are scenery, hidden past the fog's end; the islands themselves stand on the horizon.
TEST_F(HarbourDraws, TownsAndIslandSceneryGoInTheFogTheIslandsStay) {
    test::HarbourModels models;
    WorldBuilder* b = world.Build(plat::Scene::Active());
    const auto drawn = [&](float fogEnd) {
        plat::Scene::Active().FlushDestroyed();
        plat::render::CollectDrawLists(plat::Scene::Active(),
                                       cam->projectionMatrix() * cam->worldToCameraMatrix(),
                                       camObj->transform.position(), lists, fogEnd);
        std::vector<const plat::GameObject*> out;
        for (const auto* list : {&lists.opaque, &lists.blended})
            for (const DrawItem& it : *list) out.push_back(it.owner);
        return out;
    };
    // Which island child an item belongs to.
    const auto pieceOf = [&](const plat::GameObject* o) {
        while (o->parent() && o->parent()->parent() != b->gameObject()) o = o->parent();
        return o->parent() ? o->name : std::string();
    };
    std::vector<std::string> clear, fogged;
    for (const plat::GameObject* o : drawn(0)) clear.push_back(pieceOf(o));
    for (const plat::GameObject* o : drawn(100)) fogged.push_back(pieceOf(o));
    const auto has = [](const std::vector<std::string>& v, const std::string& prefix) {
        return std::any_of(v.begin(), v.end(), [&](const std::string& n) { return n.rfind(prefix, 0) == 0; });
    };
    for (const char* piece : {"Сборка", "Market", "Буй", "Форт", "Флагшток"}) {
        EXPECT_TRUE(has(clear, piece)) << piece;
        EXPECT_FALSE(has(fogged, piece)) << piece;
    }
    EXPECT_TRUE(has(fogged, "Берег"));
}

// The lit door is drawn in its lit copy of the material by itself; the other town's market stays in
// the plain material, and once the door is dark again both share their call again.
TEST_F(HarbourDraws, ALitDoorLightsOnlyThatDoor) {
    test::HarbourModels models;
    WorldBuilder* b = world.Build(plat::Scene::Active());
    plat::GameObject* lit = Child(Child(b->gameObject(), "Остров Тортуга"), "Market");
    plat::GameObject* other = Child(Child(b->gameObject(), "Остров Гавана"), "Market");
    ASSERT_TRUE(lit && other);
    const plat::Material* plain = MaterialOf(lit);
    SeaClient client;
    client.LightDoor(lit);
    Collect();
    const plat::Material* bright = MaterialOf(lit);
    ASSERT_NE(bright, plain);
    const InstanceRun* litRun = RunOf(lit, bright);
    ASSERT_NE(litRun, nullptr);
    EXPECT_EQ(litRun->count, 1u);
    EXPECT_EQ(lists.opaque[litRun->first].owner->parent(), lit);
    EXPECT_EQ(RunOf(other, bright), nullptr);
    const InstanceRun* plainRun = RunOf(other, plain);
    ASSERT_NE(plainRun, nullptr);
    EXPECT_EQ(plainRun->count, 1u);
    EXPECT_GT(bright->color.r, plain->color.r);

    client.LightDoor(nullptr);
    Collect();
    EXPECT_EQ(MaterialOf(lit), plain);
    ASSERT_NE(RunOf(lit), nullptr);
    EXPECT_EQ(RunOf(lit)->count, 2u);
    EXPECT_EQ(RunOf(lit), RunOf(other));
}

// A buoy's copy in the shared call goes where its bob puts it, the others stay.
TEST_F(HarbourDraws, ABobbingBuoysInstanceMoves) {
    test::HarbourModels models;
    WorldBuilder* b = world.Build(plat::Scene::Active());
    plat::GameObject* tortuga = Child(b->gameObject(), "Остров Тортуга");
    plat::GameObject* buoy = Child(tortuga, "Буй 0");
    plat::GameObject* still = Child(tortuga, "Буй 1");
    ASSERT_TRUE(buoy && still);
    Collect();
    ASSERT_NE(RunOf(buoy), nullptr);
    EXPECT_GT(RunOf(buoy)->count, 2u);
    EXPECT_EQ(RunOf(buoy), RunOf(still));
    const glm::mat4x3 before = MatrixOf(buoy), stillBefore = MatrixOf(still);

    // As Bobber::LateUpdate does: up on a crest, tilted with its slope.
    const glm::vec3 p = buoy->transform.position();
    buoy->transform.SetPosition({p.x, p.y + 1.25f, p.z});
    buoy->transform.SetRotation(Bobber::Tilt(buoy->transform.rotation(), 0.55f, 0.2f, -0.1f));
    Collect();
    const glm::mat4x3 after = MatrixOf(buoy);
    // The body stands half a unit over the buoy's foot, so its copy rises with the crest.
    EXPECT_NEAR(after[3].y - before[3].y, 1.25f, 0.2f);
    EXPECT_NE(after[0], before[0]) << "tilted";
    EXPECT_EQ(MatrixOf(still), stillBefore);
}

// A new fort level shows the new model at once: the old level's call loses that fort, the new level's
// has it.
TEST_F(HarbourDraws, AFortLevelChangeShowsTheNewModel) {
    test::HarbourModels models;
    world.Build(plat::Scene::Active());
    Collect();
    const plat::GameObject* first = WorldBuilder::fortSpots[1].model;
    ASSERT_NE(first, nullptr);
    const plat::Material* level1 = MaterialOf(first);
    ASSERT_NE(RunOf(first), nullptr);
    EXPECT_EQ(RunOf(first)->count, 2u);

    WorldBuilder::SetFort(1, 2);
    Collect();
    const plat::GameObject* raised = WorldBuilder::fortSpots[1].model;
    ASSERT_NE(raised, first);
    EXPECT_EQ(raised->name, "Форт 2");
    ASSERT_NE(RunOf(raised), nullptr);
    EXPECT_NE(lists.opaque[RunOf(raised)->first].material, level1);
    EXPECT_EQ(RunOf(raised)->count, 1u);
    ASSERT_NE(RunOf(WorldBuilder::fortSpots[2].model), nullptr);
    EXPECT_EQ(RunOf(WorldBuilder::fortSpots[2].model)->count, 1u) << "the other fort alone at level 1";
    size_t drawnLevel1 = 0;
    for (const DrawItem& it : lists.opaque) drawnLevel1 += it.material == level1;
    EXPECT_EQ(drawnLevel1, 1u);

    WorldBuilder::SetFort(2, 2);
    Collect();
    EXPECT_EQ(RunOf(WorldBuilder::fortSpots[1].model)->count, 2u);
    EXPECT_EQ(RunOf(WorldBuilder::fortSpots[1].model), RunOf(WorldBuilder::fortSpots[2].model));
}

}  // namespace
