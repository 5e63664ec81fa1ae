// The world build on small fixture worlds: objects, the land model, the port list, the log lines,
// the island mesh and scatter; and malformed world files, which never stop the client.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <tuple>

#include "platform/camera.h"
#include "platform/components.h"
#include "platform/draw_list.h"
#include "platform/log.h"
#include "platform/render_settings.h"
#include "support/temp_dir.h"
#include "world/island_mesh.h"
#include "world/world_builder.h"
#include "world/world_land.h"

namespace {

// Three islands: Тортуга (one blob, bay east), Порт-Ройал (two blobs, bay north) and one naming a
// port that does not exist; a fourth port has no island.
const char* kWorld = R"({
  "worldSize": 17500, "worldSizeUnits": 25000, "scale": 0.7, "bayLength": 1000,
  "ports": [
    {"id": 1, "name": "Тортуга", "nation": "Пираты", "x": 700, "z": 700, "xUnits": 1000, "yUnits": 1000,
     "shipyard": true},
    {"id": 2, "name": "Порт-Ройал", "nation": "Англия", "x": 2100, "z": 2240, "xUnits": 3000, "yUnits": 3200},
    {"id": 3, "name": "Одинокий", "nation": "", "x": 7000, "z": 7000, "xUnits": 10000, "yUnits": 10000}
  ],
  "islands": [
    {"portId": 1, "portName": "Тортуга", "cx": 560, "cz": 700, "radius": 290, "cxUnits": 800, "cyUnits": 1000,
     "radiusUnits": 414.3, "bayAngle": 0, "bayHalfWidth": 0.3, "dockX": 840, "dockZ": 700,
     "townX": 480, "townZ": 700, "fortX": 560, "fortZ": 800,
     "blobs": [{"x": 560, "z": 700, "r": 280, "xUnits": 800, "yUnits": 1000, "rUnits": 400}]},
    {"portId": 2, "portName": "Порт-Ройал", "cx": 2100, "cz": 2000, "radius": 350, "cxUnits": 3000,
     "cyUnits": 2857.1, "radiusUnits": 500, "bayAngle": 1.5707964, "bayHalfWidth": 0.25,
     "dockX": 2100, "dockZ": 2450, "townX": 2100, "townZ": 2050, "fortX": 2200, "fortZ": 2200,
     "blobs": [{"x": 2000, "z": 2000, "r": 200, "xUnits": 2857.1, "yUnits": 2857.1, "rUnits": 285.7},
               {"x": 2200, "z": 2000, "r": 210, "xUnits": 3142.9, "yUnits": 2857.1, "rUnits": 300}]},
    {"portId": 9, "portName": "Призрак", "cx": 5000, "cz": 5000, "radius": 150, "cxUnits": 7142.9,
     "cyUnits": 7142.9, "radiusUnits": 214.3, "bayAngle": 0, "bayHalfWidth": 0.3,
     "blobs": [{"x": 5000, "z": 5000, "r": 140, "xUnits": 7142.9, "yUnits": 7142.9, "rUnits": 200}]}
  ]
})";

// Fixture that builds worlds from a temporary resource folder into a scene of its own and collects
// the log lines. A test writes world.json, makes a builder with NewBuilder, changes its settings
// if needed and then calls Build. The land model and the port list are static, so they are saved
// before each test and put back after it.
class WorldBuildTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The builder looks for its resources here, so it sees just what a test has written:
        // usually world.json alone, with no models.
        setenv("KORDAVEA_RESOURCES", dir.str().c_str(), 1);
        savedLand_ = WorldLand::Get();
        savedPorts_ = WorldBuilder::Ports;
        // Locked because the ahead-build test runs the builder on a second thread, which may log
        // through this sink as well.
        plat::log::SetSink([this](plat::log::Level, const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        });
    }
    void TearDown() override {
        // The sink captures this fixture, so it has to go before the fixture does; a later log
        // line would otherwise write into a dead vector.
        plat::log::SetSink({});
        unsetenv("KORDAVEA_RESOURCES");
        WorldLand::Set(savedLand_);
        WorldBuilder::Ports = savedPorts_;
    }
    void WriteWorld(const std::string& text) { std::ofstream(dir / "world.json") << text; }
    // Makes the builder without building, so a test can still change its fields. Each call gives
    // the same settings, which the ahead-build test relies on when it expects one builder's work
    // to fit another.
    WorldBuilder* NewBuilder() {
        plat::GameObject* obj = scene.CreateObject("Мир");
        auto* b = obj->AddComponent<WorldBuilder>();
        b->buildWater = false;  // the sea has its own tests
        b->palmsPerIsland = 12;
        b->rocksPerIsland = 6;
        return b;
    }
    // Substring search over the lines collected since the last clear, under the sink's lock.
    bool Logged(const std::string& part) {
        std::lock_guard lock(mutex_);
        for (const auto& l : lines_)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    // Looks at direct children only and returns the first with that exact name, or null.
    static plat::GameObject* Child(const plat::GameObject* parent, const std::string& name) {
        for (auto* c : parent->children())
            if (c->name == name) return c;
        return nullptr;
    }
    // rfind with start position 0 matches only at the beginning of the name, so this collects the
    // direct children whose names start with the prefix. The prefixes end in a space because a
    // slot number follows.
    static std::vector<plat::GameObject*> Props(const plat::GameObject* root, const std::string& prefix) {
        std::vector<plat::GameObject*> out;
        for (auto* c : root->children())
            if (c->name.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }

    // A new fixture object is made for each test, so each one starts with its own folder and no
    // world.json in it.
    test::TempDir dir{"kordavea-world"};
    plat::Scene scene;
    std::mutex mutex_;
    std::vector<std::string> lines_;
    Land savedLand_;
    std::vector<WorldBuilder::PortRef> savedPorts_;
};

TEST_F(WorldBuildTest, BuildsIslandsLandAndPortsWithItsLogLines) {
    WriteWorld(kWorld);
    WorldBuilder* b = NewBuilder();
    ASSERT_TRUE(b->Build());

    EXPECT_TRUE(Logged("Мир 17500 м, портов 3, островов 3"));
    EXPECT_TRUE(Logged("проверка: первый круг r=400 юнитов"));
    EXPECT_TRUE(Logged("Берег готов: треугольников " + std::to_string(b->triangles) + ", пальм и камней " +
                       std::to_string(b->props)));
    EXPECT_TRUE(Logged("Суша готова: островов 3, створ 1000 юнитов"));
    EXPECT_TRUE(Logged("Призрак"));  // the island whose port is missing is named in a warning

    // Scene: island roots under the builder, each with its terrain and props.
    const plat::GameObject* self = b->gameObject();
    // Summed from the meshes themselves and compared with the builder's own counter after the
    // loop.
    int triangles = 0;
    for (const char* name : {"Тортуга", "Порт-Ройал", "Призрак"}) {
        const plat::GameObject* root = Child(self, std::string("Остров ") + name);
        ASSERT_NE(root, nullptr) << name;
        const plat::GameObject* terrain = Child(root, std::string("Берег ") + name);
        ASSERT_NE(terrain, nullptr) << name;
        const auto* filter = terrain->GetComponent<plat::MeshFilter>();
        const auto* renderer = terrain->GetComponent<plat::MeshRenderer>();
        ASSERT_TRUE(filter && filter->mesh && renderer);
        // One sub-mesh for each of the three materials, sand, grass and rock; the next check pairs
        // the two counts.
        EXPECT_EQ(filter->mesh->subMeshCount(), 3);
        EXPECT_EQ(renderer->materials.size(), 3u);
        EXPECT_EQ(filter->mesh->name, std::string("Берег ") + name);
        for (int sub = 0; sub < filter->mesh->subMeshCount(); ++sub)
            triangles += static_cast<int>(filter->mesh->GetTriangles(sub).size() / 3);
    }
    EXPECT_EQ(b->triangles, triangles);
    const plat::GameObject* tortuga = Child(self, "Остров Тортуга");
    // Twelve is the palmsPerIsland that NewBuilder sets, so all palm slots found a spot.
    EXPECT_EQ(Props(tortuga, "Пальма ").size(), 12u);  // stand-in palms when the model is missing
    EXPECT_FALSE(Props(tortuga, "Камень ").empty());
    EXPECT_GT(b->props, 0);

    // The land model, in game units.
    ASSERT_EQ(WorldLand::Get().islands.size(), 3u);
    EXPECT_EQ(WorldLand::Get().bayLength, 1000);
    // Taken from the port's xUnits, 1000, and not from its x of 700 metres.
    EXPECT_FLOAT_EQ(WorldLand::Get().islands[0].portX, 1000);
    EXPECT_FLOAT_EQ(WorldLand::Get().islands[2].portX, 0);  // no port: the apex is (0, 0)
    EXPECT_EQ(WorldLand::Get().islands[1].blobs.size(), 2u);
    // The blob is centred on (800, 1000) with radius 400. This point is 100 from the centre, on
    // the inland side of the port at x = 1000.
    EXPECT_TRUE(WorldLand::Get().IsLand(700, 1000, 0));    // Тортуга, behind its port point
    // Only 300 from the same centre, so the circle covers it; it is water because the bay opens
    // from the port towards +x and cuts it out.
    EXPECT_FALSE(WorldLand::Get().IsLand(1100, 1000, 0));  // its bay
    EXPECT_TRUE(WorldLand::Get().IsLand(7142.9f, 7142.9f, 0));
    EXPECT_FALSE(WorldLand::Get().IsLand(12000, 12000, 0));

    // The port list: dock points from the islands, the port point for a port without one.
    ASSERT_EQ(WorldBuilder::Ports.size(), 3u);
    EXPECT_EQ(WorldBuilder::Ports[0].name, "Тортуга");
    // Dock points are given in metres and divided by the scale: 840 / 0.7 = 1200 units.
    EXPECT_FLOAT_EQ(WorldBuilder::Ports[0].dockX, 840 / 0.7f);
    // The file's z becomes the unit y: 2450 / 0.7 = 3500.
    EXPECT_FLOAT_EQ(WorldBuilder::Ports[1].dockY, 2450 / 0.7f);
    // Port 3 has no island, so its own xUnits and yUnits stand in for a dock, without any scaling.
    EXPECT_FLOAT_EQ(WorldBuilder::Ports[2].dockX, 10000);
    EXPECT_FLOAT_EQ(WorldBuilder::Ports[2].dockY, 10000);
}

// Every terrain mesh of a build, by island name: vertices and per-sub-mesh indices.
std::map<std::string, std::pair<std::vector<glm::vec3>, std::vector<std::vector<uint32_t>>>> Terrains(
    const plat::GameObject* self) {
    // Walks exactly two levels, the island roots and their children. The contents are copied out,
    // so the result outlives the scene and can be compared after it is cleared. An empty map means
    // no terrain was built.
    std::map<std::string, std::pair<std::vector<glm::vec3>, std::vector<std::vector<uint32_t>>>> out;
    for (const auto* root : self->children())
        for (const auto* c : root->children())
            if (const auto* f = c->GetComponent<plat::MeshFilter>();
                f && f->mesh && c->name.rfind("Берег", 0) == 0) {
                // References into the map entry, which operator[] creates on first use.
                auto& [verts, lists] = out[c->name];
                verts = f->mesh->vertices();
                for (int sub = 0; sub < f->mesh->subMeshCount(); ++sub)
                    lists.push_back(f->mesh->GetTriangles(sub));
            }
    return out;
}

// The object tree under an object, as indented names with each object's component count.
std::string Tree(const plat::GameObject* o, int depth = 0) {
    // Components already marked removed are left out, so two trees compare by what is still live
    // on each object.
    const auto live = std::count_if(o->components().begin(), o->components().end(),
                                    [](const auto& c) { return !c->removed(); });
    std::string out =
        std::string(static_cast<size_t>(depth) * 2, ' ') + o->name + " " + std::to_string(live) + "\n";
    // Children follow their parent in list order, so two equal strings also mean the same order of
    // objects.
    for (const auto* c : o->children()) out += Tree(c, depth + 1);
    return out;
}

TEST_F(WorldBuildTest, AheadWorldIsTakenOverOnlyForTheSameFileAndSettings) {
    WriteWorld(kWorld);
    WorldBuilder* plain = NewBuilder();
    ASSERT_TRUE(plain->Build());
    // The reference for the rest of the test: a plain build from the file. Everything needed is
    // copied before the scene is cleared, since the builder goes with it.
    const auto expected = Terrains(plain->gameObject());
    ASSERT_EQ(expected.size(), 3u);
    const std::string tree = Tree(plain->gameObject());
    const size_t objects = scene.objects().size();
    const int triangles = plain->triangles, props = plain->props;
    scene.Clear();

    // Built ahead on another thread, as the engine does while the window opens; taken over here: the
    // same objects under the builder, in this scene, after its own objects, with the log lines.
    lines_.clear();
    plat::GameObject* before = scene.CreateObject("Камера");
    // Joined at once, so the scene is never used by two threads at the same time; what is tested
    // is that work done on one thread can be taken over on another.
    std::thread([&] { WorldBuilder::PrepareAhead(NewBuilder()); }).join();
    scene.Clear();  // the settings' builder above: not what the ahead work is made for
    // Clear destroyed the first camera too, so the pointer is set again before its id is used
    // below.
    before = scene.CreateObject("Камера");
    WorldBuilder* ahead = NewBuilder();
    ASSERT_TRUE(ahead->Build());
    scene.FlushDestroyed();  // the ahead scene's own root goes
    EXPECT_EQ(Tree(ahead->gameObject()), tree);
    // One more than the plain build left: the camera.
    EXPECT_EQ(scene.objects().size(), objects + 1);
    // Exact equality of floats, not a tolerance: the ahead build has to give the very same
    // vertices and indices.
    EXPECT_EQ(Terrains(ahead->gameObject()), expected);
    EXPECT_EQ(ahead->triangles, triangles);
    EXPECT_EQ(ahead->props, props);
    EXPECT_EQ(ahead->world.ports.size(), 3u);
    EXPECT_TRUE(Logged("Призрак"));
    EXPECT_TRUE(Logged("Суша готова: островов 3"));
    EXPECT_EQ(WorldBuilder::builtBy, ahead);
    // The two ports that have an island; port 3 has none.
    for (int port : {1, 2}) {
        const plat::GameObject* view = WorldBuilder::TownView(port);
        ASSERT_NE(view, nullptr);
        // The ahead work was done in another scene, so its objects must now name this one as
        // theirs.
        EXPECT_EQ(view->scene(), &scene);
        EXPECT_GT(view->id(), before->id()) << "hooks and draws order it after the scene's own objects";
    }
    std::vector<plat::TextMesh*> labels;
    ahead->gameObject()->GetComponentsInChildren(labels);
    EXPECT_EQ(labels.size(), 3u);

    // The file changed after the ahead work: the new file is built.
    WorldBuilder::PrepareAhead(NewBuilder());
    WriteWorld(R"({"worldSize": 17500, "ports": [], "islands": []})");
    WorldBuilder* changed = NewBuilder();
    changed->Build();
    EXPECT_TRUE(Terrains(changed->gameObject()).empty());
    EXPECT_TRUE(WorldLand::Get().islands.empty());

    // Other settings: the islands are built again with them.
    WriteWorld(kWorld);
    WorldBuilder::PrepareAhead(NewBuilder());
    WorldBuilder* higher = NewBuilder();
    // Changed on this builder only, after the ahead work was made with the usual value, so that
    // work no longer fits.
    higher->landHeight = 80;
    ASSERT_TRUE(higher->Build());
    const auto raised = Terrains(higher->gameObject());
    ASSERT_EQ(raised.size(), 3u);
    // Highest vertex over all islands, in the raised build and in the reference.
    float top = 0, topBefore = 0;
    for (const auto& [name, mesh] : raised)
        for (const auto& v : mesh.first) top = std::max(top, v.y);
    for (const auto& [name, mesh] : expected)
        for (const auto& v : mesh.first) topBefore = std::max(topBefore, v.y);
    EXPECT_GT(top, topBefore + 20);
    WorldBuilder::PrepareAhead(NewBuilder());
    WorldBuilder* fewer = NewBuilder();
    // Ten palms fewer an island than the ahead work was made with; taking that over would give the
    // old prop count.
    fewer->palmsPerIsland = 2;
    ASSERT_TRUE(fewer->Build());
    EXPECT_LT(fewer->props, props);

    // Used once: a later build works from the file again.
    WorldBuilder* again = NewBuilder();
    ASSERT_TRUE(again->Build());
    EXPECT_EQ(Terrains(again->gameObject()), expected);
}

TEST_F(WorldBuildTest, PropsStayOnSolidGroundOutOfTheBayAndRepeatEveryStart) {
    WriteWorld(kWorld);
    WorldBuilder::WorldData w;
    // The test reads the world itself and works out circles and bay from it, so positions are
    // checked against the shape and not against the builder's own bookkeeping.
    ASSERT_TRUE(WorldBuilder::Read(kWorld, w));
    std::vector<std::pair<std::string, glm::vec3>> first;
    // Two full builds of the same world in one scene. Each looks for its islands under its own
    // builder, so the first run's objects don't mix with the second's.
    for (int run = 0; run < 2; ++run) {
        WorldBuilder* b = NewBuilder();
        b->palmsPerIsland = 40;
        b->rocksPerIsland = 20;
        ASSERT_TRUE(b->Build());
        std::vector<std::pair<std::string, glm::vec3>> seen;
        for (const auto& island : w.islands) {
            const auto circles = WorldBuilder::Circles(island);
            // Find gives null for the island whose port is missing, and BayOf accepts that by
            // placing the bay at the island's centre.
            const auto bay = WorldBuilder::BayOf(w, island, WorldBuilder::Find(w.ports, island.portId));
            const plat::GameObject* root = Child(b->gameObject(), "Остров " + island.portName);
            ASSERT_NE(root, nullptr);
            for (const char* kind : {"Пальма ", "Камень "})
                for (const plat::GameObject* p : Props(root, kind)) {
                    const glm::vec3 at = p->transform.position();
                    // The shape functions work in map coordinates, where y is the scene's z with
                    // the sign turned, hence -at.z here and in the bay check.
                    const float depth = IslandShape::Depth(at.x, -at.z, circles);
                    // Props keep at least 12 metres from the shore line; the small slack is for
                    // rounding.
                    EXPECT_GE(depth, 12 - 1e-3f) << p->name;
                    EXPECT_FALSE(IslandShape::InBay(bay, at.x, -at.z)) << p->name;
                    if (std::string(kind) == "Пальма ") {
                        // Only palms have an inner limit: they stay within 220 metres of the
                        // shore, while rocks may stand deeper.
                        EXPECT_LE(depth, 220 + 1e-3f);
                    }
                    const float s = p->transform.localScale().x;
                    // Each prop is scaled at random between 0.75 and 1.35 times propScale.
                    EXPECT_GE(s, 0.75f * b->propScale - 1e-4f);
                    EXPECT_LE(s, 1.35f * b->propScale + 1e-4f);
                    // The island's name is part of the key because props are numbered anew on each
                    // island.
                    seen.push_back({island.portName + p->name, at});
                }
        }
        // The first run is kept and the second compared with it, element by element: same props,
        // same order, same positions.
        if (run == 0)
            first = seen;
        else
            EXPECT_EQ(seen, first);
    }
    // Without this the test would pass on a world with no props at all.
    EXPECT_FALSE(first.empty());
}

// The drawn terrain is flat facets between grid points, not the exact height formula: every palm and
// rock of the committed world stands on the triangle drawn under it (found here from the mesher's
// own triangles, not the lookup the scatter uses), and the lookup agrees with those triangles.
TEST_F(WorldBuildTest, EveryPropOfTheWorldStandsOnTheDrawnTerrain) {
    // The world file from the source tree, copied into the temporary folder so that the builder
    // reads the same text the test parses.
    std::ifstream in(std::string(KORDAVEA_SOURCE_DIR) + "/resources/world.json", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());
    WriteWorld(text);
    WorldBuilder::WorldData w;
    ASSERT_TRUE(WorldBuilder::Read(text, w));
    WorldBuilder* b = NewBuilder();
    b->palmsPerIsland = 60;
    b->rocksPerIsland = 24;
    ASSERT_TRUE(b->Build());

    constexpr float kTolerance = 0.01f;  // metres
    int checked = 0, offExact = 0;
    float worst = 0;
    for (const auto& island : w.islands) {
        const auto circles = WorldBuilder::Circles(island);
        const auto bay = WorldBuilder::BayOf(w, island, WorldBuilder::Find(w.ports, island.portId));
        IslandShape::Profile profile = WorldBuilder::ProfileFor(b->Shape(), island, circles, bay);
        // Copied before Mesh is given the profile, so the exact formula below works from it just
        // as ProfileFor returned it.
        const IslandShape::Profile exactProfile = profile;
        const IslandShape::Grid grid = IslandShape::Mesh(circles, bay, profile);
        // The drawn triangles by cell: the cell of a triangle is that of its first corner.
        std::map<std::pair<int, int>, std::vector<int>> byCell;
        // Corners are stored three to a triangle, so triangle t has corners 3t, 3t + 1 and 3t + 2.
        for (int t = 0; t < grid.Triangles(); ++t) {
            const size_t a = static_cast<size_t>(t) * 3;
            // Rounded, not floored: a corner lies on a grid point, so the quotient is a whole
            // number but for rounding error. 2.99999 has to give cell 3, where floor would give 2.
            const int i = static_cast<int>(std::lround((grid.x[a] - grid.minX) / grid.cell));
            const int j = static_cast<int>(std::lround((grid.y[a] - grid.minY) / grid.cell));
            byCell[{i, j}].push_back(t);
        }
        // Height of the drawn facet under a map point, or nothing when no triangle covers it.
        auto drawnAt = [&](float x, float y) -> std::optional<float> {
            // Floored here, because the point may lie anywhere within its cell.
            const int i = static_cast<int>(std::floor((x - grid.minX) / grid.cell));
            const int j = static_cast<int>(std::floor((y - grid.minY) / grid.cell));
            const auto it = byCell.find({i, j});
            if (it == byCell.end()) return std::nullopt;
            for (int t : it->second) {
                const size_t a = static_cast<size_t>(t) * 3;
                const glm::vec2 p0(grid.x[a], grid.y[a]), p1(grid.x[a + 1], grid.y[a + 1]),
                    p2(grid.x[a + 2], grid.y[a + 2]);
                // Twice the signed area of the triangle. Dividing by it turns l0 and l1 into the
                // weights of the first two corners; the third is what is left to 1.
                const float den = (p1.y - p2.y) * (p0.x - p2.x) + (p2.x - p1.x) * (p0.y - p2.y);
                const float l0 = ((p1.y - p2.y) * (x - p2.x) + (p2.x - p1.x) * (y - p2.y)) / den;
                const float l1 = ((p2.y - p0.y) * (x - p2.x) + (p0.x - p2.x) * (y - p2.y)) / den;
                const float l2 = 1 - l0 - l1;
                // A point is inside when no weight is negative. The slack keeps a point on an edge
                // shared by two triangles from being refused by both.
                if (l0 < -1e-4f || l1 < -1e-4f || l2 < -1e-4f) continue;
                // The three corner heights mixed by the weights, which is the height of the flat
                // facet at that point.
                return l0 * grid.h[a] + l1 * grid.h[a + 1] + l2 * grid.h[a + 2];
            }
            return std::nullopt;
        };
        const plat::GameObject* root = Child(b->gameObject(), "Остров " + island.portName);
        ASSERT_NE(root, nullptr);
        for (const char* kind : {"Пальма ", "Камень "})
            for (const plat::GameObject* p : Props(root, kind)) {
                const glm::vec3 at = p->transform.position();
                const std::optional<float> drawn = drawnAt(at.x, -at.z);
                // An assertion and not an expectation, as the value is dereferenced right after.
                ASSERT_TRUE(drawn) << island.portName << " " << p->name << " stands off the mesh";
                EXPECT_NEAR(at.y, *drawn, kTolerance) << island.portName << " " << p->name;
                const auto lookup = WorldBuilder::DrawnHeight(island.portId, at.x, -at.z);
                ASSERT_TRUE(lookup);
                EXPECT_NEAR(*lookup, *drawn, kTolerance) << island.portName << " " << p->name;
                worst = std::max(worst, std::fabs(at.y - *drawn));
                // How far the exact formula would have put it (the fault this guards against).
                offExact +=
                    std::fabs(IslandShape::Height(at.x, -at.z, circles, bay, exactProfile) - *drawn) > 1;
                // offExact is only counted and written to the test report; no check depends on it.
                ++checked;
            }
    }
    // Every prop the builder counted was reached by this walk, so none went unchecked.
    EXPECT_EQ(checked, b->props);
    // 84 is the 60 palms and 24 rocks asked for on each island.
    EXPECT_EQ(checked, static_cast<int>(w.islands.size()) * 84) << "every island has room for its props";
    RecordProperty("props", checked);
    RecordProperty("worst_metres_off_drawn", std::to_string(worst));
    RecordProperty("would_be_over_1m_off_on_the_exact_height", offExact);
    // Outside every island's grid there is no drawn terrain to speak of.
    EXPECT_FALSE(WorldBuilder::DrawnHeight(w.islands.front().portId, -1e5f, -1e5f));
    // A port id no island has gives no height either, wherever the point lies.
    EXPECT_FALSE(WorldBuilder::DrawnHeight(-12345, 0, 0));
}

TEST_F(WorldBuildTest, NoPropsWhenNoneAreAskedFor) {
    WriteWorld(kWorld);
    WorldBuilder* b = NewBuilder();
    b->palmsPerIsland = 0;
    b->rocksPerIsland = 0;
    ASSERT_TRUE(b->Build());
    EXPECT_EQ(b->props, 0);
    EXPECT_TRUE(Props(Child(b->gameObject(), "Остров Тортуга"), "Пальма ").empty());
}

TEST_F(WorldBuildTest, WithoutStandInsAMissingPalmLeavesTheShoreBare) {
    WriteWorld(kWorld);
    WorldBuilder* b = NewBuilder();
    b->propFallback = false;
    ASSERT_TRUE(b->Build());
    EXPECT_TRUE(Logged("Нет Resources/Port/Palm — берег будет голым"));
    EXPECT_TRUE(Props(Child(b->gameObject(), "Остров Тортуга"), "Пальма ").empty());
    EXPECT_TRUE(Props(Child(b->gameObject(), "Остров Тортуга"), "Камень ").empty());
}

TEST_F(WorldBuildTest, ScatterCountsSlotsOfAMissingTemplateWithoutObjects) {
    const IslandShape::Circles circles = {{0, 0, 400}};
    const IslandShape::Bay bay{};
    const auto profile = IslandShape::Default();
    plat::GameObject* root = scene.CreateObject("Остров");
    // Ten palm slots with no template and four rock slots with one, on a single round island with
    // room for all of them.
    const int n = IslandMesh::Scatter(root, 5, circles, bay, profile, nullptr, IslandMesh::FallbackRock(), 10,
                                      0, 0, 400, 2.5f, 4);
    // 10 + 4: a slot counts once it has found its spot, even when there is no template to make an
    // object from.
    EXPECT_EQ(n, 14);
    EXPECT_TRUE(Props(root, "Пальма ").empty());
    const auto rocks = Props(root, "Камень ");
    ASSERT_EQ(rocks.size(), 4u);
    EXPECT_EQ(rocks[0]->name, "Камень 10");  // numbered by slot, after the palm slots
    // Scenery: batched with the island's other pieces, and hidden past the fog's end.
    for (const plat::GameObject* r : rocks) {
        EXPECT_TRUE(r->isStatic);
        ASSERT_NE(r->GetComponent<plat::MeshRenderer>(), nullptr);
        EXPECT_TRUE(r->GetComponent<plat::MeshRenderer>()->scenery);
    }
    // With neither template there is nothing to scatter, so the slots are not counted at all.
    EXPECT_EQ(IslandMesh::Scatter(root, 5, circles, bay, profile, nullptr, nullptr, 10, 0, 0, 400, 2.5f, 4),
              0);
    // An island too small for any spot gives up after total × 40 attempts.
    EXPECT_EQ(IslandMesh::Scatter(root, 5, {{0, 0, 10}}, bay, profile, IslandMesh::FallbackPalm(), nullptr, 3,
                                  0, 0, 10, 2.5f, 0),
              0);
}

TEST_F(WorldBuildTest, TerrainSplitsTrianglesBySlotSharesCornersAndWidensIndicesForBigMeshes) {
    const IslandShape::Circles disc = {{3000, 2000, 1000}};
    const IslandShape::Bay bay{3600, 2000, 0, 0.3f, 700};
    const auto sand = IslandMesh::Paint(1, 0, 0, 1), grass = IslandMesh::Paint(0, 1, 0, 1),
               rock = IslandMesh::Paint(0, 0, 1, 1);
    // Paint makes a new material on each call with the colour it was given; the next check
    // compares the ids of two of them.
    EXPECT_EQ(sand->color, glm::vec4(1, 0, 0, 1));
    EXPECT_NE(sand->id(), grass->id());

    // The same island on a coarse and on a fine grid, chosen to fall on either side of the vertex
    // count that 16-bit indices can address.
    struct Case {
        float cells;
        plat::IndexFormat format;
    } cases[] = {{60, plat::IndexFormat::UInt16}, {320, plat::IndexFormat::UInt32}};
    for (const auto& c : cases) {
        IslandShape::Profile p = IslandShape::Default();
        p.cells = c.cells;
        plat::GameObject* obj = IslandMesh::Build("Берег", 3000, 2000, disc, bay, p, sand, grass, rock);
        const plat::Mesh& mesh = *obj->GetComponent<plat::MeshFilter>()->mesh;
        EXPECT_EQ(mesh.indexFormat(), c.format) << mesh.vertexCount();
        // Ties the index format to MaxShortVertices: 32-bit indices exactly when the count is
        // above it.
        EXPECT_EQ(mesh.vertexCount() > IslandMesh::MaxShortVertices, c.format == plat::IndexFormat::UInt32);

        // A copy, so that p stays as it was given to Build whatever Mesh does with its argument.
        IslandShape::Profile copy = p;
        const IslandShape::Grid grid = IslandShape::Mesh(disc, bay, copy);
        // The triangles share their corners: no point is a vertex twice, and there are fewer
        // vertices than triangles (not three a triangle).
        std::set<std::tuple<float, float, float>> points;
        // Tuples, because glm vectors have no ordering for a set. Equal size then means no two
        // vertices share a position.
        for (const glm::vec3& v : mesh.vertices()) points.emplace(v.x, v.y, v.z);
        EXPECT_EQ(static_cast<int>(points.size()), mesh.vertexCount());
        // Unshared corners would make three vertices for each triangle.
        EXPECT_LT(mesh.vertexCount(), grid.Triangles());
        // Each slot's list holds its triangles in the grid's order, every corner where the grid's is.
        std::map<int, int> perSlot;
        // Read position in each slot's index list. A map entry starts at 0 on first use, and each
        // triangle moves its slot's position on by 3.
        std::map<int, size_t> next;
        for (int t = 0; t < grid.Triangles(); ++t) {
            const int s = grid.slot[static_cast<size_t>(t)];
            ++perSlot[s];
            const auto& list = mesh.GetTriangles(s);
            size_t& at = next[s];
            // Stops the test before it can read past the end of a list that is too short.
            ASSERT_LE(at + 3, list.size()) << s;
            for (size_t k = 0; k < 3; ++k) {
                const size_t corner = 3 * static_cast<size_t>(t) + k;
                // Mesh vertices are relative to the island object, the grid is in map coordinates;
                // the transform brings them together, with z turned against y.
                const glm::vec3 v = obj->transform.TransformPoint(mesh.vertices()[list[at + k]]);
                ASSERT_NEAR(v.x, grid.x[corner], 1e-2);
                ASSERT_NEAR(v.y, grid.h[corner], 1e-3);
                ASSERT_NEAR(v.z, -grid.y[corner], 1e-2);
            }
            at += 3;
        }
        for (int s = 0; s < 3; ++s) {
            // The read position must have reached the end, so the list holds no extra triangles
            // beyond the grid's.
            EXPECT_EQ(next[s], mesh.GetTriangles(s).size()) << s;
            EXPECT_GT(perSlot[s], 0) << s;
        }
        plat::Scene::Destroy(obj);
    }
}

// An island's terrain has a far look on a coarser grid, drawn only while the whole island lies past
// the fog's end, where it is the fog's colour all over and only its outline shows; nearer, and
// without fog, the full terrain.
TEST_F(WorldBuildTest, TerrainWhollyPastTheFogIsDrawnFromACoarserGrid) {
    WriteWorld(kWorld);
    plat::RenderSettings& rs = plat::RenderSettings::Current();
    const plat::RenderSettings saved = rs;
    // The render settings are shared by the whole process, so they are put back on every way out,
    // also after a failed assertion.
    struct Restore {
        plat::RenderSettings& rs;
        plat::RenderSettings saved;
        ~Restore() { rs = saved; }
    } restore{rs, saved};
    // Set before Build, since the far look is made while building and only when fog is on, as the
    // last part of the test shows.
    rs.fog = true;
    rs.fogStart = 600;
    rs.fogEnd = 5000;
    WorldBuilder* b = NewBuilder();
    ASSERT_TRUE(b->Build());
    const plat::GameObject* terrain = Child(Child(b->gameObject(), "Остров Тортуга"), "Берег Тортуга");
    ASSERT_NE(terrain, nullptr);
    const plat::Mesh& mesh = *terrain->GetComponent<plat::MeshFilter>()->mesh;
    ASSERT_NE(mesh.coarse(), nullptr);
    const plat::Mesh& far = *mesh.coarse();
    // The coarse mesh needs the same sub-meshes, so that each of the terrain's materials still has
    // its part to draw.
    ASSERT_EQ(far.subMeshCount(), mesh.subMeshCount());
    auto triangles = [](const plat::Mesh& m) {
        size_t n = 0;
        for (int sub = 0; sub < m.subMeshCount(); ++sub) n += m.GetTriangles(sub).size() / 3;
        return n;
    };
    EXPECT_GT(triangles(far), 0u);
    // The far look must have less than a sixth of the full terrain's triangles.
    EXPECT_LT(triangles(far) * 6, triangles(mesh));

    // A camera level with the island's centre, looking at it along +z from ever farther away.
    const plat::Bounds box = mesh.bounds.Transformed(terrain->transform.WorldMatrix());
    plat::GameObject* eye = scene.CreateObject("Глаз");
    auto* cam = eye->AddComponent<plat::Camera>();
    cam->SetPixelSize(800, 600);
    cam->farClipPlane = 40000;
    plat::render::DrawLists lists;
    // Puts the eye at the given distance, collects the draw lists and returns the mesh chosen for
    // this terrain, or null when it was not collected. The fog's end is passed on each call.
    auto drawn = [&](float distance) {
        eye->transform.SetPosition(box.center - glm::vec3(0, 0, distance));
        plat::render::CollectDrawLists(scene, cam->projectionMatrix() * cam->worldToCameraMatrix(),
                                       eye->transform.position(), lists, rs.fogEnd);
        const plat::Mesh* seen = nullptr;
        for (const auto& it : lists.opaque)
            if (it.owner == terrain) seen = it.mesh;
        return seen;
    };
    int farSeen = 0;
    for (int step = 0; step <= 200; ++step) {
        // Starts 1 outside the near face of the bounds and moves away in steps of 50, as 5000 * 2
        // / 200 = 50, up to about twice the fog's end.
        const float distance = box.extents.z + 1 + rs.fogEnd * 2 * static_cast<float>(step) / 200;
        const plat::Mesh* seen = drawn(distance);
        // Null fails here too: the island has to be drawn at each distance, in one of its two
        // looks.
        ASSERT_TRUE(seen == &mesh || seen == &far) << distance;
        // The nearest point of the island's bounds is this far from the eye.
        if (seen == &far) {
            // Checks one direction only: the coarse mesh never shows too near. It may still come
            // in later than the fog's end.
            EXPECT_GT(distance - box.extents.z, rs.fogEnd) << distance;
            ++farSeen;
        }
    }
    // From step 100 on, the near face is past the fog, since 1 + 50 * 100 = 5001; that leaves 101
    // steps in which the coarse mesh could show.
    EXPECT_GT(farSeen, 20);
    EXPECT_EQ(drawn(box.extents.z + rs.fogEnd * 0.5f), &mesh);
    // The length of the half-size is the distance from centre to corner, so no point of the bounds
    // is nearer than the fog's end plus 10.
    EXPECT_EQ(drawn(rs.fogEnd + glm::length(box.extents) + 10), &far);
    EXPECT_EQ(drawn(rs.fogEnd * 3), &far);

    // Without fog every island keeps its full terrain at any distance.
    rs.fog = false;
    // The old terrain already carries its coarse mesh, so a new build is needed to see the effect
    // of fog being off.
    plat::Scene::Destroy(b->gameObject());
    WorldBuilder* clear = NewBuilder();
    ASSERT_TRUE(clear->Build());
    const plat::GameObject* plain = Child(Child(clear->gameObject(), "Остров Тортуга"), "Берег Тортуга");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetComponent<plat::MeshFilter>()->mesh->coarse(), nullptr);
}

// Facets wholly under the depth where the sea hides them are left out of the drawn terrain, every
// other one kept; the surface things stand on is the whole grid's all the same.
TEST_F(WorldBuildTest, TerrainLeavesOutTheFacetsTheSeaHides) {
    const IslandShape::Circles disc = {{3000, 2000, 600}};
    const IslandShape::Bay bay{3400, 2000, 0, 0.3f, 500};
    IslandShape::Profile p = IslandShape::Default();
    // Without a depth limit all facets are kept; this is what the trimmed terrain is compared
    // with.
    const IslandMesh::Terrain all = IslandMesh::MakeTerrain(3000, 2000, disc, bay, p);
    const IslandMesh::Terrain seen =
        IslandMesh::MakeTerrain(3000, 2000, disc, bay, p, WorldBuilder::HiddenBelow);
    IslandShape::Profile copy = p;
    const IslandShape::Grid grid = IslandShape::Mesh(disc, bay, copy);
    auto count = [](const IslandMesh::Terrain& t) {
        size_t n = 0;
        for (const auto& list : t.lists) n += list.size() / 3;
        return n;
    };
    // Counts from the grid, on its own, the facets that must stay: one corner at or above the
    // limit is enough to keep the whole facet.
    size_t above = 0;
    for (int k = 0; k < grid.Triangles(); ++k) {
        const size_t c = 3 * static_cast<size_t>(k);
        above += std::max({grid.h[c], grid.h[c + 1], grid.h[c + 2]}) >= WorldBuilder::HiddenBelow ? 1 : 0;
    }
    EXPECT_EQ(count(all), static_cast<size_t>(grid.Triangles()));
    EXPECT_EQ(count(seen), above);
    EXPECT_LT(above, count(all));  // the shelf goes deeper than that
    // More than half remain, so the limit cuts only the deep part of the shelf and not the island
    // itself.
    EXPECT_GT(above, count(all) / 2);
    for (const auto& list : seen.lists)
        for (size_t k = 0; k + 2 < list.size(); k += 3) {
            // The vertex list is shorter than the full one, so the indices must have been
            // renumbered to stay within it.
            ASSERT_LT(std::max({list[k], list[k + 1], list[k + 2]}), seen.vertices.size());
            EXPECT_GE(std::max({seen.vertices[list[k]].y, seen.vertices[list[k + 1]].y,
                                seen.vertices[list[k + 2]].y}),
                      WorldBuilder::HiddenBelow);
        }
    EXPECT_LT(seen.vertices.size(), all.vertices.size());  // no corner of a left-out facet only
    // Props stand on this surface, so trimming what is drawn must not change its heights.
    EXPECT_EQ(seen.surface.heights, all.surface.heights);
    // The limit lies more than 3 below FarSeaLevel, so a facet is dropped only well under the
    // water.
    EXPECT_LT(WorldBuilder::HiddenBelow, WorldBuilder::FarSeaLevel - 3);
}

TEST(WorldLookupsTest, NationFindAndTownView) {
    struct Case {
        // The match is by exact word and case. Zero stands for neutral and also for anything not
        // recognised, such as the lower-case word, the empty one or an unlisted nation.
        const char* word;
        int id;
    } nations[] = {{"Нейтрал", 0}, {"Испания", 1}, {"Англия", 2},     {"англия", 0},
                   {"", 0},        {"Пираты", 5},  {"Португалия", 6}, {"Россия", 0}};
    for (const auto& n : nations) EXPECT_EQ(WorldBuilder::NationId(n.word), n.id) << n.word;

    std::vector<WorldBuilder::Port> ports(3);
    // The first and the last share id 4, to show which of them Find returns.
    ports[0].id = 4, ports[1].id = 7, ports[2].id = 4;
    EXPECT_EQ(WorldBuilder::Find(ports, 4), &ports[0]);  // the first of equal ids
    EXPECT_EQ(WorldBuilder::Find(ports, 7), &ports[1]);
    EXPECT_EQ(WorldBuilder::Find(ports, 5), nullptr);
    EXPECT_EQ(WorldBuilder::TownView(12345), nullptr);

    WorldBuilder::WorldData w;
    w.bayLength = 900;
    WorldBuilder::Island island;
    island.cx = 10, island.cz = 20, island.bayAngle = 1, island.bayHalfWidth = 0.2f;
    const auto lone = WorldBuilder::BayOf(w, island, nullptr);
    EXPECT_FLOAT_EQ(lone.x, 10);
    EXPECT_FLOAT_EQ(lone.y, 20);
    // The length is turned into metres with the world's default scale: 900 * 0.7 = 630.
    EXPECT_FLOAT_EQ(lone.length, 630);
    const auto ported = WorldBuilder::BayOf(w, island, &ports[1]);
    // With a port the bay starts from the port's point instead of the island's centre.
    EXPECT_FLOAT_EQ(ported.x, ports[1].x);
}

// Malformed world files: no crash; the build makes what it can, or nothing, and says why in Russian.
TEST_F(WorldBuildTest, MalformedWorldsNeverStopTheClient) {
    // A whole island that should survive next to broken ones. It names port 1, so cases that write
    // no such port also get the missing-port warning.
    const std::string goodIsland =
        R"({"portId": 1, "portName": "Цел", "cx": 100, "cz": 100, "radius": 90, "cxUnits": 142.9,
            "cyUnits": 142.9, "radiusUnits": 128.6,
            "blobs": [{"x": 100, "z": 100, "r": 80, "xUnits": 142.9, "yUnits": 142.9, "rUnits": 114.3}]})";
    const std::string port = R"({"id": 1, "name": "Цел", "xUnits": 142.9, "yUnits": 142.9})";
    // One row for each kind of damage: the file's text, whether Build returns true, how many
    // islands and ports are left afterwards, and a piece of the log line that must appear.
    struct Case {
        const char* what;
        std::string text;  // empty: no world file at all
        bool built;
        size_t islands, ports;
        const char* logged;
    } cases[] = {
        {"no file", "", false, 0, 0, "Не нашёл world.json в Resources"},
        {"not JSON", "{\"islands\": [", false, 0, 0, "не читается как JSON"},
        {"empty text", " ", false, 0, 0, "не читается как JSON"},
        {"an array", "[1, 2]", false, 0, 0, "ожидался объект"},
        {"null", "null", false, 0, 0, "ожидался объект"},
        {"wrong scalar types",
         R"({"worldSize": "большой", "bayLength": null, "islands": [)" + goodIsland + "]}", true, 1, 0,
         "поле worldSize"},
        {"lists of the wrong kind", R"({"ports": 5, "islands": {"a": 1}})", true, 0, 0, "ports — не список"},
        {"a broken island among good ones",
         R"({"ports": [)" + port + R"(], "islands": [{"portId": "один"}, )" + goodIsland + ", 7]}", true, 1,
         1, "islands №0 испорчен"},
        {"a broken blob", R"({"islands": [{"portId": 1, "blobs": [{"x": "далеко"}]}]})", true, 0, 0,
         "islands №0 испорчен"},
        {"a port id beyond int", R"({"ports": [{"id": 1e30}, )" + port + "]}", true, 0, 1,
         "ports №0 испорчен"},
        {"an island naming a missing port", R"({"islands": [)" + goodIsland + "]}", true, 1, 0,
         "нет порта 1"},
        {"an island without blobs", R"({"islands": [{"portId": 4, "portName": "Пусто"}]})", true, 1, 0,
         "Остров Пусто без кругов"},
        {"nested too deep", R"({"islands": )" + std::string(300, '[') + std::string(300, ']') + "}", false, 0,
         0, "не читается как JSON"},
        {"a negative circle radius",
         R"({"islands": [{"portId": 2, "portName": "Минус", "blobs": [{"r": -80, "rUnits": -114.3}]}, )" +
             goodIsland + "]}",
         true, 1, 0, "у острова Минус отрицательный радиус"},
        {"a negative island radius", R"({"islands": [{"portId": 2, "portName": "Минус", "radius": -5}]})",
         true, 0, 0, "у острова Минус отрицательный радиус"},
        {"a negative world size", R"({"worldSize": -25000, "islands": [)" + goodIsland + "]}", true, 1, 0,
         "поле worldSize отрицательно"},
        {"a negative bay length", R"({"bayLength": -1000, "islands": [)" + goodIsland + "]}", true, 1, 0,
         "поле bayLength отрицательно"},
        {"nulls count as absent", R"({"worldSize": null, "ports": null, "islands": [)" + goodIsland + "]}",
         true, 1, 0, "Берег готов"},
        {"no islands at all", R"({"worldSize": 100})", true, 0, 0, "Суша готова: островов 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Otherwise a row could pass on a line logged by an earlier one.
        lines_.clear();
        // One island and one port are put in place first, so the counts below also show that Build
        // replaces old state, even where it returns false and leaves both empty.
        WorldLand::Set(Land{{Land::Island{}}});  // an earlier world
        WorldBuilder::Ports = {WorldBuilder::PortRef{}};
        if (c.text.empty())
            std::remove((dir / "world.json").c_str());
        else
            WriteWorld(c.text);
        WorldBuilder* b = NewBuilder();
        EXPECT_EQ(b->Build(), c.built);
        EXPECT_EQ(WorldLand::Get().islands.size(), c.islands);
        EXPECT_EQ(WorldBuilder::Ports.size(), c.ports);
        EXPECT_TRUE(Logged(c.logged)) << c.logged;
        if (c.built) {
            // A build that returns true gets as far as the shore's summary line, even when it made
            // no islands.
            EXPECT_TRUE(Logged("Берег готов"));
        }
    }
    // Without blobs there is no first circle to report (the last case).
    EXPECT_FALSE(Logged("проверка: первый круг"));
}

}  // namespace
