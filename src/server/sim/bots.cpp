// The computer captains: routes round land, patrol circles, the pirates' hunt, broadsides, flight.
#include "server/sim/bots.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "game/rules.h"
#include "game/table_rows.h"
#include "server/sim/combat.h"
#include "ships/motion.h"
#include "ships/mulberry32.h"
#include "world/land.h"

namespace server {

namespace {

constexpr float Pi = std::numbers::pi_v<float>;
constexpr float Sample = 20;      // spacing of the land checks along a line, game units
constexpr float ShoreGap = 45;    // how far the routes keep off the shore beyond the hull
constexpr float StuckSpeed = 3;   // below this a ship that wants to sail counts as stuck
constexpr float StuckTime = 8;    // seconds of that before it backs off and plans afresh
constexpr float BackTime = 4;     // seconds it sails astern off the shore
constexpr float FleeLook = 2500;  // a hurt ship runs from threats this near
constexpr float FleeLeg = 600;    // and heads this far away before looking again

float Dist(float ax, float ay, float bx, float by) {
    return std::hypot(bx - ax, by - ay);
}

bool AtSea(const SimShip& s) {
    return !s.sinking && s.dockedAt < 0;
}

// How far a computer ship plans to keep its hull off the shore: room for the corners it cuts.
float Pad(const SimShip& s) {
    return TableRows::ShipOf(s.cls).radius + 25;
}

// The island whose land holds the point (with pad), if any.
const Land::Island* IslandAt(const Land& land, float x, float y, float pad) {
    for (const Land::Island& island : land.islands) {
        const float reach = island.radius + pad;
        if (Dist(x, y, island.cx, island.cy) > reach) continue;
        for (const Land::Blob& b : island.blobs)
            if (Dist(x, y, b.x, b.y) < b.r + pad) return &island;
    }
    return nullptr;
}

}  // namespace

Bots::Bots(int count, uint32_t seed, const Land& land)
    : count_(std::max(0, count)), rng_(seed), land_(&land) {}

float Bots::Rand() {
    Mulberry32 m(rng_);
    const float r = m.Next();
    rng_ = m.a;
    return r;
}

// ---- land ------------------------------------------------------------------------------------------

bool Bots::ClearLine(const Land& land, float ax, float ay, float bx, float by, float pad) {
    // Only the islands whose reach the line passes matter; most lines pass none.
    const float dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    std::array<const Land::Island*, 16> near{};
    size_t count = 0;
    bool many = false;
    for (const Land::Island& island : land.islands) {
        const float t =
            len2 > 0 ? std::clamp(((island.cx - ax) * dx + (island.cy - ay) * dy) / len2, 0.0f, 1.0f) : 0;
        const float reach = island.radius + pad + Sample;
        if (Dist(ax + dx * t, ay + dy * t, island.cx, island.cy) > reach) continue;
        if (count < near.size())
            near[count++] = &island;
        else
            many = true;
    }
    if (count == 0) return true;
    const int n = std::max(1, static_cast<int>(std::ceil(std::sqrt(len2) / Sample)));
    for (int i = 1; i <= n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n);
        const float x = ax + dx * t, y = ay + dy * t;
        bool close = many;
        for (size_t k = 0; k < count && !close; ++k)
            close = Dist(x, y, near[k]->cx, near[k]->cy) <= near[k]->radius + pad;
        if (close && land.IsLand(x, y, pad)) return false;
    }
    return true;
}

std::vector<Bots::Point> Bots::Route(const Land& land, float ax, float ay, float bx, float by, float pad) {
    std::vector<Point> out;
    Point cur{ax, ay};
    // A start too near the shore sees no line clear: first straight out from the nearest land.
    if (land.IsLand(ax, ay, pad)) {
        const Land::Blob* worst = nullptr;
        float depth = 0;
        for (const Land::Island& island : land.islands)
            for (const Land::Blob& b : island.blobs) {
                const float in = b.r + pad - Dist(ax, ay, b.x, b.y);
                if (in > depth) {
                    depth = in;
                    worst = &b;
                }
            }
        if (worst) {
            const float away = std::atan2(ay - worst->y, ax - worst->x);
            for (int k = 0; k < 7; ++k) {
                const float a = away + (k % 2 ? 1.0f : -1.0f) * static_cast<float>((k + 1) / 2) * 0.5f;
                const float r = worst->r + pad + ShoreGap;
                const Point p{worst->x + r * std::cos(a), worst->y + r * std::sin(a)};
                if (land.IsLand(p.x, p.y, pad)) continue;
                out.push_back(p);
                cur = p;
                break;
            }
        }
    }
    // Round one island at a time: from the points of a ring just off its shore, the one seen from
    // here that leaves the shortest way on. The ring's points only get nearer to b going round it.
    for (int turn = 0; turn < 32; ++turn) {
        if (ClearLine(land, cur.x, cur.y, bx, by, pad)) break;
        const Land::Island* block = nullptr;
        const float len = Dist(cur.x, cur.y, bx, by);
        const int n = std::max(1, static_cast<int>(std::ceil(len / Sample)));
        for (int i = 1; i <= n && !block; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(n);
            const float px = cur.x + (bx - cur.x) * t, py = cur.y + (by - cur.y) * t;
            if (land.IsLand(px, py, pad)) block = IslandAt(land, px, py, pad);
        }
        if (!block) break;
        const float here = Dist(cur.x, cur.y, bx, by);
        bool found = false;
        Point best{};
        float bestCost = 0;
        for (float ring = block->radius + pad + ShoreGap; !found && ring < block->radius * 3 + pad + 400;
             ring *= 1.4f) {
            for (int k = 0; k < 36; ++k) {
                const float a = static_cast<float>(k) * (2 * Pi / 36);
                const Point p{block->cx + ring * std::cos(a), block->cy + ring * std::sin(a)};
                const float left = Dist(p.x, p.y, bx, by);
                if (left >= here - 1) continue;  // no way back
                if (land.IsLand(p.x, p.y, pad) || !ClearLine(land, cur.x, cur.y, p.x, p.y, pad)) continue;
                const float cost = Dist(cur.x, cur.y, p.x, p.y) + left;
                if (!found || cost < bestCost) {
                    found = true;
                    best = p;
                    bestCost = cost;
                }
            }
        }
        if (!found) break;  // the shore will slide the ship along; better than standing still
        out.push_back(best);
        cur = best;
    }
    out.push_back({bx, by});
    return out;
}

Bots::Point Bots::Approach(const Land& land, const BotPort& port, float pad) {
    for (const Land::Island& island : land.islands) {
        if (island.portId != port.id || (island.portX == 0 && island.portY == 0)) continue;
        const float c = std::cos(island.bayAngle), s = std::sin(island.bayAngle);
        const float clear = island.radius + pad + ShoreGap;
        for (float d = 0; d < land.bayLength * 3; d += Sample) {
            const Point p{island.portX + c * d, island.portY + s * d};
            if (Dist(p.x, p.y, island.cx, island.cy) >= clear && !land.IsLand(p.x, p.y, pad)) return p;
        }
    }
    return {port.x, port.y};
}

// ---- spawning --------------------------------------------------------------------------------------

float Bots::FromTrainingWaters(float x, float y) {
    return Dist(x, y, Motion::SafeCenterX, Motion::SafeCenterY) - Motion::SafeRadius;
}

Bots::Hunter Bots::HunterAt(float x, float y) {
    const float d = FromTrainingWaters(x, y);
    if (d < NearWaters) return {0, 0, NearFleeBelow, 0};
    if (d < FarWaters) return {1, 1, FleeBelow, NearWaters};
    return {2, 2, FleeBelow, FarWaters};
}

int Bots::PickPort(int role, int avoid) {
    if (ports_.empty()) return -1;
    const int n = static_cast<int>(ports_.size());
    for (int tries = 0; tries < 16; ++tries) {
        const int i = std::min(n - 1, static_cast<int>(Rand() * static_cast<float>(n)));
        if (i == avoid && n > 1) continue;
        if (role == Pirate) {
            const Point a = Approach(*land_, ports_[static_cast<size_t>(i)], 40);
            if (Motion::InSafeWaters(a.x, a.y) && tries < 15) continue;
        }
        return i;
    }
    return avoid >= 0 && n > 1 ? (avoid + 1) % n : 0;
}

bool Bots::SpawnPlace(int role, int home, float radius, Point& at) {
    if (home < 0 || home >= static_cast<int>(ports_.size())) return false;
    const Point base = Approach(*land_, ports_[static_cast<size_t>(home)], radius + 10);
    for (int tries = 0; tries < 60; ++tries) {
        const float a = Rand() * 2 * Pi, d = 100 + Rand() * 900;
        const Point p{base.x + d * std::cos(a), base.y + d * std::sin(a)};
        if (p.x < 200 || p.y < 200 || p.x > worldSize_ - 200 || p.y > worldSize_ - 200) continue;
        if (land_->IsLand(p.x, p.y, radius + 30)) continue;
        if (role == Pirate && Motion::InSafeWaters(p.x, p.y)) continue;
        at = p;
        return true;
    }
    return false;
}

uint32_t Bots::Add(std::vector<SimShip>& ships, int role, int cls, float x, float y, float heading,
                   int home) {
    const TableRows::Ship& row = TableRows::ShipOf(cls);
    SimShip s;
    s.id = nextId_++;
    s.bot = true;
    s.role = role;
    s.cls = std::clamp(cls, 0, static_cast<int>(TableRows::Ships.size()) - 1);
    s.nation = role == Pirate || home < 0 || home >= static_cast<int>(ports_.size())
                   ? PirateNation
                   : ports_[static_cast<size_t>(home)].nation;
    s.x = x;
    s.y = y;
    s.heading = Motion::NormAngle(heading);
    s.maxHp = s.hp = role == Target ? TargetHp : Combat::ClassHp(s.cls);
    s.cannon = role == Patrol ? 2 : 0;
    s.gunsPort = s.gunsStarboard = role == Target ? 0 : row.gunsPerSide;  // a target never answers

    Brain b;
    b.id = s.id;
    b.role = role;
    b.home = home;
    b.patrolAngle = Rand() * 2 * Pi;
    if (role == Pirate) {
        const Hunter h = HunterAt(x, y);
        s.cannon = h.cannon;
        b.fleeBelow = h.fleeBelow;
        b.keepOff = h.keepOff;
    }
    if (role == Target) {
        // Round the ring the way it is already heading.
        const Point c = TargetCentre();
        b.patrolAngle = std::atan2(y - c.y, x - c.x);
    }
    ships.push_back(s);
    if (role == Merchant && !ports_.empty()) {
        b.dest = PickPort(role, home);
        PlanTo(ships.back(), b, {});
    }
    brains_.push_back(std::move(b));
    return s.id;
}

void Bots::Spawn(std::vector<SimShip>& ships, const std::vector<BotPort>& ports) {
    ports_ = ports;
    if (ports_.empty()) return;
    for (int i = 0; i < count_; ++i) {
        const int role = i % 4 < 2 ? Merchant : i % 4 == 2 ? Patrol : Pirate;
        int cls = role == Merchant ? (Rand() < 0.6f ? 4 : 1) : role == Patrol ? (Rand() < 0.5f ? 2 : 1) : 2;
        const int home = PickPort(role, -1);
        Point at;
        if (!SpawnPlace(role, home, TableRows::ShipOf(cls).radius, at)) continue;
        // A pirate's hull follows from where it sails: the strongest there, or one weaker.
        if (role == Pirate) {
            const int most = HunterAt(at.x, at.y).maxCls;
            cls = most > 0 && Rand() < 0.5f ? most - 1 : most;
        }
        Add(ships, role, cls, at.x, at.y, Rand() * 2 * Pi, home);
    }
}

int Bots::TargetHome() const {
    int best = -1;
    float bestD = 0;
    for (size_t i = 0; i < ports_.size(); ++i) {
        const BotPort& p = ports_[i];
        const float d = Dist(p.x, p.y, Motion::SafeCenterX, Motion::SafeCenterY);
        if (Motion::InSafeWaters(p.x, p.y) && (best < 0 || d < bestD)) {
            best = static_cast<int>(i);
            bestD = d;
        }
    }
    return best;
}

Bots::Point Bots::TargetCentre() const {
    const Point centre{Motion::SafeCenterX, Motion::SafeCenterY};
    // Out from the bay of the harbour nearest the centre, when it lies in the training waters.
    const int at = TargetHome();
    if (at < 0) return centre;
    const BotPort* home = &ports_[static_cast<size_t>(at)];
    const Point mouth = Approach(*land_, *home, 40);
    float dx = mouth.x - home->x, dy = mouth.y - home->y;
    float len = std::hypot(dx, dy);
    if (len < 1) {
        dx = centre.x - home->x;
        dy = centre.y - home->y;
        len = std::hypot(dx, dy);
    }
    if (len < 1) return centre;
    const Point c{mouth.x + dx / len * TargetOffshore, mouth.y + dy / len * TargetOffshore};
    // The whole round inside the waters, or round their centre.
    return FromTrainingWaters(c.x, c.y) <= -(TargetRing + 150) ? c : centre;
}

bool Bots::TargetPlace(float radius, Point& at) {
    const Point c = TargetCentre();
    const float start = Rand() * 2 * Pi;
    for (int k = 0; k < 24; ++k) {
        const float a = start + static_cast<float>(k) * (2 * Pi / 24);
        const Point p{c.x + TargetRing * std::cos(a), c.y + TargetRing * std::sin(a)};
        if (land_->IsLand(p.x, p.y, radius + ShoreGap) || !Motion::InSafeWaters(p.x, p.y)) continue;
        at = p;
        return true;
    }
    return false;
}

void Bots::SpawnTargets(std::vector<SimShip>& ships, int n) {
    const float radius = TableRows::ShipOf(TargetClass).radius;
    for (int i = 0; i < n; ++i) {
        Point at;
        if (!TargetPlace(radius, at)) return;
        const Point c = TargetCentre();
        // Heading along the round, so it sails off at once.
        Add(ships, Target, TargetClass, at.x, at.y, std::atan2(at.y - c.y, at.x - c.x) + Pi / 2,
            TargetHome());
    }
}

void Bots::Replace(std::vector<SimShip>& ships, Brain& dead) {
    const int role = dead.role;
    int cls = role == Merchant ? 4 : role == Patrol ? 2 : role == Target ? TargetClass : 2;
    const int home = role == Target ? TargetHome() : PickPort(role, -1);
    Point at;
    // Not placed: try again next step.
    if (role == Target ? !TargetPlace(TableRows::ShipOf(cls).radius, at)
                       : !SpawnPlace(role, home, TableRows::ShipOf(cls).radius, at))
        return;
    if (role == Pirate) cls = HunterAt(at.x, at.y).maxCls;
    dead.removed = true;
    dead.sunkFor = -2;  // marks the old brain for removal
    const Point c = TargetCentre();
    const float heading = role == Target ? std::atan2(at.y - c.y, at.x - c.x) + Pi / 2 : Rand() * 2 * Pi;
    Add(ships, role, cls, at.x, at.y, heading, home);
}

// ---- steering --------------------------------------------------------------------------------------

void Bots::Steer(SimShip& s, float tx, float ty, float throttleCap) {
    float throttle = 0, rudder = 0;
    Motion::Autopilot(s.x, s.y, s.heading, s.speed, tx, ty, throttle, rudder);
    s.waypoint = false;
    s.throttle = std::min(throttle, throttleCap);
    s.rudder = rudder;
}

void Bots::PlanTo(SimShip& s, Brain& b, Point to) {
    const float pad = Pad(s);
    b.path.clear();
    b.leg = 0;
    b.stuckFor = 0;
    Point from{s.x, s.y};
    if (b.role == Merchant) {
        if (b.dest < 0) return;
        const BotPort& dest = ports_[static_cast<size_t>(b.dest)];
        // Out of the home bay by its mouth first, when the ship lies in it.
        if (b.home >= 0) {
            const BotPort& home = ports_[static_cast<size_t>(b.home)];
            const Point out = Approach(*land_, home, pad);
            if (Dist(s.x, s.y, home.x, home.y) < land_->bayLength &&
                ClearLine(*land_, s.x, s.y, out.x, out.y, pad)) {
                b.path.push_back(out);
                from = out;
            }
        }
        const Point in = Approach(*land_, dest, pad);
        for (const Point& p : Route(*land_, from.x, from.y, in.x, in.y, pad)) b.path.push_back(p);
        b.path.push_back({dest.x, dest.y});
        return;
    }
    b.path = Route(*land_, from.x, from.y, to.x, to.y, pad);
}

void Bots::FollowPath(SimShip& s, Brain& b) {
    while (b.leg < b.path.size() && b.leg + 1 < b.path.size() &&
           Dist(s.x, s.y, b.path[b.leg].x, b.path[b.leg].y) < ArriveAt)
        ++b.leg;
    if (b.leg >= b.path.size()) {
        s.throttle = 0;
        s.rudder = 0;
        return;
    }
    const Point& p = b.path[b.leg];
    Steer(s, p.x, p.y, 1);
    // Between waypoints the ship keeps its way; it slows only for the last one.
    if (b.leg + 1 < b.path.size()) s.throttle = std::max(s.throttle, 0.6f);
}

// ---- roles -----------------------------------------------------------------------------------------

void Bots::Merchant_(SimShip& s, Brain& b, float) {
    // A sea of one harbour has nowhere to trade: the merchant lies to.
    if (b.dest < 0 || b.dest == b.home) {
        s.throttle = 0;
        s.rudder = 0;
        return;
    }
    const BotPort& dest = ports_[static_cast<size_t>(b.dest)];
    if (Dist(s.x, s.y, dest.x, dest.y) < HarbourAt) {
        b.home = b.dest;
        b.dest = PickPort(Merchant, b.home);
        PlanTo(s, b, {});
    }
    FollowPath(s, b);
}

void Bots::Patrol_(SimShip& s, Brain& b, std::vector<SimShip>& ships, float) {
    // Pirates near the patrol are its business.
    const SimShip* foe = nullptr;
    float best = GuardRange;
    for (const SimShip& o : ships) {
        const bool pirate = o.bot ? o.role == Pirate : o.nation == BlackFlagNation;
        if (o.id == s.id || !AtSea(o) || !pirate) continue;
        const float d = Dist(s.x, s.y, o.x, o.y);
        if (d < best && ClearLine(*land_, s.x, s.y, o.x, o.y, 0)) {
            best = d;
            foe = &o;
        }
    }
    if (foe) {
        b.path.clear();
        Engage(s, b, *foe);
        return;
    }
    if (b.leg >= b.path.size() ||
        (b.leg + 1 == b.path.size() && Dist(s.x, s.y, b.path.back().x, b.path.back().y) < ArriveAt)) {
        const Point centre =
            b.home >= 0 ? Approach(*land_, ports_[static_cast<size_t>(b.home)], Pad(s)) : Point{s.x, s.y};
        for (int tries = 0; tries < 12; ++tries) {
            b.patrolAngle = Motion::NormAngle(b.patrolAngle + 0.7f);
            const Point p{centre.x + PatrolRadius * std::cos(b.patrolAngle),
                          centre.y + PatrolRadius * std::sin(b.patrolAngle)};
            if (land_->IsLand(p.x, p.y, Pad(s) + ShoreGap)) continue;
            PlanTo(s, b, p);
            break;
        }
    }
    FollowPath(s, b);
}

void Bots::Pirate_(SimShip& s, Brain& b, std::vector<SimShip>& ships, float) {
    // The nearest player at sea outside the training waters, in sight.
    const SimShip* prey = nullptr;
    float best = HuntRange;
    for (const SimShip& o : ships) {
        if (o.bot || o.nation == BlackFlagNation || !AtSea(o) || Motion::InSafeWaters(o.x, o.y)) continue;
        if (FromTrainingWaters(o.x, o.y) < b.keepOff) continue;  // not its waters
        const float d = Dist(s.x, s.y, o.x, o.y);
        if (d < best) {
            best = d;
            prey = &o;
        }
    }
    if (prey) {
        const float range = TableRows::CannonOf(s.cannon).range;
        if (best > range && !ClearLine(*land_, s.x, s.y, prey->x, prey->y, Pad(s))) {
            // Round the land between, planned afresh as the prey moves.
            if (b.path.empty() || b.stuckFor > StuckTime ||
                Dist(b.path.back().x, b.path.back().y, prey->x, prey->y) > 300)
                PlanTo(s, b, {prey->x, prey->y});
            FollowPath(s, b);
            return;
        }
        b.path.clear();
        Engage(s, b, *prey);
        return;
    }
    // Roam the open sea near home, outside the training waters.
    if (b.leg >= b.path.size() ||
        (b.leg + 1 == b.path.size() && Dist(s.x, s.y, b.path.back().x, b.path.back().y) < ArriveAt)) {
        const Point centre =
            b.home >= 0 ? Approach(*land_, ports_[static_cast<size_t>(b.home)], Pad(s)) : Point{s.x, s.y};
        for (int tries = 0; tries < 12; ++tries) {
            const float a = Rand() * 2 * Pi, d = 600 + Rand() * 1800;
            const Point p{centre.x + d * std::cos(a), centre.y + d * std::sin(a)};
            if (p.x < 200 || p.y < 200 || p.x > worldSize_ - 200 || p.y > worldSize_ - 200) continue;
            if (land_->IsLand(p.x, p.y, Pad(s) + ShoreGap) || Motion::InSafeWaters(p.x, p.y)) continue;
            if (FromTrainingWaters(p.x, p.y) < b.keepOff) continue;
            PlanTo(s, b, p);
            break;
        }
    }
    FollowPath(s, b);
}

void Bots::Target_(SimShip& s, Brain& b) {
    if (b.leg >= b.path.size() ||
        (b.leg + 1 == b.path.size() && Dist(s.x, s.y, b.path.back().x, b.path.back().y) < ArriveAt)) {
        const Point c = TargetCentre();
        for (int tries = 0; tries < 12; ++tries) {
            b.patrolAngle = Motion::NormAngle(b.patrolAngle + 0.5f);
            const Point p{c.x + TargetRing * std::cos(b.patrolAngle),
                          c.y + TargetRing * std::sin(b.patrolAngle)};
            if (land_->IsLand(p.x, p.y, Pad(s) + ShoreGap) || !Motion::InSafeWaters(p.x, p.y)) continue;
            PlanTo(s, b, p);
            break;
        }
    }
    FollowPath(s, b);
    s.throttle = std::min(s.throttle, TargetThrottle);
}

void Bots::Engage(SimShip& s, Brain& b, const SimShip& t) {
    const TableRows::Cannon& gun = TableRows::CannonOf(s.cannon);
    const float d = Dist(s.x, s.y, t.x, t.y);
    // Closing in until well inside the range, fighting until well outside it: no dithering at one
    // distance between the two.
    if (d < gun.range * 0.8f) b.engaged = true;
    if (d > gun.range * 1.1f) b.engaged = false;
    if (!b.engaged) {
        // Close in, aiming a little ahead of where it sails.
        const float lead = std::min(d / std::max(1.0f, std::fabs(s.speed) + 1), 6.0f);
        Steer(s, t.x + std::cos(t.heading) * t.speed * lead, t.y + std::sin(t.heading) * t.speed * lead, 1);
        s.throttle = 1;
        return;
    }
    // The broadside that needs the smaller turn, a ready one first.
    const float bearing = std::atan2(t.y - s.y, t.x - s.x);
    const float turnStar = Motion::ShortestTurn(s.heading, bearing - Pi / 2);
    const float turnPort = Motion::ShortestTurn(s.heading, bearing + Pi / 2);
    const bool portOk = s.gunsPort > 0, starOk = s.gunsStarboard > 0;
    const bool portReady = portOk && s.reloadPortMs <= 0, starReady = starOk && s.reloadStarboardMs <= 0;
    int side;
    if (portReady != starReady)
        side = portReady ? 1 : 2;
    else if (portOk != starOk)
        side = portOk ? 1 : 2;
    else
        side = std::fabs(turnPort) <= std::fabs(turnStar) ? 1 : 2;
    // Hold about 60 % of the range: nearer, turn the bow away; farther, towards.
    // With the side ready and in reach, swing the broadside full on for the shot.
    const bool sideReady = side == 1 ? portReady : starReady;
    const float swing = sideReady ? 0.15f : 1.0f;
    const float keep = std::clamp((d - gun.range * 0.6f) / gun.range * 3.0f, -swing, swing);
    float want = side == 2 ? bearing - Pi / 2 + keep : bearing + Pi / 2 - keep;
    bool overtaking = false;
    // A ship under way ahead of the beam is overtaken on a course beside its own, so that it falls
    // onto the beam; turning the beam on it would only let it run.
    {
        const float ahead = (t.x - s.x) * std::cos(s.heading) + (t.y - s.y) * std::sin(s.heading);
        const float rowHalf = TableRows::ShipOf(t.cls).length / 2;
        if (t.speed > 5 && ahead > rowHalf + gun.span &&
            std::fabs(Motion::ShortestTurn(t.heading, s.heading)) < 1.2f) {
            const float towards = side == 2 ? 1.0f : -1.0f;  // the target lies on this hand
            want = t.heading + towards * std::clamp(keep, -0.4f, 0.4f);
            overtaking = true;
        }
    }
    s.waypoint = false;
    s.rudder = std::clamp(2.2f * Motion::ShortestTurn(s.heading, want), -1.0f, 1.0f);
    s.throttle = overtaking || d > gun.range * 0.7f ? 1.0f : 0.7f;

    // Fire a ready side when its balls will cross the hull where the target will be.
    const float flight = d / std::max(1.0f, gun.ballSpeed);
    const float px = t.x + std::cos(t.heading) * t.speed * flight - s.x;
    const float py = t.y + std::sin(t.heading) * t.speed * flight - s.y;
    const float ch = std::cos(s.heading), sh = std::sin(s.heading);
    const float along = px * ch + py * sh, across = -px * sh + py * ch;  // across > 0: starboard
    const TableRows::Ship& row = TableRows::ShipOf(t.cls);
    const float rel = t.heading - s.heading;
    const float half = 0.5f * (row.length * std::fabs(std::cos(rel)) + row.beam * std::fabs(std::sin(rel)));
    const float reach = std::hypot(px, py);
    const bool inArc = std::atan2(std::fabs(along), std::fabs(across)) <= Rules::BroadsideArc;
    // The middle of the battery crosses the hull, not just its end guns.
    const bool tells = std::fabs(along) <= 0.7f * std::max(half, gun.span);
    if (reach <= gun.range * 0.97f && inArc && tells && ClearLine(*land_, s.x, s.y, t.x, t.y, 0)) {
        const int at = across > 0 ? 2 : 1;
        if ((at == 1 && portReady) || (at == 2 && starReady)) {
            s.fire = true;
            s.fireSide = at;
        }
    }
}

void Bots::Flee(SimShip& s, Brain& b, std::vector<SimShip>& ships) {
    const SimShip* threat = nullptr;
    float best = FleeLook;
    for (const SimShip& o : ships) {
        if (o.id == s.id || !AtSea(o)) continue;
        const bool hostile = s.role == Pirate ? ((!o.bot && o.nation != BlackFlagNation) || o.role == Patrol)
                                              : ((o.bot && o.role == Pirate) || (!o.bot && o.combatFor > 0));
        if (!hostile) continue;
        const float d = Dist(s.x, s.y, o.x, o.y);
        if (d < best) {
            best = d;
            threat = &o;
        }
    }
    if (!threat) {
        // Nothing to run from: merchants sail on; the others make for home.
        if (s.role == Merchant) {
            FollowPath(s, b);
            return;
        }
        if (b.home >= 0 && b.path.empty())
            PlanTo(s, b, Approach(*land_, ports_[static_cast<size_t>(b.home)], Pad(s)));
        FollowPath(s, b);
        return;
    }
    b.path.clear();
    const float away = std::atan2(s.y - threat->y, s.x - threat->x);
    const float pad = Pad(s);
    Point go{s.x + FleeLeg * std::cos(away), s.y + FleeLeg * std::sin(away)};
    for (int k = 0; k <= 8; ++k) {
        const float a = away + (k % 2 ? 1.0f : -1.0f) * static_cast<float>((k + 1) / 2) * 0.35f;
        const Point p{s.x + FleeLeg * std::cos(a), s.y + FleeLeg * std::sin(a)};
        if (p.x < 100 || p.y < 100 || p.x > worldSize_ - 100 || p.y > worldSize_ - 100) continue;
        if (!ClearLine(*land_, s.x, s.y, p.x, p.y, pad)) continue;
        go = p;
        break;
    }
    Steer(s, go.x, go.y, 1);
    s.throttle = 1;
}

// ---- every step ------------------------------------------------------------------------------------

void Bots::Think(std::vector<SimShip>& ships, float dt) {
    std::vector<uint32_t> takeOut;
    const size_t brains = brains_.size();  // replacements added below think from the next step
    for (size_t k = 0; k < brains; ++k) {
        Brain& b = brains_[k];
        if (b.sunkFor == -2) continue;
        SimShip* s = nullptr;
        for (SimShip& o : ships)
            if (o.id == b.id) {
                s = &o;
                break;
            }
        if (!s || s->sinking) {
            if (b.sunkFor < 0) b.sunkFor = 0;
            b.sunkFor += dt;
            if (s) {
                s->fire = false;
                s->throttle = 0;
                s->rudder = 0;
                if (b.sunkFor >= RemoveAfter) takeOut.push_back(b.id);
            }
            if (b.sunkFor >= (b.role == Target ? TargetReplaceAfter : ReplaceAfter))
                Replace(ships, brains_[k]);
            continue;
        }
        s->fire = false;
        s->fireSide = 0;
        if (s->dockedAt >= 0) continue;
        b.stuckFor = std::fabs(s->speed) < StuckSpeed && s->throttle > 0.2f ? b.stuckFor + dt : 0;
        if (b.stuckFor > StuckTime) {
            // Caught on a shore, too slow to turn off it: back away, then plan afresh from there.
            b.stuckFor = 0;
            b.backFor = BackTime;
        }
        if (b.backFor > 0) {
            b.backFor -= dt;
            s->waypoint = false;
            s->throttle = Motion::MinThrottle;
            s->rudder = 0;
            if (b.backFor <= 0) {
                b.engaged = false;
                if (b.role == Merchant)
                    PlanTo(*s, b, {});
                else
                    b.path.clear();
            }
            continue;
        }
        // A target sails its round whatever it takes.
        if (b.role != Target && s->maxHp > 0 &&
            static_cast<float>(s->hp) < b.fleeBelow * static_cast<float>(s->maxHp)) {
            Flee(*s, b, ships);
            continue;
        }
        switch (b.role) {
            case Merchant:
                Merchant_(*s, b, dt);
                break;
            case Patrol:
                Patrol_(*s, b, ships, dt);
                break;
            case Target:
                Target_(*s, b);
                break;
            default:
                Pirate_(*s, b, ships, dt);
                break;
        }
    }
    std::erase_if(brains_, [](const Brain& b) { return b.sunkFor == -2; });
    if (!takeOut.empty())
        std::erase_if(ships, [&](const SimShip& s) {
            return s.bot && std::find(takeOut.begin(), takeOut.end(), s.id) != takeOut.end();
        });
}

}  // namespace server
