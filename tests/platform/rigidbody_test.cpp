// The rigid body: forces change the velocity at once, the body moves after the behaviours that push it.
#include "platform/rigidbody.h"

#include <gtest/gtest.h>

#include "platform/scene.h"
#include "platform/time.h"

namespace plat {
namespace {

class RigidbodyTest : public ::testing::Test {
  protected:
    void SetUp() override { scene.Clear(); }
    void TearDown() override { scene.Clear(); }
    Scene& scene = Scene::Active();
};

// Pushes its body and records the velocity it sees right after the push.
class Pusher : public Behaviour {
  public:
    glm::vec3 force{0};
    glm::vec3 seen{0};
    glm::vec3 positionSeen{0};
    void FixedUpdate() override {
        auto* body = gameObject()->GetComponent<Rigidbody>();
        positionSeen = gameObject()->transform.position();
        body->AddForce(force);
        seen = body->velocity;
    }
};

TEST_F(RigidbodyTest, ForceChangesVelocityAtOnceAndTheBodyMovesAfterThePushers) {
    GameObject* o = scene.CreateObject("судно");
    // The body is attached first: its order, not its place on the object, puts it after the pusher.
    auto* body = o->AddComponent<Rigidbody>();
    auto* push = o->AddComponent<Pusher>();
    body->mass = 2000;
    push->force = {0, 0, 40000};
    scene.StartPending();

    scene.FixedUpdate();
    const float dv = 40000.0f / 2000 * Time::fixedDeltaTime();  // 0.4 m/s per step
    EXPECT_FLOAT_EQ(push->seen.z, dv);
    EXPECT_FLOAT_EQ(o->transform.position().z, dv * Time::fixedDeltaTime());  // moved in the same step

    scene.FixedUpdate();
    EXPECT_FLOAT_EQ(push->positionSeen.z, dv * Time::fixedDeltaTime());
    EXPECT_FLOAT_EQ(body->velocity.z, 2 * dv);
    EXPECT_FLOAT_EQ(o->transform.position().z, 3 * dv * Time::fixedDeltaTime());
}

TEST_F(RigidbodyTest, DragSlowsKinematicAndMasslessBodiesIgnoreForces) {
    GameObject* o = scene.CreateObject("судно");
    auto* body = o->AddComponent<Rigidbody>();
    body->velocity = {10, 0, 0};
    body->drag = 5;
    body->Integrate(0.02f);
    EXPECT_FLOAT_EQ(o->transform.position().x, 0.2f);
    EXPECT_FLOAT_EQ(body->velocity.x, 9);
    body->Integrate(1);  // a drag beyond a whole step stops the body, never reverses it
    EXPECT_FLOAT_EQ(body->velocity.x, 0);

    body->isKinematic = true;
    body->AddForce({1e6f, 0, 0});
    body->velocity = {1, 0, 0};
    body->Integrate(1);
    EXPECT_FLOAT_EQ(body->velocity.x, 1);
    EXPECT_FLOAT_EQ(o->transform.position().x, 9.2f);

    body->isKinematic = false;
    body->mass = 0;
    body->AddForce({1e6f, 0, 0});
    EXPECT_FLOAT_EQ(body->velocity.x, 1);
}

TEST_F(RigidbodyTest, CopiesTravelWithTemplates) {
    GameObject* tmpl = Scene::Templates().CreateObject("образец");
    auto* body = tmpl->AddComponent<Rigidbody>();
    body->mass = 3500;
    body->drag = 0.5f;
    GameObject* copy = scene.Instantiate(*tmpl);
    auto* got = copy->GetComponent<Rigidbody>();
    ASSERT_NE(got, nullptr);
    EXPECT_NE(got, body);
    EXPECT_FLOAT_EQ(got->mass, 3500);
    EXPECT_FLOAT_EQ(got->drag, 0.5f);
    EXPECT_EQ(got->order, Rigidbody::kOrder);
    Scene::Destroy(tmpl);
    Scene::Templates().FlushDestroyed();
}

}  // namespace
}  // namespace plat
