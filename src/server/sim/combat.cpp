// Combat on the server: firing, ball flight against hulls and land, damage, sinking, wrecks.
#include "server/sim/combat.h"

#include "server/sim/bots.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <span>

#include "game/table_rows.h"
#include "net/protocol.h"
#include "net/wire.h"
#include "ships/broadside.h"
#include "ships/motion.h"
#include "ships/mulberry32.h"
#include "world/land.h"

namespace server {

namespace {

constexpr float Pi = std::numbers::pi_v<float>;
constexpr float SubStep = 4;  // longest piece of a ball's path tested at once, game units

// Hull points by class: Шлюп, Бриг, Фрегат, Галеон, Флейт, Линейный корабль.
constexpr std::array<int, 6> ClassHps = {220, 420, 700, 1000, 520, 1600};
// Per cannon type: the hull points one ball takes and the reload time of a broadside.
constexpr std::array<int, 7> Damages = {10, 14, 18, 30, 24, 30, 38};
constexpr std::array<int, 7> Reloads = {4000, 4800, 5600, 9000, 6500, 7500, 8500};

// An index outside the table takes the nearest end: class −1 reads entry 0, class 9 of six reads
// the last.
template <size_t N>
int Clamped(const std::array<int, N>& a, int i) {
    return a[static_cast<size_t>(std::clamp(i, 0, static_cast<int>(N) - 1))];
}

void PutReload(const SimShip& s, CombatOut& out) {
    PacketWriter w(S2C_Reload);
    w.U16(static_cast<uint32_t>(std::clamp(s.reloadPortMs, 0, 65535)));
    w.U16(static_cast<uint32_t>(std::clamp(s.reloadStarboardMs, 0, 65535)));
    out.owner.push_back({s.id, w.Take()});
}

// Decides both who may fire and who may be hit. dockedAt holds a port id, or a negative number at
// sea.
bool AtSea(const SimShip& s) {
    return !s.sinking && s.dockedAt < 0;
}

}  // namespace

int Combat::ClassHp(int cls) {
    return Clamped(ClassHps, cls);
}
int Combat::BallDamage(int cannon) {
    return Clamped(Damages, cannon);
}
int Combat::ReloadMs(int cannon) {
    return Clamped(Reloads, cannon);
}

// Cells about a hull's length: a ball's path in one step and the hulls it may reach span a few.
constexpr float HullCell = 64;

Combat::Combat(uint32_t seed) : rng_(seed) {
    SetWorldSize(25000);
}

void Combat::SetWorldSize(float size) {
    hulls_.Reset(size, HullCell);
}

// The generator is rebuilt from rng_ and its advanced state stored back. Volley seeds and wreck
// drifts share this one sequence, so an extra draw shifts the ones after it.
uint32_t Combat::NextRandom() {
    Mulberry32 m(rng_);
    const uint32_t r = m.NextU32();
    rng_ = m.a;
    return r;
}

int Combat::ReadySide(const SimShip& s, int want) {
    const bool port = s.gunsPort > 0 && s.reloadPortMs <= 0;
    const bool star = s.gunsStarboard > 0 && s.reloadStarboardMs <= 0;
    if (want == 1) return port ? 1 : 0;
    if (want == 2) return star ? 2 : 0;
    // With both sides ready the larger battery goes first; equal ones go to port.
    if (port && star) return s.gunsStarboard > s.gunsPort ? 2 : 1;
    return port ? 1 : star ? 2 : 0;
}

void Combat::Fire(SimShip& s, int side, CombatOut& out) {
    int guns = std::min(255, side == 1 ? s.gunsPort : s.gunsStarboard);
    if (s.rounds >= 0) {
        guns = std::min(guns, s.rounds);
        s.rounds -= guns;
    }
    const int cannon = std::clamp(s.cannon, 0, static_cast<int>(TableRows::Cannons.size()) - 1);
    const uint32_t volley = nextVolley_++;
    const uint32_t seed = NextRandom();
    PacketWriter w(S2C_Volley);
    w.U32(volley).U32(s.id).F32(s.x).F32(s.y).Angle(s.heading);
    w.I8(side == 1 ? -1 : 1).U8(static_cast<uint8_t>(cannon)).U8(static_cast<uint8_t>(guns));
    w.U8(static_cast<uint8_t>(std::clamp(s.ammoType, 0, 255))).U32(seed);
    // The balls start from the heading as the clients read it, so both fly the same lines.
    size_t at = 17;
    const float heading = Wire::Angle(w.packet(), at);
    out.volleys.push_back({w.Take(), s.id, 0, s.x, s.y});

    const TableRows::Cannon& gun = TableRows::CannonOf(cannon);
    std::array<Broadside::Ball, 255> paths;  // guns are capped to the message's one byte
    const std::span<Broadside::Ball> spread(paths.data(), static_cast<size_t>(std::max(0, guns)));
    Broadside::Spread(
        {s.x, s.y, heading, side == 1 ? -1.0f : 1.0f, gun.span, gun.spread, gun.ballSpeed, seed}, spread);
    const float life = gun.ballSpeed > 0 ? gun.range / gun.ballSpeed : 0;
    for (size_t i = 0; i < spread.size(); ++i) {
        const Broadside::Ball& p = spread[i];
        balls_.push_back({volley, s.id, static_cast<uint8_t>(i), p.x0, p.y0, p.vx, p.vy, life, 0,
                          BallDamage(cannon), !s.bot});
    }
    (side == 1 ? s.reloadPortMs : s.reloadStarboardMs) = ReloadMs(cannon);
    s.combatFor = CombatMark;
    if (!s.bot) PutReload(s, out);
}

void Combat::Fly(std::vector<SimShip>& ships, const Land& land, float dt, CombatOut& out) {
    std::vector<size_t> victims;
    size_t keep = 0;
    if (!balls_.empty()) hulls_.Build(ships);
    // The farthest a hull's keel can lie from the start of a piece and still be touched by it.
    constexpr float MostReach = TableRows::MaxHullLength / 2 + SubStep + 1;
    for (size_t k = 0; k < balls_.size(); ++k) {
        Flying& b = balls_[k];
        const float t0 = b.age, t1 = std::min(b.age + dt, b.life);
        const float len = (t1 - t0) * std::hypot(b.vx, b.vy);
        const int pieces = std::max(1, static_cast<int>(std::ceil(len / SubStep)));
        // The hulls near this step's path, once for all its pieces, in the list's order: the nearest
        // of equals is the first in the list, as when every ship is looked at.
        const float midT = (t0 + t1) / 2;
        hulls_.Near(b.x0 + b.vx * midT, b.y0 + b.vy * midT, MostReach + len / 2, near_);
        bool stopped = false;
        for (int piece = 0; piece < pieces && !stopped; ++piece) {
            const float ta = t0 + (t1 - t0) * static_cast<float>(piece) / static_cast<float>(pieces);
            const float tb = t0 + (t1 - t0) * static_cast<float>(piece + 1) / static_cast<float>(pieces);
            const float ax = b.x0 + b.vx * ta, ay = b.y0 + b.vy * ta;
            const float bx = b.x0 + b.vx * tb, by = b.y0 + b.vy * tb;
            // The nearest hull this piece touches.
            SimShip* hit = nullptr;
            float best = 0;
            for (const uint32_t slot : near_) {
                SimShip& s = ships[slot];
                if (s.id == b.shooter || !AtSea(s)) continue;
                const TableRows::Ship& row = TableRows::ShipOf(s.cls);
                const float reach = row.length / 2 + SubStep + 1;
                const float dx = s.x - ax, dy = s.y - ay;
                if (dx * dx + dy * dy > reach * reach) continue;
                float kx0, ky0, kx1, ky1, r;
                Collide::Keel(s.x, s.y, s.heading, row.length, row.beam, kx0, ky0, kx1, ky1, r);
                const float d2 = Collide::SegDist2(ax, ay, bx, by, kx0, ky0, kx1, ky1);
                if (d2 > r * r) continue;
                const float toStart = dx * dx + dy * dy;
                if (!hit || toStart < best) {
                    hit = &s;
                    best = toStart;
                }
            }
            if (hit) {
                stopped = true;
                // In the training waters no captain can be harmed, nor a computer ship by another:
                // the ball flies on through. A captain's ball still strikes a computer ship there,
                // so a new captain learns to fight where it is taught.
                if (Motion::InSafeWaters(hit->x, hit->y) && !(b.fromPlayer && hit->bot)) {
                    stopped = false;
                    continue;
                }
                out.hits.push_back({b.volley, hit->id, b.shooter, b.index, bx, by, b.damage});
                hit->combatFor = CombatMark;
                if (!hit->sinking) {
                    hit->hp -= b.damage;
                    if (hit->hp <= 0) {
                        hit->hp = 0;
                        hit->sinking = true;
                        hit->sunkBy = b.shooter;
                        victims.push_back(static_cast<size_t>(hit - ships.data()));
                    }
                }
                break;
            }
            // A ball that reaches land goes no further.
            if (land.IsLand(bx, by, 0)) stopped = true;
        }
        b.age = t1;
        if (!stopped && b.age < b.life) balls_[keep++] = b;
    }
    balls_.resize(keep);

    for (size_t v : victims) Sink(ships[v], ships[v].sunkBy, out);
}

void Combat::HitsMessages(const std::vector<CombatOut::Hit>& hits, std::vector<std::vector<uint8_t>>& out,
                          const std::function<std::vector<uint8_t>(size_t)>& buffer) {
    for (size_t from = 0; from < hits.size(); from += 255) {
        const size_t n = std::min<size_t>(255, hits.size() - from);
        std::vector<uint8_t> into = buffer ? buffer(2 + n * HitBytes) : std::vector<uint8_t>{};
        into.clear();
        PacketWriter w(std::move(into));
        w.U8(S2C_Hits).U8(static_cast<uint8_t>(n));
        for (size_t i = from; i < from + n; ++i) {
            const CombatOut::Hit& h = hits[i];
            w.U32(h.volley).U8(h.index).U32(h.ship).F32(h.x).F32(h.y);
            w.U16(static_cast<uint32_t>(std::clamp(h.damage, 0, 65535)));
        }
        out.push_back(w.Take());
    }
}

void Combat::Sink(SimShip& victim, uint32_t by, CombatOut& out) {
    // Computer ships carry a purse and, merchants, a hold; a player's ship loses neither to a sinker.
    uint32_t gold = 0;
    int cargo = 0;
    if (victim.bot && victim.role != Bots::Target) {  // a practice target carries nothing
        const int cls = std::clamp(victim.cls, 0, static_cast<int>(TableRows::Ships.size()) - 1);
        gold = static_cast<uint32_t>(80 + 60 * cls) * (victim.role == 0 ? 2u : 1u);
        if (victim.role == 0) cargo = TableRows::ShipOf(cls).cargoCap / 4;
    }
    PacketWriter w(S2C_Sink);
    w.U32(victim.id).U32(by).U32(gold).U16(static_cast<uint32_t>(cargo));
    out.sinkings.push_back({w.Take(), victim.id, by, victim.x, victim.y});
    out.sunk.push_back({victim.id, by, gold, cargo});

    // The wreck keeps a little of the ship's way and then drifts slowly.
    Wreck wr;
    wr.id = nextWreck_++;
    wr.x = victim.x;
    wr.y = victim.y;
    const float drift = static_cast<float>(NextRandom() >> 8) / 16777216.0f * 2 * Pi;
    wr.vx = std::cos(victim.heading) * victim.speed * 0.3f + 2 * std::cos(drift);
    wr.vy = std::sin(victim.heading) * victim.speed * 0.3f + 2 * std::sin(drift);
    wrecks_.push_back(wr);
    if (wrecks_.size() > static_cast<size_t>(MaxWrecks)) wrecks_.erase(wrecks_.begin());
    wrecksChanged_ = true;
}

void Combat::RunReloads(std::vector<SimShip>& ships, float dt, CombatOut& out) {
    // Timers are whole milliseconds: a 0.02 s step takes off 20, so a 4000 ms reload lasts 200
    // steps.
    const int ms = static_cast<int>(std::lround(dt * 1000));
    reloadClock_ += dt;
    const bool resend = reloadClock_ >= ReloadResend;
    if (resend) reloadClock_ = 0;
    for (SimShip& s : ships) {
        s.combatFor = std::max(0.0f, s.combatFor - dt);
        if (s.reloadPortMs <= 0 && s.reloadStarboardMs <= 0) continue;
        const bool wasPort = s.reloadPortMs > 0, wasStar = s.reloadStarboardMs > 0;
        s.reloadPortMs = std::max(0, s.reloadPortMs - ms);
        s.reloadStarboardMs = std::max(0, s.reloadStarboardMs - ms);
        // The owner hears at once when a side becomes ready, and otherwise at the resend interval
        // while a side is reloading.
        const bool readied = (wasPort && s.reloadPortMs == 0) || (wasStar && s.reloadStarboardMs == 0);
        if (!s.bot && (readied || resend)) PutReload(s, out);
    }
}

void Combat::RunWrecks(float dt, CombatOut& out) {
    const size_t before = wrecks_.size();
    const float keep = std::exp(-dt / 20);
    std::erase_if(wrecks_, [&](Wreck& w) {
        w.age += dt;
        w.x += w.vx * dt;
        w.y += w.vy * dt;
        // The way left from the ship dies away; the slow drift stays.
        const float v = std::hypot(w.vx, w.vy);
        if (v > 2) {
            // The factor is cut off at 2 / v, so the speed settles at 2 and does not fall below
            // it. At 0.02 s keep is about 0.999.
            const float k = std::max(2 / v, keep);
            w.vx *= k;
            w.vy *= k;
        }
        return w.age >= WreckLife;
    });
    if (wrecks_.size() != before) wrecksChanged_ = true;
    wreckClock_ += dt;
    // A sinking or an expiry is sent in the same step. When the last wreck goes, an empty list is
    // sent, which clears it for the clients.
    if (wrecksChanged_ || (!wrecks_.empty() && wreckClock_ >= WreckResend)) {
        out.broadcast.push_back(WrecksMessage());
        wreckClock_ = 0;
        wrecksChanged_ = false;
    }
}

std::vector<uint8_t> Combat::WrecksMessage() const {
    PacketWriter w(S2C_Wrecks);
    w.U8(static_cast<uint8_t>(wrecks_.size()));
    for (const Wreck& wr : wrecks_) w.U32(wr.id).F32(wr.x).F32(wr.y);
    return w.Take();
}

void Combat::Step(std::vector<SimShip>& ships, const Land& land, float dt, CombatOut& out) {
    for (SimShip& s : ships) {
        if (!s.fire || !AtSea(s)) continue;
        const int side = ReadySide(s, s.fireSide);
        if (side == 0) continue;
        if (s.rounds == 0) {
            out.dry.push_back(s.id);
            continue;
        }
        Fire(s, side, out);
    }
    Fly(ships, land, dt, out);
    RunReloads(ships, dt, out);
    RunWrecks(dt, out);
}

}  // namespace server
