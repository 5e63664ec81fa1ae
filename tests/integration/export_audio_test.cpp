// The real client with --export-audio: five float WAV files holding exactly the samples the game
// plays, written without a window or a scene; and the errors it reports instead.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "audio/music_gen.h"
#include "audio/sound_gen.h"
#include "support/client_process.h"
#include "support/temp_dir.h"

namespace {

// Runs the client as a child process with --export-audio and compares the files it leaves with
// samples generated inside the test. The byte readers serve ReadWav, which checks the 58-byte
// header field by field and hands back the samples; the first test compares these for exact
// equality with SoundGen and a fresh MusicGen. The second test runs requests that must fail,
// matching exit code and message, then looks at what was left on disk.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Low byte first, as in U32; the caller must make sure that at + 1 is inside the buffer.
uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}

std::string Tag(const std::vector<uint8_t>& b, size_t at) {
    return std::string(reinterpret_cast<const char*>(b.data() + at), 4);
}

// Checks the header of a mono 44100 Hz float WAV and returns its samples.
std::vector<float> ReadWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples;
    EXPECT_GE(b.size(), 58u) << path;
    if (b.size() < 58) return samples;
    EXPECT_EQ(Tag(b, 0), "RIFF");
    EXPECT_EQ(U32(b, 4), b.size() - 8);
    EXPECT_EQ(Tag(b, 8), "WAVE");
    EXPECT_EQ(Tag(b, 12), "fmt ");
    EXPECT_EQ(U32(b, 16), 18u);
    EXPECT_EQ(U16(b, 20), 3);  // IEEE float
    EXPECT_EQ(U16(b, 22), 1);  // mono
    EXPECT_EQ(U32(b, 24), 44100u);
    EXPECT_EQ(U32(b, 28), 44100u * 4);
    EXPECT_EQ(U16(b, 32), 4);
    EXPECT_EQ(U16(b, 34), 32);
    EXPECT_EQ(U16(b, 36), 0);
    EXPECT_EQ(Tag(b, 38), "fact");
    EXPECT_EQ(U32(b, 42), 4u);
    EXPECT_EQ(Tag(b, 50), "data");
    const uint32_t bytes = U32(b, 54);
    EXPECT_EQ(bytes, b.size() - 58);
    EXPECT_EQ(U32(b, 46), bytes / 4);  // the fact chunk's frame count
    // Sized from the real file length, not from the header's byte count, so a wrong header cannot
    // send the loop out of bounds.
    samples.resize((b.size() - 58) / 4);
    for (size_t i = 0; i < samples.size(); ++i) {
        const uint32_t u = U32(b, 58 + 4 * i);
        // Copies the bit pattern, so the float is exactly the stored one and can be compared with
        // ==.
        std::memcpy(&samples[i], &u, 4);
    }
    return samples;
}

// A new generator each time, filled in one call from its start: the exported music must match this
// sample for sample.
std::vector<float> Music(size_t frames) {
    MusicGen g;
    std::vector<float> b(frames);
    g.Fill(b, 1);
    return b;
}

TEST(ExportAudio, WritesTheFourEffectsAndTheMusicAsTheGamePlaysThem) {
    test::TempDir tmp("kordavea-export");
    struct Case {
        std::vector<std::string> extra;
        size_t musicFrames;
    };
    // Without --seconds the music lasts 20 s, or 882000 frames; 1.5 s × 44100 gives 66150.
    for (const Case& c : {Case{{}, 20 * 44100}, Case{{"--seconds", "1.5"}, 66150}}) {
        SCOPED_TRACE(c.musicFrames);
        const std::string dir = tmp / ("out-" + std::to_string(c.musicFrames) + "/nested");  // made as needed
        std::vector<std::string> args = {"--export-audio", dir};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const test::ClientRun run = test::RunClient(args, {{"DISPLAY", ""}}, 60);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("записаны"), std::string::npos) << run.output;

        EXPECT_EQ(ReadWav(dir + "/cannon.wav"), SoundGen::Cannon());
        EXPECT_EQ(ReadWav(dir + "/hit.wav"), SoundGen::Hit());
        EXPECT_EQ(ReadWav(dir + "/splash.wav"), SoundGen::Splash());
        EXPECT_EQ(ReadWav(dir + "/bell.wav"), SoundGen::Bell());
        const std::vector<float> music = ReadWav(dir + "/music.wav");
        // Checked first and fatally, so a wrong length is reported as two numbers and not as a
        // dump of both vectors.
        ASSERT_EQ(music.size(), c.musicFrames);
        EXPECT_EQ(music, Music(c.musicFrames));
        // Only the five files: no half-written parts, logs or preferences.
        size_t files = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            ++files;
            EXPECT_EQ(e.path().extension(), ".wav") << e.path();
        }
        EXPECT_EQ(files, 5u);
    }
}

TEST(ExportAudio, ReportsWhatItCannotDoAndFails) {
    test::TempDir tmp("kordavea-export");
    std::ofstream(tmp / "file") << "x";
    std::filesystem::create_directories(tmp / "taken/bell.wav");  // a folder where a file must go
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* says;
    };
    // Exit code 1 goes with folders or files that cannot be made, 2 with a bad or misplaced
    // option.
    const Case cases[] = {
        {{"--export-audio", tmp / "file"}, 1, "Не удалось создать папку"},
        {{"--export-audio", tmp / "file/sub"}, 1, "Не удалось создать папку"},
        {{"--export-audio", tmp / "taken"}, 1, "Не удалось записать"},
        {{"--export-audio", tmp / "x", "--seconds", "0"}, 2, "Неверное значение ключа --seconds"},
        {{"--export-audio", tmp / "x", "--seconds", "много"}, 2, "Неверное значение ключа --seconds"},
        {{"--seconds", "3"}, 2, "только вместе с --export-audio"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const test::ClientRun run = test::RunClient(c.args, {{"DISPLAY", ""}}, 60);
        EXPECT_EQ(run.exitCode, c.code) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }
    EXPECT_TRUE(std::filesystem::is_directory(tmp / "taken/bell.wav"));
    EXPECT_FALSE(std::filesystem::exists(tmp / "taken/bell.wav.part"));
    // The rows with a bad --seconds name this folder, so its absence shows the value is rejected
    // before anything is created.
    EXPECT_FALSE(std::filesystem::exists(tmp / "x"));
}

}  // namespace
