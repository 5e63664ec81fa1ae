#include "audio/music_gen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(MusicGen, HzIsSemitonesFromD4) {
    EXPECT_DOUBLE_EQ(MusicGen::Hz(0), 293.665);
    EXPECT_DOUBLE_EQ(MusicGen::Hz(12), 587.33);
    EXPECT_DOUBLE_EQ(MusicGen::Hz(-24), 73.41625);
    EXPECT_NEAR(MusicGen::Hz(7), 440.0, 0.01);  // A4, a fifth up
}

TEST(MusicGen, RandIsTheLinearCongruentialStep) {
    EXPECT_EQ(MusicGen::Rand(0), 1013904223u);
    EXPECT_EQ(MusicGen::Rand(1), 1015568748u);
    EXPECT_EQ(MusicGen::Rand(0xFFFFFFFFu), 1013904223u - 1664525u);  // wraps mod 2³²
}

TEST(MusicGen, MelodyStepsFollowTheHashOfTheirEighth) {
    const int first[8] = {19, 14, 8, 12, 8, 12, 9, 7};
    for (int e = 0; e < 8; ++e) EXPECT_EQ(MusicGen::MelodyStep(e), first[e]) << e;
    // Strong eighths are chord tones an octave up, the others scale tones above the chord root.
    for (int64_t e = 0; e < 6 * 16; ++e) {
        const int chord = MusicGen::Progression[(e / 6) % 8];
        const int above = MusicGen::MelodyStep(e) - chord;
        if (e % 6 == 0 || e % 6 == 3) {
            EXPECT_TRUE(above == 12 || above == 15 || above == 19) << e;
        } else {
            EXPECT_TRUE(above == 7 || above == 8 || above == 10 || above == 12 || above == 14) << e;
        }
    }
    // e is taken modulo 2³² in the hash: eighth 2³² hashes as eighth 0 (h mod 5 = 2), but it is the
    // fifth eighth of bar 715827882 (chord −7): −7 + Scale[6] = 3.
    EXPECT_EQ(MusicGen::MelodyStep(int64_t(1) << 32), 3);
}

TEST(MusicGen, PluckRingsOutAfterAboutTwoSeconds) {
    EXPECT_EQ(MusicGen::Pluck(440, -0.001), 0.0);
    EXPECT_EQ(MusicGen::Pluck(440, 0), 0.0);
    // a = e^(−3.2 × 0.01), φ = 2π × 100 × 0.01 = 2π: every sine is 0
    EXPECT_NEAR(MusicGen::Pluck(100, 0.01), 0.0, 1e-12);
    // φ = π / 2: sin φ = 1, sin 2φ = 0, sin 3φ = −1
    const double a = std::exp(-3.2 * 0.0025);
    EXPECT_NEAR(MusicGen::Pluck(100, 0.0025), a * (1 - 0.14), 1e-12);
    // e^(−3.2 × 2.23) ≈ 0.000794 < 0.0008: silent; at 2.2 s it still sounds
    EXPECT_EQ(MusicGen::Pluck(100.0 / 3, 2.23), 0.0);
    EXPECT_NE(MusicGen::Pluck(100.0 / 3, 2.2), 0.0);
}

std::vector<float> Frames(MusicGen& g, size_t n, int channels = 1) {
    std::vector<float> b(n * channels, 7.0f);
    g.Fill(b, channels);
    return b;
}

TEST(MusicGen, FramesMatchTheScoreAndTheBarTurnsAfterFrame94462) {
    MusicGen g;
    const std::vector<float> b = Frames(g, 94464);
    EXPECT_EQ(g.Position(), 94464);
    EXPECT_EQ(b[0], 0.0f);  // every voice starts at 0
    // Worked out by hand from the score: bass, pad and the two melody notes.
    EXPECT_NEAR(b[1], 0.0477390736f, 1e-6f);
    EXPECT_NEAR(b[1000], -0.100478694f, 1e-6f);
    EXPECT_NEAR(b[15743], 0.348325372f, 1e-6f);  // the third eighth
    // Frame 94462 is in bar 0 (chord 0), frame 94463 (t just above 2.142 s) in bar 1 (chord −3).
    EXPECT_NEAR(b[94462], -0.0169521943f, 1e-6f);
    EXPECT_NEAR(b[94463], -0.0987284407f, 1e-6f);
    for (float v : b) ASSERT_LE(std::fabs(v), 0.9f);
}

TEST(MusicGen, FillContinuesWhereTheLastStoppedOnEveryChannel) {
    MusicGen one, two;
    const std::vector<float> whole = Frames(one, 1024);
    std::vector<float> halves = Frames(two, 512);
    const std::vector<float> rest = Frames(two, 512);
    halves.insert(halves.end(), rest.begin(), rest.end());
    EXPECT_EQ(halves, whole);
    EXPECT_EQ(two.Position(), 1024);

    // Far into the piece: frame 300000 (bar 3) and frame 1000000 (bar 10, the chord loop's third round).
    MusicGen far;
    const std::vector<float> b = Frames(far, 1000001);
    EXPECT_NEAR(b[300000], 0.0509139039f, 1e-6f);
    EXPECT_NEAR(b[1000000], 0.199094087f, 1e-6f);

    // Stereo: each value on both channels of its frame, the same frames as mono.
    MusicGen mono, stereo;
    const std::vector<float> m = Frames(mono, 300);
    const std::vector<float> s = Frames(stereo, 300, 2);
    for (size_t i = 0; i < 300; ++i) {
        ASSERT_EQ(s[2 * i], m[i]) << i;
        ASSERT_EQ(s[2 * i + 1], m[i]) << i;
    }
    EXPECT_EQ(stereo.Position(), 300);
}

}  // namespace
