// Combat effects: one broadside of 40 balls from its message until its last ball has fallen, and a
// steady frame of the combat steps and the firing arcs with about 400 balls and puffs alive. The
// game clock is driven by hand at 60 frames a second. Heap allocations (malloc, calloc, realloc,
// and operator new through them) are counted while a counted stretch runs.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "client/sea_client.h"
#include "heap_count.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "world/world_land.h"

namespace {

constexpr float kX = 9000, kY = 3000;
constexpr float kFrame = 1.0f / 60;

void Frame() {
    plat::Time::AdvanceManual(kFrame);
    plat::Time::BeginFrame(plat::Time::ManualNow(), kFrame);
}

// A broadside of n balls from row 3 (range 880, 470 a second: 1.87 s in the air) beside (kX, kY).
std::vector<uint8_t> VolleyMsg(uint32_t id, uint8_t n) {
    PacketWriter w(3);
    w.U32(id)
        .U32(100)
        .F32(kX + 40)
        .F32(kY)
        .Angle(0.3f)
        .I8(id % 2 ? 1 : -1)
        .U8(3)
        .U8(n)
        .U8(1)
        .U32(id * 2654435761u);
    return w.Take();
}

struct Bench {
    Bench() {
        plat::Time::SetManual(true);
        plat::Scene::Active().Clear();
        plat::Time::ResetScene();
        WorldLand::Set({});
        client = std::make_unique<SeaClient>();
        client->own.myId = 1;
        client->own.myX = kX;
        client->own.myY = kY;
        client->own.myGunsPort = client->own.myGunsStarboard = 8;
        client->account.screen = Screen_::Playing;
        Frame();
    }
    ~Bench() {
        client.reset();
        plat::Scene::Active().Clear();
        plat::Time::SetManual(false);
    }
    void Step() {
        Frame();
        client->StepVolleys();
        client->StepPuffs();
        client->ShowArcs();
        plat::Scene::Active().FlushDestroyed();  // the end of the frame
    }
    size_t Live() const {
        size_t n = client->combat.puffs.size();
        for (const Volley& v : client->combat.volleys)
            for (const Ball& b : v.balls) n += b.view ? 1 : 0;
        return n;
    }
    std::unique_ptr<SeaClient> client;
};

// From the volley message to the last fall, frames of the combat steps included; per volley.
void BM_Volley40ToLastFall(benchmark::State& state) {
    Bench b;
    uint32_t id = 0;
    std::vector<uint8_t> msg = VolleyMsg(1, 40);  // made once: the message's own bytes are not counted
    auto once = [&] {
        ++id;
        std::memcpy(&msg[1], &id, 4);
        b.client->OnPacket(Packet(msg));
        int frames = 0;
        while (!b.client->combat.volleys.empty()) {
            b.Step();
            ++frames;
        }
        return frames;
    };
    for (int i = 0; i < 3; ++i) once();  // the pool and the puff materials are made here
    long frames = 0, allocs = 0;
    for (auto _ : state) {
        bench::HeapCount count;
        frames += once();
        allocs += count.Stop();
    }
    state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
    state.counters["allocs"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
    state.counters["pool"] = static_cast<double>(b.client->combat.ballPool.size());
}
BENCHMARK(BM_Volley40ToLastFall)->Unit(benchmark::kMicrosecond);

// One frame with about 400 balls and puffs alive: a 40-ball broadside every third of a second keeps some 220
// balls in the air, and the puffs stay at their cap of 221. The messages are part of the frames.
void BM_Frame400BallsAndPuffs(benchmark::State& state) {
    Bench b;
    uint32_t id = 0;
    std::vector<uint8_t> msg = VolleyMsg(1, 40);
    long frame = 0;
    auto step = [&] {
        if (frame++ % 20 == 0) {
            ++id;
            std::memcpy(&msg[1], &id, 4);
            b.client->OnPacket(Packet(msg));
        }
        b.Step();
    };
    for (int i = 0; i < 600; ++i) step();  // ten seconds: the pool holds the peak
    size_t live = 0;
    long allocs = 0;
    for (auto _ : state) {
        bench::HeapCount count;
        step();
        allocs += count.Stop();
        live += b.Live();
    }
    state.counters["live"] = static_cast<double>(live) / static_cast<double>(state.iterations());
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocs) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Frame400BallsAndPuffs)->Unit(benchmark::kMicrosecond);

}  // namespace
