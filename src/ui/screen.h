#pragma once
// A screen: one window of the deck, or one tab of the port window. It owns its scratch state (tab,
// scroll, typed fields), reads what the server sent as const, sends commands through the outbox and
// asks the client for the few things that are not packets through ScreenHost. A screen includes this
// header and the records it shows, never the client, so it can be drawn in a test on a bare state
// with a recording outbox.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include <glm/vec2.hpp>

#include "net/outbox.h"
#include "platform/gui.h"

struct ReceivedState;
struct OwnState;
struct DockState;
struct SteeringState;
struct GuiFrame;

// The drawing helpers every screen uses, over the GUI frame of the pass (its scale and the screen
// areas the windows claim from the sea's clicks).
class ScreenUi {
  public:
    explicit ScreenUi(GuiFrame& frame) : frame_(&frame) {}

    float Vw() const;  // the screen's size in UI units
    float Vh() const;
    static bool Touch();
    // A caption without the key that does the same ("Закрыть (C)" → "Закрыть") on a touch screen,
    // which has no keys; elsewhere the caption as it is.
    static std::string_view Keyless(std::string_view caption);
    static std::string_view WithoutKey(std::string_view caption);  // whatever the device
    // A window of w × h centred on the screen, both clamped to leave a 12-unit margin.
    plat::gui::Rect Window(float& w, float& h) const;
    void Claim(const plat::gui::Rect& r);  // clicks inside r are the interface's, not the sea's
    void Panel(const plat::gui::Rect& r);  // a claimed dark panel
    void Fill(const plat::gui::Rect& r, plat::gui::Color c);
    void Bar(const plat::gui::Rect& r, float ratio, plat::gui::Color c);
    static void Text(const plat::gui::Rect& r, std::string_view s, plat::gui::Color c, float size,
                     plat::gui::Anchor anchor);
    // Text that must stay inside its rectangle's width: one line at the largest size from size down
    // to minSize that fits, else at minSize cut at a character with "…"; wrap: else wrapped at minSize.
    static void FitText(const plat::gui::Rect& r, std::string_view s, plat::gui::Color c, float size,
                        float minSize, plat::gui::Anchor anchor, bool wrap = false);
    plat::Texture& Dot();    // a white texel
    plat::Texture& Round();  // a white disc

    // Palette.
    static constexpr plat::gui::Color Ink{0.05f, 0.08f, 0.12f, 0.82f};
    static constexpr plat::gui::Color Gold{0.92f, 0.78f, 0.35f, 1};
    static constexpr plat::gui::Color Good{0.45f, 0.9f, 0.5f, 1};
    static constexpr plat::gui::Color Warn{1, 0.62f, 0.45f, 1};
    static constexpr plat::gui::Color Dim{0.72f, 0.76f, 0.8f, 1};
    // Under a full window's box: what lies beneath (cards, bars, the map) does not show through.
    static constexpr plat::gui::Color Backing{0.06f, 0.09f, 0.13f, 1};

  private:
    GuiFrame* frame_;
};

// The player's choices that the settings window shows and changes, as they stand.
struct Choices {
    int view = 1;         // the camera view, an index of the view toolbar
    float volume = 1;     // the effects' loudness, 0…1
    bool minimap = true;  // the minimap is shown
};

// What a screen asks of the client that is no packet (the client implements it).
class ScreenHost {
  public:
    virtual ~ScreenHost() = default;

    // the deck's windows
    // The world map: the land drawn into box (game units over the world's edge), islands smaller
    // than minSize units as dots of that size; a course for a port, or the course given up.
    virtual void DrawLand(const plat::gui::Rect& box, float minSize) = 0;
    virtual void SetCourse(float x, float y, const std::string& port) = 0;
    virtual void CancelCourse() = 0;
    // The settings window: each choice takes effect at once (a new view also resets the zoom).
    virtual Choices Chosen() const = 0;
    virtual void ChooseView(int view) = 0;
    virtual void ChooseVolume(float volume) = 0;
    virtual void ChooseMinimap(bool shown) = 0;
    virtual void RingBell() = 0;  // heard at the new volume
    virtual void ToggleUncapped() = 0;
    virtual void SignOut() = 0;
    virtual void RestartTutorial() = 0;

    // the port window
    // A market trade (quantity > 0 buys, < 0 sells), noted as waiting for the port's answer.
    virtual void Trade(int good, int qty) = 0;
    // The dyeworks' draft livery: the own ship wears it at once while the paint tab is open.
    virtual void SetPaintDraft(const std::string& livery) = 0;
};

// Everything a screen sees in one call.
struct ScreenContext {
    const ReceivedState& recv;
    const OwnState& own;
    const DockState& dock;
    const SteeringState& steer;
    const std::map<uint32_t, glm::vec2>& wrecks;  // id → game position
    Outbox& out;
    ScreenUi& ui;
    ScreenHost& host;
};

class Screen {
  public:
    virtual ~Screen() = default;
    // Its close button clears it; the deck reads it. The port window shows one tab at a time and says
    // which by its own portTab, so its tabs leave this flag alone.
    bool open = false;
    bool shown = false;  // open at its last pass: the deck calls OnClose when it finds it closed
    // On opening: asks the server for the screen's fresh state, if it has its own.
    virtual void OnOpen(ScreenContext& c) { (void)c; }
    // Every GUI pass while open.
    virtual void Draw(ScreenContext& c) = 0;
    // In the first pass that finds it closed, however it was closed (its key, the bar, its button).
    virtual void OnClose(ScreenContext& c) { (void)c; }
    // The scratch state back to its start (scroll, tab, typed fields), at the reset of its lifetime.
    virtual void OnReset() {}
};
