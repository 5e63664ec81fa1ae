// The world preview under Xvfb: `--preview-world 6000,6000` builds the committed world without a
// server and shows it through the chase camera's default view from the training waters' centre:
// the home island (sand, grass, rock) across the sea, a sky above, and no login window.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/client_process.h"
#include "support/png_image.h"
#include "support/temp_dir.h"

namespace {

using test::Image;

// Colour classes of the lit scene: the island paints (pale yellow sand, green grass, grey rock),
// the blue sky colour and the blue-green sea.
enum class Hue { Sand, Grass, Rock, Sky, Sea, Other };

Hue Classify(const uint8_t* p) {
    const int r = p[0], g = p[1], b = p[2];
    if (r > 190 && g > 170 && r >= g && r > b + 35 && g > b + 20) return Hue::Sand;
    if (g > r + 15 && g > b + 15) return Hue::Grass;
    if (std::abs(r - g) < 22 && std::abs(g - b) < 28 && r > 110 && r < 235) return Hue::Rock;
    if (b > r + 60 && b > 170 && b > g + 15) return Hue::Sky;
    if (b > r + 25 && g > r) return Hue::Sea;
    return Hue::Other;
}

struct Counts {
    int sand = 0, grass = 0, rock = 0, sky = 0, sea = 0;
};

Counts Count(const Image& img, int y0, int y1) {
    Counts c;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < img.w; ++x) switch (Classify(img.at(x, y))) {
                case Hue::Sand:
                    ++c.sand;
                    break;
                case Hue::Grass:
                    ++c.grass;
                    break;
                case Hue::Rock:
                    ++c.rock;
                    break;
                case Hue::Sky:
                    ++c.sky;
                    break;
                case Hue::Sea:
                    ++c.sea;
                    break;
                case Hue::Other:
                    break;
            }
    return c;
}

TEST(WorldPreviewVisual, HomeIslandRisesFromTheSeaUnderASky) {
    ASSERT_EQ(std::system("command -v xvfb-run >/dev/null 2>&1"), 0) << "xvfb-run missing: run scripts/setup";
    test::TempDir dir("kordavea-preview");
    const std::string shot = dir / "world.png";
    const auto run = test::RunWindowedClient({"--preview-world", "6000,6000", "--frames", "120", "--size",
                                              "1280x800", "--data-dir", dir / "data", "--screenshot", shot});
    const std::string& out = run.output;
    ASSERT_EQ(run.exitCode, 0) << out;
    // The world was built from the committed file.
    EXPECT_NE(out.find("Мир 17500 м"), std::string::npos) << out;
    EXPECT_NE(out.find("Суша готова"), std::string::npos) << out;
    // Xvfb draws with Mesa's software renderer, where the scene is reduced by default (and these checks
    // hold for the stretched picture as well).
    if (out.find("llvmpipe") != std::string::npos) {
        EXPECT_NE(out.find("Сцена рисуется в 0.5 разрешения окна: программный рендерер llvmpipe"),
                  std::string::npos)
            << out;
    }

    const Image img = test::LoadPng(shot);
    ASSERT_EQ(img.w, 1280) << out;
    ASSERT_EQ(img.h, 800);

    const Counts all = Count(img, 0, img.h);
    SCOPED_TRACE(testing::Message() << "sand " << all.sand << ", grass " << all.grass << ", rock " << all.rock
                                    << ", sky " << all.sky << ", sea " << all.sea);
    // The island's three paints.
    EXPECT_GT(all.sand, 300);
    EXPECT_GT(all.grass, 3000);
    EXPECT_GT(all.rock, 300);
    // The sky fills the top rows; the sea fills the lower half, with no login window over it.
    const Counts top = Count(img, 0, 30);
    EXPECT_GT(top.sky, img.w * 30 / 2);
    const Counts bottom = Count(img, img.h / 2, img.h);
    EXPECT_GT(bottom.sea, img.w * (img.h / 2) * 9 / 10);
    // The island stands on the horizon, not in the near water.
    EXPECT_EQ(bottom.grass + bottom.sand + bottom.rock, 0);
}

}  // namespace
