#pragma once
// The computer captains: merchants that sail from port to port round the islands, patrols that
// keep near their nation's ports, pirates that hunt players outside the training waters (the
// nearer those waters, the weaker), and unarmed practice targets sailing a slow round inside them,
// for a new captain's first fight. Each
// fixed step, before the ships move, Think sets every computer ship's controls (throttle, rudder,
// fire and side) from what it sees in the ship list; the motion model and Combat do the rest.
//
// Bots owns the computer ships' lives: it adds them, takes a sunk one out of the list a while after
// it went down and puts a fresh one to sea later. Deterministic for its seed.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "server/sim/sim_ship.h"

struct Land;

namespace server {

// A port of the world as the computer captains need it.
struct BotPort {
    int id = 0;
    float x = 0, y = 0;  // where ships sail to (the harbour), game units
    int nation = 0;
};

class Bots {
  public:
    // The roles are the rows of the client's role names; a target's row (4) shows no role word,
    // its name says what it is.
    enum Role { Merchant = 0, Patrol = 1, Pirate = 3, Target = 4 };

    static constexpr uint32_t FirstId = 1'000'000;  // computer ships' ids start here
    static constexpr int PirateNation = 7;          // pirates fly no nation's colours
    static constexpr int BlackFlagNation =
        5;  // a captain under the black flag: the pirates' own, the patrols' prey
    static constexpr float HuntRange = 1800;    // a pirate sees players this far
    static constexpr float GuardRange = 1400;   // a patrol goes for pirates this near
    static constexpr float FleeBelow = 0.3f;    // share of hull points left that sends a ship away
    static constexpr float RemoveAfter = 6;     // seconds a sunk computer ship stays in the list
    static constexpr float ReplaceAfter = 40;   // seconds until a sunk one is replaced
    static constexpr float PatrolRadius = 900;  // a patrol's circle round its port
    static constexpr float ArriveAt = 70;       // a waypoint counts as reached this near
    static constexpr float HarbourAt = 160;     // a merchant has made port this near
    // Practice targets: a slow round off the harbour of the training waters, back soon after sinking.
    static constexpr int Targets = 3;                // of the computer ships, when there are that many
    static constexpr float TargetThrottle = 0.35f;   // their sail: a third of a sloop's way
    static constexpr float TargetRing = 500;         // radius of their round
    static constexpr float TargetOffshore = 700;     // its centre this far out from the harbour's bay
    static constexpr float TargetReplaceAfter = 20;  // seconds until a sunk target sails again
    static constexpr int TargetClass = 1;            // a brig's hull: a fair mark for a sloop's guns
    static constexpr int TargetHp = 160;             // an old hulk's: sunk in a dozen good volleys
    // Pirates by how far from the training waters they sail (from the waters' edge, game units):
    // nearer than NearWaters a sloop with the 6-pounders a new captain has, running at half its
    // hull; out to FarWaters up to a brig with 9-pounders; beyond, up to a frigate with 12-pounders.
    // A hunter keeps to the waters it was made for: it neither hunts nor roams nearer.
    static constexpr float NearWaters = 3000, FarWaters = 7000;
    static constexpr float NearFleeBelow = 0.5f;

    // What a pirate made at a place sails and how it fights.
    struct Hunter {
        int maxCls = 0;  // the strongest hull it may sail
        int cannon = 0;
        float fleeBelow = FleeBelow;  // share of hull points that sends it away
        float keepOff = 0;            // the least distance from the training waters it sails in
    };
    static Hunter HunterAt(float x, float y);
    // Distance from the edge of the training waters (negative inside).
    static float FromTrainingWaters(float x, float y);

    struct Point {
        float x = 0, y = 0;
    };

    // The captains sail the given land, which must outlive them.
    Bots(int count, uint32_t seed, const Land& land);

    // Puts `count` computer ships to sea near the ports: half merchants, a quarter patrols, a
    // quarter pirates. Pirates start outside the training waters. With no ports, nothing happens.
    void Spawn(std::vector<SimShip>& ships, const std::vector<BotPort>& ports);
    // Puts `n` practice targets on their round in the training waters, off the harbour nearest
    // their centre (after Spawn or SetPorts; without a harbour there, round the centre itself).
    void SpawnTargets(std::vector<SimShip>& ships, int n);
    // The centre of the targets' round, and the harbour it lies off (an index of the ports, or −1).
    Point TargetCentre() const;
    int TargetHome() const;
    // One computer ship of a role at a place; home is an index into the ports given to Spawn (or
    // −1). Returns its id. For scripted scenes and the replacements.
    uint32_t Add(std::vector<SimShip>& ships, int role, int cls, float x, float y, float heading, int home);

    // Before the motion of each fixed step: every computer ship's controls, and the sunk ones
    // taken out and replaced when their time has come.
    void Think(std::vector<SimShip>& ships, float dt);

    // The ports the captains sail between (Spawn sets them; scripted scenes may too).
    void SetPorts(const std::vector<BotPort>& ports) { ports_ = ports; }
    void SetWorldSize(float size) { worldSize_ = size; }
    int Count() const { return count_; }

    // Open water all along the straight line, keeping pad clear of land.
    static bool ClearLine(const Land& land, float ax, float ay, float bx, float by, float pad);
    // Waypoints from a to b round the islands in the way, b last. Straight when the line is clear.
    static std::vector<Point> Route(const Land& land, float ax, float ay, float bx, float by, float pad);
    // Where the harbour's bay meets open water (the port itself when it lies on no island's bay).
    static Point Approach(const Land& land, const BotPort& port, float pad);

  private:
    struct Brain {
        uint32_t id = 0;
        int role = Merchant;
        int home = -1, dest = -1;  // port indices
        std::vector<Point> path;
        size_t leg = 0;
        float patrolAngle = 0;
        float stuckFor = 0;
        float backFor = 0;   // seconds left of backing off a shore
        float sunkFor = -1;  // seconds since it sank or vanished; −1 afloat
        bool removed = false;
        bool engaged = false;  // fighting at broadside range rather than closing in
        float fleeBelow = FleeBelow;
        float keepOff = 0;  // a pirate's least distance from the training waters
    };

    void Steer(SimShip& s, float tx, float ty, float throttleCap);
    void FollowPath(SimShip& s, Brain& b);
    void Merchant_(SimShip& s, Brain& b, float dt);
    void Patrol_(SimShip& s, Brain& b, std::vector<SimShip>& ships, float dt);
    void Pirate_(SimShip& s, Brain& b, std::vector<SimShip>& ships, float dt);
    void Target_(SimShip& s, Brain& b);
    bool TargetPlace(float radius, Point& at);
    void Flee(SimShip& s, Brain& b, std::vector<SimShip>& ships);
    // Broadside at a target: turn it to bear, keep the distance, fire when it will tell.
    void Engage(SimShip& s, Brain& b, const SimShip& target);
    void PlanTo(SimShip& s, Brain& b, Point to);
    bool SpawnPlace(int role, int home, float radius, Point& at);
    void Replace(std::vector<SimShip>& ships, Brain& b);
    float Rand();  // [0, 1)
    int PickPort(int role, int avoid);

    int count_;
    uint32_t rng_;
    const Land* land_;
    uint32_t nextId_ = FirstId;
    float worldSize_ = 25000;
    std::vector<BotPort> ports_;
    std::vector<Brain> brains_;
};

}  // namespace server
