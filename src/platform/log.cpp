/*
 * Sends each log line to a spdlog logger and then to an optional hook. Info, Warn and Error all
 * pass through Write, which skips the logger while echo is off but still calls the hook. The
 * logger is built on first use with stderr alone, so lines written before Init never reach the
 * file that Init adds.
 */
#include "platform/log.h"
#include "platform/private_files.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <stdexcept>

namespace plat::log {

namespace {
std::shared_ptr<spdlog::logger> g_logger;
std::shared_ptr<spdlog::sinks::sink> g_file;  // one file sink, replaced when the data folder changes
Sink g_sink;
std::atomic<bool> g_echo{true};
std::mutex g_sinkMutex;

spdlog::logger& Logger() {
    if (!g_logger) {
        g_logger = std::make_shared<spdlog::logger>("kordavea",
                                                    std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
        g_logger->set_pattern("%H:%M:%S.%e %^%l%$ %v");
        g_logger->set_level(spdlog::level::info);
    }
    return *g_logger;
}

void Write(Level level, std::string_view line) {
    if (g_echo) {
        switch (level) {
            case Level::Info:
                // The line goes in as an argument, not as the format, so braces in it are printed
                // as they stand.
                Logger().info("{}", line);
                break;
            case Level::Warn:
                Logger().warn("{}", line);
                break;
            case Level::Error:
                Logger().error("{}", line);
                break;
        }
    }
    // The hook is copied under the lock and called outside it: a hook that calls SetSink would
    // otherwise deadlock on this non-recursive mutex.
    Sink sink;
    {
        std::lock_guard lock(g_sinkMutex);
        sink = g_sink;
    }
    if (sink) sink(level, std::string(line));
}
}  // namespace

void Init(const std::string& dataDir) {
    auto& logger = Logger();
    if (dataDir.empty()) return;
    try {
        auto path = (std::filesystem::path(dataDir) / "kordavea.log").string();
        // Created owner-only before the sink opens (and truncates) it: the log names hosts and logins.
        std::string why;
        if (!MakePrivateFile(path, why)) throw std::runtime_error(why);
        auto file = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, true);
        auto& sinks = logger.sinks();
        // The old file sink is dropped only once the new one is open, so a failed Init leaves the
        // previous log running.
        if (g_file) sinks.erase(std::remove(sinks.begin(), sinks.end(), g_file), sinks.end());
        g_file = file;
        sinks.push_back(file);
        logger.flush_on(spdlog::level::info);
    } catch (const std::exception& e) {
        // Failure is not fatal; this warning goes straight to the logger, past both echo and the
        // hook.
        logger.warn("Не открыл файл журнала: {}", e.what());
    }
}

void Shutdown() {
    if (g_logger) g_logger->flush();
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

void SetEcho(bool echo) {
    g_echo = echo;
}

void SetSink(Sink sink) {
    std::lock_guard lock(g_sinkMutex);
    g_sink = std::move(sink);
}

}  // namespace plat::log
