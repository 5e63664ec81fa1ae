// Harbour towns in the scene: buildings with their doors, the pier, the fort that follows the level
// the server announces, the buoy ring, the flag pole and the floating port labels.
//   Ground, PortModel ...... where objects stand, which models exist
//   BuildHarbour, MakeDoor . the town
//   SetFort, Raise ......... forts
//   BuildBuoys, BuildFlag .. the buoy ring and the flag pole
//   BuildPort .............. port labels
//
// The plan (world/harbour.h) is pure; this puts it under the island root while the island is built.
// Doors are the buildings with a port-window tab and the middle pier section, each with a box
// collider for the pointer ray; fort levels are kept for the world's ports only (fortWanted) and
// wait for the first world; a missing harbour model is skipped without a word. Everything stands on
// WorldBuilder::Ground, the drawn island surface.
#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

#include "platform/components.h"
#include "platform/log.h"
#include "platform/model.h"
#include "platform/resource_path.h"
#include "ships/game_space.h"
#include "world/harbour.h"
#include "world/sea/floating.h"
#include "world/world_builder.h"

namespace {

plat::Scene& SceneOf(plat::GameObject* obj) {
    return obj && obj->scene() ? *obj->scene() : plat::Scene::Active();
}

void DisableColliders(plat::GameObject* obj) {
    std::vector<plat::Collider*> cs;
    obj->GetComponentsInChildren(cs, true);
    for (plat::Collider* c : cs) c->enabled = false;
}

// Instantiates a model under parent at scene point at, turned by rot, uniformly scaled.
plat::GameObject* Put(const plat::GameObject& tmpl, plat::GameObject* parent, const std::string& name,
                      const glm::vec3& at, const glm::quat& rot, float scale) {
    plat::GameObject* obj = SceneOf(parent).Instantiate(tmpl, parent);
    obj->name = name;
    obj->transform.SetPosition(at);
    obj->transform.SetRotation(rot * tmpl.transform.localRotation());
    obj->transform.SetLocalScale(tmpl.transform.localScale() * scale);
    plat::MarkScenery(*obj);  // a town's pieces vanish in the fog with its island's palms
    return obj;
}

}  // namespace

// ---- Ground, PortModel -------------------------------------------------------------------------------

float WorldBuilder::Ground(int portId, float x, float y, const IslandShape::Circles& circles,
                           const IslandShape::Bay& bay, const IslandShape::Profile& profile) {
    // The drawn facets where the island's mesh is built, so nothing floats above them or sinks in.
    const std::optional<float> drawn = DrawnHeight(portId, x, y);
    return std::max(0.4f, drawn ? *drawn : IslandShape::Height(x, y, circles, bay, profile));
}

const plat::GameObject* WorldBuilder::PortModel(const std::string& name) {
    const std::string path = "Port/" + name;
    if (const plat::GameObject* registered = plat::Scene::Templates().Find(path)) return registered;
    // A model not made (yet) is skipped without a word; one that exists but is broken is reported by
    // the loader.
    if (plat::ResolveResource(path, ".glb").empty()) return nullptr;
    return plat::Models::Load(path);
}

// ---- BuildHarbour, MakeDoor ----------------------------------------------------------------------------

void WorldBuilder::BuildHarbour(const Island& island, const Port* port, const IslandShape::Circles& circles,
                                const IslandShape::Bay& bay, const IslandShape::Profile& profile,
                                plat::GameObject* root) {
    const bool shipyard = port && port->shipyard;
    const std::vector<Harbour::Spot> spots =
        Harbour::Plan(island.townX, island.townZ, island.dockX, island.dockZ, island.fortX, island.fortZ,
                      island.bayAngle, shipyard, townScale, circles, bay);

    // The town view: the point the camera looks at while docked. It faces the dock, so the camera,
    // astern of it, looks from inland over the rows of buildings to the harbour.
    float wx = 0, wy = 0;
    Harbour::DockDirection(island.townX, island.townZ, island.dockX, island.dockZ, island.bayAngle, wx, wy);
    plat::GameObject* view = SceneOf(root).CreateObject("Вид гавани " + island.portName, root);
    view->transform.SetPosition(
        GameSpace::Meters(island.townX, island.townZ,
                          Ground(island.portId, island.townX, island.townZ, circles, bay, profile)));
    view->transform.SetRotation(GameSpace::FaceDirection(-wx, -wy));
    townViews[island.portId] = view;

    for (const Harbour::Spot& s : spots) {
        if (s.model == "Fort") {
            FortSpot spot;
            spot.parent = root;
            spot.pos = GameSpace::Meters(s.x, s.y, Ground(island.portId, s.x, s.y, circles, bay, profile));
            spot.rot = GameSpace::FaceDirection(s.dirX, s.dirY);
            FortSpot& kept = fortSpots[island.portId] = spot;
            const auto wanted = fortWanted.find(island.portId);
            Raise(kept, wanted != fortWanted.end() ? wanted->second : 1);
            continue;
        }
        const plat::GameObject* tmpl = PortModel(s.model);
        if (!tmpl) continue;
        const float h = s.onPier ? townScale * 0.6f : Ground(island.portId, s.x, s.y, circles, bay, profile);
        plat::GameObject* obj = Put(*tmpl, root, s.model, GameSpace::Meters(s.x, s.y, h),
                                    GameSpace::FaceDirection(s.dirX, s.dirY), townScale);
        if (s.tab >= 0)
            MakeDoor(obj, island.portId, s.tab, s.name);
        else
            obj->isStatic = true;  // merged with the island's other scenery; doors light up on their own
    }
}

void WorldBuilder::MakeDoor(plat::GameObject* obj, int portId, int tab, const std::string& name) const {
    if (!obj) return;
    std::vector<plat::MeshRenderer*> rs;
    obj->GetComponentsInChildren(rs, true);
    bool any = false;
    plat::Bounds all;
    for (const plat::MeshRenderer* r : rs) {
        if (!r->mesh()) continue;
        const plat::Bounds b = r->bounds();
        if (!any)
            all = b;
        else
            all.Encapsulate(b);
        any = true;
    }
    if (!any) return;
    auto* box = obj->AddComponent<plat::BoxCollider>();
    box->center = obj->transform.InverseTransformPoint(all.center);
    const float scale = townScale != 0 ? townScale : 1;
    box->size = all.extents * 2.0f / scale * 1.15f;
    Doors.push_back(Door{portId, tab, name, obj});
}

// ---- SetFort, Raise
// ----------------------------------------------------------------------------------------

void WorldBuilder::SetFort(int portId, int level) {
    level = std::clamp(level, 1, 3);
    // Levels are kept for the world's ports only. Before any world is built its ports are not known
    // yet: levels wait for it, a bounded number of them, and its build keeps those of its ports.
    const bool known = Ports.empty() ? (fortWanted.count(portId) || fortWanted.size() < MaxFortsWanted)
                                     : std::any_of(Ports.begin(), Ports.end(),
                                                   [portId](const PortRef& p) { return p.id == portId; });
    if (!known) {
        if (!strangeFortSaid) {
            strangeFortSaid = true;
            plat::log::Warn(
                fmt::format("Форт порта №{0}: такого порта в мире нет, пропускаю (и другие такие)", portId));
        }
        return;
    }
    fortWanted[portId] = level;
    const auto it = fortSpots.find(portId);
    if (it != fortSpots.end()) Raise(it->second, level);
}

void WorldBuilder::Raise(FortSpot& spot, int level) {
    level = std::clamp(level, 1, 3);
    if (spot.model && spot.level == level) return;
    const plat::GameObject* tmpl = PortModel("Fort" + std::to_string(level));
    if (!tmpl) return;  // what is shown stays
    if (spot.model) plat::Scene::Destroy(spot.model);
    spot.model =
        Put(*tmpl, spot.parent, "Форт " + std::to_string(level), spot.pos, spot.rot, fortScaleStatic);
    spot.level = level;
}

// ---- BuildBuoys, BuildFlag
// -----------------------------------------------------------------------------------

void WorldBuilder::BuildBuoys(const Island& island, const IslandShape::Circles& circles,
                              const IslandShape::Bay& bay, plat::GameObject* root) {
    const plat::GameObject* tmpl = PortModel("Buoy");
    if (!tmpl) return;
    constexpr int kBuoys = 18;
    constexpr float kRing = 364;  // 520 game units
    int placed = 0;
    for (int k = 0; k < kBuoys; ++k) {
        const double a = k * 6.283185307179586 / kBuoys;
        const float x = island.dockX + kRing * static_cast<float>(std::cos(a));
        const float y = island.dockZ + kRing * static_cast<float>(std::sin(a));
        if (!(IslandShape::Depth(x, y, circles) <= 0 || IslandShape::InBay(bay, x, y))) continue;
        plat::GameObject* obj = Put(*tmpl, root, "Буй " + std::to_string(k), glm::vec3(x, 0, -y),
                                    glm::angleAxis(static_cast<float>(a), glm::vec3(0, 1, 0)), buoyScale);
        DisableColliders(obj);
        obj->AddComponent<Bobber>()->sink = buoyScale * 0.4f;
        ++placed;
    }
    if (placed == 0) plat::log::Warn("У порта " + island.portName + " не встало ни одного буя");
}

void WorldBuilder::BuildFlag(const Island& island, const Port* port, const IslandShape::Circles& circles,
                             const IslandShape::Bay& bay, const IslandShape::Profile& profile,
                             plat::GameObject* root) {
    const plat::GameObject* tmpl = PortModel("FlagPole");
    if (!tmpl) return;
    float ux = island.dockX - island.townX, uy = island.dockZ - island.townZ;
    const float len = std::sqrt(ux * ux + uy * uy);
    if (len < 1) {
        ux = 0;
        uy = 1;
    } else {
        ux /= len;
        uy /= len;
    }
    const float x = island.townX + townScale * Harbour::Back * ux;
    const float y = island.townZ + townScale * Harbour::Back * uy;
    plat::GameObject* obj = Put(*tmpl, root, "Флагшток " + island.portName,
                                GameSpace::Meters(x, y, Ground(island.portId, x, y, circles, bay, profile)),
                                GameSpace::FaceDirection(ux, uy), townScale);
    DisableColliders(obj);
    Flags[island.portId] = obj;
    FlagNation[island.portId] = port ? NationId(port->nation) : 0;
}

// ---- BuildPort
// -------------------------------------------------------------------------------------------------

void WorldBuilder::BuildPort(const Port& port, const Island* island) {
    plat::GameObject* self = gameObject();
    plat::GameObject* label = SceneOf(self).CreateObject("Подпись " + port.name, self);
    const float x = island ? island->townX : port.x;
    const float y = island ? island->townZ : port.z;
    label->transform.SetPosition(glm::vec3(x, portLabelUp, -y));
    auto* text = label->AddComponent<plat::TextMesh>();
    text->text = port.name + "\n" + port.nation;
    text->fontSize = 64;
    text->characterSize = 3;
    text->anchor = plat::TextAnchor::LowerCenter;
    text->alignment = plat::TextAlignment::Center;
    text->color = port.shipyard ? glm::vec4(0.95f, 0.85f, 0.55f, 1) : glm::vec4(1);
    if (staging)
        pendingLabels.push_back(text);
    else
        WorldLabel::Apply(*text, LabelFont());
    label->AddComponent<Billboard>();
}

// ---- teardown
// --------------------------------------------------------------------------------------------------

namespace {

// Every static that points at objects of the builder's scene.
void Forget(const WorldBuilder* builder) {
    if (WorldBuilder::builtBy != builder) return;
    WorldBuilder::builtBy = nullptr;
    WorldBuilder::fortSpots.clear();
    WorldBuilder::Doors.clear();
    WorldBuilder::townViews.clear();
    WorldBuilder::Flags.clear();
}

}  // namespace

// A scene restart tells the builder; a scene that is simply deleted (tests, benchmarks) does not.
void WorldBuilder::OnDestroy() {
    Forget(this);
}

WorldBuilder::~WorldBuilder() {
    Forget(this);
}
