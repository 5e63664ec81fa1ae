#pragma once
// Window flags, tabs, scroll positions and text inputs of the screens, and the GUI frame.
// Lives for the session: a reconnection keeps which windows are open and where they stand; a scene
// restart (sign-out) starts it afresh.
#include <glm/vec2.hpp>

#include <string>
#include <vector>

#include "platform/gui.h"
#include "platform/texture.h"
#include "ui/hud.h"

struct WindowState {
    bool settingsOpen = false;
    bool showMinimap = true;
    int view = 1;
    float zoom = 1;
    bool pitchFromView = true;
    float lastRight = -9;
    bool captainOpen = false, mapOpen = false, bhOpen = false, peopleOpen = false, diploOpen = false,
         siegeOpen = false, dailyOpen = false;
    bool dailySaid = false;
    bool chatOpen = false;
    std::string chatText;
    bool chatFocus = false;
    glm::vec2 marketScroll{0}, dailyScroll{0}, diploScroll{0}, siegeScroll{0}, bhScroll{0}, captainScroll{0},
        mapListScroll{0}, peopleScroll{0};
    int captainTab = 0, peopleTab = 0, bhTab = 0, auctionTab = 0;
    int talkWith = -1;
    std::string mailText, renameText;
    std::string taxPercent = "10";
    std::string lotPrice = "1000", lotQty = "10";
    std::string bhName, bhTag;
    std::string bhAmount = "1000";
    std::string bhInviteNick;
    std::string bankAmount = "1000";
    bool pirateAsked = false;
};

// The GUI frame: scale, claimed screen areas, shared textures.
struct GuiFrame {
    float uiScale = 1;
    int uiW = 0, uiH = 0;
    float barLabelW = -1;  // widest top-bar label in topStyle, less its padding; -1 = not measured
    plat::gui::ButtonStyle topStyle{13, {4, 4, 2, 2}, {}};  // the top-bar buttons
    Hud hud;                                                // the HUD layout of the current GUI event
    std::vector<plat::gui::Rect> uiAreas;                   // claimed during the current frame
    plat::TexturePtr dot, round;
};
