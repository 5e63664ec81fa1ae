// The HUD layout of one GUI event: Compute for the reference desktop, the phone in both orientations
// and a crowded small touch screen with large targets (where every fallback and the last resort run),
// at sea, near port and docked. Heap allocations (malloc, calloc, realloc, and operator new through
// them) are counted while the timed loop runs; the layout must make none.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "heap_count.h"
#include "ui/hud.h"
#include "ui/screen_fit.h"

namespace {

struct Screen {
    int w, h;
    bool touch;
    float mm;
};
constexpr Screen kScreens[] = {
    {1280, 800, false, 0}, {2400, 1080, true, 0}, {1080, 2400, true, 0}, {720, 600, true, 0.1f}};

void BM_HudCompute(benchmark::State& state) {
    const Screen& sc = kScreens[state.range(0)];
    const float scale = ScreenFit::Scale(sc.w, sc.h, 0, sc.touch);
    const float vw = ScreenFit::Width(sc.w, scale), vh = ScreenFit::Height(sc.h, scale);
    HudState states[6];
    for (int i = 0; i < 6; ++i) {
        states[i].touch = sc.touch;
        states[i].mmPerUnit = sc.mm;
        states[i].barLabelW = 60;
        states[i].nearPort = i % 3 == 1;
        states[i].docked = i % 3 == 2;
        states[i].tutorial = i >= 3;
        states[i].chatOpen = i == 5;
    }
    Hud hud;
    int i = 0;
    bench::HeapCount count;
    for (auto _ : state) {
        HudLayout::Compute(hud, vw, vh, states[i]);
        benchmark::DoNotOptimize(hud);
        i = (i + 1) % 6;
    }
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(count.Stop()), benchmark::Counter::kAvgIterations);
    state.SetLabel(std::to_string(sc.w) + "x" + std::to_string(sc.h) + (sc.touch ? " touch" : " desktop") +
                   (sc.mm > 0 ? " 0.1 mm/unit" : ""));
}
BENCHMARK(BM_HudCompute)->DenseRange(0, 3);

}  // namespace
