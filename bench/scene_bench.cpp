// One frame of the scene's own bookkeeping on a fleet-sized scene (about 2000 objects, 300 behaviours,
// 600 renderers): the hooks, the end-of-frame flush and building the draw lists, without GL.
//   still   nothing moves or changes
//   moving  every ship's root moves each Update (its 19 descendants follow)
//   churn   moving, and five short-lived objects made and five destroyed each frame
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <glm/gtc/matrix_transform.hpp>
#include <new>
#include <vector>

#include "platform/camera.h"
#include "platform/components.h"
#include "platform/draw_list.h"
#include "platform/material.h"
#include "platform/mesh.h"
#include "platform/scene.h"

// Heap allocations of this program, so a frame's count can be reported next to its time.
namespace {
std::atomic<long> gAllocations{0};
}

// GCC sees the inlined malloc/free pairs as mismatched new/delete; they are this file's own pairs.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept {
    return operator new(n, t);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using namespace plat;

bool gMove = false;

class Sail : public Behaviour {
  public:
    float t = 0;
    void Update() override {
        t += 0.016f;
        if (gMove) {
            auto p = gameObject()->transform.localPosition();
            p.x += 0.01f * std::sin(t);
            gameObject()->transform.SetLocalPosition(p);
            gameObject()->transform.SetLocalRotation(glm::angleAxis(t * 0.1f, glm::vec3(0, 1, 0)));
        }
    }
};

class Watch : public Behaviour {
  public:
    int ticks = 0;
    void Update() override { ++ticks; }
    void LateUpdate() override { ++ticks; }
};

// A puff: lives a few frames, then destroys itself.
class Puff : public Behaviour {
  public:
    int left = 5;
    void Update() override {
        if (--left == 0) Scene::Destroy(gameObject());
    }
    std::unique_ptr<Component> Clone() const override { return std::make_unique<Puff>(); }
};

MeshPtr Box() {
    auto m = std::make_shared<Mesh>("box");
    m->SetVertices({{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}});
    m->SetTriangles({0, 1, 2, 0, 2, 3});
    m->RecalculateBounds();
    return m;
}

void AddRenderer(GameObject* o, const MeshPtr& mesh, const MaterialPtr& mat) {
    o->AddComponent<MeshFilter>()->mesh = mesh;
    o->AddComponent<MeshRenderer>()->SetMaterial(mat);
}

struct Fleet {
    MeshPtr mesh = Box();
    MaterialPtr hull = Material::Create(), sail = Material::Create(), flag = Material::Create();
    GameObject* puff = nullptr;  // template
};

// 100 ships of 20 objects: a hull with four masts of three yards and three loose parts; six renderers
// (hull, masts, a blended flag) and three behaviours of different orders each.
void BuildFleet(Fleet& f) {
    Scene& s = Scene::Active();
    s.Clear();
    f.flag->blend = BlendMode::Alpha;
    auto* camObj = s.CreateObject("camera");
    camObj->transform.SetLocalPosition({0, 60, -300});
    camObj->transform.SetLocalRotation(glm::angleAxis(glm::radians(10.0f), glm::vec3(1, 0, 0)));
    camObj->AddComponent<Camera>()->SetPixelSize(1280, 720);
    for (int i = 0; i < 100; ++i) {
        auto* ship = s.CreateObject("ship");
        ship->transform.SetLocalPosition({(i % 10 - 5) * 40.0f, 0, (i / 10) * 40.0f});
        AddRenderer(ship, f.mesh, f.hull);
        ship->AddComponent<Sail>();
        ship->AddComponent<Watch>()->order = 10;
        ship->AddComponent<Watch>()->order = -5;
        for (int m = 0; m < 4; ++m) {
            auto* mast = s.CreateObject("mast", ship);
            mast->transform.SetLocalPosition({0, 5, m * 3.0f - 4.5f});
            AddRenderer(mast, f.mesh, m == 3 ? f.flag : f.sail);
            for (int y = 0; y < 3; ++y) {
                auto* yard = s.CreateObject("yard", mast);
                yard->transform.SetLocalPosition({0, 2.0f + y * 3, 0});
            }
        }
        for (int k = 0; k < 3; ++k) s.CreateObject("part", ship);
    }
    f.puff = Scene::Templates().CreateObject("puff");
    AddRenderer(f.puff, f.mesh, f.flag);
    f.puff->AddComponent<Puff>();
}

size_t BuildLists() {
    static render::DrawLists lists;
    Camera* cam = Camera::main();
    const glm::mat4 view = cam->worldToCameraMatrix(), proj = cam->ProjectionFor(16.0f / 9);
    render::CollectDrawLists(Scene::Active(), proj * view, cam->gameObject()->transform.position(), lists);
    return lists.opaque.size() + lists.blended.size();
}

void BM_SceneFrame(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    Fleet fleet;
    BuildFleet(fleet);
    gMove = mode >= 1;
    Scene& s = Scene::Active();
    s.StartPending();
    size_t items = 0;
    const long allocationsBefore = gAllocations.load();
    for (auto _ : state) {
        if (mode == 2)
            for (int k = 0; k < 5; ++k)
                Instantiate(*fleet.puff)->transform.SetLocalPosition({k * 10.0f, 3, 50});
        s.StartPending();
        s.FixedUpdate();
        s.Update();
        s.LateUpdate();
        s.OnGUI();
        items = BuildLists();
        s.FlushDestroyed();
        benchmark::DoNotOptimize(items);
    }
    state.counters["allocs"] = benchmark::Counter(
        static_cast<double>(gAllocations.load() - allocationsBefore), benchmark::Counter::kAvgIterations);
    state.counters["items"] = static_cast<double>(items);
    state.counters["objects"] = static_cast<double>(s.objects().size());
    s.Clear();
    Scene::Destroy(fleet.puff);
    Scene::Templates().FlushDestroyed();
}
BENCHMARK(BM_SceneFrame)->ArgName("mode")->Arg(0)->Arg(1)->Arg(2);

}  // namespace
