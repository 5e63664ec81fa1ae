/*
 * Checks the audio mixer, its clips and its sources, mostly without a sound device. The fixture
 * keeps audio headless, so sound advances when a test pulls frames through MixForTest on its own
 * thread. A typical test builds a clip, hands it to an AudioSource, pulls a block and compares the
 * samples with sums worked out by hand. The mixer is global and remembers its position between
 * pulls, so the size and order of the pulls are part of what is expected. The last three tests
 * leave headless mode with a chosen SDL driver, and the final two run readers on a device thread,
 * hence their atomics and mutexes.
 */
#include "platform/audio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/log.h"

namespace plat {
namespace {

std::shared_ptr<const AudioClip> Mono(std::vector<float> s, int rate = Audio::kDefaultRate) {
    return AudioClip::Create("тест", std::move(s), 1, rate);
}

// A constant signal keeps its value under looping and interpolation, so a test can check level and
// duration without caring which clip frame lies under an output frame.
std::shared_ptr<const AudioClip> Dc(float value, int frames, int rate = Audio::kDefaultRate) {
    return Mono(std::vector<float>(frames, value), rate);
}

// Stereo frames pulled from the mixer.
struct Frames {
    // Interleaved left and right: frame 1 is s[2] and s[3].
    std::vector<float> s;
    float L(int i) const { return s[2 * i]; }
    float R(int i) const { return s[2 * i + 1]; }
    int size() const { return static_cast<int>(s.size() / 2); }
};

// Moves the mixer on by this many frames, so successive calls return successive stretches of
// sound. Pull(3) hands over a buffer of 6 floats.
Frames Pull(int frames) {
    Frames f;
    f.s.assign(2 * frames, 123.0f);  // the mixer must overwrite every sample
    Audio::MixForTest(f.s.data(), frames);
    return f;
}

// Index of the last frame that is not exactly zero on either side, or -1 for silence. A sound of
// 200 nonzero frames that starts with the block gives 199. A NaN also counts as audible, since it
// compares unequal to zero.
int LastAudible(const Frames& f) {
    int last = -1;
    for (int i = 0; i < f.size(); ++i)
        if (f.L(i) != 0.0f || f.R(i) != 0.0f) last = i;
    return last;
}

// Scoped SDL_AUDIODRIVER, so a test can choose the back end SDL opens.
class DriverEnv {
  public:
    explicit DriverEnv(const char* driver) {
        // The old value is copied, because the pointer from getenv may no longer be valid after
        // setenv.
        if (const char* old = std::getenv("SDL_AUDIODRIVER")) old_ = old;
        setenv("SDL_AUDIODRIVER", driver, 1);
    }
    // Runs when the test body ends, before the fixture's TearDown. Tests declare the guard ahead
    // of their sources, so the sources are destroyed while the chosen driver is still set.
    ~DriverEnv() {
        if (old_)
            setenv("SDL_AUDIODRIVER", old_->c_str(), 1);
        else
            unsetenv("SDL_AUDIODRIVER");
    }

  private:
    // Empty means the variable was not set at all, which the destructor restores with unsetenv
    // rather than with an empty string.
    std::optional<std::string> old_;
};

class AudioTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Shutdown comes first so that nothing left in the global mixer by earlier code reaches
        // this test.
        Audio::Shutdown();
        Audio::SetHeadless(true);
    }
    void TearDown() override {
        // The sinks installed by tests capture locals of the test body by reference, and those are
        // gone by now. The sink is therefore replaced before Shutdown, so that no later log line
        // can call it.
        log::SetSink({});
        Audio::Shutdown();
        Audio::SetHeadless(true);
    }
};

// The ramp runs from -0.33 to 0.30, inside the range SoftClip leaves unchanged, so plain products
// can be expected. With volume 0.8 and scale 1 the first frame is -0.33 × 0.8 = -0.264.
TEST_F(AudioTest, OneShotMixesAtVolumeTimesScaleThenEnds) {
    struct Case {
        float volume, scale;
    };
    for (Case c : {Case{1.0f, 0.5f}, Case{0.8f, 1.0f}, Case{0.5f, 0.6f}}) {
        SCOPED_TRACE(testing::Message() << "volume " << c.volume << " scale " << c.scale);
        std::vector<float> ramp;
        for (int i = 0; i < 10; ++i) ramp.push_back(0.07f * (i + 1) - 0.4f);
        AudioSource src;
        src.SetVolume(c.volume);
        src.PlayOneShot(Mono(ramp), c.scale);
        EXPECT_FALSE(src.isPlaying());  // one-shots are not the main clip
        Frames f = Pull(16);
        for (int i = 0; i < 10; ++i) {
            EXPECT_FLOAT_EQ(f.L(i), ramp[i] * c.volume * c.scale) << i;
            EXPECT_FLOAT_EQ(f.R(i), f.L(i)) << i;
        }
        for (int i = 10; i < 16; ++i) EXPECT_EQ(f.L(i), 0.0f) << i;
        // A second pull shows that the one-shot is finished and does not loop.
        EXPECT_EQ(LastAudible(Pull(8)), -1);
    }
}

// The first pull uses 3 of the first voice's 8 frames, leaving 5. The next block therefore holds
// 0.6 for frames 0 to 4, then 0.4 for frames 5 to 7 while the two later voices finish, then
// silence.
TEST_F(AudioTest, OverlappingOneShotsAdd) {
    AudioSource src;
    auto a = Dc(0.2f, 8), b = Dc(0.3f, 8);
    src.PlayOneShot(a);
    Frames first = Pull(3);
    src.PlayOneShot(b);
    src.PlayOneShot(a, 0.5f);  // the same clip may overlap itself
    Frames f = Pull(12);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(first.L(i), 0.2f);
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(f.L(i), 0.2f + 0.3f + 0.1f) << i;  // all three
    for (int i = 5; i < 8; ++i) EXPECT_FLOAT_EQ(f.L(i), 0.3f + 0.1f) << i;         // the first has ended
    for (int i = 8; i < 12; ++i) EXPECT_EQ(f.L(i), 0.0f) << i;
}

TEST_F(AudioTest, TwoSourcesMixTogetherWithTheirOwnVolumes) {
    AudioSource fx, other;
    fx.SetVolume(0.5f);
    other.SetVolume(0.25f);
    fx.PlayOneShot(Dc(0.4f, 4));
    other.PlayOneShot(Dc(0.4f, 4));
    Frames f = Pull(4);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(f.L(i), 0.2f + 0.1f);
}

TEST_F(AudioTest, StreamedClipCallsItsReaderAndLoopsOnPastItsLength) {
    // The counter runs on across reader calls and ignores the clip's length, so a block that was
    // skipped, repeated or read out of order would break the rising sequence.
    int next = 0, calls = 0;
    bool zeroed = true;
    auto clip = AudioClip::CreateStream("поток", 100, 1, Audio::kDefaultRate, [&](float* out, int frames) {
        ++calls;
        for (int i = 0; i < frames; ++i) {
            // The output buffer must arrive zeroed, so that samples a reader leaves untouched are
            // silence and not old data.
            zeroed = zeroed && out[i] == 0.0f;
            out[i] = 0.0001f * static_cast<float>(next++);
        }
    });
    ASSERT_TRUE(clip);
    EXPECT_TRUE(clip->streamed());
    EXPECT_FLOAT_EQ(clip->length(), 100.0f / 48000.0f);
    AudioSource music;
    music.Play(clip);
    EXPECT_TRUE(music.isPlaying());
    EXPECT_EQ(calls, 0);  // nothing is read until the mixer needs frames

    // 3000 frames in uneven blocks, thirty times the clip's length: one unbroken sequence.
    std::vector<float> heard;
    for (int block : {1, 64, 999, 7, 1929}) {
        Frames f = Pull(block);
        for (int i = 0; i < block; ++i) {
            heard.push_back(f.L(i));
            EXPECT_EQ(f.R(i), f.L(i));
        }
    }
    ASSERT_EQ(heard.size(), 3000u);
    for (int i = 0; i < 3000; ++i) ASSERT_FLOAT_EQ(heard[i], 0.0001f * i) << i;
    EXPECT_GT(calls, 1);
    EXPECT_TRUE(zeroed);
    EXPECT_TRUE(music.isPlaying());

    music.Stop();
    EXPECT_FALSE(music.isPlaying());
    // Comparing the count before and after shows that Stop ends the reading itself and does not
    // merely mute the result.
    const int callsAtStop = calls;
    EXPECT_EQ(LastAudible(Pull(600)), -1);
    EXPECT_EQ(calls, callsAtStop);
}

TEST_F(AudioTest, PlayedSampleClipLoopsAndPlayReplacesTheMainClip) {
    AudioSource src;
    src.Play(Mono({0.1f, 0.2f, 0.3f}));
    Frames f = Pull(7);
    // The clip has 3 frames, so output frame 6 is clip frame 6 mod 3 = 0, which is 0.1 again.
    const float want[] = {0.1f, 0.2f, 0.3f, 0.1f, 0.2f, 0.3f, 0.1f};
    for (int i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(f.L(i), want[i]) << i;

    src.Play(Dc(-0.5f, 5));  // replaces, does not add
    Frames g = Pull(12);
    for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(g.L(i), -0.5f) << i;
    EXPECT_TRUE(src.isPlaying());
    // A null clip is a valid argument here and acts as a stop.
    src.Play(nullptr);
    EXPECT_FALSE(src.isPlaying());
    EXPECT_EQ(LastAudible(Pull(8)), -1);
}

TEST_F(AudioTest, MonoGoesToBothSidesAndStereoKeepsItsSides) {
    AudioSource src;
    src.PlayOneShot(Mono({0.25f, -0.3f}));
    // Four samples in two channels make two frames: (0.1, -0.2) and (0.5, -0.4). With the mono
    // 0.25 added to both sides, frame 0 becomes 0.35 on the left and 0.05 on the right.
    src.PlayOneShot(AudioClip::Create("стерео", {0.1f, -0.2f, 0.5f, -0.4f}, 2, Audio::kDefaultRate));
    Frames f = Pull(3);
    EXPECT_FLOAT_EQ(f.L(0), 0.25f + 0.1f);
    EXPECT_FLOAT_EQ(f.R(0), 0.25f - 0.2f);
    EXPECT_FLOAT_EQ(f.L(1), -0.3f + 0.5f);
    EXPECT_FLOAT_EQ(f.R(1), -0.3f - 0.4f);
    EXPECT_EQ(f.L(2), 0.0f);
}

TEST_F(AudioTest, ClipsOfOtherRatesLastTheirTimeAtTheMixerRate) {
    struct Case {
        int rate, frames, heard;
    };
    // heard = ceil(frames × 48000 / rate)
    for (Case c : {Case{24000, 100, 200}, Case{96000, 200, 100}, Case{44100, 441, 480},
                   Case{44100, 1000, 1089}, Case{32000, 3, 5}, Case{48000, 50, 50}}) {
        // Example: 3 frames at 32000 take 3 × 48000 / 32000 = 4.5 output frames, rounded up to 5.
        // The output reads clip positions 0, 0.67, 1.33, 2 and 2.67. The last lies beyond the
        // final clip frame, and the full level expected there means that frame is held, not faded
        // towards zero.
        SCOPED_TRACE(c.rate);
        AudioSource src;
        src.PlayOneShot(Dc(0.5f, c.frames, c.rate));
        Frames f = Pull(c.heard + 20);
        EXPECT_EQ(LastAudible(f), c.heard - 1);
        for (int i = 0; i < c.heard; ++i) ASSERT_FLOAT_EQ(f.L(i), 0.5f) << i;
    }
}

TEST_F(AudioTest, UpsamplingInterpolatesBetweenFrames) {
    AudioSource src;
    src.PlayOneShot(Mono({0.0f, 0.2f, 0.4f, 0.6f}, 24000));
    Frames f = Pull(8);
    // Each output frame moves half a clip frame, so frame 1 lies midway between 0.0 and 0.2. Frame
    // 7 lies at position 3.5 with no following frame, so it repeats 0.6.
    const float want[] = {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.6f};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(f.L(i), want[i], 1e-6f) << i;
}

TEST_F(AudioTest, StreamOfAnotherRateIsResampled) {
    int next = 0;
    long asked = 0;
    auto clip = AudioClip::CreateStream("поток 24000", 24000, 1, 24000, [&](float* out, int frames) {
        asked += frames;
        for (int i = 0; i < frames; ++i) out[i] = 0.001f * static_cast<float>(next++);
    });
    AudioSource src;
    src.Play(clip);
    Frames f = Pull(1000);
    for (int i = 0; i < 1000; ++i) ASSERT_NEAR(f.L(i), 0.0005f * i, 1e-5f) << i;
    // Output frame 999 reads position 499.5, which needs stream frames 499 and 500, hence at least
    // 501 frames requested.
    EXPECT_GE(asked, 501);
    EXPECT_LE(asked, 501 + 514);  // one chunk ahead at most
}

TEST_F(AudioTest, VolumeZeroIsSilent) {
    int calls = 0;
    auto stream = AudioClip::CreateStream("поток", 10, 1, 48000, [&](float* out, int frames) {
        ++calls;
        for (int i = 0; i < frames; ++i) out[i] = 0.5f;
    });
    AudioSource muted, scaled;
    muted.SetVolume(0.0f);
    muted.PlayOneShot(Dc(0.9f, 64));
    muted.Play(stream);
    scaled.PlayOneShot(Dc(0.9f, 64), 0.0f);
    // A NaN scale has to count as zero. If it reached the sum, LastAudible would report it as
    // sound.
    scaled.PlayOneShot(Dc(0.9f, 64), std::nanf(""));
    EXPECT_EQ(LastAudible(Pull(128)), -1);
    EXPECT_TRUE(muted.isPlaying());  // a muted stream still plays on
    EXPECT_GT(calls, 0);
}

// Out-of-range values go to the nearer end, and NaN, which has no nearer end, becomes 0. Exact
// comparison is fine because in-range values must come back unchanged.
TEST_F(AudioTest, VolumeIsClampedToZeroOne) {
    AudioSource src;
    struct Case {
        float in, out;
    };
    for (Case c : {Case{-1.0f, 0.0f}, Case{0.0f, 0.0f}, Case{0.3f, 0.3f}, Case{1.0f, 1.0f}, Case{7.0f, 1.0f},
                   Case{std::nanf(""), 0.0f}}) {
        src.SetVolume(c.in);
        EXPECT_EQ(src.volume(), c.out) << c.in;
    }
}

// The gain moves in a straight line and reaches its target on the last frame of the next block, so
// the length of the glide follows the block size. Going from 1 to 0.5 over 10 frames, frame 0 has
// gain 0.95 and gives 0.475, and frame 9 has 0.5 and gives 0.25. The first block shows no glide
// when a clip starts.
TEST_F(AudioTest, VolumeChangeGlidesOverOneBlockThenHolds) {
    AudioSource src;
    src.Play(Dc(0.5f, 1000));
    Frames a = Pull(10);
    for (int i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(a.L(i), 0.5f);
    src.SetVolume(0.5f);
    Frames b = Pull(10);
    for (int i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(b.L(i), 0.5f * (1.0f - 0.5f * (i + 1) / 10.0f)) << i;
    Frames c = Pull(10);
    for (int i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(c.L(i), 0.25f);
}

TEST_F(AudioTest, SoftClipPassesQuietSignalsAndBendsLoudOnesBelowOne) {
    for (float x : {0.0f, 0.3f, -0.55f, 0.8f, -0.8f}) EXPECT_EQ(Audio::SoftClip(x), x);
    // Starting at the knee and carrying the previous result forward checks that the curve keeps
    // rising across the listed inputs.
    float prev = 0.8f;
    for (float x : {0.81f, 0.9f, 1.0f, 1.5f, 2.0f}) {
        const float y = Audio::SoftClip(x);
        EXPECT_GT(y, prev) << x;
        EXPECT_LE(y, 1.0f) << x;
        EXPECT_LT(y, x) << x;
        EXPECT_EQ(Audio::SoftClip(-x), -y);
        prev = y;
    }
    EXPECT_EQ(Audio::SoftClip(1e6f), 1.0f);
    EXPECT_EQ(Audio::SoftClip(-1e6f), -1.0f);
    EXPECT_NEAR(Audio::SoftClip(0.8001f), 0.8001f, 1e-6f);  // no step at the knee
    EXPECT_EQ(Audio::SoftClip(std::nanf("")), 0.0f);

    AudioSource src;  // the mixer applies it to the sum
    src.PlayOneShot(Dc(0.9f, 4));
    src.PlayOneShot(Dc(0.9f, 4));
    Frames f = Pull(4);
    // Two voices of 0.9 sum to 1.8 and the curve is applied once to that sum. Bending each voice
    // beforehand would give another value.
    EXPECT_FLOAT_EQ(f.L(0), Audio::SoftClip(1.8f));
    EXPECT_GT(f.L(0), 0.9f);
}

TEST_F(AudioTest, TooManyOneShotsDropTheOldest) {
    AudioSource src;
    src.PlayOneShot(Dc(0.5f, 100));  // the oldest: pushed out
    // Together with the first clip this is one voice over the limit. Had the newest been refused
    // instead, the loud 0.5 would still be in the sum. The small level keeps the expected sum in
    // SoftClip's straight part for limits up to 80.
    for (int i = 0; i < Audio::kMaxOneShots; ++i) src.PlayOneShot(Dc(0.01f, 100));
    Frames f = Pull(4);
    EXPECT_NEAR(f.L(0), 0.01f * Audio::kMaxOneShots, 1e-5f);
}

TEST_F(AudioTest, DestroyedSourceFallsSilentAndStopsReading) {
    int calls = 0;
    auto stream = AudioClip::CreateStream("поток", 10, 1, 48000, [&](float* out, int frames) {
        ++calls;
        for (int i = 0; i < frames; ++i) out[i] = 0.1f;
    });
    AudioSource keeper;
    keeper.PlayOneShot(Dc(0.2f, 200));
    {
        AudioSource gone;
        gone.Play(stream);
        gone.PlayOneShot(Dc(0.3f, 200));
        // All three voices sound: stream 0.1, keeper 0.2 and the inner one-shot 0.3. This frame
        // also uses up one of the keeper's 200, so 199 remain and the last audible index below is
        // 198.
        EXPECT_FLOAT_EQ(Pull(1).L(0), 0.6f);
    }
    // Taken after the inner source is destroyed, so any later read of its stream shows up as a
    // difference. The clip itself is still held by this test.
    const int callsAtEnd = calls;
    Frames f = Pull(600);
    for (int i = 0; i < 199; ++i) ASSERT_FLOAT_EQ(f.L(i), 0.2f) << i;  // the other source plays on
    EXPECT_EQ(LastAudible(f), 198);
    EXPECT_EQ(calls, callsAtEnd);
}

TEST_F(AudioTest, ReaderThatThrowsStopsOnlyItsStream) {
    std::vector<std::string> errors;
    log::SetSink([&](log::Level level, const std::string& line) {
        if (level == log::Level::Error) errors.push_back(line);
    });
    // The exception must be caught inside the mixer. The failing stream then adds nothing, while
    // the one-shot in the same block is heard at its full 0.25.
    auto bad = AudioClip::CreateStream("сломанный", 10, 1, 48000,
                                       [](float*, int) { throw std::runtime_error("сбой"); });
    AudioSource src;
    src.Play(bad);
    src.PlayOneShot(Dc(0.25f, 4));
    Frames f = Pull(4);
    EXPECT_FLOAT_EQ(f.L(0), 0.25f);
    EXPECT_FALSE(src.isPlaying());
    // Pulling again shows that the stopped stream is neither read nor reported a second time.
    Pull(4);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("сломанный"), std::string::npos);
}

TEST_F(AudioTest, ReaderFaultTextIsKeptWholeOrCutAtACharacterBoundary) {
    std::vector<std::string> errors;
    log::SetSink([&](log::Level level, const std::string& line) {
        if (level == log::Level::Error) errors.push_back(line);
    });
    std::string longText;
    for (int i = 0; i < 150; ++i) longText += "ж";  // 300 bytes, two a letter
    // The short text is 21 bytes and must come through whole. The long one may be cut, but must
    // keep at least 150 of its 300 bytes.
    for (const std::string& text : {std::string("сбой чтения"), longText}) {
        SCOPED_TRACE(text.size());
        errors.clear();
        AudioSource src;
        src.Play(AudioClip::CreateStream("поток", 10, 1, 48000,
                                         [&](float*, int) { throw std::runtime_error(text); }));
        Pull(4);
        ASSERT_EQ(errors.size(), 1u);
        const std::string head = "Поток звука «поток» остановлен: ";
        // rfind with position 0 tests for a prefix: the result is 0 only if the line begins with
        // head.
        ASSERT_EQ(errors[0].rfind(head, 0), 0u) << errors[0];
        const std::string kept = errors[0].substr(head.size());
        if (text.size() < 100) {
            EXPECT_EQ(kept, text);
        } else {
            EXPECT_GE(kept.size(), 150u);
            EXPECT_LT(kept.size(), text.size());
            // Every letter takes two bytes, so an odd size would mean that the last letter was
            // split and the line was not valid UTF-8.
            EXPECT_EQ(kept.size() % 2, 0u);  // whole letters only
            EXPECT_EQ(text.rfind(kept, 0), 0u);
        }
    }
}

TEST_F(AudioTest, ClipShapesAreCheckedAndLengthIsInSeconds) {
    // Each refused clip breaks one rule: more than two channels, samples that do not fill whole
    // stereo frames, a zero rate, a missing reader, a negative length. Creation reports this with
    // a null pointer.
    EXPECT_FALSE(AudioClip::Create("три", std::vector<float>(6), 3, 48000));
    EXPECT_FALSE(AudioClip::Create("нечёт", std::vector<float>(5), 2, 48000));
    EXPECT_FALSE(AudioClip::Create("ноль", std::vector<float>(4), 1, 0));
    EXPECT_FALSE(AudioClip::CreateStream("пустой", 10, 1, 48000, nullptr));
    EXPECT_FALSE(AudioClip::CreateStream("минус", -1, 1, 48000, [](float*, int) {}));

    auto music = AudioClip::CreateStream("sea-music", 441000, 1, 44100, [](float*, int) {});
    ASSERT_TRUE(music);
    EXPECT_EQ(music->name(), "sea-music");
    EXPECT_EQ(music->frames(), 441000);
    EXPECT_FLOAT_EQ(music->length(), 10.0f);

    // Length counts frames, not samples: 48000 samples in 2 channels are 24000 frames, which last
    // 1 second at 24000.
    auto stereo = AudioClip::Create("стерео", std::vector<float>(48000), 2, 24000);
    ASSERT_TRUE(stereo);
    EXPECT_EQ(stereo->frames(), 24000);
    EXPECT_FLOAT_EQ(stereo->length(), 1.0f);
    EXPECT_FALSE(stereo->streamed());

    AudioSource src;  // empty and missing clips play nothing and do not count as playing
    src.PlayOneShot(nullptr);
    src.PlayOneShot(Mono({}));
    src.Play(Mono({}));
    EXPECT_FALSE(src.isPlaying());
    EXPECT_EQ(LastAudible(Pull(4)), -1);
}

TEST_F(AudioTest, NoDeviceWarnsOnceAndRunsSilent) {
    std::vector<std::string> warnings;
    log::SetSink([&](log::Level level, const std::string& line) {
        if (level == log::Level::Warn) warnings.push_back(line);
    });
    // Set before headless mode ends, because from then on SDL may be asked to open the device
    // named by this variable.
    DriverEnv env("kordavea-no-such-driver");
    Audio::SetHeadless(false);
    {
        AudioSource fx, music;
        // Several calls that need a device follow, ending with an explicit EnsureDevice. The
        // single warning expected below means that the failure is not reported again on each of
        // them.
        fx.PlayOneShot(Dc(0.5f, 100));
        fx.PlayOneShot(Dc(0.5f, 100));
        music.Play(AudioClip::CreateStream("поток", 10, 1, 44100, [](float*, int) {}));
        // Playing state follows Play and Stop, even when no device exists to consume the sound.
        EXPECT_TRUE(music.isPlaying());
        music.Stop();
        Audio::EnsureDevice();
    }
    EXPECT_FALSE(Audio::DeviceOpen());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("Звук недоступен: ", 0), 0u) << warnings[0];
    EXPECT_GT(warnings[0].size(), std::string("Звук недоступен: ").size());  // SDL's reason follows
}

// The device thread neither logs nor formats: a reader's fault waits in its voice until the main
// thread hands something over, and is logged there once.
TEST_F(AudioTest, ReaderFaultOnTheDeviceThreadIsLoggedOnTheMainThread) {
    DriverEnv env("dummy");
    Audio::SetHeadless(false);
    // The sink may be called from the device thread as well as this one, so the list is locked on
    // both sides.
    std::mutex mutex;
    std::vector<std::pair<std::thread::id, std::string>> errors;
    log::SetSink([&](log::Level level, const std::string& line) {
        std::lock_guard lock(mutex);
        if (level == log::Level::Error) errors.emplace_back(std::this_thread::get_id(), line);
    });
    AudioSource src;
    if (!Audio::DeviceOpen()) GTEST_SKIP() << "SDL has no dummy audio driver here";
    std::atomic<int> calls{0};
    src.Play(AudioClip::CreateStream("сломанный", 10, 1, 48000, [&](float*, int) {
        ++calls;
        throw std::runtime_error("сбой");
    }));
    // Polls for up to 500 × 10 ms = 5 seconds and leaves as soon as the device thread has stopped
    // the stream.
    for (int i = 0; i < 500 && src.isPlaying(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(src.isPlaying());
    EXPECT_EQ(calls.load(), 1);
    // Leaves the device thread time for a few more blocks, so that a line wrongly logged there
    // would be seen.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    {
        // The lock ends with this block, since the next hand-over logs on this thread through the
        // sink, which takes the same non-recursive mutex and would deadlock.
        std::lock_guard lock(mutex);
        EXPECT_TRUE(errors.empty()) << errors.front().second;
    }
    src.PlayOneShot(Dc(0.1f, 10));  // a hand-over
    // A second hand-over shows that the fault is cleared once it has been logged.
    src.PlayOneShot(Dc(0.1f, 10));
    std::lock_guard lock(mutex);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, std::this_thread::get_id());
    EXPECT_EQ(errors[0].second, "Поток звука «сломанный» остановлен: сбой");
}

// The real back end on SDL's dummy driver: a device thread that pulls the mixer and discards it.
TEST_F(AudioTest, DeviceThreadReadsTheStreamAndStopWaitsForIt) {
    DriverEnv env("dummy");
    Audio::SetHeadless(false);
    // Written by the reader on the device thread and read by this one, hence atomic.
    std::atomic<int> calls{0}, callsAfterStop{0};
    std::atomic<bool> stopped{false}, onMainThread{false};
    const auto mainThread = std::this_thread::get_id();
    auto clip = AudioClip::CreateStream("поток", 44100, 1, 44100, [&](float* out, int frames) {
        if (stopped.load()) ++callsAfterStop;
        if (std::this_thread::get_id() == mainThread) onMainThread = true;
        for (int i = 0; i < frames; ++i) out[i] = 0.1f;
        ++calls;
    });
    AudioSource music;
    if (!Audio::DeviceOpen()) GTEST_SKIP() << "SDL has no dummy audio driver here";
    EXPECT_GT(Audio::SampleRate(), 0);
    music.Play(clip);
    for (int i = 0; i < 500 && calls.load() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(calls.load(), 3);
    EXPECT_FALSE(onMainThread.load());
    EXPECT_EQ(LastAudible(Pull(16)), -1);  // the device owns the mixer now

    music.Stop();
    // Set after Stop has returned. Set any earlier, it would also count a read that was still
    // running while Stop waited for it.
    stopped = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(callsAfterStop.load(), 0);

    // Going headless closes the device; the main clip carries on in the test-pulled mixer.
    music.Play(clip);
    Audio::SetHeadless(true);
    EXPECT_FALSE(Audio::DeviceOpen());
    EXPECT_EQ(Audio::SampleRate(), Audio::kDefaultRate);
    EXPECT_TRUE(music.isPlaying());
    stopped = false;
    // The reader now runs on this thread. The clip is constant, so resampling from 44100 to 48000
    // leaves 0.1 as it is.
    EXPECT_FLOAT_EQ(Pull(4).L(3), 0.1f);
}

}  // namespace
}  // namespace plat
