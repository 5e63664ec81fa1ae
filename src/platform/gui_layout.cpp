// Automatic layout: areas, rows and columns, fixed and flexible space, scroll views.
//
// Immediate mode places every widget as it is called, before the rest of its group is known.
// Flexible space and stretching widgets therefore share out the free room of their group by the
// group's measurements from the previous pass (keyed by the group's id: its parent's id and its
// place among the parent's groups). A new or changed group settles on its second pass; a group that
// did not change lays out the same way every pass.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "platform/gui.h"
#include "platform/gui_internal.h"

namespace plat::gui {

namespace {

using detail::WidgetId;

constexpr float kSpacing = 4;  // between neighbouring widgets (not around Space / FlexibleSpace)

struct Memo {
    float fixedMain = 0;  // main-axis room taken by fixed items and spacing
    int flex = 0;         // flexible spaces and stretching items
    float cross = 0;      // largest cross size of the fixed-size items
    float used = 0;       // main-axis extent, flexible parts included
    uint64_t pass = 0;
};

struct Group {
    WidgetId key = 0;
    bool vertical = true;
    Rect rect;               // origin and known sizes (UI units)
    bool mainKnown = false;  // the main-axis size is given (areas, fixed or stretching groups)
    float rowHeight = 0;     // rows: the height items are centred in (given, or last pass's)
    float start = 0, cursor = 0;
    float perFlex = 0;
    // measured this pass
    float fixedMain = 0, cross = 0;
    int flex = 0;
    bool lastItem = false;
    int childGroups = 0, items = 0;
    // how the group reports to its parent
    bool area = false;
    bool flexInParent = false;
    float fixedW = 0, fixedH = 0;
    // scroll views
    bool scroll = false;
    WidgetId scrollId = 0;
    Rect view;
    float offset = 0;
};

std::unordered_map<WidgetId, Memo> memos;
std::vector<Group> stack;
uint64_t passNo = 0;
int areaOrdinal = 0;

const Memo* Previous(WidgetId key) {
    const auto it = memos.find(key);
    return it == memos.end() ? nullptr : &it->second;
}

void Open(Group g) {
    const Memo* m = Previous(g.key);
    g.start = g.cursor = g.vertical ? g.rect.y : g.rect.x;
    if (g.mainKnown && m && m->flex > 0) {
        const float room = (g.vertical ? g.rect.h : g.rect.w) - m->fixedMain;
        g.perFlex = std::max(0.0f, room) / static_cast<float>(m->flex);
    }
    if (!g.vertical) g.rowHeight = g.fixedH > 0 ? g.fixedH : (m ? m->cross : 0);
    stack.push_back(g);
}

void Remember(const Group& g) {
    Memo& m = memos[g.key];
    m.fixedMain = g.fixedMain;
    m.flex = g.flex;
    m.cross = g.cross;
    m.used = g.cursor - g.start;
    m.pass = passNo;
}

Group& Current() {
    if (stack.empty()) {
        // Layout widgets outside any area: the whole screen is the area.
        const ImVec2 d = ImGui::GetIO().DisplaySize;
        const float s = Scale();
        Group g;
        g.key = detail::Hash(detail::Hash(0, "screen"), areaOrdinal++);
        g.rect = {0, 0, d.x / s, d.y / s};
        g.mainKnown = true;
        g.area = true;
        Open(g);
    }
    return stack.back();
}

void Gap(Group& g) {
    if (!g.lastItem) return;
    g.cursor += kSpacing;
    g.fixedMain += kSpacing;
}

// Width a stretching item gets in the current group.
float StretchWidth(const Group& g) {
    return g.vertical ? g.rect.w : g.perFlex;
}

// Places an item of the given size; a negative width or height stretches it (the free share along
// the main axis, the whole group across it).
Rect Place(float w, float h) {
    Group& g = Current();
    Gap(g);
    const bool flexW = w < 0, flexH = h < 0;
    Rect r;
    if (g.vertical) {
        r.w = flexW ? g.rect.w : w;
        r.h = flexH ? g.perFlex : h;
        r.x = g.rect.x;
        r.y = g.cursor;
        if (flexH)
            ++g.flex;
        else
            g.fixedMain += r.h;
        if (!flexW) g.cross = std::max(g.cross, r.w);
        g.cursor += r.h;
    } else {
        r.w = flexW ? g.perFlex : w;
        const float rowH = std::max(g.rowHeight, flexH ? 0.0f : h);
        r.h = flexH ? rowH : h;
        r.x = g.cursor;
        r.y = g.rect.y + std::max(0.0f, (rowH - r.h) / 2);
        if (flexW)
            ++g.flex;
        else
            g.fixedMain += r.w;
        if (!flexH) g.cross = std::max(g.cross, r.h);
        g.cursor += r.w;
    }
    g.lastItem = true;
    return r;
}

WidgetId ItemId(Group& g, std::string_view label) {
    return detail::Hash(detail::Hash(g.key, g.items++), label);
}

void BeginGroup(bool vertical, const Opt& o) {
    Group& p = Current();
    Gap(p);
    Group g;
    g.vertical = vertical;
    g.key = detail::Hash(detail::Hash(p.key, p.childGroups++), vertical ? 1 : 2);
    g.fixedW = o.width;
    g.fixedH = o.height;
    g.rect.x = p.vertical ? p.rect.x : p.cursor;
    g.rect.y = p.vertical ? p.cursor : p.rect.y;
    if (p.vertical) {
        g.rect.w = o.width > 0 ? o.width : p.rect.w;
        g.rect.h = o.height > 0 ? o.height : 0;
        g.mainKnown = vertical ? o.height > 0 : true;
    } else {
        g.flexInParent = o.width <= 0;
        g.rect.w = o.width > 0 ? o.width : p.perFlex;
        g.rect.h = o.height > 0 ? o.height : (vertical ? p.rowHeight : 0);
        g.mainKnown = vertical ? g.rect.h > 0 : true;
    }
    Open(g);
}

// Closes the innermost group and accounts for it in its parent.
void EndGroup() {
    if (stack.empty()) return;
    Group g = stack.back();
    stack.pop_back();
    Remember(g);
    if (g.area || stack.empty()) return;
    Group& p = stack.back();
    float w, h;
    if (g.vertical) {
        w = g.rect.w;
        h = g.fixedH > 0 ? g.fixedH : (g.mainKnown ? g.rect.h : g.cursor - g.start);
    } else {
        w = g.fixedW > 0 ? g.fixedW : g.rect.w;
        h = g.fixedH > 0 ? g.fixedH : g.cross;
    }
    if (p.vertical) {
        p.cursor += h;
        p.fixedMain += h;
        if (g.fixedW > 0) p.cross = std::max(p.cross, w);
    } else {
        p.cursor += w;
        if (g.flexInParent)
            ++p.flex;
        else
            p.fixedMain += w;
        p.cross = std::max(p.cross, h);
    }
    p.lastItem = true;
}

float FontOf(const Opt& o) {
    return o.size > 0 ? o.size : 0;
}

}  // namespace

namespace detail {

void LayoutBeginPass() {
    ++passNo;
    stack.clear();
    areaOrdinal = 0;
    if (passNo % 600 == 0) {
        for (auto it = memos.begin(); it != memos.end();) {
            it = passNo - it->second.pass > 600 ? memos.erase(it) : std::next(it);
        }
    }
}

void LayoutEndPass() {
    while (!stack.empty()) {
        if (stack.back().scroll) {
            EndScrollView();
        } else {
            EndGroup();
        }
    }
}

}  // namespace detail

void BeginArea(const Rect& r) {
    Group g;
    g.vertical = true;
    WidgetId key = detail::Hash(detail::Hash(0, "area"), areaOrdinal++);
    key = detail::Hash(detail::Hash(key, static_cast<int>(std::lround(r.w))),
                       static_cast<int>(std::lround(r.h)));
    g.key = key;
    g.rect = r;
    g.mainKnown = true;
    g.area = true;
    Open(g);
}

void EndArea() {
    // Groups left open inside the area close with it.
    while (!stack.empty() && !stack.back().area) {
        if (stack.back().scroll)
            EndScrollView();
        else
            EndGroup();
    }
    EndGroup();
}

void BeginHorizontal(const Opt& o) {
    BeginGroup(false, o);
}
void EndHorizontal() {
    if (!stack.empty() && !stack.back().area && !stack.back().vertical) EndGroup();
}
void BeginVertical(const Opt& o) {
    BeginGroup(true, o);
}
void EndVertical() {
    if (!stack.empty() && !stack.back().area && stack.back().vertical && !stack.back().scroll) EndGroup();
}

void Space(float units) {
    Group& g = Current();
    g.cursor += units;
    g.fixedMain += units;
    g.lastItem = false;
}

void FlexibleSpace() {
    Group& g = Current();
    g.cursor += g.perFlex;
    ++g.flex;
    g.lastItem = false;
}

Rect LayoutRect(float w, float h) {
    return Place(w, h);
}

void Label(std::string_view text, const Opt& o) {
    Group& g = Current();
    const float size = FontOf(o);
    float w = o.width;
    if (w <= 0) w = o.wrap ? StretchWidth(g) : std::ceil(CalcSize(text, size).x);
    float h = o.height;
    if (h <= 0) h = std::ceil(detail::TextBlockSize(text, size, o.wrap ? w : 0).y);
    const Rect r = Place(o.width <= 0 && o.wrap ? -1 : w, h);
    TextStyle style;
    style.size = size;
    style.color = o.color.value_or(Color{1, 1, 1, 1});
    style.anchor = o.anchor;
    style.wrap = o.wrap;
    detail::LabelCore(r, text, style);
}

namespace {
bool LayoutButton(std::string_view text, const Opt& o, bool repeat) {
    Group& g = Current();
    ButtonStyle sized;
    const ButtonStyle* style = o.style;
    if (!style && o.size > 0) {
        sized.size = o.size;
        style = &sized;
    }
    const glm::vec2 content = detail::ButtonContentSize(text, style);
    const WidgetId id = ItemId(g, text);
    const Rect r = Place(o.width > 0 ? o.width : content.x, o.height > 0 ? o.height : content.y);
    return detail::ButtonCore(id, r, text, style, repeat);
}
}  // namespace

bool Button(std::string_view text, const Opt& o) {
    return LayoutButton(text, o, false);
}
bool RepeatButton(std::string_view text, const Opt& o) {
    return LayoutButton(text, o, true);
}

bool Toggle(bool value, std::string_view text, const Opt& o) {
    Group& g = Current();
    const glm::vec2 content = detail::ToggleContentSize(text, FontOf(o));
    const WidgetId id = ItemId(g, text);
    const Rect r = Place(o.width > 0 ? o.width : content.x, o.height > 0 ? o.height : content.y);
    return detail::ToggleCore(id, r, value, text, FontOf(o));
}

float HorizontalSlider(float value, float lo, float hi, const Opt& o) {
    Group& g = Current();
    const WidgetId id = ItemId(g, "slider");
    const Rect r = Place(o.width > 0 ? o.width : -1, o.height > 0 ? o.height : detail::SliderHeight());
    return detail::SliderCore(id, r, value, lo, hi);
}

bool TextField(std::string& text, int maxLength, const Opt& o, const char* focusName, bool masked) {
    Group& g = Current();
    WidgetId id = ItemId(g, "field");
    if (focusName && *focusName) id = detail::Hash(detail::Hash(0, "field"), focusName);
    const Rect r =
        Place(o.width > 0 ? o.width : -1, o.height > 0 ? o.height : detail::FieldHeight(FontOf(o)));
    return detail::TextFieldCore(id, r, text, maxLength, focusName, masked);
}

int Toolbar(int selected, const std::vector<std::string>& names, const Opt& o) {
    Group& g = Current();
    ButtonStyle sized;
    sized.size = FontOf(o);
    const float h = o.height > 0
                        ? o.height
                        : detail::ButtonContentSize(
                              names.empty() ? std::string_view() : std::string_view(names[0]), &sized)
                              .y;
    const WidgetId id = ItemId(g, "toolbar");
    const Rect r = Place(o.width > 0 ? o.width : -1, h);
    return detail::ToolbarCore(id, r, selected, names, FontOf(o));
}

glm::vec2 BeginScrollView(glm::vec2 scroll, const Opt& o) {
    Group& p = Current();
    const WidgetId key = detail::Hash(detail::Hash(p.key, p.childGroups++), 3);
    // The view itself is an item of its parent: fixed, or taking the free room.
    const Rect view = Place(o.width > 0 ? o.width : -1, o.height > 0 ? o.height : -1);
    const Memo* m = Previous(key);
    const float content = m ? m->used : 0;
    detail::PushContainer(key, view);
    const float offset = detail::ScrollCore(key, view, scroll.y, content, false);
    const bool bar = content > view.h;
    detail::PushClip(view);

    Group g;
    g.key = key;
    g.vertical = true;
    g.scroll = true;
    g.scrollId = key;
    g.view = view;
    g.offset = offset;
    g.rect = {view.x, view.y - offset, view.w - (bar ? detail::kScrollbarWidth + 2 : 0), 0};
    Open(g);
    return {scroll.x, offset};
}

void EndScrollView() {
    // Close groups left open inside the view first.
    while (!stack.empty() && !stack.back().scroll && !stack.back().area) EndGroup();
    if (stack.empty() || !stack.back().scroll) return;
    const Group g = stack.back();
    stack.pop_back();
    Remember(g);
    detail::ScrollCore(g.scrollId, g.view, g.offset, g.cursor - g.start, true);
    detail::PopClip();
    detail::PopContainer();
}

}  // namespace plat::gui
