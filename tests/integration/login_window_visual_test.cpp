// The windowed client under Xvfb draws the login window: a dark panel centred on the sky with the
// gold title. Runs the real SDL + OpenGL back end on Mesa's software renderer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/client_process.h"
#include "support/png_image.h"
#include "support/temp_dir.h"

namespace {

using test::Image;

// Pixels in the rectangle that look gold: bright red and green, little blue.
int GoldPixels(const Image& img, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = img.at(x, y);
            if (p[0] > 180 && p[1] > 140 && p[2] < 150 && p[0] > p[2] + 60) ++n;
        }
    return n;
}

TEST(LoginWindowVisual, DrawnCentredWithGoldTitle) {
    ASSERT_EQ(std::system("command -v xvfb-run >/dev/null 2>&1"), 0) << "xvfb-run missing: run scripts/setup";
    test::TempDir dir("kordavea-visual");
    const std::string shot = dir / "login.png";
    const auto run = test::RunWindowedClient({"--size", "1280x800", "--frames", "30", "-nologin",
                                              "--data-dir", dir / "data", "--screenshot", shot});
    const std::string& out = run.output;
    ASSERT_EQ(run.exitCode, 0) << out;
    const Image img = test::LoadPng(shot);
    ASSERT_EQ(img.w, 1280) << out;
    ASSERT_EQ(img.h, 800);

    // The 420 × 330 window is centred: x 430..850, y 235..565.
    const uint8_t* inside = img.at(640, 520);
    const uint8_t* outside = img.at(100, 100);
    const int diff = std::abs(inside[0] - outside[0]) + std::abs(inside[1] - outside[1]) +
                     std::abs(inside[2] - outside[2]);
    EXPECT_GT(diff, 40) << "no panel over the background";
    EXPECT_LT(inside[0] + inside[1] + inside[2], 3 * 90) << "the panel is dark";

    // "Пираты" and "Кордавея" in gold at the top left of the window's content.
    EXPECT_GT(GoldPixels(img, 440, 240, 640, 300), 40);
    // Nothing gold far outside the window.
    EXPECT_EQ(GoldPixels(img, 0, 0, 400, 200), 0);
}

}  // namespace
