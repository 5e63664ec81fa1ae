#pragma once
// A duel in the server's own simulation, for weighing the computer captains against a new captain:
// a captain's sloop just out of the training waters meets the pirate the sea puts there, and is
// sailed by a script until one of them sinks, the pirate breaks off out of gun range, or time is up.
// The captain's ship is a player's (its balls and hits count as a player's); the pirate is the
// computer captains' own, thinking as at sea. Deterministic for its seed.
#include <cstdint>

#include "server/sim/sim_ship.h"

namespace server {

struct Duel {
    enum class Script {
        Broadside,  // the tutorial's advice: bring a side to bear at broadside range, fire when it bears
        Still,      // lies still with the fire key held: every ready side fires wherever it points
    };
    enum class Outcome { Sunk, DroveOff, Lost, Undecided };
    struct Result {
        Outcome outcome = Outcome::Undecided;
        float seconds = 0;
        int captainHp = 0, pirateHp = 0;
        int pirateCls = 0;
        float captainShare = 1;  // of the captain's hull points, left at the end
        bool Won() const { return outcome == Outcome::Sunk || outcome == Outcome::DroveOff; }
    };

    static constexpr float MaxSeconds = 180;

    static Result Run(Script script, uint32_t seed, float maxSeconds = MaxSeconds);
    // The captain's controls for this step against the enemy (throttle, rudder, fire, side).
    static void Steer(Script script, SimShip& me, const SimShip& enemy);
};

}  // namespace server
