#pragma once
// The deck: one row per window the hot keys and the top bar open. Toggle, BigWindow and the draw
// order of the GUI pass all read it, so a new window is its screen file and one row here.
#include <string_view>

#include "platform/input.h"
#include "ui/ui_state.h"

class SeaClient;

// Where in the GUI pass a window is drawn.
enum class DeckLayer {
    Windows,  // over the HUD and the port window, under the town labels and the tutorial card
    Top,      // last of all, over the touch controls
};

struct DeckScreen {
    plat::Key key;                 // its hot key: Toggle with this key opens and closes it
    bool WindowState::*open;       // its open flag
    bool big;                      // a full window: hides the tutorial card and the town labels
    DeckLayer layer;               // rows of one layer are drawn in the deck's order, later on top
    int barSlot;                   // its place on the top bar
    std::string_view barLabel;     // the top-bar caption
    std::string_view barHint;      // the top bar's hint: its full name with its key
    std::string_view title;        // the frame's title
    std::string_view close;        // the close button's caption
    float w, h;                    // the frame's size in UI units, before clamping to the screen
    void (SeaClient::*draw)();     // called in every GUI pass; draws nothing while closed
    void (*onOpen)(SeaClient& c);  // asks for fresh state when it opens; null: nothing to ask
};
