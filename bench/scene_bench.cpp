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
            auto p = gameObject()->transform.localPosition;
            p.x += 0.01f * std::sin(t);
            gameObject()->transform.localPosition = p;
            gameObject()->transform.localRotation = glm::angleAxis(t * 0.1f, glm::vec3(0, 1, 0));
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
    camObj->transform.localPosition = {0, 60, -300};
    camObj->transform.localRotation = glm::angleAxis(glm::radians(10.0f), glm::vec3(1, 0, 0));
    camObj->AddComponent<Camera>()->SetPixelSize(1280, 720);
    for (int i = 0; i < 100; ++i) {
        auto* ship = s.CreateObject("ship");
        ship->transform.localPosition = {(i % 10 - 5) * 40.0f, 0, (i / 10) * 40.0f};
        AddRenderer(ship, f.mesh, f.hull);
        ship->AddComponent<Sail>();
        ship->AddComponent<Watch>()->order = 10;
        ship->AddComponent<Watch>()->order = -5;
        for (int m = 0; m < 4; ++m) {
            auto* mast = s.CreateObject("mast", ship);
            mast->transform.localPosition = {0, 5, m * 3.0f - 4.5f};
            AddRenderer(mast, f.mesh, m == 3 ? f.flag : f.sail);
            for (int y = 0; y < 3; ++y) {
                auto* yard = s.CreateObject("yard", mast);
                yard->transform.localPosition = {0, 2.0f + y * 3, 0};
            }
        }
        for (int k = 0; k < 3; ++k) s.CreateObject("part", ship);
    }
    f.puff = Scene::Templates().CreateObject("puff");
    AddRenderer(f.puff, f.mesh, f.flag);
    f.puff->AddComponent<Puff>();
}

// ---- the draw lists, as the renderer built them ----------------------------------------------------

struct Item {
    Mesh* mesh;
    int sub;
    Material* material;
    glm::mat4 model;
    float depth;
};

struct Frustum {
    glm::vec4 planes[6];
    explicit Frustum(const glm::mat4& m) {
        const auto row = [&](int i) { return glm::vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
        planes[0] = row(3) + row(0);
        planes[1] = row(3) - row(0);
        planes[2] = row(3) + row(1);
        planes[3] = row(3) - row(1);
        planes[4] = row(3) + row(2);
        planes[5] = row(3) - row(2);
    }
    bool Visible(const Bounds& b) const {
        for (auto& p : planes) {
            const glm::vec3 n(p);
            if (glm::dot(n, b.center) + p.w + glm::dot(b.extents, glm::abs(n)) < 0) return false;
        }
        return true;
    }
};

size_t BuildLists() {
    Camera* cam = Camera::main();
    const glm::mat4 view = cam->worldToCameraMatrix(), proj = cam->ProjectionFor(16.0f / 9);
    const glm::vec3 cameraPos = cam->gameObject()->transform.position();
    const Frustum frustum(proj * view);
    std::vector<Item> opaque, blended;
    const auto add = [&](Mesh* mesh, const std::vector<MaterialPtr>& mats, const glm::mat4& model) {
        if (!mesh || mesh->vertexCount() == 0) return;
        const Bounds wb = mesh->bounds.Transformed(model);
        if (!frustum.Visible(wb)) return;
        const float depth = glm::length(wb.center - cameraPos);
        for (int s = 0; s < mesh->subMeshCount() && s < static_cast<int>(mats.size()); ++s) {
            Material* m = mats[static_cast<size_t>(s)].get();
            if (!m) continue;
            (m->blend == BlendMode::Opaque ? opaque : blended).push_back({mesh, s, m, model, depth});
        }
    };
    for (auto& o : Scene::Active().objects()) {
        if (o->destroyed() || !o->activeInHierarchy()) continue;
        bool haveModel = false;
        glm::mat4 model(1);
        for (auto& c : o->components()) {
            if (!c->enabled || c->removed()) continue;
            if (auto* r = dynamic_cast<MeshRenderer*>(c.get())) {
                if (!haveModel) model = o->transform.WorldMatrix(), haveModel = true;
                add(r->mesh(), r->materials, model);
            } else if (auto* t = dynamic_cast<TextMesh*>(c.get())) {
                if (t->text.empty()) continue;
                if (!haveModel) model = o->transform.WorldMatrix(), haveModel = true;
                add(t->GetMesh(), {t->material ? t->material : TextMesh::FontMaterial()}, model);
            }
        }
    }
    std::sort(opaque.begin(), opaque.end(), [](const Item& a, const Item& b) {
        const int sa = a.material->shader ? a.material->shader->id() : 0;
        const int sb = b.material->shader ? b.material->shader->id() : 0;
        if (sa != sb) return sa < sb;
        return a.material->id() < b.material->id();
    });
    std::stable_sort(blended.begin(), blended.end(),
                     [](const Item& a, const Item& b) { return a.depth > b.depth; });
    return opaque.size() + blended.size();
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
                Instantiate(*fleet.puff)->transform.localPosition = {k * 10.0f, 3, 50};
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
