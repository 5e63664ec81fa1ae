#include "ui/perf.h"

#include <fmt/format.h>

#include <algorithm>

namespace {
plat::Stopwatch& Clock() {
    static plat::Stopwatch clock;
    return clock;
}
}  // namespace

double Perf::Now() {
    return Clock().ElapsedMs();
}

void Perf::FrameDone(float dt) {
    const double upd = updMs, gui = guiMs;
    const int calls = guiCalls;
    updMs = guiMs = 0;
    guiCalls = 0;
    Feed(dt * 1000.0, upd, gui, calls, GcCount());
}

void Perf::Feed(double frameMs, double upd, double gui, int calls, int gcTotal) {
    if (frameMs <= 0) return;
    winTime += frameMs;
    winUpd += upd;
    winGui += gui;
    winFrames += 1;
    winGuiCalls += calls;
    winWorst = std::max(winWorst, frameMs);
    if (winTime < 1000) return;

    const double n = winFrames;
    const double avg = winTime / n;
    const double fps = n * 1000.0 / winTime;
    const double updAvg = winUpd / n;
    const double guiAvg = winGui / n;
    const double guiShare = avg > 0 ? guiAvg * 100.0 / avg : 0;
    const double callsAvg = winGuiCalls / n;
    const double other = std::max(0.0, avg - updAvg - guiAvg);
    const std::string text = fmt::format(
        "FPS {:.0f} · кадр {:.1f} мс, худший {:.1f} · Update {:.2f} мс · интерфейс {:.2f} мс ({:.0f}%, "
        "вызовов {:.1f}) · прочее {:.1f} мс · сборок мусора {}",
        fps, avg, winWorst, updAvg, guiAvg, guiShare, callsAvg, other, gcTotal - gcStart);
    Line = (Uncapped ? "[без огранич.] " : "[с синхр.] ") + text;

    winTime = winUpd = winGui = winWorst = 0;
    winFrames = winGuiCalls = 0;
    gcStart = gcTotal;
}

void Perf::Reset() {
    Shown = Uncapped = false;
    Line = "замер копится…";
    updMs = guiMs = 0;
    guiCalls = 0;
    winTime = winUpd = winGui = winWorst = 0;
    winFrames = winGuiCalls = 0;
    gcStart = 0;
}
