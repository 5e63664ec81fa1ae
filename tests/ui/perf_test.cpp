#include "ui/perf.h"

#include <gtest/gtest.h>

namespace {

class PerfTest : public ::testing::Test {
  protected:
    void SetUp() override { Perf::Reset(); }
    void TearDown() override { Perf::Reset(); }
};

TEST_F(PerfTest, LineAfterOneSecondOfFrames) {
    for (int i = 0; i < 59; ++i) Perf::Feed(16.7, 4, 2, 1, 0);
    EXPECT_EQ(Perf::Line, "замер копится…");  // 985.3 ms so far
    Perf::Feed(16.7, 4, 2, 1, 0);             // 1002 ms
    EXPECT_EQ(
        Perf::Line,
        "[с синхр.] FPS 60 · кадр 16.7 мс, худший 16.7 · Update 4.00 мс · интерфейс 2.00 мс (12%, вызовов "
        "1.0) · прочее 10.7 мс · сборок мусора 0");
    EXPECT_EQ(Perf::winFrames, 0);  // the window starts again
    EXPECT_EQ(Perf::winTime, 0);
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
}

TEST_F(PerfTest, FrameDoneTakesTheFrameSpans) {
    Perf::updMs = 3;
    Perf::guiMs = 1;
    Perf::guiCalls = 2;
    Perf::FrameDone(0.5f);
    EXPECT_EQ(Perf::updMs, 0);
    EXPECT_EQ(Perf::guiCalls, 0);
    EXPECT_DOUBLE_EQ(Perf::winTime, 500);
    EXPECT_DOUBLE_EQ(Perf::winUpd, 3);
    EXPECT_EQ(Perf::winGuiCalls, 2);
}

}  // namespace
