// The settings window in real GUI passes: the volume line and the bell that samples it, the view
// toolbar, the switches, the tutorial button, and the preference file written as the choices are made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "client/sea_client.h"
#include "platform/audio.h"
#include "platform/prefs.h"
#include "platform/time.h"
#include "support/gui_frames.h"
#include "support/temp_dir.h"
#include "ui/perf.h"

namespace gui = plat::gui;

namespace {

class SettingsWindow : public GuiFrames {
  protected:
    void SetUp() override {
        GuiFrames::SetUp();
        plat::Prefs::Open(prefsPath());
        plat::Audio::Shutdown();
        plat::Audio::SetHeadless(true);
        client.frame.uiScale = 1;
        client.frame.uiW = width;
        client.frame.uiH = height;
        client.deck.At(plat::Key::F1).open = true;
    }
    void TearDown() override {
        client.sound.sfx = nullptr;
        Perf::Shown = false;
        client.ApplyFrameRate();
        plat::Audio::Shutdown();
        GuiFrames::TearDown();
    }
    std::string prefsPath() const { return tmp / "prefs.json"; }
    void Body() { client.DrawSettings(); }
    void Press(const std::string& caption) {
        Frames(2, [&] { Body(); });  // flexible space settles after one pass
        const auto w = gui::FindWidget(caption);
        ASSERT_TRUE(w) << caption;
        bool unused = false;
        Click(
            w->pixels.x + w->pixels.w / 2, w->pixels.y + w->pixels.h / 2, [&] { Body(); }, unused);
    }
    // The loudest sample the effect source gives in the next 0.1 s.
    static float Heard() {
        std::vector<float> out(2 * 4800);
        plat::Audio::MixForTest(out.data(), 4800);
        float peak = 0;
        for (float v : out) peak = std::max(peak, std::abs(v));
        return peak;
    }
    static void Drain() {
        std::vector<float> out(2 * 4800);
        for (int i = 0; i < 12; ++i) plat::Audio::MixForTest(out.data(), 4800);  // longer than the bell
    }
    test::TempDir tmp{"kordavea-settings"};
    SeaClient client;
};

TEST_F(SettingsWindow, VolumeLineRoundsHalvesToEven) {
    const struct {
        float volume;
        const char* text;
    } cases[] = {
        {0.7f, "Громкость: 70%"}, {0, "Громкость: 0%"}, {1, "Громкость: 100%"}, {0.125f, "Громкость: 12%"}};
    for (const auto& k : cases) {
        client.sound.volume = k.volume;
        Frame([&] { Body(); });
        EXPECT_TRUE(gui::TextDrawn(k.text)) << k.text;
    }
    EXPECT_TRUE(gui::TextDrawn("Сохраняется на этом устройстве"));
    client.deck.At(plat::Key::F1).open = false;
    Frame([&] { Body(); });
    EXPECT_FALSE(gui::TextDrawn("Громкость"));
}

TEST_F(SettingsWindow, OnlyADragOfMoreThanTwoHundredthsRingsTheBell) {
    plat::AudioSource fx;
    client.sound.sfx = &fx;
    Frame([&] { Body(); });
    // The slider lies between the volume line and the minimap switch, across the window's area.
    std::optional<gui::DrawnText> line, below;
    for (size_t i = 0; i < gui::DrawnTextCount(); ++i) {
        const auto d = gui::DrawnTextAt(i);
        if (d.text == "Громкость: 70%") line = d;
        if (d.text == "Показывать миникарту") below = d;
    }
    ASSERT_TRUE(line && below);
    const float y = (line->pixels.y + line->pixels.h + below->pixels.y - 8) / 2;
    const float x = width / 2.0f;  // the middle of the slider

    Mouse(x, y, false);
    Frame([&] { Body(); });
    Mouse(x, y, true);
    Frame([&] { Body(); });
    ASSERT_NEAR(client.sound.volume, 0.5f, 0.05f) << "the press took the slider";
    Drain();

    const float grabbed = client.sound.volume;
    Mouse(x + 3, y, true);  // about 0.01 of the slider's travel
    Frame([&] { Body(); });
    const float small = client.sound.volume - grabbed;
    EXPECT_GT(small, 0.004f);
    EXPECT_LT(small, 0.02f);
    EXPECT_EQ(Heard(), 0) << "a small step is not sampled";

    Mouse(x + 40, y, true);  // about 0.11 more
    Frame([&] { Body(); });
    EXPECT_GT(client.sound.volume - grabbed, 0.1f);
    EXPECT_GT(Heard(), 0) << "the bell samples the new volume";
    Mouse(x + 40, y, false);
    Frame([&] { Body(); });
}

TEST_F(SettingsWindow, ChoicesGoToThePreferenceFile) {
    client.win.zoom = 2;
    client.win.pitchFromView = false;
    Press("Сверху");
    EXPECT_EQ(client.win.view, 2);
    EXPECT_EQ(client.win.zoom, 1);
    EXPECT_TRUE(client.win.pitchFromView);  // no chase camera here to take it
    Press("Показывать миникарту");
    EXPECT_FALSE(client.win.showMinimap);
    client.sound.volume = 0.25f;
    Frame([&] { Body(); });
    Press("Закрыть (F1)");
    EXPECT_FALSE(client.IsOpen(plat::Key::F1));

    plat::Prefs::Open(prefsPath());  // what the file on disk holds
    EXPECT_EQ(plat::Prefs::GetInt(SeaClient::PrefView, -1), 2);
    EXPECT_EQ(plat::Prefs::GetInt(SeaClient::PrefMinimap, -1), 0);
    EXPECT_FLOAT_EQ(plat::Prefs::GetFloat(SeaClient::PrefVolume, -1), 0.25f);

    // Opened and closed without a change: the file is left alone.
    std::filesystem::remove(prefsPath());
    client.deck.At(plat::Key::F1).open = true;
    Frames(3, [&] { Body(); });
    client.deck.At(plat::Key::F1).open = false;
    Frames(2, [&] { Body(); });
    EXPECT_FALSE(std::filesystem::exists(prefsPath()));
}

// A drag writes the file at most every SaveEvery seconds; what is held back is written when the
// window closes by its key (the deck finds it closed in the next pass), not lost.
TEST_F(SettingsWindow, AWriteHeldBackIsMadeWhenTheWindowCloses) {
    plat::Time::SetManual(true);  // no time passes between the passes
    plat::Time::AdvanceManual(100);
    Press("Сверху");   // the first change is written at once
    Press("Ближний");  // the next one within SaveEvery is held back
    EXPECT_EQ(client.win.view, 0);
    plat::Prefs::Open(prefsPath());
    EXPECT_EQ(plat::Prefs::GetInt(SeaClient::PrefView, -1), 2) << "held back";
    plat::Prefs::SetInt(SeaClient::PrefView, 0);  // the store as the window left it

    client.Toggle(static_cast<int>(plat::Key::F1));  // closed, as F1 or the top bar close it
    Frame([&] { Body(); });
    plat::Time::SetManual(false);
    plat::Prefs::Open(prefsPath());
    EXPECT_EQ(plat::Prefs::GetInt(SeaClient::PrefView, -1), 0);
}

TEST_F(SettingsWindow, MeterSwitchesAndTheFrameRateMode) {
    Frame([&] { Body(); });
    EXPECT_FALSE(gui::FindWidget("  без ограничения кадров (F4)"));  // only with the meter on
    Press("Замер кадра (F3)");
    EXPECT_TRUE(Perf::Shown);
    EXPECT_FALSE(Perf::Uncapped);
    Press("  без ограничения кадров (F4)");
    EXPECT_TRUE(Perf::Uncapped);
    Press("  без ограничения кадров (F4)");
    EXPECT_FALSE(Perf::Uncapped);
}

TEST_F(SettingsWindow, TutorialAgainRestartsItAndClosesTheWindow) {
    client.tutorial.Finish();
    client.tutorial.ctx.firedVolley = true;
    Press("Пройти обучение заново");
    EXPECT_FALSE(client.IsOpen(plat::Key::F1));
    EXPECT_TRUE(client.tutorial.Running());
    EXPECT_EQ(client.tutorial.step, 0);
    EXPECT_FALSE(client.tutorial.ctx.firedVolley);
}

}  // namespace
