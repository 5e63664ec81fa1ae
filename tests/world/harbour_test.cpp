// Harbour towns: the plan of buildings, pier and fort on a small island; the town as the world build
// places it (doors, pier, town view, buoys on water only, the flag pole, port labels); forts that
// follow the announced level; and missing models, which leave the rest of the town standing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/components.h"
#include "platform/log.h"
#include "world/harbour.h"
#include "world/harbour_fixture.h"
#include "world/island_shape.h"
#include "world/sea/floating.h"
#include "world/world_builder.h"

namespace {

// One round island of radius 300 at the origin; the bay lies far away and cuts nothing.
const IslandShape::Circles kCircles = {{0, 0, 300}};
// The last field is the bay's length. At zero IslandShape::InBay holds nowhere, so the depth in
// the circle alone decides what is land in these plan tests.
const IslandShape::Bay kFarBay{10000, 10000, 0, 0.3f, 0};

// Town at the origin, dock on the x axis, fort at (50, 80), scale 2.5. The 0.5 is the bay angle:
// with town and dock well apart it shows up only as the fort's direction, because the buildings
// face the dock.
std::vector<Harbour::Spot> PlanWithDock(float dockX, bool shipyard = true,
                                        const IslandShape::Circles& circles = kCircles) {
    return Harbour::Plan(0, 0, dockX, 0, 50, 80, 0.5f, shipyard, 2.5f, circles, kFarBay);
}

// Copies the pier spots in plan order, so front() is the root on the shore and back() the end
// nearest the dock.
std::vector<Harbour::Spot> Pier(const std::vector<Harbour::Spot>& spots) {
    std::vector<Harbour::Spot> out;
    for (const auto& s : spots)
        if (s.onPier) out.push_back(s);
    return out;
}

TEST(HarbourPlan, TwelveBuildingsInThreeRowsFacingTheDockThenPierThenFort) {
    const auto spots = PlanWithDock(395);
    // The order is part of the contract: the first twelve spots match Harbour::Town index by
    // index, and the fort comes last. Seven sections are 60 m of pier in steps of 10 m, from 295
    // to 355, both ends counted.
    ASSERT_EQ(spots.size(), 12u + 7u + 1u);
    // The dock lies east (+x): rows step back west by 14 × 2.5, columns spread north-south by 13 × 2.5.
    for (size_t i = 0; i < 12; ++i) {
        const Harbour::Slot& slot = Harbour::Town[i];
        const Harbour::Spot& s = spots[i];
        SCOPED_TRACE(slot.model);
        EXPECT_EQ(s.model, slot.model);
        EXPECT_EQ(s.tab, slot.tab);
        EXPECT_EQ(s.name, slot.name);
        EXPECT_FALSE(s.onPier);
        EXPECT_NEAR(s.x, -35.0f * static_cast<float>(slot.row), 1e-3);
        // Subtracting 1.5 centres the four columns on the town: column 0 lies at 32.5 × -1.5 =
        // -48.75 and column 3 at +48.75.
        EXPECT_NEAR(s.y, 32.5f * (static_cast<float>(slot.col) - 1.5f), 1e-3);
        EXPECT_FLOAT_EQ(s.dirX, 1);
        EXPECT_FLOAT_EQ(s.dirY, 0);
    }
    EXPECT_EQ(spots[0].name, "Рынок");
    EXPECT_EQ(spots[3].tab, 5);
    EXPECT_EQ(spots[11].name, "Красильня");
    const Harbour::Spot& fort = spots.back();
    EXPECT_EQ(fort.model, "Fort");
    EXPECT_EQ(fort.tab, -1);
    EXPECT_FLOAT_EQ(fort.x, 50);
    EXPECT_FLOAT_EQ(fort.y, 80);
    EXPECT_NEAR(fort.dirX, std::cos(0.5f), 1e-6);
    EXPECT_NEAR(fort.dirY, std::sin(0.5f), 1e-6);
}

TEST(HarbourPlan, APortWithoutAShipyardGetsAHouseWithoutADoor) {
    const auto spots = PlanWithDock(395, false);
    // The shipyard's slot is filled and not dropped, so the spots after it keep their indices. Tab
    // -1 marks a spot that gets no door, as it does for the fort and the plain pier sections.
    EXPECT_EQ(spots[3].model, "HouseSmall");
    EXPECT_EQ(spots[3].tab, -1);
    EXPECT_EQ(spots[3].name, "");
    EXPECT_EQ(std::count_if(spots.begin(), spots.end(), [](const auto& s) { return s.model == "Shipyard"; }),
              0);
}

// For the dock at 312 the walk back goes 307, 302, 297, and 297 is the first point inside the
// radius of 300. That leaves 15 m, enough for the two ends only. Without circles there is no shore
// to find, so the root is set 40 m before the dock, which gives five sections 10 m apart.
TEST(HarbourPlan, ThePierRunsFromTheShoreAndStopsAtItsLongestLength) {
    struct Case {
        const char* what;
        float dockX;
        IslandShape::Circles circles;
        size_t sections;
        float rootX, endX;
        size_t door;
    } cases[] = {
        // The root is the first land point walking back in 5 m steps: 295, 100 m from the dock.
        {"long: 60 m of 100, 40 short of the dock", 395, kCircles, 7, 295, 355, 3},
        {"short: root and end only, the door at the end", 312, kCircles, 2, 297, 312, 1},
        {"no circles: four sections' length before the dock", 395, {}, 5, 355, 395, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto pier = Pier(PlanWithDock(c.dockX, true, c.circles));
        // Must stop the test on a mismatch: front() and back() below are undefined on an empty
        // pier.
        ASSERT_EQ(pier.size(), c.sections);
        EXPECT_NEAR(pier.front().x, c.rootX, 1e-3);
        EXPECT_NEAR(pier.back().x, c.endX, 1e-3);
        for (size_t i = 0; i < pier.size(); ++i) {
            EXPECT_EQ(pier[i].model, "PierSection");
            EXPECT_NEAR(pier[i].y, 0, 1e-4);
            // The door is on section count / 2 in whole numbers: 7 gives 3, 2 gives 1, 5 gives 2.
            // The other sections keep tab -1 and an empty name.
            EXPECT_EQ(pier[i].tab, i == c.door ? 3 : -1) << i;
            EXPECT_EQ(pier[i].name, i == c.door ? "Корабль" : "") << i;
            if (i > 0) {
                // The sections share the length evenly, so the spacing varies with the pier: 60 /
                // 6 = 10 m, 15 / 1 = 15 m, 40 / 4 = 10 m.
                EXPECT_NEAR(pier[i].x - pier[i - 1].x, (c.endX - c.rootX) / float(c.sections - 1), 1e-3);
            }
        }
    }
}

TEST(HarbourPlan, TownAndDockTooCloseFaceAlongTheBay) {
    // Half a metre between town and dock is too little to take a direction from, so the bay angle
    // of a quarter turn supplies it: (cos, sin) = (0, 1).
    const auto spots = Harbour::Plan(0, 0, 0.5f, 0, 0, 0, 1.5707964f, true, 2.5f, kCircles, kFarBay);
    EXPECT_NEAR(spots[0].dirX, 0, 1e-6);
    EXPECT_NEAR(spots[0].dirY, 1, 1e-6);
    // The rows then step back south.
    EXPECT_NEAR(spots[4].y, -35, 1e-3);
}

TEST(HarbourPlan, AshorePushesSpotsNearTheWaterInlandByAtMost64m) {
    struct Case {
        float x, after;
    } cases[] = {{200, 200}, {298, 290}, {294, 294}, {400, 336}};
    for (const Case& c : cases) {
        Harbour::Spot s;
        s.x = c.x;
        // The push goes against the direction given, here towards -x. A spot 6 m inside the coast
        // (294) may stay, while one 2 m inside (298) moves 8 m to 290. From 400 the limit ends the
        // push at 336, still 36 m out at sea: the spot is not guaranteed to reach land.
        Harbour::Ashore(s, 1, 0, kCircles, kFarBay);
        EXPECT_FLOAT_EQ(s.x, c.after) << c.x;
        EXPECT_FLOAT_EQ(s.y, 0);
    }
    Harbour::Spot s;
    s.x = 400;
    // With no circles IslandShape::Depth is -1e9 everywhere, so no push could ever find land; the
    // spot must stay put instead of drifting the full 64 m.
    Harbour::Ashore(s, 1, 0, {}, kFarBay);
    EXPECT_FLOAT_EQ(s.x, 400) << "without circles nothing moves";
}

TEST(HarbourPlan, FacingDegreesAndTownRadius) {
    struct Case {
        float dx, dy, degrees;
    } cases[] = {{0, 1, 0},         {1, 0, -90}, {-1, 0, 90}, {0, -1, -180},
                 {-1e-7f, -1, 180}, {0, 0, 0},   {1, 1, -45}};
    // The expected values are those of atan2(-dx, dy) in degrees, zero along +y and negative
    // towards +x. Straight back is -180 for dx = 0, because -dx is then negative zero, and +180
    // for a tiny negative dx. It is the same heading, but the sign depends on that form.
    for (const Case& c : cases)
        EXPECT_NEAR(Harbour::FacingDegrees(c.dx, c.dy), c.degrees, 1e-4) << c.dx << c.dy;
    EXPECT_FLOAT_EQ(Harbour::TownRadius(2.5f), 212.75f);
}

// ---- the town in the scene
// ----------------------------------------------------------------------------------

class HarbourBuild : public ::testing::Test {
  protected:
    // The active scene is shared by all tests in the process, so each one starts by emptying it.
    // The sink holds a pointer to this fixture and must not outlive it; TearDown takes it off
    // again.
    void SetUp() override {
        plat::Scene::Active().Clear();
        plat::log::SetSink([this](plat::log::Level, const std::string& line) { lines.push_back(line); });
    }
    void TearDown() override {
        plat::log::SetSink({});
        plat::Scene::Active().Clear();
    }
    // Looks at direct children only and returns the first match. Destroyed objects are skipped
    // because they can stay in the list until FlushDestroyed.
    static plat::GameObject* Child(const plat::GameObject* parent, const std::string& name) {
        for (auto* c : parent->children())
            if (c->name == name && !c->destroyed()) return c;
        return nullptr;
    }
    // Matches at the start of the name and keeps the order of the children, which the pier test
    // relies on to pick the middle section by index.
    static std::vector<plat::GameObject*> Named(const plat::GameObject* parent, const std::string& prefix) {
        std::vector<plat::GameObject*> out;
        for (auto* c : parent->children())
            if (c->name.rfind(prefix, 0) == 0 && !c->destroyed()) out.push_back(c);
        return out;
    }
    bool Logged(const std::string& part) const {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    // The pointers lead into WorldBuilder::Doors, so use them before another build or MakeDoor
    // changes that list.
    std::vector<const WorldBuilder::Door*> DoorsOf(int portId) const {
        std::vector<const WorldBuilder::Door*> out;
        for (const auto& d : WorldBuilder::Doors)
            if (d.portId == portId) out.push_back(&d);
        return out;
    }

    // Constructed before SetUp, so the resource folder is in place for any build, and destroyed
    // after TearDown, so the ports and land are put back once the scene is empty.
    test::HarbourWorld world;
    std::vector<std::string> lines;
};

TEST_F(HarbourBuild, BuildingsPierAndDoorsStandInTheTown) {
    test::HarbourModels models;
    WorldBuilder* b = world.Build(plat::Scene::Active());
    const plat::GameObject* root = Child(b->gameObject(), "Остров Тортуга");
    ASSERT_NE(root, nullptr);

    // Twelve buildings and seven pier sections, by model name, under the island root.
    for (const Harbour::Slot& s : Harbour::Town) EXPECT_EQ(Named(root, s.model).size(), 1u) << s.model;
    const auto pier = Named(root, "PierSection");
    ASSERT_EQ(pier.size(), 7u);
    for (const auto* p : pier) EXPECT_FLOAT_EQ(p->transform.position().y, 2.5f * 0.6f);
    const plat::GameObject* market = Child(root, "Market");
    ASSERT_NE(market, nullptr);
    EXPECT_FLOAT_EQ(market->transform.localScale().x, 2.5f);
    // On the ground of the flattened town site.
    const WorldBuilder::Island& island = b->world.islands[0];
    const IslandShape::Circles circles = WorldBuilder::Circles(island);
    const IslandShape::Bay bay = WorldBuilder::BayOf(b->world, island, &b->world.ports[0]);
    // Scene z is the map's second coordinate negated, so every ground lookup below takes -at.z.
    const glm::vec3 at = market->transform.position();
    EXPECT_GE(at.y, 0.4f);
    EXPECT_NEAR(
        at.y,
        WorldBuilder::Ground(island.portId, at.x, -at.z, circles, bay, b->ProfileOf(island, circles, bay)),
        1e-3);
    EXPECT_GT(at.y, 10) << "the town stands on the plateau";
    const std::optional<float> drawn = WorldBuilder::DrawnHeight(island.portId, at.x, -at.z);
    ASSERT_TRUE(drawn.has_value());
    EXPECT_NEAR(at.y, std::max(0.4f, *drawn), 1e-3) << "on the drawn facets, not the exact formula";

    // Doors: the twelve buildings and the middle pier section, with their tabs and names.
    const auto doors = DoorsOf(1);
    ASSERT_EQ(doors.size(), 13u);
    std::map<int, std::string> byTab;
    for (const auto* d : doors) byTab[d->tab] = d->name;
    // The map would fold doors with the same tab into one, so thirteen entries prove that the tabs
    // are distinct.
    EXPECT_EQ(byTab.size(), 13u);
    EXPECT_EQ(byTab[0], "Рынок");
    EXPECT_EQ(byTab[3], "Корабль");
    EXPECT_EQ(byTab[10], "Архитектор");
    const WorldBuilder::Door* ship = nullptr;
    for (const auto* d : doors)
        if (d->tab == 3) ship = d;
    ASSERT_TRUE(ship);
    EXPECT_EQ(ship->tr, pier[3]);
    // Each door's box wraps what it draws (a unit box on its foot), grown by 15 %.
    for (const auto* d : doors) {
        // The collider is measured in the object's own space, where the template is one unit high
        // whatever its scale: centre 0.5, size 1 × 1.15. On the market, scaled by 2.5, that comes
        // to 2.875 in the scene.
        const auto* box = d->tr->GetComponent<plat::BoxCollider>();
        ASSERT_NE(box, nullptr) << d->name;
        EXPECT_NEAR(box->center.y, 0.5f, 1e-4) << d->name;
        EXPECT_NEAR(box->size.y, 1.15f, 1e-4) << d->name;
        EXPECT_NEAR(std::max(box->size.x, box->size.z), 1.15f, 1e-3) << d->name;
    }

    // The town view looks from the dock side: its forward points back from the dock (west).
    plat::GameObject* view = WorldBuilder::TownView(1);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->name, "Вид гавани Тортуга");
    EXPECT_EQ(view->parent(), root);
    EXPECT_NEAR(view->transform.position().x, 1000, 1e-3);
    EXPECT_EQ(WorldBuilder::TownView(99), nullptr);

    // Гавана has no shipyard: a house stands in its place, without a door.
    const plat::GameObject* havana = Child(b->gameObject(), "Остров Гавана");
    ASSERT_NE(havana, nullptr);
    EXPECT_EQ(Named(havana, "HouseSmall").size(), 1u);
    EXPECT_TRUE(Named(havana, "Shipyard").empty());
    const auto havanaDoors = DoorsOf(2);
    // Eleven buildings and the ship's door: the pier is there although this dock lies inland.
    EXPECT_EQ(havanaDoors.size(), 12u);
    for (const auto* d : havanaDoors) EXPECT_NE(d->tab, 5);
}

TEST_F(HarbourBuild, BuoysRingTheDockOnWaterOnlyAndFloat) {
    test::HarbourModels models;
    WorldBuilder* b = world.Build(plat::Scene::Active());
    const plat::GameObject* root = Child(b->gameObject(), "Остров Тортуга");
    const auto buoys = Named(root, "Буй ");
    ASSERT_FALSE(buoys.empty());
    // The ring has eighteen places, so number 9 is half a turn from number 0. Number 0 lies at x =
    // 1395 + 364 = 1759, in open water; number 9 at 1395 - 364 = 1031, only 31 m from the island's
    // centre.
    EXPECT_LT(buoys.size(), 18u);
    EXPECT_NE(Child(root, "Буй 0"), nullptr) << "straight out to sea";
    EXPECT_EQ(Child(root, "Буй 9"), nullptr) << "back over the island";
    const IslandShape::Circles circles = {{1000, 1000, 300}};
    const IslandShape::Bay bay = WorldBuilder::BayOf(b->world, b->world.islands[0], &b->world.ports[0]);
    for (const auto* buoy : buoys) {
        const glm::vec3 p = buoy->transform.position();
        SCOPED_TRACE(buoy->name);
        EXPECT_NEAR(std::hypot(p.x - 1395, -p.z - 1000), 364, 0.01);
        EXPECT_TRUE(IslandShape::Depth(p.x, -p.z, circles) <= 0 || IslandShape::InBay(bay, p.x, -p.z));
        const auto* bob = buoy->GetComponent<Bobber>();
        ASSERT_NE(bob, nullptr);
        EXPECT_FLOAT_EQ(bob->sink, 2.2f * 0.4f);
        std::vector<plat::Collider*> cs;
        buoy->GetComponentsInChildren(cs, true);
        ASSERT_EQ(cs.size(), 1u);
        // The template's collider sits on its child body. The copy keeps it, but switched off.
        EXPECT_FALSE(cs[0]->enabled);
    }
    // Гавана's ring lies wholly on its island.
    EXPECT_TRUE(Named(Child(b->gameObject(), "Остров Гавана"), "Буй ").empty());
    EXPECT_TRUE(Logged("У порта Гавана не встало ни одного буя"));
    EXPECT_FALSE(Logged("У порта Тортуга"));
}

TEST_F(HarbourBuild, FlagPolesAndPortLabels) {
    test::HarbourModels models;
    // The scene hands the builder the interface font: the labels take its material.
    WorldBuilder* b = world.Build(plat::Scene::Active(), [] { return true; });
    ASSERT_EQ(WorldBuilder::Flags.size(), 2u);
    plat::GameObject* pole = WorldBuilder::Flags[1];
    ASSERT_NE(pole, nullptr);
    EXPECT_EQ(pole->name, "Флагшток Тортуга");
    // 14 × 2.5 from the town towards the dock.
    EXPECT_NEAR(pole->transform.position().x, 1035, 1e-3);
    EXPECT_NEAR(pole->transform.position().z, -1000, 1e-3);
    // The nation's name from the world file is stored as a number: Англия is 2 and Испания is 1.
    EXPECT_EQ(WorldBuilder::FlagNation[1], 2);
    EXPECT_EQ(WorldBuilder::FlagNation[2], 1);
    std::vector<plat::Collider*> cs;
    pole->GetComponentsInChildren(cs, true);
    for (const auto* c : cs) EXPECT_FALSE(c->enabled);

    const plat::GameObject* label = Child(b->gameObject(), "Подпись Тортуга");
    ASSERT_NE(label, nullptr);
    EXPECT_NEAR(label->transform.position().y, 34, 1e-4);
    EXPECT_NEAR(label->transform.position().z, -1000, 1e-3);
    const auto* text = label->GetComponent<plat::TextMesh>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, "Тортуга\nАнглия");
    EXPECT_EQ(text->fontSize, 64);
    EXPECT_EQ(text->anchor, plat::TextAnchor::LowerCenter);
    EXPECT_EQ(text->material, plat::TextMesh::FontMaterial());
    EXPECT_FLOAT_EQ(text->color.b, 0.55f) << "a port with a shipyard is tinted";
    EXPECT_NE(label->GetComponent<Billboard>(), nullptr);
    const auto* plain = Child(b->gameObject(), "Подпись Гавана")->GetComponent<plat::TextMesh>();
    EXPECT_EQ(plain->color, glm::vec4(1));
}

TEST_F(HarbourBuild, FortsFollowTheAnnouncedLevelWithinOneToThree) {
    test::HarbourModels models({"Fort3"});
    // A level announced before the world is built waits for it.
    WorldBuilder::SetFort(2, 2);
    WorldBuilder* b = world.Build(plat::Scene::Active());
    const plat::GameObject* root = Child(b->gameObject(), "Остров Тортуга");
    // Indexing would create an empty entry for an unknown port, so the count is checked first.
    ASSERT_EQ(WorldBuilder::fortSpots.count(1), 1u);
    WorldBuilder::FortSpot& spot = WorldBuilder::fortSpots[1];
    EXPECT_EQ(spot.level, 1) << "no level announced: the first";
    EXPECT_EQ(WorldBuilder::fortSpots[2].level, 2);
    ASSERT_NE(spot.model, nullptr);
    EXPECT_EQ(spot.model->name, "Форт 1");
    EXPECT_EQ(spot.model->parent(), root);
    EXPECT_FLOAT_EQ(spot.model->transform.localScale().x, 1.5f);
    EXPECT_NEAR(spot.pos.z, -1150, 1e-3);

    struct Case {
        int sent, wanted, shown;
    } cases[] = {{2, 2, 2}, {0, 1, 1}, {-5, 1, 1}, {2, 2, 2}, {7, 3, 2}, {3, 3, 2}, {1, 1, 1}};
    // The rows depend on their order, since the level shown carries over from the row before.
    // Levels are clamped to 1 to 3, so -5 becomes 1 and 7 becomes 3. As Fort3 is missing, a wanted
    // 3 is remembered while the fort on show stays at 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        plat::GameObject* before = spot.model;
        const int levelBefore = spot.level;
        WorldBuilder::SetFort(1, c.sent);
        EXPECT_EQ(WorldBuilder::fortWanted[1], c.wanted);
        EXPECT_EQ(spot.level, c.shown);
        ASSERT_NE(spot.model, nullptr);
        EXPECT_EQ(spot.model->name, "Форт " + std::to_string(c.shown));
        // The same level again, or a missing model, leaves the fort as it stands.
        if (c.shown == levelBefore) {
            EXPECT_EQ(spot.model, before);
        } else {
            EXPECT_TRUE(before->destroyed());
        }
        // Only now may the replaced fort go: the check of before->destroyed() above still reads
        // the old object.
        plat::Scene::Active().FlushDestroyed();
        EXPECT_EQ(Named(root, "Форт ").size(), 1u);
    }

    // A fort is near a point within the radius horizontally, whatever the height.
    EXPECT_TRUE(WorldBuilder::NearFort(1000, 500, -1150, 1));
    EXPECT_TRUE(WorldBuilder::NearFort(1000 + 89, 0, -1150, 90));
    // The radius is inclusive: exactly 90 m still counts as near.
    EXPECT_TRUE(WorldBuilder::NearFort(1000 + 90, 0, -1150, 90));
    EXPECT_FALSE(WorldBuilder::NearFort(1000 + 91, 0, -1150, 90));
    EXPECT_FALSE(WorldBuilder::NearFort(3000, 0, -3000, 90));

    // A later build keeps the announced levels.
    WorldBuilder::SetFort(1, 2);
    WorldBuilder* again = world.Build(plat::Scene::Active());
    (void)again;
    // Looked up again instead of read through spot, because the second build may have replaced
    // that entry.
    EXPECT_EQ(WorldBuilder::fortSpots[1].level, 2);
}

TEST_F(HarbourBuild, MissingModelsLeaveTheRestOfTheTown) {
    test::HarbourModels models({"Market", "PierSection", "Fort1", "Fort2", "Fort3", "Buoy", "FlagPole"});
    WorldBuilder* b = world.Build(plat::Scene::Active());
    const plat::GameObject* root = Child(b->gameObject(), "Остров Тортуга");
    EXPECT_EQ(Child(root, "Market"), nullptr);
    EXPECT_NE(Child(root, "Tavern"), nullptr);
    EXPECT_TRUE(Named(root, "PierSection").empty());
    EXPECT_TRUE(Named(root, "Буй ").empty());
    EXPECT_TRUE(WorldBuilder::Flags.empty());
    EXPECT_EQ(DoorsOf(1).size(), 11u) << "the buildings less the market; no pier, so no ship's door";
    // The fort site exists without a model: a later level finds nothing to show and keeps it so.
    ASSERT_EQ(WorldBuilder::fortSpots.count(1), 1u);
    EXPECT_EQ(WorldBuilder::fortSpots[1].model, nullptr);
    // Level 0 means that no fort is on show, while fortWanted still records what was announced.
    EXPECT_EQ(WorldBuilder::fortSpots[1].level, 0);
    WorldBuilder::SetFort(1, 2);
    EXPECT_EQ(WorldBuilder::fortSpots[1].model, nullptr);
    EXPECT_EQ(WorldBuilder::fortWanted[1], 2);
    EXPECT_NE(WorldBuilder::TownView(1), nullptr);
    // Models that are not there are skipped without a word; buoys are not missed on the water.
    for (const char* m : {"Port/Market", "Port/PierSection", "Port/Fort", "Port/Buoy", "Port/FlagPole"})
        EXPECT_FALSE(Logged(m)) << m;
    // Гавана's ring has no water here either, but the message about it belongs to a buoy model
    // that exists and finds no place.
    EXPECT_FALSE(Logged("не встало"));
}

TEST_F(HarbourBuild, ABuildingThatDrawsNothingGetsNoDoor) {
    WorldBuilder b;
    plat::GameObject* empty = plat::Scene::Active().CreateObject("Пусто");
    plat::Scene::Active().CreateObject("Ребёнок", empty);
    const size_t before = WorldBuilder::Doors.size();
    b.MakeDoor(empty, 1, 0, "Рынок");
    // Compared with the earlier count, not with zero, because Doors is static and may hold doors
    // from before. The child object has no mesh, so having children is not enough to get a door.
    EXPECT_EQ(WorldBuilder::Doors.size(), before);
    EXPECT_EQ(empty->GetComponent<plat::BoxCollider>(), nullptr);
}

}  // namespace
