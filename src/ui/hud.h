#pragma once
// The HUD layout of the sea view: about twenty boxes placed for any screen size, desktop or touch,
// so that none overlaps another. `HudLayout::Compute` is a pure function of the screen size in UI
// units and a small input state; it writes into one reusable `Hud` record and allocates nothing.
// The widgets only draw into the boxes it produced; a box with zero width or height is not shown.
#include <array>
#include <string>
#include <string_view>

struct HudBox {
    float x = 0, y = 0, w = 0, h = 0;

    float xMax() const { return x + w; }
    float yMax() const { return y + h; }
    bool Empty() const { return w <= 0 || h <= 0; }
    bool Overlaps(const HudBox& o) const {
        if (Empty() || o.Empty()) return false;
        return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
    }
    // The box meets the open horizontal range a..b.
    bool SpansX(float a, float b) const { return !Empty() && b > x && a < x + w; }
    bool SpansY(float a, float b) const { return !Empty() && b > y && a < y + h; }
    bool operator==(const HudBox&) const = default;
};

// The input of a layout.
struct HudState {
    bool touch = false;     // a touchscreen is present
    bool minimap = true;    // the player wants the minimap
    bool tutorial = false;  // the tutorial is running and has a current step
    bool nearPort = false;  // not docked, and the nearest port is within the docking radius
    bool docked = false;    // docked at a port, or the town view is open
    bool chatOpen = false;
    bool target = false;  // a ship to fight is within gun range: its range shows over the salvo panel
    float barLabelW = 0;  // width of the widest top-bar label
    float mmPerUnit = 0;  // millimetres per UI unit on touch screens; 0 when unknown or not touch
};

// The result of a layout (fields in the order of the dump).
struct Hud {
    float vw = 0, vh = 0;
    HudState state;
    HudBox card;
    HudBox bar;
    int barRows = 1;
    int barPerRow = 8;
    float barButtonW = 0, barButtonH = 0;
    bool barLetters = false;  // buttons too narrow: only the first letter of each label
    bool netInBar = false;    // the network text sits inside the bar, right of the buttons
    HudBox net;               // network text under the bar (empty when netInBar)
    HudBox hover;             // the hovered button's full name (desktop only)
    HudBox minimap;
    HudBox status;
    int statusRows = 1, statusPerRow = 6;
    HudBox dock;
    HudBox chat;  // chat line (desktop), chat button or open chat box (touch)
    HudBox salvo;
    HudBox range;  // the range to the nearest ship to fight, just above the salvo panel
    HudBox news;
    HudBox tutorial;
    HudBox zone;  // the training waters' banner
    HudBox hint;  // the harbour hint line
    int newsMax = 0;
    bool zoneHidesNews = false;
    HudBox rudderL, rudderR;
    HudBox sailUp, sailDown;
    HudBox sailLabel;
    float topBottom = 0;  // lowest edge of the top-right stack (bar, network text, hint line)
};

struct HudLayout {
    static constexpr float M = 12;
    static constexpr int TopFont = 13;
    static constexpr float TopPadH = 4, TopPadV = 2;
    static constexpr float NetW = 150;
    static constexpr float BarMaxW = 84;
    static constexpr int BarN = 8;
    static constexpr float BarGap = 3;
    static constexpr float BarPadL = 6, BarPadR = 3, BarPadV = 3;
    static constexpr int StatusSplit = 3;
    static constexpr float SalvoPc = 132, SalvoTouch = 118;
    static constexpr float SailButton = 60;
    static constexpr float ChatButtonW = 72, ChatButtonH = 30;
    static constexpr float MainMm = 9, SmallMm = 5;
    static constexpr float MinTutorialW = 240;  // the narrowest tutorial card beside the left column
    static constexpr float MinChatW = 160;      // the narrowest open chat box
    static constexpr float RangeH = 36;         // the range box: two lines

    static constexpr std::array<std::string_view, 8> BarLabels{"Карта", "Капитан", "Братство", "Люди",
                                                               "Дипло", "Осады",   "Награда",  "Настр"};
    static constexpr std::array<float, 6> StatusPc{118, 96,  76,
                                                   104, 116, 120};          // hull crew speed sails wind hold
    static constexpr std::array<float, 5> StatusTouch{96, 76, 56, 88, 80};  // hull crew speed wind hold

    static void Compute(Hud& h, float vw, float vh, const HudState& s);
    // Places the bar, the network text and the hint line; returns the bottom of the top-left column.
    static float PlaceBar(Hud& h, float vw, bool touch, float labelW, float mmPerUnit);
    static void SetBar(Hud& h, float bh, int rows, float bw, bool netIn, bool besideCard, float right);
    static HudBox BarButton(const Hud& h, int i);
    static HudBox NetInBar(const Hud& h);
    static void PlaceStatus(Hud& h, float vw, float vh, bool touch, float edge, float bandL, float bandR,
                            float cornersTop, float leftTop);
    static float Below(float limit, const HudBox& b, float a, float b2);
    static float Above(float limit, const HudBox& b, float a, float b2);
    static float LeftColumnRight(const Hud& h, float y0, float y1);
    // The status bar is a single column at the left or at the right of the screen.
    static bool StatusColumnLeft(const Hud& h);
    static bool StatusColumnRight(const Hud& h);
    static float Clamp(float v, float lo, float hi);  // lo wins when the range is empty
    static float Phys(float units, float mm, float mmPerUnit);
    static float TextW(std::string_view text, int font);  // characters, not bytes
    static float BarMinFull(float labelW);
    static float StatusRowH(bool touch);
    // Compute without Settle: the placement rules alone.
    static void Place(Hud& h, float vw, float vh, const HudState& s);
    // Boxes the rules still leave meeting or off the screen: the later of each pair in the order of
    // importance is not shown. Returns how many were taken away.
    static int Settle(Hud& h);
    // The whole record as one JSON object, fields in the record's order, boxes as [x, y, w, h].
    static std::string Json(const Hud& h);
};
