// The server's fixed step with many captains at sea on the shipped world: each sends one input a
// step, and snapshots go out ten times a second.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "net/wire.h"
#include "server/sim/game.h"

namespace {

std::vector<uint8_t> Input(uint32_t seq, int8_t throttle, int8_t rudder) {
    PacketWriter w(1);
    w.U32(seq).U8(0).U8(5).I8(throttle).I8(rudder).U8(0).U8(0).U8(0).U8(0).U8(0).U8(0).U8(0);
    return w.Take();
}

void BM_GameStep(benchmark::State& state) {
    server::GameConfig config;
    config.worldFile = KORDAVEA_WORLD_FILE;
    server::Game game(config);
    if (!game.Ready()) {
        state.SkipWithError(game.Error().c_str());
        return;
    }
    const int players = static_cast<int>(state.range(0));
    std::vector<server::Game::SessionId> sessions;
    for (int k = 0; k < players; ++k) {
        server::Captain c;
        c.accountId = k + 1;
        c.nick = "Кэп" + std::to_string(k);
        c.lastPort = 1 + k % 28;  // spread over the ports
        sessions.push_back(game.Join(c));
    }
    std::vector<server::Game::Outgoing> out;
    uint32_t seq = 0;
    for (auto _ : state) {
        ++seq;
        for (size_t k = 0; k < sessions.size(); ++k)
            game.Receive(sessions[k], Input(seq, 100, static_cast<int8_t>((k % 3) * 50 - 50)));
        game.Tick();
        game.TakeOutgoing(out);
        benchmark::DoNotOptimize(out.data());
        game.GiveBack(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GameStep)->Arg(10)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A crowd as the load tool makes it: every captain starts at the home port, steers anew every few
// seconds and fires a broadside now and then, among 100 computer ships. The crowd first sails for
// 20 s (the figures are of the harbour after that); each step is one input per captain, the step
// and the messages taken, as the game loop takes them.
void CrowdStep(benchmark::State& state, int snapshotThreads) {
    server::GameConfig config;
    config.worldFile = KORDAVEA_WORLD_FILE;
    config.bots = 100;
    config.snapshotThreads = snapshotThreads;
    server::Game game(config);
    if (!game.Ready()) {
        state.SkipWithError(game.Error().c_str());
        return;
    }
    struct Helm {
        server::Game::SessionId session;
        std::mt19937 rng;
        int steer = 0, fire = 0, side = 0;
        float throttle = 0.7f, rudder = 0;
    };
    std::vector<Helm> helms;
    for (int k = 0; k < state.range(0); ++k) {
        server::Captain c;
        c.accountId = k + 1;
        c.nick = "Кэп" + std::to_string(k);
        c.tutorialStep = 99;
        helms.push_back({game.Join(c), std::mt19937(static_cast<uint32_t>(k + 1))});
    }
    std::vector<server::Game::Outgoing> out;
    uint32_t seq = 0;
    const auto step = [&] {
        ++seq;
        for (Helm& h : helms) {
            if (h.steer-- <= 0) {
                std::uniform_real_distribution<float> t(0.35f, 1.0f), r(-1.0f, 1.0f);
                h.throttle = t(h.rng);
                h.rudder = r(h.rng) * r(h.rng);
                h.steer = std::uniform_int_distribution<int>(50, 250)(h.rng);
            }
            if (h.fire <= 0 && std::uniform_int_distribution<int>(0, 199)(h.rng) == 0) {
                h.fire = 13;
                h.side = std::uniform_int_distribution<int>(0, 2)(h.rng);
            }
            PacketWriter w(1);
            w.U32(seq)
                .U8(0)
                .U8(5)
                .I8(static_cast<int8_t>(h.throttle * 100))
                .I8(static_cast<int8_t>(h.rudder * 100));
            w.U8(h.fire-- > 0 ? 1 : 0).U8(static_cast<uint8_t>(h.side)).U8(0).U8(0).U8(0).U8(0).U8(0);
            game.Receive(h.session, w.Take());
        }
        game.Tick();
        game.TakeOutgoing(out);
        benchmark::DoNotOptimize(out.data());
        game.GiveBack(out);
    };
    for (int k = 0; k < 1000; ++k) step();
    for (auto _ : state) step();
    state.SetItemsProcessed(state.iterations());
}
void BM_GameStepCrowd(benchmark::State& state) {
    CrowdStep(state, 1);
}
BENCHMARK(BM_GameStepCrowd)->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond)->Iterations(500);
// The same with the snapshots written on a pool of four threads (the step's wall time: the workers'
// CPU is not in it).
void BM_GameStepCrowdThreaded(benchmark::State& state) {
    CrowdStep(state, 4);
}
BENCHMARK(BM_GameStepCrowdThreaded)
    ->Arg(300)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(500)
    ->UseRealTime();

}  // namespace
