#pragma once
// Keyboard, mouse and touch as the game sees them, one snapshot per frame.
// Key codes follow the classic engine numbering the game code uses (letters are their lower-case ASCII code).
#include <glm/vec2.hpp>

#include <array>
#include <cstdint>
#include <string_view>

namespace plat {

enum class Key : int {
    None = 0,
    Backspace = 8,
    Tab = 9,
    Return = 13,
    Escape = 27,
    Space = 32,
    Alpha0 = 48,
    A = 97,
    B = 98,
    C = 99,
    D = 100,
    E = 101,
    F = 102,
    G = 103,
    H = 104,
    I = 105,
    J = 106,
    K = 107,
    L = 108,
    M = 109,
    N = 110,
    O = 111,
    P = 112,
    Q = 113,
    R = 114,
    S = 115,
    T = 116,
    U = 117,
    V = 118,
    W = 119,
    X = 120,
    Y = 121,
    Z = 122,
    Delete = 127,
    KeypadEnter = 271,
    UpArrow = 273,
    DownArrow = 274,
    RightArrow = 275,
    LeftArrow = 276,
    F1 = 282,
    F2 = 283,
    F3 = 284,
    F4 = 285,
    F5 = 286,
    F6 = 287,
    LeftShift = 304,
    RightShift = 303,
    LeftControl = 306,
    RightControl = 305,
    Count = 512
};

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    glm::vec2 position{0};  // pixels, origin bottom-left
    glm::vec2 deltaPosition{0};
    TouchPhase phase = TouchPhase::Began;
};

// Everything the back end fills in once per frame before the game runs.
struct InputState {
    std::array<bool, static_cast<size_t>(Key::Count)> held{};
    std::array<bool, static_cast<size_t>(Key::Count)> down{};  // pressed this frame
    std::array<bool, 3> mouseHeld{};
    std::array<bool, 3> mouseDown{};
    std::array<bool, 3> mouseUp{};
    glm::vec2 mousePosition{0};  // pixels, origin bottom-left, y up
    glm::vec2 mouseMotion{0};    // pixels moved this frame (x right, y up)
    glm::vec2 scrollDelta{0};    // wheel this frame (y > 0: away from the player)
    bool touchSupported = false;
    int touchCount = 0;
    Touch primaryTouch;
    bool keyboardPresent = true;
    bool mousePresent = true;  // a real mouse (with --touch the mouse acts as a finger instead)
    // Text typed this frame (UTF-8, zero-terminated), for text fields.
    std::array<char, 257> text{};
    size_t textLength = 0;

    void NewFrame();  // clears the per-frame parts, keeps held keys and buttons
    // Appends typed text; false (and nothing appended) when it does not fit in this frame.
    bool AddText(std::string_view s);
};

struct Input {
    static bool GetKey(Key k);
    static bool GetKeyDown(Key k);
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    static glm::vec2 mousePosition();
    static glm::vec2 mouseMotion();
    static glm::vec2 mouseScrollDelta();
    static bool touchSupported();
    static int touchCount();
    static Touch GetTouch(int index);  // only the primary touch (index 0) is tracked
    static bool keyboardPresent();
    static bool mousePresent();

    static InputState& State();  // the back end and tests write here
};

// Screen size in pixels and its density.
struct Screen {
    static int width();
    static int height();
    static float dpi();                        // 0 when the display does not say
    static void Set(int w, int h, float dpi);  // back end
};

}  // namespace plat
