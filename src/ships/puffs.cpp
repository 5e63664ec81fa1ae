// Puffs and the sphere pool: the balls of every volley and the short-lived puffs of smoke, foam and
// debris share one pool of spheres, so steady play makes no objects.
//
//   EnsureBallAssets, TakeBallView, ReleaseBallView ... the pool under "Ядра"
//   AddPuff, StepPuffs ................................ birth and motion of puffs
//   PuffMaterial, EnsurePuffTextures .................. puff materials by colour and mask
#include <algorithm>
#include <cmath>

#include "client/sea_client.h"
#include "platform/components.h"
#include "platform/log.h"
#include "platform/primitives.h"
#include "platform/time.h"
#include "ships/ship_lod.h"

namespace {
// Scale a ball view has while it is in the pool. TakeBallView sets no scale, so whoever resizes a
// view must put this back before releasing it, or the next ball comes out at the wrong size.
constexpr float BallScale = 2;
}

// Ammunition 0 has no case of its own: it shares the dark grey with every number outside 1…3.
glm::vec4 SeaClient::AmmoColor(int ammo) {
    switch (ammo) {
        case 1:
            return {0.7f, 0.75f, 0.85f, 1};
        case 2:
            return {0.85f, 0.8f, 0.55f, 1};
        case 3:
            return {1.0f, 0.55f, 0.25f, 1};
        default:
            return {0.35f, 0.35f, 0.38f, 1};
    }
}

void SeaClient::EnsureBallAssets() {
    // The template doubles as the "already built" mark, so both TakeBallView and PuffMaterial can
    // call this first thing, in either order.
    if (combat.ballTemplate) return;
    plat::Scene& scene =
        gameObject() && gameObject()->scene() ? *gameObject()->scene() : plat::Scene::Active();
    combat.ballRoot = scene.CreateObject("Ядра");
    plat::GameObject* ball =
        plat::Primitives::Create(plat::PrimitiveType::Sphere, "Ядро (заготовка)", &scene);
    ball->SetParent(combat.ballRoot);
    // A broadside's balls are mostly a few pixels to a dozen across: a middle sphere for those.
    if (auto* filter = ball->GetComponent<plat::MeshFilter>()) filter->mesh = ShipLod::BallSphere();
    ball->transform.SetLocalScale(glm::vec3(BallScale));
    if (auto* c = ball->GetComponent<plat::Collider>()) c->enabled = false;
    // The template itself stays hidden; TakeBallView switches on the view it hands out.
    ball->SetActive(false);
    combat.ballTemplate = ball;
    const plat::MeshRenderer* r = ball->GetComponent<plat::MeshRenderer>();
    const plat::MaterialPtr base = r && r->material() ? r->material() : plat::Material::Default();
    for (int i = 0; i < 4; ++i) {
        // A separate copy for each ammunition, so that setting the colour leaves the base material
        // and the other three alone.
        combat.ammoMats[static_cast<size_t>(i)] = plat::Material::Copy(*base);
        combat.ammoMats[static_cast<size_t>(i)]->color = AmmoColor(i);
        // Balls of every ammunition, and the puffs, differ only in colour: one instanced call for all.
        combat.ammoMats[static_cast<size_t>(i)]->tintable = true;
    }
}

// Reuses the view released last and instantiates a new one only when the pool is empty. The view
// comes back active, and the caller holds it until ReleaseBallView.
plat::GameObject* SeaClient::TakeBallView(int ammo) {
    EnsureBallAssets();
    plat::GameObject* go = nullptr;
    if (!combat.ballPool.empty()) {
        go = combat.ballPool.back();
        combat.ballPool.pop_back();
    } else {
        go = combat.ballRoot->scene()->Instantiate(*combat.ballTemplate, combat.ballRoot);
        go->name = "Ядро";
        ++combat.ballsMade;
    }
    if (auto* r = go->GetComponent<plat::MeshRenderer>()) {
        // AddPuff passes −1, which the clamp turns into 0; the puff then puts its own material
        // over this one.
        const plat::MaterialPtr& m = combat.ammoMats[static_cast<size_t>(std::clamp(ammo, 0, 3))];
        // A reused view may still wear a puff's material or another ammunition's, so it is
        // compared before being set.
        if (r->materials.empty() || r->materials[0] != m) r->SetMaterial(m);
    }
    go->SetActive(true);
    return go;
}

// Null is ignored. A view must be released once per take: the pool does not look for duplicates,
// and a view in it twice would be handed to two users.
void SeaClient::ReleaseBallView(plat::GameObject* go) {
    if (!go) return;
    go->SetActive(false);
    if (combat.ballPool.size() < CombatState::BallPoolCap) {
        combat.ballPool.push_back(go);
    } else {
        plat::Scene::Destroy(go);
        ++combat.ballsDestroyed;
    }
}

void SeaClient::EnsurePuffTextures() {
    if (combat.puffTexTried) return;
    // Set before loading, so a mask that failed to load is not tried again for every puff.
    combat.puffTexTried = true;
    // Either mask may be missing: its puffs are then plain spheres.
    combat.puffSmoke = LoadTexture ? LoadTexture("Ships/puff_smoke") : nullptr;
    combat.puffFoam = LoadTexture ? LoadTexture("Ships/puff_foam") : nullptr;
}

// Colour in the upper bits, the low 20 bits of the mask's id below, 0 for no mask. Colour (1, 0.5,
// 0) rounds to bytes 255, 128, 0, which without a mask gives 0xFF800000000.
uint64_t SeaClient::PuffKey(const glm::vec4& c, const plat::TexturePtr& mask) {
    auto byte = [](float v) {
        return static_cast<uint64_t>(static_cast<uint32_t>(std::nearbyint(v * 255)) & 0xFFu);
    };
    const uint64_t rgb = byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
    const uint64_t tex = mask ? static_cast<uint64_t>(static_cast<uint32_t>(mask->id()) & 0xFFFFFu) : 0;
    return rgb << 20 | tex;
}

plat::MaterialPtr SeaClient::PuffMaterial(const glm::vec4& c) {
    return PuffMaterial(c, plat::TexturePtr());
}

// Puffs with the same key share one material, so changing a returned material changes all of them.
plat::MaterialPtr SeaClient::PuffMaterial(const glm::vec4& c, const plat::TexturePtr& mask) {
    const uint64_t key = PuffKey(c, mask);
    const auto it = combat.puffMats.find(key);
    if (it != combat.puffMats.end()) return it->second;
    // The base material is read from the template, which must exist even if no ball has been taken
    // yet.
    EnsureBallAssets();
    const plat::MeshRenderer* r = combat.ballTemplate->GetComponent<plat::MeshRenderer>();
    const plat::MaterialPtr base = r && r->material() ? r->material() : plat::Material::Default();
    plat::MaterialPtr m = plat::Material::Copy(*base);
    m->color = c;
    m->tintable = true;  // as the balls' (blended puffs are drawn one by one whatever)
    if (mask) {
        m->mainTexture = mask;
        m->blend = plat::BlendMode::Alpha;  // the mask's shape shows only when blended by its alpha
    }
    combat.puffMats.emplace(key, m);
    return m;
}

void SeaClient::AddPuff(const glm::vec3& at, float size, float life, float rise, const glm::vec4& c) {
    AddPuff(at, size, life, rise, c, glm::vec3(0), 0, plat::TexturePtr());
}

void SeaClient::AddPuff(const glm::vec3& at, float size, float life, float rise, const glm::vec4& c,
                        const glm::vec3& fly, float heavy) {
    AddPuff(at, size, life, rise, c, fly, heavy, plat::TexturePtr());
}

void SeaClient::AddPuff(const glm::vec3& at, float size, float life, float rise, const glm::vec4& c,
                        const glm::vec3& fly, float heavy, const plat::TexturePtr& mask) {
    // The test lets one more in when exactly MaxPuffs are alive, so the list peaks at MaxPuffs +
    // 1, the size reserved below.
    if (combat.puffs.size() > CombatState::MaxPuffs) return;
    if (combat.puffs.capacity() < CombatState::MaxPuffs + 1) combat.puffs.reserve(CombatState::MaxPuffs + 1);
    Puff puff;
    puff.at = at;
    puff.born = plat::Time::time();
    puff.life = life;
    // A puff starts at 35% of its full size: size 4 grows from 1.4 to 4.
    puff.from = 0.35f * size;
    puff.to = size;
    puff.rise = rise;
    puff.fly = fly;
    puff.heavy = heavy;
    puff.color = c;
    puff.view = TakeBallView(-1);
    const plat::MaterialPtr m = PuffMaterial(c, mask);
    if (auto* r = puff.view->GetComponent<plat::MeshRenderer>()) r->SetMaterial(m);
    puff.view->transform.SetPosition(at);
    puff.view->transform.SetLocalScale(glm::vec3(puff.from));
    combat.puffs.push_back(puff);
}

// Ends all puffs at once, whatever their age, and gives their views back at ball scale.
void SeaClient::DropPuffs() {
    for (Puff& puff : combat.puffs) {
        puff.view->transform.SetLocalScale(glm::vec3(BallScale));
        ReleaseBallView(puff.view);
    }
    combat.puffs.clear();
}

void SeaClient::StepPuffs() {
    const float now = plat::Time::time();
    // Runs from the back, because erasing shifts only the later entries, which have already been
    // stepped.
    for (size_t k = combat.puffs.size(); k-- > 0;) {
        Puff& puff = combat.puffs[k];
        const float age = now - puff.born;
        // A life of 0 or less ends at once (no division by it).
        const float kf = puff.life > 0 ? age / puff.life : 1;
        // Written so that a NaN age fraction also ends the puff instead of keeping it for good.
        if (!(kf < 1)) {
            puff.view->transform.SetLocalScale(glm::vec3(BallScale));
            ReleaseBallView(puff.view);
            // The erase leaves `puff` no longer naming this puff, so its view is released first
            // and the loop moves straight on.
            combat.puffs.erase(combat.puffs.begin() + static_cast<ptrdiff_t>(k));
            continue;
        }
        // Worked out afresh from the birth values, so frame length adds no drift. The rise is
        // spread over the whole life, while fly and heavy work per second: with life 2, rise 3,
        // upward fly 0 and heavy 1, a puff aged 1 is lifted 1.5 and dropped 1, so it stands 0.5
        // above its start.
        glm::vec3 pos = puff.at + glm::vec3(0, kf * puff.rise, 0) + puff.fly * age -
                        glm::vec3(0, puff.heavy * age * age, 0);
        // A falling puff stops at height 0 but keeps moving sideways until its life ends.
        pos.y = std::max(pos.y, 0.0f);
        puff.view->transform.SetPosition(pos);
        puff.view->transform.SetLocalScale(glm::vec3(puff.from + kf * (puff.to - puff.from)));
    }
}
