// The server's combat: the volley message the clients rebuild, hits on hulls, the training waters,
// sinking and wrecks, reload times.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "client/sea_client.h"
#include "sea_fixture.h"
#include "ships/broadside.h"
#include "ships/paint.h"

namespace {

using seatest::MakeShip;
using seatest::Sea;
using server::Combat;

// Fires broadsides on a Sea and checks both the server's state (hit points, wrecks, balls in
// flight) and the bytes it sends: sea.heard holds the shared messages, sea.mail those for a single
// ship. Read and HitsIn decode volleys (3) and hits (4), and ClientBalls rebuilds a volley's balls
// from the client's tables, so that the server's hits can be laid on the lines a player sees.
// Tests that need a single volley set fire for one step, clear it, then run a few seconds for the
// balls to land.
constexpr float Pi = 3.1415927f;
constexpr float OpenX = 15000, OpenY = 15000;  // far from the training waters

// Fields stand in wire order. With the opcode the message is 27 bytes: 1, two ids 8, position 8,
// heading 2, four single bytes, seed 4.
struct ReadVolley {
    uint32_t id, shooter;
    float x, y, heading;
    int side, cannon, n, ammo;
    uint32_t seed;
};

// Each Wire call moves at on, so the reads must keep this order. The caller has to check the
// opcode, as reading starts behind it; the final check catches bytes left over.
ReadVolley Read(const std::vector<uint8_t>& m) {
    Packet p(m);
    size_t at = 1;
    ReadVolley v{};
    v.id = Wire::U32(p, at);
    v.shooter = Wire::U32(p, at);
    v.x = Wire::F32(p, at);
    v.y = Wire::F32(p, at);
    v.heading = Wire::Angle(p, at);
    v.side = static_cast<int8_t>(Wire::U8(p, at));
    v.cannon = Wire::U8(p, at);
    v.n = Wire::U8(p, at);
    v.ammo = Wire::U8(p, at);
    v.seed = Wire::U32(p, at);
    EXPECT_EQ(at, m.size());
    return v;
}

struct ClientBall {
    float x0, y0, vx, vy, life;
};

// The balls the client draws from the message, through the shared spread with the client's own
// tables: the server's balls must be these.
std::vector<ClientBall> ClientBalls(const ReadVolley& v) {
    const CannonDef& gun = SeaClient::Cannons[static_cast<size_t>(
        std::min(v.cannon, static_cast<int>(SeaClient::Cannons.size()) - 1))];
    std::vector<Broadside::Ball> paths(static_cast<size_t>(v.n));
    Broadside::Spread(
        {v.x, v.y, v.heading, v.side > 0 ? 1.0f : -1.0f, gun.span, gun.spread, gun.ballSpeed, v.seed}, paths);
    std::vector<ClientBall> out;
    for (const Broadside::Ball& b : paths) out.push_back({b.x0, b.y0, b.vx, b.vy, gun.range / gun.ballSpeed});
    return out;
}

// One 19-byte record: volley 4, index 1, ship 4, position 8, damage 2. The index counts balls
// within the volley, as in ClientBalls.
struct Hit {
    uint32_t volley;
    int index;
    uint32_t ship;
    float x, y;
    int damage;
};

std::vector<Hit> HitsIn(const Sea& sea) {
    std::vector<Hit> hits;
    for (auto& m : sea.heard) {
        if (m.empty() || m[0] != 4) continue;
        Packet p(m);
        size_t at = 1;
        const int n = Wire::U8(p, at);
        EXPECT_EQ(m.size(), 2u + 19u * static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            Hit h{};
            h.volley = Wire::U32(p, at);
            h.index = Wire::U8(p, at);
            h.ship = Wire::U32(p, at);
            h.x = Wire::F32(p, at);
            h.y = Wire::F32(p, at);
            h.damage = Wire::U16(p, at);
            hits.push_back(h);
        }
    }
    return hits;
}

std::vector<uint8_t> FirstVolley(const Sea& sea) {
    for (auto& m : sea.heard)
        if (!m.empty() && m[0] == 3) return m;
    return {};
}

// Both sides compute ball paths from their own copy of these numbers, so they are compared
// exactly, without a tolerance. The sizes come first because both tables share the index.
TEST(ServerCombat, TablesAreTheClients) {
    ASSERT_EQ(TableRows::Ships.size(), SeaClient::Ships.size());
    for (size_t i = 0; i < TableRows::Ships.size(); ++i) {
        const auto& a = TableRows::Ships[i];
        const auto& b = SeaClient::Ships[i];
        EXPECT_EQ(a.maxSpeed, b.maxSpeed) << i;
        EXPECT_EQ(a.accel, b.accel) << i;
        EXPECT_EQ(a.decel, b.decel) << i;
        EXPECT_EQ(a.maxTurnRate, b.maxTurnRate) << i;
        EXPECT_EQ(a.radius, b.radius) << i;
        EXPECT_EQ(a.gunsPerSide, b.gunsPerSide) << i;
        EXPECT_EQ(a.cargoCap, b.cargoCap) << i;
        EXPECT_EQ(a.length, Paint::Length[i]) << i;
        EXPECT_EQ(a.beam, Paint::Beam[i]) << i;
    }
    ASSERT_EQ(TableRows::Cannons.size(), SeaClient::Cannons.size());
    for (size_t i = 0; i < TableRows::Cannons.size(); ++i) {
        EXPECT_EQ(TableRows::Cannons[i].range, SeaClient::Cannons[i].range) << i;
        EXPECT_EQ(TableRows::Cannons[i].ballSpeed, SeaClient::Cannons[i].ballSpeed) << i;
        EXPECT_EQ(TableRows::Cannons[i].spread, SeaClient::Cannons[i].spread) << i;
        EXPECT_EQ(TableRows::Cannons[i].span, SeaClient::Cannons[i].span) << i;
    }
}

// The message as the client reads it, and every hit on the line of the ball it names.
TEST(ServerCombat, VolleyMessageGivesTheClientsBalls) {
    struct Case {
        int cls, cannon, fireSide;
        float heading;
        int wantSide;  // the signed side byte
    };
    // Side 2 is starboard, sent as 1, and side 1 is port, sent as -1. The last case leaves the
    // choice open; with both sides loaded it falls to port.
    const Case cases[] = {
        {1, 0, 2, 0.3f, 1}, {1, 0, 1, 0.3f, -1}, {2, 4, 2, 2.9f, 1}, {5, 6, 1, 5.1f, -1}, {0, 3, 0, 1.0f, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "class " << c.cls << " cannon " << c.cannon << " side " << c.fireSide);
        Sea sea;
        sea.ships.push_back(MakeShip(1, c.cls, OpenX, OpenY, c.heading, c.cannon));
        sea.ships[0].fire = true;
        sea.ships[0].fireSide = c.fireSide;
        // A wall of targets across the line of fire, end-on to it, so that many balls strike.
        const float f = c.heading + (c.wantSide > 0 ? Pi / 2 : -Pi / 2);
        const float range = TableRows::CannonOf(c.cannon).range;
        uint32_t id = 10;
        // Thirteen hulls, ids 10 to 22, stand 5 apart from -30 to 30 across the line of fire at
        // 60% of the range. d runs along f and off at right angles: with f = 0 the position is (d,
        // off).
        for (int k = -6; k <= 6; ++k) {
            const float d = range * 0.6f, off = static_cast<float>(k) * 5;
            sea.ships.push_back(MakeShip(id++, 0, OpenX + d * std::cos(f) - off * std::sin(f),
                                         OpenY + d * std::sin(f) + off * std::cos(f), f));
        }
        sea.Step();
        // One step with fire set gives one volley; clearing it keeps a reloaded side from adding a
        // second, whose hits would name another id.
        sea.ships[0].fire = false;
        const auto msg = FirstVolley(sea);
        ASSERT_EQ(msg.size(), 27u);
        const ReadVolley v = Read(msg);
        EXPECT_EQ(v.shooter, 1u);
        EXPECT_EQ(v.side, c.wantSide);
        EXPECT_EQ(v.cannon, c.cannon);
        EXPECT_EQ(v.n, TableRows::ShipOf(c.cls).gunsPerSide);
        EXPECT_EQ(v.x, OpenX);
        EXPECT_NEAR(v.heading, c.heading, 1e-4f);
        sea.Run(3);
        const auto balls = ClientBalls(v);
        const auto hits = HitsIn(sea);
        ASSERT_FALSE(hits.empty());
        for (const Hit& h : hits) {
            ASSERT_LT(h.index, v.n);
            EXPECT_EQ(h.volley, v.id);
            const ClientBall& b = balls[static_cast<size_t>(h.index)];
            // Distance of the hit from the client's ball line, and how far along it lies.
            const float speed = std::hypot(b.vx, b.vy);
            const float ux = b.vx / speed, uy = b.vy / speed;
            const float rx = h.x - b.x0, ry = h.y - b.y0;
            // The cross product with the unit direction is the distance off the line: for a ball
            // going (0, 1), a hit at offset (0.003, 198) gives 0.003 and passes.
            EXPECT_NEAR(rx * uy - ry * ux, 0, 0.004f) << "ball " << h.index;
            // The dot product is the distance flown, which must lie between the muzzle and the end
            // of the range; speed * life is just that range.
            const float along = rx * ux + ry * uy;
            EXPECT_GE(along, 0);
            EXPECT_LE(along, speed * b.life + 0.01f);
        }
    }
}

TEST(ServerCombat, SeedsDifferAndRepeatForTheCombatsSeed) {
    // Each call plays the same 12 s of steady fire in a fresh sea, so that the combat's seed is
    // the only difference between runs.
    auto seeds = [](uint32_t combatSeed) {
        Sea sea;
        sea.combat = Combat(combatSeed);
        sea.ships.push_back(MakeShip(1, 1, OpenX, OpenY, 0));
        sea.ships[0].fire = true;
        sea.Run(12);
        std::vector<uint32_t> out;
        for (auto& m : sea.heard)
            if (m[0] == 3) out.push_back(Read(m).seed);
        return out;
    };
    const auto a = seeds(5), b = seeds(5), c = seeds(6);
    ASSERT_GE(a.size(), 3u);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(a[0], a[1]);
}

// A brig's starboard broadside at a brig lying broadside-on at a distance: the 6-pounder reaches 330.
TEST(ServerCombat, HitsInRangeAndMissesBeyond) {
    struct Case {
        float distance;
        bool hit;
    };
    // Distances are between centres. 320 and 345 bracket the 330 reach: at 345 the near side of
    // the hull is still beyond it.
    const Case cases[] = {{60, true}, {200, true}, {320, true}, {345, false}, {600, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        Sea sea;
        sea.ships.push_back(MakeShip(1, 1, OpenX, OpenY, 0));
        sea.ships.push_back(MakeShip(2, 1, OpenX, OpenY + c.distance, 0));  // starboard: heading + 90°
        sea.ships[0].fire = true;
        sea.ships[0].fireSide = 2;
        sea.Step();
        sea.ships[0].fire = false;
        sea.Run(2);
        const auto hits = HitsIn(sea);
        const int full = Combat::ClassHp(1);
        if (c.hit) {
            ASSERT_FALSE(hits.empty());
            int taken = 0;
            for (const Hit& h : hits) {
                EXPECT_EQ(h.ship, 2u);
                EXPECT_EQ(h.damage, Combat::BallDamage(0));
                taken += h.damage;
            }
            EXPECT_EQ(sea.Find(2)->hp, full - taken);
            EXPECT_GT(sea.Find(2)->combatFor, 0);
        } else {
            EXPECT_TRUE(hits.empty());
            EXPECT_EQ(sea.Find(2)->hp, full);
        }
        EXPECT_EQ(sea.combat.BallsInFlight(), 0u);
    }
}

TEST(ServerCombat, LandStopsTheBalls) {
    Sea sea;
    sea.land.islands = {seatest::Round(OpenX, OpenY + 120, 40)};
    sea.ships.push_back(MakeShip(1, 1, OpenX, OpenY, 0));
    sea.ships.push_back(MakeShip(2, 1, OpenX, OpenY + 250, 0));
    sea.ships[0].fire = true;
    sea.ships[0].fireSide = 2;
    sea.Step();
    sea.ships[0].fire = false;
    sea.Run(2);
    EXPECT_TRUE(HitsIn(sea).empty());
    EXPECT_EQ(sea.Find(2)->hp, Combat::ClassHp(1));
}

// No hull inside the training waters takes damage, whoever fires; outside it is fair game.
TEST(ServerCombat, TrainingWatersTakeNoDamage) {
    const float cx = Motion::SafeCenterX, cy = Motion::SafeCenterY, r = Motion::SafeRadius;
    struct Case {
        const char* name;
        float shooterY, targetY;  // the ships lie on a north–south line through the centre
        bool damage;
    };
    // The rim lies at cy + r. In the two mixed cases the ships are 200 apart, 100 on each side of
    // it; where the target lies decides, not where the shot comes from.
    const Case cases[] = {
        {"both inside", cy, cy + 150, false},
        {"target inside, shooter outside", cy + r + 100, cy + r + 100 - 200, false},
        {"target outside, shooter inside", cy + r - 100, cy + r - 100 + 200, true},
        {"both outside", cy + r + 100, cy + r + 300, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sea sea;
        // Heading east: starboard points south (+y), port north (−y).
        sea.ships.push_back(MakeShip(1, 1, cx, c.shooterY, 0));
        sea.ships.push_back(MakeShip(2, 1, cx, c.targetY, 0));
        sea.ships[0].fire = true;
        sea.ships[0].fireSide = c.targetY > c.shooterY ? 2 : 1;
        sea.Step();
        sea.ships[0].fire = false;
        sea.Run(2);
        // Guns still fire in the training waters and the volley is sent; just the hit is withheld.
        EXPECT_EQ(sea.Count(3), 1);
        const bool damaged = sea.Find(2)->hp < Combat::ClassHp(1);
        EXPECT_EQ(damaged, c.damage);
        EXPECT_EQ(!HitsIn(sea).empty(), c.damage);
    }
}

TEST(ServerCombat, SinkingGivesOneMessageAndAWreckThatDriftsAndGoes) {
    Sea sea;
    sea.ships.push_back(MakeShip(1, 5, OpenX, OpenY, 0, 6));  // a ship of the line, 32-pounders
    server::SimShip target = MakeShip(2, 0, OpenX, OpenY + 200, 0);
    target.bot = true;
    target.role = server::Bots::Merchant;
    sea.ships.push_back(target);
    sea.ships[0].fire = true;
    sea.Run(30);
    sea.ships[0].fire = false;

    ASSERT_EQ(sea.Count(5), 1);
    ASSERT_EQ(sea.sunk.size(), 1u);
    EXPECT_EQ(sea.sunk[0].ship, 2u);
    EXPECT_EQ(sea.sunk[0].by, 1u);
    const server::SimShip* t = sea.Find(2);
    EXPECT_TRUE(t->sinking);
    EXPECT_EQ(t->hp, 0);
    EXPECT_EQ(t->sunkBy, 1u);
    // The sink message: opcode, sunk, sinker, prize gold, cargo.
    for (auto& m : sea.heard)
        if (m[0] == 5) {
            ASSERT_EQ(m.size(), 15u);
            size_t at = 1;
            // A fresh Packet each time, but the shared at walks on through the fields: 1 + 4 + 4 +
            // 4 + 2 = 15 bytes.
            EXPECT_EQ(Wire::U32(Packet(m), at), 2u);
            EXPECT_EQ(Wire::U32(Packet(m), at), 1u);
            EXPECT_EQ(Wire::U32(Packet(m), at), sea.sunk[0].prizeGold);
            EXPECT_EQ(Wire::U16(Packet(m), at), sea.sunk[0].prizeCargo);
            EXPECT_GT(sea.sunk[0].prizeGold, 0u);
        }
    // No hits on a sinking hull, though the broadsides went on.
    int hitsAfter = 0;
    bool sunkSeen = false;
    // Relies on the order of messages: the hits that sink the ship have to be sent before the
    // sinking, or they would be counted here.
    for (auto& m : sea.heard) {
        if (m[0] == 5) sunkSeen = true;
        if (sunkSeen && m[0] == 4) ++hitsAfter;
    }
    EXPECT_EQ(hitsAfter, 0);

    ASSERT_EQ(sea.combat.Wrecks().size(), 1u);
    const auto wreck0 = sea.combat.Wrecks()[0];
    const auto joined = sea.combat.WrecksMessage();
    ASSERT_EQ(joined.size(), 2u + 12u);
    EXPECT_EQ(joined[0], 29);
    EXPECT_EQ(joined[1], 1);
    sea.Run(20);
    ASSERT_EQ(sea.combat.Wrecks().size(), 1u);
    const auto wreck1 = sea.combat.Wrecks()[0];
    EXPECT_GT(std::hypot(wreck1.x - wreck0.x, wreck1.y - wreck0.y), 10);  // it drifts

    // Cleared so that the counts below see just the wreck's removal. With the 20 s already run,
    // another WreckLife is surely enough.
    sea.heard.clear();
    sea.Run(Combat::WreckLife);
    EXPECT_TRUE(sea.combat.Wrecks().empty());
    ASSERT_GE(sea.Count(29), 1);
    // The last wrecks message lists none, so the clients take the wreck away.
    std::vector<uint8_t> last;
    for (auto& m : sea.heard)
        if (m[0] == 29) last = m;
    EXPECT_EQ(last, (std::vector<uint8_t>{29, 0}));
    EXPECT_EQ(sea.Count(5), 0);
}

// With the fire held, a side fires again exactly when its cannon has reloaded; its captain hears
// the timer, a computer ship's nobody.
TEST(ServerCombat, ReloadTimesPerCannon) {
    for (int cannon = 0; cannon < static_cast<int>(TableRows::Cannons.size()); ++cannon) {
        SCOPED_TRACE(cannon);
        Sea sea;
        sea.ships.push_back(MakeShip(1, 1, OpenX, OpenY, 0, cannon));
        sea.ships[0].fire = true;
        // A single side, or the other one would fire in between and shorten the gaps.
        sea.ships[0].fireSide = 1;
        std::vector<float> shots;
        for (int i = 0; i < 1200; ++i) {
            const int before = sea.Count(3);
            sea.Step();
            if (sea.Count(3) > before) shots.push_back(sea.time);
        }
        ASSERT_GE(shots.size(), 2u);
        EXPECT_NEAR(shots[1] - shots[0], Combat::ReloadMs(cannon) / 1000.0f, 0.001f);
        // The first reload message: the fired side's full time, the other side ready.
        ASSERT_FALSE(sea.mail.empty());
        EXPECT_EQ(sea.mail[0].ship, 1u);
        // Opcode 8, then port and starboard milliseconds, low byte first: 2500 would go as 196, 9.
        // Starboard has not fired and stays 0.
        EXPECT_EQ(sea.mail[0].bytes,
                  (std::vector<uint8_t>{8, static_cast<uint8_t>(Combat::ReloadMs(cannon) & 0xFF),
                                        static_cast<uint8_t>(Combat::ReloadMs(cannon) >> 8), 0, 0}));
        // A message says "ready" the step the side has reloaded.
        bool ready = false;
        // Fire is held throughout, so the ready message has to get out even though the side fires
        // again at once.
        for (auto& m : sea.mail) ready |= m.bytes == std::vector<uint8_t>{8, 0, 0, 0, 0};
        EXPECT_TRUE(ready);
    }
    Sea bot;
    bot.ships.push_back(MakeShip(1, 1, OpenX, OpenY, 0));
    bot.ships[0].bot = true;
    bot.ships[0].fire = true;
    bot.Run(10);
    EXPECT_GE(bot.Count(3), 2);
    EXPECT_TRUE(bot.mail.empty());
}

// A captain's broadside takes a round of its magazine a gun and fires no more guns than it has
// rounds; with none it fires nothing and says so. A computer ship never runs out.
TEST(ServerCombat, VolleysUseUpTheMagazine) {
    struct Case {
        const char* name;
        bool bot;
        int rounds, ammoType;
        std::vector<int> balls;  // the balls of each volley fired within the steps
        int left;
        bool dry;  // listed as wanting to fire with nothing loaded
    };
    // A sloop: four guns a side, both sides fired at once and again after their reload.
    const Case cases[] = {
        {"a computer ship", true, -1, 0, {4, 4, 4, 4}, -1, false},
        {"plenty", false, 40, 0, {4, 4, 4, 4}, 24, false},
        {"the last rounds in part", false, 6, 1, {4, 2}, 0, true},
        {"exactly one broadside", false, 4, 2, {4}, 0, true},
        {"nothing loaded", false, 0, 0, {}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sea sea;
        sea.ships.push_back(MakeShip(1, 0, OpenX, OpenY, 0));
        server::SimShip& s = sea.ships[0];
        s.bot = c.bot;
        s.rounds = c.rounds;
        s.ammoType = c.ammoType;
        s.fire = true;
        bool dry = false;
        for (int step = 0; step < 250; ++step) {  // 5 s: the port side's reload of 4 s is past
            sea.Step();
            dry = dry || !sea.out.dry.empty();
            for (const uint32_t id : sea.out.dry) EXPECT_EQ(id, 1u);
        }
        std::vector<int> balls;
        for (const auto& m : sea.heard)
            if (!m.empty() && m[0] == 3) {
                const ReadVolley v = Read(m);
                balls.push_back(v.n);
                EXPECT_EQ(v.ammo, c.bot ? 0 : c.ammoType);
            }
        EXPECT_EQ(balls, c.balls);
        EXPECT_EQ(sea.ships[0].rounds, c.left);
        EXPECT_EQ(dry, c.dry);
    }
}

TEST(ServerCombat, SideChoice) {
    struct Case {
        int gunsPort, gunsStar, reloadPort, reloadStar, want, side;
    };
    // Asking for 0 takes a ready side: the one with more guns (4 against 8 gives starboard), port
    // if equal. A named side that is reloading or has no guns gives 0, with no switch to the
    // other; 0 also answers when neither can fire.
    const Case cases[] = {
        {8, 8, 0, 0, 0, 1},   {8, 8, 0, 0, 2, 2},   {8, 8, 500, 0, 0, 2},
        {8, 8, 500, 0, 1, 0}, {0, 8, 0, 0, 0, 2},   {0, 8, 0, 0, 1, 0},
        {4, 8, 0, 0, 0, 2},   {8, 8, 10, 10, 0, 0}, {0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        server::SimShip s;
        s.gunsPort = c.gunsPort;
        s.gunsStarboard = c.gunsStar;
        s.reloadPortMs = c.reloadPort;
        s.reloadStarboardMs = c.reloadStar;
        EXPECT_EQ(Combat::ReadySide(s, c.want), c.side)
            << c.gunsPort << "/" << c.gunsStar << " reload " << c.reloadPort << "/" << c.reloadStar
            << " want " << c.want;
    }
}

}  // namespace
