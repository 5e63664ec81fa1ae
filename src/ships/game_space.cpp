// Game coordinates and scene coordinates.
#include "ships/game_space.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kDegrees = 57.29578f;  // per radian
constexpr float kTwoPi = 6.2831853f;

glm::quat AboutUp(float degrees) {
    return glm::angleAxis(degrees / kDegrees, glm::vec3(0, 1, 0));
}

}  // namespace

glm::vec3 GameSpace::Point(float gx, float gy, float height) {
    return {gx * Scale, height, -gy * Scale};
}

glm::vec2 GameSpace::ToGame(const glm::vec3& scene) {
    return {scene.x / Scale, scene.z / -Scale};
}

glm::vec3 GameSpace::Meters(float mx, float mz, float height) {
    return {mx, height, -mz};
}

glm::quat GameSpace::Facing(float heading) {
    // Turns the model's +z axis: at h + 90° it lands on scene (cos h, −sin h), the game direction
    // with y flipped.
    return AboutUp(heading * kDegrees + 90);
}

glm::quat GameSpace::FaceDirection(float dx, float dy) {
    if (dx == 0 && dy == 0) return glm::quat(1, 0, 0, 0);
    // Unlike Facing, this aims the −z axis: it lands on scene (dx, −dy).
    return AboutUp(std::atan2(-dx, dy) * kDegrees);
}

float GameSpace::TurnDegrees(float fromDeg, float toDeg) {
    float d = toDeg - fromDeg;
    // Floor leaves no negative remainder: 350 to 10 gives −340, then 20; 10 to 350 gives 340,
    // which the last step folds to −20.
    d -= std::floor(d / 360) * 360;
    d = std::clamp(d, 0.f, 360.f);  // rounding may leave 360 itself
    if (d > 180) d -= 360;
    return d;
}

float GameSpace::BlendHeading(float fromH, float toH, float f) {
    const float fromDeg = fromH * kDegrees;
    float h = (fromDeg + f * TurnDegrees(fromDeg, toH * kDegrees)) / kDegrees;
    // Headings stay in [0, 2π) for whoever reads them after the blend.
    h -= std::floor(h / kTwoPi) * kTwoPi;
    // A tiny negative h plus a full turn can round to the full turn itself.
    if (h >= kTwoPi) h = 0;
    return h;
}
