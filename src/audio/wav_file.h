#pragma once
// Mono 32-bit float WAV files (format tag 3, with the fact chunk that format asks for).
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace wav {

constexpr int kHeaderBytes = 58;  // RIFF, fmt (18 bytes), fact and the data chunk's header

// Writes frames samples at rate, asking source for them a block at a time, to path + ".part" and
// renames it into place, so a failed run leaves no half-written file. On failure returns false and
// sets error to a Russian message.
bool WriteFloat(const std::string& path, int64_t frames, int rate,
                const std::function<void(std::span<float>)>& source, std::string& error);
bool WriteFloat(const std::string& path, std::span<const float> samples, int rate, std::string& error);

// The reason of a failed file operation in Russian (the system's own text for rare errors).
std::string Reason(int err);

}  // namespace wav
