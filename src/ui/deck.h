#pragma once
// The deck: one row per window the hot keys and the top bar open, each row with the screen object it
// makes. Toggle, BigWindow, the draw order of the GUI pass and the reset all read the rows, so a new
// window is its screen file and one row in deck.cpp. Neither this header nor deck.cpp knows the client:
// the deck is driven with a ScreenContext, so it runs in a test on a bare state.
#include <array>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/input.h"
#include "ui/screen.h"

// Where in the GUI pass a window is drawn.
enum class DeckLayer {
    Windows,  // over the HUD and the port window, under the town labels and the tutorial card
    Top,      // last of all, over the touch controls
};

struct DeckRow {
    plat::Key key;              // its hot key: Toggle with this key opens and closes it
    bool big;                   // a full window: hides the tutorial card and the town labels
    DeckLayer layer;            // rows of one layer are drawn in the deck's order, later on top
    int barSlot;                // its place on the top bar
    std::string_view barLabel;  // the top-bar caption
    std::string_view barHint;   // the top bar's hint: its full name with its key
    std::string_view title;     // the frame's title
    std::string_view close;     // the close button's caption
    float w, h;                 // the frame's size in UI units, before clamping to the screen
    std::unique_ptr<Screen> (*make)(const DeckRow& row);  // its screen, made once per deck
};

// A top-bar button: pressing it is pressing its key.
struct TopButton {
    std::string_view full;  // the bar label
    std::string_view hint;  // full name with its key
    plat::Key key;
};

// The screens of the deck, one per row. Lives for the session (a sign-out makes a new client and
// with it a new deck); Reset is the only place that closes them all and clears their scratch.
class Deck {
  public:
    static const std::span<const DeckRow> Rows;  // in draw order
    static const std::array<TopButton, 8>& Bar;  // in bar order, from the rows' slots
    static const DeckRow* RowOf(int key);        // null for a key that opens nothing

    Deck();
    Screen* Find(int key);      // null for a key that opens nothing
    Screen& At(plat::Key key);  // a key of a row
    bool IsOpen(plat::Key key) const;
    // Opens or closes the row's window; an opening asks for its fresh state (OnOpen).
    void Toggle(int key, ScreenContext& c);
    bool BigWindow() const;  // a full window is open
    // The rows of one layer in deck order; DrawRow: one row, for its entry point.
    void Draw(DeckLayer layer, ScreenContext& c);
    void DrawRow(plat::Key key, ScreenContext& c);
    void Reset();

  private:
    void Pass(size_t row, ScreenContext& c);
    std::vector<std::unique_ptr<Screen>> screens_;  // by row
};

// A window whose body is not built yet: its frame, title and close button, and Line. Its opening
// asks the server what the finished window will show, so the state is at hand when it lands. Lives
// with the deck, for the session.
class UnbuiltScreen : public Screen {
  public:
    static constexpr std::string_view Line = "Эта служба пока закрыта";
    // nickTitle: titled with the captain's nick once it is known (the captain book).
    UnbuiltScreen(const DeckRow& row, void (*ask)(Outbox& out), bool nickTitle = false)
        : row_(row), ask_(ask), nickTitle_(nickTitle) {}
    void OnOpen(ScreenContext& c) override;
    void Draw(ScreenContext& c) override;

  private:
    const DeckRow& row_;
    void (*ask_)(Outbox& out);
    bool nickTitle_;
};
