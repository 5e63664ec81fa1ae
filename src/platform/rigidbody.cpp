/*
 * Turns forces into velocity, and velocity into movement of the owning object.
 */
#include "platform/rigidbody.h"

#include <algorithm>

#include "platform/time.h"

namespace plat {

void Rigidbody::AddForce(const glm::vec3& force) {
    // Written as a negation so that a NaN mass is refused too.
    if (isKinematic || !(mass > 0)) return;
    velocity += force / mass * Time::fixedDeltaTime();
}

void Rigidbody::FixedUpdate() {
    Integrate(Time::fixedDeltaTime());
}

void Rigidbody::Integrate(float dt) {
    if (isKinematic || !gameObject()) return;
    Transform& t = gameObject()->transform;
    t.SetPosition(t.position() + velocity * dt);
    // Clamped so that strong drag stops the body instead of reversing it: drag 60 at dt 0.02 gives
    // -0.2, taken as 0.
    velocity *= std::max(0.0f, 1.0f - drag * dt);
}

std::unique_ptr<Component> Rigidbody::Clone() const {
    auto c = std::make_unique<Rigidbody>();
    c->mass = mass;
    c->drag = drag;
    c->isKinematic = isKinematic;
    c->velocity = velocity;
    c->order = order;
    return c;
}

}  // namespace plat
