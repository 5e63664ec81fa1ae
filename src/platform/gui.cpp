// The GUI layer over Dear ImGui: the pass, hover arbitration, absolute widgets and text.
//
//   palette and metrics ....... colours of the dark game look, sizes in UI units
//   pass state ................ State: transform, keys, hit areas of this pass and the last one
//   Init / PrepareFonts ....... context, style, atlas
//   BeginPass / EndPass ....... host window, who may react to the pointer, wanted font scale
//   text ...................... TextBlock layout (anchors, wrap), CalcSize, LineHeight
//   widget cores .............. Behave (press/hold), Label, Button, Toggle, Slider, TextField, Toolbar
//   public absolute widgets ... thin wrappers with position-keyed ids
//
// ImGui runs in pixels (DisplaySize = framebuffer). Every rectangle handed in is in UI units and is
// multiplied by the current scale here, so the transform may change in the middle of a pass.
#include "platform/gui.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <unordered_map>

#include "platform/gui_backend.h"
#include "platform/gui_fonts.h"
#include "platform/gui_internal.h"
#include "platform/log.h"
#include "platform/utf8.h"

namespace plat::gui {

namespace {

// ---- palette and metrics (UI units) ----------------------------------------------------------------

constexpr Color kGold{0.92f, 0.78f, 0.35f, 1};
constexpr Color kButton{0.11f, 0.15f, 0.21f, 0.92f};
constexpr Color kButtonHover{0.17f, 0.22f, 0.30f, 0.95f};
constexpr Color kButtonActive{0.33f, 0.26f, 0.10f, 0.96f};
constexpr Color kButtonText{0.95f, 0.95f, 0.93f, 1};
constexpr Color kHoverText{1.0f, 0.92f, 0.70f, 1};
constexpr Color kField{0.03f, 0.05f, 0.08f, 0.88f};
constexpr Color kFieldHover{0.06f, 0.09f, 0.13f, 0.92f};
constexpr Color kBox{0.06f, 0.09f, 0.13f, 0.90f};
constexpr Color kTrack{0.0f, 0.0f, 0.0f, 0.45f};
constexpr float kRounding = 3;
constexpr float kBorderAlpha = 0.35f;
constexpr float kDisabledAlpha = 0.45f;
constexpr float kToggleBox = 14;
constexpr float kToggleGap = 6;
constexpr float kSliderHeight = 18;
constexpr float kSliderThumb = 12;
constexpr float kFieldPadX = 4;
// Begin creates the window under this name and FindWindowByName looks up the same one a pass
// later, so both calls in BeginPass must use this constant. ImGui shows no text after a double
// hash.
constexpr const char* kHostName = "##kordavea-gui";

// An id no widget has: "the pointer is on something, and it is not a widget".
constexpr detail::WidgetId kBlocked = 0xFFFFFFFFu;

// ---- pass state -------------------------------------------------------------------------------------

// A set of widget ids, open addressing in a table that only grows: a pass fills and clears it without
// allocating once the table has reached the screen's widget count. 0 is never a member.
class IdSet {
  public:
    bool Insert(detail::WidgetId id) {  // false: already there
        if (id == 0) return false;
        // Growing at half full guarantees an empty slot, and that empty slot is what ends the
        // probe loops here and in Contains. With 64 slots the 32nd id still fits (32 × 2 = 64),
        // and the 33rd (66 > 64) doubles the table first. An empty table also grows here, to 64.
        if ((count_ + 1) * 2 > slots_.size()) Grow();
        size_t i = Slot(id);
        while (slots_[i] != 0) {
            if (slots_[i] == id) return false;
            i = (i + 1) & (slots_.size() - 1);
        }
        slots_[i] = id;
        ++count_;
        return true;
    }
    bool Contains(detail::WidgetId id) const {
        if (id == 0 || slots_.empty()) return false;
        for (size_t i = Slot(id); slots_[i] != 0; i = (i + 1) & (slots_.size() - 1))
            if (slots_[i] == id) return true;
        return false;
    }
    // Zeroes the slots but keeps the table's size, so the next pass refills it without allocating.
    void Clear() {
        if (count_ == 0) return;
        std::fill(slots_.begin(), slots_.end(), 0);
        count_ = 0;
    }

  private:
    size_t Slot(detail::WidgetId id) const {
        // The mask stands in for a modulo and works only while the table size is a power of two.
        // Grow keeps it so by starting at 64 and doubling. The shift discards the low bits of the
        // product, which the multiplication mixes least.
        return static_cast<size_t>((id * 0x9E3779B1u) >> 7) & (slots_.size() - 1);
    }
    void Grow() {
        std::vector<detail::WidgetId> old(std::max<size_t>(64, slots_.size() * 2), 0);
        old.swap(slots_);
        // Insert counts every id again, so the count restarts at zero. The nested Insert calls
        // cannot grow the table a second time, because the ids that filled at most half of the old
        // table fill at most a quarter of the new one.
        count_ = 0;
        for (detail::WidgetId id : old)
            if (id != 0) Insert(id);
    }
    std::vector<detail::WidgetId> slots_;
    size_t count_ = 0;
};

// One rectangle that can catch the pointer, in pixels and already cut to the clip in force when it
// was recorded. container is the innermost open container at that moment, 0 for none.
struct HitArea {
    detail::WidgetId id;  // 0: a drawn surface (panel, picture) that stops the pointer
    ImRect px;
    detail::WidgetId container;
};

// All the layer's state, one per process. Widgets are hit-tested while they are drawn, when
// whatever will be drawn over them is still unknown, so each pass collects areas, fields and
// texts, and the next one decides against the finished last* copies.
struct State {
    bool ownsContext = false;
    bool inPass = false;
    float scale = 1;
    bool enabled = true;
    // Keys taken with UseKey in this pass. KeyPressed reports them as not pressed until BeginPass
    // clears the array.
    std::array<bool, static_cast<size_t>(Key::Count)> used{};
    ImGuiWindow* host = nullptr;
    ImDrawList* dl = nullptr;

    // In drawing order, so a later entry lies on top of an earlier one. Arbitrate depends on this
    // order.
    std::vector<HitArea> areas, lastAreas;
    IdSet lastIds;
    bool pointerOnLast = false;  // the pointer lies on something drawn in the last pass
    // Arbitrate's verdict for the pass: the one widget that may react, kBlocked when the topmost
    // widget is covered, or 0 when the pointer met only surfaces or nothing.
    detail::WidgetId allowed = 0;
    detail::WidgetId allowedContainer = 0;
    bool overGui = false;

    // Each entry is already cut to the one below it, so the last one alone is the clip in force.
    std::vector<ImRect> clips;
    std::vector<detail::WidgetId> containers;
    IdSet usedIds;

    // The name given to FocusControl. It outlives the pass and waits until TextFieldCore draws a
    // field of that name or the request is withdrawn.
    std::string pendingFocus;
    // Tab and Shift+Tab walk the text fields in the order the last pass drew them.
    std::vector<ImGuiID> fields, lastFields;
    ImGuiID tabTarget = 0;
    int tabAge = 0;  // passes since tabTarget was set; it is dropped when its field is gone
    std::unordered_map<ImGuiID, std::string> fieldNames;  // ImGui id of a named field → its name

    // Visible texts: this pass's and the last finished one's (bytes in one buffer each).
    struct TextRecord {
        // Offsets rather than pointers, because the byte buffer may move in memory as later texts
        // are appended to it.
        uint32_t offset, length;
        ImRect px;
        bool widget, enabled;
        Color color;
    };
    std::vector<TextRecord> texts, lastTexts;
    std::vector<char> textBytes, lastTextBytes;
    float lastPassScale = 1;
    long finishedPasses = 0;

    std::vector<std::pair<int, int>> textAtScale;  // (scale × 100, texts drawn at it), this pass
    std::vector<const ImRect*> covers;             // Arbitrate's scratch
    float wantedFontScale = 1;
};

State st;

ImU32 Col(Color c, float alphaMul = 1) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, std::clamp(c.a * alphaMul, 0.0f, 1.0f)));
}
float Dim() {
    return st.enabled ? 1.0f : kDisabledAlpha;
}
// Uses the scale in force at the call. At scale 1.5 the rectangle x 10, y 20, w 100, h 30 becomes
// the corners (15, 30) and (165, 75).
ImRect ToPx(const Rect& r) {
    const float s = st.scale;
    return ImRect(r.x * s, r.y * s, (r.x + r.w) * s, (r.y + r.h) * s);
}
ImRect CurrentClip() {
    if (!st.clips.empty()) return st.clips.back();
    const ImVec2 d = ImGui::GetIO().DisplaySize;
    return ImRect(0, 0, d.x, d.y);
}
bool Visible(const ImRect& px) {
    return CurrentClip().Overlaps(px);
}

// Adds an area to this pass's list for the next pass's Arbitrate. A widget calls it when it is
// drawn, so the list follows the drawing order. An area wholly outside the clip is dropped and
// cannot catch the pointer.
void Record(detail::WidgetId id, const ImRect& px) {
    ImRect r = px;
    r.ClipWithFull(CurrentClip());
    if (r.GetWidth() <= 0 || r.GetHeight() <= 0) return;
    st.areas.push_back({id, r, st.containers.empty() ? 0 : st.containers.back()});
}

// Notes a text this pass shows, when its rectangle is on screen: the visible part of the rectangle,
// so the middle of a widget half out of its scroll view is still on the widget.
void NoteDrawn(std::string_view text, const ImRect& px, bool widget, Color color = {}) {
    ImRect r = px;
    r.ClipWithFull(CurrentClip());
    if (text.empty() || r.GetWidth() <= 0 || r.GetHeight() <= 0) return;
    const auto offset = static_cast<uint32_t>(st.textBytes.size());
    st.textBytes.insert(st.textBytes.end(), text.begin(), text.end());
    st.texts.push_back({offset, static_cast<uint32_t>(text.size()), r, widget, st.enabled, color});
}

// ImGui keeps the id of the last edited field in InputTextState after that field loses focus, so
// the id must also match the active one to mean that a field is being edited now.
bool ActiveIsTextField() {
    ImGuiContext& g = *GImGui;
    return g.ActiveId != 0 && g.InputTextState.ID == g.ActiveId;
}

// The last pass's surfaces decide who may react: the topmost widget under the pointer, unless a
// surface drawn later covers it (a decoration drawn inside the widget does not).
void Arbitrate() {
    ImGuiContext& g = *GImGui;
    const ImVec2 m = g.IO.MousePos;
    st.allowed = 0;
    st.allowedContainer = 0;
    st.pointerOnLast = false;
    const bool mouseValid = ImGui::IsMousePosValid(&m);
    std::vector<const ImRect*>& covers = st.covers;
    covers.clear();
    // Walks from the topmost area down. Surfaces above the first widget are collected as possible
    // covers, and the walk ends at that widget. If it meets surfaces only, allowed stays 0 while
    // pointerOnLast is true.
    for (auto it = st.lastAreas.rbegin(); mouseValid && it != st.lastAreas.rend(); ++it) {
        if (!it->px.Contains(m)) continue;
        st.pointerOnLast = true;
        if (it->id == 0) {
            covers.push_back(&it->px);
            continue;
        }
        // One pixel of tolerance for edges. An icon spanning 10 to 30 drawn over a button spanning
        // 10 to 40 lies within 9 to 41 and counts as decoration, while a panel spanning 0 to 200
        // does not and blocks the button.
        ImRect grown = it->px;
        grown.Expand(1);
        const bool decorations =
            std::all_of(covers.begin(), covers.end(), [&](const ImRect* c) { return grown.Contains(*c); });
        st.allowed = decorations ? it->id : kBlocked;
        st.allowedContainer = decorations ? it->container : 0;
        break;
    }
}

// With nothing under the pointer in the last pass any widget may react. Otherwise the choice of
// Arbitrate holds, so a widget that was already there but lies under the chosen one stays quiet.
bool Allowed(detail::WidgetId id) {
    if (!st.pointerOnLast) return true;
    if (id == st.allowed) return true;
    // Something new under the pointer where only surfaces were: let it react.
    return st.allowed == 0 && !st.lastIds.Contains(id);
}

bool Hovered(detail::WidgetId id, const ImRect& px) {
    ImGuiContext& g = *GImGui;
    if (!st.enabled || !st.host) return false;
    ImRect r = px;
    r.ClipWithFull(CurrentClip());
    if (!r.Contains(g.IO.MousePos)) return false;
    // BeginPass clears HoveredWindow over empty screen, and ImGui sets it to another window that
    // lies above the host. In both cases no widget here may react.
    if (g.HoveredWindow != st.host) return false;
    // While one widget is held the others do not light up. A focused text field is the exception:
    // it stays active without a button down, and a click on another widget must still work.
    if (g.ActiveId != 0 && g.ActiveId != id && !ActiveIsTextField()) return false;
    return Allowed(id);
}

struct Interaction {
    bool hovered = false, held = false, pressed = false;
};

// Press on release inside, hold while down; the widget keeps the pointer while held.
Interaction Behave(detail::WidgetId id, const ImRect& px) {
    ImGuiContext& g = *GImGui;
    Interaction r;
    r.hovered = Hovered(id, px);
    if (r.hovered) ImGui::SetHoveredID(id);
    if (r.hovered && g.IO.MouseClicked[0]) ImGui::SetActiveID(id, st.host);
    if (g.ActiveId == id) {
        // A widget disabled in the middle of a press gives the press up, so the later release
        // triggers nothing.
        if (!st.enabled) {
            ImGui::ClearActiveID();
            return {};
        }
        // ImGui drops an active id that is not kept alive during a frame. A held widget that stops
        // being drawn therefore loses its press by itself.
        ImGui::KeepAliveID(id);
        if (g.IO.MouseDown[0]) {
            r.held = true;
        } else {
            // The release counts only when the pointer is still on the widget, so moving off
            // before letting go cancels the press. hovered has to be read before the active id is
            // cleared below.
            r.pressed = r.hovered;
            ImGui::ClearActiveID();
        }
    }
    return r;
}

// Counts one drawn text for the current scale, keyed in hundredths (1.25 becomes 125) so that
// float noise does not split the counts. EndPass picks the font scale from them.
void NoteText() {
    const int scale = static_cast<int>(std::lround(st.scale * 100));
    for (auto& [s, n] : st.textAtScale) {
        if (s == scale) {
            ++n;
            return;
        }
    }
    st.textAtScale.emplace_back(scale, 1);
}

// ---- text ---------------------------------------------------------------------------------------------

struct TextLine {
    // The range from b up to but not including e points into the caller's text or into
    // TextBlock::mapped and owns nothing, so both must outlive the line. w is its width in pixels.
    const char* b;
    const char* e;
    float w;
};

// Line lists for text layouts, reused from text to text, so laying text out allocates nothing once
// they have grown to the longest text. A layout borrows the next free one for its lifetime.
std::deque<std::vector<TextLine>> g_lineLists;
size_t g_lineListsLent = 0;

// Blocks borrow line lists like a stack: the destructor only lowers the lent count, so the block
// made last must be destroyed first, as local variables are. A copy would lower the count twice,
// hence the deleted copy operations.
struct TextBlock {
    TextBlock() : lines(Borrow()) {}
    ~TextBlock() { --g_lineListsLent; }
    TextBlock(const TextBlock&) = delete;
    TextBlock& operator=(const TextBlock&) = delete;

    ImFont* font = nullptr;
    float drawSize = 0;  // ImGui size (line advance) in pixels
    std::string mapped;  // the text with its stand-ins, when it needed them
    std::vector<TextLine>& lines;
    float width = 0, height = 0;  // pixels

  private:
    static std::vector<TextLine>& Borrow() {
        // Adding to the end of a deque leaves references to its elements valid, so growing here
        // does not disturb the lists that outer blocks hold. A vector could move them.
        if (g_lineListsLent == g_lineLists.size()) g_lineLists.emplace_back();
        std::vector<TextLine>& l = g_lineLists[g_lineListsLent++];
        l.clear();
        return l;
    }
};

float EmPixels(float size) {
    return (size > 0 ? size : kDefaultFontSize) * st.scale;
}

// Splits the text at newlines and, when wrapPx is above 0, at words, then measures each line.
// Without a font the block stays empty with zero size. An empty text gives one empty line, and a
// trailing newline adds one, so both take up height.
void LayoutText(TextBlock& t, std::string_view text, float size, float wrapPx) {
    t.font = detail::FontForPixels(EmPixels(size), t.drawSize);
    if (!t.font) return;
    const char* b;
    const char* end;
    if (detail::NeedsMapping(text)) {
        // The mapped copy lives in the block because the lines point into it; a local string would
        // be gone before DrawTextBlock reads them.
        t.mapped = detail::MapText(text);
        b = t.mapped.data();
        end = b + t.mapped.size();
    } else {
        b = text.data();
        end = b + text.size();
    }
    const float fontScale = t.drawSize / t.font->FontSize;
    auto measure = [&](const char* s, const char* e) {
        return t.font->CalcTextSizeA(t.drawSize, FLT_MAX, 0, s, e).x;
    };
    const char* s = b;
    while (true) {
        const char* nl = static_cast<const char*>(std::memchr(s, '\n', end - s));
        const char* lineEnd = nl ? nl : end;
        if (wrapPx > 0) {
            const char* p = s;
            do {
                const char* cut = t.font->CalcWordWrapPositionA(fontScale, p, lineEnd, wrapPx);
                if (cut == p && p < lineEnd) cut = p + 1;  // a word wider than the line: at least one byte
                while (cut < lineEnd && (*cut & 0xC0) == 0x80) ++cut;
                // Spaces at the break are left out of the measured line, so centred and
                // right-aligned lines sit by their visible text. The spaces after the cut are
                // skipped too, so a wrapped line does not start indented.
                const char* trimmed = cut;
                while (trimmed > p && trimmed[-1] == ' ') --trimmed;
                t.lines.push_back({p, trimmed, measure(p, trimmed)});
                p = cut;
                while (p < lineEnd && *p == ' ') ++p;
            } while (p < lineEnd);
        } else {
            t.lines.push_back({s, lineEnd, measure(s, lineEnd)});
        }
        if (!nl) break;
        s = nl + 1;
    }
    for (const auto& l : t.lines) t.width = std::max(t.width, l.w);
    t.height = t.drawSize * static_cast<float>(t.lines.size());
}

void DrawTextBlock(const TextBlock& t, const ImRect& box, Anchor anchor, ImU32 col, bool clip) {
    if (!t.font || !st.dl) return;
    // The anchor value is read as a cell of a grid with three columns, counted row by row: 5 gives
    // column 2 (right) and row 1 (middle).
    const int a = static_cast<int>(anchor);
    const int col3 = a % 3, row3 = a / 3;
    float y = row3 == 0   ? box.Min.y
              : row3 == 1 ? box.Min.y + (box.GetHeight() - t.height) / 2
                          : box.Max.y - t.height;
    if (clip) {
        ImRect c = box;
        c.ClipWithFull(CurrentClip());
        // ImGui is told not to intersect this rectangle with its own clip, so it is cut to the
        // current clip beforehand. Otherwise text could show outside an enclosing scroll view.
        st.dl->PushClipRect(c.Min, c.Max, false);
    }
    for (const auto& l : t.lines) {
        const float x = col3 == 0   ? box.Min.x
                        : col3 == 1 ? box.Min.x + (box.GetWidth() - l.w) / 2
                                    : box.Max.x - l.w;
        if (l.e > l.b)
            st.dl->AddText(t.font, t.drawSize, ImVec2(std::round(x), std::round(y)), col, l.b, l.e);
        // y advances by the exact line height and is rounded only when drawn, so rounding errors
        // do not add up: with lines of 16.4 pixels the offsets are 0, 16 and 33. Empty lines draw
        // nothing but still advance.
        y += t.drawSize;
    }
    if (clip) st.dl->PopClipRect();
    NoteText();
}

// The colours and border matter to the text field, which is ImGui's own widget; the other widgets
// here are drawn by hand with the same palette.
void ApplyStyle(ImGuiStyle& s) {
    ImGui::StyleColorsDark(&s);
    auto v4 = [](Color c) { return ImVec4(c.r, c.g, c.b, c.a); };
    s.Colors[ImGuiCol_Text] = v4(kButtonText);
    s.Colors[ImGuiCol_TextDisabled] = ImVec4(0.6f, 0.62f, 0.65f, 1);
    s.Colors[ImGuiCol_FrameBg] = v4(kField);
    s.Colors[ImGuiCol_FrameBgHovered] = v4(kFieldHover);
    s.Colors[ImGuiCol_FrameBgActive] = v4(kFieldHover);
    s.Colors[ImGuiCol_Border] = ImVec4(kGold.r, kGold.g, kGold.b, kBorderAlpha);
    s.Colors[ImGuiCol_TextSelectedBg] = ImVec4(kGold.r, kGold.g, kGold.b, 0.35f);
    s.Colors[ImGuiCol_NavHighlight] = ImVec4(0, 0, 0, 0);
    s.Colors[ImGuiCol_WindowBg] = v4(kBox);
    s.FrameBorderSize = 1;
    // The same factor Dim applies, so a disabled text field fades as much as the hand-drawn
    // widgets.
    s.DisabledAlpha = kDisabledAlpha;
    s.AntiAliasedLines = true;
    s.AntiAliasedFill = true;
}

void DrawFrame(const ImRect& px, Color fill, float borderAlpha, float alphaMul) {
    const float rounding = kRounding * st.scale;
    st.dl->AddRectFilled(px.Min, px.Max, Col(fill, alphaMul), rounding);
    if (borderAlpha > 0)
        st.dl->AddRect(px.Min, px.Max, Col({kGold.r, kGold.g, kGold.b, borderAlpha}, alphaMul), rounding, 0,
                       std::max(1.0f, st.scale));
}

// Text field length limit in characters: typing (or pasting) past it removes what was just inserted.
int LimitCallback(ImGuiInputTextCallbackData* d) {
    if (d->EventFlag != ImGuiInputTextFlags_CallbackEdit) return 0;
    const int max = *static_cast<const int*>(d->UserData);
    // The limit counts characters while ImGui's buffer and cursor count bytes, so the loops below
    // step over whole UTF-8 sequences and never leave half a character.
    int excess = static_cast<int>(utf8::Chars(std::string_view(d->Buf, d->BufTextLen))) - max;
    if (excess <= 0) return 0;
    // Inserted text ends at the cursor, so the excess is cut backwards from there. With a limit of
    // 5, pasting XY after the b of abcde gives abXYcde with the cursor at 4; two steps back reach
    // 2, and abcde is left.
    int start = d->CursorPos;
    while (excess > 0 && start > 0) {
        --start;
        while (start > 0 && (static_cast<unsigned char>(d->Buf[start]) & 0xC0) == 0x80) --start;
        --excess;
    }
    if (start < d->CursorPos) d->DeleteChars(start, d->CursorPos - start);
    while (excess > 0 && d->BufTextLen > 0) {  // the cursor sat at the start: drop the tail
        int last = d->BufTextLen - 1;
        while (last > 0 && (static_cast<unsigned char>(d->Buf[last]) & 0xC0) == 0x80) --last;
        d->DeleteChars(last, d->BufTextLen - last);
        --excess;
    }
    return 0;
}

}  // namespace

// ---- detail: the pass --------------------------------------------------------------------------------

namespace detail {

// Uses an ImGui context that already exists and remembers whether it made its own, because
// Shutdown destroys only that one. A false return means the atlas could not be built, with the
// reason in error.
bool Init(std::string& error, const std::string& fontCacheDir) {
    if (!ImGui::GetCurrentContext()) {
        ImGui::CreateContext();
        st.ownsContext = true;
    }
    ImGuiIO& io = ImGui::GetIO();
    // Null file names keep ImGui from writing its settings and log files.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    ApplyStyle(ImGui::GetStyle());
    SetAtlasCacheDir(fontCacheDir);
    if (!BuildAtlas(1, error)) return false;
    st.wantedFontScale = 1;
    return true;
}

void PreloadFonts(const std::string& fontCacheDir) {
    StartAtlasPreload(fontCacheDir, 1);
}

void DropPreloadedFonts() {
    EndAtlasPreload();
}

// Drops everything remembered from the last pass, so an engine run started later in the same
// process does not arbitrate against widgets of this one.
void Shutdown() {
    EndAtlasPreload();
    st.inPass = false;
    st.host = nullptr;
    st.dl = nullptr;
    st.areas.clear();
    st.lastAreas.clear();
    st.lastIds.Clear();
    st.fields.clear();
    st.lastFields.clear();
    st.tabTarget = 0;
    st.texts.clear();
    st.lastTexts.clear();
    st.textBytes.clear();
    st.lastTextBytes.clear();
    st.fieldNames.clear();
    if (st.ownsContext && ImGui::GetCurrentContext()) ImGui::DestroyContext();
    st.ownsContext = false;
}

// Builds the atlas again when the last pass drew most of its text at another scale. It returns
// true whenever a build was attempted, even a failed one, which is logged. It belongs between
// frames, since ImGui locks the atlas while a frame is open.
bool PrepareFonts() {
    if (!ImGui::GetCurrentContext()) return false;
    // Wanted scales are whole hundredths, so half a hundredth tells a real change (1.25 to 1.26)
    // from float noise.
    if (AtlasScale() > 0 && std::abs(st.wantedFontScale - AtlasScale()) < 0.005f) return false;
    std::string error;
    if (!BuildAtlas(st.wantedFontScale, error)) log::Error(error);
    return true;
}

// Must follow ImGui's NewFrame, whose choice of hovered window and mouse ownership is corrected
// here before any widget is drawn.
void BeginPass() {
    ImGuiContext& g = *GImGui;
    ImGuiIO& io = g.IO;
    st.scale = 1;
    st.enabled = true;
    st.used.fill(false);
    st.areas.clear();
    st.clips.clear();
    st.containers.clear();
    st.usedIds.Clear();
    st.textAtScale.clear();
    st.texts.clear();
    st.textBytes.clear();

    // Empty screen is not interface: the host window covers everything, so it counts as hovered
    // only where the last pass drew something.
    Arbitrate();
    ImGuiWindow* previousHost = ImGui::FindWindowByName(kHostName);
    if (previousHost && g.HoveredWindow == previousHost && !st.pointerOnLast) {
        g.HoveredWindow = nullptr;
        g.HoveredWindowUnderMovingWindow = nullptr;
        for (int i = 0; i < IM_ARRAYSIZE(io.MouseDown); ++i) {
            // A click on empty screen is handed to the game at once. Ownership is fixed at the
            // click and lasts until the release, so a drag that starts on the world remains the
            // game's.
            if (io.MouseClicked[i]) io.MouseDownOwned[i] = io.MouseDownOwnedUnlessPopupClose[i] = false;
        }
    }
    // With several buttons down, the one pressed first decides who owns the mouse.
    int earliest = -1;
    bool anyDown = false;
    for (int i = 0; i < IM_ARRAYSIZE(io.MouseDown); ++i) {
        if (!io.MouseDown[i]) continue;
        anyDown = true;
        if (earliest < 0 || io.MouseClickedTime[i] < io.MouseClickedTime[earliest]) earliest = i;
    }
    const bool owned = earliest < 0 || io.MouseDownOwned[earliest];
    // Worked out again because NewFrame still counted the host window as hovered everywhere. A
    // press begun on a widget stays captured when dragged off it, and a press begun on the world
    // is not captured when dragged over a button.
    io.WantCaptureMouse = owned && (g.HoveredWindow != nullptr || anyDown);
    st.overGui = io.WantCaptureMouse;

    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
    ImGui::Begin(kHostName, nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                     ImGuiWindowFlags_NoScrollWithMouse);
    // Begin has already read the three values, and leaving them pushed would change windows opened
    // later.
    ImGui::PopStyleVar(3);
    st.host = ImGui::GetCurrentWindow();
    st.dl = ImGui::GetWindowDrawList();
    st.inPass = true;
    LayoutBeginPass();
}

void EndPass() {
    if (!st.inPass) return;
    LayoutEndPass();
    while (!st.clips.empty()) PopClip();
    st.containers.clear();
    // The clips are popped before this call because PopClip also pops the host window's own clip
    // stack, which must be balanced when the window ends.
    ImGui::End();
    st.inPass = false;
    st.dl = nullptr;
    st.scale = 1;
    // Swapping makes this pass the last one and reuses the memory of both lists. The old entries
    // now in areas are cleared by the next BeginPass.
    st.lastAreas.swap(st.areas);
    st.lastFields.swap(st.fields);
    st.fields.clear();
    // A Tab target lives for the rest of the pass that set it and the whole next one: its age is 1
    // at the first end and 2 at the second, where it is dropped. A field that vanished thus cannot
    // grab the focus much later.
    if (st.tabTarget != 0 && ++st.tabAge > 1) st.tabTarget = 0;
    st.lastIds.Clear();
    for (const auto& a : st.lastAreas) st.lastIds.Insert(a.id);
    // The atlas follows the scale most text was drawn at (the smaller one of a tie).
    int best = 0, count = 0;
    for (const auto& [s, n] : st.textAtScale) {
        if (n > count || (n == count && s < best)) {
            best = s;
            count = n;
        }
    }
    // A pass without text keeps the previous wanted scale, so hiding the interface does not cause
    // a font rebuild.
    if (count > 0) st.wantedFontScale = static_cast<float>(best) / 100.0f;
    st.lastPassScale = count > 0 ? static_cast<float>(best) / 100.0f : 1.0f;
    st.lastTexts.swap(st.texts);
    st.lastTextBytes.swap(st.textBytes);
    ++st.finishedPasses;
}

bool InPass() {
    return st.inPass;
}

WidgetId Hash(WidgetId seed, std::string_view text) {
    return ImHashData(text.data(), text.size(), seed);
}
WidgetId Hash(WidgetId seed, int value) {
    return ImHashData(&value, sizeof value, seed);
}

// The id is built from the host, kind, label and place, the place in half units: x 10.2 gives 20
// and 10.3 gives 21. A widget whose label changes or that moves to another half unit while held is
// a new widget and loses its press. Its size plays no part.
WidgetId AbsoluteId(std::string_view kind, std::string_view label, const Rect& r) {
    WidgetId id = Hash(Hash(st.host ? st.host->ID : 0, kind), label);
    id = Hash(Hash(id, static_cast<int>(std::lround(r.x * 2))), static_cast<int>(std::lround(r.y * 2)));
    return id;
}

// Two widgets with the same id in one pass (same label at the same place): the later one gets a
// derived id, so they never share a press.
static WidgetId Unique(WidgetId id) {
    // 0 means a surface in the hit areas and kBlocked means no widget, so neither may be handed
    // out. Derived ids depend on drawing order: duplicates keep theirs only if they are drawn in
    // the same order in each pass.
    if (id == 0 || id == kBlocked) id = 1;
    while (!st.usedIds.Insert(id)) id = Hash(id, 0x5f3759df);
    return id;
}

// Records no hit area, so a label does not stop the pointer and a widget beneath it still reacts.
void LabelCore(const Rect& r, std::string_view text, const TextStyle& style) {
    if (!st.inPass) return;
    const ImRect px = ToPx(r);
    // Unclipped text may overflow its rectangle, so only a clipped one can be skipped early.
    if ((style.clip || style.wrap) && !Visible(px)) return;
    NoteDrawn(text, px, false, style.color);
    TextBlock t;
    LayoutText(t, text, style.size, style.wrap ? px.GetWidth() : 0);
    DrawTextBlock(t, px, style.anchor, Col(style.color, Dim()), style.clip);
}

bool ButtonCore(WidgetId id, const Rect& r, std::string_view text, const ButtonStyle* style, bool repeat) {
    if (!st.inPass) return false;
    id = Unique(id);
    const ImRect px = ToPx(r);
    // Runs even when the button is scrolled out of sight, so that a press held on it is kept alive
    // and ends properly on release.
    const Interaction in = Behave(id, px);
    Record(id, px);
    NoteDrawn(text, px, true);
    if (Visible(px)) {
        const bool pressing = in.held && (in.hovered || !repeat);
        Color fill = pressing ? kButtonActive : in.hovered ? kButtonHover : kButton;
        if (style && style->fill) {
            // A button of its own colour lightens toward white under the pointer.
            const Color& f = *style->fill;
            // Moves each channel part of the way to white and leaves alpha alone: a channel of 0.2
            // becomes 0.32 under the pointer (0.2 + 0.8 × 0.15) and 0.44 while pressed.
            const float lift = pressing ? 0.3f : in.hovered ? 0.15f : 0;
            fill = {f.r + (1 - f.r) * lift, f.g + (1 - f.g) * lift, f.b + (1 - f.b) * lift, f.a};
        }
        DrawFrame(px, fill, in.hovered || in.held ? 0.9f : kBorderAlpha, Dim());
        if (!text.empty()) {
            const ButtonStyle def;
            const ButtonStyle& s = style ? *style : def;
            const float sc = st.scale;
            const ImRect inner(px.Min.x + s.padding.left * sc, px.Min.y + s.padding.top * sc,
                               px.Max.x - s.padding.right * sc, px.Max.y - s.padding.bottom * sc);
            TextBlock t;
            LayoutText(t, text, s.size, 0);
            const Color tc = s.textColor ? *s.textColor : in.hovered ? kHoverText : kButtonText;
            ImRect clip = px;
            clip.ClipWithFull(CurrentClip());
            // The text is centred inside the padding but clipped to the whole button, so a long
            // caption may run into the padding but not past the frame.
            st.dl->PushClipRect(clip.Min, clip.Max, false);
            DrawTextBlock(t, inner, Anchor::MiddleCenter, Col(tc, Dim()), false);
            st.dl->PopClipRect();
        }
    }
    // A repeat button is true in each pass while it is held with the pointer on it; a plain one is
    // true once, in the pass of the release.
    return repeat ? in.held && in.hovered : in.pressed;
}

bool ToggleCore(WidgetId id, const Rect& r, bool value, std::string_view text, float size) {
    if (!st.inPass) return value;
    id = Unique(id);
    const ImRect px = ToPx(r);
    const Interaction in = Behave(id, px);
    Record(id, px);
    NoteDrawn(text, px, true);
    // Flipped before drawing, so the tick changes in the same pass as the release.
    if (in.pressed) value = !value;
    if (Visible(px)) {
        const float s = st.scale, box = kToggleBox * s;
        const float y0 = std::round(px.Min.y + (px.GetHeight() - box) / 2);
        const ImRect b(px.Min.x, y0, px.Min.x + box, y0 + box);
        DrawFrame(b,
                  in.held      ? kButtonActive
                  : in.hovered ? kButtonHover
                               : kField,
                  in.hovered ? 0.9f : 0.5f, Dim());
        if (value) {
            const ImVec2 p1(b.Min.x + box * 0.22f, b.Min.y + box * 0.52f),
                p2(b.Min.x + box * 0.42f, b.Max.y - box * 0.24f),
                p3(b.Max.x - box * 0.2f, b.Min.y + box * 0.24f);
            const ImVec2 pts[] = {p1, p2, p3};
            st.dl->AddPolyline(pts, 3, Col(kGold, Dim()), 0, std::max(1.5f, 2.0f * s));
        }
        TextBlock t;
        LayoutText(t, text, size, 0);
        const ImRect tr(b.Max.x + kToggleGap * s, px.Min.y, px.Max.x, px.Max.y);
        DrawTextBlock(t, tr, Anchor::MiddleLeft, Col(in.hovered ? kHoverText : kButtonText, Dim()), false);
    }
    return value;
}

float SliderCore(WidgetId id, const Rect& r, float value, float lo, float hi) {
    if (!st.inPass) return value;
    id = Unique(id);
    const ImRect px = ToPx(r);
    const Interaction in = Behave(id, px);
    Record(id, px);
    const float s = st.scale, thumb = kSliderThumb * s;
    // The thumb's centre travels the width less one thumb. With a width of 112 and a thumb of 12,
    // a pointer 56 pixels from the left gives (56 − 6) / 100 = 0.5, so a range of 0 to 10 yields
    // 5. The minimum of 1 avoids dividing by zero on a very narrow slider.
    const float travel = std::max(1.0f, px.GetWidth() - thumb);
    if (in.held && hi != lo) {
        const float t = std::clamp((ImGui::GetIO().MousePos.x - px.Min.x - thumb / 2) / travel, 0.0f, 1.0f);
        value = lo + t * (hi - lo);
    }
    if (Visible(px)) {
        // Only the drawn position is clamped. A value outside the range is returned unchanged
        // until the slider is dragged, and equal ends put the thumb at the left instead of
        // dividing by zero.
        const float t = hi != lo ? std::clamp((value - lo) / (hi - lo), 0.0f, 1.0f) : 0.0f;
        const float cy = px.GetCenter().y, th = std::max(2.0f, 4 * s);
        const ImRect track(px.Min.x + thumb / 2, cy - th / 2, px.Max.x - thumb / 2, cy + th / 2);
        st.dl->AddRectFilled(track.Min, track.Max, Col(kTrack, Dim()), th / 2);
        const float x = px.Min.x + thumb / 2 + t * travel;
        st.dl->AddRectFilled(track.Min, ImVec2(x, track.Max.y),
                             Col({kGold.r, kGold.g, kGold.b, 0.65f}, Dim()), th / 2);
        st.dl->AddCircleFilled(ImVec2(x, cy), thumb / 2,
                               Col(in.held || in.hovered ? kHoverText : kGold, Dim()), 16);
    }
    return value;
}

// The field after (or before) from in the last pass's order, wrapping round; none when alone.
void TabFrom(ImGuiID from, bool back) {
    // The last pass's order is used because this pass's list stops at the field being drawn.
    const auto& order = st.lastFields;
    const auto it = std::find(order.begin(), order.end(), from);
    if (it == order.end() || order.size() < 2) return;
    const size_t n = order.size(), i = static_cast<size_t>(it - order.begin());
    // Adding n before subtracting keeps the unsigned index from going below zero: from field 0 of
    // 3, going back gives (0 + 3 − 1) % 3 = 2.
    st.tabTarget = order[back ? (i + n - 1) % n : (i + 1) % n];
    st.tabAge = 0;
}

bool TextFieldCore(WidgetId id, const Rect& r, std::string& text, int maxLength, const char* focusName,
                   bool masked) {
    if (!st.inPass) return false;
    ImGuiContext& g = *GImGui;
    id = Unique(id);
    const ImRect px = ToPx(r);
    ImGui::PushID(static_cast<int>(id));
    // The id InputText will compute for the same label under the same pushed id. It is needed
    // beforehand to compare with the active id and to record the hit area.
    const ImGuiID fid = ImGui::GetID("##field");
    bool focusing = false;
    if (focusName && *focusName) {
        st.fieldNames[fid] = focusName;
        if (st.pendingFocus == focusName) {
            st.pendingFocus.clear();
            focusing = g.ActiveId != fid && st.enabled;
        }
    }
    // Added before the visibility check, so fields scrolled out of view keep their place in the
    // Tab order.
    st.fields.push_back(fid);
    if (st.tabTarget == fid) {
        st.tabTarget = 0;
        focusing = focusing || (g.ActiveId != fid && st.enabled);
    }
    Record(fid, px);
    // A masked field's content is kept out of the drawn-text records, which DrawnTextAt hands out
    // as plain text.
    if (!masked) NoteDrawn(text, px, false);
    // An active field is submitted even when out of view, because ImGui takes the focus from a
    // field that is no longer drawn.
    if (!Visible(px) && g.ActiveId != fid) {
        ImGui::PopID();
        return false;
    }
    float drawSize = 0;
    const float em = std::min(EmPixels(kDefaultFontSize), std::max(1.0f, px.GetHeight() - 4 * st.scale));
    ImFont* font = FontForPixels(em, drawSize);
    ImGui::PushFont(font);
    ImGui::SetWindowFontScale(drawSize / font->FontSize);
    // The vertical padding centres the text and makes ImGui's frame as tall as the rectangle: 24
    // pixels with a line of 16 gives 4 above and below.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                        ImVec2(kFieldPadX * st.scale, std::max(0.0f, (px.GetHeight() - drawSize) / 2)));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, kRounding * st.scale);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, std::max(1.0f, st.scale));
    const bool hovered = Hovered(fid, px) || g.ActiveId == fid;
    if (hovered) ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(kGold.r, kGold.g, kGold.b, 0.9f));
    // Covered by something drawn later, or disabled: the field must not take the click.
    const bool inert = !st.enabled || (!hovered && g.ActiveId != fid && !focusing);
    if (!st.enabled)
        ImGui::BeginDisabled();
    else if (inert)
        ImGui::PushItemFlag(ImGuiItemFlags_Disabled, true);
    ImGui::SetCursorScreenPos(px.Min);
    ImGui::SetNextItemWidth(px.GetWidth());
    // Applies to the next item submitted, so nothing may be drawn between this call and InputText.
    if (focusing) ImGui::SetKeyboardFocusHere();
    int max = std::max(0, maxLength);
    ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackEdit;
    if (masked) flags |= ImGuiInputTextFlags_Password;
    const bool changed = ImGui::InputText("##field", &text, flags, LimitCallback, &max);
    if (g.ActiveId == fid && st.enabled && KeyPressed(Key::Tab)) {
        // Marks the press as taken, so later KeyPressed calls in this pass do not act on the same
        // Tab.
        UseKey(Key::Tab);
        TabFrom(fid, Input::GetKey(Key::LeftShift) || Input::GetKey(Key::RightShift));
    }
    if (!st.enabled)
        ImGui::EndDisabled();
    else if (inert)
        ImGui::PopItemFlag();
    if (hovered) ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
    ImGui::SetWindowFontScale(1);
    ImGui::PopFont();
    ImGui::PopID();
    NoteText();
    return changed;
}

int ToolbarCore(WidgetId id, const Rect& r, int selected, const std::vector<std::string>& names, float size) {
    if (!st.inPass || names.empty()) return selected;
    const float w = r.w / static_cast<float>(names.size());
    ButtonStyle style;
    style.size = size;
    for (size_t i = 0; i < names.size(); ++i) {
        const Rect cell{r.x + w * static_cast<float>(i), r.y, w, r.h};
        // Cells are identified by the bar's id and their index, so renaming one does not interrupt
        // a press on it.
        const WidgetId cid = Unique(Hash(id, static_cast<int>(i)));
        const ImRect px = ToPx(cell);
        const Interaction in = Behave(cid, px);
        Record(cid, px);
        NoteDrawn(names[i], px, true);
        // Read before the press is applied, so a newly chosen cell is drawn as selected from the
        // next pass on.
        const bool on = static_cast<int>(i) == selected;
        if (in.pressed) selected = static_cast<int>(i);
        if (!Visible(px)) continue;
        DrawFrame(px,
                  on || in.held ? kButtonActive
                  : in.hovered  ? kButtonHover
                                : kButton,
                  on || in.hovered ? 0.9f : kBorderAlpha, Dim());
        TextBlock t;
        LayoutText(t, names[i], size, 0);
        st.dl->PushClipRect(px.Min, px.Max, true);
        DrawTextBlock(t, px, Anchor::MiddleCenter,
                      Col(on           ? kGold
                          : in.hovered ? kHoverText
                                       : kButtonText,
                          Dim()),
                      false);
        st.dl->PopClipRect();
    }
    return selected;
}

// Measures in pixels at the current scale and converts back to UI units, so the scale should
// already be the one the text will be drawn with. It works outside a pass, and gives zero without
// an ImGui context.
glm::vec2 TextBlockSize(std::string_view text, float size, float wrapWidth) {
    if (!ImGui::GetCurrentContext()) return {0, 0};
    TextBlock t;
    LayoutText(t, text, size, wrapWidth > 0 ? wrapWidth * st.scale : 0);
    return {t.width / st.scale, t.height / st.scale};
}

glm::vec2 ButtonContentSize(std::string_view text, const ButtonStyle* style) {
    const ButtonStyle def;
    const ButtonStyle& s = style ? *style : def;
    const glm::vec2 t = TextBlockSize(text, s.size, 0);
    // Rounded up so the content is not narrower than its text: a width of 41.3 with 6 units of
    // padding on each side gives 54.
    return {std::ceil(t.x) + s.padding.left + s.padding.right,
            std::ceil(t.y) + s.padding.top + s.padding.bottom};
}

glm::vec2 ToggleContentSize(std::string_view text, float size) {
    const glm::vec2 t = TextBlockSize(text, size, 0);
    return {kToggleBox + kToggleGap + std::ceil(t.x), std::max(kToggleBox + 2, std::ceil(t.y))};
}

float FieldHeight(float size) {
    // The extra 4 units are the ones TextFieldCore takes off the height before it chooses its font
    // size.
    return std::ceil(LineHeight(size > 0 ? size : kDefaultFontSize) + 4);
}
float SliderHeight() {
    return kSliderHeight;
}

void PushClip(const Rect& r) {
    ImRect px = ToPx(r);
    px.ClipWithFull(CurrentClip());
    st.clips.push_back(px);
    if (st.inPass) ImGui::PushClipRect(px.Min, px.Max, false);
}

void PopClip() {
    if (st.clips.empty()) return;
    st.clips.pop_back();
    if (st.inPass) ImGui::PopClipRect();
}

void PushContainer(WidgetId id, const Rect& r) {
    // Recorded before the id is pushed and before the contents are drawn, so widgets inside lie
    // above this area and carry its id as their container.
    Record(id, ToPx(r));
    st.containers.push_back(id);
}
void PopContainer() {
    if (!st.containers.empty()) st.containers.pop_back();
}

bool ContainerHovered(WidgetId id, const Rect& r) {
    ImGuiContext& g = *GImGui;
    if (!st.inPass || !st.enabled || g.HoveredWindow != st.host) return false;
    ImRect px = ToPx(r);
    px.ClipWithFull(CurrentClip());
    if (!px.Contains(g.IO.MousePos)) return false;
    // The second test covers a pointer resting on a widget inside the container, so the wheel
    // still scrolls a list while the pointer is on one of its buttons.
    return Allowed(id) || st.allowedContainer == id;
}

// Called twice a pass with the same id: before the content to apply wheel, drag and bar and return
// the offset to draw with, then after it to start a drag. Only after the content has run does an
// active id of 0 prove that no widget took the click.
float ScrollCore(WidgetId id, const Rect& view, float offset, float contentHeight, bool afterContent) {
    if (!st.inPass) return offset;
    ImGuiContext& g = *GImGui;
    ImGuiIO& io = g.IO;
    const float maxOffset = std::max(0.0f, contentHeight - view.h);
    const WidgetId dragId = Hash(id, "drag"), barId = Hash(id, "bar");
    if (afterContent) {
        // A press on the view that no widget took drags the content (touch screens scroll this way).
        if (io.MouseClicked[0] && g.ActiveId == 0 && ContainerHovered(id, view) && maxOffset > 0)
            ImGui::SetActiveID(dragId, st.host);
        return offset;
    }
    if (ContainerHovered(id, view) && io.MouseWheel != 0) {
        offset -= io.MouseWheel * 40;
        // Zeroed so that whatever reads the wheel later in this frame does not scroll as well.
        io.MouseWheel = 0;
    }
    if (g.ActiveId == dragId) {
        ImGui::KeepAliveID(dragId);
        if (io.MouseDown[0])
            offset -= io.MouseDelta.y / st.scale;
        else
            ImGui::ClearActiveID();
    }
    offset = std::clamp(offset, 0.0f, maxOffset);
    if (maxOffset <= 0) return 0;
    const Rect bar{view.x + view.w - kScrollbarWidth, view.y, kScrollbarWidth, view.h};
    const ImRect bpx = ToPx(bar);
    const Interaction in = Behave(barId, bpx);
    Record(barId, bpx);
    // The thumb's share of the bar is the view's share of the content, at least 16 units. A view
    // of 200 over content of 800 gives a thumb of 50, a travel of 150 and a largest offset of 600.
    const float thumbH = std::max(16.0f, view.h * view.h / contentHeight);
    const float travel = std::max(1.0f, view.h - thumbH);
    if (in.held) {
        // Centres the thumb on the pointer. In the same example a pointer 100 units below the top
        // gives (100 − 25) / 150 = 0.5, an offset of 300.
        const float my = io.MousePos.y / st.scale - view.y - thumbH / 2;
        offset = std::clamp(my / travel, 0.0f, 1.0f) * maxOffset;
    }
    const float ty = view.y + travel * (offset / maxOffset);
    st.dl->AddRectFilled(bpx.Min, bpx.Max, Col(kTrack, Dim()), kRounding * st.scale);
    const ImRect thumb = ToPx({bar.x + 2, ty + 2, bar.w - 4, thumbH - 4});
    st.dl->AddRectFilled(thumb.Min, thumb.Max,
                         Col({kGold.r, kGold.g, kGold.b, in.hovered || in.held ? 0.9f : 0.55f}, Dim()),
                         kRounding * st.scale);
    return offset;
}

}  // namespace detail

// ---- public API -------------------------------------------------------------------------------------

void SetScale(float pixelsPerUnit) {
    // Zero or negative scales become 1, so code that divides by the scale does not meet zero.
    // Clips already pushed are in pixels and keep their size.
    st.scale = pixelsPerUnit > 0 ? pixelsPerUnit : 1;
}
float Scale() {
    return st.scale;
}

bool KeyPressed(Key k) {
    const auto i = static_cast<size_t>(k);
    return i < st.used.size() && Input::GetKeyDown(k) && !st.used[i];
}

void UseKey(Key k) {
    const auto i = static_cast<size_t>(k);
    if (i < st.used.size()) st.used[i] = true;
}

// Holds for widgets drawn afterwards, until it is changed again or the next BeginPass turns it
// back on.
void SetEnabled(bool enabled) {
    st.enabled = enabled;
}
bool Enabled() {
    return st.enabled;
}

bool PointerOverGui() {
    // Settled in BeginPass from what the previous pass drew, so the answer does not change while
    // widgets are being drawn.
    return st.overGui;
}

std::optional<glm::vec2> Pointer() {
    const ImVec2 m = ImGui::GetIO().MousePos;
    if (!ImGui::IsMousePosValid(&m) || st.scale <= 0) return std::nullopt;
    return glm::vec2(m.x / st.scale, m.y / st.scale);
}

glm::vec2 CalcSize(std::string_view text, float size) {
    return detail::TextBlockSize(text, size, 0);
}

glm::vec2 CalcWrappedSize(std::string_view text, float width, float size) {
    return detail::TextBlockSize(text, size, width > 0 ? width : 0);
}

bool InterfaceFontFound() {
    return detail::InterfaceFontFound();
}

float LineHeight(float size) {
    // Without a context there is no font to measure, so this is an estimate: size 10 gives 13.6.
    if (!ImGui::GetCurrentContext()) return (size > 0 ? size : kDefaultFontSize) * 1.36f;
    float drawSize = 0;
    detail::FontForPixels(EmPixels(size), drawSize);
    return drawSize / st.scale;
}

void DrawTexture(const Rect& r, Texture& tex, Color tint) {
    if (!st.inPass) return;
    const ImRect px = ToPx(r);
    // A nearly invisible picture does not stop the pointer; from an alpha of 0.05 up it acts as a
    // surface and blocks widgets it covers.
    if (tint.a >= 0.05f) Record(0, px);
    if (!Visible(px)) return;
    st.dl->AddImage(reinterpret_cast<ImTextureID>(tex.GuiId()), px.Min, px.Max, ImVec2(0, 0), ImVec2(1, 1),
                    Col(tint));
}

void Box(const Rect& r) {
    if (!st.inPass) return;
    const ImRect px = ToPx(r);
    Record(0, px);
    if (Visible(px)) DrawFrame(px, kBox, kBorderAlpha, 1);
}

void Label(const Rect& r, std::string_view text, const TextStyle& style) {
    detail::LabelCore(r, text, style);
}

bool Button(const Rect& r, std::string_view text, const ButtonStyle* style) {
    return detail::ButtonCore(detail::AbsoluteId("button", text, r), r, text, style, false);
}

bool RepeatButton(const Rect& r, std::string_view text, const ButtonStyle* style) {
    return detail::ButtonCore(detail::AbsoluteId("repeat", text, r), r, text, style, true);
}

bool Toggle(const Rect& r, bool value, std::string_view text) {
    return detail::ToggleCore(detail::AbsoluteId("toggle", text, r), r, value, text, 0);
}

float HorizontalSlider(const Rect& r, float value, float lo, float hi) {
    return detail::SliderCore(detail::AbsoluteId("slider", "", r), r, value, lo, hi);
}

bool TextField(const Rect& r, std::string& text, int maxLength, const char* focusName, bool masked) {
    // A named field keeps its id wherever it is drawn, so a moving layout does not drop the focus.
    const detail::WidgetId id = focusName && *focusName ? detail::Hash(detail::Hash(0, "field"), focusName)
                                                        : detail::AbsoluteId("field", "", r);
    return detail::TextFieldCore(id, r, text, maxLength, focusName, masked);
}

size_t DrawnTextCount() {
    return st.lastTexts.size();
}

DrawnText DrawnTextAt(size_t i) {
    if (i >= st.lastTexts.size()) return {};
    const auto& t = st.lastTexts[i];
    // The text is a view into the last pass's buffer, so copy it to keep it beyond the next
    // EndPass. The rectangle is in pixels, not UI units.
    return {std::string_view(st.lastTextBytes.data() + t.offset, t.length),
            {t.px.Min.x, t.px.Min.y, t.px.GetWidth(), t.px.GetHeight()},
            t.widget,
            t.enabled,
            t.color};
}

std::optional<DrawnText> FindWidget(std::string_view text, int nth) {
    for (size_t i = 0; i < st.lastTexts.size(); ++i) {
        const DrawnText d = DrawnTextAt(i);
        // nth counts from 0 and goes down only on an exact match of a widget's text: with nth 1
        // the first match lowers it to 0 and the second is returned. Labels and text fields are
        // not noted as widgets and are passed over.
        if (d.widget && d.text == text && nth-- == 0) return d;
    }
    return std::nullopt;
}

bool TextDrawn(std::string_view text) {
    for (size_t i = 0; i < st.lastTexts.size(); ++i)
        if (DrawnTextAt(i).text.find(text) != std::string_view::npos) return true;
    return false;
}

float LastPassScale() {
    return st.lastPassScale;
}

long FinishedPasses() {
    return st.finishedPasses;
}

// A name asks for focus when that field is next drawn. Null or an empty name withdraws a waiting
// request and takes the focus from the active text field, leaving other held widgets alone.
void FocusControl(const char* focusName) {
    if (focusName && *focusName) {
        st.pendingFocus = focusName;
        return;
    }
    st.pendingFocus.clear();
    if (ImGui::GetCurrentContext() && ActiveIsTextField()) ImGui::ClearActiveID();
}

bool FocusPending() {
    return !st.pendingFocus.empty();
}

bool TextFieldActive() {
    return ImGui::GetCurrentContext() && ActiveIsTextField();
}

// Empty when no text field is active, and also when the active one was drawn without a name.
std::string FocusedControl() {
    if (!ImGui::GetCurrentContext() || !ActiveIsTextField()) return {};
    const auto it = st.fieldNames.find(GImGui->ActiveId);
    return it == st.fieldNames.end() ? std::string() : it->second;
}

}  // namespace plat::gui
