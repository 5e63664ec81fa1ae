// The log: escaping, the count of repeated lines, the rotating file, the logger.
#include "platform/log.h"
#include "platform/private_files.h"
#include "platform/utf8.h"

#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <stdexcept>

namespace plat::log {

// ---- escaping --------------------------------------------------------------------------------------

namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendHexByte(std::string& out, unsigned char c) {
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

// Characters that move or break a line, or reorder it on a terminal.
bool Hidden(char32_t c) {
    // Besides the controls: the line and paragraph separators (U+2028, U+2029), the bidirectional
    // embeddings and overrides (U+202A to U+202E) and the isolates (U+2066 to U+2069).
    return utf8::IsControl(c) || c == 0x2028 || c == 0x2029 || (c >= 0x202a && c <= 0x202e) ||
           (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

// Makes a line fit for one row of the log. Printable text, valid UTF-8 included, stays as it is;
// hidden characters and bytes that do not decode become visible escapes.
std::string Escape(std::string_view text) {
    size_t i = 0;
    // Scans the leading run of printable ASCII, so a plain line is returned as a copy without any
    // decoding; otherwise decoding starts at the first byte outside that run.
    while (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x20 &&
           static_cast<unsigned char>(text[i]) < 0x7f)
        ++i;
    if (i == text.size()) return std::string(text);
    std::string out(text.substr(0, i));
    out.reserve(text.size() + 16);
    while (i < text.size()) {
        const utf8::Step step = utf8::Next(text, i);
        if (!step.ok) {
            // A sequence that does not decode is shown byte by byte: a lone 0xff becomes \xff.
            for (size_t k = 0; k < step.len; ++k) AppendHexByte(out, static_cast<unsigned char>(text[i + k]));
        } else if (!Hidden(step.cp)) {
            out.append(text.substr(i, step.len));
        } else if (step.cp == '\n') {
            out += "\\n";
        } else if (step.cp == '\r') {
            out += "\\r";
        } else if (step.cp == '\t') {
            out += "\\t";
        } else if (step.cp < 0x80) {
            AppendHexByte(out, static_cast<unsigned char>(step.cp));
        } else {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(step.cp >> shift) & 15];
        }
        // The loop ends only if Next reports a length of at least one, for a broken sequence too.
        i += step.len;
    }
    return out;
}

// ---- repeated lines --------------------------------------------------------------------------------

Repeats::Verdict Repeats::Offer(Level level, std::string_view line, double now) {
    // A repeat needs both the same text and the same level; the same words at another level start
    // a new run.
    if (any_ && level == level_ && line == last_) {
        // Nothing is pending and the window has passed, so this repeat is not counted: it restarts
        // the window and gets the default verdict.
        if (count_ == 0 && now - since_ >= Window) {
            since_ = now;
            return {};
        }
        ++count_;
        // The count already includes this line: one written line, three repeats inside the window
        // and a fourth after it report 4.
        if (now - since_ >= Window) return {Take(now), level_, false};
        return {0, level_, false};
    }
    // Taken before the fields are overwritten, so the report carries the count and level of the
    // previous run, not those of the new line.
    const Verdict v{count_, level_, true};
    count_ = 0;
    last_.assign(line);
    level_ = level;
    any_ = true;
    since_ = now;
    return v;
}

// Hands over the count and starts a new window, so a long run is reported about once per window.
int Repeats::Take(double now) {
    const int n = count_;
    count_ = 0;
    since_ = now;
    return n;
}

int Repeats::Due(double now) {
    return count_ > 0 && now - since_ >= Window ? Take(now) : 0;
}

int Repeats::Flush() {
    // Unlike Take, leaves since_ alone; last_ stays too, so the same line is still recognised as a
    // repeat afterwards.
    const int n = count_;
    count_ = 0;
    return n;
}

std::string RepeatLine(int n) {
    // Russian plural: 2, 3, 4 and 22 take "раза", while 1, 5, 12 and 112 take "раз". tens holds
    // the last two digits, which is how 12 to 14 are told apart.
    const int tens = n % 100, units = n % 10;
    const bool few = units >= 2 && units <= 4 && !(tens >= 12 && tens <= 14);
    return "Предыдущая строка повторилась ещё " + std::to_string(n) + (few ? " раза" : " раз");
}

// ---- the rotating file -----------------------------------------------------------------------------

namespace {

namespace fs = std::filesystem;

// kordavea.log, kordavea.1.log, kordavea.2.log, …
fs::path Numbered(const fs::path& path, int n) {
    if (n == 0) return path;
    fs::path out = path;
    out.replace_filename(path.stem().string() + "." + std::to_string(n) + path.extension().string());
    return out;
}

// Moves each file up one place; the one past keep goes.
void ShiftFiles(const fs::path& path, int keep) {
    // Errors land in ec and are passed over, so a file that cannot be moved does not stop logging.
    std::error_code ec;
    if (keep <= 0) {
        fs::remove(path, ec);
        return;
    }
    fs::remove(Numbered(path, keep), ec);
    // From the oldest down, so each target name is free before the rename. With keep 2, number 2
    // is removed, 1 becomes 2 and the current file becomes 1.
    for (int n = keep - 1; n >= 0; --n) {
        const fs::path from = Numbered(path, n);
        // exists follows links, so a dangling link would be missed without the is_symlink test.
        if (fs::is_symlink(from, ec) || fs::exists(from, ec)) fs::rename(from, Numbered(path, n + 1), ec);
    }
}

// A file sink that rotates by size and opens every new file with the run's first lines. Files are
// the owner's only, like everything in the data folder.
class RotatingFile final : public spdlog::sinks::base_sink<std::mutex> {
  public:
    static constexpr size_t HeadLines = 40, HeadBytes = 16 << 10;

    RotatingFile(fs::path path, Rotation rotation) : path_(std::move(path)), rotation_(rotation) {
        // Shifting comes before opening, so each run starts a file of its own. A failure to open
        // throws, and Init catches it.
        ShiftFiles(path_, rotation_.keep);
        std::string why;
        fd_ = OpenPrivateFile(path_.string(), true, why);
        if (fd_ < 0) throw std::runtime_error(why);
    }
    ~RotatingFile() override {
        if (fd_ >= 0) ::close(fd_);
    }

  protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t line;
        formatter_->format(msg, line);
        // The headSize_ test keeps a file that holds nothing beyond its opening from rotating. A
        // single line longer than maxBytes is therefore written over the limit instead of rotating
        // again and again.
        if (size_ > headSize_ && size_ + line.size() > rotation_.maxBytes) Rotate();
        Put(line.data(), line.size());
        // The head is gathered until the first rotation and then frozen, so later files open with
        // the same lines. A line that would pass HeadBytes is left out.
        if (!rotated_ && headCount_ < HeadLines && head_.size() + line.size() <= HeadBytes) {
            head_.append(line.data(), line.size());
            ++headCount_;
        }
    }
    void flush_() override {}  // every line is written through at once

  private:
    void Put(const char* data, size_t n) {
        while (fd_ >= 0 && n > 0) {
            // write may take just part of the data, so the loop goes on with the rest; size_
            // counts the bytes really written.
            const ssize_t w = ::write(fd_, data, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return;  // a full disk: the line is lost, not the run
            data += w;
            n -= static_cast<size_t>(w);
            size_ += static_cast<size_t>(w);
        }
    }

    void Rotate() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        ShiftFiles(path_, rotation_.keep);
        std::string why;
        fd_ = OpenPrivateFile(path_.string(), true, why);
        size_ = 0;
        rotated_ = true;
        if (fd_ < 0) {
            // Goes straight to stderr: this runs under the sink's own mutex, and logging from here
            // would wait on that same mutex.
            std::fprintf(stderr, "Не открыл новый файл журнала: %s\n", Escape(why).c_str());
            return;
        }
        Put(head_.data(), head_.size());
        const std::string text =
            rotation_.keep > 0 ? "Журнал продолжается: выше — первые строки запуска, предыдущая часть — в " +
                                     Numbered(path_, 1).filename().string()
                               : "Журнал продолжается: выше — первые строки запуска";
        spdlog::memory_buf_t note;
        formatter_->format(spdlog::details::log_msg("kordavea", spdlog::level::info, text), note);
        Put(note.data(), note.size());
        // Measured after both the head and the note, so neither counts as content that could
        // trigger a rotation.
        headSize_ = size_;
    }

    fs::path path_;
    Rotation rotation_;
    int fd_ = -1;
    size_t size_ = 0;
    size_t headSize_ = 0;  // what a fresh file opens with: never rotated away on its own
    std::string head_;
    size_t headCount_ = 0;
    bool rotated_ = false;
};

// ---- the logger ------------------------------------------------------------------------------------

std::shared_ptr<spdlog::logger> g_logger;
std::shared_ptr<spdlog::sinks::sink> g_file;  // one file sink, replaced when the data folder changes
Sink g_sink;
// Atomic because Write and Poll read it before taking g_writeMutex.
std::atomic<bool> g_echo{true};
std::mutex g_sinkMutex;
std::mutex g_writeMutex;  // the repeat count and the order of what reaches the logger
Repeats g_repeats;

// A steady clock, so setting the system time does not stretch or cut the repeat window.
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Creates the logger on first use without a lock of its own; the callers here hold g_writeMutex.
spdlog::logger& Logger() {
    if (!g_logger) {
        g_logger = std::make_shared<spdlog::logger>("kordavea",
                                                    std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
        g_logger->set_pattern("%H:%M:%S.%e %^%l%$ %v");
        g_logger->set_level(spdlog::level::info);
    }
    return *g_logger;
}

// Under g_writeMutex; the text is already escaped or our own.
void Emit(Level level, const std::string& text) {
    switch (level) {
        case Level::Info:
            // The text is passed as an argument, not as the format, so braces in it are printed as
            // they are.
            Logger().info("{}", text);
            break;
        case Level::Warn:
            Logger().warn("{}", text);
            break;
        case Level::Error:
            Logger().error("{}", text);
            break;
    }
}

void Write(Level level, std::string_view line) {
    if (g_echo) {
        std::lock_guard lock(g_writeMutex);
        const Repeats::Verdict v = g_repeats.Offer(level, line, Now());
        // The count of the previous run goes out before the new line, which keeps the log in
        // order.
        if (v.report > 0) Emit(v.reportLevel, RepeatLine(v.report));
        if (v.write) Emit(level, Escape(line));
    }
    Sink sink;
    {
        // The sink is copied under the lock and called outside it, so a callback may call SetSink
        // without a deadlock. It gets the raw line, repeats included, even with echo off.
        std::lock_guard lock(g_sinkMutex);
        sink = g_sink;
    }
    if (sink) sink(level, std::string(line));
}

}  // namespace

void Init(const std::string& dataDir, Rotation rotation) {
    std::lock_guard lock(g_writeMutex);
    auto& logger = Logger();
    // A count of the previous file's last line belongs to it.
    if (const int n = g_repeats.Flush(); n > 0) Emit(g_repeats.LastLevel(), RepeatLine(n));
    auto& sinks = logger.sinks();
    if (g_file) {
        // The logger and g_file each hold a reference; both must go for the destructor to close
        // the file.
        sinks.erase(std::remove(sinks.begin(), sinks.end(), g_file), sinks.end());
        g_file.reset();  // closed before its file moves up
    }
    if (dataDir.empty()) return;
    try {
        auto file = std::make_shared<RotatingFile>(fs::path(dataDir) / "kordavea.log", rotation);
        g_file = file;
        // Added after Logger set its pattern, so this sink keeps spdlog's default format.
        sinks.push_back(file);
        logger.flush_on(spdlog::level::info);
    } catch (const std::exception& e) {
        // Uses the logger directly, since Warn would lock g_writeMutex a second time. The log goes
        // on with stderr alone.
        logger.warn("Не открыл файл журнала: {}", Escape(e.what()));
    }
}

void Shutdown() {
    std::lock_guard lock(g_writeMutex);
    // Without this, repeats counted since the last report would be lost at exit.
    if (const int n = g_repeats.Flush(); n > 0) Emit(g_repeats.LastLevel(), RepeatLine(n));
    if (g_logger) g_logger->flush();
}

void Poll() {
    if (!g_echo) return;
    std::lock_guard lock(g_writeMutex);
    // Reports a run that has gone quiet; otherwise its count would wait for the next line.
    if (const int n = g_repeats.Due(Now()); n > 0) Emit(g_repeats.LastLevel(), RepeatLine(n));
}

void Info(std::string_view line) {
    Write(Level::Info, line);
}
void Warn(std::string_view line) {
    Write(Level::Warn, line);
}
void Error(std::string_view line) {
    Write(Level::Error, line);
}

// Splits a text into log lines, dropping a trailing carriage return and blank lines: "a\r\n\nb"
// gives "a" and "b". Each piece goes through Write, so repeats are counted per line.
void Lines(Level level, std::string_view text) {
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) Write(level, line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

void SetEcho(bool echo) {
    g_echo = echo;
}

void SetSink(Sink sink) {
    std::lock_guard lock(g_sinkMutex);
    g_sink = std::move(sink);
}

}  // namespace plat::log
