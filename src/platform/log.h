#pragma once
// The platform log: three levels, Russian texts, to stderr and to a file in the data folder.
// It is for developers; the player sees the on-screen status log instead.
#include <functional>
#include <string>
#include <string_view>

namespace plat::log {

enum class Level { Info, Warn, Error };

// Opens "kordavea.log" in the data folder (truncated each run) next to stderr output.
void Init(const std::string& dataDir);
void Shutdown();

void Info(std::string_view line);
void Warn(std::string_view line);
void Error(std::string_view line);

// false: lines reach only the hook below, not stderr or the file (the fuzzer's millions of lines).
void SetEcho(bool echo);

// Tests hook every line here; an empty function removes the hook.
using Sink = std::function<void(Level, const std::string&)>;
void SetSink(Sink sink);

}  // namespace plat::log
