#pragma once
// A small rigid body: mass, linear velocity and forces, moved in the fixed step. There is no
// collision and no gravity; the only users are the stand-alone ship controllers, which float on a
// flat sea and steer by turning their object.
//
// Forces change the velocity at once (v += F / mass · the fixed step), so a behaviour that pushes
// a body in its fixed step can read and correct the resulting velocity in the same step (keel grip,
// a speed cap). The body itself moves after every other behaviour's fixed step (its order is
// kOrder): position += v · dt, then the drag slows it.
#include <glm/glm.hpp>

#include "platform/scene.h"

namespace plat {

class Rigidbody : public Behaviour {
  public:
    static constexpr int kOrder = 1000;  // after every behaviour that pushes or steers a body
    Rigidbody() { order = kOrder; }

    float mass = 1000;         // kg; a non-positive mass takes no force
    float drag = 0;            // share of the velocity lost per second
    bool isKinematic = false;  // moved by its object only: forces and the fixed step leave it alone
    glm::vec3 velocity{0};

    // A force in newtons over one fixed step.
    void AddForce(const glm::vec3& force);
    // The fixed step: moves the object by the velocity, then applies the drag.
    void FixedUpdate() override;
    // Moves the object by dt seconds of its velocity (FixedUpdate with the fixed step).
    void Integrate(float dt);

    std::unique_ptr<Component> Clone() const override;
};

}  // namespace plat
