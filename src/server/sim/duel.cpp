// The duel: the pirate of the near waters against a scripted captain, stepped as the game steps.
#include "server/sim/duel.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "game/rules.h"
#include "game/table_rows.h"
#include "server/sim/bots.h"
#include "server/sim/combat.h"
#include "ships/motion.h"
#include "ships/mulberry32.h"
#include "world/land.h"

namespace server {

namespace {

constexpr float Pi = std::numbers::pi_v<float>;
constexpr float Dt = 0.02f;
constexpr int NewCaptainClass = 0, NewCaptainCannon = 0;  // a new captain's sloop and 6-pounders

MotionClass MotionOf(int cls) {
    const TableRows::Ship& r = TableRows::ShipOf(cls);
    return {r.maxSpeed, r.accel, r.decel, r.maxTurnRate, r.radius};
}

}  // namespace

void Duel::Steer(Script script, SimShip& me, const SimShip& enemy) {
    me.waypoint = false;
    if (script == Script::Still) {
        me.throttle = 0;
        me.rudder = 0;
        me.fire = true;
        me.fireSide = 0;
        return;
    }
    const TableRows::Cannon& gun = TableRows::CannonOf(me.cannon);
    const float dx = enemy.x - me.x, dy = enemy.y - me.y;
    const float d = std::hypot(dx, dy);
    const float bearing = std::atan2(dy, dx);
    me.fire = false;
    me.fireSide = 0;
    if (d > gun.range * 1.2f) {
        // Close in under full sail.
        me.throttle = 1;
        me.rudder = std::clamp(2.2f * Motion::ShortestTurn(me.heading, bearing), -1.0f, 1.0f);
        return;
    }
    // The side to show: a ready one, else the one needing the smaller turn.
    const float toStar = Motion::ShortestTurn(me.heading, bearing - Pi / 2);
    const float toPort = Motion::ShortestTurn(me.heading, bearing + Pi / 2);
    const bool portReady = me.reloadPortMs <= 0, starReady = me.reloadStarboardMs <= 0;
    const int side =
        portReady != starReady ? (portReady ? 1 : 2) : (std::fabs(toPort) <= std::fabs(toStar) ? 1 : 2);
    // Hold about three quarters of the range: nearer, bear away; farther, edge in. With the side
    // ready, the broadside swings nearly full on for the shot.
    const float swing = (side == 1 ? portReady : starReady) ? 0.15f : 0.5f;
    const float keep = std::clamp((d - gun.range * 0.75f) / gun.range * 2.5f, -swing, swing);
    const float want = side == 2 ? bearing - Pi / 2 + keep : bearing + Pi / 2 - keep;
    me.throttle = 1;
    me.rudder = std::clamp(2.2f * Motion::ShortestTurn(me.heading, want), -1.0f, 1.0f);
    // Fire a ready side when the enemy, led by the balls' flight, lies abeam within range: the
    // middle of the battery crosses its hull.
    const float flight = d / std::max(1.0f, gun.ballSpeed);
    const float lx = enemy.x + std::cos(enemy.heading) * enemy.speed * flight - me.x;
    const float ly = enemy.y + std::sin(enemy.heading) * enemy.speed * flight - me.y;
    const float ch = std::cos(me.heading), sh = std::sin(me.heading);
    const float along = lx * ch + ly * sh, across = -lx * sh + ly * ch;  // across > 0: starboard
    const TableRows::Ship& row = TableRows::ShipOf(enemy.cls);
    const float rel = enemy.heading - me.heading;
    const float half = 0.5f * (row.length * std::fabs(std::cos(rel)) + row.beam * std::fabs(std::sin(rel)));
    const int bears = across > 0 ? 2 : 1;
    if (std::hypot(lx, ly) <= gun.range * 0.95f && std::fabs(along) <= 0.7f * std::max(half, gun.span) &&
        (bears == 1 ? portReady : starReady)) {
        me.fire = true;
        me.fireSide = bears;
    }
}

Duel::Result Duel::Run(Script script, uint32_t seed, float maxSeconds) {
    Mulberry32 rng(seed);
    const Land land;  // open water
    std::vector<SimShip> ships;

    // The captain sails out of the training waters somewhere round their edge.
    const float at = rng.Next() * 2 * Pi;
    const float out = Motion::SafeRadius + 150;
    SimShip me;
    me.id = 1;
    me.cls = NewCaptainClass;
    me.cannon = NewCaptainCannon;
    me.x = Motion::SafeCenterX + out * std::cos(at);
    me.y = Motion::SafeCenterY + out * std::sin(at);
    me.heading = Motion::NormAngle(at + (rng.Next() - 0.5f));
    me.maxHp = me.hp = Combat::ClassHp(me.cls);
    me.gunsPort = me.gunsStarboard = TableRows::ShipOf(me.cls).gunsPerSide;
    ships.push_back(me);

    // The pirate that sails there, a little farther out, in sight.
    Bots bots(0, seed ^ 0x5bd1e995u, land);
    const float far = out + 900 + 500 * rng.Next();
    const float aside = (rng.Next() - 0.5f) * 0.5f;
    const float px = Motion::SafeCenterX + far * std::cos(at + aside);
    const float py = Motion::SafeCenterY + far * std::sin(at + aside);
    const Bots::Hunter hunter = Bots::HunterAt(px, py);
    const uint32_t pirateId = bots.Add(ships, Bots::Pirate, hunter.maxCls, px, py, rng.Next() * 2 * Pi, -1);

    Combat combat(seed);
    CombatOut combatOut;
    MotionWorld world;
    world.land = &land;
    Result r;
    const int steps = static_cast<int>(maxSeconds / Dt);
    for (int k = 0; k < steps; ++k) {
        bots.Think(ships, Dt);
        SimShip& cap = ships[0];
        SimShip* pirate = nullptr;
        for (SimShip& s : ships)
            if (s.id == pirateId) pirate = &s;
        if (!pirate) break;
        Steer(script, cap, *pirate);
        for (SimShip& s : ships) {
            if (s.sinking) continue;
            Motion::Step(s.x, s.y, s.heading, s.speed, s.throttle, s.rudder, Dt, MotionOf(s.cls), world);
        }
        combatOut.Clear();
        combat.Step(ships, land, Dt, combatOut);
        r.seconds = static_cast<float>(k + 1) * Dt;
        r.captainHp = cap.hp;
        r.pirateHp = pirate->hp;
        r.pirateCls = pirate->cls;
        r.captainShare = static_cast<float>(cap.hp) / static_cast<float>(std::max(1, cap.maxHp));
        if (cap.sinking) {
            r.outcome = Outcome::Lost;
            return r;
        }
        if (pirate->sinking) {
            r.outcome = Outcome::Sunk;
            return r;
        }
        // Broken off: it runs, hurt, and is out of the captain's reach.
        const float range = TableRows::CannonOf(cap.cannon).range;
        if (static_cast<float>(pirate->hp) < hunter.fleeBelow * static_cast<float>(pirate->maxHp) &&
            std::hypot(pirate->x - cap.x, pirate->y - cap.y) > range * 1.2f) {
            r.outcome = Outcome::DroveOff;
            return r;
        }
    }
    return r;
}

}  // namespace server
