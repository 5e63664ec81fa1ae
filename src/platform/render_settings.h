#pragma once
// The look of the world: sky, sun, ambient light and distance fog. Game code sets these; the
// renderer reads them every frame.
#include <glm/glm.hpp>

namespace plat {

struct RenderSettings {
    glm::vec3 skyColor{0.52f, 0.70f, 0.86f};        // the clear colour
    glm::vec3 sunDirection{-0.35f, -0.80f, 0.48f};  // the way the sunlight travels (need not be unit)
    glm::vec3 sunColor{1.0f, 0.96f, 0.88f};
    glm::vec3 ambient{0.38f, 0.42f, 0.48f};
    bool fog = true;
    glm::vec3 fogColor{0.62f, 0.74f, 0.84f};
    float fogStart = 600;  // metres from the camera
    float fogEnd = 5000;

    static RenderSettings& Current();
};

}  // namespace plat
