#pragma once
// Combat effects and the firing arcs: volleys in flight, puffs, the shared sphere pool, reload
// timers, wrecks and the arc dashes. Volleys, puffs, wrecks, reload timers and the last salvo and hit
// live for one stay at sea (ResetStay: their spheres go back to the pool); the pool, the cached puff
// materials, the arcs and the warnings live for the session (they belong to the scene's objects).
#include <glm/glm.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/material.h"
#include "platform/texture.h"
#include "ships/mulberry32.h"

namespace plat {
class GameObject;
class MeshRenderer;
}  // namespace plat

struct Ball {
    float x0 = 0, y0 = 0;  // start, game units
    float vx = 0, vy = 0;  // game units per second
    bool alive = true;
    plat::GameObject* view = nullptr;  // its pooled sphere; none once a hit stopped it
};

struct Volley {
    uint32_t id = 0;
    float bornTime = 0;
    float life = 0;     // flight time, seconds
    float power = 0;    // 0…1, how big its strikes look
    bool mine = false;  // fired by the own ship: its hits are news
    std::vector<Ball> balls;
};

struct Puff {
    glm::vec3 at{0};
    float born = 0, life = 0;
    float from = 0, to = 0;  // uniform scale at birth and at the end
    float rise = 0;
    glm::vec3 fly{0};
    float heavy = 0;
    glm::vec4 color{1};
    plat::GameObject* view = nullptr;
};

struct CombatState {
    static constexpr int StrikeWater = 0, StrikeShip = 1, StrikeLand = 2, StrikeFort = 3;
    static constexpr float FortStrikeRadius = 90;  // scene units
    static constexpr size_t BallPoolCap = 512;
    static constexpr size_t MaxPuffs = 220;     // a puff over this many is dropped
    static constexpr size_t SpareVolleys = 32;  // landed volleys kept for reuse
    static constexpr size_t MaxVolleys = 512;   // in the air at once; beyond, the oldest goes

    static constexpr glm::vec4 FoamColor{0.93f, 0.96f, 0.98f, 1}, DustColor{0.8f, 0.72f, 0.54f, 1};
    static constexpr glm::vec4 WoodColor{0.42f, 0.28f, 0.16f, 1}, StoneColor{0.6f, 0.58f, 0.55f, 1};
    static constexpr glm::vec4 SootColor{0.26f, 0.25f, 0.24f, 1}, SmokeColor{0.78f, 0.78f, 0.74f, 1};
    static constexpr glm::vec4 FlashColor{1.0f, 0.78f, 0.34f, 1}, SplashColor{0.72f, 0.86f, 0.92f, 1};

    std::vector<Volley> volleys;       // oldest first
    std::vector<Volley> spareVolleys;  // landed volleys kept for their ball lists' storage
    std::vector<Puff> puffs;           // at most 221

    plat::GameObject* ballTemplate = nullptr;
    plat::GameObject* ballRoot = nullptr;     // "Ядра"
    std::vector<plat::GameObject*> ballPool;  // inactive spheres
    std::array<plat::MaterialPtr, 4> ammoMats;
    std::map<uint64_t, plat::MaterialPtr> puffMats;
    plat::TexturePtr puffSmoke, puffFoam;
    bool puffTexTried = false;
    uint32_t sparkSeed = 0x92D68CA2u;
    // Spheres made and destroyed: made − destroyed = pool + every sphere in use.
    long ballsMade = 0, ballsDestroyed = 0;

    float lastSalvoAt = -99;
    int lastSalvoSide = 0;
    float lastHitAt = -99;
    int lastHitDmg = 0;
    int reloadPort = 0, reloadStarboard = 0;  // ms until each broadside may fire; 0 ready
    std::string sunkBy;  // the captain who sank the own ship, for the sunk panel; empty when unknown
    // What the own balls did: per ship struck in one hits message its damage and the first strike's
    // place, in the order first hit (scratch of ReadHits); and the marks that show it over the sea
    // for HitMarkSeconds, at most MaxDealt of them, oldest first.
    struct Dealt {
        uint32_t ship = 0;
        int damage = 0;
        float x = 0, y = 0;  // game units
        float at = 0;        // game clock
    };
    static constexpr size_t MaxDealt = 6;  // the log holds no more lines
    static constexpr float HitMarkSeconds = 1.2f;
    std::vector<Dealt> dealt, hitMarks;
    uint32_t lastSunk = 0;  // the ship of the last sinking message
    // The own volleys that fell lately: their hits may come after the fall (the server strikes when
    // its ball arrives, the network may hold the message back a frame or two), and still count as
    // the own ship's.
    static constexpr size_t FallenKept = 8;
    std::array<uint32_t, FallenKept> fallenMine{};
    size_t fallenCount = 0;
    void OwnVolleyFell(uint32_t id) { fallenMine[fallenCount++ % FallenKept] = id; }
    bool FellLately(uint32_t id) const {
        const size_t n = std::min(fallenCount, FallenKept);
        return std::find(fallenMine.begin(), fallenMine.begin() + static_cast<ptrdiff_t>(n), id) !=
               fallenMine.begin() + static_cast<ptrdiff_t>(n);
    }

    std::map<uint32_t, glm::vec2> wrecks;  // id → game position
    std::map<uint32_t, plat::GameObject*> wreckViews;

    // Warnings about bad messages, each logged once.
    bool warnedNoCannons = false, warnedBadCannon = false, warnedTooMany = false;

    // Firing arcs.
    static constexpr int ArcRays = 5, ArcSegs = 8, ArcParts = 80;
    static constexpr glm::vec4 ArcPortColor{0.45f, 0.9f, 0.55f, 1}, ArcStarColor{0.45f, 0.8f, 0.95f, 1};
    static constexpr glm::vec4 ArcDimColor{0.55f, 0.55f, 0.58f, 1};
    bool showArcs = true;
    std::vector<plat::GameObject*> arcParts;  // index = side · 40 + ray · 8 + dash
    std::vector<plat::MeshRenderer*> arcSkins;
    plat::MaterialPtr arcMatPort, arcMatStar, arcMatDim;
};
