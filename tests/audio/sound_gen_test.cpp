#include "audio/sound_gen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/sea_sound.h"

namespace {

float Peak(const std::vector<float>& b) {
    float p = 0;
    for (float v : b) p = std::max(p, std::fabs(v));
    return p;
}

TEST(SoundGen, BufferLengthIsTheNearestSampleCountWithHalvesToEven) {
    struct Case {
        float seconds;
        size_t samples;
    };
    // 0.9f is 0.89999997…, so the product falls just short of 39690 and must round, not truncate.
    for (Case c : {Case{0.9f, 39690}, Case{0.35f, 15435}, Case{0.7f, 30870}, Case{1.0f, 44100}, Case{0, 0},
                   Case{-1.0f, 0},
                   // exact halves: 0.125 s is 5512.5 samples, 0.375 s is 16537.5; each goes to the even count
                   Case{0.125f, 5512}, Case{0.375f, 16538}}) {
        SCOPED_TRACE(c.seconds);
        const std::vector<float> b = SoundGen::Buffer(c.seconds);
        EXPECT_EQ(b.size(), c.samples);
        EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](float v) { return v == 0.0f; }));
    }
}

TEST(SoundGen, NoiseAdvancesBeforeItReadsAndSeedsBelowTwoStartFromOne) {
    SoundGen::Noise n(777);
    // ((777 × 1664525 + 1013904223) mod 2³²) >> 8 = 9012656
    EXPECT_EQ(n.Next(), 9012656.0f / 8388608.0f - 1.0f);
    EXPECT_FLOAT_EQ(9012656.0f / 8388608.0f - 1.0f, 0.0743923187f);
    EXPECT_EQ(n.s, 777u * 1664525u + 1013904223u);

    for (uint32_t seed : {0u, 1u}) {
        SoundGen::Noise a(seed);
        EXPECT_EQ(a.s, 1u) << seed;
        // from state 1: 1664525 + 1013904223 = 1015568748, >> 8 = 3967065
        EXPECT_EQ(a.Next(), 3967065.0f / 8388608.0f - 1.0f) << seed;
    }
    EXPECT_EQ(SoundGen::Noise(2).s, 2u);

    // Values stay in [-1, 1) across the whole state range.
    SoundGen::Noise wide(0xFFFFFFFFu);
    for (int i = 0; i < 100000; ++i) {
        const float v = wide.Next();
        ASSERT_GE(v, -1.0f);
        ASSERT_LT(v, 1.0f);
    }
}

TEST(SoundGen, ClipClampsToPlusMinusOne) {
    EXPECT_EQ(SoundGen::Clip(1.7), 1.0f);
    EXPECT_EQ(SoundGen::Clip(-3), -1.0f);
    EXPECT_EQ(SoundGen::Clip(0.25), 0.25f);
    EXPECT_EQ(SoundGen::Clip(-1), -1.0f);
}

TEST(SoundGen, FadeRampsBothEndsAndNormalisesThePeak) {
    // 400 samples of 0.5 with one spike of 0.8 in the middle: k = 64.
    std::vector<float> b(400, 0.5f);
    b[200] = 0.8f;
    SoundGen::Fade(b);
    const float g = 0.92f / 0.8f;
    EXPECT_EQ(b[0], 0.0f);
    EXPECT_EQ(b[399], 0.0f);
    EXPECT_FLOAT_EQ(b[1], 0.5f * (1.0f / 64) * g);
    EXPECT_FLOAT_EQ(b[398], 0.5f * (1.0f / 64) * g);
    EXPECT_FLOAT_EQ(b[63], 0.5f * (63.0f / 64) * g);
    EXPECT_FLOAT_EQ(b[336], 0.5f * (63.0f / 64) * g);
    EXPECT_FLOAT_EQ(b[64], 0.5f * g);  // untouched by the ramps from here on
    EXPECT_FLOAT_EQ(b[335], 0.5f * g);
    EXPECT_FLOAT_EQ(b[200], 0.92f);

    // A short buffer ramps a quarter of its length: n = 10 gives k = 2.
    std::vector<float> s(10, -0.4f);
    SoundGen::Fade(s);
    EXPECT_EQ(s[0], 0.0f);
    EXPECT_FLOAT_EQ(s[1], -0.46f);  // × 1/2, then × 0.92 / 0.4
    EXPECT_FLOAT_EQ(s[2], -0.92f);
    EXPECT_FLOAT_EQ(s[8], -0.46f);

    // Near-silence is left as it is, and nothing breaks on tiny buffers.
    std::vector<float> quiet(100, 0.00005f);
    SoundGen::Fade(quiet);
    EXPECT_EQ(quiet[50], 0.00005f);
    std::vector<float> empty, one{0.5f};
    SoundGen::Fade(empty);
    SoundGen::Fade(one);
    EXPECT_FLOAT_EQ(one[0], 0.92f);
}

struct Recipe {
    const char* name;
    std::vector<float> (*make)();
    size_t samples;
    // Samples worked out by hand from the recipe (double arithmetic, float storage, the fades and
    // the scaling to a peak of 0.92), at indices inside the fade-in, past it and in the fade-out.
    std::vector<std::pair<size_t, float>> known;
};

const Recipe kRecipes[] = {
    {"Cannon",
     SoundGen::Cannon,
     39690,
     {{1, -0.000284137815f},
      {63, 0.846340418f},
      {64, 0.920000017f},  // clipped at 1 before the scaling
      {1000, -0.0287682582f},
      {20000, 0.0310604442f},
      {39626, 0.00382901356f}}},
    {"Hit",
     SoundGen::Hit,
     15435,
     {{1, 0.0110118622f}, {100, -0.837489486f}, {5000, -0.267168015f}, {15400, 0.00291246129f}}},
    {"Splash",
     SoundGen::Splash,
     30870,
     {{1, 5.50798222e-06f}, {500, 0.0521776564f}, {1323, 0.123658843f}, {20000, -0.0128525747f}}},
    {"Bell",
     SoundGen::Bell,
     39690,
     {{1, 0.00197678199f}, {64, 0.18237026f}, {441, -0.834510148f}, {10000, -0.11667826f}}},
};

TEST(SoundGen, RecipesHaveTheirLengthsFadesPeakAndKnownSamples) {
    for (const Recipe& r : kRecipes) {
        SCOPED_TRACE(r.name);
        const std::vector<float> b = r.make();
        ASSERT_EQ(b.size(), r.samples);
        EXPECT_EQ(b.front(), 0.0f);
        EXPECT_EQ(b.back(), 0.0f);
        EXPECT_NEAR(Peak(b), 0.92f, 1e-6f);
        for (auto [i, want] : r.known)
            EXPECT_NEAR(b[i], want, 2e-7f + 2e-6f * std::fabs(want)) << "sample " << i;
        EXPECT_EQ(r.make(), b);  // the same every time
    }
}

TEST(SeaSound, ClipsAreMonoAt44100NamedAndBuiltOnce) {
    struct Case {
        const AudioClipPtr& (*get)();
        const char* name;
        std::vector<float> (*recipe)();
    };
    for (Case c : {Case{SeaSound::Cannon, "Выстрел", SoundGen::Cannon},
                   Case{SeaSound::Hit, "Попадание", SoundGen::Hit},
                   Case{SeaSound::Splash, "Всплеск", SoundGen::Splash},
                   Case{SeaSound::Bell, "Склянки", SoundGen::Bell}}) {
        SCOPED_TRACE(c.name);
        const AudioClipPtr& clip = c.get();
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->name(), c.name);
        EXPECT_EQ(clip->channels(), 1);
        EXPECT_EQ(clip->frequency(), 44100);
        EXPECT_FALSE(clip->streamed());
        EXPECT_EQ(clip->samples(), c.recipe());
        EXPECT_EQ(c.get().get(), clip.get());  // cached
    }
    const AudioClipPtr wrapped = SeaSound::Wrap("проба", {0.1f, -0.2f, 0.3f});
    ASSERT_TRUE(wrapped);
    EXPECT_EQ(wrapped->name(), "проба");
    EXPECT_EQ(wrapped->frames(), 3);
    EXPECT_EQ(wrapped->channels(), 1);
    EXPECT_EQ(wrapped->frequency(), 44100);
}

}  // namespace
