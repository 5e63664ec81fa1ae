// The HUD layout: fixed corners first (card, bar, salvo, the touch buttons), then the boxes that must
// keep clear of them, each shrinking, moving or disappearing when there is no room.
//
//   small functions ... Phys, TextW, BarMinFull, StatusRowH, Clamp, Below, Above, LeftColumnRight
//   the top bar ....... PlaceBar, SetBar, BarButton, NetInBar
//   the status bar .... PlaceStatus
//   Compute ........... the whole layout
//   LayoutHud ......... the client's state into the layout, every GUI event
//
// The rules place every box; Settle, the last resort, hides the less important of two boxes that
// still meet (tiny or very large-target touch screens), so no two shown boxes overlap on any screen.
// What a player cannot do without (status bar, salvo panel, dock button, rudders and sails) is never
// left to Settle: the rules find it a place, and the device sweep of the layout test holds them to it.
#include <algorithm>
#include <cmath>
#include <initializer_list>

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

bool HudLayout::StatusColumnLeft(const Hud& h) {
    return h.statusPerRow == 1 && h.status.x < h.vw / 2;
}

bool HudLayout::StatusColumnRight(const Hud& h) {
    return h.statusPerRow == 1 && h.status.x >= h.vw / 2;
}

float HudLayout::LeftColumnRight(const Hud& h, float y0, float y1) {
    float r = 4;
    if (h.card.SpansY(y0, y1)) r = std::max(r, h.card.xMax());
    if (h.minimap.SpansY(y0, y1)) r = std::max(r, h.minimap.xMax());
    if (StatusColumnLeft(h) && h.status.SpansY(y0, y1)) r = std::max(r, h.status.xMax());
    if (h.bar.x < h.card.xMax() && h.bar.SpansY(y0, y1)) r = std::max(r, h.bar.xMax());
    return r;
}

namespace {

// The bottom of the top-left column: the card, and the bar with its network text when they lie under it.
float TopLeftBottom(const Hud& h) {
    if (h.bar.x >= h.card.xMax()) return h.card.yMax();
    return h.net.Empty() ? h.bar.yMax() : std::max(h.bar.yMax(), h.net.yMax());
}

// The box meets one of the others.
bool Meets(const HudBox& b, std::initializer_list<const HudBox*> others) {
    for (const HudBox* o : others)
        if (b.Overlaps(*o)) return true;
    return false;
}

}  // namespace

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
    } else if (touch && leftTop - 8 - (static_cast<float>(count) * rh + 4) >= TopLeftBottom(h) + 8) {
        // A column at the left, above the chat button and under the top-left column.
        rows = count;
        perRow = 1;
        width = widest + 30;
        x = M;
        bottom = leftTop - 8;
    } else {
        // Centred above the bottom corners (on touch: no room for the column at the left).
        if (vw - 2 * M < w1) rows = 2, perRow = StatusSplit, width = w2;
        x = (vw - width) / 2;
        bottom = cornersTop - 8;
    }
    h.statusRows = rows;
    h.statusPerRow = perRow;
    const float ht = static_cast<float>(rows) * rh + 4;
    h.status = {x, bottom - ht, width, ht};

    // Touch targets so large that the row above the corners reaches the top stack: a column at the
    // right above the salvo panel, where the bar leaves that side free.
    if (touch && (h.status.y < 0 || Meets(h.status, {&h.card, &h.bar, &h.net}))) {
        const float ch = static_cast<float>(count) * rh + 4, cw = widest + 30;
        const HudBox column{vw - M - cw, h.salvo.y - 8 - ch, cw, ch};
        if (column.y >= 0 && !Meets(column, {&h.card, &h.bar, &h.net, &h.chat, &h.salvo, &h.rudderL,
                                             &h.rudderR, &h.sailUp, &h.sailDown, &h.sailLabel})) {
            h.statusRows = count;
            h.statusPerRow = 1;
            h.status = column;
        }
    }
}

// ---- the layout ------------------------------------------------------------------------------------

void HudLayout::Compute(Hud& h, float vw, float vh, const HudState& s) {
    Place(h, vw, vh, s);
    Settle(h);
    h.zoneHidesNews = h.zone.Overlaps(h.news);
}

void HudLayout::Place(Hud& h, float vw, float vh, const HudState& s) {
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

    // Dock button: above the status bar, or above the bottom-right corner beside a status column.
    // Where that meets the top stack or the status bar it tries, on touch, the row just above the
    // rudders between the chat button and the sail buttons; then the row under a status bar that
    // stands above the corners; then the top right beside the card when the bar lies under it. It is
    // never left to the last resort while one of those is free.
    h.dock = {};
    if (s.nearPort || s.docked) {
        const float dh = touch ? Phys(30, SmallMm, k) : 30;
        auto at = [&](float y) {
            float left = M;
            if (h.card.SpansY(y, y + dh)) left = std::max(left, h.card.xMax() + 8);
            if (touch && h.chat.SpansY(y, y + dh)) left = std::max(left, h.chat.xMax() + 8);
            if (h.rudderR.SpansY(y, y + dh)) left = std::max(left, h.rudderR.xMax() + 8);
            const bool besideStatus = h.status.SpansY(y, y + dh);
            if (StatusColumnLeft(h) && besideStatus) left = std::max(left, h.status.xMax() + 8);
            float right = vw - M;
            for (const HudBox* b : {&h.sailLabel, &h.sailUp, &h.sailDown, &h.salvo})
                if (b->SpansY(y, y + dh)) right = std::min(right, b->x - 8);
            if (StatusColumnRight(h) && besideStatus) right = std::min(right, h.status.x - 8);
            const float dw = std::max(220.0f, std::min(260.0f, right - left));
            const float c = h.statusPerRow == 1 ? vw / 2 : h.status.x + h.status.w / 2;
            return HudBox{Clamp(c - dw / 2, left, right - dw), y, dw, dh};
        };
        h.dock = at((h.statusPerRow == 1 ? rightTop : h.status.y) - 8 - dh);
        const std::initializer_list<const HudBox*> placed = {&h.card,   &h.bar,      &h.net,      &h.status,
                                                             &h.chat,   &h.salvo,    &h.rudderL,  &h.rudderR,
                                                             &h.sailUp, &h.sailDown, &h.sailLabel};
        auto free = [&](const HudBox& b) { return b.y >= 0 && b.yMax() <= vh && !Meets(b, placed); };
        if (!free(h.dock)) {
            const float low = touch ? (h.rudderL.Empty() ? h.salvo.y : h.rudderL.y) - 8 - dh : -1;
            const float besideCard = h.bar.x < h.card.xMax() ? h.card.y : -1;
            for (const float y : {low, h.status.yMax() + 8, besideCard}) {
                if (y < 0) continue;
                if (const HudBox b = at(y); free(b)) {
                    h.dock = b;
                    break;
                }
            }
        }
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

    // The range to a ship to fight, by the salvo panel it concerns: just over it, else over whatever
    // stands on it there (a status column, the dock button), else beside it at the bottom.
    h.range = {};
    if (s.target && !s.docked) {
        const std::initializer_list<const HudBox*> placed = {
            &h.card,  &h.bar,     &h.net,     &h.status, &h.dock,     &h.chat,
            &h.salvo, &h.rudderL, &h.rudderR, &h.sailUp, &h.sailDown, &h.sailLabel};
        auto free = [&](const HudBox& b) { return b.y >= h.topBottom + 8 && b.x >= 0 && !Meets(b, placed); };
        HudBox above{h.salvo.x, h.salvo.y - 6 - RangeH, h.salvo.w, RangeH};
        for (int tries = 0; tries < 4 && !free(above) && above.y >= h.topBottom + 8; ++tries) {
            float y = above.y;
            for (const HudBox* b : placed)
                if (b != &h.salvo && b->Overlaps(above)) y = std::min(y, b->y - 6 - RangeH);
            if (y == above.y) break;
            above.y = y;
        }
        const HudBox beside{h.salvo.x - 10 - h.salvo.w, h.salvo.yMax() - RangeH, h.salvo.w, RangeH};
        if (free(above))
            h.range = above;
        else if (free(beside))
            h.range = beside;
        else
            h.range =
                HudBox{h.salvo.x, h.salvo.y - 6 - RangeH, h.salvo.w, RangeH};  // the last resort decides
    }

    // What the boxes below the top stack keep clear of: the bottom corners and what stands on them.
    const std::initializer_list<const HudBox*> bottomBoxes = {&h.status,   &h.dock,     &h.chat,    &h.salvo,
                                                              &h.range,    &h.rudderL,  &h.rudderR, &h.sailUp,
                                                              &h.sailDown, &h.sailLabel};
    auto clear = [&](const HudBox& b) { return !b.Empty() && b.yMax() <= vh && !Meets(b, bottomBoxes); };

    // Tutorial card: under the top stack beside the left column; else below the whole left column,
    // clear of the status column there; else narrowed to end before the bottom boxes in its rows, at
    // either height; else in the minimap's place. Nowhere: not shown.
    h.tutorial = {};
    float line = h.topBottom;
    if (s.tutorial) {
        auto fitted = [&](float row) {
            const float left = LeftColumnRight(h, row, row + 76) + 8;
            float right = vw - M;
            for (const HudBox* b : bottomBoxes)
                if (b->SpansY(row, row + 76) && b->x >= left) right = std::min(right, b->x - 8);
            const float w = std::min(560.0f, right - left);
            return HudBox{std::min(std::max((vw - w) / 2, left), right - w), row, w, 76};
        };
        auto usable = [&](const HudBox& b) { return b.w >= MinTutorialW && clear(b); };
        const float y = h.topBottom + 8;
        const float left = LeftColumnRight(h, y, y + 76) + 8;
        const float w = std::min(560.0f, vw - M - left);
        const HudBox beside{std::max((vw - w) / 2, left), y, w, 76};
        const float y2 =
            std::max({h.topBottom, h.card.yMax(), h.minimap.Empty() ? 0.0f : h.minimap.yMax()}) + 8;
        const float left2 = LeftColumnRight(h, y2, y2 + 76) + 8;
        const float w2 = std::min(560.0f, vw - M - left2);
        const HudBox below{std::max((vw - w2) / 2, left2), y2, w2, 76};
        if (w >= 380 && clear(beside)) {
            h.tutorial = beside;
        } else if (w < 380 && clear(below)) {
            h.tutorial = below;
        } else if (const HudBox b = fitted(y); usable(b)) {
            h.tutorial = b;
        } else if (const HudBox b2 = fitted(y2); usable(b2)) {
            h.tutorial = b2;
        } else if (!h.minimap.Empty()) {
            const HudBox minimap = h.minimap;
            h.minimap = {};
            if (const HudBox b3 = fitted(y); usable(b3))
                h.tutorial = b3;
            else
                h.minimap = minimap;
        }
        if (!h.tutorial.Empty()) line = h.tutorial.yMax();
    }

    // Harbour hint, training-waters banner, the open chat box on touch.
    float y = line + 8;
    h.hint = h.zone = {};
    bool chatTop = false;
    if (s.docked) {
        const std::string_view text =
            touch ? "Гавань: нажмите по зданию" : "Гавань: нажмите по зданию. E — отшвартоваться";
        const float hw = TextW(text, 12);
        // Centred beside the left column and inside the right margin; where the text does not fit
        // beside what stands at the left, under it.
        float hy = y - 4, left = 0, hx = 0;
        for (int tries = 0; tries < 4; ++tries) {
            left = LeftColumnRight(h, hy, hy + 18) + 8;
            hx = std::min(std::max((vw - hw) / 2, left), vw - M - hw);
            if (hx >= left) break;
            float under = hy;
            for (const HudBox* b : {&h.card, &h.minimap, &h.bar, &h.status})
                if (b->SpansY(hy, hy + 18) && b->xMax() + 8 > hx) under = std::max(under, b->yMax() + 8);
            if (under == hy) break;
            hy = under;
        }
        const HudBox hint{hx, hy, hw, 18};
        if (hx >= left && clear(hint)) h.hint = hint;
        if (touch && s.chatOpen) {
            y = hy + 18 + 6;
            chatTop = true;
        }
    } else if (!(touch && s.chatOpen)) {
        // The banner: under the running line at about a quarter of the height, raised above the
        // bottom boxes but never onto the card or the top stack.
        float zy = std::max(vh * 0.28f, y);
        float zx = 0, zw = 0;
        auto across = [&](float row) {
            const float left = LeftColumnRight(h, row, row + 34) + 8;
            zw = std::min(520.0f, vw - M - left);
            zx = std::max((vw - zw) / 2, left);
        };
        auto limitAt = [&]() {
            float limit = vh;
            for (const HudBox* b : bottomBoxes) limit = Below(limit, *b, zx, zx + zw);
            return limit - 8 - 34;
        };
        across(zy);
        if (const float up = limitAt(); up < zy) {
            zy = up;
            across(zy);
        }
        if (zy >= y && zy <= limitAt() + 0.001f && zw > 0) h.zone = {zx, zy, zw, 34};
    } else {
        chatTop = true;
    }
    if (chatTop) {
        // The open chat box at the top; clear of the dock button and the bottom corners, over the
        // tutorial card or the harbour hint if it must.
        const std::initializer_list<const HudBox*> corners = {&h.status, &h.dock,     &h.salvo,
                                                              &h.range,  &h.rudderL,  &h.rudderR,
                                                              &h.sailUp, &h.sailDown, &h.sailLabel};
        auto at = [&](float row) {
            const float left = LeftColumnRight(h, row, row + 40) + 8;
            return HudBox{left, row, std::min(460.0f, vw - M - left), 40};
        };
        HudBox box = at(y);
        if (Meets(box, corners) || box.yMax() > vh) {
            HudBox up = at(h.topBottom + 8);
            if (Meets(up, corners)) {
                float right = up.xMax();
                for (const HudBox* b : corners)
                    if (b->SpansY(up.y, up.yMax()) && b->x > up.x) right = std::min(right, b->x - 8);
                if (right - up.x >= MinChatW) up.w = right - up.x;
            }
            if (!Meets(up, corners)) box = up;
        }
        h.chat = box;
    }

    // News.
    const float r = vw - (touch ? 12.0f : 20.0f);
    const float nw = std::min(420.0f, r - (vw * 0.6f + 8));
    const float nx = r - nw;
    float bottom = rightTop;
    for (const HudBox* b : {&h.status, &h.dock, &h.range}) bottom = Below(bottom, *b, nx, nx + nw);
    if (!chatTop) bottom = Below(bottom, h.chat, nx, nx + nw);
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

int HudLayout::Settle(Hud& h) {
    // Where the rules above still leave two boxes meeting (the smallest screens, the largest touch
    // targets), the one further down this list gives way: it is not shown. The corners come first and
    // always stay; the open chat box, while typing, wins over the status bar and the dock button.
    HudBox* const order[] = {&h.card,      &h.bar,    &h.salvo, &h.rudderL,  &h.rudderR,
                             &h.sailDown,  &h.sailUp, &h.chat,  &h.dock,     &h.status,
                             &h.sailLabel, &h.range,  &h.net,   &h.tutorial, &h.hint,
                             &h.minimap,   &h.zone,   &h.news,  &h.hover};
    // The touch chat button is a corner too; open, the chat box lies at the top and may give way.
    const bool touchButton = h.state.touch && !h.state.chatOpen;
    const size_t fixed = touchButton ? 8 : 7;
    int hidden = 0;
    for (size_t i = fixed; i < std::size(order); ++i) {
        HudBox& b = *order[i];
        if (b.Empty()) continue;
        bool give = b.x < -0.001f || b.y < -0.001f || b.xMax() > h.vw + 0.001f || b.yMax() > h.vh + 0.001f;
        for (size_t j = 0; j < i && !give; ++j) {
            const HudBox& o = *order[j];
            if (!b.Overlaps(o)) continue;
            // The button-name line shows only while hovering a bar button; the news list hides
            // itself while the banner over it shows.
            if ((&b == &h.hover && &o == &h.minimap) || (&b == &h.news && &o == &h.zone)) continue;
            give = true;
        }
        if (give) {
            b = {};
            ++hidden;
        }
    }
    if (h.news.Empty()) h.newsMax = 0;
    return hidden;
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
    widgets.target = NearestTarget();
    s.target = widgets.target.found;
    s.barLabelW = frame.barLabelW;
    const float dpi = plat::Screen::dpi();
    s.mmPerUnit = s.touch && dpi > 1 ? frame.uiScale / dpi * 25.4f : 0;
    HudLayout::Compute(frame.hud, Vw(), Vh(), s);
}
