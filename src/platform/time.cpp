#include "platform/time.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "platform/engine_detail.h"

namespace plat {

namespace {

// Taken during static initialisation, as close to the process start as we get.
const std::chrono::steady_clock::time_point g_processStart = std::chrono::steady_clock::now();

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
};

Clocks& C() {
    static Clocks c;
    return c;
}

}  // namespace

namespace detail {

double RealSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - g_processStart).count();
}

double ClockNow() {
    return C().manual ? C().manualNow : RealSeconds();
}

void SleepUntil(double deadline) {
    constexpr double kSpin = 0.0015;
    for (;;) {
        const double left = deadline - RealSeconds();
        if (left <= 0) return;
        if (left > kSpin) {
            std::this_thread::sleep_for(std::chrono::duration<double>(left - kSpin));
        } else {
            std::this_thread::yield();
        }
    }
}

void FramePacer::Wait(double rate) {
    if (!(rate > 0)) {
        deadline_ = -1;
        return;
    }
    const double period = 1.0 / rate;
    const double now = RealSeconds();
    deadline_ = deadline_ < 0 ? now + period : deadline_ + period;
    if (now >= deadline_) {
        if (now - deadline_ > period) deadline_ = now;  // far behind: start a new grid from here
        return;
    }
    SleepUntil(deadline_);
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
