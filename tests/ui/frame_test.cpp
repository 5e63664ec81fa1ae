#include <gtest/gtest.h>

#include <string>

#include "client/sea_client.h"
#include "platform/input.h"

namespace {

// A client whose GUI frame was fitted to a screen of the given UI size at scale 1.
void Fit(SeaClient& c, int w, int h, float scale = 1) {
    c.frame.uiW = w;
    c.frame.uiH = h;
    c.frame.uiScale = scale;
}

TEST(UiFrame, WindowClampsAndCentres) {
    SeaClient c;
    Fit(c, 800, 500);
    float w = 1000, h = 900;
    const auto r = c.Window(w, h);
    EXPECT_FLOAT_EQ(w, 776);
    EXPECT_FLOAT_EQ(h, 476);
    EXPECT_FLOAT_EQ(r.x, 12);
    EXPECT_FLOAT_EQ(r.y, 12);
    EXPECT_FLOAT_EQ(r.w, 776);
    EXPECT_FLOAT_EQ(r.h, 476);

    float w2 = 420, h2 = 330;
    const auto small = c.Window(w2, h2);
    EXPECT_FLOAT_EQ(small.x, 190);
    EXPECT_FLOAT_EQ(small.y, 85);
}

TEST(UiFrame, ViewportInUnitsAndNonPositiveScale) {
    SeaClient c;
    Fit(c, 2400, 1080, 2);
    EXPECT_FLOAT_EQ(c.Vw(), 1200);
    EXPECT_FLOAT_EQ(c.Vh(), 540);
    c.frame.uiScale = 0;
    EXPECT_FLOAT_EQ(c.Vw(), 1);
    EXPECT_FLOAT_EQ(c.Vh(), 1);
}

TEST(UiFrame, OverUiUsesHalfOpenRectsInUnits) {
    SeaClient c;
    plat::Screen::Set(400, 300, 96);
    Fit(c, 400, 300, 2);
    c.Claim({10, 10, 20, 20});  // UI units: x 10..30, y 10..30
    // Screen points have their origin bottom-left; a UI point (x, y) is at (2x, 300 - 2y).
    const struct {
        float ux, uy;
        bool over;
    } cases[] = {{10, 10, true}, {29.5f, 29.5f, true}, {30, 20, false}, {20, 30, false}, {9.5f, 20, false}};
    for (const auto& k : cases) {
        EXPECT_EQ(c.OverUi({k.ux * 2, 300 - k.uy * 2}), k.over) << k.ux << "," << k.uy;
    }
}

TEST(UiFrame, NumKeepsPositiveIntegersOnly) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{" 12 ", "12"}, {"0", "0"},  {"-5", "0"},         {"abc", "0"},
                 {"", "0"},      {"+7", "7"}, {"99999999999", "0"}};
    for (const auto& k : cases) {
        const std::string s = k.in;
        EXPECT_EQ(SeaClient::Num(&s), k.out) << k.in;
    }
    EXPECT_EQ(SeaClient::Num(nullptr), "0");
}

TEST(UiFrame, DiscTextureHasSoftEdge) {
    SeaClient c;
    auto& t = c.Round();
    ASSERT_EQ(t.width(), 64);
    ASSERT_EQ(t.height(), 64);
    EXPECT_TRUE(t.clamp());
    auto alpha = [&](int i, int j) { return t.pixels()[(j * 64 + i) * 4 + 3]; };
    EXPECT_EQ(alpha(31, 31), 255);                   // centre
    EXPECT_EQ(alpha(0, 0), 0);                       // corner, outside the disc
    EXPECT_EQ(alpha(0, 31), 0);                      // d = 31.5 → 31 − d < 0
    EXPECT_EQ(alpha(1, 31), 126);                    // d ≈ 30.504: about half alpha on the edge
    EXPECT_EQ(t.pixels()[(31 * 64 + 31) * 4], 255);  // white
    EXPECT_EQ(&c.Round(), &t);                       // made once
}

}  // namespace
