// The choice of the 3D scene's resolution: reduced by default only on renderers that rasterise on the
// processor, whatever was asked wins, and the target is never empty nor larger than the window.
#include <gtest/gtest.h>

#include "platform/scene_target.h"

using plat::SceneScale;

TEST(SceneScale, SoftwareRenderersAreRecognisedByName) {
    struct Case {
        const char* renderer;
        bool software;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Gallium 0.4 on SWR", true},
        {"Google SwiftShader", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
        {"NVIDIA GeForce GTX 1060/PCIe/SSE2", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SceneScale::IsSoftwareRenderer(c.renderer), c.software) << c.renderer;
}

TEST(SceneScale, WhatWasAskedWinsElseTheRendererDecides) {
    EXPECT_EQ(SceneScale::Choose(0, "llvmpipe (LLVM 15.0.6, 256 bits)"), SceneScale::Software);
    EXPECT_LT(SceneScale::Software, 1.0f);
    EXPECT_EQ(SceneScale::Choose(0, "NVIDIA GeForce GTX 1060/PCIe/SSE2"), 1.0f);
    EXPECT_EQ(SceneScale::Choose(1, "llvmpipe (LLVM 15.0.6, 256 bits)"), 1.0f);
    EXPECT_EQ(SceneScale::Choose(0.5f, "NVIDIA GeForce GTX 1060/PCIe/SSE2"), 0.5f);
    // Out-of-range requests (the command line refuses them) are held to the range.
    EXPECT_EQ(SceneScale::Choose(3, "llvmpipe"), 1.0f);
    EXPECT_EQ(SceneScale::Choose(0.01f, "softpipe"), SceneScale::Min);
}

TEST(SceneScale, TargetSidesAreRoundedAndKeptInsideTheWindow) {
    EXPECT_EQ(SceneScale::Side(1280, 0.5f), 640);
    EXPECT_EQ(SceneScale::Side(800, 0.67f), 536);
    EXPECT_EQ(SceneScale::Side(1281, 0.5f), 641);  // halves round up
    EXPECT_EQ(SceneScale::Side(1, 0.25f), 1);      // never empty
    EXPECT_EQ(SceneScale::Side(800, 1.0f), 800);
    EXPECT_EQ(SceneScale::Side(800, 1.5f), 800);
    EXPECT_EQ(SceneScale::Side(0, 0.5f), 0);  // a minimised window has nothing to draw
}
