// The world build. Reads the "world" resource and builds the scene and the land model from it.
//   records       the world file's mapping and the tolerant reader
//   build         the build in its order
//   island        one island: root, terrain, scatter, harbour, buoys and flag pole
//   land, ports   the game-side models the build ends with
//   lookups       Find, NationId, TownView, Circles, BayOf
#include "world/world_builder.h"

#include <fmt/format.h>

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "platform/components.h"
#include "platform/json_text.h"
#include "platform/log.h"
#include "platform/model.h"
#include "platform/render_settings.h"
#include "platform/resource_path.h"
#include "platform/static_batch.h"
#include "world/harbour.h"
#include "world/island_mesh.h"
#include "world/land.h"
#include "world/sea/floating.h"
#include "world/world_land.h"

std::vector<WorldBuilder::PortRef> WorldBuilder::Ports;
std::map<int, WorldBuilder::FortSpot> WorldBuilder::fortSpots;
std::map<int, int> WorldBuilder::fortWanted;
float WorldBuilder::fortScaleStatic = 1.5f;
std::map<int, plat::GameObject*> WorldBuilder::Flags;
std::map<int, int> WorldBuilder::FlagNation;
std::vector<WorldBuilder::Door> WorldBuilder::Doors;
std::map<int, plat::GameObject*> WorldBuilder::townViews;
std::map<int, IslandMesh::Surface> WorldBuilder::Surfaces;

// ---- records ---------------------------------------------------------------------------------------

bool WorldBuilder::Read(const std::string& text, WorldData& out) {
    return WorldFile::Read(
        text, out, [](const std::string& line) { plat::log::Warn(line); },
        [](const std::string& line) { plat::log::Error(line); });
}

namespace {

// Runs job(0..n-1) over a few worker threads and waits for all of them; the first exception is
// rethrown here, on the caller's thread. One item, or one core, runs inline.
void ForEachParallel(size_t n, const std::function<void(size_t)>& job) {
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t workers = std::min({n, cores, size_t{4}});
    if (workers <= 1) {
        for (size_t i = 0; i < n; ++i) job(i);
        return;
    }
    std::atomic<size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    auto run = [&] {
        for (size_t i; (i = next.fetch_add(1)) < n;) {
            try {
                job(i);
            } catch (...) {
                std::lock_guard<std::mutex> hold(failureLock);
                if (!failure) failure = std::current_exception();
            }
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(workers - 1);
    for (size_t t = 1; t < workers; ++t) threads.emplace_back(run);
    run();
    for (auto& t : threads) t.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace

// Merges the islands' gathered scenery on a few worker threads while the main thread builds on;
// Finish waits for the last and rethrows the first failure on the caller's thread. With one core the
// merges run in Finish.
struct WorldBuilder::BatchMerger {
    BatchMerger() {
        const size_t cores = std::max(1u, std::thread::hardware_concurrency());
        const size_t workers = std::min(cores - 1, size_t{6});
        for (size_t t = 0; t < workers; ++t) threads.emplace_back([this] { Run(); });
    }
    // A build left by an exception: the workers still stop before the plans go.
    ~BatchMerger() {
        {
            std::lock_guard<std::mutex> hold(lock);
            closing = true;
            queue.clear();
        }
        wake.notify_all();
        for (auto& t : threads) t.join();
    }
    // The plan stays where it is (a deque element) until Finish.
    void Add(plat::StaticBatch::Plan& plan) {
        {
            std::lock_guard<std::mutex> hold(lock);
            queue.push_back(&plan);
        }
        wake.notify_one();
    }
    void Finish() {
        {
            std::lock_guard<std::mutex> hold(lock);
            closing = true;
        }
        wake.notify_all();
        for (auto& t : threads) t.join();
        threads.clear();
        Run();  // whatever no worker took (no workers at all: everything)
        if (failure) std::rethrow_exception(std::exchange(failure, nullptr));
    }

  private:
    void Run() {
        for (;;) {
            plat::StaticBatch::Plan* plan = nullptr;
            {
                std::unique_lock<std::mutex> hold(lock);
                wake.wait(hold, [this] { return closing || !queue.empty(); });
                if (queue.empty()) return;
                plan = queue.front();
                queue.pop_front();
            }
            try {
                plat::StaticBatch::Merge(*plan);
            } catch (...) {
                std::lock_guard<std::mutex> hold(lock);
                if (!failure) failure = std::current_exception();
            }
        }
    }
    std::mutex lock;
    std::condition_variable wake;
    std::deque<plat::StaticBatch::Plan*> queue;
    bool closing = false;
    std::vector<std::thread> threads;
    std::exception_ptr failure;
};

// ---- build -----------------------------------------------------------------------------------------

void WorldBuilder::Start() {
    Build();
}

namespace {

// What PrepareAhead built, waiting for the next Build. A world not taken over is destroyed in
// order, its behaviours told, as a scene restart does.
struct Ahead {
    std::string text;
    std::unique_ptr<plat::Scene> scene;  // the world, under one root object
    WorldBuilder* builder = nullptr;     // on that root
    bool built = false;                  // what its build returned

    Ahead() = default;
    Ahead(Ahead&&) = default;
    Ahead& operator=(Ahead&&) = default;
    ~Ahead() {
        if (scene) scene->Clear();
    }
};
// Lives for the whole process: a world still waiting at exit is not torn down among the statics.
std::optional<Ahead>& Staged() {
    static auto* ahead = new std::optional<Ahead>;
    return *ahead;
}

}  // namespace

void WorldBuilder::PrepareAhead(const WorldBuilder* like) {
    Staged().reset();
    // The models every port's build loads, parsed first: the build then only makes their templates.
    std::vector<std::string> models = {"Port/Palm",  "Port/Rock", "Port/HouseSmall", "Port/PierSection",
                                       "Port/Fort1", "Port/Buoy", "Port/FlagPole"};
    for (const Harbour::Slot& slot : Harbour::Town) models.push_back("Port/" + slot.model);
    plat::Models::Preload(models);
    auto text = plat::Resources::LoadText("world");
    if (!text) return;  // Build says so
    Ahead a;
    a.text = std::move(*text);
    a.scene = std::make_unique<plat::Scene>();
    a.builder = a.scene->CreateObject("Мир")->AddComponent<WorldBuilder>();
    if (like) SettingsOf(*a.builder) = SettingsOf(*like);
    a.builder->staging = true;
    a.built = a.builder->BuildFrom(a.text);
    a.builder->staging = false;
    Staged() = std::move(a);
}

bool WorldBuilder::Build() {
    const auto text = plat::Resources::LoadText("world");
    std::optional<Ahead> ahead = std::move(Staged());
    Staged().reset();
    plat::GameObject* self = gameObject();
    if (!(ahead && self && text && ahead->text == *text &&
          SettingsOf(*ahead->builder) == SettingsOf(*this))) {
        ahead.reset();  // its objects go with its scene, and the statics it filled with this build
        return BuildFrom(text);
    }
    // Taken over: the objects come into this scene and go under this builder's object, where this
    // build would have put them.
    WorldBuilder& made = *ahead->builder;
    plat::GameObject* root = made.gameObject();
    (self->scene() ? *self->scene() : plat::Scene::Active()).Adopt(*ahead->scene);
    const std::vector<plat::GameObject*> built = root->children();
    for (plat::GameObject* child : built) child->SetParent(self);
    world = std::move(made.world);
    triangles = made.triangles;
    props = made.props;
    if (builtBy == &made) builtBy = this;
    for (plat::TextMesh* label : made.pendingLabels) WorldLabel::Apply(*label, LabelFont());
    made.pendingLabels.clear();
    made.enabled = false;
    plat::Scene::Destroy(root);
    return ahead->built;
}

bool WorldBuilder::BuildFrom(const std::optional<std::string>& text) {
    triangles = props = 0;
    const bool read = text && Read(*text, world);
    if (!read) {
        if (!text) plat::log::Error("Не нашёл world.json в Resources");
        // A failed build leaves no land and no ports behind, not those of an earlier world.
        WorldLand::Set({});
        Ports.clear();
        return false;
    }
    const WorldData& w = world;
    plat::log::Info(
        fmt::format("Мир {0} м, портов {1}, островов {2}", w.worldSize, w.ports.size(), w.islands.size()));
    if (!w.islands.empty() && !w.islands.front().blobs.empty())
        plat::log::Info(
            fmt::format("проверка: первый круг r={0} юнитов", w.islands.front().blobs.front().rUnits));

    fortScaleStatic = fortScale;
    builtBy = this;
    fortSpots.clear();
    Doors.clear();
    townViews.clear();
    Flags.clear();
    FlagNation.clear();
    Surfaces.clear();

    // A file without a usable size still gets the default sea rather than none.
    if (buildWater) w.worldSize > 0 ? BuildWater(w.worldSize) : BuildWater();

    const auto sand =
        IslandMesh::Paint(IslandMesh::Sand.r, IslandMesh::Sand.g, IslandMesh::Sand.b, IslandMesh::Sand.a);
    const auto grass =
        IslandMesh::Paint(IslandMesh::Grass.r, IslandMesh::Grass.g, IslandMesh::Grass.b, IslandMesh::Grass.a);
    const auto rock =
        IslandMesh::Paint(IslandMesh::Rock.r, IslandMesh::Rock.g, IslandMesh::Rock.b, IslandMesh::Rock.a);
    // The terrain is faceted: the shader takes each triangle's normal, the mesh carries none.
    for (const auto* m : {&sand, &grass, &rock}) (*m)->SetFloat("_FlatShading", 1);

    const plat::GameObject* palmT = IslandMesh::LoadTemplate("Port/Palm");
    const plat::GameObject* rockT = IslandMesh::LoadTemplate("Port/Rock");
    if (!palmT) {
        if (propFallback) {
            palmT = IslandMesh::FallbackPalm();
            plat::log::Warn("Нет Resources/Port/Palm — пальмы будут простыми");
        } else {
            plat::log::Warn("Нет Resources/Port/Palm — берег будет голым");
        }
    }
    if (!rockT && propFallback) rockT = IslandMesh::FallbackRock();

    // Each island's static scenery is merged on worker threads while the next islands are built.
    batchPlans.clear();
    BatchMerger merger;
    this->merger = &merger;
    struct Unset {
        BatchMerger*& p;
        ~Unset() { p = nullptr; }
    } unset{this->merger};
    std::vector<IslandPlan> plans =
        PlanIslands(w, Shape(), buildWater ? HiddenBelow : -std::numeric_limits<float>::infinity());
    for (size_t i = 0; i < plans.size() && i < w.islands.size(); ++i)
        props += BuildIsland(w, w.islands[i], plans[i], sand, grass, rock, palmT, rockT, triangles);
    // Each island's static scenery is merged on a few worker threads, then put in place here.
    // The last merges finish, then every island's batches are put in place.
    merger.Finish();
    for (auto& plan : batchPlans) plat::StaticBatch::Apply(plan);
    batchPlans.clear();

    if (markers)
        for (const Port& port : w.ports) {
            const Island* carrier = nullptr;
            for (const Island& i : w.islands)
                if (i.portId == port.id) {
                    carrier = &i;
                    break;
                }
            BuildPort(port, carrier);
        }

    plat::log::Info(fmt::format("Берег готов: треугольников {0}, пальм и камней {1}", triangles, props));
    FillLand(w);
    FillPorts(w);
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    // The build's scratch (grids, scatter, the batches' merge buffers on the worker threads) is
    // freed by now but stays resident in the allocator's arenas; hand it back before the first
    // frame's draws, when the GL driver takes its own working memory.
    malloc_trim(0);
#endif
    return true;
}

// ---- island ----------------------------------------------------------------------------------------

IslandShape::Profile WorldBuilder::ProfileOf(const Island& island, const IslandShape::Circles& circles,
                                             const IslandShape::Bay& bay) const {
    return ProfileFor(Shape(), island, circles, bay);
}

IslandShape::Profile WorldBuilder::ProfileFor(const ShapeSettings& shape, const Island& island,
                                              const IslandShape::Circles& circles,
                                              const IslandShape::Bay& bay) {
    IslandShape::Profile p = IslandShape::Default();
    p.top = shape.landHeight;
    if (shape.buildTowns) {
        // The town site's radius is the harbour plan's (town rows and their margin at townScale).
        const float townRadius = Harbour::TownRadius(shape.townScale);
        p = IslandShape::WithTown(p, island.townX, island.townZ, townRadius, circles, bay);
    }
    return p;
}

std::vector<WorldBuilder::IslandPlan> WorldBuilder::PlanIslands(const WorldData& w,
                                                                const ShapeSettings& shape,
                                                                float hiddenBelow) {
    std::vector<IslandPlan> plans(w.islands.size());
    for (size_t i = 0; i < w.islands.size(); ++i) {
        const Island& island = w.islands[i];
        const Port* port = Find(w.ports, island.portId);
        if (!port)
            plat::log::Warn(fmt::format("Остров {0}: нет порта {1} — бухта от центра острова",
                                        island.portName, island.portId));
        IslandPlan& plan = plans[i];
        plan.circles = Circles(island);
        plan.bay = BayOf(w, island, port);
        plan.profile = ProfileFor(shape, island, plan.circles, plan.bay);
    }
    // The terrain arrays are most of a build's time, and independent of each other.
    ForEachParallel(plans.size(), [&](size_t i) {
        IslandPlan& plan = plans[i];
        if (plan.circles.empty()) return;
        plan.terrain = IslandMesh::MakeTerrain(w.islands[i].cx, w.islands[i].cz, plan.circles, plan.bay,
                                               plan.profile, hiddenBelow);
        plan.far = IslandMesh::MakeFarTerrain(w.islands[i].cx, w.islands[i].cz, plan.circles, plan.bay,
                                              plan.profile, hiddenBelow);
    });
    return plans;
}

int WorldBuilder::BuildIsland(const WorldData& w, const Island& island, IslandPlan& plan,
                              const plat::MaterialPtr& sand, const plat::MaterialPtr& grass,
                              const plat::MaterialPtr& rock, const plat::GameObject* palm,
                              const plat::GameObject* rockTemplate, int& triangleCount) {
    plat::GameObject* self = gameObject();
    plat::Scene& scene = self && self->scene() ? *self->scene() : plat::Scene::Active();
    plat::GameObject* root = scene.CreateObject("Остров " + island.portName, self);

    int placed = 0;
    if (plan.circles.empty()) {
        plat::log::Warn(fmt::format("Остров {0} без кругов — суши на нём нет", island.portName));
    } else {
        const std::string name = "Берег " + island.portName;
        auto mesh = std::make_shared<plat::Mesh>(name);
        for (const auto& list : plan.terrain.lists) triangleCount += static_cast<int>(list.size() / 3);
        // Kept by port id for later placement; a second island of the same id keeps its own for the
        // scatter.
        IslandMesh::Surface own = std::move(plan.terrain.surface);
        const auto [kept, fresh] = Surfaces.try_emplace(island.portId, std::move(own));
        const IslandMesh::Surface& surface = fresh ? kept->second : own;
        IslandMesh::FillMesh(*mesh, std::move(plan.terrain));
        // Past the lit program's fog, where only its outline shows, the island is drawn coarse.
        const plat::RenderSettings& rs = plat::RenderSettings::Current();
        IslandMesh::SetFar(*mesh, std::move(plan.far), rs.fog && rs.fogEnd > rs.fogStart ? rs.fogEnd : 0);
        IslandMesh::Place(name, island.cx, island.cz, std::move(mesh), sand, grass, rock, root);
        placed = IslandMesh::Scatter(root, island.portId, plan.circles, plan.bay, plan.profile, palm,
                                     rockTemplate, palmsPerIsland, island.cx, island.cz, island.radius,
                                     propScale, rocksPerIsland, &surface);
    }

    // The port still has its town, buoys and flag on an island without land.
    const Port* port = Find(w.ports, island.portId);
    if (buildTowns) BuildHarbour(island, port, plan.circles, plan.bay, plan.profile, root);
    if (buildBuoys) BuildBuoys(island, plan.circles, plan.bay, root);
    if (buildTowns) BuildFlag(island, port, plan.circles, plan.bay, plan.profile, root);

    // Everything static on the island (palms, rocks, the town's houses and plain pier sections) drawn
    // as one instanced batch per model part and material, culled with the island; the renderer draws
    // the batches of one part on all islands in view as one run. Buoys bob, forts change with their
    // level, the flag with its owner and the doors light up under the pointer: they keep their
    // renderers, and their copies on the islands in view are runs too.
    if (batchStatic) {
        batchPlans.push_back(plat::StaticBatch::Gather(*root, "Сборка " + island.portName));
        if (merger) merger->Add(batchPlans.back());
    }
    return placed;
}

// ---- land, ports -----------------------------------------------------------------------------------

void WorldBuilder::FillLand(const WorldData& w) {
    WorldLand::Set(WorldFile::LandOf(w));
    const Land& land = WorldLand::Get();
    plat::log::Info(
        fmt::format("Суша готова: островов {0}, створ {1} юнитов", land.islands.size(), land.bayLength));
}

void WorldBuilder::FillPorts(const WorldData& w) {
    Ports = WorldFile::PortsOf(w);
    // Levels of ports this world does not have are of no use any more.
    std::erase_if(fortWanted, [](const auto& f) {
        return std::none_of(Ports.begin(), Ports.end(), [&](const PortRef& p) { return p.id == f.first; });
    });
    strangeFortSaid = false;
}

// ---- lookups ---------------------------------------------------------------------------------------

const WorldBuilder::Port* WorldBuilder::Find(const std::vector<Port>& ports, int id) {
    return WorldFile::Find(ports, id);
}

int WorldBuilder::NationId(const std::string& word) {
    return WorldFile::NationId(word);
}

plat::GameObject* WorldBuilder::TownView(int portId) {
    const auto it = townViews.find(portId);
    return it == townViews.end() ? nullptr : it->second;
}

std::optional<float> WorldBuilder::DrawnHeight(int portId, float x, float z) {
    const auto it = Surfaces.find(portId);
    if (it == Surfaces.end()) return std::nullopt;
    return it->second.HeightAt(x, z);
}

bool WorldBuilder::NearFort(float x, [[maybe_unused]] float y, float z, float radius) {
    for (const auto& [id, spot] : fortSpots) {
        const float dx = spot.pos.x - x, dz = spot.pos.z - z;
        if (dx * dx + dz * dz <= radius * radius) return true;
    }
    return false;
}

IslandShape::Circles WorldBuilder::Circles(const Island& island) {
    IslandShape::Circles out;
    out.reserve(island.blobs.size());
    for (const Blob& b : island.blobs) out.push_back({b.x, b.z, b.r});
    return out;
}

IslandShape::Bay WorldBuilder::BayOf(const WorldData& w, const Island& island, const Port* port) {
    IslandShape::Bay bay;
    bay.x = port ? port->x : island.cx;
    bay.y = port ? port->z : island.cz;
    bay.angle = island.bayAngle;
    bay.halfWidth = island.bayHalfWidth;
    bay.length = w.bayLength * 0.7f;
    return bay;
}
