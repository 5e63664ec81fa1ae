#include "client/game_scene.h"

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <optional>

#include "client/sea_client.h"
#include "platform/camera.h"
#include "platform/components.h"
#include "platform/primitives.h"
#include "platform/scene.h"
#include "ships/camera_follow.h"
#include "ui/ui_font.h"
#include "world/world_builder.h"

namespace {

// Where the camera waits before it has a ship to follow: above the training waters.
constexpr float kStartX = 6000, kStartY = 6000;
// Vertical field of view, degrees. The usual view looks 34° down at the ship, so the horizon stays
// in the picture only above 68°: at 72 the ship sits at the centre, the horizon (islands, ports,
// sails far off) runs 4 % below the top edge, and a 16:10 window is 99° wide. At 55–65 the top edge
// would look below the horizon, about 0.8 km ahead, and the home island would be out of sight.
constexpr float kFieldOfView = 72;

// The chase camera's pose at the usual view behind and above game point (x, y) at sea level,
// looking at it. With no ship to follow, "ahead" is the world's forward axis (+z in the scene,
// game south, heading 270), or the given game heading (degrees).
void PlaceBehind(plat::GameObject& cam, float x, float y, std::optional<float> heading = std::nullopt) {
    const glm::vec3 aim(0.7f * x, 0, -0.7f * y);
    const float h = heading ? glm::radians(*heading) : 0;
    // Heading h runs along (cos h, sin h) in game units, (cos h, 0, -sin h) in the scene.
    const glm::vec3 back = heading ? glm::vec3(-std::cos(h), 0, std::sin(h)) : glm::vec3(0, 0, -1);
    const glm::vec3 up(0, 1, 0);
    const float p = glm::radians(SeaClient::ViewPitch[1]);
    const glm::vec3 pos = aim + (back * std::cos(p) + up * std::sin(p)) * SeaClient::ViewDist[1];
    cam.transform.SetPosition(pos);
    cam.transform.SetRotation(glm::quatLookAtLH(glm::normalize(aim - pos), up));
}

// The ship model of a class whose model is missing: a plain box of a small hull, 4 wide, 6 high and
// 14 long (scene units), mostly above the water line. A template, made once for the whole run (looked
// up by name, so a template scene that was emptied gets it again).
const plat::GameObject* FallbackBox() {
    plat::Scene& templates = plat::Scene::Templates();
    const std::string name = "Коробка вместо модели";
    if (const plat::GameObject* box = templates.Find(name)) return box;
    plat::GameObject* root = templates.CreateObject(name);
    plat::GameObject* hull = templates.CreateObject("Корпус коробки", root);
    hull->transform.SetLocalPosition(glm::vec3(0, 1, 0));
    hull->transform.SetLocalScale(glm::vec3(4, 6, 14));
    hull->AddComponent<plat::MeshFilter>()->mesh = plat::Primitives::Box();
    auto material = plat::Material::Create();
    material->name = "Коробка";
    hull->AddComponent<plat::MeshRenderer>()->SetMaterial(material);
    return root;
}

// The own ship: a unit box until its hull model is fitted under it.
plat::GameObject* MakeMyShip(plat::Scene& scene) {
    plat::GameObject* ship = scene.CreateObject("Моё судно");
    ship->AddComponent<plat::MeshFilter>()->mesh = plat::Primitives::Box();
    ship->AddComponent<plat::MeshRenderer>()->SetMaterial(plat::Material::Default());
    return ship;
}

}  // namespace

void PrepareGameScene() {
    WorldBuilder::PrepareAhead();
}

SeaClient* BuildGameScene(plat::Scene& scene, const plat::Options& options, GameSceneSetup& setup) {
    // The main camera. It sees from the ships near by to the far sea at the world's edge.
    plat::GameObject* camObj = scene.CreateObject("Камера");
    auto* cam = camObj->AddComponent<plat::Camera>();
    cam->nearClipPlane = 0.5f;
    cam->farClipPlane = 20000;
    cam->fieldOfView = kFieldOfView;
    // It follows the own ship once the welcome names it; until then it waits where it is put here.
    camObj->AddComponent<CameraFollow>();
    if (options.previewWorld)
        PlaceBehind(*camObj, options.previewX, options.previewY, options.previewHeading);
    else
        PlaceBehind(*camObj, kStartX, kStartY);

    // The world: islands, sea and far sea, the land model and the port list, built when it starts.
    plat::GameObject* worldObj = scene.CreateObject("Мир");
    worldObj->AddComponent<WorldBuilder>()->labelFont = &UiFont::Get;

    auto* obj = scene.CreateObject("Клиент");
    auto* client = obj->AddComponent<SeaClient>();
    if (options.host) client->config.host = *options.host;
    client->config.probeUnknown = options.probeUnknown;
    client->config.cameraFollow = camObj;
    client->config.myShip = MakeMyShip(scene);
    client->look.boxModel = FallbackBox();
    client->config.previewWorld = options.previewWorld;
    if (!options.previewWorld) {
        client->account.formLogin = std::move(setup.presetLogin);
        client->account.formPass = std::move(setup.presetPassword);
    }
    setup.presetLogin.clear();
    setup.presetPassword.clear();
    return client;
}
