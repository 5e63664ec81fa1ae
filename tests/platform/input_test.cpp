/*
 * Checks input handling from plain state up to real SDL events. The first tests fill an InputState
 * by hand and see what NewFrame ages and what the static Input queries read from it. The touch
 * tests drive a TouchTracker frame by frame through TouchRig, and the SdlEvents fixture pushes
 * made-up SDL events through a real back end into the same InputState. In all of them a frame
 * begins with NewFrame, and events come after it, so flags that last one frame are cleared before
 * new ones are set. Input::State and Screen are shared by the whole process, so tests that change
 * them put values back.
 */
#include "platform/input.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/engine_detail.h"

namespace {

using plat::InputState;
using plat::Key;
using plat::TouchPhase;
using plat::detail::TouchTracker;

// The down and held arrays are indexed by the key's own numeric value, so a plain cast is the
// whole lookup.
size_t I(Key k) {
    return static_cast<size_t>(k);
}

// The table pairs each SDL keycode with the key it must become. The entry written as 57 is the
// character code of '9', so digits keep their ASCII value just as letters do. Keys outside the
// game's set must come back as None, not as some neighbouring value.
TEST(KeyMapping, SdlKeycodesToGameKeys) {
    const struct {
        SDL_Keycode sdl;
        Key key;
    } cases[] = {
        {SDLK_a, Key::A},
        {SDLK_d, Key::D},
        {SDLK_e, Key::E},
        {SDLK_m, Key::M},
        {SDLK_z, Key::Z},
        {SDLK_0, Key::Alpha0},
        {SDLK_9, static_cast<Key>(57)},
        {SDLK_UP, Key::UpArrow},
        {SDLK_DOWN, Key::DownArrow},
        {SDLK_LEFT, Key::LeftArrow},
        {SDLK_RIGHT, Key::RightArrow},
        {SDLK_F1, Key::F1},
        {SDLK_F3, Key::F3},
        {SDLK_F4, Key::F4},
        {SDLK_F6, Key::F6},
        {SDLK_RETURN, Key::Return},
        {SDLK_KP_ENTER, Key::KeypadEnter},
        {SDLK_ESCAPE, Key::Escape},
        {SDLK_SPACE, Key::Space},
        {SDLK_BACKSPACE, Key::Backspace},
        {SDLK_TAB, Key::Tab},
        {SDLK_DELETE, Key::Delete},
        {SDLK_LSHIFT, Key::LeftShift},
        {SDLK_RSHIFT, Key::RightShift},
        {SDLK_LCTRL, Key::LeftControl},
        {SDLK_RCTRL, Key::RightControl},
        // Keys the game does not use.
        {SDLK_F7, Key::None},
        {SDLK_LALT, Key::None},
        {SDLK_CAPSLOCK, Key::None},
        {SDLK_KP_1, Key::None},
        {SDLK_PAGEUP, Key::None},
        {SDLK_UNKNOWN, Key::None},
    };
    // EXPECT lets the loop go on after a mismatch, and the SDL key name in the message tells which
    // row failed.
    for (const auto& c : cases) {
        EXPECT_EQ(plat::detail::KeyFromSdl(c.sdl), c.key) << SDL_GetKeyName(c.sdl);
    }
    // The game's codes are the classic ones: letters are their lower-case ASCII.
    EXPECT_EQ(static_cast<int>(plat::detail::KeyFromSdl(SDLK_b)), 'b');
}

// SDL numbers the buttons left 1, middle 2, right 3, while the game wants left 0, right 1, middle
// 2. Subtracting one would therefore swap right and middle. Buttons beyond these three give -1,
// which must not be used as an index.
TEST(KeyMapping, MouseButtons) {
    EXPECT_EQ(plat::detail::MouseButtonFromSdl(SDL_BUTTON_LEFT), 0);
    EXPECT_EQ(plat::detail::MouseButtonFromSdl(SDL_BUTTON_RIGHT), 1);
    EXPECT_EQ(plat::detail::MouseButtonFromSdl(SDL_BUTTON_MIDDLE), 2);
    EXPECT_EQ(plat::detail::MouseButtonFromSdl(SDL_BUTTON_X1), -1);
}

// Separates state that lasts from state that belongs to one frame. Held flags and the pointer
// position survive NewFrame; down and up flags, mouse motion and scroll are cleared, or one press
// would be seen again in the next frame.
TEST(InputStateTest, NewFrameClearsThisFrameButKeepsWhatIsHeld) {
    InputState s;
    s.down[I(Key::Space)] = s.held[I(Key::Space)] = true;
    s.held[I(Key::A)] = true;
    s.mouseDown[1] = s.mouseHeld[1] = true;
    s.mouseUp[0] = true;
    s.mousePosition = {100, 50};
    s.mouseMotion = {3, -4};
    s.scrollDelta = {0, 1};
    s.NewFrame();
    EXPECT_FALSE(s.down[I(Key::Space)]);
    EXPECT_TRUE(s.held[I(Key::Space)]);
    EXPECT_TRUE(s.held[I(Key::A)]);
    EXPECT_FALSE(s.mouseDown[1]);
    EXPECT_TRUE(s.mouseHeld[1]);
    EXPECT_FALSE(s.mouseUp[0]);
    EXPECT_EQ(s.mousePosition, glm::vec2(100, 50));
    EXPECT_EQ(s.mouseMotion, glm::vec2(0));
    EXPECT_EQ(s.scrollDelta, glm::vec2(0));
}

// A touch ages by phase: Began turns into Stationary and its delta goes to zero, while the count
// stays 1. An Ended touch instead drops the count to 0.
TEST(InputStateTest, NewFrameAgesTheTouch) {
    InputState s;
    s.touchCount = 1;
    s.primaryTouch.phase = TouchPhase::Began;
    s.primaryTouch.deltaPosition = {5, 5};
    s.NewFrame();
    EXPECT_EQ(s.touchCount, 1);
    EXPECT_EQ(s.primaryTouch.phase, TouchPhase::Stationary);
    EXPECT_EQ(s.primaryTouch.deltaPosition, glm::vec2(0));
    s.primaryTouch.phase = TouchPhase::Ended;
    s.NewFrame();
    EXPECT_EQ(s.touchCount, 0);  // an ended touch is shown for one frame only
}

// Works on the process-wide snapshot, so the old value is copied first and written back at the
// end. The checks are EXPECT, not ASSERT, so a failed one doesn't skip that write.
TEST(InputStatics, ReadTheSnapshotAndRefuseOutOfRange) {
    InputState saved = plat::Input::State();
    // This must be a reference; filling a copy would leave the state that the queries read
    // unchanged.
    auto& s = plat::Input::State();
    s = InputState{};
    s.held[I(Key::LeftArrow)] = true;
    s.down[I(Key::F3)] = true;
    s.mouseUp[2] = true;
    EXPECT_TRUE(plat::Input::GetKey(Key::LeftArrow));
    EXPECT_FALSE(plat::Input::GetKeyDown(Key::LeftArrow));
    EXPECT_TRUE(plat::Input::GetKeyDown(Key::F3));
    EXPECT_TRUE(plat::Input::GetMouseButtonUp(2));
    // Bounds on both sides: Count is out of range, -5 is below the first key, and 3 is the first
    // value past mouse buttons 0 to 2. Each must answer false without reading the arrays.
    EXPECT_FALSE(plat::Input::GetKey(Key::Count));
    EXPECT_FALSE(plat::Input::GetKey(static_cast<Key>(-5)));
    EXPECT_FALSE(plat::Input::GetMouseButton(3));
    EXPECT_FALSE(plat::Input::GetMouseButtonDown(-1));
    // No touch: GetTouch gives a neutral value, not the stale last touch.
    s.primaryTouch.position = {10, 10};
    EXPECT_EQ(plat::Input::GetTouch(0).position, glm::vec2(0));
    s = saved;
}

// The tracker with the per-frame aging the engine does, frame by frame.
struct TouchRig {
    InputState in;
    TouchTracker t;
    // Order matters. NewFrame ages the touch first, then BeginFrame may put a postponed phase in
    // its place. The other way round, a fresh Began would age to Stationary and a postponed Ended
    // would vanish before anyone saw it.
    void Frame() {
        in.NewFrame();
        t.BeginFrame(in);
    }
};

TEST(TouchTrackerTest, DragGoesThroughEveryPhase) {
    TouchRig r;
    r.Frame();
    r.t.Down(r.in, 7, {10, 20});
    EXPECT_EQ(r.in.touchCount, 1);
    EXPECT_EQ(r.in.primaryTouch.phase, TouchPhase::Began);
    EXPECT_EQ(r.in.primaryTouch.position, glm::vec2(10, 20));
    r.Frame();
    EXPECT_EQ(r.in.primaryTouch.phase, TouchPhase::Stationary);
    r.t.Move(r.in, 7, {15, 20});
    r.t.Move(r.in, 7, {18, 24});
    EXPECT_EQ(r.in.primaryTouch.phase, TouchPhase::Moved);
    // The delta adds up over the frame: (5, 0) and then (3, 4) make (8, 4), the whole way from
    // (10, 20) to (18, 24).
    EXPECT_EQ(r.in.primaryTouch.deltaPosition, glm::vec2(8, 4));  // both moves of the frame
    r.Frame();
    r.t.Up(r.in, 7, {18, 24});
    EXPECT_EQ(r.in.primaryTouch.phase, TouchPhase::Ended);
    EXPECT_EQ(r.in.touchCount, 1);
    r.Frame();
    EXPECT_EQ(r.in.touchCount, 0);
}

// Code that looks once a frame would miss a tap that starts and ends between two looks. The
// tracker shows Began now and keeps the release, with its position (31, 40), for the next frame.
TEST(TouchTrackerTest, TapWithinOneFrameShowsBeganThenEnded) {
    TouchRig r;
    r.Frame();
    r.t.Down(r.in, 1, {30, 40});
    r.t.Up(r.in, 1, {31, 40});
    EXPECT_EQ(r.in.touchCount, 1);
    EXPECT_EQ(r.in.primaryTouch.phase, TouchPhase::Began);
    r.Frame();
    EXPECT_EQ(r.in.touchCount, 1);
    EXPECT_EQ(r.in.primaryTouch.phase, TouchPhase::Ended);
    EXPECT_EQ(r.in.primaryTouch.position, glm::vec2(31, 40));
    r.Frame();
    EXPECT_EQ(r.in.touchCount, 0);
}

// The first finger down is the primary. The second is counted and followed but stays out of
// primaryTouch until the first has shown its Ended frame. It then appears as a new touch with
// Began, although it has been down for a while.
TEST(TouchTrackerTest, AnotherFingerTakesOverWhenThePrimaryLifts) {
    TouchRig r;
    r.Frame();
    r.t.Down(r.in, 1, {10, 10});
    r.t.Down(r.in, 2, {50, 50});
    EXPECT_EQ(r.in.touchCount, 2);
    EXPECT_EQ(r.in.primaryTouch.fingerId, 1);
    r.Frame();
    r.t.Move(r.in, 2, {60, 50});  // not the primary: no effect on it
    EXPECT_EQ(r.in.primaryTouch.position, glm::vec2(10, 10));
    r.t.Up(r.in, 1, {10, 10});
    EXPECT_EQ(r.in.primaryTouch.phase, TouchPhase::Ended);
    r.Frame();
    EXPECT_EQ(r.in.touchCount, 1);
    EXPECT_EQ(r.in.primaryTouch.fingerId, 2);
    EXPECT_EQ(r.in.primaryTouch.phase, TouchPhase::Began);
    // The move to (60, 50) was made while finger 2 was in the background, so the tracker has to
    // remember positions of fingers that aren't primary.
    EXPECT_EQ(r.in.primaryTouch.position, glm::vec2(60, 50));
}

// A cancelled touch, like an ended one, stays visible with count 1 for one frame and is then gone.
TEST(TouchTrackerTest, FocusLossCancelsTheTouch) {
    TouchRig r;
    r.Frame();
    r.t.Down(r.in, 3, {1, 1});
    r.Frame();
    r.t.CancelAll(r.in);
    EXPECT_EQ(r.in.primaryTouch.phase, TouchPhase::Canceled);
    EXPECT_EQ(r.in.touchCount, 1);
    r.Frame();
    EXPECT_EQ(r.in.touchCount, 0);
    r.t.Up(r.in, 3, {1, 1});  // the finger's late release is ignored
    EXPECT_EQ(r.in.touchCount, 0);
}

// Unknown stays unknown: the screen classifier counts it as 160 per inch, which a made-up 96
// would hide (a 390 × 844 touch screen is a phone at 160, a tablet at 96).
TEST(ScreenTest, UnknownDensityIsReportedAsUnknown) {
    // Zero and a negative number both mean that no density is known; width and height are kept
    // regardless.
    for (float reported : {0.0f, -5.0f}) {
        plat::Screen::Set(390, 844, reported);
        EXPECT_EQ(plat::Screen::width(), 390);
        EXPECT_EQ(plat::Screen::height(), 844);
        EXPECT_FLOAT_EQ(plat::Screen::dpi(), 0);
    }
    // Screen is static, so later tests would otherwise see the 390 by 844 size and the unknown
    // density.
    plat::Screen::Set(1280, 800, 96);
}

}  // namespace

// ---- the SDL back end's event translation, on SDL's offscreen video driver -------------------------

class SdlEvents : public ::testing::Test {
  protected:
    // The driver variable has to be set before Init, because SDL reads it when its video part
    // starts.
    void SetUp() override {
        const char* old = std::getenv("SDL_VIDEODRIVER");
        // The value is copied into a string, since the pointer from getenv may stop being valid
        // after setenv.
        savedDriver_ = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        options_.width = 400;
        options_.height = 300;
        options_.touch = true;
        backend_ = plat::MakeSdlBackend();
        std::string error;
        // Skipping leaves SetUp here, but TearDown still runs and restores the environment.
        // Shutdown is then called on a back end whose Init failed.
        if (!backend_->Init(options_, error)) GTEST_SKIP() << "no offscreen GL here: " << error;
        in_ = InputState{};
    }
    void TearDown() override {
        if (backend_) backend_->Shutdown();
        plat::Screen::Set(1280, 800, 96);
        // An empty optional means the variable was not set at all, which differs from set to an
        // empty string, so it is removed again.
        if (savedDriver_) {
            setenv("SDL_VIDEODRIVER", savedDriver_->c_str(), 1);
        } else {
            unsetenv("SDL_VIDEODRIVER");
        }
    }
    // One frame with the given events.
    plat::FrameEvents Frame(std::vector<SDL_Event> events) {
        // Follows the order of a frame: age the state, queue the events, then poll. SDL_PushEvent
        // copies each event, so the local vector needn't outlive the call.
        in_.NewFrame();
        for (auto& e : events) SDL_PushEvent(&e);
        plat::FrameEvents ev;
        backend_->PollEvents(in_, ev);
        return ev;
    }
    // SDL_Event is a union, so it is zeroed first and then only the fields of the key member are
    // filled.
    static SDL_Event KeyEv(Uint32 type, SDL_Keycode sym, bool repeat = false) {
        SDL_Event e{};
        e.type = type;
        e.key.type = type;
        e.key.keysym.sym = sym;
        e.key.repeat = repeat ? 1 : 0;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        return e;
    }
    // The coordinates are SDL window coordinates, with y counted down from the top edge.
    static SDL_Event ButtonEv(Uint32 type, Uint8 button, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.type = type;
        e.button.button = button;
        e.button.x = x;
        e.button.y = y;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        return e;
    }
    static SDL_Event WindowEv(Uint8 event) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = event;
        return e;
    }

    std::optional<std::string> savedDriver_;
    plat::Options options_;
    std::unique_ptr<plat::Backend> backend_;
    InputState in_;
};

TEST_F(SdlEvents, KeysArePressedOnceAndHeldUntilReleased) {
    Frame({KeyEv(SDL_KEYDOWN, SDLK_e)});
    EXPECT_TRUE(in_.down[I(Key::E)]);
    EXPECT_TRUE(in_.held[I(Key::E)]);
    // The repeat flag marks an event that the system sends while a key stays down. It must not
    // count as a new press, yet the key remains held.
    Frame({KeyEv(SDL_KEYDOWN, SDLK_e, true)});  // auto-repeat
    EXPECT_FALSE(in_.down[I(Key::E)]);
    EXPECT_TRUE(in_.held[I(Key::E)]);
    Frame({KeyEv(SDL_KEYUP, SDLK_e)});
    EXPECT_FALSE(in_.held[I(Key::E)]);
    // Pressed and released within one frame still counts as a press.
    Frame({KeyEv(SDL_KEYDOWN, SDLK_SPACE), KeyEv(SDL_KEYUP, SDLK_SPACE)});
    EXPECT_TRUE(in_.down[I(Key::Space)]);
    EXPECT_FALSE(in_.held[I(Key::Space)]);
}

TEST_F(SdlEvents, MouseIsInPixelsFromTheBottomLeftAndLeftButtonIsTheTouch) {
    Frame({ButtonEv(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 50)});
    EXPECT_TRUE(in_.mouseDown[0]);
    EXPECT_TRUE(in_.mouseHeld[0]);
    const float h = static_cast<float>(plat::Screen::height());
    // The window is 300 high, so the click lies 50/300 of the height below the top. With h = 300
    // the result is 250 from the bottom; the factor h / 300 covers a drawable with more pixels
    // than the window has units.
    EXPECT_EQ(in_.mousePosition.y, h - 50 * h / 300);
    EXPECT_TRUE(in_.touchSupported);
    EXPECT_EQ(in_.touchCount, 1);
    EXPECT_EQ(in_.primaryTouch.phase, TouchPhase::Began);
    EXPECT_EQ(in_.primaryTouch.position, in_.mousePosition);
    Frame({ButtonEv(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 100, 50)});
    EXPECT_TRUE(in_.mouseUp[0]);
    EXPECT_FALSE(in_.mouseHeld[0]);
    EXPECT_EQ(in_.primaryTouch.phase, TouchPhase::Ended);
    Frame({ButtonEv(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 10, 10)});
    EXPECT_TRUE(in_.mouseDown[1]);
    EXPECT_EQ(in_.touchCount, 0);  // only the left button is the finger
}

TEST_F(SdlEvents, FocusLossReleasesEverythingHeld) {
    Frame({KeyEv(SDL_KEYDOWN, SDLK_LEFT), ButtonEv(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 5)});
    // The key and button were pressed in the frame before and get no release events, so the focus
    // loss alone must clear them. Both focus events share one frame to show that their order
    // decides the result.
    const auto ev = Frame({WindowEv(SDL_WINDOWEVENT_FOCUS_GAINED), WindowEv(SDL_WINDOWEVENT_FOCUS_LOST)});
    EXPECT_TRUE(ev.focusLost);
    EXPECT_FALSE(ev.focusGained);  // the later loss wins
    EXPECT_FALSE(in_.held[I(Key::LeftArrow)]);
    EXPECT_FALSE(in_.mouseHeld[0]);
    EXPECT_EQ(in_.primaryTouch.phase, TouchPhase::Canceled);
    EXPECT_TRUE(Frame({WindowEv(SDL_WINDOWEVENT_CLOSE)}).quit);
}
