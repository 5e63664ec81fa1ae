#pragma once
// A small sea for the server's combat and computer captains: the ship list, its own land, and the
// same order of work as the game's fixed step (captains think, every ship moves, combat runs).
#include <cstdint>
#include <vector>

#include "game/table_rows.h"
#include "net/wire.h"
#include "server/sim/bots.h"
#include "server/sim/combat.h"
#include "ships/motion.h"
#include "world/land.h"

namespace seatest {

inline MotionClass ClassOf(int cls) {
    const TableRows::Ship& r = TableRows::ShipOf(cls);
    return {r.maxSpeed, r.accel, r.decel, r.maxTurnRate, r.radius};
}

inline server::SimShip MakeShip(uint32_t id, int cls, float x, float y, float heading, int cannon = 0) {
    server::SimShip s;
    s.id = id;
    s.cls = cls;
    s.x = x;
    s.y = y;
    s.heading = heading;
    s.maxHp = s.hp = server::Combat::ClassHp(cls);
    s.cannon = cannon;
    s.gunsPort = s.gunsStarboard = TableRows::ShipOf(cls).gunsPerSide;
    return s;
}

inline Land::Island Round(float cx, float cy, float r, int portId = 0, float bayAngle = 0) {
    Land::Island is;
    is.portId = portId;
    is.cx = cx;
    is.cy = cy;
    is.radius = r;
    is.blobs.push_back({cx, cy, r});
    if (portId != 0) {
        // The harbour a little inside the shore, its bay opening along bayAngle.
        is.bayAngle = bayAngle;
        is.bayHalfWidth = 0.25f;
        is.portX = cx + 0.3f * r * std::cos(bayAngle);
        is.portY = cy + 0.3f * r * std::sin(bayAngle);
    }
    return is;
}

struct Sea {
    Land land;  // open water unless a test puts islands in it
    std::vector<server::SimShip> ships;
    server::Combat combat{7};
    server::CombatOut out;                         // of the last step
    std::vector<std::vector<uint8_t>> heard;       // every message to all so far, in the game's order
    std::vector<server::CombatOut::ToOwner> mail;  // every owner's message so far
    std::vector<server::CombatOut::Sunk> sunk;     // every sinking so far
    server::Bots* bots = nullptr;
    float time = 0;

    server::SimShip* Find(uint32_t id) {
        for (auto& s : ships)
            if (s.id == id) return &s;
        return nullptr;
    }

    void Step(float dt = 0.02f) {
        if (bots) bots->Think(ships, dt);
        MotionWorld world;
        world.land = &land;
        for (auto& s : ships) {
            if (s.sinking || s.dockedAt >= 0) continue;
            if (s.waypoint)
                Motion::Autopilot(s.x, s.y, s.heading, s.speed, s.targetX, s.targetY, s.throttle, s.rudder);
            Motion::Step(s.x, s.y, s.heading, s.speed, s.throttle, s.rudder, dt, ClassOf(s.cls), world);
        }
        out.Clear();
        combat.Step(ships, land, dt, out);
        for (auto& v : out.volleys) heard.push_back(v.bytes);
        server::Combat::HitsMessages(out.hits, heard);
        for (auto& k : out.sinkings) heard.push_back(k.bytes);
        for (auto& b : out.broadcast) heard.push_back(b);
        for (auto& m : out.owner) mail.push_back(m);
        for (auto& k : out.sunk) sunk.push_back(k);
        time += dt;
    }
    void Run(float seconds) {
        const int n = static_cast<int>(seconds / 0.02f + 0.5f);
        for (int i = 0; i < n; ++i) Step();
    }

    int Count(uint8_t op) const {
        int n = 0;
        for (auto& m : heard)
            if (!m.empty() && m[0] == op) ++n;
        return n;
    }
    // Volleys fired by one ship so far.
    int VolleysOf(uint32_t shooter) const {
        int n = 0;
        for (auto& m : heard)
            if (m.size() == 27 && m[0] == 3) {
                size_t at = 5;
                if (Wire::U32(Packet(m), at) == shooter) ++n;
            }
        return n;
    }
};

}  // namespace seatest
