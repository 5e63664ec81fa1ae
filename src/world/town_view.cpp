// The town view while docked: the chase camera on the town, the door under the pointer named and lit,
// and a press on a door opening its tab of the port window.
#include <fmt/format.h>

#include <algorithm>

#include "client/sea_client.h"
#include "platform/camera.h"
#include "platform/components.h"
#include "platform/input.h"
#include "platform/log.h"
#include "ships/camera_follow.h"
#include "world/world_builder.h"

using plat::Input;

namespace {

constexpr float kPickRange = 400;

// The door of the docked port whose collider a click at this screen point (pixels, bottom-up)
// picks: the interface takes the click first, then the nearest collider within reach.
const WorldBuilder::Door* DoorAt(const SeaClient& c, const plat::Camera& cam, glm::vec2 at) {
    if (c.OverUi(at)) return nullptr;
    const auto hit = plat::Physics::Raycast(cam.ScreenPointToRay(at), kPickRange);
    if (!hit) return nullptr;
    for (const WorldBuilder::Door& d : WorldBuilder::Doors)
        if (d.portId == c.dock.dockedAt && d.tr == hit->gameObject) return &d;
    return nullptr;
}

}  // namespace

// Does nothing without a chase camera or while not docked (negative port id). The view is marked
// open only once an anchor is found, so a port without one keeps the current camera.
void SeaClient::EnterTown() {
    if (!Chase() || dock.dockedAt < 0) return;
    plat::GameObject* anchor = WorldBuilder::TownView(dock.dockedAt);
    if (!anchor) {
        // insert reports true only for a port not yet in the set, which limits the warning to one
        // per port.
        if (town.noTownSaid.insert(dock.dockedAt).second)
            plat::log::Warn(
                fmt::format("У порта {0} нет гавани в мире — вида города не будет", dock.dockedAt));
        return;
    }
    LightDoor(nullptr);
    dock.hoverDoor.clear();
    CameraToTown(anchor);
    dock.townView = true;
    plat::log::Info("Вид гавани: " + dock.dockedName);
}

// Can be called with no view open: only the log line depends on that, while the highlight is
// dropped and the camera sent to the ship either way.
void SeaClient::LeaveTown() {
    if (dock.townView) plat::log::Info("Вид гавани закрыт");
    dock.townView = false;
    dock.hoverDoor.clear();
    LightDoor(nullptr);
    CameraToShip();
}

void SeaClient::PickBuilding() {
    glm::vec2 at;
    bool pressed = false;
    if (Input::touchSupported()) {
        if (Input::touchCount() <= 0) return;
        const plat::Touch t = Input::GetTouch(0);
        at = t.position;
        pressed = t.phase == plat::TouchPhase::Began;
    } else {
        if (!Input::mousePresent()) return;
        at = Input::mousePosition();
        pressed = Input::GetMouseButtonDown(0);
    }
    plat::Camera* cam = plat::Camera::main();
    if (!cam) return;

    const WorldBuilder::Door* door = DoorAt(*this, *cam, at);
    if (!door) {
        dock.hoverDoor.clear();
        LightDoor(nullptr);
        return;
    }
    dock.hoverDoor = door->name;
    LightDoor(door->tr);
    if (pressed) {
        plat::log::Info(fmt::format("Дверь «{0}»: вкладка порта {1}", door->name, door->tab));
        OpenTab(door->tab);
        PlayAt(SeaSound::Bell(), own.myX, own.myY, 0.35f);
    }
}

std::optional<glm::vec2> SeaClient::DoorInView(std::string_view name) const {
    plat::Camera* cam = plat::Camera::main();
    if (!cam || !dock.townView) return std::nullopt;
    const glm::vec2 screen(cam->pixelWidth(), cam->pixelHeight());
    for (const WorldBuilder::Door& d : WorldBuilder::Doors) {
        if (d.portId != dock.dockedAt || d.name != name || !d.tr) continue;
        const auto* box = d.tr->GetComponent<plat::BoxCollider>();
        const glm::vec3 centre = box ? box->center : glm::vec3(0),
                        half = box ? box->size * 0.5f : glm::vec3(0);
        // The projected centre first. Where another building hides it, the centres of the faces
        // (drawn a little inside), as a player clicks the part of a building that shows.
        const glm::vec3 aims[] = {{0, 0, 0},    {0, 0.8f, 0},  {0.8f, 0, 0}, {-0.8f, 0, 0},
                                  {0, 0, 0.8f}, {0, 0, -0.8f}, {0, -0.8f, 0}};
        for (const glm::vec3& aim : aims) {
            const glm::vec3 p = cam->WorldToScreenPoint(d.tr->transform.TransformPoint(centre + aim * half));
            const glm::vec2 at(p);
            if (p.z <= 0 || at.x < 0 || at.y < 0 || at.x >= screen.x || at.y >= screen.y) continue;
            // In view only where a click there picks it: not behind another building or a window.
            if (DoorAt(*this, *cam, at) == &d) return glm::vec2(at.x, screen.y - at.y);
        }
    }
    return std::nullopt;
}

std::string SeaClient::DoorsInView() const {
    std::string list;
    for (const WorldBuilder::Door& d : WorldBuilder::Doors)
        if (d.portId == dock.dockedAt && DoorInView(d.name))
            list += fmt::format("{}«{}»", list.empty() ? "" : ", ", d.name);
    return list;
}

// Moves the highlight to the given building, or removes it for null. The old building gets its
// saved materials back before the new one's are recorded, so one building at most is lit.
void SeaClient::LightDoor(plat::GameObject* building) {
    if (building == town.lit) return;
    // The saved renderer pointers are followed only while the building still exists; for a
    // destroyed one the list is just dropped.
    if (town.lit && !town.lit->destroyed())
        for (auto& [renderer, materials] : town.litSaved) renderer->materials = std::move(materials);
    town.litSaved.clear();
    town.lit = building;
    if (!building) return;
    std::vector<plat::MeshRenderer*> rs;
    building->GetComponentsInChildren(rs, true);
    for (plat::MeshRenderer* r : rs) {
        // Saved before the loop below swaps in the lit copies, otherwise the restore would put the
        // bright ones back.
        town.litSaved.emplace_back(r, r->materials);
        for (plat::MaterialPtr& m : r->materials) {
            if (!m) continue;
            // Keyed by the original's id, so renderers sharing a material share one lit copy, and
            // later hovers reuse it.
            plat::MaterialPtr& copy = town.brighter[m->id()];
            if (!copy) {
                copy = plat::Material::Copy(*m);
                // A channel of 0.4 becomes 0.65, and 0.8 would reach 1.15 and is capped at 1. The
                // added 0.15 lets even black visibly brighten; alpha is kept.
                const glm::vec3 c = glm::min(glm::vec3(m->color) * 1.25f + 0.15f, glm::vec3(1));
                copy->color = glm::vec4(c, m->color.a);
            }
            m = copy;
        }
    }
}
