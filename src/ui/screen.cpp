// The drawing helpers of every screen.
#include "ui/screen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/input.h"
#include "platform/utf8.h"
#include "ui/ui_state.h"

namespace gui = plat::gui;

// Sizes the view in UI units and draws the basic shapes and text that screens are built from. The
// shared state sits in the GUI frame behind frame_: size, scale, claimed areas and two textures
// made at first use, so the frame must outlive this object. Panel and Bar go through Fill, which
// stretches the single texel of Dot over a rectangle and tints it. FitText measures first and then
// hands the result to Text, or to a wrapping label.
float ScreenUi::Vw() const {
    // A scale of zero or less gives 1 instead of a division by zero. A width of 1920 at scale 1.5
    // is 1280 units.
    return frame_->uiScale > 0 ? frame_->uiW / frame_->uiScale : 1;
}
float ScreenUi::Vh() const {
    return frame_->uiScale > 0 ? frame_->uiH / frame_->uiScale : 1;
}

bool ScreenUi::Touch() {
    return plat::Input::touchSupported();
}

std::string_view ScreenUi::WithoutKey(std::string_view caption) {
    // The hint is the last thing in the caption: a space, then a key name of a capital letter and
    // at most two more letters or digits in parentheses, as in "(K)" or "(F1)".
    if (caption.size() < 4 || caption.back() != ')') return caption;
    // The last " (" is taken, so earlier parentheses stay in the caption. A match at 0 is refused
    // because cutting there would leave an empty caption.
    const size_t open = caption.rfind(" (");
    if (open == std::string_view::npos || open == 0) return caption;
    // The 3 taken off are the space and the two parentheses: "Exit (F1)" has 9 bytes with open at
    // 4, so the key is the 2 bytes from 6, "F1".
    const std::string_view key = caption.substr(open + 2, caption.size() - open - 3);
    if (key.empty() || key.size() > 3 || key[0] < 'A' || key[0] > 'Z') return caption;
    for (const char c : key)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return caption;
    return caption.substr(0, open);
}

std::string_view ScreenUi::Keyless(std::string_view caption) {
    return Touch() ? WithoutKey(caption) : caption;
}

void ScreenUi::Claim(const gui::Rect& r) {
    frame_->uiAreas.push_back(r);
}

gui::Rect ScreenUi::Window(float& w, float& h) const {
    // w and h are changed for the caller, which must lay out with the clamped values. With Vw() at
    // 400, a w of 560 becomes 376 and x becomes 12.
    w = std::min(w, Vw() - 24);
    h = std::min(h, Vh() - 24);
    return {(Vw() - w) / 2, (Vh() - h) / 2, w, h};
}

void ScreenUi::Panel(const gui::Rect& r) {
    Fill(r, Ink);
    Claim(r);
}

void ScreenUi::Fill(const gui::Rect& r, gui::Color c) {
    gui::DrawTexture(r, Dot(), c);
}

void ScreenUi::Bar(const gui::Rect& r, float ratio, gui::Color c) {
    Fill(r, {0, 0, 0, 0.5f});
    // The fill goes over the full-width backing, so it has to come second. A ratio of 1.3 stops at
    // the right edge of r.
    Fill({r.x, r.y, r.w * std::clamp(ratio, 0.0f, 1.0f), r.h}, c);
}

void ScreenUi::Text(const gui::Rect& r, std::string_view s, gui::Color c, float size, gui::Anchor anchor) {
    gui::TextStyle style;
    style.size = size;  // <= 0: the default label size
    style.color = c;
    style.anchor = anchor;
    style.wrap = false;
    style.clip = false;
    gui::Label(r, s, style);
}

void ScreenUi::FitText(const gui::Rect& r, std::string_view s, gui::Color c, float size, float minSize,
                       gui::Anchor anchor, bool wrap) {
    // From 15 down to 11 this tries 15, 14, 13, 12 and 11, and the first size that fits wins.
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
        // Rounding up keeps the search moving: with lo 4 and hi 5, mid is 5. Rounded down it would
        // be 4, and lo = mid would loop forever.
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
    // The buffer still holds the last head tried, which may have been too wide, so the best one is
    // copied back. If none fitted, best is empty and the ellipsis stands alone.
    std::memcpy(cut, best.data(), best.size());
    std::memcpy(cut + best.size(), dots.data(), dots.size());
    Text(r, {cut, best.size() + dots.size()}, c, minSize, anchor);
}

plat::Texture& ScreenUi::Dot() {
    if (!frame_->dot) {
        const uint8_t white[4] = {255, 255, 255, 255};
        frame_->dot = plat::Texture::Create(1, 1, white, true);
    }
    return *frame_->dot;
}

plat::Texture& ScreenUi::Round() {
    if (!frame_->round) {
        std::vector<uint8_t> px(64 * 64 * 4);
        for (int j = 0; j < 64; ++j) {
            for (int i = 0; i < 64; ++i) {
                // The centre of 64 texels lies between numbers 31 and 32, hence 31.5.
                const float d = std::hypot(i - 31.5f, j - 31.5f);
                uint8_t* p = &px[(j * 64 + i) * 4];
                p[0] = p[1] = p[2] = 255;
                // The edge fades over one texel: alpha is 255 up to a distance of 30, 127 at 30.5
                // and 0 from 31 on.
                p[3] = static_cast<uint8_t>(std::floor(std::clamp(31 - d, 0.0f, 1.0f) * 255));
            }
        }
        frame_->round = plat::Texture::Create(64, 64, px.data(), true);
    }
    return *frame_->round;
}
