// The GUI pass, the scaling of the interface and the drawing helpers every screen uses.
//
//   OnGUIBody ........ the pass in its drawing order
//   DrawMeter ........ the performance line across the top (screen pixels)
//   scale and coordinates: FitUi, Vw, Vh, ToUi, Touch, Claim, OverUi
//   helpers: Window, Panel, Fill, Bar, Text, Mark, Num, Dot, Round
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "client/sea_client.h"
#include "net/wire.h"
#include "platform/input.h"
#include "platform/utf8.h"
#include "ui/perf.h"
#include "ui/screen_fit.h"
#include "ui/ui_font.h"

namespace gui = plat::gui;

// ---- the pass ------------------------------------------------------------------------------------

void SeaClient::OnGUIBody() {
    UiFont::ApplyToGui();
    FitUi();
    gui::SetScale(frame.uiScale);
    if (gui::IsLayoutEvent()) frame.uiAreas.clear();
    LayoutHud();

    if (account.screen != Screen_::Playing) {
        if (!config.previewWorld) DrawLogin();
        return;
    }
    if (own.myId == 0) {
        Text({0, Vh() / 2 - 12, Vw(), 24}, "Выходим в море…", Dim, 16, gui::Anchor::MiddleCenter);
        return;
    }
    DumpHud();
    // Playing: later items lie on top.
    DrawCaptainCard();
    DrawMinimap();
    DrawTopRight();
    DrawStatusBar();  // with the dock button
    DrawSalvo();
    DrawNews();
    DrawChat();
    DrawSunk();
    // The port window lies under the full windows, but over the tutorial card and the banner: both
    // sit at the top where it opens, and it is what the player works in (its buttons take the clicks).
    const bool big = BigWindow();
    if (big) DrawMarket();
    DrawDeck(DeckLayer::Windows);  // the career and social windows and the world map (ui/deck.cpp)
    DrawTownLabels();
    DrawZoneWarning();
    if (!big) {
        DrawTutorial();
        DrawMarket();
    }
    DrawTouchControls();
    DrawPortraitHint();
    DrawDeck(DeckLayer::Top);  // settings, last of all
}

void SeaClient::DrawMeter() {
    if (!gui::IsRepaintEvent() || !Perf::Shown) return;
    const float saved = gui::Scale();
    gui::SetScale(1);
    const float sw = static_cast<float>(plat::Screen::width());
    Fill({8, 4, sw - 16, 22}, {0, 0, 0, 0.6f});
    gui::Label({14, 6, sw - 28, 20}, Perf::Line, {});
    gui::SetScale(saved);
}

// ---- scale and coordinates -----------------------------------------------------------------------

void SeaClient::FitUi() {
    const int w = plat::Screen::width(), h = plat::Screen::height();
    if (w == frame.uiW && h == frame.uiH) return;
    frame.uiW = w;
    frame.uiH = h;
    frame.uiScale = ScreenFit::Scale(w, h, plat::Screen::dpi(), Touch());
}

float SeaClient::Vw() const {
    return frame.uiScale > 0 ? frame.uiW / frame.uiScale : 1;
}
float SeaClient::Vh() const {
    return frame.uiScale > 0 ? frame.uiH / frame.uiScale : 1;
}

glm::vec2 SeaClient::ToUi(glm::vec2 p) const {
    return {p.x / frame.uiScale, (plat::Screen::height() - p.y) / frame.uiScale};
}

bool SeaClient::Touch() {
    return plat::Input::touchSupported();
}

void SeaClient::Claim(const gui::Rect& r) {
    frame.uiAreas.push_back(r);
}

bool SeaClient::OverUi(glm::vec2 screenPoint) const {
    const glm::vec2 p = ToUi(screenPoint);
    return std::any_of(frame.uiAreas.begin(), frame.uiAreas.end(),
                       [&](const gui::Rect& r) { return r.Contains(p); });
}

// ---- helpers -------------------------------------------------------------------------------------

gui::Rect SeaClient::Window(float& w, float& h) const {
    w = std::min(w, Vw() - 24);
    h = std::min(h, Vh() - 24);
    return {(Vw() - w) / 2, (Vh() - h) / 2, w, h};
}

void SeaClient::Panel(const gui::Rect& r) {
    Fill(r, Ink);
    Claim(r);
}

void SeaClient::Fill(const gui::Rect& r, gui::Color c) {
    gui::DrawTexture(r, Dot(), c);
}

void SeaClient::Bar(const gui::Rect& r, float ratio, gui::Color c) {
    Fill(r, {0, 0, 0, 0.5f});
    Fill({r.x, r.y, r.w * std::clamp(ratio, 0.0f, 1.0f), r.h}, c);
}

void SeaClient::Text(const gui::Rect& r, std::string_view s, gui::Color c, float size, gui::Anchor anchor) {
    gui::TextStyle style;
    style.size = size;  // <= 0: the default label size
    style.color = c;
    style.anchor = anchor;
    style.wrap = false;
    style.clip = false;
    gui::Label(r, s, style);
}

void SeaClient::FitText(const gui::Rect& r, std::string_view s, gui::Color c, float size, float minSize,
                        gui::Anchor anchor, bool wrap) {
    for (float f = size; f >= minSize; f -= 1) {
        if (gui::CalcSize(s, f).x <= r.w) return Text(r, s, c, f, anchor);
    }
    if (wrap) {
        gui::TextStyle style;
        style.size = minSize;
        style.color = c;
        style.anchor = anchor;
        style.wrap = true;
        return gui::Label(r, s, style);
    }
    // The longest head that fits with the ellipsis, in a buffer of the pass (no allocation).
    static char cut[512];
    constexpr std::string_view dots = "…";
    size_t lo = 0, hi = std::min(s.size(), sizeof cut - dots.size());
    std::string_view best;
    while (lo < hi) {
        const size_t mid = (lo + hi + 1) / 2;
        const std::string_view head = plat::utf8::CutBytes(s, mid);
        std::memcpy(cut, head.data(), head.size());
        std::memcpy(cut + head.size(), dots.data(), dots.size());
        if (gui::CalcSize({cut, head.size() + dots.size()}, minSize).x <= r.w) {
            best = head;
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    std::memcpy(cut, best.data(), best.size());
    std::memcpy(cut + best.size(), dots.data(), dots.size());
    Text(r, {cut, best.size() + dots.size()}, c, minSize, anchor);
}

void SeaClient::Mark(const gui::Rect& box, float gx, float gy, float size, gui::Color c) {
    const float cx = box.x + box.w * gx / own.worldSize, cy = box.y + box.h * gy / own.worldSize;
    gui::DrawTexture({cx - size / 2, cy - size / 2, size, size}, Round(), c);
}

std::string SeaClient::Num(const std::string* s) {
    const int v = s ? Wire::ParseInt(*s) : 0;
    return v > 0 ? std::to_string(v) : "0";
}

plat::Texture& SeaClient::Dot() {
    if (!frame.dot) {
        const uint8_t white[4] = {255, 255, 255, 255};
        frame.dot = plat::Texture::Create(1, 1, white, true);
    }
    return *frame.dot;
}

plat::Texture& SeaClient::Round() {
    if (!frame.round) {
        std::vector<uint8_t> px(64 * 64 * 4);
        for (int j = 0; j < 64; ++j) {
            for (int i = 0; i < 64; ++i) {
                const float d = std::hypot(i - 31.5f, j - 31.5f);
                uint8_t* p = &px[(j * 64 + i) * 4];
                p[0] = p[1] = p[2] = 255;
                p[3] = static_cast<uint8_t>(std::floor(std::clamp(31 - d, 0.0f, 1.0f) * 255));
            }
        }
        frame.round = plat::Texture::Create(64, 64, px.data(), true);
    }
    return *frame.round;
}
