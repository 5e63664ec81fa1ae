// The server's fixed step with many captains at sea on the shipped world: each sends one input a
// step, and snapshots go out ten times a second.
#include <benchmark/benchmark.h>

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
        out.clear();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GameStep)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
