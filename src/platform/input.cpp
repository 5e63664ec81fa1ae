/*
 * Keeps the one input snapshot and the screen size behind the static accessors the game reads, and
 * turns SDL keys, buttons and fingers into the game's own terms. A frame starts with
 * InputState::NewFrame, which drops the last frame's edges and deltas but keeps what is held.
 * TouchTracker::BeginFrame has to come after it, or NewFrame would wipe the delta and age the
 * phase it has just set. Down, Move and Up then apply the frame's finger events to the same
 * InputState. The snapshot and the screen size are plain globals without a lock, so writers and
 * readers must share a thread.
 */
#include "platform/input.h"

#include <SDL2/SDL_keyboard.h>
#include <SDL2/SDL_keycode.h>
#include <SDL2/SDL_mouse.h>

#include <algorithm>

#include "platform/engine_detail.h"

namespace plat {

namespace {

InputState g_input;

struct ScreenInfo {
    int width = 1280, height = 800;
    float dpi = 0;  // 0: unknown; the screen classifier has its own rule for that
};
ScreenInfo g_screen;

// Refuses None, negative values and anything from Count up, so Index stays inside the 512-entry
// arrays: 511 passes, 0 and 512 do not.
bool Valid(Key k) {
    return static_cast<int>(k) > 0 && k < Key::Count;
}
size_t Index(Key k) {
    return static_cast<size_t>(k);
}

}  // namespace

// ---- InputState -------------------------------------------------------------------------------------

void InputState::NewFrame() {
    down.fill(false);
    mouseDown.fill(false);
    mouseUp.fill(false);
    mouseMotion = glm::vec2(0);
    scrollDelta = glm::vec2(0);
    textLength = 0;
    // Ending the string at its first byte is enough; the bytes behind it are stale and lie beyond
    // textLength.
    text[0] = 0;
    // A touch that gets no event this frame must read as Stationary, so last frame's Began or
    // Moved is aged here before new events arrive.
    if (touchCount > 0) {
        switch (primaryTouch.phase) {
            case TouchPhase::Began:
            case TouchPhase::Moved:
                primaryTouch.phase = TouchPhase::Stationary;
                break;
            case TouchPhase::Ended:
            case TouchPhase::Canceled:
                // Shown for the one frame it ended in; the back end counts any other fingers again.
                touchCount = std::max(0, touchCount - 1);
                break;
            case TouchPhase::Stationary:
                break;
        }
    }
    primaryTouch.deltaPosition = glm::vec2(0);
}

bool InputState::AddText(std::string_view s) {
    // One byte stays reserved for the terminator, so a frame holds 256 bytes. With 250 used, 6
    // more fit and 7 are refused whole, which avoids half a string.
    if (s.size() > text.size() - 1 - textLength) return false;
    std::copy(s.begin(), s.end(), text.begin() + static_cast<std::ptrdiff_t>(textLength));
    textLength += s.size();
    text[textLength] = 0;
    return true;
}

// ---- Input --------------------------------------------------------------------------------------------

InputState& Input::State() {
    return g_input;
}

bool Input::GetKey(Key k) {
    return Valid(k) && g_input.held[Index(k)];
}
bool Input::GetKeyDown(Key k) {
    return Valid(k) && g_input.down[Index(k)];
}

// Buttons are numbered as MouseButtonFromSdl returns them: 0 left, 1 right, 2 middle. Other
// numbers read as not pressed.
bool Input::GetMouseButton(int button) {
    return button >= 0 && button < 3 && g_input.mouseHeld[static_cast<size_t>(button)];
}
bool Input::GetMouseButtonDown(int button) {
    return button >= 0 && button < 3 && g_input.mouseDown[static_cast<size_t>(button)];
}
bool Input::GetMouseButtonUp(int button) {
    return button >= 0 && button < 3 && g_input.mouseUp[static_cast<size_t>(button)];
}

glm::vec2 Input::mousePosition() {
    return g_input.mousePosition;
}
glm::vec2 Input::mouseMotion() {
    return g_input.mouseMotion;
}
glm::vec2 Input::mouseScrollDelta() {
    return g_input.scrollDelta;
}
bool Input::mousePresent() {
    return g_input.mousePresent;
}
bool Input::touchSupported() {
    return g_input.touchSupported;
}
int Input::touchCount() {
    return g_input.touchCount;
}

// With no touch, or for another index, the result is a default Touch whose phase is Began, so test
// touchCount before trusting the phase.
Touch Input::GetTouch(int index) {
    if (index == 0 && g_input.touchCount > 0) return g_input.primaryTouch;
    return Touch{};
}

bool Input::keyboardPresent() {
    return g_input.keyboardPresent;
}

// ---- Screen -------------------------------------------------------------------------------------------

int Screen::width() {
    return g_screen.width;
}
int Screen::height() {
    return g_screen.height;
}
float Screen::dpi() {
    return g_screen.dpi;
}

// Sizes are raised to at least 1, so a 0 by 0 window reads as 1 by 1 and code may divide by them.
// A zero, negative or NaN density becomes 0, meaning unknown.
void Screen::Set(int w, int h, float dpi) {
    g_screen.width = std::max(w, 1);
    g_screen.height = std::max(h, 1);
    g_screen.dpi = dpi > 0 ? dpi : 0.0f;
}

namespace detail {

// ---- SDL key table -----------------------------------------------------------------------------------

Key KeyFromSdl(int32_t sym) {
    // Letters and digits run without gaps in both numberings, so an offset is enough: SDLK_c is 2
    // past SDLK_a and gives 97 + 2 = 99, Key::C.
    if (sym >= SDLK_a && sym <= SDLK_z) return static_cast<Key>(static_cast<int>(Key::A) + (sym - SDLK_a));
    if (sym >= SDLK_0 && sym <= SDLK_9)
        return static_cast<Key>(static_cast<int>(Key::Alpha0) + (sym - SDLK_0));
    // These need a table because SDL numbers keys without a character, such as arrows and F keys,
    // far above the 512 slots of the held and down arrays.
    switch (sym) {
        case SDLK_BACKSPACE:
            return Key::Backspace;
        case SDLK_TAB:
            return Key::Tab;
        case SDLK_RETURN:
            return Key::Return;
        case SDLK_KP_ENTER:
            return Key::KeypadEnter;
        case SDLK_ESCAPE:
            return Key::Escape;
        case SDLK_SPACE:
            return Key::Space;
        case SDLK_DELETE:
            return Key::Delete;
        case SDLK_UP:
            return Key::UpArrow;
        case SDLK_DOWN:
            return Key::DownArrow;
        case SDLK_RIGHT:
            return Key::RightArrow;
        case SDLK_LEFT:
            return Key::LeftArrow;
        case SDLK_F1:
            return Key::F1;
        case SDLK_F2:
            return Key::F2;
        case SDLK_F3:
            return Key::F3;
        case SDLK_F4:
            return Key::F4;
        case SDLK_F5:
            return Key::F5;
        case SDLK_F6:
            return Key::F6;
        case SDLK_LSHIFT:
            return Key::LeftShift;
        case SDLK_RSHIFT:
            return Key::RightShift;
        case SDLK_LCTRL:
            return Key::LeftControl;
        case SDLK_RCTRL:
            return Key::RightControl;
        default:
            return Key::None;
    }
}

int32_t SdlFromKey(Key k) {
    const int v = static_cast<int>(k);
    if (k >= Key::A && k <= Key::Z) return SDLK_a + (v - static_cast<int>(Key::A));
    // The enum names only Alpha0; the other digits are the nine values after it, 49 to 57.
    if (v >= static_cast<int>(Key::Alpha0) && v <= static_cast<int>(Key::Alpha0) + 9)
        return SDLK_0 + (v - static_cast<int>(Key::Alpha0));
    // The search runs KeyFromSdl over this list, so each pair is written once. A key added to that
    // switch must be added here too, or the way back gives SDLK_UNKNOWN.
    static constexpr int32_t kOthers[] = {
        SDLK_BACKSPACE, SDLK_TAB,  SDLK_RETURN, SDLK_KP_ENTER, SDLK_ESCAPE, SDLK_SPACE, SDLK_DELETE,
        SDLK_UP,        SDLK_DOWN, SDLK_RIGHT,  SDLK_LEFT,     SDLK_F1,     SDLK_F2,    SDLK_F3,
        SDLK_F4,        SDLK_F5,   SDLK_F6,     SDLK_LSHIFT,   SDLK_RSHIFT, SDLK_LCTRL, SDLK_RCTRL};
    for (int32_t sym : kOthers)
        if (KeyFromSdl(sym) == k) return sym;
    return SDLK_UNKNOWN;
}

// None covers both a name SDL does not know and one it knows but KeyFromSdl does not map, such as
// "F7".
Key KeyFromName(const std::string& name) {
    if (name.empty()) return Key::None;
    // SDL's own key names ("Up", "Return", "F1", "E"), case-insensitive; SDL's tables need no SDL_Init.
    const SDL_Keycode sym = SDL_GetKeyFromName(name.c_str());
    return sym == SDLK_UNKNOWN ? Key::None : KeyFromSdl(sym);
}

// One record for the whole process: InputScript writes its injected events here and clears it at
// the start of its BeginFrame.
ScriptedFrame& Scripted() {
    static ScriptedFrame s;
    return s;
}

// SDL counts left, middle, right, so the last two change places here. Test for -1 before using the
// result as an array index.
int MouseButtonFromSdl(int sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT:
            return 0;
        case SDL_BUTTON_RIGHT:
            return 1;
        case SDL_BUTTON_MIDDLE:
            return 2;
        default:
            return -1;
    }
}

// ---- primary touch ------------------------------------------------------------------------------------

void TouchTracker::Count(InputState& in) const {
    // A finger lifted this frame has already left fingers_, but is counted once more so that
    // GetTouch still returns its Ended or Canceled phase.
    in.touchCount = static_cast<int>(fingers_.size()) + (endedThisFrame_ ? 1 : 0);
}

// A delayed end and a hand-over take separate frames. If finger 1 taps within frame N while finger
// 2 stays down, N shows Began, N+1 Ended, and N+2 Began for finger 2.
void TouchTracker::BeginFrame(InputState& in) {
    endedThisFrame_ = false;
    if (endPending_) {
        endPending_ = false;
        in.primaryTouch.deltaPosition = endPos_ - in.primaryTouch.position;
        in.primaryTouch.position = endPos_;
        in.primaryTouch.phase = TouchPhase::Ended;
        endedThisFrame_ = true;
    } else if (!primary_ && !fingers_.empty()) {
        // The primary lifted while others stayed: the oldest of them takes over.
        primary_ = true;
        primaryId_ = fingers_.front().id;
        in.primaryTouch =
            Touch{static_cast<int>(primaryId_), fingers_.front().pos, glm::vec2(0), TouchPhase::Began};
    }
    Count(in);
}

void TouchTracker::Down(InputState& in, int64_t finger, glm::vec2 pixels) {
    // A repeated press of a known finger counts as a move, so no id is listed twice.
    for (auto& f : fingers_)
        if (f.id == finger) return Move(in, finger, pixels);
    // Appending keeps the list in press order, which the hand-over in BeginFrame relies on when it
    // takes the front.
    fingers_.push_back({finger, pixels});
    // While an end is waiting or on show, a new finger must not overwrite primaryTouch; it is only
    // listed, and BeginFrame can promote it later.
    if (!primary_ && !endPending_ && !endedThisFrame_) {
        primary_ = true;
        primaryId_ = finger;
        in.primaryTouch = Touch{static_cast<int>(finger), pixels, glm::vec2(0), TouchPhase::Began};
    }
    Count(in);
}

void TouchTracker::Move(InputState& in, int64_t finger, glm::vec2 pixels) {
    for (auto& f : fingers_)
        if (f.id == finger) f.pos = pixels;
    if (primary_ && finger == primaryId_) {
        // Moves add up within a frame: from x 10 to 13 and then 17 gives a delta of 7. A touch
        // that began this frame keeps Began, so its start is not lost.
        in.primaryTouch.deltaPosition += pixels - in.primaryTouch.position;
        in.primaryTouch.position = pixels;
        if (in.primaryTouch.phase != TouchPhase::Began) in.primaryTouch.phase = TouchPhase::Moved;
    }
}

void TouchTracker::Up(InputState& in, int64_t finger, glm::vec2 pixels) {
    const auto it =
        std::find_if(fingers_.begin(), fingers_.end(), [&](const Finger& f) { return f.id == finger; });
    // A finger that is not listed, for example after CancelAll emptied the list, is ignored.
    if (it == fingers_.end()) return;
    fingers_.erase(it);
    if (primary_ && finger == primaryId_) {
        primary_ = false;
        if (in.primaryTouch.phase == TouchPhase::Began) {
            endPending_ = true;  // let this frame see Began; Ended follows in the next one
            endPos_ = pixels;
            Count(in);
            // The finger has already left the list, so without this floor a lone quick tap would
            // report no touches in the very frame that shows Began.
            in.touchCount = std::max(in.touchCount, 1);
            return;
        }
        in.primaryTouch.deltaPosition += pixels - in.primaryTouch.position;
        in.primaryTouch.position = pixels;
        in.primaryTouch.phase = TouchPhase::Ended;
        endedThisFrame_ = true;
    }
    Count(in);
}

// A waiting end is dropped, since the touch must not end a second time after being cancelled.
// Canceled stays counted until the next BeginFrame; with nothing touched, no phase changes.
void TouchTracker::CancelAll(InputState& in) {
    fingers_.clear();
    endPending_ = false;
    if (primary_ || in.touchCount > 0) {
        in.primaryTouch.phase = TouchPhase::Canceled;
        endedThisFrame_ = true;
    }
    primary_ = false;
    Count(in);
}

}  // namespace detail

}  // namespace plat
