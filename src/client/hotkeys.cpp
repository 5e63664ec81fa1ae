// Keys of the playing screen and the big windows they open.
#include <algorithm>

#include "client/sea_client.h"
#include "platform/input.h"

using plat::Input;
using plat::Key;

void SeaClient::HotKeys() {
    if (Input::GetKeyDown(Key::UpArrow)) steer.sailWanted = std::min(steer.sailWanted + 1, 4);
    if (Input::GetKeyDown(Key::DownArrow)) steer.sailWanted = std::max(steer.sailWanted - 1, 0);
    // Space requests a broadside once combat exists.
    if (Input::GetKeyDown(Key::E)) steer.wantDockToggle = true;
    if (Input::GetKeyDown(Key::M)) dock.portTab = dock.portTab >= 0 ? -1 : 0;
    for (Key k : {Key::B, Key::O, Key::K, Key::N, Key::L})
        if (Input::GetKeyDown(k)) Toggle(static_cast<int>(k));
    // The mouse camera and building picking in the town view run here every frame once they exist.
    for (Key k : {Key::F1, Key::C, Key::P})
        if (Input::GetKeyDown(k)) Toggle(static_cast<int>(k));

    const bool left = Input::GetKey(Key::LeftArrow) || Input::GetKey(Key::A);
    const bool right = Input::GetKey(Key::RightArrow) || Input::GetKey(Key::D);
    steer.rudderWanted = 0;
    if (left) steer.rudderWanted -= 1;
    if (right) steer.rudderWanted += 1;
}

namespace {
// Opcode, one sub-operation byte 0 ("the current state"), then a uint16-framed JSON "{}".
std::vector<uint8_t> StateWithJson(uint8_t op) {
    return {op, 0, 2, 0, '{', '}'};
}
}  // namespace

void SeaClient::Toggle(int key) {
    auto flip = [](bool& flag) {
        flag = !flag;
        return flag;
    };
    auto send = [this](std::vector<uint8_t> bytes, const char* what) { Send(Packet(bytes), what); };
    switch (key) {
        case static_cast<int>(Key::B):
            if (flip(win.bhOpen)) send(StateWithJson(11), "братство");
            break;
        case static_cast<int>(Key::C):
            if (flip(win.captainOpen)) send({13}, "состояние капитана");
            break;
        case static_cast<int>(Key::K):
            if (flip(win.mapOpen)) send({36}, "карта мира");
            break;
        case static_cast<int>(Key::L):
            if (flip(win.diploOpen)) send({32, 0, 0, 0}, "дипломатия");
            break;
        case static_cast<int>(Key::N):
            if (flip(win.dailyOpen)) send({41, 0}, "награда за вход");
            break;
        case static_cast<int>(Key::O):
            if (flip(win.siegeOpen)) send(StateWithJson(16), "осада");
            break;
        case static_cast<int>(Key::P):
            if (flip(win.peopleOpen)) {
                send({17}, "рейтинг");
                send({37, 0, 0, 0, 0, 0, 0}, "почта");  // sub-op, int32 target 0, empty text
            }
            break;
        case static_cast<int>(Key::F1):
            flip(win.settingsOpen);
            break;
        default:
            break;
    }
}
