#pragma once
// What the career and social windows share: the window's frame with its title row and close button,
// and trimming a typed text without copying it.
#include <algorithm>
#include <string_view>

#include <string>

#include "platform/gui.h"
#include "platform/utf8.h"
#include "ui/screen.h"

namespace social {

// The layout inset of every window: 12 units left and right, 10 top and bottom.
constexpr float InsetX = 12, InsetY = 10;
// The room a scroll bar takes from the rows of a scroll view.
constexpr float BarRoom = 12;

// A window of w × h (clamped to the screen) drawn as a panel, with the automatic layout open in its
// inset area; the width the layout has. EndWindow closes the area.
inline float BeginWindow(ScreenContext& c, float w, float h) {
    const plat::gui::Rect r = c.ui.Window(w, h);
    // Inside the panel's rounded corners, so its outline stays as every window's.
    c.ui.Fill({r.x + 3, r.y + 3, r.w - 6, r.h - 6}, ScreenUi::Backing);
    c.ui.Panel(r);
    plat::gui::BeginArea({r.x + InsetX, r.y + InsetY, r.w - 2 * InsetX, r.h - 2 * InsetY});
    return r.w - 2 * InsetX;
}
inline void EndWindow() {
    plat::gui::EndArea();
}

// The close button, 110 wide, at the right end of a title row `inner` wide whose cells before it take
// `used` units: true when pressed. Placed by the widths rather than by a flexible space, so the first
// pass after opening already shows it in its place. On a touch screen the caption goes without its key.
constexpr float CloseW = 110;
inline bool CloseButton(std::string_view caption, float inner, float used) {
    plat::gui::Space(std::max(inner - used - CloseW, 0.0f));
    return plat::gui::Button(ScreenUi::Keyless(caption), {.width = CloseW});
}
// The title's width in a row that holds only it and the close button.
inline float TitleW(float inner) {
    return std::max(inner - CloseW - 4, 1.0f);
}

// s without leading and trailing white space (ASCII and the no-break space), as a view into s.
inline std::string_view Trimmed(std::string_view s) {
    const auto space = [](std::string_view t, size_t i) -> size_t {  // bytes of a blank at i, or 0
        const unsigned char b = static_cast<unsigned char>(t[i]);
        if (b == ' ' || (b >= '\t' && b <= '\r')) return 1;
        return b == 0xC2 && i + 1 < t.size() && static_cast<unsigned char>(t[i + 1]) == 0xA0 ? 2 : 0;
    };
    while (!s.empty()) {
        const size_t n = space(s, 0);
        if (n == 0) break;
        s.remove_prefix(n);
    }
    while (!s.empty()) {
        const size_t n = s.size() >= 2 && space(s, s.size() - 2) == 2 ? 2 : space(s, s.size() - 1);
        if (n == 0) break;
        s.remove_suffix(n);
    }
    return s;
}

// A typed text held to what its command carries: the field takes characters, the command at most
// limit bytes of the trimmed text, so a longer text is cut here at a character, where the player
// sees it, rather than silently on its way.
inline void HoldTo(std::string& text, size_t limit) {
    const std::string_view kept = Trimmed(text);
    if (kept.size() <= limit) return;
    const size_t start = static_cast<size_t>(kept.data() - text.data());
    text.resize(start + plat::utf8::CutBytes(kept, limit).size());
}

}  // namespace social
