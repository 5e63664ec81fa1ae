#include "platform/time.h"

#include <time.h>

#include <algorithm>
#include <cmath>

#include "platform/engine_detail.h"

namespace plat {

namespace {

// The monotonic clock in nanoseconds, the one clock_nanosleep waits on.
int64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Taken during static initialisation, as close to the process start as we get.
const int64_t g_processStartNs = MonotonicNs();

// Frame pacing wakes a little before the deadline and spins the rest, because the kernel wakes a
// sleeper late by its timer slack and the scheduler's latency (typically 50–150 µs). The wake-up
// margin follows the measured lateness, so the spin stays a few tens of microseconds.
constexpr double kSpinGuard = 30e-6;  // spun beyond the expected lateness
constexpr double kMaxMargin = 300e-6;
constexpr double kLateWeight = 0.1;  // of each new measurement in the running estimate

struct WakeLateness {
    double estimate = 100e-6;
};

WakeLateness& Lateness() {
    static WakeLateness l;
    return l;
}

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// A frame longer than this (a stall, a dragged window, a debugger stop) advances game time by this
// much only, so visuals that step with deltaTime do not jump; the unscaled clock keeps real time.
constexpr float kMaxDeltaTime = 1.0f / 3.0f;

struct Clocks {
    double time = 0;  // game time since the scene started, double so it stays exact over long runs
    float deltaTime = 0;
    float unscaledDeltaTime = 0;
    float fixedTime = 0;
    uint64_t frameCount = 0;
    bool vsync = true;
    int targetFrameRate = -1;
    bool manual = false;
    double manualNow = 0;
    FrameCost lastFrame;
};

Clocks& C() {
    static Clocks c;
    return c;
}

}  // namespace

namespace detail {

double RealSeconds() {
    return static_cast<double>(MonotonicNs() - g_processStartNs) * 1e-9;
}

double ClockNow() {
    return C().manual ? C().manualNow : RealSeconds();
}

void SleepUntil(double deadline) {
    if (!std::isfinite(deadline)) return;
    WakeLateness& late = Lateness();
    for (;;) {
        const double now = RealSeconds();
        const double left = deadline - now;
        if (left <= 0) return;
        const double margin = std::min(late.estimate + kSpinGuard, kMaxMargin);
        if (left <= margin) {
            while (RealSeconds() < deadline) CpuRelax();
            return;
        }
        // An absolute wake-up: a sleep cut short by a signal resumes towards the same moment.
        const double wake = deadline - margin;
        const int64_t wakeNs = g_processStartNs + static_cast<int64_t>(wake * 1e9);
        timespec ts{};
        ts.tv_sec = static_cast<time_t>(wakeNs / 1000000000);
        ts.tv_nsec = static_cast<long>(wakeNs % 1000000000);
        if (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) continue;
        // A preempted wake-up (a busy machine) counts as the longest margin only, so one stall does
        // not turn the next frames into long spins.
        const double measured = std::clamp(RealSeconds() - wake, 0.0, kMaxMargin);
        late.estimate += (measured - late.estimate) * kLateWeight;
    }
}

double FramePacer::NextDeadline(double now, double rate) {
    if (!(rate > 0) || !std::isfinite(rate)) {
        deadline_ = -1;
        return -1;
    }
    const double period = 1.0 / rate;
    // A fixed grid: each deadline is the previous one plus a period, so waking late never drifts
    // the rate. A new or changed rate starts its grid from now.
    deadline_ = deadline_ < 0 || period != period_ ? now + period : deadline_ + period;
    period_ = period;
    if (now < deadline_) return deadline_;
    // Behind by more than a period (a stall, a slow frame): a new grid from here rather than a
    // burst of unpaced frames to catch up.
    if (now - deadline_ > period) deadline_ = now;
    return -1;
}

void FramePacer::Wait(double rate) {
    const double deadline = NextDeadline(RealSeconds(), rate);
    if (deadline >= 0) SleepUntil(deadline);
}

}  // namespace detail

float Time::time() {
    return static_cast<float>(C().time);
}
float Time::deltaTime() {
    return C().deltaTime;
}
float Time::unscaledTime() {
    return static_cast<float>(detail::ClockNow());
}
float Time::unscaledDeltaTime() {
    return C().unscaledDeltaTime;
}
float Time::fixedTime() {
    return C().fixedTime;
}
uint64_t Time::frameCount() {
    return C().frameCount;
}

void Time::SetVSync(bool on) {
    C().vsync = on;
}
bool Time::VSync() {
    return C().vsync;
}
void Time::SetTargetFrameRate(int fps) {
    C().targetFrameRate = fps;
}
int Time::TargetFrameRate() {
    return C().targetFrameRate;
}
const FrameCost& Time::LastFrameCost() {
    return C().lastFrame;
}
void Time::SetLastFrameCost(const FrameCost& cost) {
    C().lastFrame = cost;
}

void Time::BeginFrame(double unscaledNow, float dt) {
    Clocks& c = C();
    if (!(dt > 0) || !std::isfinite(dt)) dt = 0;  // a clock that went backwards or a bad value
    // A test may drive frames through here alone: the manual clock follows the frame's time.
    if (c.manual && unscaledNow > c.manualNow) c.manualNow = unscaledNow;
    c.unscaledDeltaTime = dt;
    c.deltaTime = std::min(dt, kMaxDeltaTime);
    c.time += c.deltaTime;
    ++c.frameCount;
}

void Time::SetFixedTime(float t) {
    C().fixedTime = t;
}

void Time::ResetScene() {
    Clocks& c = C();
    c.time = 0;
    c.deltaTime = 0;
    c.fixedTime = 0;
}

void Time::SetManual(bool manual) {
    Clocks& c = C();
    if (manual && !c.manual) c.manualNow = 0;  // every test starts from the same clock
    c.manual = manual;
}

bool Time::Manual() {
    return C().manual;
}

void Time::AdvanceManual(double seconds) {
    if (seconds > 0) C().manualNow += seconds;
}

double Time::ManualNow() {
    return C().manualNow;
}

}  // namespace plat
