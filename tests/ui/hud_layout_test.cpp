/*
 * Checks how HudLayout turns a screen size and a HudState into the boxes of a Hud. The first tests
 * compare Compute's result with fixed figures, box by box through pointers to members, and probe
 * the small helper functions at their edges. The sweeps then run Place and Settle as separate
 * steps over many sizes and states, and gather what is wrong in one map, so a broken rule is
 * reported once with a count and a first example. The two sweeping tests share the counters
 * settled and taken, which each prints and resets at its end. A last group pins down single
 * screens where boxes used to compete for the same room.
 */
#include "ui/hud.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ui/screen_fit.h"

namespace {

constexpr float kTol = 0.01f;  // the reference figures are rounded to two decimals

// The base state of the tests: minimap on, with neither docked nor near port set. Callers switch
// on what they need afterwards, so fields not named here keep HudState's own defaults.
HudState Sea(bool touch, float labelW = 60) {
    HudState s;
    s.touch = touch;
    s.minimap = true;
    s.barLabelW = labelW;
    return s;
}

// The UI size of a screen of w × h pixels.
std::pair<float, float> Units(int w, int h, bool touch) {
    // Both sides must be divided by the one scale. It depends on touch too, so the same pixels can
    // give different unit sizes for a phone and a desktop.
    const float scale = ScreenFit::Scale(w, h, 0, touch);
    return {ScreenFit::Width(w, scale), ScreenFit::Height(h, scale)};
}

struct BoxCase {
    const char* name;
    // A pointer to member, so that one loop can read whichever box a table row names.
    HudBox Hud::*field;
    // In the order x, y, w, h. An empty {} is compared on its four numbers as well, so a hidden
    // box has to be zeroed and not merely have no width.
    HudBox want;
};

struct Example {
    const char* name;
    float vw, vh;
    HudState state;
    std::vector<BoxCase> boxes;
    int newsMax = -1;  // -1: not checked
};

std::vector<Example> Examples() {
    HudState docked = Sea(false);
    docked.docked = true;
    // Landscape comes to about 923.08 × 415.38 units: the bar below ends at 232 + 679.08 = 911.08,
    // which leaves the 12 margin on the right.
    const auto [pw, ph] = Units(2400, 1080, true);
    const auto [qw, qh] = Units(1080, 2400, true);
    // Boxes a row leaves out are not checked for that screen. The figures hang together: on the
    // desktop the status bar is centred, (1280 − 660) / 2 = 310, and the news list ends at 490 +
    // 150 = 640, 8 above the salvo panel at 648.
    return {
        {"desktop 1280x800 at sea",
         1280,
         800,
         Sea(false),
         {{"card", &Hud::card, {12, 12, 250, 78}},
          {"bar", &Hud::bar, {432, 12, 836, 30}},
          {"hover", &Hud::hover, {1125.8f, 44, 139.2f, 18}},
          {"salvo", &Hud::salvo, {1128, 648, 132, 132}},
          {"status", &Hud::status, {310, 744, 660, 44}},
          {"chat", &Hud::chat, {12, 760, 286, 28}},
          {"minimap", &Hud::minimap, {12, 98, 250, 250}},
          {"zone", &Hud::zone, {380, 224, 520, 34}},
          {"news", &Hud::news, {840, 490, 420, 150}},
          {"net", &Hud::net, {}},
          {"dock", &Hud::dock, {}},
          {"hint", &Hud::hint, {}},
          {"tutorial", &Hud::tutorial, {}},
          {"rudderL", &Hud::rudderL, {}},
          {"sailUp", &Hud::sailUp, {}}},
         8},
        {"desktop 1280x800 docked",
         1280,
         800,
         docked,
         {{"dock", &Hud::dock, {510, 706, 260, 30}},
          {"zone", &Hud::zone, {}},
          {"hint", &Hud::hint, {483.4f, 66, 313.2f, 18}},
          {"status", &Hud::status, {310, 744, 660, 44}}}},
        {"phone 2400x1080 landscape at sea",
         pw,
         ph,
         Sea(true),
         {{"bar", &Hud::bar, {232, 12, 679.08f, 36}},
          {"net", &Hud::net, {775.84f, 50, 132.24f, 16}},
          {"hover", &Hud::hover, {}},
          {"rudderL", &Hud::rudderL, {18, 325.38f, 72, 72}},
          {"rudderR", &Hud::rudderR, {100, 325.38f, 72, 72}},
          {"sailUp", &Hud::sailUp, {717.08f, 269.38f, 60, 60}},
          {"sailDown", &Hud::sailDown, {717.08f, 337.38f, 60, 60}},
          {"sailLabel", &Hud::sailLabel, {720.69f, 249.38f, 52.78f, 18}},
          {"salvo", &Hud::salvo, {787.08f, 279.38f, 118, 118}},
          {"chat", &Hud::chat, {18, 287.38f, 72, 30}},
          {"status", &Hud::status, {248.54f, 357.38f, 426, 40}},
          {"minimap", &Hud::minimap, {12, 98, 149.54f, 149.54f}},
          {"news", &Hud::news, {561.85f, 181.38f, 349.23f, 60}}},
         3},
        {"phone 1080x2400 portrait at sea",
         qw,
         qh,
         Sea(true),
         {{"bar", &Hud::bar, {12, 98, 345, 69}}, {"status", &Hud::status, {12, 741.54f, 126, 184}}}},
    };
}

TEST(HudLayout, WorkedExamplesBoxByBox) {
    for (const Example& e : Examples()) {
        SCOPED_TRACE(e.name);
        Hud h;
        HudLayout::Compute(h, e.vw, e.vh, e.state);
        for (const BoxCase& b : e.boxes) {
            SCOPED_TRACE(b.name);
            const HudBox& got = h.*b.field;
            // EXPECT rather than ASSERT, so one run shows each number that is off, under both
            // trace names.
            EXPECT_NEAR(got.x, b.want.x, kTol);
            EXPECT_NEAR(got.y, b.want.y, kTol);
            EXPECT_NEAR(got.w, b.want.w, kTol);
            EXPECT_NEAR(got.h, b.want.h, kTol);
        }
        if (e.newsMax >= 0) {
            EXPECT_EQ(h.newsMax, e.newsMax);
        }
    }
}

TEST(HudLayout, WorkedExamplesArrangement) {
    // One Hud serves three Compute calls in a row, so the test also relies on Compute overwriting
    // what the previous screen left, such as netInBar going from true to false.
    Hud h;
    HudLayout::Compute(h, 1280, 800, Sea(false));
    EXPECT_EQ(h.barRows, 1);
    EXPECT_TRUE(h.netInBar);
    EXPECT_FLOAT_EQ(h.barButtonW, 84);
    // The lower edge of the button-name line, 44 + 18, and not that of the card, which reaches
    // down to 90.
    EXPECT_FLOAT_EQ(h.topBottom, 62);
    EXPECT_EQ(h.statusRows, 1);
    EXPECT_EQ(h.statusPerRow, 6);

    const auto [pw, ph] = Units(2400, 1080, true);
    HudLayout::Compute(h, pw, ph, Sea(true));
    EXPECT_FALSE(h.netInBar);
    // Touch has five status fields at sea where the desktop has six, so here they still fit on one
    // row.
    EXPECT_EQ(h.statusPerRow, 5);

    const auto [qw, qh] = Units(1080, 2400, true);
    HudLayout::Compute(h, qw, qh, Sea(true));
    EXPECT_EQ(h.barRows, 2);
    EXPECT_EQ(h.barPerRow, 4);
    EXPECT_FALSE(h.barLetters);
    // Five rows of one field each. With 36 a row and 4 over, that gives the height of 184 in the
    // portrait example.
    EXPECT_EQ(h.statusRows, 5);
    EXPECT_EQ(h.statusPerRow, 1);
    // Just above the chat button.
    EXPECT_NEAR(h.status.yMax(), h.chat.y - 8, kTol);
}

TEST(HudLayout, SmallFunctions) {
    EXPECT_FLOAT_EQ(HudLayout::Clamp(5, 10, 2), 10);  // an empty range: lo wins
    EXPECT_FLOAT_EQ(HudLayout::Clamp(50, 10, 20), 20);
    EXPECT_FLOAT_EQ(HudLayout::Clamp(15, 10, 20), 15);
    // Arguments are the size in units, the least size in millimetres and the millimetres per unit:
    // 9 / 0.1 = 90 beats 72.
    EXPECT_FLOAT_EQ(HudLayout::Phys(72, 9, 0.1f), 90);
    // A density of 0 means it is not known, so no physical minimum applies and nothing is divided
    // by it.
    EXPECT_FLOAT_EQ(HudLayout::Phys(72, 9, 0), 72);
    EXPECT_FLOAT_EQ(HudLayout::Phys(72, 9, 0.5f), 72);           // already larger than 9 mm
    // Seven letters at 13 × 0.58 each make 52.78. Counting the 14 UTF-8 bytes would double it. The
    // sail label of the phone example has this same width.
    EXPECT_NEAR(HudLayout::TextW("Средний", 13), 52.78f, kTol);  // characters, not bytes
    // The narrowest pitch at which a whole label of this width is shown; below it the buttons fall
    // back to letters.
    EXPECT_FLOAT_EQ(HudLayout::BarMinFull(60), 73);

    // Below / Above look only at boxes in the columns; an empty box never counts.
    const HudBox b{100, 50, 40, 20};
    // The first argument is the limit so far and the last two are the columns asked about. The box
    // spans 100 to 140, so the lower limit of 80 moves up to its top edge at 50.
    EXPECT_FLOAT_EQ(HudLayout::Below(80, b, 90, 110), 50);
    EXPECT_FLOAT_EQ(HudLayout::Below(80, b, 140, 200), 80);  // touching the edge is not spanning
    // The mirror case: the upper limit of 10 moves down to the box's bottom edge, 50 + 20 = 70.
    EXPECT_FLOAT_EQ(HudLayout::Above(10, b, 90, 110), 70);
    EXPECT_FLOAT_EQ(HudLayout::Below(80, HudBox{100, 50, 0, 20}, 90, 110), 80);

    Hud h;
    HudLayout::Compute(h, 1280, 800, Sea(false));
    const HudBox first = HudLayout::BarButton(h, 0), last = HudLayout::BarButton(h, 7);
    // The bar starts at 432 and has 6 of padding. Each button is drawn 3 narrower than the pitch
    // of 84, which leaves the gap between neighbours.
    EXPECT_FLOAT_EQ(first.x, 438);
    EXPECT_FLOAT_EQ(first.w, 81);
    EXPECT_FLOAT_EQ(last.x, 438 + 7 * 84);
    const HudBox net = HudLayout::NetInBar(h);
    EXPECT_FLOAT_EQ(net.xMax(), h.bar.xMax() - 6);
    // The connection text shares the row with the eight buttons, so it has to start after the last
    // one ends.
    EXPECT_GE(net.x, last.xMax());
}

TEST(HudLayout, BarWithNoRoomKeepsLetterPitch) {
    Hud h;
    // Four buttons a row would get (120 − 33) / 4 = 21.75, which is under the least pitch of 28.
    // The floor wins even though the bar then no longer fits the screen.
    HudLayout::Compute(h, 120, 600, Sea(true));
    EXPECT_EQ(h.barRows, 2);
    EXPECT_FLOAT_EQ(h.barButtonW, 28);
    EXPECT_TRUE(h.barLetters);

    // Room for a pitch, not for a whole label.
    HudLayout::Compute(h, 300, 600, Sea(true));
    // The 33 is two margins of 12 and two paddings of 6, less the gap of 3 after the last button.
    // The pitch is 66.75, below the 73 that a label of 60 needs, hence letters.
    EXPECT_NEAR(h.barButtonW, (300 - 33) / 4.0f, kTol);
    EXPECT_TRUE(h.barLetters);
}

TEST(HudLayout, MinimapUnder80IsNotShown) {
    // Desktop: the chat line beside the status bar limits the minimap to vh − 146.
    Hud h;
    // 226 − 146 is exactly 80, which still counts as large enough. Half a unit less, below, gives
    // 79.5 and the minimap goes.
    HudLayout::Compute(h, 1280, 226, Sea(false));
    EXPECT_NEAR(h.minimap.w, 80, kTol);
    HudLayout::Compute(h, 1280, 225.5f, Sea(false));
    EXPECT_TRUE(h.minimap.Empty());
    HudState off = Sea(false);
    off.minimap = false;
    HudLayout::Compute(h, 1280, 800, off);
    EXPECT_TRUE(h.minimap.Empty());
}

TEST(HudLayout, TwoRowStatusSplitsThreeAndRest) {
    Hud h;
    HudLayout::Compute(h, 800, 800, Sea(false));
    EXPECT_EQ(h.statusRows, 2);
    EXPECT_EQ(h.statusPerRow, 3);
    EXPECT_FLOAT_EQ(h.status.w, 340 + 30);  // sails, wind and hold are the wider row
    // Each row is 40 high with 4 added once for the whole bar, so a single row is 44, as in the
    // 1280 × 800 example.
    EXPECT_FLOAT_EQ(h.status.h, 2 * 40 + 4);
}

TEST(HudLayout, TouchTargetsGrowToTheirMillimetres) {
    const auto [pw, ph] = Units(2400, 1080, true);
    HudState s = Sea(true);
    // At this density 9 mm are 90 units and 5 mm are 50. The rudders and sail buttons grow to the
    // first, while the heights of the chat and bar buttons grow to the second.
    s.mmPerUnit = 0.1f;
    Hud h;
    HudLayout::Compute(h, pw, ph, s);
    EXPECT_FLOAT_EQ(h.rudderL.w, 90);
    EXPECT_FLOAT_EQ(h.sailUp.w, 90);
    EXPECT_FLOAT_EQ(h.salvo.w, 118);  // already larger than 9 mm
    EXPECT_FLOAT_EQ(h.chat.h, 50);
    EXPECT_FLOAT_EQ(h.chat.w, 90);
    EXPECT_FLOAT_EQ(h.barButtonH, 50);
}

TEST(HudLayout, ChatOpenMovesOnlyTheTouchChat) {
    Hud closed, open;
    HudState s = Sea(false);
    HudLayout::Compute(closed, 1280, 800, s);
    s.chatOpen = true;
    HudLayout::Compute(open, 1280, 800, s);
    EXPECT_EQ(open.chat, closed.chat);
    EXPECT_EQ(open.zone, closed.zone);

    const auto [pw, ph] = Units(2400, 1080, true);
    // Starting again from Sea also clears chatOpen, which the desktop half left set; without it
    // the closed layout would be computed with the chat open.
    s = Sea(true);
    HudLayout::Compute(closed, pw, ph, s);
    s.chatOpen = true;
    HudLayout::Compute(open, pw, ph, s);
    EXPECT_FLOAT_EQ(open.chat.h, 40);
    EXPECT_LT(open.chat.y, closed.chat.y);
    // With the chat box moved up, the banner gives up its place and the news list starts no higher
    // than the chat's lower edge.
    EXPECT_TRUE(open.zone.Empty());
    EXPECT_GE(open.news.y, open.chat.yMax());
}

// A ship in range puts the range box just over the salvo panel, as wide; the news list keeps above it
// and the other boxes stay where they were. Docked there is none.
TEST(HudLayout, RangeBoxSitsOverTheSalvoPanel) {
    for (const bool touch : {false, true}) {
        // Both arms must have the same type for the conditional, so the desktop size is spelled
        // out as a pair of floats. It is used as it stands, without going through Units.
        const auto [vw, vh] = touch ? Units(2400, 1080, true) : std::pair<float, float>{1280, 800};
        HudState s = Sea(touch);
        Hud without, with;
        HudLayout::Compute(without, vw, vh, s);
        s.target = true;
        HudLayout::Compute(with, vw, vh, s);
        SCOPED_TRACE(touch ? "touch" : "desktop");
        EXPECT_TRUE(without.range.Empty());
        // Fatal on purpose: the comparisons after it say nothing about an empty box.
        ASSERT_FALSE(with.range.Empty());
        EXPECT_EQ(with.range.x, with.salvo.x);
        EXPECT_EQ(with.range.w, with.salvo.w);
        EXPECT_FLOAT_EQ(with.range.yMax(), with.salvo.y - 6);
        EXPECT_LE(with.news.yMax(), with.range.y - 8 + 0.001f);
        EXPECT_GE(with.newsMax, 1);
        // Compared exactly, with no tolerance: a target may change the range box and the news
        // list, but must not shift these by even a rounding step. The news list is left out
        // because it has to make room.
        for (const HudBox Hud::*b :
             {&Hud::card, &Hud::bar, &Hud::status, &Hud::salvo, &Hud::minimap, &Hud::zone})
            EXPECT_EQ(with.*b, without.*b);
        s.docked = true;
        HudLayout::Compute(with, vw, vh, s);
        EXPECT_TRUE(with.range.Empty());
    }
}

TEST(HudLayout, JsonHoldsTheRecordInItsOrder) {
    const auto [pw, ph] = Units(2400, 1080, true);
    Hud h;
    HudLayout::Compute(h, pw, ph, Sea(true));
    const std::string text = HudLayout::Json(h);
    // The ordered type keeps keys as they were written. The plain json type sorts them by name,
    // and the comparison of the order would then be meaningless.
    const nlohmann::ordered_json j = nlohmann::ordered_json::parse(text);
    std::vector<std::string> keys;
    for (const auto& [k, v] : j.items()) keys.push_back(k);
    // Order and completeness both count: a field added to, removed from or moved within the output
    // of Json fails here until this list follows.
    const std::vector<std::string> want{
        "vw",         "vh",         "state",        "card",      "bar",      "barRows",       "barPerRow",
        "barButtonW", "barButtonH", "barLetters",   "netInBar",  "net",      "hover",         "minimap",
        "status",     "statusRows", "statusPerRow", "dock",      "chat",     "salvo",         "range",
        "news",       "tutorial",   "zone",         "hint",      "newsMax",  "zoneHidesNews", "rudderL",
        "rudderR",    "sailUp",     "sailDown",     "sailLabel", "topBottom"};
    EXPECT_EQ(keys, want);
    EXPECT_EQ(j["state"]["touch"], true);
    EXPECT_FLOAT_EQ(j["state"]["barLabelW"].get<float>(), 60);
    ASSERT_EQ(j["bar"].size(), 4u);
    // A box is written as an array of x, y, w, h, so index 2 is the width.
    EXPECT_FLOAT_EQ(j["bar"][2].get<float>(), h.bar.w);
    EXPECT_FLOAT_EQ(j["sailLabel"][0].get<float>(), h.sailLabel.x);
    EXPECT_EQ(j["newsMax"], 3);
    // A hidden box is still written, as four zeros, so the number of keys does not depend on the
    // state.
    EXPECT_EQ(j["hover"], nlohmann::json::parse("[0, 0, 0, 0]"));
}

// ---- the sweep -------------------------------------------------------------------------------------

struct Named {
    const char* name;
    HudBox Hud::*field;
};

// A box that is missing here escapes the checks for overlap and screen edges as well as the count
// of changed boxes. The names also have to match the strings in Allowed and form the fault keys,
// where the earlier entry of a pair comes first.
constexpr Named kBoxes[] = {
    {"card", &Hud::card},     {"bar", &Hud::bar},           {"net", &Hud::net},
    {"hover", &Hud::hover},   {"minimap", &Hud::minimap},   {"status", &Hud::status},
    {"dock", &Hud::dock},     {"chat", &Hud::chat},         {"salvo", &Hud::salvo},
    {"news", &Hud::news},     {"tutorial", &Hud::tutorial}, {"zone", &Hud::zone},
    {"hint", &Hud::hint},     {"rudderL", &Hud::rudderL},   {"rudderR", &Hud::rudderR},
    {"sailUp", &Hud::sailUp}, {"sailDown", &Hud::sailDown}, {"sailLabel", &Hud::sailLabel},
    {"range", &Hud::range},
};

// Overlaps the layout means to have: the button-name line shows only while the pointer is on a bar
// button and may lie over the minimap; the news list is hidden while the banner over it shows.
bool Allowed(const Hud& h, std::string_view a, std::string_view b) {
    auto pair = [&](std::string_view x, std::string_view y) {
        return (a == x && b == y) || (a == y && b == x);
    };
    if (pair("hover", "minimap")) return true;
    if (pair("zone", "news")) return h.zoneHidesNews;
    return false;
}

// Phones, tablets and desktops in pixels; each is also tried turned.
constexpr std::pair<int, int> kPhones[] = {{2400, 1080}, {1920, 1080}, {1280, 720},  {800, 480},
                                           {2960, 1440}, {3200, 1440}, {1600, 720},  {1334, 750},
                                           {2532, 1170}, {2778, 1284}, {2340, 1080}, {960, 540}};
constexpr std::pair<int, int> kTablets[] = {{2048, 1536}, {2732, 2048}, {1280, 800},  {1920, 1200},
                                            {2560, 1600}, {1024, 768},  {2000, 1200}, {2224, 1668},
                                            {1536, 2048}, {720, 600},   {2800, 1752}, {3072, 2304}};
constexpr std::pair<int, int> kDesktops[] = {{1280, 800},  {1920, 1080}, {1366, 768},  {1024, 768},
                                             {800, 600},   {2560, 1440}, {3840, 2160}, {1440, 900},
                                             {720, 1280},  {500, 700},   {640, 480},   {1600, 900},
                                             {3440, 1440}, {1280, 1024}, {900, 700},   {1100, 620}};

// Spells out the input from the state kept in the Hud, so that a failing layout can be rebuilt by
// hand. The bar label width is not printed; the sweeps keep it at 60.
std::string Describe(const Hud& h) {
    const HudState& s = h.state;
    return "vw " + std::to_string(h.vw) + " vh " + std::to_string(h.vh) + (s.touch ? " touch" : " desktop") +
           " mm " + std::to_string(s.mmPerUnit) +
           (s.docked     ? " docked"
            : s.nearPort ? " near port"
                         : " at sea") +
           (s.tutorial ? " tutorial" : "") + (s.chatOpen ? " chat" : "") + (s.minimap ? " minimap" : "") +
           (s.target ? " target" : "");
}

std::string Box(const HudBox& b) {
    std::ostringstream o;
    o << "[" << b.x << ", " << b.y << ", " << b.w << ", " << b.h << "]";
    return o.str();
}

// What is wrong with a layout: shown boxes off the screen or over one another, keyed by the boxes.
using Faults = std::map<std::string, std::pair<int, std::string>>;  // key → count, first example

void Check(const Hud& h, Faults& faults) {
    constexpr float eps = 0.001f;
    auto note = [&](const std::string& key, const std::string& what) {
        // Looking up a new key creates it with a count of 0, so the description is built for the
        // first hit only and later hits just raise the count. This keeps long sweeps cheap and
        // their reports short.
        auto& [count, first] = faults[key];
        if (count++ == 0) first = what + " on " + Describe(h);
    };
    for (const Named& n : kBoxes) {
        const HudBox& b = h.*n.field;
        if (b.Empty()) continue;
        // The slack absorbs float rounding for boxes that end exactly at the edge of the screen.
        if (b.x < -eps || b.y < -eps || b.xMax() > h.vw + eps || b.yMax() > h.vh + eps)
            note(std::string(n.name) + " off the screen", Box(b));
    }
    for (size_t i = 0; i < std::size(kBoxes); ++i) {
        // Starting at i + 1 visits each pair once and never compares a box with itself.
        for (size_t j = i + 1; j < std::size(kBoxes); ++j) {
            const HudBox &a = h.*kBoxes[i].field, &b = h.*kBoxes[j].field;
            if (!a.Overlaps(b) || Allowed(h, kBoxes[i].name, kBoxes[j].name)) continue;
            note(std::string(kBoxes[i].name) + " over " + kBoxes[j].name, Box(a) + " and " + Box(b));
        }
    }
}

// The boxes a player cannot do without are never taken away by the last resort, wherever they
// belong: the status bar and the salvo panel always, the dock button near a port and docked, the
// rudders and sail buttons on touch at sea. The one exception: while typing on touch, the open chat
// box wins over the status bar and the dock button where they meet. A screen narrower than 50 mm
// cannot hold the 9 mm targets beside the bar and the status bar: not checked at that density.
void CheckShown(const Hud& placed, const Hud& h, Faults& faults) {
    const HudState& s = h.state;
    // At the sweeps' 0.1 mm per unit this skips screens narrower than 500 units. A density of 0 is
    // not skipped, since there the targets keep their plain sizes.
    if (s.mmPerUnit > 0 && h.vw * s.mmPerUnit < 50) return;
    struct Essential {
        const char* name;
        HudBox Hud::*field;
        // Whether the state calls for this box at all; an absent rudder on a desktop is no fault.
        bool wanted;
        bool givesWayToChat;
    };
    const bool seaTouch = s.touch && !s.docked;
    const Essential boxes[] = {
        {"status", &Hud::status, true, true},
        {"salvo", &Hud::salvo, true, false},
        {"dock", &Hud::dock, s.nearPort || s.docked, true},
        {"rudderL", &Hud::rudderL, seaTouch, false},
        {"rudderR", &Hud::rudderR, seaTouch, false},
        {"sailUp", &Hud::sailUp, seaTouch, false},
        {"sailDown", &Hud::sailDown, seaTouch, false},
    };
    for (const Essential& e : boxes) {
        if (!e.wanted || !(h.*e.field).Empty()) continue;
        const HudBox& was = placed.*e.field;
        // Judged by the placed boxes, because a box that was taken away has no position left to
        // overlap with. An essential box that did not meet the chat is still reported.
        if (e.givesWayToChat && s.touch && s.chatOpen && was.Overlaps(placed.chat)) continue;
        auto& [count, first] = faults[std::string(e.name) + " not shown"];
        if (count++ == 0) first = "placed " + Box(was) + " on " + Describe(h);
    }
}

void Report(const Faults& faults) {
    // One failure that does not stop the test for each key, and none for an empty map. A key is
    // noted at most once per layout, so its count is a number of layouts.
    for (const auto& [key, v] : faults)
        ADD_FAILURE() << key << " in " << v.first << " layouts, first: " << v.second;
}

// Every combination of place, tutorial, chat, minimap and a target in range at one screen size.
// How many layouts the last resort had to change, and which boxes it took away how often.
int settled = 0;
// Filled by Sweep across many calls and kept between tests in one run, which is why each sweeping
// test must clear both counters after printing them.
std::map<std::string, int> taken;

void Sweep(float vw, float vh, bool touch, float mm, int& cases, Faults& faults) {
    for (int place = 0; place < 3; ++place) {  // at sea, near port, docked
        // Each bit is one switch: 5, for instance, is tutorial and minimap on, chat and target
        // off. With three places that makes 48 layouts per call.
        for (int flags = 0; flags < 16; ++flags) {
            HudState s = Sea(touch, 60);
            s.mmPerUnit = mm;
            s.nearPort = place == 1;
            s.docked = place == 2;
            s.tutorial = flags & 1;
            s.chatOpen = flags & 2;
            s.minimap = flags & 4;
            s.target = flags & 8;
            Hud out;
            HudLayout::Place(out, vw, vh, s);
            // Settle changes its argument, so the copy has to be taken first. It is what the later
            // comparison and CheckShown measure against.
            const Hud placed = out;
            if (HudLayout::Settle(out) > 0) {
                ++settled;
                for (const Named& n : kBoxes)
                    if (!(placed.*n.field == out.*n.field)) ++taken[n.name];
            }
            // Place and Settle are called directly here, so the flag Allowed reads is worked out
            // by hand, and after Settle, which may have changed either box.
            out.zoneHidesNews = out.zone.Overlaps(out.news);
            ++cases;
            Check(out, faults);
            CheckShown(placed, out, faults);
        }
    }
}

void SweepPixels(int w, int h, bool touch, int& cases, Faults& faults) {
    const auto [vw, vh] = Units(w, h, touch);
    Sweep(vw, vh, touch, 0, cases, faults);
    // Touch screens run a second time with a known density, where the millimetre sizes push
    // targets up to 90 units. So a touch size gives 96 layouts and a desktop size 48.
    if (touch) Sweep(vw, vh, touch, 0.1f, cases, faults);
}

TEST(HudLayout, SweepNoOverlapAndOnScreen) {
    int cases = 0;
    Faults faults;
    for (const auto& list : {std::vector<std::pair<int, int>>(std::begin(kPhones), std::end(kPhones)),
                             std::vector<std::pair<int, int>>(std::begin(kTablets), std::end(kTablets))}) {
        for (const auto& [w, h] : list) {
            SweepPixels(w, h, true, cases, faults);
            SweepPixels(h, w, true, cases, faults);
        }
    }
    for (const auto& [w, h] : kDesktops) {
        SweepPixels(w, h, false, cases, faults);
        SweepPixels(h, w, false, cases, faults);
    }
    Report(faults);
    // Guards against lists or loops that have shrunk unnoticed. At present it is 24 touch sizes ×
    // 2 × 96 + 16 desktop sizes × 2 × 48 = 6144.
    EXPECT_GT(cases, 3000);
    std::string took;
    for (const auto& [name, count] : taken) took += " " + name + " " + std::to_string(count);
    std::cout << "settled " << settled << " of " << cases << " layouts:" << took << "\n";
    settled = 0;
    taken.clear();
}

// Every screen from 480 × 400 to 3840 × 2400 pixels in steps, as the scaling makes it.
TEST(HudLayout, GridNoOverlapAndOnScreen) {
    int cases = 0;
    Faults faults;
    // The steps do not land on the end values: the last width is 3819 and the last height 2374.
    // That is 64 × 43 sizes with 144 layouts each, 396288 in total. Portrait shapes occur in the
    // grid itself, so nothing is turned.
    for (int w = 480; w <= 3840; w += 53)
        for (int h = 400; h <= 2400; h += 47) {
            SweepPixels(w, h, false, cases, faults);
            SweepPixels(w, h, true, cases, faults);
        }
    Report(faults);
    std::string took;
    for (const auto& [name, count] : taken) took += " " + name + " " + std::to_string(count);
    std::cout << "settled " << settled << " of " << cases << " layouts:" << took << "\n";
    settled = 0;
    taken.clear();
}

// The screens where the plain rules let boxes meet. Each mend keeps the pair apart in the rules
// themselves; the boxes it is about stay shown; the finished layout is clean.
TEST(HudLayout, MendedCases) {
    using B = HudBox Hud::*;
    // Rows are filled by position, and the five flags in a row are easy to swap without the
    // compiler noticing. An empty apart list means that only the finished layout is checked.
    struct Case {
        const char* name;
        int w, h;  // pixels
        bool touch;
        float mm;
        bool nearPort, docked, tutorial, chatOpen, minimap;
        std::vector<std::pair<B, B>> apart;  // in the rules alone
        std::vector<B> shown;                // in the finished layout
    };
    const Case cases[] = {
        {"desktop chat line and news",
         720,
         1280,
         false,
         0,
         true,
         false,
         false,
         false,
         true,
         {{&Hud::chat, &Hud::news}},
         {&Hud::chat, &Hud::news, &Hud::dock}},
        {"tutorial fallback and the status column",
         1536,
         2048,
         true,
         0,
         false,
         false,
         true,
         false,
         true,
         {{&Hud::tutorial, &Hud::status}},
         {&Hud::tutorial, &Hud::status, &Hud::minimap}},
        {"tutorial fallback and the bottom boxes, docked",
         1024,
         768,
         true,
         0,
         false,
         true,
         true,
         false,
         true,
         {{&Hud::tutorial, &Hud::chat}, {&Hud::tutorial, &Hud::salvo}, {&Hud::tutorial, &Hud::status}},
         {&Hud::tutorial, &Hud::status, &Hud::hint, &Hud::dock}},
        {"banner pushed onto the tutorial card",
         1024,
         768,
         true,
         0.1f,
         true,
         false,
         true,
         false,
         false,
         {{&Hud::zone, &Hud::tutorial}, {&Hud::zone, &Hud::sailUp}, {&Hud::zone, &Hud::sailLabel}},
         {&Hud::status, &Hud::sailUp}},
        {"touch status column under the two-row bar",
         720,
         600,
         true,
         0,
         false,
         false,
         false,
         false,
         true,
         {{&Hud::status, &Hud::bar}, {&Hud::status, &Hud::card}},
         {&Hud::status, &Hud::bar}},
        {"top chat box and the dock button",
         720,
         600,
         true,
         0,
         true,
         false,
         false,
         true,
         false,
         {},
         {&Hud::chat}},
        {"dock button under the bar beside the card, near a port",
         1024,
         768,
         true,
         0.1f,
         true,
         false,
         false,
         false,
         true,
         {{&Hud::dock, &Hud::bar}, {&Hud::dock, &Hud::card}, {&Hud::dock, &Hud::net}},
         {&Hud::dock, &Hud::status, &Hud::salvo, &Hud::sailUp, &Hud::rudderR}},
        {"status bar under the two-row bar, at sea",
         720,
         600,
         true,
         0.1f,
         false,
         false,
         true,
         false,
         true,
         {{&Hud::status, &Hud::bar}, {&Hud::status, &Hud::net}, {&Hud::status, &Hud::sailUp}},
         {&Hud::status, &Hud::salvo, &Hud::sailUp, &Hud::sailDown, &Hud::rudderL, &Hud::rudderR}},
        {"status bar and dock button under the two-row bar, near a port",
         720,
         600,
         true,
         0.1f,
         true,
         false,
         false,
         false,
         true,
         {{&Hud::status, &Hud::bar}, {&Hud::dock, &Hud::bar}, {&Hud::dock, &Hud::status}},
         {&Hud::status, &Hud::dock, &Hud::salvo, &Hud::sailUp, &Hud::sailDown}},
        {"harbour hint past the right edge",
         500,
         700,
         false,
         0,
         false,
         true,
         false,
         false,
         false,
         {},
         {&Hud::hint, &Hud::dock}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [vw, vh] = Units(c.w, c.h, c.touch);
        HudState s = Sea(c.touch);
        s.mmPerUnit = c.mm;
        s.nearPort = c.nearPort;
        s.docked = c.docked;
        s.tutorial = c.tutorial;
        s.chatOpen = c.chatOpen;
        s.minimap = c.minimap;
        Hud placed, h;
        HudLayout::Place(placed, vw, vh, s);
        // Tested on Place's result, because in the finished layout two boxes may also be apart
        // merely because one of them was taken away.
        for (const auto& [a, b] : c.apart) EXPECT_FALSE((placed.*a).Overlaps(placed.*b));
        HudLayout::Compute(h, vw, vh, s);
        for (B b : c.shown) EXPECT_FALSE((h.*b).Empty());
        Faults faults;
        // Looks at every box in kBoxes, so a mend that moves the trouble to another pair fails as
        // well.
        Check(h, faults);
        Report(faults);
        // Nothing in the finished layout leaves the screen, the hint least of all.
        EXPECT_LE(h.hint.xMax(), vw - 12 + 0.001f);
    }
}

// The top chat box, while typing, wins over the status bar and the dock button where they cannot
// both be placed; once closed, they are back.
TEST(HudLayout, OpenChatWinsOverTheDockButton) {
    const auto [vw, vh] = Units(720, 600, true);
    HudState s = Sea(true);
    s.nearPort = true;
    s.minimap = false;
    Hud closed, open;
    HudLayout::Compute(closed, vw, vh, s);
    s.chatOpen = true;
    HudLayout::Compute(open, vw, vh, s);
    // Shows that the dock button has a place on this screen while the chat is closed, so a loss in
    // the other layout comes from the open chat.
    EXPECT_FALSE(closed.dock.Empty());
    EXPECT_FALSE(open.chat.Empty());
    // Also holds when the button was taken away, so the test does not fix whether it moves or
    // disappears.
    EXPECT_FALSE(open.chat.Overlaps(open.dock));
    EXPECT_FALSE(open.chat.Overlaps(open.status));
}

}  // namespace
