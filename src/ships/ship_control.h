#pragma once
// Stand-alone ship driving by physics, without a server: a keyboard controller for one ship, a
// mover that only sails ahead, and a test fleet of movers. The client's own play never uses them;
// ship models may still carry a ShipControl, which the client strips from every ship it shows.
#include <array>
#include <cstdint>
#include <string>

#include "platform/rigidbody.h"
#include "platform/scene.h"

// The physics body of the component's own object, looked up again whenever the object's
// components change (a body removed from the object is never touched after that).
class BodyLink {
  public:
    plat::Rigidbody* Get(const plat::GameObject* obj);

  private:
    plat::Rigidbody* body_ = nullptr;
    uint32_t stamp_ = 0;
    bool known_ = false;
};

// Keyboard steering: Up and Down set the sails, A/D or the arrows put the rudder over. Turning
// needs way on: the rate grows with the speed ahead, for the given turning radius.
class ShipControl : public plat::Behaviour {
  public:
    static constexpr std::array<float, 5> SailLevels{-0.3f, 0, 0.35f, 0.7f, 1.0f};
    static const std::array<std::string, 5> SailNames;

    float maxSpeed = 6;         // m/s
    float turnRadius = 45;      // m
    float enginePower = 40000;  // N at full sail
    float keelGrip = 0.9f;      // how fast sideways drift dies
    int sail = 1;               // index into SailLevels
    plat::Rigidbody* body = nullptr;

    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void OnGUI() override;
    // One fixed step of dt seconds with the rudder r (−1 port, 0, +1 starboard).
    void Step(float dt, float r);

    std::string SailLabel() const;   // "Паруса: " + the sail name
    std::string SpeedLabel() const;  // "Ход: " + the speed + " м/с"

    std::unique_ptr<plat::Component> Clone() const override;

  private:
    BodyLink link_;
};

// Sails straight ahead at a steady push, up to its top speed.
class DumbMover : public plat::Behaviour {
  public:
    float power = 40000;  // N
    float maxSpeed = 6;   // m/s
    plat::Rigidbody* body = nullptr;

    void Start() override;
    void FixedUpdate() override;
    std::unique_ptr<plat::Component> Clone() const override;

  private:
    BodyLink link_;
};

// Places count copies of its model on a grid of 40 m, each with a random heading and a DumbMover
// in place of its ShipControl.
class FleetTest : public plat::Behaviour {
  public:
    const plat::GameObject* model = nullptr;
    int count = 30;
    float area = 300;
    uint32_t seed = 0x2F6B3C1Du;  // fixed: every run lays out the same fleet

    void Start() override;
};

// Removes every ShipControl, DumbMover and physics body in the hierarchy under root (root included,
// inactive parts too): a ship shown from the server's state is moved by the client alone.
void StripPhysics(plat::GameObject& root);
