#pragma once
// The GUI layer: a thin immediate-mode layer over Dear ImGui, in UI units.
//
// One GUI pass runs per frame. Coordinates are UI units: the current GUI transform is a uniform scale
// (SetScale) that maps one unit to that many pixels; origin top-left, y down. Text is rasterised at
// the pixel size it is drawn at, so it is crisp at any scale. Every text passes through the font atlas,
// which covers every character the client shows.
//
// Two kinds of widgets: absolute ones take a rectangle; layout ones sit inside BeginArea … EndArea and
// are placed in rows (BeginHorizontal) and columns (BeginVertical) with fixed sizes, Space and
// FlexibleSpace, like a classic automatic-layout GUI.
#include <glm/vec2.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/anchor.h"
#include "platform/input.h"
#include "platform/texture.h"

namespace plat::gui {

struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    bool Contains(glm::vec2 p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
};

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
};

using Anchor = plat::Anchor;  // text alignment inside a rectangle

constexpr float kDefaultFontSize = 13;  // the default label size, UI units

struct TextStyle {
    float size = 0;  // <= 0: kDefaultFontSize
    Color color{1, 1, 1, 1};
    Anchor anchor = Anchor::UpperLeft;
    bool wrap = false;
    bool clip = false;  // false: text may overflow the rectangle
};

struct Padding {
    float left = 0, right = 0, top = 0, bottom = 0;
};

struct ButtonStyle {
    float size = 0;  // font size, <= 0: default
    Padding padding{6, 6, 3, 3};
    std::optional<Color> textColor{};
    std::optional<Color> fill{};  // the button's own background colour (lightened while hovered)
};

// Options of layout widgets. A width or height <= 0 means "as the content needs" (labels, buttons)
// or "stretch" (text fields, sliders, toolbars take the free width).
struct Opt {
    float width = 0, height = 0;
    float size = 0;  // font size
    std::optional<Color> color{};
    Anchor anchor = Anchor::MiddleLeft;
    bool wrap = false;
    const ButtonStyle* style = nullptr;
};

// ---- the pass -------------------------------------------------------------------------------------
void SetScale(float pixelsPerUnit);  // the GUI transform; 1 = identity (pixels)
float Scale();
// The one pass per frame is both the layout and the repaint event.
inline bool IsLayoutEvent() {
    return true;
}
inline bool IsRepaintEvent() {
    return true;
}

// Keys seen by this pass. UseKey marks a press as used: later KeyPressed calls in the pass say false.
bool KeyPressed(Key k);
void UseKey(Key k);

// True when the pointer was over something this layer drew (a widget, a panel, a picture) at the
// start of the pass: empty screen is not interface, so clicks there belong to the world.
bool PointerOverGui();
// The pointer of this pass in UI units at the current scale; none while it is off the window.
std::optional<glm::vec2> Pointer();

// GUI.enabled: widgets drawn while disabled are dimmed and do not react.
void SetEnabled(bool enabled);
bool Enabled();

// ---- the font -----------------------------------------------------------------------------------------
// The interface font's resource path. The atlas is built with it (symbol fonts merged in) when
// the GUI starts, or with the built-in font when it is missing.
inline constexpr const char* kInterfaceFontPath = "Fonts/NotoSans-Regular";
bool InterfaceFontFound();  // the interface font is in the atlas

// ---- text measurement --------------------------------------------------------------------------------
glm::vec2 CalcSize(std::string_view text, float size = 0);  // UI units
// The size of text wrapped at width (UI units), as a wrapping label of that width lays it out.
glm::vec2 CalcWrappedSize(std::string_view text, float width, float size = 0);
float LineHeight(float size = 0);

// ---- absolute widgets --------------------------------------------------------------------------------
void DrawTexture(const Rect& r, Texture& tex, Color tint = {});
void Label(const Rect& r, std::string_view text, const TextStyle& style = {});
// The toolkit's plain window box (dark, with a thin gold edge); it stops the pointer like a panel.
void Box(const Rect& r);
bool Button(const Rect& r, std::string_view text, const ButtonStyle* style = nullptr);
bool RepeatButton(const Rect& r, std::string_view text,
                  const ButtonStyle* style = nullptr);          // true while held
bool Toggle(const Rect& r, bool value, std::string_view text);  // returns the new value
float HorizontalSlider(const Rect& r, float value, float lo, float hi);
// A one-line text field; typing beyond maxLength characters is refused. focusName names the control
// for FocusControl; masked shows every character as '*'. Returns true when the text changed.
bool TextField(const Rect& r, std::string& text, int maxLength, const char* focusName = nullptr,
               bool masked = false);

// ---- automatic layout ------------------------------------------------------------------------------
void BeginArea(const Rect& r);
void EndArea();
void BeginHorizontal(const Opt& o = {});
void EndHorizontal();
void BeginVertical(const Opt& o = {});
void EndVertical();
void Space(float units);
void FlexibleSpace();
// Room for an item of w × h in the layout, as a widget of that size would take; its rectangle, for
// the absolute widgets to draw in (a bar, a picture).
Rect LayoutRect(float w, float h);

void Label(std::string_view text, const Opt& o = {});
bool Button(std::string_view text, const Opt& o = {});
bool RepeatButton(std::string_view text, const Opt& o = {});
bool Toggle(bool value, std::string_view text, const Opt& o = {});
float HorizontalSlider(float value, float lo, float hi, const Opt& o = {});
bool TextField(std::string& text, int maxLength, const Opt& o = {}, const char* focusName = nullptr,
               bool masked = false);
int Toolbar(int selected, const std::vector<std::string>& names, const Opt& o = {});
// Scroll views scroll vertically (wheel, scroll bar, or a drag on the content); returns the new
// scroll position.
glm::vec2 BeginScrollView(glm::vec2 scroll, const Opt& o = {});
void EndScrollView();

// ---- what the last pass drew (automation, tests) ---------------------------------------------------
// The visible texts of the last finished pass: labels, unmasked text fields and the captions of
// buttons, toggles and toolbar cells, in drawing order, each with its rectangle in pixels (origin
// top-left). Kept in storage reused from pass to pass.
struct DrawnText {
    std::string_view text;  // valid until the next pass ends
    Rect pixels;
    bool widget = false;  // something a click acts on: a button, a toggle or a toolbar cell
    bool enabled = true;  // drawn while the GUI was enabled
    Color color{};        // a label's colour (widgets: white)
};
size_t DrawnTextCount();
DrawnText DrawnTextAt(size_t i);
// The nth (0: the first) widget of the last pass whose caption is exactly text.
std::optional<DrawnText> FindWidget(std::string_view text, int nth = 0);
// The last pass drew a label or a widget whose text contains text.
bool TextDrawn(std::string_view text);
// The GUI scale most text of the last pass was drawn at (pixels per UI unit; 1 before any pass).
float LastPassScale();
// Passes finished since the GUI started.
long FinishedPasses();

// ---- focus --------------------------------------------------------------------------------------------
void FocusControl(const char* focusName);
// A focus asked for by name that no field drawn since has taken.
bool FocusPending();
std::string FocusedControl();  // empty when no named control has focus
bool TextFieldActive();        // a text field, named or not, has the keyboard

}  // namespace plat::gui
