#pragma once
// The player's camera and minimap choices, the chat line, and the GUI frame. The windows' open state
// and scratch (tabs, scrolls, typed fields) belong to their screens (ui/deck.h), not here.
#include <glm/vec2.hpp>

#include <string>
#include <vector>

#include "platform/gui.h"
#include "platform/texture.h"
#include "ui/hud.h"

// Lives for the session: a reconnection keeps the choices and the chat line; a sign-out makes a new
// client and starts it afresh.
struct WindowState {
    bool showMinimap = true;
    int view = 1;               // the camera view, an index of CameraViewNames
    float zoom = 1;             // times the view's distance
    bool pitchFromView = true;  // the next ApplyView takes the view's pitch
    float lastRight = -9;       // unscaled time of the last right press (the double press resets the view)
    bool dailySaid = false;     // the daily reward's hint is said once a client
    bool chatOpen = false;
    std::string chatText;
    bool chatFocus = false;
};

// The GUI frame: scale, claimed screen areas, shared textures. Lives for the session.
struct GuiFrame {
    float uiScale = 1;
    int uiW = 0, uiH = 0;
    float barLabelW = -1;  // widest top-bar label in topStyle, less its padding; -1 = not measured
    plat::gui::ButtonStyle topStyle{13, {4, 4, 2, 2}, {}};  // the top-bar buttons
    Hud hud;                                                // the HUD layout of the current GUI event
    std::vector<plat::gui::Rect> uiAreas;                   // claimed during the current frame
    plat::TexturePtr dot, round;
};
