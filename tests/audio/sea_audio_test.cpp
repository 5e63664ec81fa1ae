#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/music_gen.h"
#include "audio/sea_sound.h"
#include "client/sea_client.h"
#include "platform/audio.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "support/client_env.h"

namespace {

// A client on its scene object with the headless mixer, pulled by the test as a device would.
class SeaAudio : public ClientEnv {
  protected:
    void SetUp() override {
        ClientEnv::SetUp();
        plat::Audio::Shutdown();
        plat::Audio::SetHeadless(true);
        SetArgs({"kordavea", "-nologin"});
        client = plat::Scene::Active().CreateObject("Клиент")->AddComponent<SeaClient>();
    }
    void TearDown() override {
        plat::Scene::Active().Clear();
        plat::Audio::Shutdown();
        ClientEnv::TearDown();
    }
    // The first mixed frame (left), after which the rest of the one-shot is drained.
    static float Heard() {
        std::vector<float> out(2 * 2048);
        plat::Audio::MixForTest(out.data(), 2048);
        return out[0];
    }
    static void Frame(float dt) {
        plat::Time::AdvanceManual(dt);
        plat::Time::BeginFrame(plat::Time::ManualNow(), dt);
    }
    SeaClient* client = nullptr;
    // A steady 0.5 for 10 ms: whatever the loudness, the mixer's first frame shows it times 0.5.
    const AudioClipPtr dc = SeaSound::Wrap("ровный", std::vector<float>(441, 0.5f));
};

TEST_F(SeaAudio, StartMakesTheEffectSourceAndStartsTheMusicSilently) {
    client->Start();
    ASSERT_TRUE(client->sound.sfx);
    ASSERT_TRUE(client->sound.music);
    EXPECT_NE(client->sound.sfx, client->sound.music);
    EXPECT_FALSE(client->sound.sfx->isPlaying());  // no play on start
    EXPECT_TRUE(client->sound.music->isPlaying());
    EXPECT_EQ(client->sound.music->volume(), 0.0f);
    EXPECT_EQ(client->sound.musicGain, 0.0f);
    const AudioClipPtr& clip = client->sound.music->clip();
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->name(), "sea-music");
    EXPECT_TRUE(clip->streamed());
    EXPECT_EQ(clip->frames(), 441000);
    EXPECT_EQ(clip->channels(), 1);
    EXPECT_EQ(clip->frequency(), 44100);

    // The mixer reads the music from the client's generator, from its first frame.
    ASSERT_TRUE(client->sound.musicGen);
    EXPECT_EQ(client->sound.musicGen->Position(), 0);
    client->sound.music->SetVolume(1);
    std::vector<float> out(2 * 960);
    plat::Audio::MixForTest(out.data(), 960);  // 20 ms at 48000
    EXPECT_GE(client->sound.musicGen->Position(), 882);
    MusicGen fresh;
    std::vector<float> want(2);
    fresh.Fill(want, 1);
    EXPECT_EQ(out[0], want[0]);
    EXPECT_GT(std::fabs(out[2 * 480]), 0.0f);  // the piece is playing
}

TEST_F(SeaAudio, AClientOutsideAScenePlaysNothing) {
    SeaClient loose;
    loose.StartSound();
    EXPECT_FALSE(loose.sound.sfx);
    EXPECT_FALSE(loose.sound.music);
    loose.PlayAt(dc, 0, 0, 1);
    loose.UpdateMusic();
    EXPECT_EQ(Heard(), 0.0f);
}

TEST_F(SeaAudio, PlayAtFallsOffWithTheSquareOfTheDistance) {
    client->StartSound();
    client->own.myX = 5000;
    client->own.myY = 7000;
    struct Case {
        float dx, dy, volume, gain, loudness;
    };
    // loudness = volume × (1 − distance / 2000)² × gain, nothing once 1 − d / 2000 ≤ 0.02
    for (Case c : {Case{0, 0, 1, 1, 1}, Case{600, -800, 1, 1, 0.25f},
                   Case{-1000, 0, 0.7f, 0.8f, 0.7f * 0.25f * 0.8f}, Case{0, 1900, 1, 1, 0.0025f},
                   Case{0, 1970, 1, 1, 0}, Case{1500, 1500, 1, 1, 0}, Case{0, 9000, 1, 1, 0},
                   Case{0, 0, 0, 1, 0}, Case{0, 0, 0.001f, 1, 0}, Case{0, 0, 0.002f, 1, 0.002f}}) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << " volume " << c.volume);
        client->sound.volume = c.volume;
        client->PlayAt(dc, 5000 + c.dx, 7000 + c.dy, c.gain);
        EXPECT_NEAR(Heard(), 0.5f * c.loudness, 1e-6f);
    }
    client->sound.volume = 1;
    client->PlayAt(nullptr, 5000, 7000, 1);  // a missing clip
    EXPECT_EQ(Heard(), 0.0f);
    client->PlayAt(SeaSound::Bell(), 5000, 7000, 1);  // the real clips play through the same path
    std::vector<float> out(2 * 4800);
    plat::Audio::MixForTest(out.data(), 4800);
    float peak = 0;
    for (float v : out) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.8f);
}

TEST_F(SeaAudio, MusicGlidesToItsTargetAndDropsInCombat) {
    client->Start();
    client->sound.volume = 1;
    // Up by 0.6 a second towards 0.34: 0.06 a frame of 0.1 s, and no further.
    const float up[] = {0.06f, 0.12f, 0.18f, 0.24f, 0.3f, 0.34f, 0.34f};
    for (float want : up) {
        Frame(0.1f);
        client->UpdateMusic();
        EXPECT_NEAR(client->sound.musicGain, want, 1e-5f);
        EXPECT_EQ(client->sound.music->volume(), client->sound.musicGain);
    }
    // In combat: down to 0.34 × 0.34 = 0.1156 at the same rate.
    client->own.inCombat = true;
    const float down[] = {0.28f, 0.22f, 0.16f, 0.1156f, 0.1156f};
    for (float want : down) {
        Frame(0.1f);
        client->UpdateMusic();
        EXPECT_NEAR(client->sound.musicGain, want, 1e-5f);
    }
    // The target follows the volume setting: 0.1156 × 0.5 after one long frame.
    client->sound.volume = 0.5f;
    Frame(1);
    client->UpdateMusic();
    EXPECT_NEAR(client->sound.musicGain, 0.0578f, 1e-6f);
    // Out of combat again, through the frame's own update.
    client->own.inCombat = false;
    Frame(0.05f);
    client->UpdateBody();
    EXPECT_NEAR(client->sound.musicGain, 0.0578f + 0.03f, 1e-5f);
}

TEST_F(SeaAudio, MusicReaderFillsFromTheGeneratorOrWithSilence) {
    MusicGen gen, same;
    std::vector<float> a(256, 5.0f), b(256);
    SeaClient::OnMusicRead(&gen, a);
    same.Fill(b, 1);
    EXPECT_EQ(a, b);
    EXPECT_EQ(gen.Position(), 256);
    std::vector<float> none(64, 5.0f);
    SeaClient::OnMusicRead(nullptr, none);
    EXPECT_EQ(none, std::vector<float>(64, 0.0f));
}

}  // namespace
