/*
 * Renders four effect clips and then a stretch of generated music into WAV files in one folder.
 * The folder is prepared first, as every write depends on it. The first failure prints one line to
 * stderr and ends the export with 1, leaving the files already written in place.
 */
#include "audio/export_audio.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "audio/music_gen.h"
#include "audio/sea_sound.h"
#include "audio/wav_file.h"

long long MusicFrames(double seconds) {
    return static_cast<long long>(std::nearbyint(seconds * MusicGen::Rate));
}

int ExportAudio(const std::string& dir, double seconds) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir)) {
        std::fprintf(stderr, "%s\n",
                     fmt::format("Не удалось создать папку «{}»: {}", dir,
                                 ec ? wav::Reason(ec.value()) : std::string("на этом месте файл, а не папка"))
                         .c_str());
        return 1;
    }
    struct Effect {
        const char* file;
        const AudioClipPtr& (*clip)();
    };
    const Effect effects[] = {{"cannon.wav", SeaSound::Cannon},
                              {"hit.wav", SeaSound::Hit},
                              {"splash.wav", SeaSound::Splash},
                              {"bell.wav", SeaSound::Bell}};
    std::string error;
    for (const Effect& e : effects) {
        // A clip is asked for only when its turn comes. A null clip skips the write and leaves
        // error empty, which selects the general message below.
        const AudioClipPtr& clip = e.clip();
        if (!clip ||
            !wav::WriteFloat((fs::path(dir) / e.file).string(), clip->samples(), clip->frequency(), error)) {
            std::fprintf(stderr, "%s\n", error.empty() ? "Не удалось собрать звук" : error.c_str());
            return 1;
        }
    }
    MusicGen music;  // a fresh generator: the music from its first frame
    const long long frames = MusicFrames(seconds);
    // Fill continues from the frame where its last call stopped, so the writer may fetch the music
    // in blocks; with one channel, each float is one frame.
    if (!wav::WriteFloat((fs::path(dir) / "music.wav").string(), frames, MusicGen::Rate,
                         [&](std::span<float> out) { music.Fill(out, 1); }, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", fmt::format("Звуки и {:g} с музыки записаны в «{}»", seconds, dir).c_str());
    return 0;
}
