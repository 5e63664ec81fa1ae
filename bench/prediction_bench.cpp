// Reconciliation with a full list of unacknowledged steps: the cost of one snapshot after a stall,
// in open sea and among islands (the land model is asked twice per replayed step).
#include <benchmark/benchmark.h>

#include <cmath>

#include "client/sea_client.h"
#include "world/world_land.h"

namespace {

// 30 islands of 12 circles spread over the world, one of them close to the replayed track.
void SomeIslands() {
    Land land;
    for (int i = 0; i < 30; ++i) {
        Land::Island island;
        island.cx = 2000 + (i % 6) * 4000.0f;
        island.cy = 2000 + (i / 6) * 4500.0f;
        island.radius = 700;
        island.portX = island.cx + 600;
        island.portY = island.cy;
        island.bayAngle = 0;
        island.bayHalfWidth = 0.3f;
        for (int b = 0; b < 12; ++b) {
            const float a = b * 0.5236f;
            island.blobs.push_back({island.cx + std::cos(a) * 300, island.cy + std::sin(a) * 300, 350});
        }
        land.islands.push_back(island);
    }
    WorldLand::Set(std::move(land));
}

void Reconcile240(benchmark::State& state, bool islands) {
    if (islands) {
        SomeIslands();
    } else {
        WorldLand::Set({});
    }
    SeaClient client;
    client.own.myClass = 1;
    client.own.windDir = 0.7f;
    // Starts 900 units off the first island and turns towards it.
    client.own.myX = 2000 - 1200;
    client.own.myY = 2000;
    client.own.myHeading = 0.2f;
    client.own.mySpeed = 40;
    for (uint32_t i = 1; i <= SeaClient::MaxPending; ++i) {
        PendingStep s{i, 0.02f, 1.0f, i % 3 == 0 ? -1.0f : 0.5f};
        if (i > 200) {  // the last ones under the autopilot
            s.autoOn = true;
            s.autoX = 5000;
            s.autoY = 2500;
        }
        client.steer.pending.push_back(s);
    }
    for (auto _ : state) {
        // Acknowledges nothing: every call replays all 240 steps.
        client.Reconcile(800, 2000, 0.2f, 40, 0);
        benchmark::DoNotOptimize(client.steer.errX);
        benchmark::DoNotOptimize(client.own.mySpeed);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * SeaClient::MaxPending));
    WorldLand::Set({});
}

void BM_Reconcile240OpenSea(benchmark::State& state) {
    Reconcile240(state, false);
}
BENCHMARK(BM_Reconcile240OpenSea);

void BM_Reconcile240AmongIslands(benchmark::State& state) {
    Reconcile240(state, true);
}
BENCHMARK(BM_Reconcile240AmongIslands);

}  // namespace
