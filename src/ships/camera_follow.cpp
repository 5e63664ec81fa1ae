#include "ships/camera_follow.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

#include "platform/time.h"

namespace {

const glm::vec3 kUp(0, 1, 0);

// The share of the remaining gap a follow at this rate closes in dt seconds, whatever the frame rate.
float Closing(float rate, float dt) {
    return std::clamp(1.0f - std::exp(-rate * dt), 0.0f, 1.0f);
}

void LookAt(plat::Transform& t, const glm::vec3& point) {
    const glm::vec3 d = point - t.position();
    if (glm::dot(d, d) < 1e-12f) return;
    const glm::vec3 dir = glm::normalize(d);
    // Straight down (or up) has no horizon to keep level: keep the yaw the camera has.
    const glm::vec3 up = std::abs(dir.y) > 0.9999f ? t.forward() : kUp;
    t.SetRotation(glm::quatLookAtLH(dir, up));
}

}  // namespace

CameraFollow::CameraFollow() {
    order = 0;  // late update: before the sea (10), which anchors its grid under the camera
}

glm::vec3 CameraFollow::Aim() const {
    if (!target) return gameObject() ? gameObject()->transform.position() : glm::vec3(0);
    glm::vec3 p = target->transform.position();
    if (eyeKnown) p.y = eyeY;
    return p;
}

void CameraFollow::TrackHeight(float dt) {
    if (!target) return;
    const float a = target->transform.position().y;
    if (eyeKnown) {
        eyeY += (a - eyeY) * Closing(smooth / 3, dt);
    } else {
        eyeY = a;
        eyeKnown = true;
    }
}

glm::vec3 CameraFollow::Want() const {
    if (!target) return gameObject() ? gameObject()->transform.position() : glm::vec3(0);
    glm::vec3 f = target->transform.forward();
    f.y = 0;
    if (f.x * f.x + f.z * f.z < 1e-6f) f = glm::vec3(0, 0, 1);
    const glm::vec3 b = glm::angleAxis(glm::radians(turn), kUp) * -glm::normalize(f);
    const float p = glm::radians(std::clamp(pitch, MinPitch, MaxPitch));
    return Aim() + (b * std::cos(p) + kUp * std::sin(p)) * distance;
}

void CameraFollow::Snap() {
    if (!target || !gameObject()) return;
    eyeKnown = false;
    TrackHeight(0);
    plat::Transform& t = gameObject()->transform;
    t.SetPosition(Want());
    LookAt(t, Aim());
}

void CameraFollow::Follow(float dt) {
    if (!target || !gameObject()) return;
    if (target->destroyed()) {
        // The object is gone at the end of this frame: never read it again.
        target = nullptr;
        return;
    }
    TrackHeight(dt);
    plat::Transform& t = gameObject()->transform;
    const glm::vec3 at = t.position();
    t.SetPosition(at + (Want() - at) * Closing(smooth, dt));
    LookAt(t, Aim());
}

void CameraFollow::LateUpdate() {
    Follow(plat::Time::deltaTime());
}
