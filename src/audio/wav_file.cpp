/*
 * Streams samples into a WAV file without holding them all in memory. The header is assembled
 * first, with sizes computed from the frame count, so nothing is patched afterwards; then blocks
 * are pulled from the source, converted to bytes and written to the temporary file, which is
 * renamed last. The overload for ready samples feeds the same path through a small source of its
 * own, and failures of file operations are worded by Reason.
 */
#include "audio/wav_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

namespace wav {
namespace {

// Low byte first whatever the host's byte order, as RIFF requires.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutTag(std::vector<uint8_t>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

bool WriteFloat(const std::string& path, int64_t frames, int rate,
                const std::function<void(std::span<float>)>& source, std::string& error) {
    // The RIFF sizes are 32-bit.
    const uint64_t dataBytes = static_cast<uint64_t>(std::max<int64_t>(frames, 0)) * 4;
    if (dataBytes > 0xFFFFFFFFull - kHeaderBytes) {
        error = fmt::format("Слишком длинный звук для WAV: {} отсчётов", frames);
        return false;
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(kHeaderBytes);
    PutTag(bytes, "RIFF");
    // The RIFF size leaves out its own tag and size field, 8 bytes: 1000 frames give 50 + 4000 =
    // 4050.
    Put32(bytes, static_cast<uint32_t>(kHeaderBytes - 8 + dataBytes));
    PutTag(bytes, "WAVE");
    PutTag(bytes, "fmt ");
    Put32(bytes, 18);
    Put16(bytes, 3);  // IEEE float
    Put16(bytes, 1);  // mono
    Put32(bytes, static_cast<uint32_t>(rate));
    Put32(bytes, static_cast<uint32_t>(rate) * 4);  // bytes per second
    Put16(bytes, 4);                                // bytes per frame
    Put16(bytes, 32);                               // bits per sample
    Put16(bytes, 0);                                // no extension
    PutTag(bytes, "fact");
    Put32(bytes, 4);
    Put32(bytes, static_cast<uint32_t>(dataBytes / 4));
    PutTag(bytes, "data");
    Put32(bytes, static_cast<uint32_t>(dataBytes));

    const std::string part = path + ".part";
    // The error code arrives by value, taken before the removal, which may change errno. The
    // removal's own error is ignored so that the first cause is the one reported.
    auto fail = [&](int err) {
        error = fmt::format("Не удалось записать «{}»: {}", path, Reason(err));
        std::error_code ec;
        std::filesystem::remove(part, ec);
        return false;
    };
    {
        std::unique_ptr<std::FILE, FileCloser> f(std::fopen(part.c_str(), "wb"));
        if (!f) return fail(errno);
        if (std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) return fail(errno);
        constexpr int64_t kBlock = 4096;
        std::vector<float> block(kBlock);
        for (int64_t done = 0; done < frames;) {
            const int64_t n = std::min(kBlock, frames - done);
            // The block is reused, so without this a source that fills only part of it would
            // repeat old samples instead of leaving silence.
            std::fill(block.begin(), block.begin() + n, 0.0f);
            source(std::span<float>(block.data(), static_cast<size_t>(n)));
            bytes.clear();
            for (int64_t i = 0; i < n; ++i) {
                uint32_t u;
                // Copies the bit pattern; a cast would convert the value to an integer.
                std::memcpy(&u, &block[static_cast<size_t>(i)], 4);
                Put32(bytes, u);
            }
            if (std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) return fail(errno);
            done += n;
        }
        if (std::fflush(f.get()) != 0) return fail(errno);
        // Released first so that the deleter does not close the file a second time. The close is
        // done by hand because a late write error may show only in its result, which the deleter
        // drops.
        std::FILE* raw = f.release();
        if (std::fclose(raw) != 0) return fail(errno);
    }
    std::error_code ec;
    // Comes after the close, when the data has been handed over, and replaces a file already at
    // path.
    std::filesystem::rename(part, path, ec);
    if (ec) return fail(ec.value());
    return true;
}

std::string Reason(int err) {
    switch (err) {
        case ENOENT:
            return "нет такой папки";
        case EACCES:
        case EPERM:
            return "нет прав на запись";
        case ENOTDIR:
            return "часть пути — не папка";
        case EEXIST:
            return "на этом месте уже есть файл";
        case EISDIR:
            return "на этом месте папка";
        case ENOSPC:
            return "нет места на диске";
        case EROFS:
            return "файловая система только для чтения";
        case EDQUOT:
            return "превышена квота диска";
        case ENAMETOOLONG:
            return "слишком длинный путь";
        default:
            return std::strerror(err);
    }
}

bool WriteFloat(const std::string& path, std::span<const float> samples, int rate, std::string& error) {
    size_t at = 0;
    return WriteFloat(
        path, static_cast<int64_t>(samples.size()), rate,
        [&](std::span<float> out) {
            // Blocks are asked for in order and their sizes add up to samples.size(), so at never
            // runs past the end.
            std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(at), out.size(), out.begin());
            at += out.size();
        },
        error);
}

}  // namespace wav
