#pragma once
// CameraFollow: the chase camera. It follows its target from behind and above, with a smoothed aim
// height, and can be snapped to its wanted place (entering and leaving a town view).
#include <glm/glm.hpp>

#include "platform/scene.h"

class CameraFollow : public plat::Behaviour {
  public:
    static constexpr float MinPitch = 8, MaxPitch = 85;
    plat::GameObject* target = nullptr;  // the own ship, or a town's view anchor
    float distance = 98;                 // from the aim point, scene units
    float pitch = 34;                    // degrees above the horizontal, used clamped
    float turn = 0;                      // yaw from straight astern, degrees; + swings to port
    float smooth = 6;                    // follow rate per second
    float eyeY = 0;                      // smoothed height of the aim point
    bool eyeKnown = false;

    CameraFollow();
    // The aim point: the target's position at the smoothed height.
    glm::vec3 Aim() const;
    void TrackHeight(float dt);
    glm::vec3 Want() const;
    void Snap();
    // One follow step of dt seconds: height, then position, then the look at the aim point.
    void Follow(float dt);
    // Runs after every frame update: Follow over the frame time.
    void LateUpdate() override;
};
