#pragma once
// The server's side of combat: broadsides fired, balls flown, hulls hit, ships sunk, wrecks that
// drift and go. The clients rebuild every volley from its message (the same seeded spread and the
// same straight flight), so the balls here are the balls they draw, and a hit names one of them.
//
// One Step per fixed simulation step, after the ships have moved. It reads and changes the ships
// in place (hp, reload, sinking) and hands back the messages to send; it never adds or removes a
// ship. Deterministic for its seed and the same sequence of calls.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "server/sim/ship_grid.h"
#include "server/sim/sim_ship.h"

struct Land;

namespace server {

// What one step of combat has to say and has done. Volleys, hits and sinkings are told only to the
// captains near them (the game decides who is near), so each comes with its place and its ships; the
// step's messages keep this order: volleys, hits, sinkings, then the rest.
struct CombatOut {
    struct ToOwner {
        uint32_t ship = 0;  // the ship whose captain gets it
        std::vector<uint8_t> bytes;
    };
    // A message about one place: a volley (ship: the shooter, where it fired from) or a sinking
    // (ship: the sunk one, other: its sinker, where it went down).
    struct Local {
        std::vector<uint8_t> bytes;
        uint32_t ship = 0, other = 0;
        float x = 0, y = 0;
    };
    // One ball stopped by a hull: a record of the hits message (HitsMessages).
    struct Hit {
        uint32_t volley = 0, ship = 0, shooter = 0;
        uint8_t index = 0;
        float x = 0, y = 0;
        int damage = 0;
    };
    struct Sunk {
        uint32_t ship = 0, by = 0;  // by: the ship whose ball sank it
        uint32_t prizeGold = 0;     // what the sinker takes, as the sink message told everyone
        int prizeCargo = 0;
    };
    std::vector<Local> volleys;
    std::vector<Hit> hits;
    std::vector<Local> sinkings;
    std::vector<std::vector<uint8_t>> broadcast;  // to every connected player (the wrecks), in order
    std::vector<ToOwner> owner;                   // to one player each (reload timers)
    std::vector<Sunk> sunk;                       // ships that sank this step
    std::vector<uint32_t> dry;                    // ships that would have fired, with no rounds loaded
    void Clear() {
        volleys.clear();
        hits.clear();
        sinkings.clear();
        broadcast.clear();
        owner.clear();
        sunk.clear();
        dry.clear();
    }
};

class Combat {
  public:
    // Server-side rules of the built-in tables that the client never needs.
    static int ClassHp(int cls);                 // hull points of a fresh ship of the class
    static int BallDamage(int cannon);           // hull points one ball takes
    static int ReloadMs(int cannon);             // time a broadside needs to reload
    static constexpr float CombatMark = 15;      // seconds a ship counts as in combat after a shot or hit
    static constexpr float WreckLife = 90;       // seconds a wreck floats
    static constexpr float WreckResend = 2;      // seconds between wreck position updates while any drift
    static constexpr float ReloadResend = 0.5f;  // seconds between reload timer updates to the owner
    static constexpr int MaxWrecks = 255;        // the wrecks message's count is one byte

    struct Wreck {
        uint32_t id = 0;
        float x = 0, y = 0, vx = 0, vy = 0;
        float age = 0;
    };

    explicit Combat(uint32_t seed);
    // The sea's size, for the grid the balls find their hulls in (ships beyond it are found too).
    void SetWorldSize(float size);

    // One fixed step of dt seconds: every ship with `fire` set fires its chosen broadside if that
    // side is ready (the flag is left as it is: the caller sets it each step), a round of its
    // magazine a gun, as many guns as it has rounds; one without rounds fires nothing and is listed
    // in `dry`. Balls fly, hit ships and stop on the sea's land; reload timers and wrecks run on.
    void Step(std::vector<SimShip>& ships, const Land& land, float dt, CombatOut& out);

    // The hits messages (opcode 4) of these hits, in order, after what out holds: up to 255 records a
    // message, each written into buffer(its size) when given (a buffer kept from before).
    static constexpr size_t HitBytes = 19;  // one hit's record
    static void HitsMessages(const std::vector<CombatOut::Hit>& hits, std::vector<std::vector<uint8_t>>& out,
                             const std::function<std::vector<uint8_t>(size_t)>& buffer = {});

    // The wrecks message (opcode 29) of the wrecks afloat now: for a player who has just joined.
    std::vector<uint8_t> WrecksMessage() const;
    const std::vector<Wreck>& Wrecks() const { return wrecks_; }
    // Balls in the air, for tests and the server's load figures.
    size_t BallsInFlight() const { return balls_.size(); }

    // Which side a ship would fire now: 1 port, 2 starboard, 0 none ready. `want` 1 or 2 asks for
    // that side only; 0 takes whichever is ready and has guns (the larger battery first).
    static int ReadySide(const SimShip& s, int want);

  private:
    struct Flying {
        uint32_t volley = 0, shooter = 0;
        uint8_t index = 0;
        float x0 = 0, y0 = 0, vx = 0, vy = 0;
        float life = 0, age = 0;
        int damage = 0;
        bool fromPlayer = false;  // a captain's ball, not a computer's
    };
    void Fire(SimShip& s, int side, CombatOut& out);
    void Fly(std::vector<SimShip>& ships, const Land& land, float dt, CombatOut& out);
    void Sink(SimShip& victim, uint32_t by, CombatOut& out);
    void RunReloads(std::vector<SimShip>& ships, float dt, CombatOut& out);
    void RunWrecks(float dt, CombatOut& out);
    uint32_t NextRandom();

    uint32_t rng_;
    uint32_t nextVolley_ = 1, nextWreck_ = 1;
    std::vector<Flying> balls_;
    std::vector<Wreck> wrecks_;
    float wreckClock_ = 0, reloadClock_ = 0;
    bool wrecksChanged_ = false;
    ShipGrid hulls_;              // the ships by place, built for each step's flight
    std::vector<uint32_t> near_;  // scratch of Fly
};

}  // namespace server
