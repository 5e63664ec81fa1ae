#pragma once
// Small end-of-frame components: objects that float on the sea, labels that face the view, and the
// font of world-space text labels.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/components.h"
#include "platform/scene.h"

// Rides the waves near the camera: height from SeaMesh::HeightAt, a share of the slope as tilt.
class Bobber : public plat::Behaviour {
  public:
    Bobber() { order = 20; }  // after the sea has advanced its clock

    float tilt = 0.55f;                 // share of the wave slope the object follows (wrecks use 0.8)
    float sink = 0;                     // how far the object sits below the surface
    static constexpr float Near = 520;  // updated only within this radius of the camera

    glm::quat rest{1, 0, 0, 0};  // rotation when it started
    float baseY = 0;             // height when it started
    bool known = false;          // rest and baseY captured

    // The rotation the object takes on a surface of gradient (gx, gz).
    static glm::quat Tilt(const glm::quat& rest, float tilt, float gx, float gz);

    void Start() override;
    void LateUpdate() override;
    std::unique_ptr<plat::Component> Clone() const override;
};

// Turns its object to the camera's rotation, so a label faces the view plane.
class Billboard : public plat::Behaviour {
  public:
    Billboard() { order = 30; }      // after everything that moves the camera
    plat::Transform* cam = nullptr;  // the main camera's transform, refreshed every frame
    void LateUpdate() override;
    std::unique_ptr<plat::Component> Clone() const override;
};

// The interface font belongs to the GUI layer: whoever makes a label says whether it is there.
struct WorldLabel {
    static inline bool warned = false;  // the missing font was reported (once is enough)
    // Gives a world-space text label the interface font's material when the font is there; else the
    // label stays as it is and the first such label says why.
    static void Apply(plat::TextMesh& text, bool font);
};
