// The sea and the scene pass on the real GL stack under Xvfb (Mesa's software renderer): the sea
// shader's vertex stage against the game-side waves, and the 3D scene drawn at a fraction of the
// window under a full-resolution interface.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/client_process.h"
#include "support/png_image.h"
#include "support/temp_dir.h"

namespace {

using test::Image;

// A number printed by the probe as "name value".
double Figure(const std::string& out, const std::string& name) {
    const auto at = out.find(name + " ");
    if (at == std::string::npos) return -1;
    return std::atof(out.c_str() + at + name.size() + 1);
}

TEST(SeaShader, VertexStageRaisesTheGridByWaveHeightAndShadesWithItsSlope) {
    ASSERT_EQ(std::system("command -v xvfb-run >/dev/null 2>&1"), 0) << "xvfb-run missing: run scripts/setup";
    const auto run = test::RunUnderXvfb(
        {SEA_SHADER_PROBE, std::string(KORDAVEA_SOURCE_DIR) + "/resources/Shaders/Sea.vert"});
    const std::string& out = run.output;
    ASSERT_EQ(run.exitCode, 0) << out;
    EXPECT_EQ(Figure(out, "points"), 5 * 25 * 25) << out;
    EXPECT_GT(Figure(out, "largest wave"), 0.8) << out;  // real waves were compared, not a flat sea
    // Both sides compute the phase in single precision; only the sine's own rounding may differ.
    // (A 1% change of one wave's slope amplitude already shows as 0.002.)
    const double height = Figure(out, "height error"), slope = Figure(out, "slope error");
    EXPECT_GE(height, 0) << out;
    EXPECT_LT(height, 0.0005) << out;
    EXPECT_GE(slope, 0) << out;
    EXPECT_LT(slope, 0.0005) << out;
}

// Horizontal neighbours that differ by more than 100 (summed over the channels): hard edges, which a
// stretched picture spreads over several pixels.
int HardEdges(const Image& img, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0 + 1; x < x1; ++x) {
            const uint8_t *p = img.at(x, y), *q = img.at(x - 1, y);
            if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 100) ++n;
        }
    return n;
}

// Pixels that are plainly sea (blue-green) or sky (light blue) in a rectangle.
int Scenery(const Image& img, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = img.at(x, y);
            if (p[2] > p[0] + 25 && p[1] > p[0]) ++n;
        }
    return n;
}

Image Shot(const std::string& scale, const test::TempDir& dir, std::string& out) {
    const std::string shot = dir / ("login-" + scale + ".png");
    const auto run =
        test::RunWindowedClient({"--size", "1280x800", "--frames", "40", "-nologin", "--scene-scale", scale,
                                 "--data-dir", dir / ("data-" + scale), "--screenshot", shot});
    out = run.output;
    EXPECT_EQ(run.exitCode, 0) << out;
    return test::LoadPng(shot);
}

TEST(SceneScaleVisual, ReducedSceneIsStretchedUnderACrispInterface) {
    ASSERT_EQ(std::system("command -v xvfb-run >/dev/null 2>&1"), 0) << "xvfb-run missing: run scripts/setup";
    test::TempDir dir("kordavea-scene-scale");
    std::string fullOut, halfOut;
    const Image full = Shot("1", dir, fullOut);
    const Image half = Shot("0.5", dir, halfOut);
    EXPECT_EQ(fullOut.find("Сцена рисуется в"), std::string::npos) << fullOut;
    EXPECT_NE(halfOut.find("Сцена рисуется в 0.5 разрешения окна"), std::string::npos) << halfOut;
    // The screenshot is the composed frame at the window's size.
    ASSERT_EQ(half.w, 1280) << halfOut;
    ASSERT_EQ(half.h, 800);
    ASSERT_EQ(full.w, 1280) << fullOut;
    ASSERT_EQ(full.h, 800);

    // The stretched scene fills the whole window: sky and sea along the top and bottom, both edges.
    for (const Image* img : {&full, &half}) {
        // (the home island stands on the horizon between x 380 and 900)
        EXPECT_GT(Scenery(*img, 0, 0, 380, 40), 380 * 40 * 9 / 10);
        EXPECT_GT(Scenery(*img, 900, 0, 1280, 40), 380 * 40 * 9 / 10);
        EXPECT_GT(Scenery(*img, 0, 700, 1280, 800), 1280 * 100 * 9 / 10);
        EXPECT_GT(Scenery(*img, 1200, 300, 1280, 600), 80 * 300 * 9 / 10);
    }
    // The island's outline against the sky is softer at half resolution (the reduced target was
    // really drawn and stretched) ...
    const int islandFull = HardEdges(full, 380, 0, 900, 100), islandHalf = HardEdges(half, 380, 0, 900, 100);
    EXPECT_GT(islandFull, 200);
    EXPECT_LT(islandHalf, islandFull / 2) << islandHalf << " vs " << islandFull;
    // ... while the login window's labels and fields, drawn at full resolution over it, are as sharp.
    const int textFull = HardEdges(full, 440, 295, 840, 420), textHalf = HardEdges(half, 440, 295, 840, 420);
    EXPECT_GT(textFull, 1000);
    EXPECT_GT(textHalf, textFull * 95 / 100) << textHalf << " vs " << textFull;
    EXPECT_LT(textHalf, textFull * 105 / 100) << textHalf << " vs " << textFull;
}

}  // namespace
