#pragma once
// What the port tabs share: text formatted into the caller's buffer (an open tab allocates nothing
// per pass), the remaining time and the typed amount, a button that can be shown disabled, and a
// row of fixed-width items that wraps onto an indented line where the window is too narrow for it.
#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/gui.h"
#include "platform/utf8.h"

// Text formatted into buf, cut at a character boundary when it does not fit.
template <size_t N, typename... Args>
std::string_view PortFormat(char (&buf)[N], fmt::format_string<Args...> f, Args&&... args) {
    const auto end = fmt::format_to_n(buf, N, f, std::forward<Args>(args)...);
    return plat::utf8::CutBytes({buf, std::min(static_cast<size_t>(end.size), N)}, N);
}

// Time left: whole minutes from a minute on ("3 мин"), else whole seconds ("59 с").
std::string Left(int ms);
// A typed amount: the trimmed text as a 32-bit integer; negative, not a number or empty gives 0.
int Amount(std::string_view text);

// A button that is drawn dimmed and does nothing unless enabled; true when pressed while enabled.
bool PortButton(bool enabled, std::string_view caption, const plat::gui::Opt& o);

// The largest count a 16-bit field carries: a larger one is sent as this many, never cut to its
// low bits; ids that do not fit their field are not sent at all.
inline int Count16(int n) {
    return std::clamp(n, 0, 0xFFFF);
}
inline bool Fits16(int id) {
    return id >= 0 && id <= 0xFFFF;
}
inline bool Fits8(int id) {
    return id >= 0 && id <= 0xFF;
}

// One row of fixed-width labels and buttons (widths in UI units). An item that would run past the
// row width starts a new line indented 12, so nothing is cut off on a narrow screen; rows of the
// same widths wrap alike, so their columns stay aligned.
class PortRow {
  public:
    explicit PortRow(float rowW) : rowW_(rowW) { plat::gui::BeginHorizontal(); }
    ~PortRow() { plat::gui::EndHorizontal(); }
    PortRow(const PortRow&) = delete;
    PortRow& operator=(const PortRow&) = delete;

    void Label(std::string_view text, float width, const plat::gui::Opt& o = {});
    bool Button(bool enabled, std::string_view caption, float width);
    bool Field(std::string& text, int maxLength, float width, const char* focusName);

  private:
    void Fit(float width);
    float rowW_;
    float used_ = 0;
    bool gap_ = false;  // an item stands before the next one on this line
};
