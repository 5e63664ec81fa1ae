#include "ui/screen_fit.h"

#include <gtest/gtest.h>

namespace {

struct ScaleCase {
    int w, h;
    bool touch;
    float scale;
};

TEST(ScreenFit, ScaleForScreens) {
    const ScaleCase cases[] = {
        {1920, 1080, false, 1.35f},  // desk scale, fits
        {2400, 1080, true, 2.6f},    // phone: fit only
        {800, 600, false, 1.0f},     // desktops never below 1 while the window fits
        {3840, 2160, false, 2.7f},  {7680, 4320, false, 3.0f},  // capped
        {1, 1, false, 0.5f},                                    // raised to 1 px, fit negative, clamped up
        {0, 0, true, 0.5f},         {1280, 800, false, 1.0f},
        {480, 420, false, 0.95f},  // the 460 × 400 window would not fit at 1
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(ScreenFit::Scale(c.w, c.h, 160, c.touch), c.scale, 1e-4f) << c.w << "x" << c.h;
    }
}

TEST(ScreenFit, ClassByTouchAndDiagonal) {
    using K = ScreenFit::Kind;
    EXPECT_EQ(ScreenFit::Which(2400, 1080, 400, false), K::Desktop);
    EXPECT_EQ(ScreenFit::Which(2400, 1080, 400, true), K::Phone);   // 6.6 in
    EXPECT_EQ(ScreenFit::Which(2048, 1536, 264, true), K::Tablet);  // 9.7 in
    EXPECT_EQ(ScreenFit::Which(1000, 600, 0, true), K::Tablet);     // dpi 0 counts as 160: 7.3 in
    EXPECT_EQ(ScreenFit::Which(900, 600, 0.5f, true), K::Phone);    // 6.8 in at 160
}

}  // namespace
