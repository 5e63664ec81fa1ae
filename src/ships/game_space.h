#pragma once
// GameSpace: the server's flat game coordinates and the y-up scene. Game (x, y) is scene
// (0.7 x, height, −0.7 y); a heading h points along (cos h, sin h) in game units, so a growing
// heading turns clockwise seen from above, to starboard.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

class GameSpace {
  public:
    static constexpr float Scale = 0.7f;  // scene metres per game unit

    // Scene point (gx · 0.7, height, −gy · 0.7).
    static glm::vec3 Point(float gx, float gy, float height = 0);
    // Game point of a scene position (its height dropped).
    static glm::vec2 ToGame(const glm::vec3& scene);
    // A world-file point in metres: scene (mx, height, −mz).
    static glm::vec3 Meters(float mx, float mz, float height = 0);
    // The scene rotation of a heading: (heading° + 90) about up, so heading 0 faces scene +x.
    static glm::quat Facing(float heading);
    // The rotation about up by atan2(−dx, dy) degrees; none for a zero direction.
    static glm::quat FaceDirection(float dx, float dy);

    // The shortest signed turn from one heading to another, degrees in (−180, 180].
    static float TurnDegrees(float fromDeg, float toDeg);
    // fromH + f of the shortest turn to toH, radians in [0, 2π).
    static float BlendHeading(float fromH, float toH, float f);
};
