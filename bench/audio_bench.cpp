// The music generator's cost on the audio thread: one second of music, filled in the mixer's
// 512-frame reads, and the effect synthesis (each recipe runs once per run, on first use).
#include <benchmark/benchmark.h>

#include <vector>

#include "audio/music_gen.h"
#include "audio/sound_gen.h"

namespace {

void BM_MusicFillOneSecond(benchmark::State& state) {
    MusicGen gen;
    std::vector<float> block(512);
    // Away from the start, where both melody notes sound and the bars keep turning.
    for (int i = 0; i < 200; ++i) gen.Fill(block, 1);
    for (auto _ : state) {
        for (int done = 0; done < MusicGen::Rate; done += 512) gen.Fill(block, 1);
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(state.iterations() * MusicGen::Rate);
}
BENCHMARK(BM_MusicFillOneSecond)->Unit(benchmark::kMillisecond);

void BM_SoundEffectsAll(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(SoundGen::Cannon().data());
        benchmark::DoNotOptimize(SoundGen::Hit().data());
        benchmark::DoNotOptimize(SoundGen::Splash().data());
        benchmark::DoNotOptimize(SoundGen::Bell().data());
    }
}
BENCHMARK(BM_SoundEffectsAll)->Unit(benchmark::kMillisecond);

}  // namespace
