// The land test ships and balls call every step, one large island's mesh, and the whole world build
// with every harbour town (scene objects and meshes on the CPU; the GPU copy is made on first draw,
// which never comes here).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include <glm/gtc/quaternion.hpp>

#include "client/sea_client.h"
#include "platform/camera.h"
#include "platform/components.h"
#include "platform/draw_list.h"
#include "platform/log.h"
#include "platform/primitives.h"
#include "platform/resource_path.h"
#include "world/harbour.h"
#include "world/island_shape.h"
#include "world/world_builder.h"
#include "world/world_land.h"

namespace {

// A 28-island world of one to three blobs each on a 7 × 4 lattice, every bay opening south-east.
std::string SyntheticWorld() {
    nlohmann::json ports = nlohmann::json::array(), islands = nlohmann::json::array();
    int id = 0;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 7; ++col, ++id) {
            const float cx = 1800 + col * 3300.0f + (row % 2) * 900, cz = 2200 + row * 4200.0f;
            const int blobs = 1 + id % 3;
            const float r = 320 + 40.0f * (id % 5);
            nlohmann::json bl = nlohmann::json::array();
            for (int b = 0; b < blobs; ++b) {
                const float bx = cx + b * 0.6f * r, bz = cz - b * 0.3f * r, br = r * (1 - 0.15f * b);
                bl.push_back({{"x", bx},
                              {"z", bz},
                              {"r", br},
                              {"xUnits", bx / 0.7f},
                              {"yUnits", bz / 0.7f},
                              {"rUnits", br / 0.7f}});
            }
            const float radius = r + (blobs - 1) * 0.7f * r;
            const float angle = -0.7854f, px = cx + 0.4f * r * std::cos(angle),
                        pz = cz + 0.4f * r * std::sin(angle);
            ports.push_back({{"id", id},
                             {"name", "Порт " + std::to_string(id)},
                             {"nation", "Англия"},
                             {"x", px},
                             {"z", pz},
                             {"xUnits", px / 0.7f},
                             {"yUnits", pz / 0.7f},
                             {"shipyard", id % 2 == 0}});
            islands.push_back({{"portId", id},
                               {"portName", "Порт " + std::to_string(id)},
                               {"cx", cx},
                               {"cz", cz},
                               {"radius", radius},
                               {"cxUnits", cx / 0.7f},
                               {"cyUnits", cz / 0.7f},
                               {"radiusUnits", radius / 0.7f},
                               {"bayAngle", angle},
                               {"bayHalfWidth", 0.28f},
                               {"dockX", px + 500 * std::cos(angle)},
                               {"dockZ", pz + 500 * std::sin(angle)},
                               {"townX", cx - 0.2f * r},
                               {"townZ", cz + 0.2f * r},
                               {"fortX", cx},
                               {"fortZ", cz},
                               {"blobs", bl}});
        }
    return nlohmann::json{{"worldSize", 25000 * 0.7f}, {"worldSizeUnits", 25000}, {"scale", 0.7f},
                          {"bayLength", 1000},         {"ports", ports},          {"islands", islands}}
        .dump();
}

// The synthetic world as the "world" resource, in a folder of its own.
struct WorldResource {
    std::filesystem::path dir;
    WorldResource() {
        dir = std::filesystem::temp_directory_path() / "kordavea-world-bench";
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "world.json") << SyntheticWorld();
        setenv("KORDAVEA_RESOURCES", dir.c_str(), 1);
        plat::log::SetSink([](plat::log::Level, const std::string&) {});  // keep the figures readable
    }
};

void FillLand() {
    static WorldResource res;
    WorldBuilder::WorldData w;
    if (WorldBuilder::Read(*plat::Resources::LoadText("world"), w)) WorldBuilder::FillLand(w);
}

// Open sea between the lattice, beside the shore of island 9 (inside its bounding circle), and up
// the bay of island 9.
void BM_LandIsLand(benchmark::State& state) {
    FillLand();
    const Land& land = WorldLand::Get();
    const Land::Island& i = land.islands[9];
    const float px = i.portX, py = i.portY;
    const glm::vec2 points[] = {
        {1800 / 0.7f + 1650 / 0.7f, 4300 / 0.7f},                            // open sea
        {i.blobs[0].x - i.blobs[0].r - 8, i.blobs[0].y},                     // near a shore
        {px + 300 * std::cos(i.bayAngle), py + 300 * std::sin(i.bayAngle)},  // in a bay
    };
    const glm::vec2 p = points[state.range(0)];
    for (auto _ : state) benchmark::DoNotOptimize(land.IsLand(p.x, p.y, 5));
}
BENCHMARK(BM_LandIsLand)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"where"});

// A large island of four blobs, about 2.4 km across, with its bay.
void BM_IslandShapeMesh(benchmark::State& state) {
    const IslandShape::Circles circles = {{0, 0, 700}, {600, 200, 600}, {-500, 300, 500}, {200, -600, 450}};
    const IslandShape::Bay bay{300, -100, -0.6f, 0.28f, 700};
    const IslandShape::Profile base =
        IslandShape::WithTown(IslandShape::Default(), 150, 100, 212.75f, circles, bay);
    int triangles = 0;
    for (auto _ : state) {
        IslandShape::Profile p = base;
        const auto grid = IslandShape::Mesh(circles, bay, p);
        triangles = grid.Triangles();
        benchmark::DoNotOptimize(grid.h.data());
    }
    state.counters["triangles"] = triangles;
}
BENCHMARK(BM_IslandShapeMesh)->Unit(benchmark::kMicrosecond);

// Harbour models as code-made templates ("Port/Market", …): a body, a roof and four small parts
// each, about the node and mesh count of a simple building, so the build places every town.
void HarbourModels() {
    static bool made = false;
    if (made) return;
    made = true;
    std::vector<std::string> names = {"HouseSmall", "PierSection", "Fort1",   "Fort2",
                                      "Fort3",      "Buoy",        "FlagPole"};
    for (const Harbour::Slot& s : Harbour::Town) names.push_back(s.model);
    plat::Scene& t = plat::Scene::Templates();
    const auto box = plat::Primitives::Box();
    for (const std::string& name : names) {
        plat::GameObject* root = t.CreateObject("Port/" + name);
        for (int part = 0; part < 6; ++part) {
            plat::GameObject* p = t.CreateObject(name + " " + std::to_string(part), root);
            p->transform.SetLocalPosition(
                {0.3f * static_cast<float>(part), 0.5f + 0.2f * static_cast<float>(part), 0});
            p->AddComponent<plat::MeshFilter>()->mesh = box;
            auto m = plat::Material::Create();
            m->name = part == 5 ? "Flag" : name;
            p->AddComponent<plat::MeshRenderer>()->SetMaterial(m);
        }
    }
}

// The whole build of a 28-island world: read, islands with meshes and scatter, harbour towns (with
// their models, or none when towns is 0), land and ports.
void BM_WorldBuild(benchmark::State& state) {
    static WorldResource res;
    const bool towns = state.range(1) != 0;
    if (towns) HarbourModels();
    int triangles = 0, props = 0;
    size_t doors = 0;
    for (auto _ : state) {
        plat::Scene scene;
        auto* b = scene.CreateObject("Мир")->AddComponent<WorldBuilder>();
        b->buildWater = state.range(0) != 0;
        b->buildTowns = b->buildBuoys = b->markers = towns;
        b->Build();
        triangles = b->triangles;
        props = b->props;
        doors = WorldBuilder::Doors.size();
    }
    state.counters["islands"] = static_cast<double>(WorldLand::Get().islands.size());
    state.counters["triangles"] = triangles;
    state.counters["props"] = props;
    state.counters["doors"] = static_cast<double>(doors);
}
BENCHMARK(BM_WorldBuild)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->ArgNames({"water", "towns"})
    ->Unit(benchmark::kMillisecond);

// The committed world as the client builds it at start (sea and islands; the GPU upload comes with
// the first frame, not here), with and without static batching (instanced: batches and instances
// counted); and the draw calls of the scene in
// two typical views, the preview behind game point (6000, 4700) and the login view over the
// training waters (6000, 6000), both at the chase camera's usual distance and pitch in a 1280 × 800
// window. Each visible sub-mesh is one draw call of the renderer.
void BM_CommittedWorld(benchmark::State& state) {
    setenv("KORDAVEA_RESOURCES", KORDAVEA_BUILD_RESOURCES, 1);
    plat::log::SetSink([](plat::log::Level, const std::string&) {});
    const bool batch = state.range(0) != 0;
    auto build = [&](plat::Scene& scene) {
        auto* b = scene.CreateObject("Мир")->AddComponent<WorldBuilder>();
        b->batchStatic = batch;
        b->Build();
        return b;
    };
    int props = 0;
    for (auto _ : state) {
        plat::Scene scene;
        props = build(scene)->props;
    }
    state.counters["props"] = props;

    plat::Scene& scene = plat::Scene::Active();
    scene.Clear();
    plat::GameObject* camObj = scene.CreateObject("Камера");
    auto* cam = camObj->AddComponent<plat::Camera>();
    cam->nearClipPlane = 0.5f;
    cam->farClipPlane = 20000;
    cam->fieldOfView = 72;
    cam->SetPixelSize(1280, 800);
    build(scene);
    scene.FlushDestroyed();
    int batches = 0, instances = 0;
    for (const auto& obj : scene.objects())
        if (const auto* f = obj->GetComponent<plat::MeshFilter>(); f && f->mesh && f->mesh->instanced()) {
            ++batches;
            instances += f->mesh->instanceCount();
        }
    state.counters["batches"] = batches;
    state.counters["instances"] = instances;
    auto drawsBehind = [&](float x, float y) {
        const glm::vec3 aim(0.7f * x, 0, -0.7f * y), up(0, 1, 0);
        const float p = glm::radians(SeaClient::ViewPitch[1]);
        const glm::vec3 pos =
            aim + (glm::vec3(0, 0, -1) * std::cos(p) + up * std::sin(p)) * SeaClient::ViewDist[1];
        camObj->transform.SetPosition(pos);
        camObj->transform.SetRotation(glm::quatLookAtLH(glm::normalize(aim - pos), up));
        plat::render::DrawLists lists;
        plat::render::CollectDrawLists(scene, cam->projectionMatrix() * cam->worldToCameraMatrix(), pos,
                                       lists);
        return static_cast<double>(lists.opaque.size() + lists.blended.size());
    };
    state.counters["draws_preview"] = drawsBehind(6000, 4700);
    state.counters["draws_login"] = drawsBehind(6000, 6000);
    scene.Clear();
}
BENCHMARK(BM_CommittedWorld)->Arg(0)->Arg(1)->ArgNames({"batch"})->Unit(benchmark::kMillisecond);

}  // namespace
