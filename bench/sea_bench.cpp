// The sea's game-side height query (ships, buoys, wrecks and firing arcs call it every frame) and
// the sea's whole end-of-frame step.
#include <benchmark/benchmark.h>

#include "platform/camera.h"
#include "platform/components.h"
#include "platform/material.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "world/sea/sea_mesh.h"

namespace {

void BM_SeaHeightAt(benchmark::State& state) {
    Wave::Build(SeaMesh::Parts, 0.6f);
    SeaMesh::ready = true;
    SeaMesh::WaveTime = 1234.5f;
    float x = 100, z = -200, sum = 0;
    for (auto _ : state) {
        sum += SeaMesh::HeightAt(x, z);
        x += 0.37f;
        z -= 0.11f;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SeaHeightAt);

void BM_SeaSlopeAt(benchmark::State& state) {
    Wave::Build(SeaMesh::Parts, 0.6f);
    SeaMesh::ready = true;
    SeaMesh::WaveTime = 1234.5f;
    float x = 100, z = -200, sum = 0;
    for (auto _ : state) {
        float dx, dz;
        SeaMesh::SlopeAt(x, z, dx, dz);
        sum += dx + dz;
        x += 0.37f;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SeaSlopeAt);

// One end-of-frame step of a started sea with a moving camera: clock, waves, five parameters, anchor.
void BM_SeaEndOfFrame(benchmark::State& state) {
    plat::Scene& scene = plat::Scene::Active();
    scene.Clear();
    plat::GameObject* cam = scene.CreateObject("Камера");
    cam->AddComponent<plat::Camera>();
    plat::GameObject* o = scene.CreateObject("Море");
    auto* sea = o->AddComponent<SeaMesh>();
    sea->material = plat::Material::Create();
    plat::Time::SetManual(true);
    plat::Time::BeginFrame(plat::Time::ManualNow() + 0.016, 0.016f);
    scene.StartPending();  // builds the grid once, outside the timing
    float x = 0;
    for (auto _ : state) {
        cam->transform.SetLocalPosition({x, 30, -x});
        x += 0.9f;
        sea->LateUpdate();
    }
    benchmark::DoNotOptimize(sea->anchor);
    scene.Clear();
    plat::Time::SetManual(false);
}
BENCHMARK(BM_SeaEndOfFrame);

// The grid build at start (37,249 vertices), for reference.
void BM_SeaGridBuild(benchmark::State& state) {
    plat::Scene& scene = plat::Scene::Active();
    scene.Clear();
    plat::GameObject* o = scene.CreateObject("Море");
    auto* sea = o->AddComponent<SeaMesh>();
    for (auto _ : state) sea->Build();
    scene.Clear();
}
BENCHMARK(BM_SeaGridBuild)->Unit(benchmark::kMillisecond);

}  // namespace
