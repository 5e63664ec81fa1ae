// The other ships at a busy sea: reading a snapshot of 300 ships whose views exist, and drawing
// them (with the own ship) on a moving sea. Figures are per ship. And a hostile sea: snapshots of
// thousands of ships, every one new, or tens of thousands standing still (figures per snapshot).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "client/sea_client.h"
#include "platform/components.h"
#include "platform/primitives.h"
#include "platform/time.h"
#include "world/sea/sea_mesh.h"
#include "world/sea/wave.h"

namespace {

constexpr int kShips = 300;

// A hull model like the fallback box: one drawable part with one material.
const plat::GameObject* Model() {
    static const plat::GameObject* model = [] {
        plat::Scene& templates = plat::Scene::Templates();
        plat::GameObject* root = templates.CreateObject("Корабль");
        plat::GameObject* part = templates.CreateObject("Корпус", root);
        part->transform.SetLocalScale(glm::vec3(4, 6, 14));
        part->AddComponent<plat::MeshFilter>()->mesh = plat::Primitives::Box();
        part->AddComponent<plat::MeshRenderer>()->SetMaterial(plat::Material::Create());
        return root;
    }();
    return model;
}

// The snapshot of the own ship (id 1) and kShips others spread over the sea, moved by step.
std::vector<uint8_t> Snapshot(int step) {
    PacketWriter w(2);
    w.U32(static_cast<uint32_t>(step)).U32(static_cast<uint32_t>(step)).U16(kShips + 1);
    w.U32(1).F32(5000).F32(5000).Angle(0.5f).I16(20).U16(100).U16(100).U8(1).U8(0);
    for (int i = 0; i < kShips; ++i) {
        const float x = 1000 + 60.f * static_cast<float>(i % 20) + static_cast<float>(step);
        const float y = 1000 + 60.f * static_cast<float>(i / 20);
        w.U32(100 + static_cast<uint32_t>(i)).F32(x).F32(y).Angle(0.02f * static_cast<float>(i + step));
        w.I16(15).U16(200).U16(200).U8(static_cast<uint8_t>(i % 6)).U8(i % 7 == 0 ? 8 : 0);
    }
    return w.Take();
}

std::unique_ptr<SeaClient> Client() {
    SeaClient::LoadModel = [](const std::string&) { return Model(); };
    SeaClient::LoadTexture = [](const std::string&) { return plat::TexturePtr(); };
    auto client = std::make_unique<SeaClient>();
    client->own.myId = 1;
    for (uint32_t i = 0; i < kShips; ++i) {
        NameInfo& n = client->shipsState.shipNames[100 + i];
        n.nick = "Капитан " + std::to_string(i);
        n.nation = static_cast<int>(i % 8);
        n.rev = 1;
    }
    return client;
}

// Seconds per ship (shown with an SI prefix: 150n is 150 ns).
void PerShip(benchmark::State& state) {
    state.counters["per_ship"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kShips,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ReadSnapshot(benchmark::State& state) {
    auto client = Client();
    const auto a = Snapshot(0), b = Snapshot(1);
    size_t first = 1;
    client->ReadSnapshot(Packet(a), first);  // the views are made here
    int n = 0;
    for (auto _ : state) {
        size_t at = 1;
        client->ReadSnapshot(Packet((++n & 1) ? b : a), at);
    }
    PerShip(state);
    plat::Scene::Active().Clear();
}
BENCHMARK(BM_ReadSnapshot);

// n ships around the own ship (id 1 at 5000, 5000), ids from first on.
std::vector<uint8_t> Crowd(uint32_t first, int n) {
    PacketWriter w(2);
    w.U32(0).U32(0).U16(static_cast<uint32_t>(n + 1));
    w.U32(1).F32(5000).F32(5000).Angle(0).I16(0).U16(100).U16(100).U8(1).U8(0);
    for (int i = 0; i < n; ++i) {
        const float a = 0.7f * static_cast<float>(i), d = 50 + 0.5f * static_cast<float>(i);
        w.U32(first + static_cast<uint32_t>(i)).F32(5000 + d * std::cos(a)).F32(5000 + d * std::sin(a));
        w.Angle(a).I16(10).U16(100).U16(100).U8(static_cast<uint8_t>(i % 6)).U8(0);
    }
    return w.Take();
}

// Every snapshot lists range(0) ships none of which the last one listed: the views of the nearest
// thousand leave and as many come, all from the pool once it is warm.
void BM_ReadSnapshotChurn(benchmark::State& state) {
    auto client = Client();
    const int n = static_cast<int>(state.range(0));
    const auto a = Crowd(1000000, n), b = Crowd(2000000, n);
    for (int warm = 0; warm < 24; ++warm) {
        size_t at = 1;
        client->ReadSnapshot(Packet((warm & 1) ? b : a), at);
    }
    int k = 0;
    for (auto _ : state) {
        size_t at = 1;
        client->ReadSnapshot(Packet((++k & 1) ? b : a), at);
    }
    state.counters["shown"] = static_cast<double>(client->shipsState.ships.size());
    state.counters["objects"] = static_cast<double>(plat::Scene::Active().objects().size());
    plat::Scene::Active().Clear();
}
BENCHMARK(BM_ReadSnapshotChurn)->Arg(5000)->Unit(benchmark::kMillisecond);

// range(0) ships that stay: the nearest thousand are chosen afresh in every snapshot.
void BM_ReadSnapshotCrowd(benchmark::State& state) {
    auto client = Client();
    const auto a = Crowd(1000000, static_cast<int>(state.range(0)));
    for (int warm = 0; warm < 12; ++warm) {
        size_t at = 1;
        client->ReadSnapshot(Packet(a), at);
    }
    for (auto _ : state) {
        size_t at = 1;
        client->ReadSnapshot(Packet(a), at);
    }
    state.counters["shown"] = static_cast<double>(client->shipsState.ships.size());
    plat::Scene::Active().Clear();
}
BENCHMARK(BM_ReadSnapshotCrowd)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_MoveShipsAndShowMyShip(benchmark::State& state) {
    auto client = Client();
    client->config.myShip = plat::Scene::Active().CreateObject("Моё судно");
    Wave::Build(SeaMesh::Parts, 0.3f);
    SeaMesh::ready = true;
    const auto a = Snapshot(0), b = Snapshot(1);
    size_t at = 1;
    client->ReadSnapshot(Packet(a), at);
    at = 1;
    client->ReadSnapshot(Packet(b), at);
    client->steer.haveStep = true;
    client->steer.curX = 5010;
    for (auto _ : state) {
        plat::Time::BeginFrame(plat::Time::unscaledTime(), 0.016f);
        SeaMesh::WaveTime += 0.016f;
        client->ShowMyShip();
        client->MoveShips();
    }
    PerShip(state);
    SeaMesh::ready = false;
    plat::Scene::Active().Clear();
}
BENCHMARK(BM_MoveShipsAndShowMyShip);

}  // namespace
