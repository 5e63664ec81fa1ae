#pragma once
// Engine internals shared by the loop, the back ends and their tests: the real clock, frame pacing,
// the SDL key table and the primary-touch tracker. Game code never includes this.
#include <glm/vec2.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/input.h"

namespace plat::detail {

// ---- clocks and pacing ---------------------------------------------------------------------------
double RealSeconds();  // steady clock, seconds since the process started
double ClockNow();     // RealSeconds, or the manual clock while Time is manual

// Sleeps until RealSeconds() reaches deadline on an absolute timer, waking a little early and
// spinning the last few tens of microseconds (at most 0.3 ms), because a sleeper wakes late by the
// kernel's timer slack and scheduling latency. Never returns before the deadline.
void SleepUntil(double deadline);

// Holds frames to a steady rate on a grid of 1/rate periods, so the average rate is exact. A frame
// that falls more than a period behind restarts the grid instead of rushing to catch up.
class FramePacer {
  public:
    void Wait(double rate);  // rate <= 0: no wait
    // The deadline to sleep to after a frame ending at now (RealSeconds), or -1: no wait.
    double NextDeadline(double now, double rate);

  private:
    double deadline_ = -1;
    double period_ = 0;
};

// App flags of a previous run in the same process (tests run the engine more than once).
void ResetAppFlags();

// The session bus address given when there is none: the D-Bus libraries then fail at once, where they
// would fork a bus launcher (SDL connects at its start). A fork from a threaded process can hang in the
// child under a sanitizer's allocator, and elsewhere each run would leave a stray bus daemon behind.
inline constexpr char kNoSessionBus[] = "disabled:";
// Sets kNoSessionBus when no session bus is known (neither the address nor the user's bus socket).
// Changes the environment: call before any thread starts. true when it did.
bool KeepSessionBusFromAutolaunch();

// ---- input ---------------------------------------------------------------------------------------
// SDL keycode (SDL_Keycode) → our key; Key::None for keys the game does not use.
Key KeyFromSdl(int32_t sdlKeycode);
// Our key → its SDL keycode (SDLK_UNKNOWN, 0, for Key::None).
int32_t SdlFromKey(Key k);
// An SDL key name ("Up", "Return", "F1", "E"; any case) → our key; Key::None when SDL does not know
// the name or the game does not use the key.
Key KeyFromName(const std::string& name);

// What an input script did to this frame's input, for a back end whose GUI reads its own events
// rather than the input snapshot (the SDL one): the pointer it placed, the keys it changed.
// The typed text is InputState::text when textFromScript is set.
struct ScriptedFrame {
    bool pointer = false;    // the script holds the pointer (until the real mouse moves)
    glm::vec2 pointerPx{0};  // pixels, origin top-left
    bool leftHeld = false;   // the script holds the left button
    bool leftPressed = false, leftReleased = false;  // this frame's changes of it
    struct KeyChange {
        Key key;
        bool down;
    };
    std::array<KeyChange, 16> keys{};
    int keyCount = 0;  // this frame's changes
    float wheel = 0;   // this frame's wheel (y > 0: away from the player)
    bool textFromScript = false;
    void NewFrame() {
        keyCount = 0;
        leftPressed = leftReleased = false;
        wheel = 0;
        textFromScript = false;
    }
};
ScriptedFrame& Scripted();

// SDL mouse button (1 left, 2 middle, 3 right) → 0 left, 1 right, 2 middle; -1 for the others.
int MouseButtonFromSdl(int sdlButton);

// Follows the primary touch from finger events (and, with --touch, from the left mouse button).
// The first finger down becomes the primary touch; when it lifts while others stay down, the oldest
// of them takes over in the next frame. A tap that begins and ends within one frame still shows
// Began in that frame and Ended in the next, so game code sees both phases.
class TouchTracker {
  public:
    // At the start of the frame's events, after InputState::NewFrame.
    void BeginFrame(InputState& in);
    void Down(InputState& in, int64_t finger, glm::vec2 pixels);
    void Move(InputState& in, int64_t finger, glm::vec2 pixels);
    void Up(InputState& in, int64_t finger, glm::vec2 pixels);
    // Focus lost: every finger is gone, the primary touch is canceled.
    void CancelAll(InputState& in);
    int fingers() const { return static_cast<int>(fingers_.size()); }

  private:
    struct Finger {
        int64_t id;
        glm::vec2 pos;
    };
    void Count(InputState& in) const;
    std::vector<Finger> fingers_;  // down now, oldest first
    bool primary_ = false;         // fingers_ holds the primary touch
    int64_t primaryId_ = 0;
    bool endPending_ = false;  // the primary began and ended in one frame: end it in the next
    glm::vec2 endPos_{0};
    bool endedThisFrame_ = false;
};

}  // namespace plat::detail
