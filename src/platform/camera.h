#pragma once
// Cameras: perspective projection, world ↔ screen points and rays through screen points.
// Screen points are pixels with the origin at the bottom left (as the input system gives them);
// a camera looks along its object's +z with +y up.
#include <glm/glm.hpp>

#include "platform/components.h"

namespace plat {

class Camera : public Component {
  public:
    Camera();
    ~Camera() override;

    float fieldOfView = 60;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;

    // The first enabled camera on an active object of the active scene, in creation order.
    static Camera* main();

    // The pixel size projections use: the screen, unless SetPixelSize gave one (tests, off-screen).
    int pixelWidth() const;
    int pixelHeight() const;
    void SetPixelSize(int w, int h);
    float aspect() const;

    glm::mat4 worldToCameraMatrix() const;  // view matrix (GL view space: looking along -z)
    glm::mat4 projectionMatrix() const;     // GL clip space for aspect()
    glm::mat4 ProjectionFor(float aspect) const;

    // x, y in pixels from the bottom left; z the distance in front of the camera along its forward
    // axis (negative behind it).
    glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;
    // From the near plane through the screen point (z of a vec3 is ignored).
    Ray ScreenPointToRay(const glm::vec2& screen) const;
    Ray ScreenPointToRay(const glm::vec3& screen) const { return ScreenPointToRay(glm::vec2(screen)); }

    std::unique_ptr<Component> Clone() const override;

  private:
    int pixelW_ = 0, pixelH_ = 0;
};

}  // namespace plat
