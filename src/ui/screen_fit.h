#pragma once
// Scaling of the interface to the device: the screen class and the UI scale (pixels per UI unit).
struct ScreenFit {
    enum class Kind { Desktop = 0, Tablet = 1, Phone = 2 };

    static constexpr float WindowW = 460;  // UI units the smallest window needs
    static constexpr float WindowH = 400;
    static constexpr float Margin = 40;  // pixels kept free around it
    static constexpr float MinScale = 0.5f;
    static constexpr float MaxScale = 3;
    static constexpr float TouchEdge = 18;    // touch controls from the screen edge, UI units
    static constexpr float TouchButton = 72;  // nominal touch button size, UI units

    static Kind Which(int w, int h, float dpi, bool touch);
    static float Scale(int w, int h, float dpi, bool touch);  // dpi is accepted and not used
    static float Min(float a, float b) { return a < b ? a : b; }
    static float Max(float a, float b) { return a > b ? a : b; }
    static float Width(int w, float scale) { return w / scale; }
    static float Height(int h, float scale) { return h / scale; }
};
