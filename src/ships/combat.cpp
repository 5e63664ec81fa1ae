// Combat as the server reports it: volleys in flight and where their balls fall, hits, strikes with
// their debris, sinkings, reload timers, wrecks, and the player's fire request.
//
//   ReadVolley ........ opcode 3: the balls of a broadside, spread by the message's seed
//   StepVolleys ....... every frame: flight, and the fall of every ball no hit stopped
//   ReadHits .......... opcode 4: strikes on hulls, balls stopped
//   Impact, StrikeAt .. the effect of a strike and where a falling ball lands
//   ReadSink, ReadReload, ReadWrecks, WantFire
//   UsablePlace ....... a place from the server that is no number is not shown
//
// Balls are spread by Broadside::Spread seeded from the message, so every client draws the broadside
// the server flies. Balls and puffs share one pool of spheres (ships/puffs.cpp), puff materials are
// cached by rounded colour and mask and landed volleys keep their storage: steady play neither makes
// objects nor allocates. The frame runs StepVolleys, StepPuffs, the ships, then ShowArcs.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <set>
#include <span>

#include "client/sea_client.h"
#include "platform/components.h"
#include "platform/log.h"
#include "platform/primitives.h"
#include "platform/time.h"
#include "ships/broadside.h"
#include "ships/game_space.h"
#include "world/sea/floating.h"
#include "world/world_builder.h"
#include "world/world_land.h"

namespace {
// Turns combat messages into local state and effects. Flight is worked out here from each ball's
// start, velocity and birth time, while hits, sinkings and reload times are taken from the
// messages. ReadVolley appends a volley, ReadHits may stop some of its balls by volley id and ball
// index, and StepVolleys lets the rest fall; both of the latter end in Impact. Each reader moves
// the shared read position, so fields must be read in order even if the message is then ignored.
// Spheres come from TakeBallView and go back through ReleaseBallView before their volley is
// dropped.
constexpr float Pi = std::numbers::pi_v<float>;
constexpr float BallHeight = 6;  // balls fly level at this height, scene units
}  // namespace

// Maps range 330 to 0 and 720 to 1, clamped outside that; 525 gives 0.5.
float SeaClient::PowerOf(float range) {
    return std::clamp((range - 330) / 390, 0.0f, 1.0f);
}

// Damage of 40 or more gives full strength; 10 gives 0.25.
float SeaClient::HitPower(int damage) {
    return std::clamp(static_cast<float>(damage) / 40, 0.0f, 1.0f);
}

// ---- volleys -----------------------------------------------------------------------------------------

void SeaClient::ReadVolley(Packet p, size_t& at) {
    // Everything is read before anything is made, so a short message leaves no sphere behind.
    const uint32_t id = Wire::U32(p, at);
    const uint32_t shooter = Wire::U32(p, at);
    const float x = Wire::F32(p, at);
    const float y = Wire::F32(p, at);
    const float heading = Wire::Angle(p, at);
    const int side = static_cast<int8_t>(Wire::U8(p, at));
    const int cannon = Wire::U8(p, at);
    const int n = Wire::U8(p, at);
    const int ammo = Wire::U8(p, at);
    const uint32_t seed = Wire::U32(p, at);

    if (!UsablePlace("Залп", x, y)) return;
    if (Cannons.empty()) {
        if (!combat.warnedNoCannons)
            plat::log::Warn("Залп без таблицы орудий: не на чем считать дальность, пропускаю");
        combat.warnedNoCannons = true;
        return;
    }
    const CannonDef& gun =
        Cannons[static_cast<size_t>(std::min(cannon, static_cast<int>(Cannons.size()) - 1))];
    // A row that cannot fly (the server's tables may say anything) lands its balls at once.
    const bool flies = gun.ballSpeed > 0 && std::isfinite(gun.ballSpeed) && std::isfinite(gun.range);
    if (!flies && !combat.warnedBadCannon) {
        plat::log::Warn(fmt::format("Орудие {0}: скорость ядра {1}, дальность {2} — ядра падают сразу",
                                    cannon, gun.ballSpeed, gun.range));
        combat.warnedBadCannon = true;
    }
    const float now = plat::Time::time();

    if (combat.volleys.capacity() < CombatState::SpareVolleys) {
        combat.volleys.reserve(CombatState::SpareVolleys);
        combat.spareVolleys.reserve(CombatState::SpareVolleys);
    }
    if (combat.volleys.size() >= CombatState::MaxVolleys) {
        // More broadsides in the air than any sea holds: the oldest goes without its fall, so a
        // flood of messages cannot pile up spheres without end.
        if (!combat.warnedTooMany)
            plat::log::Warn(fmt::format("В воздухе больше {0} залпов: старейший убираю без падения",
                                        CombatState::MaxVolleys));
        combat.warnedTooMany = true;
        Volley& old = combat.volleys.front();
        if (old.mine) combat.OwnVolleyFell(old.id);
        for (Ball& b : old.balls) {
            ReleaseBallView(b.view);
            b.view = nullptr;
        }
        combat.volleys.erase(combat.volleys.begin());
    }
    Volley v;
    if (!combat.spareVolleys.empty()) {
        v = std::move(combat.spareVolleys.back());
        combat.spareVolleys.pop_back();
        v.balls.clear();
    }
    v.id = id;
    v.mine = shooter == own.myId && own.myId != 0;
    v.bornTime = now;
    v.life = flies ? std::max(gun.range, 0.0f) / gun.ballSpeed : 0;
    v.power = PowerOf(gun.range);
    v.balls.reserve(static_cast<size_t>(n));

    PlayAt(SeaSound::Cannon(), x, y, 1);
    if (shooter == own.myId && own.myId != 0) {
        combat.lastSalvoSide = side;
        combat.lastSalvoAt = now;
        tutorial.NoteVolley(side);
        steer.fireUntil = -9;  // the request is answered
    }

    float s = side > 0 ? 1.0f : -1.0f;
    if (config.mirrorGunSide) s = -s;
    const float f = heading + s * Pi / 2;
    std::array<Broadside::Ball, 255> paths;  // the count is one byte
    const std::span<Broadside::Ball> spread(paths.data(), static_cast<size_t>(n));
    Broadside::Spread({x, y, heading, s, gun.span, gun.spread, flies ? gun.ballSpeed : 0, seed}, spread);
    for (const Broadside::Ball& path : spread) {
        Ball b;
        b.x0 = path.x0;
        b.y0 = path.y0;
        b.vx = path.vx;
        b.vy = path.vy;
        b.view = TakeBallView(ammo);
        b.view->transform.SetPosition(GameSpace::Point(b.x0, b.y0, BallHeight));
        v.balls.push_back(b);
        AddPuff(GameSpace::Point(b.x0 + 6 * std::cos(f), b.y0 + 6 * std::sin(f), 5), 7, 0.9f, 5,
                CombatState::SmokeColor);
    }
    combat.volleys.push_back(std::move(v));
}

void SeaClient::StepVolleys() {
    const float now = plat::Time::time();
    for (size_t k = combat.volleys.size(); k-- > 0;) {
        Volley& v = combat.volleys[k];
        const float age = now - v.bornTime;
        if (age <= v.life) {
            for (Ball& b : v.balls)
                if (b.alive && b.view)
                    b.view->transform.SetPosition(
                        GameSpace::Point(b.x0 + age * b.vx, b.y0 + age * b.vy, BallHeight));
            continue;
        }
        // Landed: every ball no hit stopped falls at the cannon's range; the first two are heard.
        int heard = 0;
        for (Ball& b : v.balls) {
            if (!b.alive) continue;
            const float gx = b.x0 + b.vx * v.life, gy = b.y0 + b.vy * v.life;
            const glm::vec3 world = GameSpace::Point(gx, gy, 1);
            Impact(world, StrikeAt(gx, gy, world), v.power);
            if (heard++ < 2) PlayAt(SeaSound::Splash(), gx, gy, 0.55f);
        }
        for (Ball& b : v.balls) {
            ReleaseBallView(b.view);
            b.view = nullptr;
        }
        v.balls.clear();
        if (v.mine) combat.OwnVolleyFell(v.id);
        if (combat.spareVolleys.size() < CombatState::SpareVolleys)
            combat.spareVolleys.push_back(std::move(v));
        combat.volleys.erase(combat.volleys.begin() + static_cast<ptrdiff_t>(k));
    }
}

void SeaClient::DropVolleys() {
    for (Volley& v : combat.volleys) {
        for (Ball& b : v.balls) ReleaseBallView(b.view);
        v.balls.clear();
        if (combat.spareVolleys.size() < CombatState::SpareVolleys)
            combat.spareVolleys.push_back(std::move(v));
    }
    combat.volleys.clear();
    combat.fallenCount = 0;
    for (auto& [id, go] : combat.wreckViews)
        if (go) plat::Scene::Destroy(go);
    combat.wreckViews.clear();
    combat.wrecks.clear();
}

int SeaClient::StrikeAt(float gx, float gy, const glm::vec3& world) {
    if (!WorldLand::Get().IsLand(gx, gy, 0)) return CombatState::StrikeWater;
    return WorldBuilder::NearFort(world.x, world.y, world.z, CombatState::FortStrikeRadius)
               ? CombatState::StrikeFort
               : CombatState::StrikeLand;
}

// ---- hits and strikes ------------------------------------------------------------------------------

void SeaClient::ReadHits(Packet p, size_t& at) {
    const int count = Wire::U8(p, at);
    // The damage our own balls did, summed per ship hit: one news line each once the message is read.
    auto& dealt = combat.dealt;
    dealt.clear();
    for (int k = 0; k < count; ++k) {
        // A record is read whole before it acts: a cut one changes nothing.
        const uint32_t volleyId = Wire::U32(p, at);
        const size_t index = Wire::U8(p, at);
        const uint32_t shipId = Wire::U32(p, at);
        const float x = Wire::F32(p, at);
        const float y = Wire::F32(p, at);
        const int damage = Wire::U16(p, at);

        // A strike at no place shows nothing; its ball still stops and the damage still counts.
        if (UsablePlace("Попадание", x, y)) {
            Impact(GameSpace::Point(x, y, 3), CombatState::StrikeShip, HitPower(damage));
            if (k < 2) PlayAt(SeaSound::Hit(), x, y, 0.9f);
        }
        const auto v = std::find_if(combat.volleys.begin(), combat.volleys.end(),
                                    [&](const Volley& w) { return w.id == volleyId; });
        if (v != combat.volleys.end() && index < v->balls.size()) {
            Ball& b = v->balls[index];
            b.alive = false;
            ReleaseBallView(b.view);
            b.view = nullptr;
        }
        if (shipId == own.myId && own.myId != 0) {
            combat.lastHitDmg = damage;
            combat.lastHitAt = plat::Time::time();
        } else if (v != combat.volleys.end() ? v->mine : combat.FellLately(volleyId)) {
            const auto d =
                std::find_if(dealt.begin(), dealt.end(), [&](const auto& e) { return e.ship == shipId; });
            if (d != dealt.end())
                d->damage += damage;
            else if (dealt.size() < CombatState::MaxDealt)
                dealt.push_back({shipId, damage, x, y, plat::Time::time()});
        }
    }
    for (const CombatState::Dealt& d : dealt) {
        // Hit after hit on one ship: one line, the latest damage, counted.
        const std::string head = "Попадание по «" + NickOf(d.ship) + "»: ";
        SayOfKind(head + "−" + std::to_string(d.damage), head.size());
        // And a mark over the sea where it struck, as far off as the strike itself may be too small
        // to see; a strike at no place gets none.
        if (!std::isfinite(d.x) || !std::isfinite(d.y)) continue;
        auto& marks = combat.hitMarks;
        if (marks.size() >= CombatState::MaxDealt) marks.erase(marks.begin());
        marks.push_back(d);
    }
}

// A xorshift generator giving 0 to 1, both ends included. The state must never be set to zero,
// because it would then stay zero. The low 24 bits are used since a float holds them exactly.
float SeaClient::Spark() {
    uint32_t x = combat.sparkSeed;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    combat.sparkSeed = x;
    return static_cast<float>(x & 0xFFFFFFu) / 16777215.0f;
}

// Picks a random direction around the vertical, with 0.4 to 1 of the side speed and 0.5 to 1.3 of
// the upward speed. For a ship strike's 26 and 22 that is 10.4 to 26 sideways and 11 to 28.6 up.
// The draws are separate statements' worth of values taken in a fixed order.
glm::vec3 SeaClient::Scatter(float side, float up) {
    const float r1 = Spark(), r2 = Spark(), r3 = Spark();
    const float a = 2 * Pi * r1, d = 0.4f + 0.6f * r2, e = 0.5f + 0.8f * r3;
    return {std::cos(a) * side * d, up * e, std::sin(a) * side * d};
}

void SeaClient::Impact(const glm::vec3& at, int kind, float power) {
    // Must come before the puffs below, which use the textures it prepares.
    EnsurePuffTextures();
    const float p = std::clamp(power, 0.0f, 1.0f);
    const plat::TexturePtr none;
    const plat::TexturePtr& foam = combat.puffFoam;
    const plat::TexturePtr& smoke = combat.puffSmoke;
    constexpr float Heavy = 34;
    // Each piece draws its own life and direction, and Heavy is passed for these pieces alone; the
    // other puffs here pass 0.
    auto debris = [&](int count, float size, float life0, float lifeR, const glm::vec4& c, float side,
                      float up) {
        for (int i = 0; i < count; ++i) {
            const float life = life0 + lifeR * Spark();
            const glm::vec3 fly = Scatter(side, up);
            AddPuff(at, size, life, 0, c, fly, Heavy);
        }
    };
    switch (kind) {
        case CombatState::StrikeWater:
            AddPuff(at, 5 * p + 6, 0.55f, 14 * p + 26, CombatState::FoamColor, {}, 0, foam);
            AddPuff(at, 6 * p + 10, 0.45f, 5, CombatState::SplashColor, {}, 0, foam);
            debris(5, 2, 0.5f, 0.25f, CombatState::FoamColor, 16, 26);
            break;
        case CombatState::StrikeShip:
            AddPuff(at, 4 * p + 5, 0.12f, 1, CombatState::FlashColor, {}, 0, none);
            AddPuff(at, 7 * p + 9, 0.75f, 9, CombatState::SootColor, {}, 0, smoke);
            // Gives 4 pieces at power 0 and 7 at full power.
            debris(static_cast<int>(std::nearbyint(3 * p)) + 4, 2.4f, 0.5f, 0.3f, CombatState::WoodColor, 26,
                   22);
            break;
        case CombatState::StrikeLand:
            AddPuff(at, 6 * p + 8, 0.8f, 7, CombatState::DustColor, {}, 0, smoke);
            debris(4, 2.2f, 0.45f, 0.3f, CombatState::DustColor, 20, 20);
            break;
        case CombatState::StrikeFort:
            AddPuff(at, 3 * p + 5, 0.1f, 1, CombatState::FlashColor, {}, 0, none);
            AddPuff(at, 7 * p + 10, 1, 8, CombatState::StoneColor, {}, 0, smoke);
            debris(5, 2.6f, 0.55f, 0.3f, CombatState::StoneColor, 24, 24);
            break;
        default:
            break;
    }
}

// ---- sinking, reload, fire request ------------------------------------------------------------------

void SeaClient::ReadSink(Packet p, size_t& at) {
    const uint32_t sunk = Wire::U32(p, at);
    const uint32_t sinker = Wire::U32(p, at);
    const uint32_t gold = Wire::U32(p, at);
    const int cargo = Wire::U16(p, at);
    const std::string name = NickOf(sunk);
    const bool mine = own.myId != 0 && sunk == own.myId;
    const bool byMe = own.myId != 0 && sinker == own.myId;
    combat.lastSunk = sunk;
    if (mine) {
        PlayAt(SeaSound::Splash(), own.myX, own.myY, 1);
    } else if (const auto v = shipsState.ships.find(sunk); v != shipsState.ships.end() && v->second.tr) {
        const glm::vec2 g = GameSpace::ToGame(v->second.tr->transform.position());
        PlayAt(SeaSound::Splash(), g.x, g.y, 1);
    }
    if (mine) {
        // Sunk is sunk, whoever the server names as the sinker: the respawn panel depends on it.
        own.amSunk = true;
        // The panel names the sinker as known now: its ship may be out of sight by the time it is read.
        combat.sunkBy = sinker != 0 && sinker != own.myId ? NickOf(sinker) : std::string();
        Say("Наш корабль потоплен");
    } else if (!byMe) {
        Say(name + " идёт ко дну");
    } else {
        Say(fmt::format("Потопили {0}: приз {1} золота, груза {2}", name, gold, cargo));
        tutorial.ctx.sank = true;
    }
}

void SeaClient::ReadReload(Packet p, size_t& at) {
    const int port = Wire::U16(p, at);
    const int starboard = Wire::U16(p, at);
    // Stored only after both values are read, so the two timers change together. They are in
    // milliseconds, and 0 means ready.
    combat.reloadPort = port;
    combat.reloadStarboard = starboard;
}

void SeaClient::WantFire() {
    steer.fireUntil = plat::Time::time() + 0.25f;
    const bool portReady = combat.reloadPort <= 0, starReady = combat.reloadStarboard <= 0;
    if (portReady || starReady) {
        const bool portGuns = own.myGunsPort > 0, starGuns = own.myGunsStarboard > 0;
        if (portGuns != starGuns)
            Say(portGuns ? "На правом борту нет орудий — стреляет только левый"
                         : "На левом борту нет орудий — стреляет только правый");
        return;
    }
    // Asked again and again while the guns reload: one line with the latest times and a count.
    static constexpr std::string_view kReloading = "Борта перезаряжаются: ";
    SayOfKind(fmt::format("{0}{1:.1f} и {2:.1f} с", kReloading, combat.reloadPort / 1000.0,
                          combat.reloadStarboard / 1000.0),
              kReloading.size());
}

// ---- places ------------------------------------------------------------------------------------------

bool SeaClient::UsablePlace(const char* what, float x, float y) {
    if (std::isfinite(x) && std::isfinite(y)) return true;
    if (!conn.saidBadPlace)
        plat::log::Warn(fmt::format("{0}: место не число ({1}, {2}) — не показываю", what, x, y));
    conn.saidBadPlace = true;
    return false;
}

// ---- wrecks ------------------------------------------------------------------------------------------

void SeaClient::ReadWrecks(Packet p, size_t& at) {
    struct Rec {
        uint32_t id;
        float x, y;
    };
    const int count = Wire::U8(p, at);
    Wire::Check(p, at, static_cast<size_t>(count) * 12, "обломки");  // a cut list changes nothing
    std::vector<Rec> recs;
    recs.reserve(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        Rec r;
        r.id = Wire::U32(p, at);
        r.x = Wire::F32(p, at);
        r.y = Wire::F32(p, at);
        if (UsablePlace("Обломки", r.x, r.y)) recs.push_back(r);  // else as if not listed
    }
    std::set<uint32_t> listed;
    for (const Rec& r : recs) {
        listed.insert(r.id);
        combat.wrecks[r.id] = {r.x, r.y};
        plat::GameObject*& go = combat.wreckViews[r.id];
        if (!go) {
            const std::string path = "Port/Wreck" + std::to_string(r.id % 3 + 1);
            const plat::GameObject* model = LoadModel ? LoadModel(path) : nullptr;
            if (model) {
                go = plat::Instantiate(*model);
                go->transform.SetLocalScale(glm::vec3(2.6f));
            } else {
                go = plat::Primitives::Create(plat::PrimitiveType::Cube);
                go->transform.SetLocalScale({3, 1, 6});
            }
            go->name = "Обломки " + std::to_string(r.id);
            const uint32_t yaw = (r.id * 47u) % 360u;
            go->transform.SetRotation(
                glm::angleAxis(glm::radians(static_cast<float>(yaw)), glm::vec3(0, 1, 0)));
            std::vector<plat::Collider*> colliders;
            go->GetComponentsInChildren(colliders, true);
            for (plat::Collider* c : colliders) c->enabled = false;
            go->transform.SetPosition(GameSpace::Point(r.x, r.y, 0.3f));
            go->AddComponent<Bobber>()->tilt = 0.8f;
        }
        const glm::vec3 spot = GameSpace::Point(r.x, r.y, 0);
        go->transform.SetPosition({spot.x, go->transform.position().y, spot.z});
    }
    for (auto it = combat.wreckViews.begin(); it != combat.wreckViews.end();) {
        if (listed.count(it->first)) {
            ++it;
            continue;
        }
        if (it->second) plat::Scene::Destroy(it->second);
        combat.wrecks.erase(it->first);
        it = combat.wreckViews.erase(it);
    }
    // A position without a view (none should exist) goes too: the maps show only listed wrecks.
    std::erase_if(combat.wrecks, [&](const auto& w) { return !listed.count(w.first); });
}
