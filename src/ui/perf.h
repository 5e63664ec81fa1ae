#pragma once
// The performance meter: frame rate, update, GUI, render and present time, and the scene's draw calls
// and triangles, over windows of at least one second, summarised in one line that the GUI pass draws across
// the top while the meter is shown (F3). While shown, or with --meter-log, the line also goes to the log
// every few seconds.
#include <string>
#include <string_view>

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

    // The line in rows of at most width (as measure(text) gives widths), broken after a field's
    // separator " · " where it does not fit in one; a field wider than the width gets a row of its
    // own. At most kMaxRows rows, the last one holding the rest.
    static constexpr int kMaxRows = 3;
    struct Rows {
        std::string_view row[kMaxRows];
        int count = 0;
    };
    template <class Measure>
    static Rows Wrap(std::string_view line, float width, Measure&& measure) {
        static constexpr std::string_view kSep = " · ";
        Rows r;
        while (r.count < kMaxRows - 1 && measure(line) > width) {
            size_t cut = std::string_view::npos;  // the longest prefix that fits, ending at a separator
            for (size_t at = line.find(kSep); at != std::string_view::npos; at = line.find(kSep, at + 1)) {
                if (cut != std::string_view::npos && measure(line.substr(0, at)) > width) break;
                cut = at;
            }
            if (cut == std::string_view::npos) break;
            r.row[r.count++] = line.substr(0, cut);
            line.remove_prefix(cut + kSep.size());
        }
        r.row[r.count++] = line;
        return r;
    }

    static inline double updMs = 0, guiMs = 0;
    static inline int guiCalls = 0;
    static inline double winTime = 0, winUpd = 0, winGui = 0, winWorst = 0;
    static inline double winRender = 0, winPresent = 0, winWait = 0;
    static inline double winDraws = 0, winTriangles = 0;  // the scene's draw calls and triangles
    static inline int winFrames = 0, winGuiCalls = 0;
    static inline int gcStart = 0;
    static inline bool vsyncOn = false;  // the last frame's swap waited for vertical sync
    static inline double logTime = 0;    // ms of frames since the line last went to the log
};
