// The port tabs' shared helpers: time left, typed amounts, enabled buttons and wrapping rows.
#include "ui/port/port_text.h"

#include <charconv>

namespace gui = plat::gui;

namespace {
// Turns milliseconds into short texts and typed text into amounts, and draws buttons and wrapping
// rows. A PortRow opens a horizontal group when built and closes it when destroyed; between the
// two, each item passes through Fit, which may start a new line first.
constexpr float kGap = 4;      // the layout's spacing between neighbours
constexpr float kIndent = 12;  // a wrapped line starts this far in
}  // namespace

std::string Left(int ms) {
    // Division drops the remainder: 119999 gives "1 мин", 59999 gives "59 с".
    if (ms >= 60000) return fmt::format("{} мин", ms / 60000);
    return fmt::format("{} с", ms / 1000);
}

int Amount(std::string_view text) {
    const auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    // std::from_chars accepts no leading plus, so "+5" needs it removed; "+-5" then parses as -5
    // and gives 0.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, value);
    // Requiring p == end refuses "12a", and ec catches overflow.
    if (text.empty() || ec != std::errc() || p != end || value < 0) return 0;
    return value;
}

bool PortButton(bool enabled, std::string_view caption, const gui::Opt& o) {
    const bool was = gui::Enabled();
    gui::SetEnabled(was && enabled);
    const bool pressed = gui::Button(caption, o);
    gui::SetEnabled(was);
    return pressed && enabled && was;
}

void PortRow::Fit(float width) {
    const float need = (gap_ ? kGap : 0) + width;
    // In a row of 200, a second item of 100 needs 100 + 104 = 204 and wraps, leaving used_ at 112.
    // An item too wide for an empty line stays there.
    if (used_ > 0 && used_ + need > rowW_) {
        gui::EndHorizontal();
        gui::BeginHorizontal();
        gui::Space(kIndent);
        used_ = kIndent + width;
    } else {
        used_ += need;
    }
    gap_ = true;
}

void PortRow::Label(std::string_view text, float width, const gui::Opt& o) {
    Fit(width);
    gui::Opt opt = o;
    opt.width = width;
    gui::Label(text, opt);
}

bool PortRow::Button(bool enabled, std::string_view caption, float width) {
    Fit(width);
    return PortButton(enabled, caption, {.width = width});
}

bool PortRow::Field(std::string& text, int maxLength, float width, const char* focusName) {
    Fit(width);
    return gui::TextField(text, maxLength, {.width = width}, focusName);
}
