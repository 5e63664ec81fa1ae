#pragma once
// Clocks and frame-rate control. The engine loop advances them; a test may drive them by hand.
#include <cstdint>

namespace plat {

// What the engine spent on the last finished frame outside the game's hooks, for the frame meter.
struct FrameCost {
    double renderMs = 0;    // drawing the scene and the interface
    double presentMs = 0;   // the buffer swap, any wait for the display included
    double waitMs = 0;      // frame-rate pacing after the frame
    bool vsync = false;     // the swap really waits for vertical sync (what the driver reports)
    int drawCalls = 0;      // the scene's draw calls (the interface's not counted)
    int64_t triangles = 0;  // the scene's triangles drawn (an instanced call's times its instances)
};

struct Time {
    static constexpr float kFixedStep = 0.02f;

    static float time();               // game time, seconds since the scene started (scaled, paused never)
    static float deltaTime();          // game time of this frame
    static float unscaledTime();       // real seconds since the process started
    static float unscaledDeltaTime();  // real seconds of this frame
    static float fixedDeltaTime() { return kFixedStep; }
    static float fixedTime();  // game time of the last fixed step
    static uint64_t frameCount();

    // Frame-rate policy: vertical sync, and a target rate (<= 0: unlimited).
    static void SetVSync(bool on);
    static bool VSync();
    static void SetTargetFrameRate(int fps);
    static int TargetFrameRate();
    // The previous frame's engine costs; set by the loop once the frame and its pacing are done.
    static const FrameCost& LastFrameCost();
    static void SetLastFrameCost(const FrameCost& cost);

    // Driven by the engine loop (and by tests).
    static void BeginFrame(double unscaledNow, float dt);
    static void SetFixedTime(float t);
    static void ResetScene();  // game time restarts with a fresh scene
    // Tests: replace the real clock with a manual one. While manual, unscaledNow comes from here.
    static void SetManual(bool manual);
    static bool Manual();
    static void AdvanceManual(double seconds);
    static double ManualNow();
};

}  // namespace plat
