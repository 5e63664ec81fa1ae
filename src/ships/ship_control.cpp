/*
 * Pushes physics bodies along their own forward axis and trims their speed to a limit after each
 * push. For the keyboard ship, key presses change the sail setting once a frame, and the fixed
 * step turns that setting and the held rudder keys into force, yaw and drift damping. Both movers
 * ask their BodyLink for the body at every step, so they go idle when it is removed. The test
 * fleet reuses the simple mover on copies of a model, after taking the keyboard controllers off
 * them.
 */
#include "ships/ship_control.h"

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/gui.h"
#include "platform/input.h"
#include "platform/time.h"

using plat::Input;
using plat::Key;
using plat::Rigidbody;

namespace {

constexpr float kDegreesPerRadian = 57.29578f;

// Keeps the speed at or under cap, whatever the direction.
void CapSpeed(Rigidbody& body, float cap) {
    // The whole vector is scaled, so the direction stays: speed 8 under a cap of 6 is multiplied
    // by 0.75. The test for speed above 0 keeps the division valid even with a negative cap.
    const float speed = glm::length(body.velocity);
    if (speed > cap && speed > 0) body.velocity *= cap / speed;
}

template <class T>
void RemoveAll(plat::GameObject& root) {
    // The components are gathered before any is removed, so the hierarchy is not changed while it
    // is being searched.
    std::vector<T*> found;
    root.GetComponentsInChildren(found, true);
    for (T* c : found) {
        c->enabled = false;
        c->gameObject()->RemoveComponent(c);
    }
}

}  // namespace

// A missing body is remembered too, so an object without one is not searched again until its stamp
// changes. The link stores the stamp but not the object, so each link must serve a single object.
plat::Rigidbody* BodyLink::Get(const plat::GameObject* obj) {
    if (!obj) return nullptr;
    if (!known_ || stamp_ != obj->componentsStamp()) {
        body_ = obj->GetComponent<Rigidbody>();
        stamp_ = obj->componentsStamp();
        known_ = true;
    }
    return body_;
}

// ---- ShipControl -----------------------------------------------------------------------------------

const std::array<std::string, 5> ShipControl::SailNames{"Задний ход", "Убраны", "Малый", "Средний", "Полный"};

void ShipControl::Start() {
    body = link_.Get(gameObject());
}

// Key presses last one frame, so they are read here; a fixed step may run several times in a frame
// or not at all.
void ShipControl::Update() {
    if (Input::GetKeyDown(Key::UpArrow)) sail = std::min(sail + 1, 4);
    if (Input::GetKeyDown(Key::DownArrow)) sail = std::max(sail - 1, 0);
}

void ShipControl::FixedUpdate() {
    float r = 0;
    // Starboard is tested first and wins when both sides are held.
    if (Input::GetKey(Key::D) || Input::GetKey(Key::RightArrow))
        r = 1;
    else if (Input::GetKey(Key::A) || Input::GetKey(Key::LeftArrow))
        r = -1;
    Step(plat::Time::fixedDeltaTime(), r);
}

void ShipControl::Step(float dt, float r) {
    body = link_.Get(gameObject());
    if (!body) return;
    plat::Transform& t = gameObject()->transform;
    // The field is public and used as an index below, so it is brought into range first.
    sail = std::clamp(sail, 0, 4);

    // Sail 0 pushes astern at -0.3 of the power, 12000 N by default; sail 1 gives no push.
    body->AddForce(t.forward() * (enginePower * SailLevels[sail]));

    const float ahead = std::abs(glm::dot(body->velocity, t.forward()));
    // Speed over radius is the turn rate in radians per second. At 6 m/s, radius 45 and dt 0.02
    // that is about 7.6 degrees a second, or 0.15 a step. A ship lying still does not turn.
    const float degrees = r * ahead / turnRadius * kDegreesPerRadian * dt;
    if (degrees != 0) t.SetRotation(t.rotation() * glm::angleAxis(glm::radians(degrees), glm::vec3(0, 1, 0)));

    // The keel resists sideways drift: only the part of the velocity along the hull survives whole.
    const glm::vec3 f = t.forward();
    const glm::vec3 along = f * glm::dot(body->velocity, f);
    const glm::vec3 side = body->velocity - along;
    // With grip 0.9 and dt 0.02 each step keeps 0.82 of the drift. The floor of 0 stops a long
    // step from reversing it. The forward axis is read after the turn, so the velocity follows the
    // new heading.
    body->velocity = along + side * std::max(0.0f, 1.0f - 10 * keelGrip * dt);

    CapSpeed(*body, maxSpeed);
}

std::string ShipControl::SailLabel() const {
    return "Паруса: " + SailNames[std::clamp(sail, 0, 4)];
}

std::string ShipControl::SpeedLabel() const {
    // Shows 0 while there is no body.
    const float speed = body ? glm::length(body->velocity) : 0;
    return "Ход: " + fmt::format("{:.1f}", speed) + " м/с";
}

void ShipControl::OnGUI() {
    namespace gui = plat::gui;
    const float was = gui::Scale();
    gui::SetScale(1);  // pixel placement, whatever scale the interface uses
    gui::Label(gui::Rect{10, 10, 300, 20}, SailLabel());
    gui::Label(gui::Rect{10, 30, 300, 20}, SpeedLabel());
    gui::SetScale(was);
}

// Only settings are copied. The body pointer and the link stay empty, since they belong to the
// original's object; the copy finds its own body.
std::unique_ptr<plat::Component> ShipControl::Clone() const {
    auto c = std::make_unique<ShipControl>();
    c->maxSpeed = maxSpeed;
    c->turnRadius = turnRadius;
    c->enginePower = enginePower;
    c->keelGrip = keelGrip;
    c->sail = sail;
    c->order = order;
    return c;
}

// ---- DumbMover -----------------------------------------------------------------------------------

void DumbMover::Start() {
    body = link_.Get(gameObject());
}

void DumbMover::FixedUpdate() {
    body = link_.Get(gameObject());
    if (!body) return;
    body->AddForce(gameObject()->transform.forward() * power);
    CapSpeed(*body, maxSpeed);
}

std::unique_ptr<plat::Component> DumbMover::Clone() const {
    auto c = std::make_unique<DumbMover>();
    c->power = power;
    c->maxSpeed = maxSpeed;
    c->order = order;
    return c;
}

// ---- FleetTest -----------------------------------------------------------------------------------

void FleetTest::Start() {
    if (!model || !gameObject() || !gameObject()->scene()) return;
    plat::Scene& scene = *gameObject()->scene();
    // Xorshift started from 0 would return 0 forever, so a zero seed is replaced.
    uint32_t x = seed ? seed : 0x9E3779B9u;
    auto next = [&x] {  // xorshift32
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    for (int i = 0; i < count; ++i) {
        plat::GameObject* ship = scene.Instantiate(*model);
        // Six ships to a row: with area 300, ship 7 is in column 1 of row 1, at x = z = 40 - 150 =
        // -110.
        ship->transform.SetPosition(
            {static_cast<float>(i % 6) * 40 - area / 2, 2.5f, static_cast<float>(i / 6) * 40 - area / 2});
        // The top 24 bits fit a float exactly, and dividing by 2 to the 24th keeps the fraction
        // below 1.
        const float yaw = static_cast<float>(next() >> 8) / 16777216.0f * 360;  // [0, 360)
        ship->transform.SetRotation(glm::angleAxis(glm::radians(yaw), glm::vec3(0, 1, 0)));
        // Otherwise the keyboard would steer every copy at once.
        RemoveAll<ShipControl>(*ship);
        // A model without a body still sails: the mover needs something to push.
        if (!ship->GetComponent<Rigidbody>()) ship->AddComponent<Rigidbody>();
        ship->AddComponent<DumbMover>();
    }
}

void StripPhysics(plat::GameObject& root) {
    // The controllers go before the bodies, so none is left holding a pointer to a removed body.
    RemoveAll<ShipControl>(root);
    RemoveAll<DumbMover>(root);
    RemoveAll<Rigidbody>(root);
}
