/*
 * Sums frame timings over a window of at least 1000 ms and turns the sums into one line of
 * averages. StartSpan and the End calls gather spans during a frame; FrameDone takes them at the
 * start of the next one and hands them to Feed with that frame's length and engine costs. When the
 * window is full, Feed rewrites Line, logs it if asked and clears the sums. The state is static
 * and has no lock, so the calls belong on one thread.
 */
#include "ui/perf.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

#include "platform/log.h"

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
    // The spans are copied and zeroed before Feed, so a frame that Feed turns away does not carry
    // its update and GUI time into the next one.
    const double upd = updMs, gui = guiMs;
    const int calls = guiCalls;
    updMs = guiMs = 0;
    guiCalls = 0;
    Feed(dt * 1000.0, upd, gui, calls, GcCount(), plat::Time::LastFrameCost());
}

void Perf::Feed(double frameMs, double upd, double gui, int calls, int gcTotal,
                const plat::FrameCost& engine) {
    if (frameMs <= 0) return;
    winTime += frameMs;
    winUpd += upd;
    winGui += gui;
    winRender += engine.renderMs;
    winPresent += engine.presentMs;
    winWait += engine.waitMs;
    winDraws += engine.drawCalls;
    winTriangles += static_cast<double>(engine.triangles);
    winFrames += 1;
    winGuiCalls += calls;
    winWorst = std::max(winWorst, frameMs);
    vsyncOn = engine.vsync;
    // Frames go in whole: at 16.5 ms each, 60 make 990 and the window stays open, the 61st makes
    // 1006.5 and closes it. The rate is then 61 * 1000 / 1006.5, about 60.6.
    if (winTime < 1000) return;

    const double n = winFrames;
    const double avg = winTime / n;
    const double fps = n * 1000.0 / winTime;
    const double updAvg = winUpd / n;
    const double guiAvg = winGui / n;
    const double guiShare = avg > 0 ? guiAvg * 100.0 / avg : 0;
    const double callsAvg = winGuiCalls / n;
    const double renderAvg = winRender / n;
    const double renderShare = avg > 0 ? renderAvg * 100.0 / avg : 0;
    const double presentAvg = winPresent / n;
    const double waitAvg = winWait / n;
    // The spans are timed apart from the frame length and can add up to more than it, so the
    // remainder is held at zero.
    const double other = std::max(0.0, avg - updAvg - guiAvg - renderAvg - presentAvg - waitAvg);
    // Written into the line's own buffer: once it has grown to a line's length, no allocation.
    Line.clear();
    Line += vsyncOn ? "[с синхр.] " : Uncapped ? "[без огранич.] " : "[без синхр.] ";
    fmt::format_to(std::back_inserter(Line),
                   "FPS {:.0f} · кадр {:.1f} мс, худший {:.1f} · Update {:.2f} мс · интерфейс {:.2f} мс "
                   "({:.0f}%, вызовов {:.1f}) · отрисовка {:.2f} мс ({:.0f}%), показ {:.2f} мс · "
                   "ожидание {:.1f} мс · прочее {:.1f} мс · сборок мусора {} · вызовов {:.0f}, треугольников "
                   "{:.0f}",
                   fps, avg, winWorst, updAvg, guiAvg, guiShare, callsAvg, renderAvg, renderShare, presentAvg,
                   waitAvg, other, gcTotal - gcStart, winDraws / n, winTriangles / n);

    if (Shown || plat::App::options().meterLog) {
        // Grows by closed windows: five of 1006.5 ms make 5032.5 and the line is logged. Hiding
        // the meter without the log option restarts the count.
        logTime += winTime;
        if (logTime >= kLogEveryMs) {
            logTime = 0;
            plat::log::Info(fmt::format("Замер кадра: {}", Line));
        }
    } else {
        logTime = 0;
    }

    winTime = winUpd = winGui = winWorst = 0;
    winRender = winPresent = winWait = 0;
    winDraws = winTriangles = 0;
    winFrames = winGuiCalls = 0;
    gcStart = gcTotal;
}

void Perf::Reset() {
    Shown = Uncapped = false;
    Line = "замер копится…";
    updMs = guiMs = 0;
    guiCalls = 0;
    winTime = winUpd = winGui = winWorst = 0;
    winRender = winPresent = winWait = 0;
    winDraws = winTriangles = 0;
    winFrames = winGuiCalls = 0;
    gcStart = 0;
    vsyncOn = false;
    logTime = 0;
}
