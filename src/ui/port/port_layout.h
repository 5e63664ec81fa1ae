#pragma once
// What the port tabs share: text formatted into a buffer of the caller's (the open window allocates
// nothing per pass), the time left and a typed amount, the field limits of the commands, a cell cut
// to its width, a button that can be shown disabled, a row of fixed cells that continues on the next
// line where the window is too narrow, a long list that draws only its visible rows, and a tab's
// waiting state.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "platform/gui.h"
#include "platform/parse_int.h"
#include "platform/utf8.h"
#include "ui/screen.h"

namespace port {

// Text formatted into buf, cut at its end when it would not fit.
template <size_t N, typename... Args>
std::string_view Format(char (&buf)[N], fmt::format_string<Args...> f, Args&&... args) {
    const auto end = fmt::format_to_n(buf, N, f, std::forward<Args>(args)...);
    if (static_cast<size_t>(end.size) <= N) return {buf, static_cast<size_t>(end.size)};
    // Cut: the last character goes too when its bytes did not all fit.
    size_t k = N;
    while (k > 0 && (static_cast<unsigned char>(buf[k - 1]) & 0xC0) == 0x80) --k;
    if (k == 0) return {};
    const auto lead = static_cast<unsigned char>(buf[k - 1]);
    const size_t len = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    return {buf, k - 1 + len <= N ? N : k - 1};
}

// A typed amount: the trimmed whole number, 0 for a negative one, anything else or nothing.
inline int Amount(std::string_view text) {
    return std::max(plat::ParseInt32(text), 0);
}

// Time left, in buf: whole minutes from a minute on ("3 мин"), else whole seconds ("59 с").
template <size_t N>
std::string_view Left(char (&buf)[N], int ms) {
    if (ms >= 60000) return Format(buf, "{} мин", ms / 60000);
    return Format(buf, "{} с", ms / 1000);
}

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

// s as it fits in a cell w wide at the default size: whole, or its longest head with "…" (in buf).
template <size_t N>
std::string_view Fit(char (&buf)[N], std::string_view s, float w) {
    if (w <= 0 || plat::gui::CalcSize(s).x <= w) return s;
    constexpr std::string_view dots = "…";
    size_t lo = 0, hi = std::min(s.size(), N - dots.size());
    std::string_view best;
    while (lo < hi) {
        const size_t mid = (lo + hi + 1) / 2;
        const std::string_view head = plat::utf8::CutBytes(s, mid);
        std::memcpy(buf, head.data(), head.size());
        std::memcpy(buf + head.size(), dots.data(), dots.size());
        if (plat::gui::CalcSize({buf, head.size() + dots.size()}).x <= w) {
            best = head;
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    std::memmove(buf, best.data(), best.size());
    std::memcpy(buf + best.size(), dots.data(), dots.size());
    return {buf, best.size() + dots.size()};
}

// A line of text that wraps at the view's width instead of running out of the window.
inline void Para(std::string_view text, plat::gui::Color color = {1, 1, 1, 1}) {
    plat::gui::Label(text, {.color = color, .wrap = true});
}

// A row of fixed-width cells laid out left to right while they fit in the row width, each further
// cell on a new line indented by `indent`: one line on a wide window, and no cell cut off by the
// window's edge on a narrow one. Every cell must have a width.
class FlowRow {
  public:
    static constexpr float Spacing = 4;  // the layout's gap between neighbouring widgets
    explicit FlowRow(float rowW, float indent = 12) : rowW_(rowW), indent_(indent) {
        plat::gui::BeginHorizontal();
    }
    ~FlowRow() { plat::gui::EndHorizontal(); }
    FlowRow(const FlowRow&) = delete;
    FlowRow& operator=(const FlowRow&) = delete;

    // Makes room for a cell w wide: a new line when it would pass the row's width.
    void Cell(float w) {
        if (cells_ > 0 && rowW_ > 0 && used_ + Spacing + w > rowW_) {
            plat::gui::EndHorizontal();
            plat::gui::BeginHorizontal();
            plat::gui::Space(indent_);
            used_ = indent_ + w;
            ++lines_;
        } else {
            used_ += (cells_ > 0 ? Spacing : 0) + w;
        }
        ++cells_;
    }
    void Label(std::string_view text, const plat::gui::Opt& o) {
        Cell(o.width);
        plat::gui::Label(text, o);
    }
    // A server's text, cut to the cell.
    void Fitted(std::string_view text, plat::gui::Opt o) {
        char buf[256];
        Cell(o.width);
        plat::gui::Label(Fit(buf, text, o.width), o);
    }
    bool Button(std::string_view text, const plat::gui::Opt& o, bool enabled = true) {
        Cell(o.width);
        const bool was = plat::gui::Enabled();
        plat::gui::SetEnabled(was && enabled);
        const bool pressed = plat::gui::Button(text, o);
        plat::gui::SetEnabled(was);
        return pressed && enabled;
    }
    bool Field(std::string& text, int maxLength, float w, const char* focusName) {
        Cell(w);
        return plat::gui::TextField(text, maxLength, {.width = w}, focusName);
    }
    // A cell pushed to the right end of its line.
    void Right(float w) {
        Cell(w);
        plat::gui::FlexibleSpace();
    }
    int Lines() const { return lines_; }
    // The lines cells of these widths take in a row rowW wide, as Cell lays them out.
    template <size_t N>
    static int LinesFor(float rowW, const float (&widths)[N], float indent = 12) {
        float used = 0;
        int lines = 1;
        for (size_t i = 0; i < N; ++i) {
            if (i > 0 && rowW > 0 && used + Spacing + widths[i] > rowW) {
                used = indent + widths[i];
                ++lines;
            } else {
                used += (i > 0 ? Spacing : 0) + widths[i];
            }
        }
        return lines;
    }

  private:
    float rowW_, indent_;
    float used_ = 0;
    int cells_ = 0, lines_ = 1;
};

// A long list in a tab's scroll view: only the rows near the view are drawn, the others stand in as
// space of their height, so a list of hundreds of rows costs what its visible part costs. Each row
// tells its height beforehand (its cells of one height, RowH); rows follow each other with the
// layout's gap. The view is taken as at most the screen high, and the list as starting within
// Lead of the body's top.
class LongList {
  public:
    static constexpr float Spacing = FlowRow::Spacing;
    static constexpr float Lead = 160;
    // The height of every cell of a row: a button's height at the default size.
    static float RowH() { return std::ceil(plat::gui::LineHeight() + 6); }
    // offset: the body's scroll; viewH: the screen's height in UI units.
    LongList(float offset, float viewH) : lo_(offset - Lead), hi_(offset + viewH) {
        plat::gui::Space(0);  // the first row takes no gap before it, drawn or not
    }
    ~LongList() {
        if (skipped_) plat::gui::Space(y_ - Spacing - drawnEnd_);
    }
    LongList(const LongList&) = delete;
    LongList& operator=(const LongList&) = delete;
    // The next row, h high: true when it is to be drawn now.
    bool Next(float h) {
        const float top = y_;
        y_ += h + Spacing;
        if (top + h < lo_ || top > hi_) {
            skipped_ = true;
            return false;
        }
        if (skipped_) plat::gui::Space(top - drawnEnd_);  // the layout adds no gap after a space
        skipped_ = false;
        drawnEnd_ = top + h;
        return true;
    }
    // The height of rows of `lines` lines of cells and as many single lines under them.
    static float Height(int lines, int under = 0) {
        return static_cast<float>(lines + under) * RowH() + static_cast<float>(lines + under - 1) * Spacing;
    }

  private:
    float lo_, hi_;
    float y_ = 0, drawnEnd_ = 0;
    bool skipped_ = false;
};

// A button that may be disabled; true only when pressed while enabled.
inline bool Button(std::string_view text, const plat::gui::Opt& o, bool enabled = true) {
    const bool was = plat::gui::Enabled();
    plat::gui::SetEnabled(was && enabled);
    const bool pressed = plat::gui::Button(text, o);
    plat::gui::SetEnabled(was);
    return pressed && enabled;
}

// A tab whose state has not come yet says so; true when "Спросить" asks for it again.
inline bool Waiting(std::string_view line) {
    plat::gui::Label(line, {.color = ScreenUi::Dim});
    return plat::gui::Button("Спросить", {.width = 120});
}

}  // namespace port
