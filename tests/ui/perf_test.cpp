#include "ui/perf.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/app.h"
#include "platform/gui.h"
#include "platform/log.h"
#include "platform/time.h"
#include "support/gui_frames.h"

namespace {

class PerfTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Perf::Reset();
        savedOptions = plat::App::options();
        plat::Time::SetLastFrameCost({});
        plat::log::SetSink([this](plat::log::Level, const std::string& line) {
            if (line.rfind("Замер кадра: ", 0) == 0) logged.push_back(line);
        });
    }
    void TearDown() override {
        plat::log::SetSink({});
        plat::App::SetOptions(savedOptions);
        plat::Time::SetLastFrameCost({});
        Perf::Reset();
    }
    // n frames of frameMs, each with the same spans.
    static void Frames(int n, double frameMs, const plat::FrameCost& engine = {}) {
        for (int i = 0; i < n; ++i) Perf::Feed(frameMs, 1, 1, 1, 0, engine);
    }
    plat::Options savedOptions;
    std::vector<std::string> logged;
};

TEST_F(PerfTest, LineAfterOneSecondOfFrames) {
    plat::FrameCost engine{3, 0.5, 6.2, false, 180, 52000};
    for (int i = 0; i < 59; ++i) Perf::Feed(16.7, 4, 2, 1, 0, engine);
    EXPECT_EQ(Perf::Line, "замер копится…");  // 985.3 ms so far
    engine.drawCalls = 240;                   // the scene's calls and triangles: the window's mean
    engine.triangles = 52000 + 60 * 1000;
    Perf::Feed(16.7, 4, 2, 1, 0, engine);  // 1002 ms
    EXPECT_EQ(Perf::Line,
              "[без синхр.] FPS 60 · кадр 16.7 мс, худший 16.7 · Update 4.00 мс · интерфейс 2.00 мс (12%, "
              "вызовов 1.0) · отрисовка 3.00 мс (18%), показ 0.50 мс · ожидание 6.2 мс · прочее 1.0 мс · "
              "сборок мусора 0 · вызовов 181, треугольников 53000");
    EXPECT_EQ(Perf::winDraws, 0);
    EXPECT_EQ(Perf::winTriangles, 0);
    EXPECT_EQ(Perf::winFrames, 0);  // the window starts again
    EXPECT_EQ(Perf::winTime, 0);
    EXPECT_EQ(Perf::winRender, 0);
    EXPECT_EQ(Perf::winWait, 0);
}

TEST_F(PerfTest, TagSaysWhatTheSwapReallyDoes) {
    struct Case {
        bool uncapped, vsync;
        const char* tag;
    };
    for (const Case& c : std::vector<Case>{{false, false, "[без синхр.] FPS"},
                                           {true, false, "[без огранич.] FPS"},
                                           {false, true, "[с синхр.] FPS"},
                                           // the driver holds the swap to the display anyway
                                           {true, true, "[с синхр.] FPS"}}) {
        Perf::Reset();
        Perf::Uncapped = c.uncapped;
        Frames(2, 600, {0, 0, 0, c.vsync});
        EXPECT_EQ(Perf::Line.rfind(c.tag, 0), 0u) << Perf::Line;
    }
}

TEST_F(PerfTest, ZeroFramesIgnoredAndOtherNeverNegative) {
    Perf::Uncapped = true;
    Perf::Feed(0, 5, 5, 1, 0);
    Perf::Feed(-3, 5, 5, 1, 0);
    EXPECT_EQ(Perf::winFrames, 0);
    Perf::Feed(500, 100, 450, 2, 3);
    Perf::Feed(600, 100, 600, 2, 5);  // the GUI took more than the frame
    EXPECT_NE(Perf::Line.find("[без огранич.] FPS 2 "), std::string::npos) << Perf::Line;
    EXPECT_NE(Perf::Line.find("худший 600.0"), std::string::npos);
    EXPECT_NE(Perf::Line.find("прочее 0.0 мс"), std::string::npos) << Perf::Line;
    EXPECT_NE(Perf::Line.find("сборок мусора 5"), std::string::npos);
    EXPECT_EQ(Perf::gcStart, 5);

    // Render, present and pacing are no longer "other", and together cannot push it below zero.
    Frames(2, 600, {300, 200, 200, false});
    EXPECT_NE(
        Perf::Line.find("отрисовка 300.00 мс (50%), показ 200.00 мс · ожидание 200.0 мс · прочее 0.0 мс"),
        std::string::npos)
        << Perf::Line;
}

TEST_F(PerfTest, FrameDoneTakesTheFrameSpans) {
    Perf::updMs = 3;
    Perf::guiMs = 1;
    Perf::guiCalls = 2;
    plat::Time::SetLastFrameCost({7, 2, 30, true, 3250, 4000000000});
    Perf::FrameDone(0.5f);
    EXPECT_DOUBLE_EQ(Perf::winDraws, 3250);
    EXPECT_DOUBLE_EQ(Perf::winTriangles, 4e9);  // past 32 bits
    EXPECT_EQ(Perf::updMs, 0);
    EXPECT_EQ(Perf::guiCalls, 0);
    EXPECT_DOUBLE_EQ(Perf::winTime, 500);
    EXPECT_DOUBLE_EQ(Perf::winUpd, 3);
    EXPECT_EQ(Perf::winGuiCalls, 2);
    EXPECT_DOUBLE_EQ(Perf::winRender, 7);
    EXPECT_DOUBLE_EQ(Perf::winPresent, 2);
    EXPECT_DOUBLE_EQ(Perf::winWait, 30);
    EXPECT_TRUE(Perf::vsyncOn);
}

TEST_F(PerfTest, LineGoesToTheLogEveryFiveSecondsWhileShownOrAsked) {
    // Hidden and not asked: the meter measures but writes nothing.
    Frames(600, 16.7);
    EXPECT_TRUE(logged.empty());

    Perf::Shown = true;
    Frames(299, 16.7);  // four windows of 60 frames (4.0 s) made their lines, none logged yet
    EXPECT_TRUE(logged.empty());
    EXPECT_NE(Perf::Line, "замер копится…");
    Frames(1, 16.7);  // the fifth window ends past 5 s
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "Замер кадра: " + Perf::Line);
    Frames(300, 16.7);
    EXPECT_EQ(logged.size(), 2u);

    // Hidden again: the count restarts, nothing more is written.
    Perf::Shown = false;
    Frames(600, 16.7);
    EXPECT_EQ(logged.size(), 2u);

    // --meter-log writes without showing.
    plat::Options o;
    o.meterLog = true;
    plat::App::SetOptions(o);
    Frames(300, 16.7);
    EXPECT_EQ(logged.size(), 3u);
    EXPECT_FALSE(Perf::Shown);
}

// The line is drawn across the top of the screen, 28 units narrower than the screen: in one row where
// it fits, else broken after a field. With wide figures in every field the frame's own figures still
// fit one row of the default window, and the scene's go to a second.
class PerfLineWidth : public GuiFrames {
  protected:
    void TearDown() override {
        Perf::Reset();
        GuiFrames::TearDown();
    }
};

TEST_F(PerfLineWidth, WideFiguresFitTheDefaultWindow) {
    Perf::Reset();
    Perf::Uncapped = true;
    for (int i = 0; i < 4; ++i)
        Perf::Feed(250, 112.34, 110, 12, 0, {99.99, 99.99, 16.6, false, 3250, 2400000});
    ASSERT_EQ(Perf::Line.rfind("[без огранич.] FPS 4 · кадр 250.0 мс, худший 250.0", 0), 0u) << Perf::Line;
    float width = 0;
    Frame([&] { width = plat::gui::CalcSize(Perf::Line).x; });
    EXPECT_GT(width, 600);  // measured with the interface font, not an empty atlas
    const float room = static_cast<float>(plat::Options{}.width - 28);
    Perf::Rows rows;
    std::vector<float> widths;
    Frame([&] {
        rows = Perf::Wrap(Perf::Line, room, [](std::string_view t) { return plat::gui::CalcSize(t).x; });
        for (int i = 0; i < rows.count; ++i) widths.push_back(plat::gui::CalcSize(rows.row[i]).x);
    });
    ASSERT_EQ(rows.count, 2) << Perf::Line;
    EXPECT_EQ(std::string(rows.row[0]) + " · " + std::string(rows.row[1]), Perf::Line);
    EXPECT_EQ(rows.row[1], "вызовов 3250, треугольников 2400000");
    for (float w : widths) EXPECT_LE(w, room) << Perf::Line;
}

// Rows break after the last separator that fits; one field wider than the room gets a row of its own,
// and the last allowed row takes the rest.
TEST(PerfWrap, BreaksAfterTheLastFieldThatFits) {
    const auto chars = [](std::string_view t) { return static_cast<float>(t.size()); };  // "·" is 2 bytes
    struct Case {
        const char* line;
        float width;
        std::vector<std::string> rows;
    };
    for (const Case& c : std::vector<Case>{
             {"aa · bb · cc", 100, {"aa · bb · cc"}},
             {"aa · bb · cc", 14, {"aa · bb · cc"}},
             {"aa · bb · cc", 13, {"aa · bb", "cc"}},
             {"aa · bb · cc", 8, {"aa · bb", "cc"}},
             {"aa · bb · cc", 7, {"aa", "bb", "cc"}},
             {"aaaaaaaa · bb · cc", 7, {"aaaaaaaa", "bb", "cc"}},
             {"a · b · c · d · e", 1, {"a", "b", "c · d · e"}},
             {"no separator at all", 5, {"no separator at all"}},
         }) {
        SCOPED_TRACE(std::string(c.line) + " in " + std::to_string(c.width));
        const Perf::Rows r = Perf::Wrap(c.line, c.width, chars);
        std::vector<std::string> got;
        for (int i = 0; i < r.count; ++i) got.emplace_back(r.row[i]);
        EXPECT_EQ(got, c.rows);
    }
}

}  // namespace
