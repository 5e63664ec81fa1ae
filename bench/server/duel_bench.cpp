// The computer captains' strength against a new captain: duels in the server's simulation between
// the pirate of the waters just outside the training waters and a scripted captain's sloop, over a
// fixed set of seeds. Counters: the captain's share of duels won (the pirate sunk or driven off),
// of pirates sunk, of duels lost, the mean length of a duel and the mean share of the captain's hull
// left at its end. A broadside captain should win at
// least 40 %; one lying still should lose most.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "server/sim/duel.h"

namespace {

void Duels(benchmark::State& state, server::Duel::Script script) {
    const int n = static_cast<int>(state.range(0));
    int won = 0, sunk = 0, lost = 0;
    double seconds = 0, hull = 0;
    for (auto _ : state) {
        won = sunk = lost = 0;
        seconds = hull = 0;
        for (int k = 0; k < n; ++k) {
            const server::Duel::Result r = server::Duel::Run(script, 1000u + static_cast<uint32_t>(k));
            won += r.Won() ? 1 : 0;
            sunk += r.outcome == server::Duel::Outcome::Sunk ? 1 : 0;
            lost += r.outcome == server::Duel::Outcome::Lost ? 1 : 0;
            seconds += r.seconds;
            hull += r.captainShare;
        }
        benchmark::DoNotOptimize(won);
    }
    state.counters["duels"] = n;
    state.counters["win_share"] = static_cast<double>(won) / n;
    state.counters["sunk_share"] = static_cast<double>(sunk) / n;
    state.counters["loss_share"] = static_cast<double>(lost) / n;
    state.counters["mean_s"] = seconds / n;
    state.counters["hull_left"] = hull / n;
}

void BM_DuelBroadside(benchmark::State& state) {
    Duels(state, server::Duel::Script::Broadside);
}
void BM_DuelStill(benchmark::State& state) {
    Duels(state, server::Duel::Script::Still);
}

BENCHMARK(BM_DuelBroadside)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DuelStill)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
