// The ships' grid against a plain look at every ship: its queries leave no ship in reach out, and the
// game's hull blocking, snapshots and combat news come out exactly as a look at every ship makes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "game/ship_tables.h"
#include "game/table_rows.h"
#include "net/protocol.h"
#include "net/wire.h"
#include "server/sim/combat.h"
#include "server/sim/game.h"
#include "server/sim/ship_grid.h"
#include "ships/motion.h"
#include "world/land.h"
#include "world/world_file.h"

namespace {

using server::Game;
using server::ShipGrid;
using server::SimShip;
using Bytes = std::vector<uint8_t>;

constexpr float World = 25000;
constexpr float Nan = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

// ---- layouts -----------------------------------------------------------------------------------------

enum class Layout { Crowded, Spread, CellBorders, Edges, Lattice, Odd };
const char* NameOf(Layout l) {
    static const char* names[] = {"crowded", "spread", "cell borders", "edges", "lattice", "odd places"};
    return names[static_cast<int>(l)];
}

// A place for the n-th ship of a layout: crowds whose hulls overlap, the whole sea, the borders of the
// grid's cells, the sea's edges and beyond, a lattice of equal distances, and places that are no number.
std::pair<float, float> PlaceOf(Layout layout, int n, std::mt19937& rng, float cx, float cy) {
    std::uniform_real_distribution<float> u(0, 1);
    switch (layout) {
        case Layout::Crowded: {
            const float a = u(rng) * 6.2832f, d = 160 * std::sqrt(u(rng));
            return {cx + d * std::cos(a), cy + d * std::sin(a)};
        }
        case Layout::Spread:
            return {u(rng) * World, u(rng) * World};
        case Layout::CellBorders: {
            static const float steps[] = {64, 256};
            const float step = steps[n % 2];
            const float nudge[] = {0, 0.001f, -0.001f, 0.5f, -0.5f};
            const auto on = [&](float c) {
                return std::round(c / step + (u(rng) - 0.5f) * 6) * step + nudge[rng() % 5];
            };
            return {on(cx), on(cy)};
        }
        case Layout::Edges: {
            const float along = u(rng) * World;
            const float edge[] = {0, World, 0.001f, World - 0.001f, -40, World + 40, 5, World - 5};
            const float e = edge[rng() % 8];
            return n % 2 ? std::pair{along, e} : std::pair{e, along};
        }
        case Layout::Lattice:  // equal distances: the order falls to the ids
            return {cx + 40.f * static_cast<float>(n % 9 - 4), cy + 40.f * static_cast<float>(n / 9 % 9 - 4)};
        case Layout::Odd: {
            const float odd[] = {Nan, Inf, -Inf, 1e30f, -1e30f};
            if (n % 4 == 0) return {odd[rng() % 5], cy};
            if (n % 4 == 1) return {cx, odd[rng() % 5]};
            return {cx + (u(rng) - 0.5f) * 400, cy + (u(rng) - 0.5f) * 400};
        }
    }
    return {cx, cy};
}

std::vector<SimShip> ShipsOf(Layout layout, int count, std::mt19937& rng) {
    std::vector<SimShip> ships;
    for (int k = 0; k < count; ++k) {
        SimShip s;
        s.id = static_cast<uint32_t>(k * 7 % count + 1);  // ids not in the list's order
        std::tie(s.x, s.y) = PlaceOf(layout, k, rng, 12000, 12000);
        ships.push_back(s);
    }
    return ships;
}

// What a caller's distance test lets through: dx² + dy² ≤ r², failing only when it is surely more.
bool InReach(const SimShip& o, float x, float y, float r) {
    const float dx = o.x - x, dy = o.y - y;
    return !(dx * dx + dy * dy > r * r);
}

// The grid's near ships hold every ship in reach, once each, in the list's order.
void ExpectNear(const ShipGrid& grid, const std::vector<SimShip>& ships, float x, float y, float r) {
    std::vector<uint32_t> got;
    grid.Near(x, y, r, got);
    ASSERT_TRUE(std::is_sorted(got.begin(), got.end()));
    ASSERT_EQ(std::adjacent_find(got.begin(), got.end()), got.end()) << "a slot twice";
    for (uint32_t k = 0; k < ships.size(); ++k)
        if (InReach(ships[k], x, y, r)) {
            ASSERT_TRUE(std::binary_search(got.begin(), got.end(), k))
                << "ship " << k << " at " << ships[k].x << "," << ships[k].y << " left out near " << x << ","
                << y << " r " << r;
        }
}

void ExpectNearest(const ShipGrid& grid, const std::vector<SimShip>& ships, float x, float y, float r,
                   size_t k, uint32_t skip) {
    std::vector<ShipGrid::Nearby> want, got;
    for (uint32_t slot = 0; slot < ships.size(); ++slot) {
        const SimShip& o = ships[slot];
        const float dx = o.x - x, dy = o.y - y, d2 = dx * dx + dy * dy;
        if (o.id != skip && d2 <= r * r) want.push_back({d2, o.id, slot});
    }
    std::sort(want.begin(), want.end(),
              [](const auto& a, const auto& b) { return a.d2 < b.d2 || (a.d2 == b.d2 && a.id < b.id); });
    want.resize(std::min(want.size(), k));
    grid.Nearest(ships, x, y, r, k, skip, got);
    ASSERT_EQ(got.size(), want.size()) << "near " << x << "," << y << " k " << k;
    for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i].slot, want[i].slot) << i;
}

TEST(ShipGrid, QueriesLeaveNoShipInReachOut) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(0, 1);
    for (const Layout layout :
         {Layout::Crowded, Layout::Spread, Layout::CellBorders, Layout::Edges, Layout::Lattice, Layout::Odd})
        for (const float cell : {64.f, 256.f, 1000.f, 40000.f}) {
            SCOPED_TRACE(std::string(NameOf(layout)) + ", cell " + std::to_string(cell));
            std::vector<SimShip> ships = ShipsOf(layout, 200, rng);
            ShipGrid grid;
            grid.Reset(World, cell);
            grid.Build(ships);
            for (int round = 0; round < 3; ++round) {
                SCOPED_TRACE("round " + std::to_string(round));
                for (int q = 0; q < 25; ++q) {
                    // From the ships' own places (with the odd ones), from cell corners and from anywhere.
                    const SimShip& at = ships[rng() % ships.size()];
                    float x = at.x, y = at.y;
                    if (q % 3 == 1) x = std::round(x / 64) * 64, y = std::round(y / 64) * 64;
                    if (q % 3 == 2) std::tie(x, y) = PlaceOf(layout, q, rng, 12000, 12000);
                    for (const float r : {0.f, 30.f, 60.f, 64.f, 500.f, 3200.f})
                        ExpectNear(grid, ships, x, y, r);
                    for (const size_t k : {size_t{0}, size_t{1}, size_t{5}, size_t{40}, size_t{127}})
                        ExpectNearest(grid, ships, x, y, 3200, k, at.id);
                }
                // A third of them sail off somewhere else, some across the whole sea.
                for (uint32_t k = 0; k < ships.size(); ++k) {
                    if (rng() % 3) continue;
                    const auto [x, y] = rng() % 4 ? std::pair{ships[k].x + (u(rng) - 0.5f) * 300,
                                                              ships[k].y + (u(rng) - 0.5f) * 300}
                                                  : PlaceOf(layout, static_cast<int>(k), rng, 3000, 20000);
                    ships[k].x = x;
                    ships[k].y = y;
                    grid.Move(k, x, y);
                }
            }
        }
}

// The nearest of a crowd of a thousand as a full sort has them: ships stacked on one point and on one
// ring (many at one distance), a crowd as thick as a harbour's, one thinned over the view, at reaches
// from none to no bound, before and after the ships move.
TEST(ShipGrid, NearestOfACrowdAsASortedList) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(0, 1);
    for (int crowd = 0; crowd < 4; ++crowd) {
        SCOPED_TRACE("crowd " + std::to_string(crowd));
        std::vector<SimShip> ships;
        for (int k = 0; k < 1000; ++k) {
            SimShip s;
            s.id = static_cast<uint32_t>(k * 389 % 1000 + 1);
            const float a = u(rng) * 6.2832f;
            float d = 0;
            if (crowd == 0) d = k % 2 ? 0 : 700;              // stacked, and on a ring
            if (crowd == 1) d = 160 * std::sqrt(u(rng));      // a harbour's crowd
            if (crowd == 2) d = 3300 * std::sqrt(u(rng));     // over the view and a little past it
            if (crowd == 3) d = (k % 3) * 1000 + u(rng) * 5;  // three rings
            s.x = 12000 + d * std::cos(a);
            s.y = 12000 + d * std::sin(a);
            if (crowd == 0 && k % 2) s.x = s.y = 12000;
            if (k % 97 == 0) s.x = k % 2 ? 1e30f : -1e30f;  // as far as a number goes
            ships.push_back(s);
        }
        ShipGrid grid;
        grid.Reset(World, 256);
        grid.Build(ships);
        for (int round = 0; round < 2; ++round) {
            for (int q = 0; q < 6; ++q) {
                const SimShip& at = ships[rng() % ships.size()];
                for (const float r : {0.f, 1.f, 100.f, 3200.f, 1e19f, Inf, Nan})
                    for (const size_t k : {size_t{1}, size_t{127}, size_t{500}, size_t{2000}})
                        ExpectNearest(grid, ships, at.x, at.y, r, k, at.id);
            }
            for (uint32_t k = 0; k < ships.size(); k += 2) {
                ships[k].x += (u(rng) - 0.5f) * 200;
                ships[k].y += (u(rng) - 0.5f) * 200;
                grid.Move(k, ships[k].x, ships[k].y);
            }
        }
    }
}

// ---- the game against a plain look at every ship ---------------------------------------------------

// Port 7 in open water, outside the training waters; one island off it.
const char* kWorld = R"({
  "worldSize": 17500, "worldSizeUnits": 25000, "scale": 0.7, "bayLength": 1000,
  "ports": [
    {"id": 7, "name": "Тихая", "nation": "Англия", "x": 8400, "z": 8400, "xUnits": 12000, "yUnits": 12000}
  ],
  "islands": [
    {"portId": 0, "portName": "", "cx": 9100, "cz": 8400, "radius": 140, "cxUnits": 13000, "cyUnits": 12000,
     "radiusUnits": 200, "bayAngle": 0, "bayHalfWidth": 0,
     "blobs": [{"x": 9100, "z": 8400, "r": 140, "xUnits": 13000, "yUnits": 12000, "rUnits": 200}]}
  ]
})";

constexpr float Step = 0.02f;
constexpr float ViewRadius = 3200;

float AsSent(float radians) {
    PacketWriter w;
    w.Angle(radians);
    size_t at = 0;
    return Wire::Angle(w.packet(), at);
}

// The old way, every ship looked at: the game's rules for hull blocking, free spots and snapshots.
struct Plain {
    const Land* land = nullptr;
    float worldSize = World;
    float windDir = 0;
    WorldFile::PortRef port;
    std::vector<ShipDef> rows = ShipTables::Ships();
    std::vector<float> lengths = ShipTables::Length(), beams = ShipTables::Beam();
    float maxLength = TableRows::MaxHullLength;
    mutable int pushes = 0;  // hulls pushed out so far

    Plain() {
        for (float l : lengths) maxLength = std::max(maxLength, l);
    }
    const ShipDef& Row(int cls) const {
        return rows[static_cast<size_t>(std::clamp(cls, 0, int(rows.size()) - 1))];
    }
    float Len(int cls) const {
        return lengths[static_cast<size_t>(std::clamp(cls, 0, int(lengths.size()) - 1))];
    }
    float Beam(int cls) const {
        return beams[static_cast<size_t>(std::clamp(cls, 0, int(beams.size()) - 1))];
    }
    MotionWorld Sea() const {
        MotionWorld w;
        w.windDir = windDir;
        w.worldSize = worldSize;
        w.land = land;
        return w;
    }
    MotionClass Motion(int cls) const {
        const ShipDef& r = Row(cls);
        return {r.maxSpeed, r.accel, r.decel, r.maxTurnRate, r.radius};
    }

    void Block(std::vector<SimShip>& ships, SimShip& me) const {
        const float l1 = Len(me.cls), b1 = Beam(me.cls);
        if (l1 <= 0 || b1 <= 0) return;
        const float reach = l1 / 2 + maxLength / 2;
        for (const SimShip& o : ships) {
            if (o.id == me.id || o.dockedAt >= 0 || o.sinking) continue;
            const float dx = o.x - me.x, dy = o.y - me.y;
            if (dx * dx + dy * dy > reach * reach) continue;
            const float l2 = Len(o.cls), b2 = Beam(o.cls);
            if (l2 <= 0 || b2 <= 0) continue;
            if (Collide::PushOut(me.x, me.y, me.heading, me.speed, l1, b1, o.x, o.y, o.heading, l2, b2))
                ++pushes;
        }
        me.x = std::clamp(me.x, 0.f, worldSize);
        me.y = std::clamp(me.y, 0.f, worldSize);
    }
    bool Clear(const std::vector<SimShip>& ships, float x, float y, float radius, uint32_t self) const {
        if (land->IsLand(x, y, radius)) return false;
        for (const SimShip& o : ships)
            if (o.id != self && std::hypot(o.x - x, o.y - y) < maxLength) return false;
        return true;
    }
    std::pair<float, float> FreeSpot(const std::vector<SimShip>& ships, float x, float y, float radius,
                                     uint32_t self) const {
        if (Clear(ships, x, y, radius, self)) return {x, y};
        for (float r = 20; r < 3000; r += 20)
            for (int k = 0; k < 24; ++k) {
                const float a = Motion::TwoPi * static_cast<float>(k) / 24;
                const float px = std::clamp(x + std::cos(a) * r, 0.f, worldSize);
                const float py = std::clamp(y + std::sin(a) * r, 0.f, worldSize);
                if (Clear(ships, px, py, radius, self)) return {px, py};
            }
        return {x, y};
    }
    // Where a captain of port 7 is put to sea.
    void PlaceAt(const std::vector<SimShip>& ships, SimShip& s) const {
        s.heading = 0;
        if (std::hypot(port.dockX - port.x, port.dockY - port.y) > 1)
            s.heading = AsSent(Motion::NormAngle(std::atan2(port.dockY - port.y, port.dockX - port.x)));
        std::tie(s.x, s.y) = FreeSpot(ships, port.dockX, port.dockY, Row(s.cls).radius, s.id);
    }
    // The ids a snapshot for the ship lists: its own, then the nearest within the view radius.
    std::vector<uint32_t> Sees(const std::vector<SimShip>& ships, uint32_t self, size_t cap) const {
        const SimShip* me = nullptr;
        for (const SimShip& s : ships)
            if (s.id == self && !me) me = &s;
        if (!me) return {};
        std::vector<std::pair<float, uint32_t>> near;
        for (const SimShip& o : ships) {
            if (o.id == me->id) continue;
            const float dx = o.x - me->x, dy = o.y - me->y, d2 = dx * dx + dy * dy;
            if (d2 <= ViewRadius * ViewRadius) near.emplace_back(d2, o.id);
        }
        std::sort(near.begin(), near.end());
        std::vector<uint32_t> ids = {me->id};
        for (size_t k = 0; k < near.size() && k + 1 < cap; ++k) ids.push_back(near[k].second);
        return ids;
    }
};

struct Captained {
    Game::SessionId session;
    uint32_t ship;
    int cls;
    int idle = 0;         // steps without inputs, as the game counts them
    uint64_t joined = 0;  // the step it came in: a snapshot every fifth step after
};

class GridGame : public ::testing::Test {
  protected:
    void Make(int viewCap) {
        server::GameConfig c;
        c.worldText = kWorld;
        c.bots = 0;
        c.viewCap = viewCap;
        c.snapshotHz = 10;
        game = std::make_unique<Game>(c);
        ASSERT_TRUE(game->Ready()) << game->Error();
        cap = static_cast<size_t>(viewCap);
        plain.land = &game->SeaLand();
        WorldFile::WorldData w;
        ASSERT_TRUE(WorldFile::Read(kWorld, w));
        plain.port = WorldFile::PortsOf(w).at(0);
        captains.clear();
        inbox.clear();
        shooterOf.clear();
        plain.pushes = 0;
        volleysSeen = hitsSeen = 0;
    }
    void Pump() {
        std::vector<Game::Outgoing> out;
        game->TakeOutgoing(out);
        for (auto& o : out) inbox[o.session].push_back(std::move(o.bytes));
    }
    std::vector<Bytes> Take(Game::SessionId s, uint8_t op) {
        std::vector<Bytes> got, kept;
        for (auto& m : inbox[s]) (m[0] == op ? got : kept).push_back(std::move(m));
        inbox[s] = std::move(kept);
        return got;
    }
    static std::vector<uint32_t> Listed(const Bytes& snap) {
        size_t at = 9;
        const int n = Wire::U16(snap, at);
        std::vector<uint32_t> ids;
        for (int k = 0; k < n; ++k, at += 22) {
            size_t id = at;
            ids.push_back(Wire::U32(snap, id));
        }
        EXPECT_EQ(at, snap.size());
        return ids;
    }
    // A captain of port 7 joins: the ship where a look at every ship puts it, and that first snapshot.
    void Join(int cls) {
        const auto before = game->Ships();
        server::Captain c;
        c.accountId = static_cast<int64_t>(captains.size()) + 1;
        c.nick = "Кэп" + std::to_string(c.accountId);
        c.lastPort = 7;
        c.shipClass = cls;
        const auto s = game->Join(c);
        Pump();
        const auto welcome = Take(s, S2C_Welcome);
        ASSERT_EQ(welcome.size(), 1u);
        size_t at = 1;
        const uint32_t id = Wire::U32(welcome[0], at);
        for (const auto& m : Take(s, S2C_Wind)) {
            size_t w = 1;
            plain.windDir = Wire::Angle(m, w);
        }
        SimShip want;
        want.id = id;
        want.cls = cls;
        plain.PlaceAt(before, want);
        const SimShip& got = game->Ships().back();
        ASSERT_EQ(got.id, id);
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        const auto snaps = Take(s, S2C_Snapshot);
        ASSERT_EQ(snaps.size(), 1u);
        EXPECT_EQ(Listed(snaps[0]), plain.Sees(game->Ships(), id, cap)) << "the first snapshot";
        captains.push_back({s, id, cls, 0, game->Steps()});
    }

    // One step of the game against the same step with every ship looked at: the places after it, and
    // the snapshots when they are due.
    void StepAndCompare(const char* what) {
        SCOPED_TRACE(what);
        std::vector<SimShip> ships = game->Ships();
        for (Captained& c : captains) {
            SimShip* ship = nullptr;
            for (SimShip& s : ships)
                if (s.id == c.ship && !ship) ship = &s;
            if (!ship) {
                // Taken off the list: it comes back as a wreck off its port, placed among the ships as
                // they lie at that moment.
                SimShip w;
                w.id = c.ship;
                w.cls = c.cls;
                plain.PlaceAt(ships, w);
                w.hp = 0;
                w.sinking = true;
                ships.push_back(w);
                continue;
            }
            if (ship->dockedAt >= 0 || ship->hp <= 0 || ship->sinking) {
                if (ship->dockedAt >= 0) ship->speed = 0;
                continue;
            }
            if (++c.idle >= 50) {
                Motion::Step(ship->x, ship->y, ship->heading, ship->speed, 0, 0, Step,
                             plain.Motion(ship->cls), plain.Sea());
                plain.Block(ships, *ship);
            }
        }
        for (SimShip& s : ships) {
            if (!s.bot || s.dockedAt >= 0 || s.sinking) continue;
            Motion::Step(s.x, s.y, s.heading, s.speed, s.throttle, s.rudder, Step, plain.Motion(s.cls),
                         plain.Sea());
            plain.Block(ships, s);
        }
        game->Tick();
        Pump();
        const auto& now = game->Ships();
        ASSERT_EQ(now.size(), ships.size());
        for (size_t k = 0; k < ships.size(); ++k) {
            ASSERT_EQ(now[k].id, ships[k].id) << k;
            // Exactly: the same pushes in the same order give the same floats.
            ASSERT_EQ(now[k].x, ships[k].x) << "ship " << now[k].id;
            ASSERT_EQ(now[k].y, ships[k].y) << "ship " << now[k].id;
            ASSERT_EQ(now[k].heading, ships[k].heading) << "ship " << now[k].id;
            ASSERT_EQ(now[k].speed, ships[k].speed) << "ship " << now[k].id;
        }
        for (const Captained& c : captains) {
            const auto snaps = Take(c.session, S2C_Snapshot);
            if ((game->Steps() - c.joined) % 5 != 0) {
                EXPECT_TRUE(snaps.empty());
                continue;
            }
            ASSERT_EQ(snaps.size(), 1u);
            ASSERT_EQ(Listed(snaps[0]), plain.Sees(now, c.ship, cap)) << "captain of ship " << c.ship;
        }
        ExpectCombatNews();
        for (auto& [s, msgs] : inbox) msgs.clear();
    }

    // Volleys, hits and sinkings of the step reach exactly the captains who have them in view or whose
    // ships they concern, in that order.
    void ExpectCombatNews() {
        struct News {
            uint32_t ship, other;
            float x, y;
        };
        std::map<uint32_t, News> volleys;  // by volley id
        std::map<std::pair<uint32_t, int>, News> hits;
        std::map<uint32_t, News> sinkings;
        std::map<Game::SessionId, std::set<uint32_t>> gotV, gotK;
        std::map<Game::SessionId, std::set<std::pair<uint32_t, int>>> gotH;
        for (const Captained& c : captains) {
            int stage = 0;
            for (const Bytes& m : inbox[c.session]) {
                const int kind = m[0] == S2C_Volley ? 1 : m[0] == S2C_Hits ? 2 : m[0] == S2C_Sink ? 3 : 0;
                if (!kind) continue;
                EXPECT_GE(kind, stage) << "volleys, then hits, then sinkings";
                stage = kind;
                size_t at = 1;
                if (kind == 1) {
                    const uint32_t v = Wire::U32(m, at), ship = Wire::U32(m, at);
                    const float x = Wire::F32(m, at), y = Wire::F32(m, at);
                    volleys[v] = {ship, 0, x, y};
                    shooterOf[v] = ship;
                    gotV[c.session].insert(v);
                } else if (kind == 2) {
                    const int n = Wire::U8(m, at);
                    for (int k = 0; k < n; ++k) {
                        const uint32_t v = Wire::U32(m, at);
                        const int ball = Wire::U8(m, at);
                        const uint32_t ship = Wire::U32(m, at);
                        const float x = Wire::F32(m, at), y = Wire::F32(m, at);
                        Wire::U16(m, at);
                        hits[{v, ball}] = {ship, 0, x, y};
                        gotH[c.session].insert({v, ball});
                    }
                } else {
                    const uint32_t ship = Wire::U32(m, at), by = Wire::U32(m, at);
                    sinkings[ship] = {ship, by, 0, 0};
                    gotK[c.session].insert(ship);
                }
            }
        }
        const auto& ships = game->Ships();
        const auto where = [&](uint32_t id) -> const SimShip* {
            for (const SimShip& s : ships)
                if (s.id == id) return &s;
            return nullptr;
        };
        for (auto& [ship, k] : sinkings)
            if (const SimShip* s = where(ship)) k.x = s->x, k.y = s->y;  // where it went down: it lies still
        for (const Captained& c : captains) {
            const SimShip* me = where(c.ship);
            ASSERT_TRUE(me);
            const auto concerns = [&](const News& n, uint32_t shooter) {
                const float dx = n.x - me->x, dy = n.y - me->y;
                return n.ship == me->id || (shooter != 0 && shooter == me->id) ||
                       dx * dx + dy * dy <= ViewRadius * ViewRadius;
            };
            std::set<uint32_t> wantV, wantK;
            std::set<std::pair<uint32_t, int>> wantH;
            for (const auto& [v, n] : volleys)
                if (concerns(n, 0)) wantV.insert(v);
            for (const auto& [h, n] : hits)
                if (concerns(n, shooterOf.count(h.first) ? shooterOf[h.first] : 0)) wantH.insert(h);
            for (const auto& [ship, n] : sinkings)
                if (concerns(n, n.other)) wantK.insert(ship);
            EXPECT_EQ(gotV[c.session], wantV) << "volleys to the captain of " << c.ship;
            EXPECT_EQ(gotH[c.session], wantH) << "hits to the captain of " << c.ship;
            EXPECT_EQ(gotK[c.session], wantK) << "sinkings to the captain of " << c.ship;
        }
        volleysSeen += volleys.size();
        hitsSeen += hits.size();
    }

    std::unique_ptr<Game> game;
    Plain plain;
    size_t cap = 128;
    std::vector<Captained> captains;
    std::map<Game::SessionId, std::vector<Bytes>> inbox;
    std::map<uint32_t, uint32_t> shooterOf;  // volley id → the ship that fired it
    size_t volleysSeen = 0, hitsSeen = 0;
};

// Captains that coast and computer ships under sail, laid out afresh each round; between the steps
// ships are added, taken off and moved by hand, and within one a captain's lost ship comes back.
TEST_F(GridGame, BlockingSnapshotsAndNewsAsEveryShipLookedAt) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(0, 1);
    for (const int viewCap : {6, 128}) {
        SCOPED_TRACE("view cap " + std::to_string(viewCap));
        Make(viewCap);
        for (int k = 0; k < 70; ++k) Join(k % 6);
        // Fifty steps without inputs: from then on every captain's ship coasts, blocked by the hulls.
        for (int k = 0; k < 50; ++k) {
            for (Captained& c : captains) ++c.idle;
            game->Tick();
        }
        Pump();
        inbox.clear();
        std::vector<uint32_t> bots;
        for (const Layout layout : {Layout::Crowded, Layout::Spread, Layout::CellBorders, Layout::Edges,
                                    Layout::Lattice, Layout::Crowded}) {
            SCOPED_TRACE(NameOf(layout));
            auto& ships = game->Ships();
            // Some computer ships go, new ones come; then everyone is put somewhere new.
            std::erase_if(ships, [&](const SimShip& s) { return s.bot && rng() % 3 == 0; });
            for (int k = 0; k < 30; ++k) {
                SimShip b;
                b.id = game->NewShipId();
                b.bot = true;
                b.cls = static_cast<int>(rng() % 6);
                b.hp = b.maxHp = server::Combat::ClassHp(b.cls);
                b.cannon = static_cast<int>(rng() % 7);
                b.gunsPort = b.gunsStarboard = TableRows::ShipOf(b.cls).gunsPerSide;
                b.fire = rng() % 4 == 0;
                b.fireSide = static_cast<int>(rng() % 3);
                ships.push_back(b);
            }
            int n = 0;
            for (SimShip& s : ships) {
                std::tie(s.x, s.y) = PlaceOf(layout, n++, rng, plain.port.dockX, plain.port.dockY);
                s.heading = u(rng) * 6.2832f;
                s.speed = u(rng) * 30;
                s.throttle = u(rng) * 1.3f - 0.3f;
                s.rudder = u(rng) * 2 - 1;
                s.dockedAt = rng() % 20 == 0 ? 7 : -1;
                s.sinking = s.sinking || rng() % 25 == 0;
            }
            for (int k = 0; k < 3; ++k) {
                // A captain's ship taken off the list: the game puts it back during the step.
                if (k == 1) {
                    const uint32_t lost = captains[rng() % captains.size()].ship;
                    std::erase_if(game->Ships(), [&](const SimShip& s) { return s.id == lost; });
                }
                StepAndCompare("a step");
            }
            // A newcomer among them, then steps up to its first snapshot after joining.
            Join(static_cast<int>(rng() % 6));
            do StepAndCompare("to the snapshot");
            while ((game->Steps() - captains.back().joined) % 5 != 0);
        }
        // The cases hold what they are about: hulls pushed, volleys heard and balls striking home.
        EXPECT_GT(plain.pushes, 500);
        EXPECT_GT(volleysSeen, 20u);
        EXPECT_GT(hitsSeen, 20u);
    }
}

// A ship pushed along a chain of hulls goes farther in one step than any query's margin: it is pushed by
// every link in turn, and a ship after it in the list meets it where it ended, not where it started.
TEST_F(GridGame, AShipPushedAlongAChainIsFoundWhereItEnded) {
    Make(128);
    for (int k = 0; k < 8; ++k) Join(k % 6);
    for (int k = 0; k < 50; ++k) {
        for (Captained& c : captains) ++c.idle;
        game->Tick();
    }
    Pump();
    inbox.clear();
    auto& ships = game->Ships();
    std::mt19937 rng(3);
    for (SimShip& s : ships) std::tie(s.x, s.y) = PlaceOf(Layout::Spread, 0, rng, 0, 0);
    const auto still = [&](float x, float y) {
        SimShip b;
        b.id = game->NewShipId();
        b.bot = true;
        b.cls = 5;  // the longest hull
        b.hp = b.maxHp = server::Combat::ClassHp(b.cls);
        b.x = x;
        b.y = y;
        return b;
    };
    // The chain is laid as the pushes will go: each link just behind where the last one left the ship.
    // Another ship lies where the chain will leave it, next in the list, out of reach when the pushed
    // ship passes it by in the list: it meets the pushed one when its own turn comes.
    SimShip a = still(3000, 20000);
    const float start = a.x;
    std::vector<SimShip> chain;
    for (int link = 0; link < 30; ++link) {
        chain.push_back(still(a.x - 1, a.y));
        const float len = plain.Len(5), beam = plain.Beam(5);
        Collide::PushOut(a.x, a.y, a.heading, a.speed, len, beam, chain.back().x, chain.back().y, 0, len,
                         beam);
    }
    ASSERT_GT(a.x - start, 300) << "the chain carries the ship far";
    const float end = a.x;
    a.x = start;
    ships.push_back(a);
    ships.push_back(still(end + 1, a.y));
    for (const SimShip& link : chain) ships.push_back(link);
    const size_t pushed = ships.size() - chain.size() - 2, waiting = pushed + 1;
    StepAndCompare("along the chain");
    EXPECT_GT(game->Ships()[pushed].x - start, 300);
    EXPECT_GT(game->Ships()[waiting].x, end + 1) << "pushed on by the one the chain brought";
}

}  // namespace
