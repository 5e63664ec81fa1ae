// Keys of the playing screen and the big windows they open.
#include <algorithm>

#include "client/sea_client.h"
#include "net/commands.h"
#include "platform/input.h"

using plat::Input;
using plat::Key;

// Runs once a frame from UpdateBody, while playing with the chat closed. Key presses are turned
// into wishes in steer; the docking wish stays set until FixedStep takes it, so a press is not
// lost on a frame without a fixed step.
void SeaClient::HotKeys() {
    if (Input::GetKeyDown(Key::UpArrow)) steer.sailWanted = std::min(steer.sailWanted + 1, 4);
    if (Input::GetKeyDown(Key::DownArrow)) steer.sailWanted = std::max(steer.sailWanted - 1, 0);
    if (Input::GetKeyDown(Key::Space)) WantFire();
    if (Input::GetKeyDown(Key::E)) steer.wantDockToggle = true;
    // In port M closes the current tab; elsewhere it opens tab 0.
    if (Input::GetKeyDown(Key::M)) {
        if (PortOpen())
            dock.portTab = -1;
        else
            OpenTab(0);
    }
    // These five act before Wheel and PickBuilding, while F1, C and P act after them.
    for (Key k : {Key::B, Key::O, Key::K, Key::N, Key::L})
        if (Input::GetKeyDown(k)) Toggle(static_cast<int>(k));
    Wheel();
    if (dock.townView) PickBuilding();
    for (Key k : {Key::F1, Key::C, Key::P})
        if (Input::GetKeyDown(k)) Toggle(static_cast<int>(k));

    const bool left = Input::GetKey(Key::LeftArrow) || Input::GetKey(Key::A);
    const bool right = Input::GetKey(Key::RightArrow) || Input::GetKey(Key::D);
    // Rebuilt from the held keys each frame, so letting go centres the rudder, and left with right
    // gives -1 + 1 = 0.
    steer.rudderWanted = 0;
    if (left) steer.rudderWanted -= 1;
    if (right) steer.rudderWanted += 1;
}

void SeaClient::Toggle(int key) {
    // Returns the new state, so the cases below ask the server for data only when a window opens;
    // closing sends nothing.
    auto flip = [](bool& flag) {
        flag = !flag;
        return flag;
    };
    switch (key) {
        case static_cast<int>(Key::B):
            if (flip(win.bhOpen)) Bh(BhOp_State, JsonBody());
            break;
        case static_cast<int>(Key::C):
            if (flip(win.captainOpen)) Request(C2S_Captain);
            break;
        case static_cast<int>(Key::K):
            if (flip(win.mapOpen)) Request(C2S_WorldMap);
            break;
        case static_cast<int>(Key::L):
            if (flip(win.diploOpen)) Diplomacy(DiploOp_State, 0);
            break;
        case static_cast<int>(Key::N):
            if (flip(win.dailyOpen)) Daily(DailyOp_State);
            break;
        case static_cast<int>(Key::O):
            if (flip(win.siegeOpen)) Siege(SiegeOp_State, JsonBody());
            break;
        case static_cast<int>(Key::P):
            // This window needs two answers, the rating and the social state.
            if (flip(win.peopleOpen)) {
                Request(C2S_Rating);
                Social(SocialOp_State, 0, "");
            }
            break;
        case static_cast<int>(Key::F1):
            flip(win.settingsOpen);
            break;
        default:
            break;
    }
}
