#pragma once
// One ship of the server's simulation, a player's or a computer's. The simulation owns the list;
// the combat and the computer captains read and change the ships through it.
#include <cstdint>

namespace server {

struct SimShip {
    uint32_t id = 0;
    bool bot = false;
    int cls = 0;                                 // ship class (a row of the ship table)
    int nation = 0;                              // 0..7
    float x = 0, y = 0, heading = 0, speed = 0;  // game units, radians, units a second
    // The controls of the next fixed step: throttle −0.3..1 (a sail level), rudder −1..1, or the
    // autopilot's target when waypoint is set.
    float throttle = 0, rudder = 0;
    bool waypoint = false;
    float targetX = 0, targetY = 0;
    bool fire = false;  // wants to fire this step
    int fireSide = 0;   // 0 either, 1 port, 2 starboard
    int hp = 0, maxHp = 0;
    int cannon = 0;  // cannon type
    int gunsPort = 0, gunsStarboard = 0;
    int reloadPortMs = 0, reloadStarboardMs = 0;  // 0 = ready
    // The magazine: the type loaded and its rounds left, one a gun fired; −1 never runs out (a
    // computer ship).
    int ammoType = 0;
    int rounds = -1;
    bool sinking = false;
    int dockedAt = -1;  // port id, −1 at sea
    // Combat and the computer captains.
    int role =
        -1;  // a computer ship's role: 0 merchant, 1 patrol, 3 pirate, 4 practice target; −1 a player's
    float combatFor = 0;  // seconds the ship still counts as in combat (it fired or was hit)
    uint32_t sunkBy = 0;  // who sank it, once sinking (0 = not sunk by a ship)
};

}  // namespace server
