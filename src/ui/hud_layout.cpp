// The HUD layout: fixed corners first (card, bar, salvo, the touch buttons), then the boxes that must
// keep clear of them, each shrinking, moving or disappearing when there is no room.
//
//   small functions ... Phys, TextW, BarMinFull, StatusRowH, Clamp, Below, Above, LeftColumnRight
//   the top bar ....... PlaceBar, SetBar, BarButton, NetInBar
//   the status bar .... PlaceStatus
//   Compute ........... the whole layout
//   LayoutHud ......... the client's state into the layout, every GUI event
#include <algorithm>
#include <cmath>

#include "client/sea_client.h"
#include "platform/utf8.h"
#include "ui/hud.h"

namespace gui = plat::gui;

// ---- small functions -------------------------------------------------------------------------------

float HudLayout::Phys(float units, float mm, float mmPerUnit) {
    return mmPerUnit > 0 ? std::max(units, mm / mmPerUnit) : units;
}

float HudLayout::TextW(std::string_view text, int font) {
    return static_cast<float>(font) * static_cast<float>(plat::utf8::Chars(text)) * 0.58f;
}

float HudLayout::BarMinFull(float labelW) {
    return labelW + 2 * TopPadH + BarGap + 2;
}

float HudLayout::StatusRowH(bool touch) {
    return touch ? 36 : 40;
}

float HudLayout::Clamp(float v, float lo, float hi) {
    if (v < lo || hi < lo) return lo;
    if (v > hi) return hi;
    return v;
}

float HudLayout::Below(float limit, const HudBox& b, float a, float b2) {
    return b.SpansX(a, b2) ? std::min(limit, b.y) : limit;
}

float HudLayout::Above(float limit, const HudBox& b, float a, float b2) {
    return b.SpansX(a, b2) ? std::max(limit, b.y + b.h) : limit;
}

float HudLayout::LeftColumnRight(const Hud& h, float y0, float y1) {
    float r = 4;
    if (h.card.SpansY(y0, y1)) r = std::max(r, h.card.xMax());
    if (h.minimap.SpansY(y0, y1)) r = std::max(r, h.minimap.xMax());
    if (h.statusPerRow == 1 && h.status.SpansY(y0, y1)) r = std::max(r, h.status.xMax());
    if (h.bar.x < h.card.xMax() && h.bar.SpansY(y0, y1)) r = std::max(r, h.bar.xMax());
    return r;
}

// ---- the top bar -----------------------------------------------------------------------------------

void HudLayout::SetBar(Hud& h, float bh, int rows, float bw, bool netIn, bool besideCard, float right) {
    const float p = std::min(bw, BarMaxW);
    h.barButtonW = p;
    h.barButtonH = bh;
    h.barLetters = false;
    h.barRows = rows;
    h.barPerRow = BarN / rows;
    h.netInBar = netIn;
    const float w = BarPadL + p * static_cast<float>(h.barPerRow) + (netIn ? NetW + 8 : BarPadR);
    const float ht = static_cast<float>(rows) * (bh + BarGap) + BarPadV;
    if (besideCard)
        h.bar = {right - w, M, w, ht};
    else
        h.bar = {M, h.card.yMax() + 8, w, ht};
}

HudBox HudLayout::BarButton(const Hud& h, int i) {
    const int col = i % h.barPerRow, row = i / h.barPerRow;
    return {h.bar.x + BarPadL + h.barButtonW * static_cast<float>(col),
            h.bar.y + BarPadV + (h.barButtonH + BarGap) * static_cast<float>(row), h.barButtonW - BarGap,
            h.barButtonH};
}

HudBox HudLayout::NetInBar(const Hud& h) {
    return {h.bar.xMax() - NetW - 6, h.bar.y + (h.bar.h - 18) / 2, NetW, 18};
}

float HudLayout::PlaceBar(Hud& h, float vw, bool touch, float labelW, float mmPerUnit) {
    const float bh = touch ? Phys(30, SmallMm, mmPerUnit) : 24;
    const float right = vw - M;
    const float room = right - (h.card.xMax() + 10) - 6;
    const float full = BarMinFull(labelW);
    const float n = BarN;

    if (float p = (room - NetW - 8) / n; p >= full) {
        SetBar(h, bh, 1, p, true, true, right);
    } else if (p = (room - BarPadR) / n; p >= full) {
        SetBar(h, bh, 1, p, false, true, right);
    } else if (p = (room - BarPadR) / (n / 2); p >= full) {
        SetBar(h, bh, 2, p, false, true, right);
    } else if (p = (vw - 2 * M - BarPadL - BarPadR) / n; p >= full) {
        SetBar(h, bh, 1, p, false, false, right);
    } else {
        const float letters = (vw - 2 * M - BarPadL - BarPadR) / (n / 2);
        SetBar(h, bh, 2, std::max(letters, 28.0f), false, false, right);
        h.barLetters = letters < full;
    }

    if (h.netInBar) {
        h.net = {};
    } else {
        const float nw = TextW("130 в море   999 мс", 12);
        h.net = {h.bar.xMax() - 3 - nw, h.bar.yMax() + 2, nw, 16};
    }
    if (touch) {
        h.hover = {};
    } else {
        const float hw = TextW("Рейтинги и почта (P)", 12);
        const float y = (h.netInBar ? h.bar.yMax() : h.net.yMax()) + 2;
        h.hover = {h.bar.xMax() - 3 - hw, y, hw, 18};
    }

    h.topBottom = h.bar.yMax();
    if (!h.net.Empty()) h.topBottom = std::max(h.topBottom, h.net.yMax());
    if (!h.hover.Empty()) h.topBottom = std::max(h.topBottom, h.hover.yMax());

    if (h.bar.x >= h.card.xMax()) return h.card.yMax();
    return h.net.Empty() ? h.bar.yMax() : std::max(h.bar.yMax(), h.net.yMax());
}

// ---- the status bar --------------------------------------------------------------------------------

void HudLayout::PlaceStatus(Hud& h, float vw, float vh, bool touch, float edge, float bandL, float bandR,
                            float cornersTop, float leftTop) {
    const float* fields = touch ? StatusTouch.data() : StatusPc.data();
    const int count = touch ? static_cast<int>(StatusTouch.size()) : static_cast<int>(StatusPc.size());
    float sum = 0, first = 0, widest = 0;
    for (int i = 0; i < count; ++i) {
        sum += fields[i];
        if (i < StatusSplit) first += fields[i];
        widest = std::max(widest, fields[i]);
    }
    const float w1 = sum + 30, w2 = std::max(first, sum - first) + 30;
    const float rh = StatusRowH(touch);
    const float band = bandR - bandL;

    int rows = 1, perRow = count;
    float width = w1, x = 0, bottom = 0;
    if (band >= w1 || band >= w2) {
        if (band < w1) rows = 2, perRow = StatusSplit, width = w2;
        x = Clamp((vw - width) / 2, bandL, bandR - width);
        bottom = vh - (touch ? edge : M);
    } else if (touch) {
        rows = count;
        perRow = 1;
        width = widest + 30;
        x = M;
        bottom = leftTop - 8;
    } else {
        if (vw - 2 * M < w1) rows = 2, perRow = StatusSplit, width = w2;
        x = (vw - width) / 2;
        bottom = cornersTop - 8;
    }
    h.statusRows = rows;
    h.statusPerRow = perRow;
    const float ht = static_cast<float>(rows) * rh + 4;
    h.status = {x, bottom - ht, width, ht};
}

// ---- the layout ------------------------------------------------------------------------------------

void HudLayout::Compute(Hud& h, float vw, float vh, const HudState& s) {
    const bool touch = s.touch;
    const float k = s.mmPerUnit;
    h.vw = vw;
    h.vh = vh;
    h.state = s;

    h.card = {M, M, touch ? 210.0f : 250.0f, 78};
    const float topLeft = PlaceBar(h, vw, touch, s.barLabelW, k);

    h.rudderL = h.rudderR = h.sailUp = h.sailDown = h.sailLabel = {};
    h.chat = {};

    // Bottom corners.
    float rightTop = 0, edge = 0, bandL = 0, bandR = 0, leftTop = vh;
    if (!touch) {
        h.salvo = {vw - SalvoPc - 20, vh - SalvoPc - 20, SalvoPc, SalvoPc};
        rightTop = h.salvo.y;
        edge = 20;
        bandL = M;
        bandR = h.salvo.x - 10;
        leftTop = vh;
    } else {
        const float btn = Phys(72, MainMm, k), sb = Phys(SailButton, MainMm, k),
                    sv = Phys(SalvoTouch, MainMm, k), ch = Phys(ChatButtonH, SmallMm, k);
        h.salvo = {vw - 18 - sv, vh - 18 - sv, sv, sv};
        h.chat = {18, vh - 18 - btn - 8 - ch, std::max(ChatButtonW, btn), ch};
        leftTop = h.chat.y;
        edge = 18;
        if (s.docked) {
            rightTop = h.salvo.y;
            bandL = 28;
            bandR = h.salvo.x - 10;
        } else {
            h.rudderL = {18, vh - 18 - btn, btn, btn};
            h.rudderR = {18 + btn + 10, h.rudderL.y, btn, btn};
            h.sailDown = {h.salvo.x - 10 - sb, vh - 18 - sb, sb, sb};
            h.sailUp = {h.sailDown.x, h.sailDown.y - 8 - sb, sb, sb};
            const float lw = TextW("Средний", 13);
            h.sailLabel = {h.sailUp.x + (sb - lw) / 2, h.sailUp.y - 20, lw, 18};
            rightTop = h.sailLabel.y;
            bandL = h.rudderR.xMax() + 10;
            bandR = std::min(h.sailUp.x, h.sailLabel.x) - 10;
        }
    }
    const float cornersTop = std::min(leftTop, rightTop);

    PlaceStatus(h, vw, vh, touch, edge, bandL, bandR, cornersTop, leftTop);

    // Dock button.
    h.dock = {};
    if (s.nearPort || s.docked) {
        const float dh = touch ? Phys(30, SmallMm, k) : 30;
        const float y = (h.statusPerRow == 1 ? rightTop : h.status.y) - 8 - dh;
        float left = M;
        if (touch && h.chat.SpansY(y, y + dh)) left = std::max(left, h.chat.xMax() + 8);
        if (h.rudderR.SpansY(y, y + dh)) left = std::max(left, h.rudderR.xMax() + 8);
        if (h.statusPerRow == 1 && h.status.SpansY(y, y + dh)) left = std::max(left, h.status.xMax() + 8);
        float right = vw - M;
        for (const HudBox* b : {&h.sailLabel, &h.sailUp, &h.salvo})
            if (b->SpansY(y, y + dh)) right = std::min(right, b->x - 8);
        const float dw = std::max(220.0f, std::min(260.0f, right - left));
        const float c = h.statusPerRow == 1 ? vw / 2 : h.status.x + h.status.w / 2;
        h.dock = {Clamp(c - dw / 2, left, right - dw), y, dw, dh};
    }

    // Chat line (desktop).
    if (!touch) {
        float bottom = 0, width = 0;
        if (h.status.yMax() >= vh - 12.5f && h.status.x - 24 >= 160) {
            bottom = vh - M;
            width = std::min(430.0f, h.status.x - 24);
        } else {
            bottom = (h.dock.Empty() ? h.status.y : std::min(h.status.y, h.dock.y)) - 8;
            width = std::min(430.0f, vw - 2 * M);
        }
        h.chat = {M, bottom - 28, width, 28};
    }

    // Minimap.
    h.minimap = {};
    if (s.minimap) {
        const float want = touch ? Clamp(std::min(vw, vh) * 0.36f, 110, 250) : 250;
        float limit = vh;
        for (const HudBox* b : {&h.chat, &h.status, &h.dock, &h.rudderL})
            limit = Below(limit, *b, M, want + M);
        const float top = topLeft + 8;
        const float size = std::min(want, limit - 8 - top);
        if (size >= 80) h.minimap = {M, top, size, size};
    }

    // Tutorial card.
    h.tutorial = {};
    float line = h.topBottom;
    if (s.tutorial) {
        float y = h.topBottom + 8;
        float left = LeftColumnRight(h, y, y + 76) + 8;
        float w = std::min(560.0f, vw - M - left);
        if (w < 380) {
            y = std::max({h.topBottom, h.card.yMax(), h.minimap.Empty() ? 0.0f : h.minimap.yMax()}) + 8;
            w = std::min(560.0f, vw - 2 * M);
            left = M;
        }
        h.tutorial = {std::max((vw - w) / 2, left), y, w, 76};
        line = h.tutorial.yMax();
    }

    // Harbour hint, training-waters banner, the open chat box on touch.
    float y = line + 8;
    h.hint = h.zone = {};
    bool chatTop = false;
    if (s.docked) {
        const std::string_view text =
            touch ? "Гавань: нажмите по зданию" : "Гавань: нажмите по зданию. E — отшвартоваться";
        const float hy = y - 4, hw = TextW(text, 12);
        const float left = LeftColumnRight(h, hy, hy + 18) + 8;
        h.hint = {std::max((vw - hw) / 2, left), hy, hw, 18};
        if (touch && s.chatOpen) {
            y = hy + 18 + 6;
            chatTop = true;
        }
    } else if (!(touch && s.chatOpen)) {
        const float zy = std::max(vh * 0.28f, y);
        const float left = LeftColumnRight(h, zy, zy + 34) + 8;
        const float zw = std::min(520.0f, vw - M - left);
        const float zx = std::max((vw - zw) / 2, left);
        float limit = vh;
        for (const HudBox* b : {&h.status, &h.dock, &h.sailLabel, &h.salvo})
            limit = Below(limit, *b, zx, zx + zw);
        h.zone = {zx, std::min(zy, limit - 8 - 34), zw, 34};
    } else {
        chatTop = true;
    }
    if (chatTop) {
        const float left = LeftColumnRight(h, y, y + 40) + 8;
        h.chat = {left, y, std::min(460.0f, vw - M - left), 40};
    }

    // News.
    const float r = vw - (touch ? 12.0f : 20.0f);
    const float nw = std::min(420.0f, r - (vw * 0.6f + 8));
    const float nx = r - nw;
    float bottom = rightTop;
    for (const HudBox* b : {&h.status, &h.dock}) bottom = Below(bottom, *b, nx, nx + nw);
    bottom -= 8;
    float top = h.topBottom;
    top = Above(top, h.tutorial, nx, nx + nw);
    top = Above(top, h.hint, nx, nx + nw);
    if (chatTop) top = Above(top, h.chat, nx, nx + nw);
    top += 8;
    const int n = static_cast<int>(Clamp(std::floor((bottom - top - 6) / 18), 0, touch ? 3.0f : 8.0f));
    h.newsMax = n;
    h.news = n >= 1 ? HudBox{nx, bottom - (18.0f * static_cast<float>(n) + 6), nw,
                             18.0f * static_cast<float>(n) + 6}
                    : HudBox{};

    h.zoneHidesNews = h.zone.Overlaps(h.news);
}

// ---- the client's side -----------------------------------------------------------------------------

void SeaClient::LayoutHud() {
    if (frame.barLabelW < 0) {
        float widest = 0;
        for (std::string_view label : HudLayout::BarLabels)
            widest = std::max(widest, gui::CalcSize(label, static_cast<float>(frame.topStyle.size)).x);
        frame.barLabelW = widest;
    }
    HudState s;
    s.touch = Touch();
    s.minimap = win.showMinimap;
    s.tutorial = tutorial.Current() != nullptr;
    s.docked = dock.dockedAt >= 0 || dock.townView;
    s.nearPort = !s.docked && dock.nearPort >= 0 && dock.nearPortDist < dockRadius;
    s.chatOpen = win.chatOpen;
    s.barLabelW = frame.barLabelW;
    const float dpi = plat::Screen::dpi();
    s.mmPerUnit = s.touch && dpi > 1 ? frame.uiScale / dpi * 25.4f : 0;
    HudLayout::Compute(frame.hud, Vw(), Vh(), s);
}
