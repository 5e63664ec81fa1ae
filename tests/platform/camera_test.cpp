// Cameras and ray casts: world ↔ screen, rays through screen points, nearest collider hits.
#include "platform/camera.h"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "platform/primitives.h"

namespace plat {
namespace {

// Gives each test an emptied global scene holding one camera. The raw pointers refer to objects
// created in that scene and must not be used after it is cleared.
class CameraTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Scene::Active().Clear();
        camObj = Scene::Active().CreateObject("Камера");
        cam = camObj->AddComponent<Camera>();
        // A fixed size stands in for a window: the centre is (400, 300) and the aspect ratio is
        // 4:3.
        cam->SetPixelSize(800, 600);
    }
    void TearDown() override { Scene::Active().Clear(); }
    GameObject* camObj = nullptr;
    Camera* cam = nullptr;
};

// The size is the full edge length and the box is centred on its position, so a box of size 2 at z
// = 10 has its front face at z = 9.
GameObject* Box(const glm::vec3& at, const glm::vec3& size = glm::vec3(1)) {
    auto* o = Scene::Active().CreateObject("box");
    o->transform.SetLocalPosition(at);
    o->AddComponent<BoxCollider>()->size = size;
    return o;
}

TEST_F(CameraTest, ScreenPointsFollowTheViewWithTheOriginBottomLeft) {
    // Identity camera: looks along +z, +x is to the right, +y up.
    const glm::vec3 ahead = cam->WorldToScreenPoint({0, 0, 10});
    EXPECT_NEAR(ahead.x, 400, 1e-3);
    EXPECT_NEAR(ahead.y, 300, 1e-3);
    EXPECT_NEAR(ahead.z, 10, 1e-4);
    const glm::vec3 rightUp = cam->WorldToScreenPoint({1, 1, 10});
    EXPECT_GT(rightUp.x, 400);
    EXPECT_GT(rightUp.y, 300);
    // The z of a screen point is the signed distance along the view axis, so its sign tells points
    // in front from points behind.
    EXPECT_LT(cam->WorldToScreenPoint({0, 0, -10}).z, 0);  // behind
    // The top edge of the view at distance d is d·tan(fov/2) above the axis.
    const float edge = 10 * std::tan(glm::radians(cam->fieldOfView / 2));
    EXPECT_NEAR(cam->WorldToScreenPoint({0, edge, 10}).y, 600, 1e-2);
    // The field of view is vertical. Half the visible width is therefore half the height times 800
    // / 600.
    EXPECT_NEAR(cam->WorldToScreenPoint({edge * 800 / 600.0f, 0, 10}).x, 800, 1e-2);
}

TEST_F(CameraTest, RayThroughAScreenPointProjectsBackToIt) {
    camObj->transform.SetLocalPosition({120, 35, -400});
    // The right-hand factor applies first: the camera is pitched about its own x axis, then turned
    // about the vertical.
    camObj->transform.SetLocalRotation(glm::angleAxis(glm::radians(37.0f), glm::vec3(0, 1, 0)) *
                                       glm::angleAxis(glm::radians(25.0f), glm::vec3(1, 0, 0)));
    cam->fieldOfView = 50;
    // Covers the centre, two opposite corners, points close to the edges and a position between
    // pixels.
    const glm::vec2 points[] = {{400, 300}, {0, 0}, {800, 600}, {13, 580}, {799, 1}, {250.5f, 100.25f}};
    for (const auto& p : points) {
        const Ray ray = cam->ScreenPointToRay(p);
        EXPECT_NEAR(glm::length(ray.direction), 1, 1e-5);
        // Any point along the ray must land on the same screen point, so several distances also
        // reveal a wrong direction that a single one could hide.
        for (float d : {1.0f, 50.0f, 900.0f}) {
            const glm::vec3 s = cam->WorldToScreenPoint(ray.GetPoint(d));
            EXPECT_NEAR(s.x, p.x, 2e-2) << p.x << "," << p.y << " at " << d;
            EXPECT_NEAR(s.y, p.y, 2e-2) << p.x << "," << p.y << " at " << d;
            EXPECT_GT(s.z, 0);
        }
    }
    // The ray starts on the near plane.
    const Ray centre = cam->ScreenPointToRay(glm::vec2(400, 300));
    // The dot product with the forward vector gives depth along the view axis, which is what the
    // near plane distance measures.
    EXPECT_NEAR(glm::dot(centre.origin - camObj->transform.position(), camObj->transform.forward()),
                cam->nearClipPlane, 1e-4);
}

TEST_F(CameraTest, RendererMatricesAgreeWithScreenPoints) {
    camObj->transform.SetLocalPosition({5, 20, -30});
    camObj->transform.SetLocalRotation(glm::angleAxis(glm::radians(-70.0f), glm::vec3(0, 1, 0)) *
                                       glm::angleAxis(glm::radians(15.0f), glm::vec3(1, 0, 0)));
    // Column vectors: the view matrix applies first, then the projection.
    const glm::mat4 vp = cam->projectionMatrix() * cam->worldToCameraMatrix();
    for (const glm::vec3 w : {glm::vec3(-40, 3, -20), glm::vec3(-100, 10, 0), glm::vec3(-60, -5, -50)}) {
        const glm::vec4 clip = vp * glm::vec4(w, 1);
        // The divisions below need a positive w, meaning the sample point lies in front of the
        // camera.
        ASSERT_GT(clip.w, 0);
        const glm::vec3 s = cam->WorldToScreenPoint(w);
        // Dividing by w gives -1 to 1, which is mapped to 0 to 1 and then to pixels, so 0 lands on
        // 400. The y axis needs no flip because both systems count upwards.
        EXPECT_NEAR((clip.x / clip.w * 0.5f + 0.5f) * 800, s.x, 1e-2);
        EXPECT_NEAR((clip.y / clip.w * 0.5f + 0.5f) * 600, s.y, 1e-2);
        EXPECT_NEAR(clip.w, s.z, 1e-3);  // GL clip w is the distance in front
    }
}

TEST_F(CameraTest, MainIsTheFirstEnabledCameraOnAnActiveObject) {
    EXPECT_EQ(Camera::main(), cam);
    auto* other = Scene::Active().CreateObject("другая")->AddComponent<Camera>();
    EXPECT_EQ(Camera::main(), cam);
    camObj->SetActive(false);
    EXPECT_EQ(Camera::main(), other);
    other->enabled = false;
    EXPECT_EQ(Camera::main(), nullptr);
    // Cameras of the template scene never count.
    camObj->SetActive(true);
    camObj->SetActive(false);
    // By now the first camera's object is inactive and the second camera is disabled, so any
    // result other than null would have to come from the template scene.
    Scene::Templates().CreateObject("шаблон")->AddComponent<Camera>();
    EXPECT_EQ(Camera::main(), nullptr);
    // The fixture clears the active scene but not this one, so the camera would otherwise stay
    // behind for later tests.
    Scene::Templates().Clear();
}

TEST_F(CameraTest, RaycastHitsTheNearestBox) {
    // The farther box is created first, so returning the first collider found would give the wrong
    // answer.
    auto* far = Box({0, 0, 20});
    auto* near = Box({0, 0, 10}, {2, 2, 2});
    Box({5, 0, 5});  // beside the ray
    const Ray ray{{0, 0, 0}, {0, 0, 1}};
    auto hit = Physics::Raycast(ray, 400);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->gameObject, near);
    EXPECT_NEAR(hit->distance, 9, 1e-4);
    EXPECT_NEAR(hit->point.z, 9, 1e-4);
    EXPECT_NEAR(hit->normal.z, -1, 1e-4);

    // The front face is 9 away, so a range of 8.5 ends before it.
    EXPECT_FALSE(Physics::Raycast(ray, 8.5f));               // too short
    EXPECT_FALSE(Physics::Raycast({{0, 3, 0}, {0, 0, 1}}));  // passes above both
    EXPECT_FALSE(Physics::Raycast({{0, 0, 0}, {0, 0, -1}}));

    // Inactive objects, disabled colliders and destroyed objects are not hit.
    near->SetActive(false);
    EXPECT_EQ(Physics::Raycast(ray)->gameObject, far);
    near->SetActive(true);
    near->GetComponent<BoxCollider>()->enabled = false;
    EXPECT_EQ(Physics::Raycast(ray)->gameObject, far);
    Scene::Destroy(far);
    // One box is destroyed and the other still has its collider disabled. The third stands beside
    // the ray.
    EXPECT_FALSE(Physics::Raycast(ray));
}

TEST_F(CameraTest, RaycastHonoursTheObjectsTransformAndParents) {
    auto* parent = Scene::Active().CreateObject("остров");
    parent->transform.SetLocalPosition({100, 0, 0});
    parent->transform.SetLocalScale(glm::vec3(2.5f));
    auto* house = Box({0, 0, 0});
    house->SetParent(parent);
    // Set after SetParent, so the value is in the parent's space: 4 × 2.5 gives z = 10.
    house->transform.SetLocalPosition({0, 0, 4});  // world (100, 0, 10)
    house->transform.SetLocalRotation(glm::angleAxis(glm::radians(45.0f), glm::vec3(0, 1, 0)));
    auto* col = house->GetComponent<BoxCollider>();
    col->center = {0, 1, 0};
    col->size = {2, 2, 2};  // scaled 2.5: a 5 m cube from y 0 to 5, turned 45°

    auto hit = Physics::Raycast({{100, 2, -50}, {0, 0, 1}});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->gameObject, house);
    // The corner of the turned cube points at the ray: half the diagonal, 2.5·√2, before the centre.
    EXPECT_NEAR(hit->point.z, 10 - 2.5f * std::sqrt(2.0f), 1e-3);
    // The cube's top is at y = 5, so a ray at 5.5 passes over it and the next one at 4.5 hits.
    EXPECT_FALSE(Physics::Raycast({{100, 5.5f, -50}, {0, 0, 1}}));
    EXPECT_TRUE(Physics::Raycast({{100, 4.5f, -50}, {0, 0, 1}}));
    // Unnormalised directions still measure distance in world units.
    auto scaled = Physics::Raycast({{100, 2, -50}, {0, 0, 10}});
    ASSERT_TRUE(scaled);
    // The hit is about 56.5 units away. With a direction of length 10 the raw ray parameter would
    // be about 5.65, so the distance has to be scaled back.
    EXPECT_NEAR(scaled->distance, hit->distance, 1e-3);
}

// The ray starts in the middle of a box reaching from -5 to 5. Its exit face at z = 5 does not
// count as a hit, so the wall behind is found.
TEST_F(CameraTest, RayFromInsideAColliderPassesThroughIt) {
    Box({0, 0, 0}, glm::vec3(10));
    auto* wall = Box({0, 0, 30});
    auto hit = Physics::Raycast({{0, 0, 0}, {0, 0, 1}});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->gameObject, wall);
}

TEST_F(CameraTest, RaycastAlsoHitsSpheres) {
    // No collider is added here: the primitive brings its own. Scale 4 gives radius 2, so the near
    // side is at 10 - 2 = 8.
    auto* ball = Primitives::Create(PrimitiveType::Sphere, "ядро");
    ball->transform.SetLocalPosition({0, 0, 10});
    ball->transform.SetLocalScale(glm::vec3(4));  // radius 2
    Box({0, 0, 9}, glm::vec3(0.5f))->SetActive(false);
    auto hit = Physics::Raycast({{0, 0, 0}, {0, 0, 1}});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->gameObject, ball);
    EXPECT_NEAR(hit->distance, 8, 1e-4);
}

TEST_F(CameraTest, ClickThroughTheCameraFindsTheObjectUnderThePointer) {
    camObj->transform.SetLocalPosition({0, 50, -100});
    camObj->transform.SetLocalRotation(glm::angleAxis(glm::radians(20.0f), glm::vec3(1, 0, 0)));
    auto* market = Box({30, 5, 40}, glm::vec3(8));
    const glm::vec3 s = cam->WorldToScreenPoint(market->transform.position());
    // Only x and y go back into the ray, the depth is dropped. The box is about 150 units from the
    // camera, well inside the range of 400.
    auto hit = Physics::Raycast(cam->ScreenPointToRay(glm::vec2(s)), 400);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->gameObject, market);
    EXPECT_FALSE(Physics::Raycast(cam->ScreenPointToRay(glm::vec2(s.x + 200, s.y)), 400));
}

}  // namespace
}  // namespace plat
