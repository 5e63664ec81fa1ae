#pragma once
// The performance meter: frame rate, update, GUI, render and present time over windows of at least
// one second, summarised in one line that the GUI pass draws across the top while the meter is shown
// (F3). While shown, or with --meter-log, the line also goes to the log every few seconds.
#include <string>

#include "platform/app.h"
#include "platform/time.h"

struct Perf {
    static inline bool Shown = false;
    static inline bool Uncapped = false;  // frame rate unlimited (F4)
    static inline std::string Line = "замер копится…";
    static constexpr double kLogEveryMs = 5000;

    static double Now();  // ms on the meter's clock
    static double StartSpan() { return Now(); }
    static void EndUpdate(double t0) { updMs += Now() - t0; }
    static void EndGui(double t0) {
        guiMs += Now() - t0;
        guiCalls += 1;
    }
    // Once at the start of every frame with the previous frame's unscaled duration in seconds; the
    // engine's render, present and pacing spans of that frame come from plat::Time.
    static void FrameDone(float dt);
    static void Feed(double frameMs, double upd, double gui, int calls, int gcTotal,
                     const plat::FrameCost& engine = {});
    // There is no garbage collector: the count of collections is always 0.
    static int GcCount() { return 0; }
    static void Reset();  // tests

    static inline double updMs = 0, guiMs = 0;
    static inline int guiCalls = 0;
    static inline double winTime = 0, winUpd = 0, winGui = 0, winWorst = 0;
    static inline double winRender = 0, winPresent = 0, winWait = 0;
    static inline int winFrames = 0, winGuiCalls = 0;
    static inline int gcStart = 0;
    static inline bool vsyncOn = false;  // the last frame's swap waited for vertical sync
    static inline double logTime = 0;    // ms of frames since the line last went to the log
};
