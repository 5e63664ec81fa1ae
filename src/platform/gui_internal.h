#pragma once
// Shared between the GUI layer's own files (gui.cpp, gui_layout.cpp): the widget cores that take an
// explicit id, and the measurements the automatic layout needs. Not for game code.
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/gui.h"

namespace plat::gui::detail {

using WidgetId = uint32_t;

bool InPass();

// Ids: absolute widgets are keyed by kind, label and position; layout widgets by their group and place.
WidgetId AbsoluteId(std::string_view kind, std::string_view label, const Rect& r);
WidgetId Hash(WidgetId seed, std::string_view text);
WidgetId Hash(WidgetId seed, int value);

// Widget cores (rectangles in UI units).
void LabelCore(const Rect& r, std::string_view text, const TextStyle& style);
bool ButtonCore(WidgetId id, const Rect& r, std::string_view text, const ButtonStyle* style, bool repeat);
bool ToggleCore(WidgetId id, const Rect& r, bool value, std::string_view text, float size);
float SliderCore(WidgetId id, const Rect& r, float value, float lo, float hi);
bool TextFieldCore(WidgetId id, const Rect& r, std::string& text, int maxLength, const char* focusName,
                   bool masked);
int ToolbarCore(WidgetId id, const Rect& r, int selected, const std::vector<std::string>& names, float size);

// Measurements (UI units).
glm::vec2 TextBlockSize(std::string_view text, float size, float wrapWidth);  // wrapWidth <= 0: no wrap
glm::vec2 ButtonContentSize(std::string_view text, const ButtonStyle* style);
glm::vec2 ToggleContentSize(std::string_view text, float size);
float FieldHeight(float size);
float SliderHeight();

// Clipping and containers (scroll views): widgets outside the clip neither draw nor react.
void PushClip(const Rect& r);
void PopClip();
// An area that can be scrolled: it takes part in hover arbitration like a widget, and widgets
// inside it hand the wheel and drags to it.
void PushContainer(WidgetId id, const Rect& r);
void PopContainer();
// True when the pointer is over this container (and nothing else lies on top of it).
bool ContainerHovered(WidgetId id, const Rect& r);
// Core of the scroll bar and drag scrolling; returns the new vertical offset (UI units).
float ScrollCore(WidgetId id, const Rect& view, float offset, float contentHeight, bool afterContent);
constexpr float kScrollbarWidth = 10;

// Layout bookkeeping called by the pass.
void LayoutBeginPass();
void LayoutEndPass();

}  // namespace plat::gui::detail
