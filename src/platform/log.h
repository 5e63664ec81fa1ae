#pragma once
// The platform log: three levels, Russian texts, to stderr and to a file in the data folder.
// It is for developers; the player sees the on-screen status log instead.
//
// Lines carry text from the network (chat, names, server errors), so what reaches the file and the
// terminal is escaped here, in one place: no line can break another or send a terminal escape.
// A peer that floods the log meets two bounds: a run of identical lines is counted, not written,
// and the file rotates by size.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace plat::log {

enum class Level { Info, Warn, Error };

// The file's bound: past maxBytes, kordavea.log moves to kordavea.1.log (kordavea.1.log to
// kordavea.2.log, and so on; the file past keep is dropped) and a fresh kordavea.log opens with the
// run's first lines again, so the start of the run is never lost to a flood.
struct Rotation {
    size_t maxBytes = size_t{4} << 20;
    int keep = 3;
};

// Opens "kordavea.log" in the data folder next to stderr output. The earlier run's files move up one
// place first, so the last run's log stays as kordavea.1.log. An empty folder closes the file.
void Init(const std::string& dataDir, Rotation rotation = {});
// Writes a repeat count still waiting and flushes.
void Shutdown();
// Once a frame: writes a repeat count whose few seconds have passed.
void Poll();

void Info(std::string_view line);
void Warn(std::string_view line);
void Error(std::string_view line);
// Our own text of several lines (a driver's compile log): each line becomes a log line of its own,
// escaped like any other. Never for text from the network, whose line breaks must stay visible.
void Lines(Level level, std::string_view text);

// false: lines reach only the hook below, not stderr or the file (the fuzzer's millions of lines).
void SetEcho(bool echo);

// Tests hook every line here, as given (not escaped, repeats not counted); an empty function
// removes the hook.
using Sink = std::function<void(Level, const std::string&)>;
void SetSink(Sink sink);

// The line as it may be written: control characters (C0 with tab and line breaks, DEL, C1), the
// line and paragraph separators and the bidirectional overrides and isolates shown as escapes
// ("\n", "\r", "\t", "\x1b", "\u0085", "\u202e"), bytes that are not UTF-8 as "\xNN".
std::string Escape(std::string_view text);

// Identical lines in a row: the first is written; the next ones within Window seconds of the last
// written line are counted, and the count is written as one line (RepeatLine) when another line
// comes, when the window has passed, or at the end. A single repeat after a quiet window is written
// as it is.
class Repeats {
  public:
    static constexpr double Window = 5;

    struct Verdict {
        int report = 0;                   // repeats to report before this line (0: none)
        Level reportLevel = Level::Info;  // the level of the repeated line
        bool write = true;                // write the line itself
    };
    Verdict Offer(Level level, std::string_view line, double now);
    // Repeats to report now that the window has passed (0: none).
    int Due(double now);
    // Repeats not yet reported.
    int Flush();
    Level LastLevel() const { return level_; }

  private:
    int Take(double now);

    std::string last_;
    Level level_ = Level::Info;
    bool any_ = false;
    int count_ = 0;
    double since_ = 0;  // when the last line or count was written
};

// "Предыдущая строка повторилась ещё N раз" (раза for 2–4, 22–24, …).
std::string RepeatLine(int n);

}  // namespace plat::log
