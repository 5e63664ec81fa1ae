// The HUD widgets drawn in real GUI passes, headless, into boxes placed by hand: what they show, in
// which colour, and what their buttons do.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "client/sea_client.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "ships/camera_follow.h"
#include "support/gui_frames.h"

namespace {

namespace gui = plat::gui;
constexpr float Pi = std::numbers::pi_v<float>;
constexpr gui::Color White{1, 1, 1, 1};

// Within the step of an 8-bit channel: draw lists keep colours as bytes.
bool Same(gui::Color a, gui::Color b) {
    // Rounding a channel to a byte moves it by at most half a step, 0.5 / 255 ≈ 0.00196; the extra
    // 1e-4 absorbs float error in the conversion back.
    constexpr float e = 0.5f / 255 + 1e-4f;
    return std::fabs(a.r - b.r) < e && std::fabs(a.g - b.g) < e && std::fabs(a.b - b.b) < e &&
           std::fabs(a.a - b.a) < e;
}

// Turns a drawn colour into a word, so a failed expectation prints "Warn" against "Dim" instead of
// four floats. The first match wins, and a colour outside the palette becomes "other".
std::string Name(gui::Color c) {
    if (Same(c, SeaClient::Good)) return "Good";
    if (Same(c, SeaClient::Warn)) return "Warn";
    if (Same(c, SeaClient::Dim)) return "Dim";
    if (Same(c, SeaClient::Gold)) return "Gold";
    if (Same(c, White)) return "white";
    return "other";
}

// The first text of the last pass that is exactly s.
std::optional<gui::DrawnText> Drawn(std::string_view s) {
    // Matches are tried in draw order, so when several fields show the same text, such as a dash,
    // the caller gets the one drawn first.
    for (size_t i = 0; i < gui::DrawnTextCount(); ++i)
        if (gui::DrawnTextAt(i).text == s) return gui::DrawnTextAt(i);
    return std::nullopt;
}

// Fixture with one client in a known state: ship 1, hull 80 of 100, full crew, ten guns a side.
// The HUD boxes are set by hand rather than by LayoutHud, so the tests can expect literal pixel
// positions; a change to a box here moves the numbers in the tests below.
class HudWidgets : public GuiFrames {
  protected:
    void SetUp() override {
        width = 1280;
        height = 800;
        GuiFrames::SetUp();
        plat::Screen::Set(width, height, 96);
        plat::Time::ResetScene();  // game time 0: the ages below are exact
        c.frame.uiScale = 1;
        c.frame.uiW = width;
        c.frame.uiH = height;
        // The wind factors and the docking radius are static and shared by every client in the
        // process. They are kept in this order, and TearDown puts them back by the same indices.
        saved = {SeaClient::windTail, SeaClient::windHead, SeaClient::windBeam, SeaClient::dockRadius};
        // The tunable values are set to their constants, so the wind percentages and the docking
        // distance expected below do not depend on what ran before.
        SeaClient::windTail = SeaClient::WindTail;
        SeaClient::windHead = SeaClient::WindHead;
        SeaClient::windBeam = SeaClient::WindBeam;
        SeaClient::dockRadius = SeaClient::DockRange;

        c.own.myId = 1;
        c.own.myHp = 80;
        c.own.myMaxHp = 100;
        c.own.myCrew = 50;
        c.own.myCrewMax = 50;
        c.own.myGunsPort = c.own.myGunsStarboard = 10;
        Hud& h = c.frame.hud;  // the desktop boxes of a 1280 × 800 screen at sea
        h.vw = 1280;
        h.vh = 800;
        // The expected positions derive from these boxes: captain card text starts at 12 + 10 =
        // 22, the first status caption at 310 + 10 = 320, and the port side of the salvo panel at
        // 1128 + 8 = 1136.
        h.card = {12, 12, 250, 78};
        h.bar = {432, 12, 836, 30};
        h.barRows = 1;
        h.barPerRow = 8;
        h.barButtonW = 84;
        h.barButtonH = 24;
        h.netInBar = true;
        h.hover = {1125.8f, 44, 139.2f, 18};
        h.status = {310, 744, 660, 44};
        h.statusRows = 1;
        h.statusPerRow = 6;
        h.salvo = {1128, 648, 132, 132};
        // The bottom edge, 490 + 150 = 640, is what the news lines are aligned to.
        h.news = {840, 490, 420, 150};
        h.newsMax = 8;
        h.topBottom = 62;
    }
    void TearDown() override {
        SeaClient::windTail = saved[0];
        SeaClient::windHead = saved[1];
        SeaClient::windBeam = saved[2];
        SeaClient::dockRadius = saved[3];
        GuiFrames::TearDown();
    }
    // Wraps a widget method as the body of a GUI pass, so Draw and Click can run the same code.
    // The scale is set inside the body, at the start of each run, because the expected pixels hold
    // only at scale 1. The returned function captures this and must not outlive the fixture.
    std::function<void()> Body(void (SeaClient::*widget)()) {
        return [this, widget] {
            gui::SetScale(1);
            (c.*widget)();
        };
    }
    void Draw(void (SeaClient::*widget)()) { Frame(Body(widget)); }
    SeaClient c;
    std::array<float, 4> saved{};
};

// Each case changes one part of a fresh client and looks up the resulting text and its colour. The
// cases sit on both sides of the limits: 34 of 100 hull is still white since 34 × 3 = 102, while
// 33 × 3 = 99 falls below the maximum and warns.
TEST_F(HudWidgets, StatusFieldsShowTheStateInTheirColours) {
    const float wind0 = 0;  // wind from sector "В"; a heading along it runs before the wind
    const struct Case {
        const char* what;
        // Receives the case's own client, not the fixture's c, so a change made here cannot reach
        // the next case.
        std::function<void(SeaClient&)> set;
        const char* text;
        const char* colour;
    } cases[] = {
        {"hull healthy", [](SeaClient&) {}, "80 / 100", "white"},
        {"hull just above a third", [](SeaClient& k) { k.own.myHp = 34; }, "34 / 100", "white"},
        {"hull under a third", [](SeaClient& k) { k.own.myHp = 33; }, "33 / 100", "Warn"},
        {"hull without a maximum", [](SeaClient& k) { k.own.myHp = k.own.myMaxHp = 0; }, "0 / 0", "Warn"},
        {"crew full", [](SeaClient&) {}, "50 / 50", "white"},
        {"crew short", [](SeaClient& k) { k.own.myCrew = 41; }, "41 / 50", "Warn"},
        {"crew unknown", [](SeaClient& k) { k.own.myCrewMax = 0; }, "—", "white"},
        {"speed, halves to even", [](SeaClient& k) { k.own.mySpeed = 7.25f; }, "7.2", "white"},
        {"speed astern", [](SeaClient& k) { k.own.mySpeed = -3; }, "-3.0", "white"},
        {"sails", [](SeaClient& k) { k.steer.sail = 4; }, "Полный", "white"},
        {"wind unknown", [](SeaClient&) {}, "—", "Dim"},
        {"wind astern",
         [&](SeaClient& k) {
             // Wind direction and heading use the same angle convention: equal angles mean the
             // wind pushes from astern, which gives the full bonus of 18%.
             k.own.windDir = wind0;
             k.own.myHeading = wind0;
         },
         "В  +18%", "Good"},
        {"wind abeam: factor exactly 1",
         [&](SeaClient& k) {
             // A quarter turn from the wind leaves the speed factor at 1. It shows as +0% in Good,
             // so the warning colour starts only below 1.
             k.own.windDir = wind0;
             k.own.myHeading = wind0 + Pi / 2;
         },
         "В  +0%", "Good"},
        {"wind ahead",
         [&](SeaClient& k) {
             // Half a turn puts the bow against the wind. The expected text uses the typographic
             // minus "−", unlike the speed field, whose "-3.0" has an ASCII hyphen; the comparison
             // is exact, so the two are not interchangeable.
             k.own.windDir = wind0;
             k.own.myHeading = wind0 + Pi;
         },
         "В  −42%", "Warn"},
        {"hold in port",
         [](SeaClient& k) {
             // The port state is optional and empty by default; it has to be created before its
             // cargo figures can be set.
             k.dock.portState.emplace();
             k.dock.portState->cargoUsed = 12;
             k.dock.portState->cargoCap = 80;
         },
         "12 / 80", "white"},
    };
    for (const Case& k : cases) {
        // Only the frame and the ship's own state are copied. Steering, docking and the rest start
        // at their defaults, which is why the sail and hold cases set theirs explicitly.
        SeaClient fresh;
        fresh.frame = c.frame;
        fresh.own = c.own;
        k.set(fresh);
        Frame([&] {
            gui::SetScale(1);
            fresh.DrawStatusBar();
        });
        // With the crew maximum at 0 both the crew and the wind fields show a dash. The crew field
        // is drawn first, so its white dash is the one found; in the unknown wind case the crew
        // shows figures and the first dash is the wind's, in Dim.
        const auto d = Drawn(k.text);
        ASSERT_TRUE(d) << k.what << ": " << k.text << " not drawn";
        EXPECT_EQ(Name(d->color), k.colour) << k.what;
    }
}

TEST_F(HudWidgets, StatusFieldsFollowTheRowsAndSkipSailsOnTouch) {
    // Desktop, one row: each caption starts where the widths of the fields before it end.
    Draw(&SeaClient::DrawStatusBar);
    // The steps between captions are the field widths: 118 for the hull, then 96, 76, 104 and 116.
    // The row's text starts 5 below the box top, 744 + 5 = 749.
    const struct {
        const char* caption;
        float x, y;
    } oneRow[] = {{"корпус", 320, 749}, {"экипаж", 438, 749}, {"ход", 534, 749},
                  {"паруса", 610, 749}, {"ветер", 714, 749},  {"трюм", 830, 749}};
    for (const auto& k : oneRow) {
        const auto d = Drawn(k.caption);
        ASSERT_TRUE(d) << k.caption;
        EXPECT_FLOAT_EQ(d->pixels.x, k.x) << k.caption;
        EXPECT_FLOAT_EQ(d->pixels.y, k.y) << k.caption;
        EXPECT_EQ(Name(d->color), "Dim");
    }
    // The hull bar under its value, 18 narrower than the field, in Good while healthy.
    EXPECT_EQ(Name(FillOver({320, 782, 100 * 0.8f, 4}).value_or(gui::Color{0, 0, 0, 0})), "Good");

    // Two rows of three: the fourth field starts the second row at the left.
    c.frame.hud.status = {400, 700, 330, 84};
    c.frame.hud.statusRows = 2;
    c.frame.hud.statusPerRow = 3;
    Draw(&SeaClient::DrawStatusBar);
    ASSERT_TRUE(Drawn("паруса"));
    EXPECT_FLOAT_EQ(Drawn("паруса")->pixels.x, 410);
    // The first row would start at 700 + 5 = 705, so the second lies 40 lower.
    EXPECT_FLOAT_EQ(Drawn("паруса")->pixels.y, 745);
    // Widths restart with each row: the hold comes after the sails (104) and the wind (116) only,
    // at x 630.
    EXPECT_FLOAT_EQ(Drawn("трюм")->pixels.x, 410 + 104 + 116);

    // Touch, one column (a value below 2 counts as one per row): no sail field, rows 36 apart.
    c.frame.hud.state.touch = true;
    c.frame.hud.status = {12, 500, 126, 184};
    c.frame.hud.statusRows = 5;
    c.frame.hud.statusPerRow = 0;
    Draw(&SeaClient::DrawStatusBar);
    // The remaining fields must close up over the missing sails: the wind takes the fourth place
    // in the column below, with no gap left.
    EXPECT_FALSE(Drawn("паруса"));
    const char* column[] = {"корпус", "экипаж", "ход", "ветер", "трюм"};
    for (int i = 0; i < 5; ++i) {
        const auto d = Drawn(column[i]);
        ASSERT_TRUE(d) << column[i];
        EXPECT_FLOAT_EQ(d->pixels.x, 22) << column[i];
        EXPECT_FLOAT_EQ(d->pixels.y, 503 + 36.0f * i) << column[i];
    }
}

TEST_F(HudWidgets, CompassSectorsAndCannonNames) {
    // Angles grow clockwise on screen, with 0 east and −π/2 north. A sector is π/4 wide and
    // centred on its direction, so north ends at π/8 ≈ 0.393 past −π/2: an offset of 0.39 is still
    // "С", 0.40 is "СВ". Angles beyond one turn wrap: 7π/2 is −π/2 plus two full turns, hence "С"
    // again.
    const struct {
        float dir;
        const char* name;
    } winds[] = {{-Pi / 2, "С"},         {0, "В"},           {Pi / 2, "Ю"},          {Pi, "З"},
                 {-Pi / 4, "СВ"},        {3 * Pi / 4, "ЮЗ"}, {-Pi / 2 + 0.39f, "С"}, {-Pi / 2 + 0.40f, "СВ"},
                 {-Pi / 2 - 0.30f, "С"}, {7 * Pi / 2, "С"},  {-5 * Pi / 2, "С"},     {5 * Pi / 4, "СЗ"}};
    for (const auto& k : winds) EXPECT_EQ(SeaClient::WindLabel(k.dir), k.name) << k.dir;

    // An index just outside either end gives a dash instead of reading past the table; 0 and 6 are
    // the last valid ones on each side.
    EXPECT_EQ(SeaClient::CannonName(-1), "—");
    EXPECT_EQ(SeaClient::CannonName(7), "—");
    EXPECT_EQ(SeaClient::CannonName(0), SeaClient::CannonNames[0]);
    EXPECT_EQ(SeaClient::CannonName(6), SeaClient::CannonNames[6]);
}

TEST_F(HudWidgets, DockButtonCaptionAndPress) {
    c.frame.hud.dock = {510, 706, 260, 30};
    const struct {
        const char* what;
        // −1 stands for no port, both for the one docked at and for the one nearby.
        int docked, near;
        float dist, speed;
        const char* caption;  // nullptr: no button
    } cases[] = {
        {"too fast", -1, 3, 100, 17.4f, "Сбросьте ход: 17 из 14"},
        {"exactly the limit", -1, 3, 100, 14, "Пришвартоваться: Тортуга"},
        {"astern at the limit", -1, 3, 100, -14, "Пришвартоваться: Тортуга"},
        {"half a knot over, rounded to even", -1, 3, 100, 14.5f, "Сбросьте ход: 14 из 14"},
        {"at the radius", -1, 3, 520, 0, nullptr},
        {"no port known", -1, -1, 100, 0, nullptr},
        {"docked", 5, -1, 0, 0, "Отшвартоваться от Гаваны"},
    };
    // The client is reused, so every field the button reads is set again in each case. The speed
    // limit is inclusive and applies to the absolute speed: 14 and −14 may dock, 14.5 may not,
    // although it prints as 14. The radius is exclusive: at a distance of 520 there is no button.
    for (const auto& k : cases) {
        c.dock.dockedAt = k.docked;
        c.dock.dockedName = "Гаваны";
        c.dock.nearPort = k.near;
        c.dock.nearPortName = "Тортуга";
        c.dock.nearPortDist = k.dist;
        c.own.mySpeed = k.speed;
        Draw(&SeaClient::DrawDockButton);
        if (!k.caption) {
            // Only this widget runs in the pass, so no text at all means no button under any
            // caption.
            EXPECT_EQ(gui::DrawnTextCount(), 0u) << k.what;
            continue;
        }
        const auto b = gui::FindWidget(k.caption);
        ASSERT_TRUE(b) << k.what;
        EXPECT_FLOAT_EQ(b->pixels.x, 510);
    }
    // The last case left the ship docked, so a button would be due; only the empty box suppresses
    // it.
    c.frame.hud.dock = {};
    Draw(&SeaClient::DrawDockButton);
    EXPECT_EQ(gui::DrawnTextCount(), 0u) << "no box, no button";

    c.frame.hud.dock = {510, 706, 260, 30};
    bool unused = false;
    // The middle of the box: 510 + 130 and 706 + 15. The press only records a wish in the steering
    // state; the docked port is not changed here.
    Click(640, 721, Body(&SeaClient::DrawDockButton), unused);
    EXPECT_TRUE(c.steer.wantDockToggle);
}

TEST_F(HudWidgets, SalvoSidesShowGunsAndReloads) {
    // salvo (1128, 648, 132, 132): sides at row 746, port x 1136, starboard x 1198, both 54 wide.
    const gui::Rect portBar{1140, 766, 46, 5}, starBar{1202, 766, 46, 5};
    // The ratio is the reloaded share of an 11000 ms reload: 5500 left gives 0.5, 2750 gives 0.75,
    // and 20000, more than a whole reload, is held at 0. A side without guns shows 0 in Warn if
    // the other side has some, and a dash in Dim if neither has. The salvo caption dims only when
    // both sides are reloading.
    const struct {
        const char* what;
        int gunsP, gunsS, reloadP, reloadS;
        const char *portText, *portColour, *starText, *starColour;
        float portRatio, starRatio;
        const char *portBarColour, *starBarColour, *salvoColour;
    } cases[] = {
        {"both ready", 10, 12, 0, 0, "Л 10", "Good", "П 12", "Good", 1, 1, "Good", "Good", "white"},
        {"no guns at all", 0, 0, 0, 0, "Л —", "Dim", "П —", "Dim", 1, 1, "Good", "Good", "white"},
        {"no guns to port", 0, 12, 0, 0, "Л 0", "Warn", "П 12", "Good", 1, 1, "Good", "Good", "white"},
        {"port half reloaded", 10, 12, 5500, 0, "Л 10", "Dim", "П 12", "Good", 0.5f, 1, "Gold", "Good",
         "white"},
        {"both reloading", 10, 12, 2750, 20000, "Л 10", "Dim", "П 12", "Dim", 0.75f, 0, "Gold", "", "Dim"},
    };
    for (const auto& k : cases) {
        c.own.myGunsPort = k.gunsP;
        c.own.myGunsStarboard = k.gunsS;
        c.combat.reloadPort = k.reloadP;
        c.combat.reloadStarboard = k.reloadS;
        Draw(&SeaClient::DrawSalvo);
        const auto p = Drawn(k.portText), s = Drawn(k.starText), salvo = Drawn("ЗАЛП");
        ASSERT_TRUE(p && s && salvo) << k.what;
        EXPECT_EQ(Name(p->color), k.portColour) << k.what;
        EXPECT_EQ(Name(s->color), k.starColour) << k.what;
        EXPECT_EQ(Name(salvo->color), k.salvoColour) << k.what;
        EXPECT_FLOAT_EQ(p->pixels.x, 1136) << k.what;
        EXPECT_FLOAT_EQ(s->pixels.x, 1198) << k.what;
        // The filled part keeps the left edge and shrinks in width: at 0.5 the port bar is 23 of
        // its 46 pixels.
        auto bar = [](const gui::Rect& r, float ratio) { return gui::Rect{r.x, r.y, r.w * ratio, r.h}; };
        const gui::Color none{0, 0, 0, 0};
        EXPECT_EQ(Name(FillOver(bar(portBar, k.portRatio)).value_or(none)), k.portBarColour) << k.what;
        // An empty colour marks a bar at ratio 0, which has no filled area to look for.
        if (*k.starBarColour) {
            EXPECT_EQ(Name(FillOver(bar(starBar, k.starRatio)).value_or(none)), k.starBarColour) << k.what;
        }
    }

    // The last case left guns on both sides, so no side shows a dash and the only one drawn is the
    // name of the cannon with an index out of range.
    c.own.myCannon = 7;
    Draw(&SeaClient::DrawSalvo);
    ASSERT_TRUE(Drawn("—"));
    EXPECT_EQ(Name(Drawn("—")->color), "Dim");
    c.own.myCannon = 2;
    Draw(&SeaClient::DrawSalvo);
    EXPECT_TRUE(Drawn(SeaClient::CannonNames[2]));
}

TEST_F(HudWidgets, SalvoButtonFires) {
    // The fire flag must start in the past, or the check after the click would prove nothing.
    ASSERT_LT(c.steer.fireUntil, plat::Time::time());
    bool unused = false;
    // The middle of the panel's width, 1128 + 66, and above row 746, where the side buttons begin.
    Click(1194, 680, Body(&SeaClient::DrawSalvo), unused);
    EXPECT_GT(c.steer.fireUntil, plat::Time::time()) << "WantFire sets the fire flag ahead";
}

TEST_F(HudWidgets, NewsShowsTheLastLinesAndFreshEvents) {
    const float now = plat::Time::time();
    // An error shows for less than four seconds and a hit for less than one and a half; both
    // follow the log and take up room within newsMax. With room for three, a fresh error therefore
    // pushes out "строка 4".
    const struct {
        const char* what;
        int newsMax;
        float errorAge, hitAge;  // seconds; < 0: none
        std::vector<std::string> shown;
        const char* hidden;
        bool lastWarn;
    } cases[] = {
        {"six lines, room for three", 3, -1, -1, {"строка 4", "строка 5", "строка 6"}, "строка 3", false},
        {"an error three seconds old", 3, 3, -1, {"строка 5", "строка 6", "Причал занят"}, "строка 4", true},
        {"an error four seconds old", 3, 4, -1, {"строка 4", "строка 5", "строка 6"}, "Причал занят", false},
        {"a fresh hit", 8, -1, 1, {"строка 1", "строка 6", "Попадание: −25"}, "Причал занят", false},
        {"a stale hit", 8, -1, 1.5f, {"строка 1", "строка 6"}, "Попадание: −25", false},
        {"error and hit", 8, 2, 0.5f, {"строка 6", "Причал занят", "Попадание: −25"}, "", true},
    };
    for (const auto& k : cases) {
        c.status.log.clear();
        for (int i = 1; i <= 6; ++i) c.status.log.push_back("строка " + std::to_string(i));
        c.frame.hud.newsMax = k.newsMax;
        c.dock.portError = "Причал занят";
        // A time of −99 is long past either limit, so the text set above stays in place but is too
        // old to be shown.
        c.dock.portErrorAt = k.errorAge >= 0 ? now - k.errorAge : -99;
        c.combat.lastHitDmg = 25;
        c.combat.lastHitAt = k.hitAge >= 0 ? now - k.hitAge : -99;
        Draw(&SeaClient::DrawNews);
        // The list may hold more lines than fit; only the newest newsMax of them are drawn.
        EXPECT_EQ(gui::DrawnTextCount(), std::min<size_t>(k.newsMax, c.status.newsLines.size())) << k.what;
        for (size_t j = 0; j < k.shown.size(); ++j) {
            const auto d = Drawn(k.shown[j]);
            ASSERT_TRUE(d) << k.what << ": " << k.shown[j];
            const bool last = j + 1 == k.shown.size();
            // Warn goes to the bottom line alone. When an error and a hit are both fresh, that is
            // the hit line, and the error above it stays Dim.
            EXPECT_EQ(Name(d->color), last && k.lastWarn ? "Warn" : "Dim") << k.what << ": " << k.shown[j];
        }
        if (*k.hidden) {
            EXPECT_FALSE(Drawn(k.hidden)) << k.what;
        }
        // Bottom-aligned: the last line sits 21 above the box's bottom.
        const auto last = Drawn(k.shown.back());
        // The news box ends at 490 + 150 = 640, and its text is inset by 8 from x 840. The
        // position must hold however many lines are shown.
        EXPECT_FLOAT_EQ(last->pixels.y, 640 - 21) << k.what;
        EXPECT_FLOAT_EQ(last->pixels.x, 848) << k.what;
    }

    // No room, or the training waters' banner over the list: nothing.
    c.frame.hud.newsMax = 0;
    Draw(&SeaClient::DrawNews);
    EXPECT_EQ(gui::DrawnTextCount(), 0u);
    c.frame.hud.newsMax = 8;
    c.frame.hud.zone = {380, 500, 520, 34};
    // The flag decides, not the warning alone: once it is cleared below, the list returns although
    // the warning is as fresh as before.
    c.frame.hud.zoneHidesNews = true;
    c.training.zoneWarn = "Вы покидаете учебные воды";
    c.training.zoneWarnAt = now;
    Draw(&SeaClient::DrawNews);
    EXPECT_EQ(gui::DrawnTextCount(), 0u);
    c.frame.hud.zoneHidesNews = false;
    Draw(&SeaClient::DrawNews);
    EXPECT_TRUE(Drawn("строка 6"));
}

// A report repeated with new figures is one line of the list, with its count.
TEST_F(HudWidgets, NewsShowsARepeatedReportOnceWithItsCount) {
    c.combat.reloadPort = c.combat.reloadStarboard = 4000;
    // The port reload falls by 500 before each report: 3500, 3000, 2500, 2000, 1500. The texts
    // therefore all differ in their figures, and the last one reads 1.5 against the unchanged 4.0
    // to starboard.
    for (int i = 0; i < 5; ++i) {
        c.combat.reloadPort -= 500;
        c.WantFire();
        // Another message between the repeats checks that a report is matched even when it is no
        // longer the newest line. The merged line then moves below this one, leaving two lines in
        // all.
        if (i == 2) c.Say("Связь восстановлена");
    }
    Draw(&SeaClient::DrawNews);
    size_t reports = 0;
    for (size_t i = 0; i < gui::DrawnTextCount(); ++i)
        reports += gui::DrawnTextAt(i).text.find("Борта перезаряжаются") != std::string_view::npos;
    EXPECT_EQ(reports, 1u);
    EXPECT_EQ(gui::DrawnTextCount(), 2u);
    const auto last = Drawn("Борта перезаряжаются: 1.5 и 4.0 с  ×5");
    ASSERT_TRUE(last);
    EXPECT_FLOAT_EQ(last->pixels.y, 640 - 21);  // the newest line, at the bottom
}

// The range box over the salvo panel: the nearest ship to fight within the cannon's range, and
// whether the broadside that would fire has it in its sector.
TEST_F(HudWidgets, RangeToTheNearestShipToFight) {
    plat::Scene& scene = plat::Scene::Active();
    plat::GameObject* camObj = scene.CreateObject("Камера");
    CameraFollow* cam = camObj->AddComponent<CameraFollow>();
    c.config.cameraFollow = camObj;
    // The cannon table and the broadside arc are static, and TearDown does not restore them, so
    // this test saves and restores them itself.
    const auto saved = SeaClient::Cannons;
    const float savedArc = SeaClient::broadsideArc;
    SeaClient::Cannons = {CannonDef{}};
    SeaClient::Cannons[0].range = 400;
    SeaClient::broadsideArc = SeaClient::BroadsideArc;
    c.own.myCannon = 0;
    c.own.myX = 1000;
    c.own.myY = 1000;
    c.own.myHeading = 0;  // bow along +x: starboard lies towards +y
    // Places a ship or overwrites the one with the same id. Leaving out the flags clears those of
    // an earlier case.
    auto ship = [&](uint32_t id, float x, float y, uint8_t flags = 0) {
        ShipView& v = c.shipsState.ships[id];
        v.seenOnce = true;
        v.atX = x;
        v.atY = y;
        v.flags = flags;
    };
    // The cases run in order over the same set of ships. Ship 5 stays at 300 to starboard while
    // ship 6 joins at 200 dead astern, outside both sectors; then 6 is erased and 5 becomes the
    // nearest again. Reordering the rows changes their results.
    const struct {
        const char* what;
        std::function<void()> set;
        float turn;         // the camera: 0 astern, 90 looks to starboard, −90 to port
        const char* line1;  // "" : no box
        const char* line2;
        const char* colour2;
    } cases[] = {
        {"nobody near", [] {}, 0, "", "", ""},
        {"beyond the range", [&] { ship(5, 1000, 1401); }, 0, "", "", ""},
        {"off the starboard beam", [&] { ship(5, 1000, 1300); }, 0, "Цель: 300 ед.", "в секторе П", "Good"},
        {"the nearer of two", [&] { ship(6, 800, 1000); }, 0, "Цель: 200 ед.", "вне секторов", "Warn"},
        {"port wanted, target to starboard", [&] { c.shipsState.ships.erase(6); }, -90, "Цель: 300 ед.",
         "вне сектора Л", "Warn"},
        {"starboard wanted", [] {}, 90, "Цель: 300 ед.", "в секторе П", "Good"},
        {"an ally is no target", [&] { ship(5, 1000, 1300, SeaClient::FlagAlly); }, 0, "", "", ""},
        {"nor a sinking ship", [&] { ship(5, 1000, 1300, SeaClient::FlagSinking); }, 0, "", "", ""},
        {"to port, within the arc's edge",
         [&] { ship(5, 1000 + 300 * std::cos(-Pi / 2 + 0.69f), 1000 + 300 * std::sin(-Pi / 2 + 0.69f)); },
         -90, "Цель: 300 ед.", "в секторе Л", "Good"},
    };
    for (const auto& k : cases) {
        k.set();
        cam->turn = k.turn;
        c.frame.barLabelW = 60;
        // The layout decides whether there is a target and gives the range box a place or leaves
        // it empty, so it has to run after the ships and the camera are set and before the draw.
        // It also replaces the fixture's hand-placed boxes, so the checks below compare boxes with
        // each other instead of with literals.
        c.LayoutHud();
        const HudBox range = c.frame.hud.range;
        Draw(&SeaClient::DrawRange);
        if (!*k.line1) {
            EXPECT_TRUE(range.Empty()) << k.what;
            EXPECT_EQ(gui::DrawnTextCount(), 0u) << k.what;
            continue;
        }
        ASSERT_FALSE(range.Empty()) << k.what;
        EXPECT_FLOAT_EQ(range.x, c.frame.hud.salvo.x) << k.what;
        // The box stands between its neighbours: the news list ends at or above its top, and the
        // salvo panel begins below its bottom.
        EXPECT_LT(range.yMax(), c.frame.hud.salvo.y) << k.what;
        EXPECT_LE(c.frame.hud.news.yMax(), range.y) << k.what;
        const auto l1 = Drawn(k.line1), l2 = Drawn(k.line2);
        ASSERT_TRUE(l1 && l2) << k.what;
        EXPECT_EQ(Name(l2->color), k.colour2) << k.what;
    }
    SeaClient::Cannons = saved;
    SeaClient::broadsideArc = savedArc;
    c.shipsState.ships.clear();
    // The client holds a bare pointer to the camera object, so it is cleared before the scene is
    // emptied.
    c.config.cameraFollow = nullptr;
    scene.Clear();
}

// Each side of the salvo panel is a button that picks its broadside; pressed again, the camera looks
// astern and the server chooses.
TEST_F(HudWidgets, SalvoSidesPickTheBroadside) {
    plat::Scene& scene = plat::Scene::Active();
    plat::GameObject* camObj = scene.CreateObject("Камера");
    camObj->AddComponent<CameraFollow>();
    c.config.cameraFollow = camObj;
    bool unused = false;
    // 1 asks for port, 2 for starboard and 0 leaves the choice to the server. Each press builds on
    // the one before: starboard after port switches directly, and only a second press on the same
    // side goes back to 0.
    const struct {
        float x;  // the side's middle: port 1163, starboard 1225 (row 746, 28 high)
        int want;
    } presses[] = {{1163, 1}, {1225, 2}, {1225, 0}, {1163, 1}, {1163, 0}};
    for (const auto& p : presses) {
        // The middle of the side's row, 746 + 14.
        Click(p.x, 760, Body(&SeaClient::DrawSalvo), unused);
        EXPECT_EQ(c.WantSide(), p.want) << p.x;
    }
    c.config.cameraFollow = nullptr;
    EXPECT_LT(c.steer.fireUntil, plat::Time::time()) << "a side press is no fire request";
    scene.Clear();
}

// The news lines are rebuilt into existing strings, so a steady list needs no new buffers. The
// test compares the address of each string's characters before and after a rebuild; equal text in
// a new buffer would fail.
TEST_F(HudWidgets, NewsLinesKeepTheirStorage) {
    for (int i = 1; i <= 6; ++i) c.status.log.push_back("длинная строка журнала номер " + std::to_string(i));
    c.combat.lastHitAt = plat::Time::time();
    c.combat.lastHitDmg = 7;
    c.BuildNewsLines();
    // Six log lines and the fresh hit.
    ASSERT_EQ(c.status.newsLines.size(), 7u);
    std::vector<const char*> storage;
    for (const auto& s : c.status.newsLines) storage.push_back(s.data());
    c.BuildNewsLines();
    for (size_t i = 0; i < storage.size(); ++i) EXPECT_EQ(c.status.newsLines[i].data(), storage[i]) << i;
    EXPECT_EQ(c.status.newsLines.back(), "Попадание: −7");

    // The hit line goes stale and comes back with a server error before it: the same strings serve.
    c.combat.lastHitAt = -99;
    c.BuildNewsLines();
    ASSERT_EQ(c.status.newsLines.size(), 6u);
    c.combat.lastHitAt = plat::Time::time();
    c.dock.portError = "Причал занят";  // no longer than the hit line
    c.dock.portErrorAt = plat::Time::time();
    c.BuildNewsLines();
    ASSERT_EQ(c.status.newsLines.size(), 8u);
    // The error goes before the hit, so it takes the seventh place, and the hit moves to an eighth
    // string.
    EXPECT_EQ(c.status.newsLines[6].data(), storage[6]) << "the hit line's string holds the error now";
    EXPECT_EQ(c.status.newsLines[6], c.dock.portError);
    EXPECT_EQ(c.status.newsLines[7], "Попадание: −7");
}

TEST_F(HudWidgets, TopBarButtonsToggleTheirWindowsAndNameTheHoveredOne) {
    c.recv.onlinePlayers = 130;
    c.conn.pingMs = 42;
    Draw(&SeaClient::DrawTopRight);
    // Every button must be found under its full caption, since the bar is not in letters mode yet.
    for (const auto& b : SeaClient::TopButtons) EXPECT_TRUE(gui::FindWidget(b.full)) << b.full;
    const auto net = Drawn("130 в море   42 мс");
    ASSERT_TRUE(net);
    EXPECT_EQ(Name(net->color), "Dim");
    EXPECT_FLOAT_EQ(net->pixels.x, 432 + 836 - 156);  // the network box inside the bar

    // Button i spans x 438 + 84 i … + 81: the map (K) opens the world map, settings (F1) its window.
    bool unused = false;
    // The middle of button 0. The settings button below is number 7, so its middle is 438 + 588 +
    // 40 = 1066.
    Click(438 + 40, 24, Body(&SeaClient::DrawTopRight), unused);
    EXPECT_TRUE(c.IsOpen(plat::Key::K));
    Click(438 + 84 * 7 + 40, 24, Body(&SeaClient::DrawTopRight), unused);
    EXPECT_TRUE(c.IsOpen(plat::Key::F1));
    // The map must still be open at this point, although the settings window was opened after it;
    // otherwise this press would open it instead of closing it.
    Click(438 + 40, 24, Body(&SeaClient::DrawTopRight), unused);
    EXPECT_FALSE(c.IsOpen(plat::Key::K)) << "a second press closes it";

    // Hover: the full name on the hint line; the gap between buttons names none.
    Mouse(438 + 84 * 3 + 10, 30, false);
    Draw(&SeaClient::DrawTopRight);
    const auto hint = Drawn("Рейтинги и почта (P)");
    ASSERT_TRUE(hint);
    EXPECT_EQ(Name(hint->color), "Dim");
    EXPECT_FLOAT_EQ(hint->pixels.y, 44);
    // Offset 82 is just past the button's 81 pixels and before the next one at 84, so neither
    // neighbour may be named.
    Mouse(438 + 84 * 3 + 82, 30, false);
    Draw(&SeaClient::DrawTopRight);
    EXPECT_FALSE(Drawn("Рейтинги и почта (P)"));
    EXPECT_FALSE(Drawn("Дипломатия (L)"));

    // No ping yet, the network text under the bar, letters only.
    c.conn.pingMs = -1;
    c.frame.hud.netInBar = false;
    c.frame.hud.net = {1000, 44, 130, 16};
    c.frame.hud.barLetters = true;
    Draw(&SeaClient::DrawTopRight);
    ASSERT_TRUE(Drawn("130 в море"));
    EXPECT_FLOAT_EQ(Drawn("130 в море")->pixels.y, 44);
    // Index 1 asks for the second widget with this caption, as one letter no longer tells the
    // buttons apart.
    EXPECT_TRUE(gui::FindWidget("К", 1)) << "Карта and Капитан both show К";
    EXPECT_FALSE(gui::FindWidget("Карта"));
}

TEST_F(HudWidgets, CaptainCard) {
    c.own.myGold = 1500;
    c.own.myTokens = 3;
    c.own.myLevel = 4;
    c.own.myXpCur = 40;
    c.own.myXpNeed = 100;
    c.own.myXpRatio = 0.4f;
    Draw(&SeaClient::DrawCaptainCard);
    // No nickname has been set yet, so the card falls back to this word.
    ASSERT_TRUE(Drawn("капитан"));
    ASSERT_TRUE(Drawn("1500   ✦ 3"));
    EXPECT_EQ(Name(Drawn("1500   ✦ 3")->color), "Gold");
    EXPECT_TRUE(Drawn("ур. 4"));
    EXPECT_TRUE(Drawn("40 / 100"));
    // The experience bar is inset by 10 on each side of the 250 wide card: x 22, width 230, filled
    // to myXpRatio. The ratio is a field of its own, set above to agree with 40 / 100.
    EXPECT_EQ(Name(FillOver({22, 64, 230 * 0.4f, 8}).value_or(gui::Color{0, 0, 0, 0})), "Gold");

    c.own.myNick = "Дрейк";
    // Zero tokens remove the token part from the gold line, and a zero requirement removes the
    // experience figures.
    c.own.myTokens = 0;
    c.own.myXpNeed = 0;
    Draw(&SeaClient::DrawCaptainCard);
    EXPECT_TRUE(Drawn("Дрейк"));
    EXPECT_TRUE(Drawn("1500"));
    EXPECT_FALSE(Drawn("40 / 100"));
}

TEST_F(HudWidgets, EmptyBoxesDrawNothing) {
    c.frame.hud = Hud{};
    // Gives the news list something to show, so that it is the missing box, not missing content,
    // that keeps it blank.
    c.status.log = {"строка"};
    c.dock.dockedAt = 2;
    Frame([&] {
        gui::SetScale(1);
        c.DrawCaptainCard();
        c.DrawTopRight();
        c.DrawStatusBar();
        c.DrawSalvo();
        c.DrawNews();
    });
    EXPECT_EQ(gui::DrawnTextCount(), 0u);
}

}  // namespace

namespace {

// The whole GUI pass with the real layout: the widgets only once the ship id is known.
TEST_F(HudWidgets, ThePassDrawsTheWidgetsOnceAtSea) {
    c.account.screen = Screen_::Playing;
    c.own.myNick = "Дрейк";
    c.status.log = {"Потоплен «Сокол»"};
    const auto pass = [&] { c.OnGUIBody(); };
    // Id 0 means the ship is not known yet: the pass shows the waiting text and none of the
    // widgets.
    c.own.myId = 0;
    Frame(pass);
    EXPECT_TRUE(Drawn("Выходим в море…"));
    EXPECT_FALSE(Drawn("ЗАЛП"));

    c.own.myId = 1;
    Frame(pass);
    for (const char* s : {"Дрейк", "Карта", "корпус", "трюм", "ЗАЛП", "Потоплен «Сокол»"})
        EXPECT_TRUE(Drawn(s)) << s;
    const auto card = Drawn("Дрейк"), salvo = Drawn("ЗАЛП");
    // The pass lays the HUD out itself, so positions are compared with the boxes it left in
    // c.frame.hud, not with the fixture's numbers.
    EXPECT_FLOAT_EQ(card->pixels.x, c.frame.hud.card.x + 10);
    EXPECT_FLOAT_EQ(salvo->pixels.x, c.frame.hud.salvo.x);
}

}  // namespace
