// The firing arcs: two fans of dashed rays on the water around the own ship, one per broadside,
// coloured when that side can fire and is wanted, grey otherwise, each ray cut where it meets land.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "client/sea_client.h"
#include "platform/components.h"
#include "platform/primitives.h"
#include "ships/game_space.h"
#include "world/island_mesh.h"
#include "world/sea/sea_mesh.h"
#include "world/world_land.h"

// Makes the whole pool of dashes once, hidden; later calls return at once, and ShowArcs only
// moves, recolours and toggles them.
void SeaClient::BuildArcs() {
    if (!combat.arcParts.empty()) return;
    auto paint = [](const glm::vec4& c) { return IslandMesh::Paint(c.r, c.g, c.b, c.a); };
    combat.arcMatPort = paint(CombatState::ArcPortColor);
    combat.arcMatStar = paint(CombatState::ArcStarColor);
    combat.arcMatDim = paint(CombatState::ArcDimColor);
    // The dashes of both fans differ only in colour: one instanced call for all of them.
    for (const plat::MaterialPtr* m : {&combat.arcMatPort, &combat.arcMatStar, &combat.arcMatDim})
        (*m)->tintable = true;
    plat::GameObject* home = gameObject();
    plat::Scene* scene = home ? home->scene() : &plat::Scene::Active();
    combat.arcParts.reserve(CombatState::ArcParts);
    combat.arcSkins.reserve(CombatState::ArcParts);
    for (int i = 0; i < CombatState::ArcParts; ++i) {
        plat::GameObject* dash =
            plat::Primitives::Create(plat::PrimitiveType::Cube, "Сектор " + std::to_string(i), scene);
        // The dashes are only drawn, so the cube's collider, if it has one, is taken off.
        if (auto* c = dash->GetComponent<plat::Collider>()) dash->RemoveComponent(c);
        if (home) dash->SetParent(home);
        dash->SetActive(false);
        // The two lists grow together: arcSkins[i] is the renderer of arcParts[i], and ShowArcs
        // uses one index for both.
        combat.arcParts.push_back(dash);
        combat.arcSkins.push_back(dash->GetComponent<plat::MeshRenderer>());
    }
}

// Does nothing before the first BuildArcs, as the list is still empty.
void SeaClient::HideArcs() {
    for (plat::GameObject* dash : combat.arcParts)
        if (dash->activeSelf()) dash->SetActive(false);
}

void SeaClient::ShowArcs() {
    if (!combat.showArcs || own.myId == 0 || dock.dockedAt >= 0 || own.amSunk || dock.townView) {
        HideArcs();
        return;
    }
    BuildArcs();
    // Must come before the clamp below, whose upper bound would be −1 with no cannons.
    if (Cannons.empty()) {
        HideArcs();
        return;
    }
    const float range =
        Cannons[static_cast<size_t>(std::clamp(own.myCannon, 0, static_cast<int>(Cannons.size()) - 1))].range;
    const int want = WantSide();
    const float r = Me().radius;
    // Length of one segment. The fan starts 4 units outside the hull radius: range 100 and radius
    // 16 leave 80 units to share among the segments.
    const float h = (range - (r + 4)) / CombatState::ArcSegs;
    // With no guns counted on either side, the gun count greys neither fan; reload and the wanted
    // side still can.
    const bool anyGuns = own.myGunsPort + own.myGunsStarboard > 0;
    constexpr float HalfPi = std::numbers::pi_v<float> / 2;
    const Land& land = WorldLand::Get();

    for (int side = 0; side < 2; ++side) {
        const int number = side + 1;
        const int guns = side == 0 ? own.myGunsPort : own.myGunsStarboard;
        const int reload = side == 0 ? combat.reloadPort : combat.reloadStarboard;
        // A want of 0 greys neither side; otherwise 1 keeps the first fan coloured and 2 the
        // second.
        const bool dim = (anyGuns && guns <= 0) || reload > 0 || (want != 0 && want != number);
        const plat::MaterialPtr& mat = dim         ? combat.arcMatDim
                                       : side == 0 ? combat.arcMatPort
                                                   : combat.arcMatStar;
        const float c = own.myHeading + (side == 0 ? -HalfPi : HalfPi);
        for (int i = 0; i < CombatState::ArcRays; ++i) {
            // Rays stand half a broadsideArc apart, starting one full arc before the beam: i = 0
            // gives −1, i = 2 the beam itself, i = 4 gives +1.
            const float d = c + (static_cast<float>(i) / 2 - 1) * broadsideArc;
            const float w = (i == 0 || i == CombatState::ArcRays - 1) ? 2.2f : 0.9f;
            const float cd = std::cos(d), sd = std::sin(d);
            const glm::quat facing = GameSpace::Facing(d);
            bool blocked = h <= 0;  // a range inside the hull leaves no fan
            for (int j = 0; j < CombatState::ArcSegs; ++j) {
                // Each side owns a block of 40 and each ray 8 within it, so side 1, ray 2, segment
                // 3 is 40 + 16 + 3 = 59. Indices stay distinct only with at most 5 rays and 8
                // segments.
                const size_t index = static_cast<size_t>(side * 40 + i * 8 + j);
                plat::GameObject* dash = combat.arcParts[index];
                const float s = r + 4 + h * (static_cast<float>(j) + 0.5f);
                const float px = own.myX + s * cd, py = own.myY + s * sd;
                // Land is tested at the segment's middle, and blocked stays set for the rest of
                // the ray, so water behind an island shows no dashes.
                if (!blocked && land.IsLand(px, py, 0)) blocked = true;
                if (blocked) {
                    if (dash->activeSelf()) dash->SetActive(false);
                    continue;
                }
                if (!dash->activeSelf()) dash->SetActive(true);
                plat::MeshRenderer* skin = combat.arcSkins[index];
                if (skin && (skin->materials.empty() || skin->materials[0] != mat)) skin->SetMaterial(mat);
                glm::vec3 at = GameSpace::Point(px, py, 0);
                // Height is sampled at the scene position just computed, so the dash rides the sea
                // surface, lifted 0.35 to stay above it.
                at.y = SeaMesh::HeightAt(at.x, at.z) + 0.35f;
                dash->transform.SetPosition(at);
                dash->transform.SetRotation(facing);
                // The dash fills 0.7 × 0.82 = 0.574 of its segment: 5.74 of 10 units, the rest
                // being the gap.
                dash->transform.SetLocalScale({w, 0.2f, h * 0.7f * 0.82f});
            }
        }
    }
}
