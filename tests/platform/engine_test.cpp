#include "platform/engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/app.h"
#include "platform/engine_detail.h"
#include "platform/log.h"
#include "platform/routine.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "support/temp_dir.h"

namespace {

using plat::DueFixedSteps;
using plat::Time;

// ---- fixed steps ---------------------------------------------------------------------------------

TEST(FixedSteps, SixtyHertzFramesAccumulateIntoFiftyHertzSteps) {
    double acc = 0;
    const std::vector<int> expected = {0, 1, 1, 1, 1, 0, 1, 1, 1, 1};
    std::vector<int> got;
    for (size_t i = 0; i < expected.size(); ++i) got.push_back(DueFixedSteps(acc, 0.016));
    EXPECT_EQ(got, expected);
    int total = 0;
    for (int i = 0; i < 990; ++i) total += DueFixedSteps(acc, 0.016);
    EXPECT_EQ(total + 8, 800);  // 16 s of frames: 800 steps, none lost to rounding
}

TEST(FixedSteps, FramesOfExactlyOneStepRunOneEach) {
    double acc = 0;
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(DueFixedSteps(acc, 0.02), 1) << "frame " << i;
    EXPECT_NEAR(acc, 0, 1e-6);
}

TEST(FixedSteps, LongStallRunsTheCatchUpLimitAndKeepsOnlyTheFraction) {
    double acc = 0.005;
    EXPECT_EQ(DueFixedSteps(acc, 5.013), plat::kMaxCatchUp);
    EXPECT_NEAR(acc, 0.018, 1e-9);
    // The dropped steps do not come back later.
    EXPECT_EQ(DueFixedSteps(acc, 0.016), 1);
    EXPECT_NEAR(acc, 0.014, 1e-9);
}

TEST(FixedSteps, CarriesTheRemainder) {
    double acc = 0;
    EXPECT_EQ(DueFixedSteps(acc, 0.05), 2);
    EXPECT_NEAR(acc, 0.01, 1e-9);
    EXPECT_EQ(DueFixedSteps(acc, 0.009), 0);
    EXPECT_NEAR(acc, 0.019, 1e-9);
    EXPECT_EQ(DueFixedSteps(acc, 0.001), 1);
}

TEST(FixedSteps, NoTimeOrBadTimeRunsNothing) {
    double acc = 0.01;
    EXPECT_EQ(DueFixedSteps(acc, 0), 0);
    EXPECT_EQ(DueFixedSteps(acc, -1), 0);
    EXPECT_EQ(DueFixedSteps(acc, std::nan("")), 0);
    EXPECT_NEAR(acc, 0.01, 1e-12);
    EXPECT_EQ(DueFixedSteps(acc, INFINITY), plat::kMaxCatchUp);
    EXPECT_EQ(acc, 0);
}

// ---- clocks ---------------------------------------------------------------------------------------

class ManualClock : public ::testing::Test {
  protected:
    void SetUp() override {
        Time::SetManual(true);
        Time::ResetScene();
    }
    void TearDown() override {
        Time::SetManual(false);
        Time::ResetScene();
    }
};

TEST_F(ManualClock, UnscaledTimeIsTheManualClock) {
    EXPECT_EQ(Time::ManualNow(), 0);
    EXPECT_EQ(Time::unscaledTime(), 0);
    Time::AdvanceManual(100);
    EXPECT_FLOAT_EQ(Time::unscaledTime(), 100);
    Time::AdvanceManual(-5);  // the clock never runs backwards
    EXPECT_FLOAT_EQ(Time::unscaledTime(), 100);
    // A frame driven with a later time moves the manual clock along.
    Time::BeginFrame(101.5, 1.5f);
    EXPECT_DOUBLE_EQ(Time::ManualNow(), 101.5);
}

TEST_F(ManualClock, FramesAdvanceGameTimeAndCount) {
    const uint64_t frames = Time::frameCount();
    for (int i = 0; i < 3; ++i) {
        Time::AdvanceManual(0.25);
        Time::BeginFrame(Time::ManualNow(), 0.25f);
    }
    EXPECT_EQ(Time::frameCount(), frames + 3);
    EXPECT_FLOAT_EQ(Time::deltaTime(), 0.25f);
    EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 0.25f);
    EXPECT_FLOAT_EQ(Time::time(), 0.75f);
    Time::SetFixedTime(0.74f);
    EXPECT_FLOAT_EQ(Time::fixedTime(), 0.74f);
    Time::ResetScene();
    EXPECT_EQ(Time::time(), 0);
    EXPECT_EQ(Time::fixedTime(), 0);
    EXPECT_FLOAT_EQ(Time::unscaledTime(), 0.75f);  // real time does not restart with the scene
}

TEST_F(ManualClock, AStallAdvancesGameTimeByABoundedStep) {
    Time::AdvanceManual(5);
    Time::BeginFrame(Time::ManualNow(), 5.0f);
    EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 5.0f);
    EXPECT_LT(Time::deltaTime(), 0.5f);
    EXPECT_GT(Time::deltaTime(), 0.1f);
    Time::BeginFrame(Time::ManualNow(), -1.0f);  // a clock that stepped back gives an empty frame
    EXPECT_EQ(Time::deltaTime(), 0);
}

// ---- frame pacing ------------------------------------------------------------------------------

TEST(FramePacer, DeadlinesStayOnTheGridWhateverTheFramesCost) {
    plat::detail::FramePacer pacer;
    const double period = 1.0 / 60;
    EXPECT_DOUBLE_EQ(pacer.NextDeadline(10.0, 60), 10.0 + period);  // the grid starts at the first frame
    // Frames end early, late within their period, or right on the deadline: the next deadline is
    // always one period after the previous one, never after the moment the frame ended.
    const double ends[] = {0.001, 0.015, 0.0166, 0.0002, 0.01};
    double expected = 10.0 + period;
    for (double cost : ends) {
        const double now = expected + cost;
        expected += period;
        EXPECT_DOUBLE_EQ(pacer.NextDeadline(now, 60), expected) << cost;
    }
    // 6000 more frames (100 s), each ending at a different point of its period: no drift at all.
    for (int i = 0; i < 6000; ++i) {
        const double now = expected + period * 0.9 * ((i * 7919) % 100) / 100.0;
        expected = pacer.NextDeadline(now, 60);
    }
    EXPECT_NEAR(expected, 10.0 + 6006 * period, 1e-9);
}

TEST(FramePacer, LateFramesCatchUpOnePeriodAndStallsStartANewGrid) {
    plat::detail::FramePacer pacer;
    const double period = 1.0 / 50;
    ASSERT_DOUBLE_EQ(pacer.NextDeadline(0, 50), period);
    // A frame that ends past its deadline, but by less than a period: no wait, the grid holds.
    EXPECT_EQ(pacer.NextDeadline(2 * period + 0.005, 50), -1);
    EXPECT_DOUBLE_EQ(pacer.NextDeadline(2 * period + 0.006, 50), 3 * period);
    // A stall of a second: no wait, and the grid restarts from the stall's end instead of running
    // fifty frames unpaced to catch up.
    EXPECT_EQ(pacer.NextDeadline(1.5, 50), -1);
    EXPECT_DOUBLE_EQ(pacer.NextDeadline(1.501, 50), 1.5 + period);
    EXPECT_DOUBLE_EQ(pacer.NextDeadline(1.5 + period + 0.001, 50), 1.5 + 2 * period);
}

TEST(FramePacer, NoRateMeansNoWaitAndANewRateANewGrid) {
    plat::detail::FramePacer pacer;
    for (double rate : {0.0, -1.0, std::nan(""), double(INFINITY)})
        EXPECT_EQ(pacer.NextDeadline(1, rate), -1);
    ASSERT_DOUBLE_EQ(pacer.NextDeadline(1, 60), 1 + 1.0 / 60);
    EXPECT_EQ(pacer.NextDeadline(1.01, -1), -1);  // unlimited for a while
    EXPECT_DOUBLE_EQ(pacer.NextDeadline(5, 60), 5 + 1.0 / 60);
    EXPECT_DOUBLE_EQ(pacer.NextDeadline(5.01, 30), 5.01 + 1.0 / 30);  // not 5 + 1/60 + 1/30
}

TEST(FramePacer, SleepNeverEndsBeforeItsDeadline) {
    using plat::detail::RealSeconds;
    using plat::detail::SleepUntil;
    // Well ahead (the timer), inside the spin margin, already past, and nonsense.
    for (double ahead : {0.004, 0.0001, 0.00002, 0.0, -1.0}) {
        const double deadline = RealSeconds() + ahead;
        SleepUntil(deadline);
        EXPECT_GE(RealSeconds(), deadline) << ahead;
    }
    SleepUntil(std::nan(""));
    SleepUntil(-INFINITY);
    // The pacer holds a rate: ten frames at 200 per second take at least nine periods.
    plat::detail::FramePacer pacer;
    const double start = RealSeconds();
    for (int i = 0; i < 10; ++i) pacer.Wait(200);
    EXPECT_GE(RealSeconds() - start, 10 * 0.005 - 1e-6);
}

// ---- the loop, headless ----------------------------------------------------------------------------

std::vector<std::string>& Trace() {
    static std::vector<std::string> t;
    return t;
}

plat::Routine WaitOneFrame() {
    co_await plat::NextFrame{};
    Trace().push_back("routine");
}

// Writes every hook into the trace; acts on the frame numbers it is given.
class Recorder : public plat::Behaviour {
  public:
    explicit Recorder(std::string tag) : tag_(std::move(tag)) {}
    void Start() override { Put("start"); }
    void FixedUpdate() override { Put("fixed@" + std::to_string(std::lround(Time::fixedTime() * 1000))); }
    void Update() override {
        ++frame;
        Put("update");
        if (frame == restartAt) plat::App::RestartScene();
        if (frame == quitAt) plat::App::Quit();
        Time::AdvanceManual(advance);
    }
    void LateUpdate() override {
        Put("late");
        if (frame == routineAt) plat::Routines::Start(WaitOneFrame());  // resumes in the next frame's tick
    }
    void OnGUI() override { Put("gui"); }
    void OnApplicationQuit() override { Put("quit"); }

    int frame = 0, routineAt = -1, restartAt = -1, quitAt = -1;
    double advance = 0;

  private:
    void Put(const std::string& what) { Trace().push_back(tag_ + what); }
    std::string tag_;
};

class HeadlessEngine : public ::testing::Test {
  protected:
    void SetUp() override {
        Trace().clear();
        setenv("KORDAVEA_SECURE_STORE", "file", 1);
        Time::SetManual(true);
        options.headless = true;
        options.dataDir = tmp.str();
        options.width = 320;
        options.height = 200;
    }
    void TearDown() override {
        Time::SetManual(false);
        plat::App::SetOptions(plat::Options{});
    }
    test::TempDir tmp{"kordavea-engine"};
    plat::Options options;
};

TEST_F(HeadlessEngine, RunsTheHooksInFrameOrder) {
    options.frames = 2;
    int builds = 0;
    const int code = plat::RunEngine(options, [&](plat::Scene& scene) {
        ++builds;
        auto* game = scene.CreateObject("игра")->AddComponent<Recorder>("game.");
        auto* client = scene.CreateObject("клиент")->AddComponent<Recorder>("client.");
        client->order = -100;
        client->routineAt = 1;
        client->advance = 0.05;  // the second frame is 50 ms long
        (void)game;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(builds, 1);
    const std::vector<std::string> expected = {
        // Frame 1: one fixed step's length.
        "client.start", "game.start", "client.fixed@20", "game.fixed@20", "client.update", "game.update",
        "client.late", "game.late", "client.gui", "game.gui",
        // Frame 2: 50 ms → two steps on the fixed grid, 10 ms carried; the routine resumes after Update.
        "client.fixed@40", "game.fixed@40", "client.fixed@60", "game.fixed@60", "client.update",
        "game.update", "routine", "client.late", "game.late", "client.gui", "game.gui",
        // Quit.
        "client.quit", "game.quit"};
    EXPECT_EQ(Trace(), expected);
}

TEST_F(HeadlessEngine, RestartRebuildsTheSceneWithFreshGameTime) {
    options.frames = 3;
    int builds = 0;
    plat::RunEngine(options, [&](plat::Scene& scene) {
        ++builds;
        auto* r = scene.CreateObject("r")->AddComponent<Recorder>(std::to_string(builds) + ".");
        if (builds == 1) r->restartAt = 1;
        r->advance = 0.1;
    });
    EXPECT_EQ(builds, 2);
    // The first scene ran one frame, the rebuilt one the other two from game time 0 (its first fixed
    // step is again at 20 ms); only the live scene hears quit.
    const std::vector<std::string> expected = {
        "1.start",     "1.fixed@20", "1.update",    "1.late",      "1.gui",       "2.start",
        "2.fixed@20",  "2.fixed@40", "2.fixed@60",  "2.fixed@80",  "2.fixed@100", "2.update",
        "2.late",      "2.gui",      "2.fixed@120", "2.fixed@140", "2.fixed@160", "2.fixed@180",
        "2.fixed@200", "2.update",   "2.late",      "2.gui",       "2.quit"};
    EXPECT_EQ(Trace(), expected);
}

TEST_F(HeadlessEngine, AheadJobRunsOffTheMainThreadAndEndsBeforeTheBuild) {
    options.frames = 1;
    std::atomic<bool> done{false};
    std::thread::id aheadThread;
    bool doneAtBuild = false;
    plat::RunEngine(
        options, [&](plat::Scene&) { doneAtBuild = done.load(); },
        [&] {
            aheadThread = std::this_thread::get_id();
            std::this_thread::sleep_for(std::chrono::milliseconds(30));  // longer than the headless init
            done = true;
        });
    EXPECT_TRUE(doneAtBuild);
    EXPECT_NE(aheadThread, std::this_thread::get_id());

    // A failing job is a log line; the game still starts.
    std::vector<std::string> errors;
    plat::log::SetSink([&](plat::log::Level level, const std::string& line) {
        if (level == plat::log::Level::Error) errors.push_back(line);
    });
    int builds = 0;
    const int code = plat::RunEngine(
        options, [&](plat::Scene&) { ++builds; }, [] { throw std::runtime_error("нет файла"); });
    plat::log::SetSink(nullptr);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(builds, 1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("нет файла"), std::string::npos) << errors[0];
}

TEST_F(HeadlessEngine, QuitRequestEndsTheLoop) {
    options.frames = -1;
    plat::RunEngine(
        options, [](plat::Scene& scene) { scene.CreateObject("r")->AddComponent<Recorder>("")->quitAt = 3; });
    int updates = 0;
    for (const auto& t : Trace()) updates += t == "update";
    EXPECT_EQ(updates, 3);
    EXPECT_EQ(Trace().back(), "quit");
}

TEST_F(HeadlessEngine, ZeroFramesBuildsButRunsNothing) {
    options.frames = 0;
    int builds = 0;
    EXPECT_EQ(plat::RunEngine(options,
                              [&](plat::Scene& scene) {
                                  ++builds;
                                  scene.CreateObject("r")->AddComponent<Recorder>("");
                              }),
              0);
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(Trace(), std::vector<std::string>{"quit"});
}

// Records what the engine reports of the previous frame.
class CostProbe : public plat::Behaviour {
  public:
    explicit CostProbe(std::vector<plat::FrameCost>& seen) : seen_(seen) {}
    void Update() override { seen_.push_back(Time::LastFrameCost()); }

  private:
    std::vector<plat::FrameCost>& seen_;
};

TEST_F(HeadlessEngine, ReportsThePacingOfTheLastFrameAndNoVSyncHeadless) {
    Time::SetManual(false);
    const bool vsync = Time::VSync();
    const int rate = Time::TargetFrameRate();
    Time::SetVSync(true);  // asked for, but there is no display to wait for
    Time::SetTargetFrameRate(100);
    Time::SetLastFrameCost({1, 1, 1, true});
    options.frames = 6;
    std::vector<plat::FrameCost> seen;
    const double start = plat::detail::RealSeconds();
    plat::RunEngine(options,
                    [&](plat::Scene& scene) { scene.CreateObject("p")->AddComponent<CostProbe>(seen); });
    const double tookMs = (plat::detail::RealSeconds() - start) * 1000;
    Time::SetVSync(vsync);
    Time::SetTargetFrameRate(rate);

    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[0].renderMs, 0);  // no earlier frame in this run, whatever a past run left
    EXPECT_FALSE(seen[0].vsync);
    double waited = 0;
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_FALSE(seen[i].vsync) << i;
        EXPECT_GE(seen[i].renderMs, 0);
        EXPECT_GE(seen[i].presentMs, 0);
        EXPECT_GE(seen[i].waitMs, 0);
        waited += seen[i].waitMs;
    }
    // Five waits on a 10 ms grid: the run lasts at least 50 ms, and the waits are part of it.
    EXPECT_GE(tookMs, 50 - 0.01);
    EXPECT_LE(waited, tookMs);
    EXPECT_GT(waited, 0);
}

TEST_F(HeadlessEngine, ScreenshotIsAPngOfTheScreenSize) {
    options.frames = 2;
    options.screenshot = tmp / "shot.png";
    ASSERT_EQ(plat::RunEngine(options, [](plat::Scene&) {}), 0);
    std::ifstream in(options.screenshot, std::ios::binary);
    std::string head(24, '\0');
    ASSERT_TRUE(in.read(head.data(), 24));
    EXPECT_EQ(head.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    auto be32 = [&](size_t at) {
        return (uint32_t(uint8_t(head[at])) << 24) | (uint32_t(uint8_t(head[at + 1])) << 16) |
               (uint32_t(uint8_t(head[at + 2])) << 8) | uint32_t(uint8_t(head[at + 3]));
    };
    EXPECT_EQ(be32(16), 320u);  // IHDR width
    EXPECT_EQ(be32(20), 200u);  // IHDR height
}

TEST_F(HeadlessEngine, FailedScreenshotGivesExitCodeOne) {
    options.frames = 1;
    options.screenshot = tmp / "no/such/folder/shot.png";
    EXPECT_EQ(plat::RunEngine(options, [](plat::Scene&) {}), 1);
}

TEST_F(HeadlessEngine, UnusableDataFolderGivesExitCodeTwo) {
    std::ofstream(tmp / "file") << "x";
    options.dataDir = tmp / "file/data";
    options.frames = 1;
    int builds = 0;
    EXPECT_EQ(plat::RunEngine(options, [&](plat::Scene&) { ++builds; }), 2);
    EXPECT_EQ(builds, 0);
}

}  // namespace
