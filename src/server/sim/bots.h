#pragma once
// The computer captains: merchants that sail from port to port round the islands, patrols that
// keep near their nation's ports and pirates that hunt players outside the training waters. Each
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
    enum Role { Merchant = 0, Patrol = 1, Pirate = 3 };

    static constexpr uint32_t FirstId = 1'000'000;  // computer ships' ids start here
    static constexpr int PirateNation = 7;          // pirates fly no nation's colours
    static constexpr float HuntRange = 1800;        // a pirate sees players this far
    static constexpr float GuardRange = 1400;       // a patrol goes for pirates this near
    static constexpr float FleeBelow = 0.3f;        // share of hull points left that sends a ship away
    static constexpr float RemoveAfter = 6;         // seconds a sunk computer ship stays in the list
    static constexpr float ReplaceAfter = 40;       // seconds until a sunk one is replaced
    static constexpr float PatrolRadius = 900;      // a patrol's circle round its port
    static constexpr float ArriveAt = 70;           // a waypoint counts as reached this near
    static constexpr float HarbourAt = 160;         // a merchant has made port this near

    struct Point {
        float x = 0, y = 0;
    };

    // The captains sail the given land, which must outlive them.
    Bots(int count, uint32_t seed, const Land& land);

    // Puts `count` computer ships to sea near the ports: half merchants, a quarter patrols, a
    // quarter pirates. Pirates start outside the training waters. With no ports, nothing happens.
    void Spawn(std::vector<SimShip>& ships, const std::vector<BotPort>& ports);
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
    };

    void Steer(SimShip& s, float tx, float ty, float throttleCap);
    void FollowPath(SimShip& s, Brain& b);
    void Merchant_(SimShip& s, Brain& b, float dt);
    void Patrol_(SimShip& s, Brain& b, std::vector<SimShip>& ships, float dt);
    void Pirate_(SimShip& s, Brain& b, std::vector<SimShip>& ships, float dt);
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
