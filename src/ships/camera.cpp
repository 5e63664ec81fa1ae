// The chase camera's views and the mouse: view presets and zoom, right-drag orbiting, the double
// right-click reset, and pointing the camera at a town or back at the own ship.
#include <algorithm>
#include <cmath>

#include "client/sea_client.h"
#include "platform/input.h"
#include "platform/time.h"
#include "ships/camera_follow.h"

using plat::Input;

namespace {
constexpr int kRightButton = 1;
}

CameraFollow* SeaClient::Chase() const {
    return config.cameraFollow ? config.cameraFollow->GetComponent<CameraFollow>() : nullptr;
}

void SeaClient::ApplyView() {
    CameraFollow* cam = Chase();
    if (!cam) return;
    const int v = std::clamp(win.view, 0, 2);
    cam->distance = win.zoom * ViewDist[v];
    if (win.pitchFromView) cam->pitch = ViewPitch[v];
    win.pitchFromView = false;
}

void SeaClient::Wheel() {
    CameraFollow* cam = Chase();
    if (!cam || !Input::mousePresent()) return;

    // The settings window and the claimed windows (the port window's list) scroll themselves.
    if (!IsOpen(plat::Key::F1) && !OverUi(Input::mousePosition())) {
        const float s = Input::mouseScrollDelta().y;
        if (std::abs(s) > 0.01f) {
            win.zoom = std::clamp(win.zoom * (s > 0 ? 0.88f : 1.14f), ZoomMin, ZoomMax);
            ApplyView();
        }
    }
    if (Input::GetMouseButton(kRightButton)) {
        const glm::vec2 d = Input::mouseMotion();
        cam->pitch = std::clamp(cam->pitch - 0.15f * d.y, CameraFollow::MinPitch, CameraFollow::MaxPitch);
        cam->turn += 0.25f * d.x;
    }
    if (Input::GetMouseButtonDown(kRightButton)) {
        const float now = plat::Time::unscaledTime();
        if (now - win.lastRight < DoubleClickSeconds) {
            cam->turn = 0;
            win.pitchFromView = true;
            ApplyView();
        }
        win.lastRight = now;
    }
}

void SeaClient::CameraToTown(plat::GameObject* anchor) {
    CameraFollow* cam = Chase();
    if (!cam || !anchor) return;
    cam->target = anchor;
    cam->turn = 0;
    cam->distance = TownDistance;
    cam->pitch = TownPitch;
    cam->Snap();
}

void SeaClient::CameraToShip() {
    CameraFollow* cam = Chase();
    if (!cam) return;
    cam->target = config.myShip;
    cam->turn = 0;
    win.pitchFromView = true;
    ApplyView();
    cam->Snap();
}
