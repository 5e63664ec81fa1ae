// The chase camera: where it wants to be, how fast it gets there, the view presets, the mouse and
// the town view.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>

#include "client/game_scene.h"
#include "client/sea_client.h"
#include "net/wire.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "ships/camera_follow.h"
#include "support/client_env.h"
#include "support/playing_client.h"

namespace {

using plat::Input;

glm::quat Yaw(float degrees) {
    return glm::angleAxis(glm::radians(degrees), glm::vec3(0, 1, 0));
}

void ExpectNear(const glm::vec3& a, const glm::vec3& b, float eps = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

class ChaseCamera : public ClientEnv, public test::PlayingClient {
  protected:
    void SetUp() override {
        ClientEnv::SetUp();
        scene.Clear();
        camObj = scene.CreateObject("Камера");
        cam = camObj->AddComponent<CameraFollow>();
        ship = scene.CreateObject("Судно");
        ship->transform.SetPosition({100, 3, -200});
        ship->transform.SetRotation(Yaw(30));
        client.config.cameraFollow = camObj;
        client.config.myShip = ship;
    }
    void TearDown() override {
        scene.Clear();
        ClientEnv::TearDown();
    }
    // The wheel turned by s, then one frame of the mouse camera.
    void Scroll(float s) {
        NextFrame();
        Input::State().scrollDelta = {0, s};
        client.Wheel();
    }
    void RightPress() {
        NextFrame();
        Input::State().mouseDown[1] = true;
        Input::State().mouseHeld[1] = true;
        client.Wheel();
        Input::State().mouseHeld[1] = false;
    }
    // Where the camera looks, as a unit direction.
    glm::vec3 Looking() const { return camObj->transform.forward(); }

    plat::Scene& scene = plat::Scene::Active();
    plat::GameObject* camObj = nullptr;
    plat::GameObject* ship = nullptr;
    CameraFollow* cam = nullptr;
};

// ---- the follower ------------------------------------------------------------------------------------

// Behind, to port and to starboard: the camera stands where turn puts it and looks across the ship.
TEST_F(ChaseCamera, WantPlacesTheCameraByTurnAndLooksAcrossTheShip) {
    cam->target = ship;
    const glm::vec3 fwd = ship->transform.forward(), right = ship->transform.right();
    const float p = glm::radians(34.0f);
    struct Case {
        float turn;
        glm::vec3 side;  // horizontal direction from the ship to the camera
    } cases[] = {{0, -fwd}, {90, -right}, {-90, right}, {180, fwd}, {450, -right}};
    for (const Case& c : cases) {
        cam->turn = c.turn;
        cam->Snap();
        const glm::vec3 aim = ship->transform.position();
        ExpectNear(cam->Want(), aim + (c.side * std::cos(p) + glm::vec3(0, 1, 0) * std::sin(p)) * 98.0f);
        ExpectNear(camObj->transform.position(), cam->Want());
        ExpectNear(Looking(), glm::normalize(aim - camObj->transform.position()));
    }
    // Swung to port, the camera looks out to starboard: the side WantSide fires.
    cam->turn = 90;
    cam->Snap();
    EXPECT_GT(glm::dot(Looking(), right), 0.7f);
    EXPECT_LT(glm::dot(camObj->transform.position() - ship->transform.position(), right), 0);
    EXPECT_EQ(client.WantSide(), 2);
    cam->turn = -90;
    EXPECT_EQ(client.WantSide(), 1);
    cam->turn = 0;
    EXPECT_EQ(client.WantSide(), 0);
}

TEST_F(ChaseCamera, PitchIsUsedWithinItsLimits) {
    cam->target = ship;
    struct Case {
        float pitch, used;
    } cases[] = {{-30, 8}, {2, 8}, {8, 8}, {40, 40}, {85, 85}, {120, 85}};
    for (const Case& c : cases) {
        cam->pitch = c.pitch;
        cam->Snap();
        const glm::vec3 d = camObj->transform.position() - ship->transform.position();
        EXPECT_NEAR(glm::degrees(std::asin(d.y / glm::length(d))), c.used, 1e-2f) << c.pitch;
        EXPECT_NEAR(glm::length(d), 98, 1e-3f);
    }
}

TEST_F(ChaseCamera, TargetPointingStraightUpGetsACameraBehindAlongWorldForward) {
    ship->transform.SetRotation(glm::angleAxis(glm::radians(-90.0f), glm::vec3(1, 0, 0)));
    ASSERT_NEAR(ship->transform.forward().y, 1, 1e-5f);
    cam->target = ship;
    cam->Snap();
    const glm::vec3 want = cam->Want();
    ASSERT_TRUE(std::isfinite(want.x) && std::isfinite(want.y) && std::isfinite(want.z));
    const float p = glm::radians(34.0f);
    ExpectNear(want, ship->transform.position() + glm::vec3(0, std::sin(p), -std::cos(p)) * 98.0f);
}

// At 60 frames a second the camera closes 1 − e^(−0.1) ≈ 9.5 % of the gap per frame, and the aim
// height follows at a third of that rate.
TEST_F(ChaseCamera, FollowClosesTheGapAtTheSmoothRate) {
    cam->target = ship;
    cam->Snap();
    const glm::vec3 want = cam->Want();
    camObj->transform.SetPosition(want + glm::vec3(50, -20, 10));
    ship->transform.SetPosition(ship->transform.position() + glm::vec3(0, 2, 0));  // a wave lifts it

    plat::Time::BeginFrame(plat::Time::ManualNow(), 1.0f / 60);
    const glm::vec3 before = camObj->transform.position();
    const float eyeBefore = cam->eyeY;
    cam->LateUpdate();  // the engine's late update, over the frame time

    EXPECT_NEAR(cam->eyeY - eyeBefore, 2 * (1 - std::exp(-2.0f / 60)), 1e-5f);
    const glm::vec3 wantNow = cam->Want();
    const float share = 1 - std::exp(-0.1f);
    EXPECT_NEAR(share, 0.0952f, 1e-4f);
    ExpectNear(camObj->transform.position(), before + (wantNow - before) * share);
    ExpectNear(Looking(), glm::normalize(cam->Aim() - camObj->transform.position()));

    // Given time, it arrives.
    for (int i = 0; i < 300; ++i) cam->Follow(1.0f / 60);
    ExpectNear(camObj->transform.position(), cam->Want(), 1e-2f);
    EXPECT_NEAR(cam->eyeY, ship->transform.position().y, 1e-3f);
}

TEST_F(ChaseCamera, WithoutATargetNothingMoves) {
    camObj->transform.SetPosition({1, 2, 3});
    cam->Follow(0.5f);
    cam->Snap();
    ExpectNear(camObj->transform.position(), {1, 2, 3});
}

// ---- view presets and the mouse --------------------------------------------------------------------

TEST_F(ChaseCamera, ApplyViewTakesThePresetTimesZoom) {
    struct Case {
        int view;
        float zoom, distance, pitch;
    } cases[] = {{0, 1, 44, 26},    {1, 1, 98, 34},  {2, 1, 172, 72},
                 {2, 0.5f, 86, 72}, {7, 1, 172, 72}, {-3, 2, 88, 26}};
    for (const Case& c : cases) {
        client.win.view = c.view;
        client.win.zoom = c.zoom;
        client.win.pitchFromView = true;
        cam->pitch = 50;
        client.ApplyView();
        EXPECT_FLOAT_EQ(cam->distance, c.distance) << c.view;
        EXPECT_FLOAT_EQ(cam->pitch, c.pitch) << c.view;
        EXPECT_FALSE(client.win.pitchFromView);
        // Once applied, the pitch is the player's until the view is chosen again.
        cam->pitch = 50;
        client.ApplyView();
        EXPECT_FLOAT_EQ(cam->pitch, 50);
    }
    EXPECT_EQ(SeaClient::ViewNames[0], "Ближний");
    EXPECT_EQ(SeaClient::ViewNames[1], "Обычный");
    EXPECT_EQ(SeaClient::ViewNames[2], "Сверху");
}

TEST_F(ChaseCamera, StartReadsTheStoredViewAndAppliesIt) {
    SetArgs({"kordavea", "-nologin"});
    plat::Prefs::SetInt(SeaClient::PrefView, 2);
    client.Start();
    EXPECT_EQ(client.win.view, 2);
    EXPECT_FLOAT_EQ(cam->distance, 172);
    EXPECT_FLOAT_EQ(cam->pitch, 72);
}

TEST_F(ChaseCamera, ZoomStopsAtItsLimits) {
    client.win.view = 2;
    client.win.pitchFromView = true;
    client.ApplyView();
    Scroll(1);
    EXPECT_FLOAT_EQ(client.win.zoom, 0.88f);  // forward brings the camera closer
    EXPECT_FLOAT_EQ(cam->distance, 0.88f * 172);
    for (int i = 0; i < 40; ++i) Scroll(1);
    EXPECT_FLOAT_EQ(client.win.zoom, 0.35f);
    EXPECT_NEAR(cam->distance, 60.2f, 1e-3f);
    for (int i = 0; i < 40; ++i) Scroll(-2.5f);
    EXPECT_FLOAT_EQ(client.win.zoom, 3.2f);
    EXPECT_NEAR(cam->distance, 550.4f, 1e-3f);

    Scroll(0.005f);  // a trackpad's noise is no scroll
    EXPECT_FLOAT_EQ(client.win.zoom, 3.2f);
    client.deck.At(plat::Key::F1).open = true;  // the settings window scrolls itself
    Scroll(1);
    EXPECT_FLOAT_EQ(client.win.zoom, 3.2f);
    client.deck.At(plat::Key::F1).open = false;
    client.frame.uiScale = 1;
    Input::State().mousePosition = {300, 200};
    client.frame.uiAreas = {{0, 0, 4000, 4000}};  // a window under the pointer scrolls itself too
    Scroll(1);
    EXPECT_FLOAT_EQ(client.win.zoom, 3.2f);
    client.frame.uiAreas.clear();
    Scroll(1);
    EXPECT_FLOAT_EQ(client.win.zoom, 3.2f * 0.88f);
}

TEST_F(ChaseCamera, RightDragOrbitsAndPitchStopsAtItsLimits) {
    client.ApplyView();
    NextFrame();
    auto& in = Input::State();
    in.mouseHeld[1] = true;
    in.mouseMotion = {20, 40};
    client.Wheel();
    EXPECT_FLOAT_EQ(cam->turn, 5);
    EXPECT_FLOAT_EQ(cam->pitch, 34 - 6);
    in.mouseMotion = {0, 1000};
    client.Wheel();
    EXPECT_FLOAT_EQ(cam->pitch, 8);
    in.mouseMotion = {-40, -2000};
    client.Wheel();
    EXPECT_FLOAT_EQ(cam->pitch, 85);
    EXPECT_FLOAT_EQ(cam->turn, -5);
    // Moving the mouse without the button does nothing.
    in.mouseHeld[1] = false;
    in.mouseMotion = {100, 100};
    client.Wheel();
    EXPECT_FLOAT_EQ(cam->turn, -5);
    EXPECT_FLOAT_EQ(cam->pitch, 85);
}

// Two presses closer than 0.35 s on the real clock put the camera astern at the preset's pitch.
TEST_F(ChaseCamera, DoubleRightClickResetsOnlyWhenQuick) {
    struct Case {
        double gap;
        bool resets;
    } cases[] = {{0.3, true}, {0.4, false}};
    for (const Case& c : cases) {
        client.win.view = 0;
        client.win.pitchFromView = true;
        client.ApplyView();
        cam->turn = 120;
        cam->pitch = 60;
        plat::Time::AdvanceManual(5);
        RightPress();
        EXPECT_FLOAT_EQ(cam->turn, 120) << c.gap;  // a single press only starts the count
        plat::Time::AdvanceManual(c.gap);
        RightPress();
        EXPECT_FLOAT_EQ(cam->turn, c.resets ? 0 : 120) << c.gap;
        EXPECT_FLOAT_EQ(cam->pitch, c.resets ? 26 : 60) << c.gap;
        EXPECT_FLOAT_EQ(client.win.lastRight, plat::Time::unscaledTime());
    }
}

TEST_F(ChaseCamera, NoMouseOrNoCameraMeansNoMouseControl) {
    client.ApplyView();
    Input::State().mousePresent = false;
    Scroll(1);
    EXPECT_FLOAT_EQ(client.win.zoom, 1);
    Input::State().mousePresent = true;
    client.config.cameraFollow = nullptr;
    Scroll(1);
    EXPECT_FLOAT_EQ(client.win.zoom, 1);
    client.ApplyView();  // and ApplyView has nothing to set
}

// The frame's keys run the mouse camera, but not while the chat line takes the keyboard.
TEST_F(ChaseCamera, FrameUpdateRunsTheMouseCameraUnlessChatting) {
    AtSea(7);
    NextFrame();
    Input::State().scrollDelta = {0, 1};
    client.UpdateBody();
    EXPECT_FLOAT_EQ(client.win.zoom, 0.88f);
    client.win.chatOpen = true;
    client.UpdateBody();
    EXPECT_FLOAT_EQ(client.win.zoom, 0.88f);
}

// ---- welcome and the town view -----------------------------------------------------------------------

TEST_F(ChaseCamera, WelcomePointsTheCameraAtTheOwnShip) {
    PacketWriter w(1);
    w.U32(42).F32(1000).F32(2000).U16(0).U8(0).F32(25000).U8(0).U8(0).U16(500).U32(10).Str("Капитан");
    client.OnPacket(w.packet());
    EXPECT_EQ(cam->target, ship);
    EXPECT_FALSE(Logged("Не назначен myShip или cameraFollow в инспекторе"));

    // A camera object without the follower counts as no camera.
    SeaClient other;
    other.sendTap = [](Packet, const std::string&) {};
    other.config.myShip = ship;
    other.config.cameraFollow = ship;
    other.OnPacket(w.packet());
    EXPECT_TRUE(Logged("Не назначен myShip или cameraFollow в инспекторе"));
}

TEST_F(ChaseCamera, TownViewCutsToTheAnchorAndBackToTheShip) {
    plat::GameObject* anchor = scene.CreateObject("Вид города");
    anchor->transform.SetPosition({500, 10, 500});
    anchor->transform.SetRotation(Yaw(-60));
    client.win.view = 2;
    client.win.zoom = 1.5f;
    client.win.pitchFromView = true;
    client.ApplyView();
    cam->target = ship;
    cam->turn = 70;

    client.CameraToTown(anchor);
    EXPECT_EQ(cam->target, anchor);
    EXPECT_FLOAT_EQ(cam->turn, 0);
    EXPECT_FLOAT_EQ(cam->distance, 186);
    EXPECT_FLOAT_EQ(cam->pitch, 37);
    EXPECT_FLOAT_EQ(cam->eyeY, 10);
    ExpectNear(camObj->transform.position(), cam->Want());  // cut, not flown

    cam->turn = 40;
    client.CameraToShip();
    EXPECT_EQ(cam->target, ship);
    EXPECT_FLOAT_EQ(cam->turn, 0);
    EXPECT_FLOAT_EQ(cam->distance, 1.5f * 172);  // the zoom is kept
    EXPECT_FLOAT_EQ(cam->pitch, 72);
    EXPECT_FALSE(client.win.pitchFromView);
    EXPECT_FLOAT_EQ(cam->eyeY, 3);
    ExpectNear(camObj->transform.position(), cam->Want());

    client.CameraToTown(nullptr);  // a port without a view keeps the camera on the ship
    EXPECT_EQ(cam->target, ship);
}

// ---- the game scene's camera ---------------------------------------------------------------------------

// Until the welcome names the ship, the camera waits behind and above the training waters.
TEST_F(ChaseCamera, GameSceneCameraWaitsUntilItHasAShip) {
    scene.Clear();
    plat::Options options;
    GameSceneSetup setup;
    SeaClient* built = BuildGameScene(scene, options, setup);
    ASSERT_NE(built->config.cameraFollow, nullptr);
    auto* follow = built->config.cameraFollow->GetComponent<CameraFollow>();
    ASSERT_NE(follow, nullptr);
    EXPECT_EQ(follow->target, nullptr);
    auto* lens = built->config.cameraFollow->GetComponent<plat::Camera>();
    ASSERT_NE(lens, nullptr);
    EXPECT_GT(lens->fieldOfView, 68);  // the horizon stays in the usual view

    plat::Transform& t = built->config.cameraFollow->transform;
    const glm::vec3 aim(0.7f * 6000, 0, -0.7f * 6000);
    const glm::vec3 waiting = t.position();
    EXPECT_NEAR(glm::length(waiting - aim), 98, 1e-2f);
    EXPECT_LT(waiting.z, aim.z);  // behind, along the world's forward axis
    plat::Time::BeginFrame(plat::Time::ManualNow(), 1.0f / 60);
    follow->LateUpdate();
    ExpectNear(t.position(), waiting);
    ExpectNear(t.forward(), glm::normalize(aim - waiting));
    scene.Clear();
}

}  // namespace
