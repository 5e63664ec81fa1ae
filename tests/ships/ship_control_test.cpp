// The stand-alone ship controllers under fixed steps, the test fleet, and stripping them from ships
// the client shows.
#include "ships/ship_control.h"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <set>

#include "client/sea_client.h"
#include "platform/input.h"
#include "platform/rigidbody.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "support/client_env.h"
#include "support/gui_frames.h"

namespace {

using plat::Key;
using plat::Rigidbody;

// Drives ShipControl, DumbMover and FleetTest through a live scene, then checks the resulting
// velocities, headings, positions and components against hand-computed numbers. The ShipPhysics
// fixture supplies one started ship, and tests either advance the whole scene in fixed steps or
// call the controller's Step directly to isolate one effect. New objects need StartPending before
// they are stepped. Later tests remove these components again, through StripPhysics or a
// SeaClient, and the last one draws the labels inside a GUI frame.
constexpr float kDt = plat::Time::kFixedStep;

// Heading in degrees from the forward vector's ground projection: +z gives 0 and +x gives 90. The
// result wraps at 180, so subtracting two headings works here because the tests that do it stay
// close to 0.
float YawOf(const plat::GameObject& o) {
    const glm::vec3 f = o.transform.forward();
    return glm::degrees(std::atan2(f.x, f.z));
}

class ShipPhysics : public ClientEnv {
  protected:
    // Order matters: the body is added before StartPending, because the controller looks it up
    // when it starts. With a mass of 1000, a push of 40000 gives 40 m/s² in the expectations
    // below.
    void SetUp() override {
        ClientEnv::SetUp();
        scene.Clear();
        ship = scene.CreateObject("Судно");
        body = ship->AddComponent<Rigidbody>();
        body->mass = 1000;
        control = ship->AddComponent<ShipControl>();
        scene.StartPending();
    }
    void TearDown() override {
        scene.Clear();
        ClientEnv::TearDown();
    }
    // Runs fixed updates without frame updates. Tests of key presses that change the sail call
    // scene.Update instead.
    void Steps(int n) {
        for (int i = 0; i < n; ++i) scene.FixedUpdate();
    }
    plat::Scene& scene = plat::Scene::Active();
    plat::GameObject* ship = nullptr;
    Rigidbody* body = nullptr;
    ShipControl* control = nullptr;
};

TEST_F(ShipPhysics, FullSailReachesTopSpeedAndNoMore) {
    ASSERT_EQ(control->body, body);  // found at start
    control->sail = 4;
    Steps(1);
    // One step from rest: 40000 / 1000 = 40 m/s², times the step length.
    EXPECT_NEAR(body->velocity.z, 40000.0f / 1000 * kDt, 1e-5f);
    float top = 0;
    for (int i = 0; i < 200; ++i) {
        Steps(1);
        // Tracks the peak over all 200 steps, so a brief overshoot of the 6 m/s limit fails even
        // if the speed settles afterwards.
        top = std::max(top, glm::length(body->velocity));
    }
    EXPECT_LE(top, 6 + 1e-4f);
    EXPECT_NEAR(glm::length(body->velocity), 6, 1e-4f);
    // Moved straight ahead, a step's distance at a time.
    EXPECT_NEAR(ship->transform.position().x, 0, 1e-4f);
    EXPECT_GT(ship->transform.position().z, 5);
    EXPECT_EQ(control->SailLabel(), "Паруса: Полный");
    EXPECT_EQ(control->SpeedLabel(), "Ход: 6.0 м/с");

    // Backing the sails drives it astern.
    control->sail = 0;
    // The ship is still making 6 m/s ahead, so these steps must first stop it and then build up
    // sternway.
    Steps(400);
    EXPECT_LT(body->velocity.z, -1);
    EXPECT_EQ(control->SailLabel(), "Паруса: Задний ход");
}

TEST_F(ShipPhysics, KeelGripKillsSidewaysDrift) {
    control->sail = 1;  // furled: no push
    body->velocity = {5, 0, 2};
    // Calling Step directly, with the rudder as second argument, leaves out the scene's own fixed
    // update, so the velocity change comes from the controller alone.
    control->Step(kDt, 0);
    // One step removes the share 10 * 0.9 * kDt of the sideways speed, so 5 becomes 5 * (1 - 9 *
    // kDt).
    EXPECT_NEAR(body->velocity.x, 5 * (1 - 10 * 0.9f * kDt), 1e-5f);
    EXPECT_NEAR(body->velocity.z, 2, 1e-5f);  // way along the hull keeps
    for (int i = 0; i < 60; ++i) control->Step(kDt, 0);
    EXPECT_LT(std::abs(body->velocity.x), 0.01f);
    EXPECT_NEAR(body->velocity.z, 2, 1e-5f);
}

TEST_F(ShipPhysics, RudderTurnsOnlyWithWayOn) {
    control->sail = 1;
    Hold(static_cast<int>(Key::D));
    // D is held through real scene steps here, so the zero turn comes from the lack of speed and
    // not from a missing rudder input.
    Steps(10);
    EXPECT_NEAR(YawOf(*ship), 0, 1e-4f);  // no turn at rest

    // At 4.5 m/s ahead on a 45 m radius: 0.1 rad/s, to starboard with D.
    body->velocity = {0, 0, 4.5f};
    control->Step(kDt, 1);
    // 57.29578 turns radians into degrees: 4.5 / 45 = 0.1 rad/s over one step, positive because
    // starboard is towards +x.
    EXPECT_NEAR(YawOf(*ship), 0.1f * kDt * 57.29578f, 1e-4f);
    Hold(static_cast<int>(Key::D), false);
    // Astern the rate is the same (the speed counts, not its sign); A turns to port.
    body->velocity = {0, 0, -4.5f};
    const float before = YawOf(*ship);
    control->Step(kDt, -1);
    EXPECT_NEAR(YawOf(*ship) - before, -0.1f * kDt * 57.29578f, 1e-3f);
}

TEST_F(ShipPhysics, SailKeysStepWithinTheFiveLevels) {
    control->sail = 3;
    for (int i = 0; i < 3; ++i) {
        // Each press gets its own frame, so it counts as a separate key stroke.
        NextFrame();
        Press(static_cast<int>(Key::UpArrow));
        scene.Update();
    }
    // Three presses up from 3 would give 6 without the upper clamp; six down from 4 would give -2
    // without the lower one.
    EXPECT_EQ(control->sail, 4);
    for (int i = 0; i < 6; ++i) {
        NextFrame();
        Press(static_cast<int>(Key::DownArrow));
        scene.Update();
    }
    EXPECT_EQ(control->sail, 0);
}

TEST_F(ShipPhysics, ControllerWithoutABodyDoesNothing) {
    // The body is removed after the controller has already found it, so this covers losing a body
    // as well as never having one.
    ship->RemoveComponent(body);
    scene.FlushDestroyed();
    control->sail = 4;
    Steps(5);  // the body is looked up again once the object's components change
    EXPECT_EQ(control->body, nullptr);
    EXPECT_EQ(ship->transform.position(), glm::vec3(0));
    EXPECT_EQ(control->SpeedLabel(), "Ход: 0.0 м/с");
}

TEST_F(ShipPhysics, DumbMoverSailsAheadUpToItsTopSpeed) {
    plat::GameObject* o = scene.CreateObject("Болванка");
    // A quarter turn about the vertical points the bow along +x, which shows that the push follows
    // the hull and not a world axis.
    o->transform.SetRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));
    auto* b = o->AddComponent<Rigidbody>();
    b->mass = 4000;
    auto* mover = o->AddComponent<DumbMover>();
    mover->maxSpeed = 3;
    scene.StartPending();
    Steps(1);
    // The same 40000 push on 4000 of mass gives 10 m/s², a quarter of the fixture ship's
    // acceleration.
    EXPECT_NEAR(b->velocity.x, 40000.0f / 4000 * kDt, 1e-5f);
    Steps(300);
    EXPECT_NEAR(glm::length(b->velocity), 3, 1e-4f);
    EXPECT_NEAR(b->velocity.z, 0, 1e-4f);
    EXPECT_GT(o->transform.position().x, 10);
}

// ---- the test fleet ------------------------------------------------------------------------------------

TEST_F(ShipPhysics, FleetStandsOnItsGridWithMoversInPlaceOfControllers) {
    plat::GameObject* model = plat::Scene::Templates().CreateObject("Модель");
    model->AddComponent<Rigidbody>()->mass = 2500;
    model->AddComponent<ShipControl>();
    // A second controller on a child checks that the replacement reaches below the root of each
    // copy.
    plat::Scene::Templates().CreateObject("Мачта", model)->AddComponent<ShipControl>();

    plat::GameObject* fleetObj = scene.CreateObject("Флот");
    auto* fleet = fleetObj->AddComponent<FleetTest>();
    fleet->model = model;
    fleet->count = 14;
    fleet->area = 300;
    scene.StartPending();

    std::vector<plat::GameObject*> copies;
    // The model lives in the template scene, so it is not counted here. The index is used as the
    // grid cell below, which relies on the list keeping creation order.
    for (auto& o : scene.objects())
        if (o->name == "Модель") copies.push_back(o.get());
    ASSERT_EQ(copies.size(), 14u);
    std::set<int> yaws;
    for (size_t i = 0; i < copies.size(); ++i) {
        plat::GameObject* c = copies[i];
        const glm::vec3 p = c->transform.position();
        // Six to a row, 40 apart, starting at -150, which is minus half the area of 300. Copy 13
        // is in column 1 and row 2, so x = -110 and z = -70.
        EXPECT_FLOAT_EQ(p.x, static_cast<float>(i % 6) * 40 - 150) << i;
        EXPECT_FLOAT_EQ(p.y, 2.5f);
        EXPECT_FLOAT_EQ(p.z, static_cast<float>(i / 6) * 40 - 150) << i;
        EXPECT_NEAR(c->transform.forward().y, 0, 1e-5f);
        yaws.insert(static_cast<int>(std::lround(YawOf(*c))));
        std::vector<ShipControl*> controls;
        // The true argument takes in inactive objects too, so a controller on a hidden child would
        // also be caught.
        c->GetComponentsInChildren(controls, true);
        EXPECT_TRUE(controls.empty()) << i;
        ASSERT_NE(c->GetComponent<DumbMover>(), nullptr);
        ASSERT_NE(c->GetComponent<Rigidbody>(), nullptr);
        EXPECT_FLOAT_EQ(c->GetComponent<Rigidbody>()->mass, 2500);
    }
    // Headings are rounded to whole degrees, so up to three of the fourteen may coincide by
    // chance.
    EXPECT_GT(yaws.size(), 10u);  // random headings

    // The movers get going.
    const glm::vec3 start = copies[3]->transform.position();
    // The copies were made during the first StartPending, so a second pass starts whatever they
    // still have pending before stepping.
    scene.StartPending();
    Steps(10);
    EXPECT_GT(glm::length(copies[3]->transform.position() - start), 0.1f);

    // The fixture clears the active scene, not the template scene, so the model is removed here.
    plat::Scene::Destroy(model);
    plat::Scene::Templates().FlushDestroyed();
}

TEST_F(ShipPhysics, FleetOfAModelWithoutABodyStillSails) {
    plat::GameObject* model = plat::Scene::Templates().CreateObject("Голый");
    auto* fleet = scene.CreateObject("Флот")->AddComponent<FleetTest>();
    fleet->model = model;
    fleet->count = 2;
    scene.StartPending();
    int found = 0;
    for (auto& o : scene.objects())
        if (o->name == "Голый") {
            ++found;
            // The model has no Rigidbody, so the fleet must add one for its mover to push.
            EXPECT_NE(o->GetComponent<Rigidbody>(), nullptr);
            EXPECT_NE(o->GetComponent<DumbMover>(), nullptr);
        }
    EXPECT_EQ(found, 2);
    plat::Scene::Destroy(model);
    plat::Scene::Templates().FlushDestroyed();
}

// ---- stripping -------------------------------------------------------------------------------------------

TEST_F(ShipPhysics, StripPhysicsClearsTheWholeHierarchy) {
    plat::GameObject* mast = scene.CreateObject("Мачта", ship);
    mast->AddComponent<Rigidbody>();
    mast->AddComponent<DumbMover>();
    plat::GameObject* hidden = scene.CreateObject("Скрытое", mast);
    hidden->AddComponent<ShipControl>();
    // An inactive grandchild checks that stripping does not skip hidden parts.
    hidden->SetActive(false);
    auto* keep = ship->AddComponent<plat::Behaviour>();

    StripPhysics(*ship);
    std::vector<plat::Component*> left;
    ship->GetComponentsInChildren(left, true);
    // Counted before FlushDestroyed, so removed components must drop out of queries at once. The
    // plain Behaviour survives because stripping picks out physics and controllers, not every
    // component.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0], keep);
    scene.FlushDestroyed();
    Steps(3);  // nothing moves and nothing touches a removed body
    EXPECT_EQ(ship->transform.position(), glm::vec3(0));
}

TEST_F(ShipPhysics, StartStripsTheOldControlFromTheOwnShipOnce) {
    SetArgs({"kordavea", "-nologin"});
    SeaClient client;
    client.config.myShip = ship;
    client.Start();
    EXPECT_EQ(ship->GetComponent<ShipControl>(), nullptr);
    EXPECT_EQ(ship->GetComponent<Rigidbody>(), nullptr);
    // Reads the removed controller through the fixture's pointer, which has to happen before any
    // FlushDestroyed.
    EXPECT_FALSE(control->enabled);
    EXPECT_TRUE(Logged("Снял старое управление со своего судна"));
    EXPECT_TRUE(client.diag.oldControlStripped);

    // Once only: a controller put back later is not the client's business.
    ship->AddComponent<ShipControl>();
    // The strip is latched by the first run, so this second call leaves the new controller in
    // place.
    client.StripOldControl();
    EXPECT_NE(ship->GetComponent<ShipControl>(), nullptr);
}

TEST_F(ShipPhysics, StripOldControlTakesALoneBodyQuietly) {
    ship->RemoveComponent(control);
    SeaClient client;
    client.config.myShip = ship;
    // With no controller present the body still goes, but the log message does not appear.
    client.StripOldControl();
    EXPECT_EQ(ship->GetComponent<Rigidbody>(), nullptr);
    EXPECT_FALSE(Logged("Снял старое управление"));
}

// The two labels draw at pixel places and leave the interface's scale as it was.
class ShipControlGui : public GuiFrames {};

TEST_F(ShipControlGui, LabelsKeepTheInterfaceScale) {
    plat::GameObject* o = plat::Scene::Active().CreateObject("Судно");
    auto* c = o->AddComponent<ShipControl>();
    c->sail = 2;
    float after = 0;
    Frame([&] {
        // A scale other than 1 makes the check meaningful: a draw that reset the scale to 1
        // instead of restoring it would fail.
        plat::gui::SetScale(2.5f);
        c->OnGUI();
        after = plat::gui::Scale();
    });
    EXPECT_FLOAT_EQ(after, 2.5f);
    EXPECT_EQ(c->SailLabel(), "Паруса: Малый");
    plat::Scene::Active().Clear();
}

}  // namespace
