/*
 * Classes a touch screen by its diagonal in inches, and separately derives pixels per UI unit from
 * its pixel size.
 */
#include "ui/screen_fit.h"

#include <algorithm>
#include <cmath>

ScreenFit::Kind ScreenFit::Which(int w, int h, float dpi, bool touch) {
    if (!touch) return Kind::Desktop;
    const double d = dpi < 1 ? 160.0 : static_cast<double>(dpi);
    const double inches = std::sqrt(static_cast<double>(w) * w + static_cast<double>(h) * h) / d;
    return inches < 7 ? Kind::Phone : Kind::Tablet;
}

float ScreenFit::Scale(int w, int h, float /*dpi*/, bool touch) {
    w = std::max(w, 1);
    h = std::max(h, 1);
    const float fit = Min((w - Margin) / WindowW, (h - Margin) / WindowH);
    const float desk = Min(w / 1280.0f, h / 800.0f);
    float s = touch ? fit : Max(desk, 1);
    // Overrides the desktop floor of 1 in small windows: 500x400 gives fit 0.9, so the smallest
    // window keeps its margin.
    s = Min(s, fit);
    return std::clamp(s, MinScale, MaxScale);
}
