// The sea a new captain meets: practice targets in the training waters, which a captain's balls
// strike there while no captain can be harmed; pirates whose strength grows with the distance from
// those waters; and the duel with the pirate next to them, which a captain who shows a broadside wins.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "sea_fixture.h"
#include "server/sim/duel.h"

namespace {

using seatest::MakeShip;
using seatest::Sea;
using server::Bots;
using server::Combat;

constexpr float Cx = Motion::SafeCenterX, Cy = Motion::SafeCenterY, R = Motion::SafeRadius;

// Who strikes whom inside the training waters: a captain's ball strikes a computer ship there and
// nothing else; outside every ball strikes.
TEST(PracticeSea, InTheTrainingWatersOnlyACaptainsBallsStrikeAndOnlyComputerShips) {
    struct Case {
        const char* name;
        bool shooterBot, targetBot;
        int targetRole;
        float y;  // both ships on this line, 200 apart
        bool strikes;
    };
    const Case cases[] = {
        {"captain on a practice target", false, true, Bots::Target, Cy, true},
        {"captain on a pirate", false, true, Bots::Pirate, Cy, true},
        {"captain on a captain", false, false, -1, Cy, false},
        {"pirate on a captain", true, false, -1, Cy, false},
        {"patrol on a pirate", true, true, Bots::Pirate, Cy, false},
        {"captain on a captain outside", false, false, -1, Cy + R + 400, true},
        {"pirate on a captain outside", true, false, -1, Cy + R + 400, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sea sea;
        server::SimShip shooter = MakeShip(1, 1, Cx, c.y, 0);
        shooter.bot = c.shooterBot;
        shooter.role = c.shooterBot ? Bots::Patrol : -1;
        server::SimShip target = MakeShip(2, 1, Cx, c.y + 200, 0);  // on the starboard beam
        target.bot = c.targetBot;
        target.role = c.targetRole;
        sea.ships = {shooter, target};
        sea.ships[0].fire = true;
        sea.ships[0].fireSide = 2;
        sea.Step();
        sea.ships[0].fire = false;
        sea.Run(2);
        EXPECT_EQ(sea.Count(3), 1);
        EXPECT_EQ(sea.Count(4) > 0, c.strikes);
        EXPECT_EQ(sea.Find(2)->hp < Combat::ClassHp(1), c.strikes);
    }
}

// A sea with the start's harbour in the training waters, its bay opening towards their centre.
struct PracticeWaters {
    Sea sea;
    Bots bots{0, 17, sea.land};
    PracticeWaters() {
        sea.land.islands = {seatest::Round(Cx, Cy - 1800, 1000, 1, Motion::Pi / 2),
                            seatest::Round(Cx + 9000, Cy + 9000, 700, 2, 0)};
        std::vector<server::BotPort> ports;
        for (const auto& is : sea.land.islands) ports.push_back({is.portId, is.portX, is.portY, 3});
        bots.SetPorts(ports);
        sea.bots = &bots;
        bots.SpawnTargets(sea.ships, Bots::Targets);
    }
};

TEST(PracticeSea, TargetsSailSlowlyUnarmedInTheTrainingWatersAndAreSunkAndReplaced) {
    PracticeWaters w;
    Sea& sea = w.sea;
    ASSERT_EQ(sea.ships.size(), static_cast<size_t>(Bots::Targets));
    std::set<uint32_t> first;
    std::vector<std::pair<float, float>> start;
    for (const auto& s : sea.ships) {
        EXPECT_EQ(s.role, Bots::Target);
        EXPECT_EQ(s.gunsPort + s.gunsStarboard, 0);
        EXPECT_EQ(s.nation, 3) << "the harbour's colours";
        first.insert(s.id);
        start.emplace_back(s.x, s.y);
    }
    // A minute of their round: always inside the waters, off the land, slow, and moving.
    for (int k = 0; k < 60 * 50; ++k) {
        sea.Step();
        for (const auto& s : sea.ships) {
            ASSERT_TRUE(Motion::InSafeWaters(s.x, s.y)) << s.id;
            ASSERT_FALSE(sea.land.IsLand(s.x, s.y, TableRows::ShipOf(s.cls).radius - 1)) << s.id;
            ASSERT_LE(s.speed, Bots::TargetThrottle * TableRows::ShipOf(s.cls).maxSpeed + 0.01f) << s.id;
        }
    }
    for (size_t i = 0; i < sea.ships.size(); ++i)
        EXPECT_GT(std::hypot(sea.ships[i].x - start[i].first, sea.ships[i].y - start[i].second), 200) << i;

    EXPECT_EQ(sea.ships[0].maxHp, Bots::TargetHp);
    // A captain's sloop beside the first target keeps its broadside on it and sinks it.
    const uint32_t target = sea.ships[0].id;
    server::SimShip me = MakeShip(1, 0, sea.ships[0].x, sea.ships[0].y - 250, sea.ships[0].heading);
    sea.ships.push_back(me);
    for (int k = 0; k < 180 * 50 && sea.sunk.empty(); ++k) {
        server::Duel::Steer(server::Duel::Script::Broadside, *sea.Find(1), *sea.Find(target));
        sea.Step();
        ASSERT_TRUE(Motion::InSafeWaters(sea.Find(1)->x, sea.Find(1)->y)) << "sunk where it is taught";
    }
    ASSERT_EQ(sea.sunk.size(), 1u);
    EXPECT_EQ(sea.sunk[0].ship, target);
    EXPECT_EQ(sea.sunk[0].by, 1u);
    EXPECT_EQ(sea.sunk[0].prizeGold, 0u) << "nothing to win off a practice hulk";
    EXPECT_EQ(sea.Find(1)->hp, Combat::ClassHp(0)) << "a target never answers";

    // It comes back on the round after a while, a new ship.
    sea.Find(1)->fire = false;
    sea.Run(Bots::TargetReplaceAfter + 1);
    int targets = 0;
    for (const auto& s : sea.ships)
        if (s.role == Bots::Target) {
            ++targets;
            EXPECT_TRUE(Motion::InSafeWaters(s.x, s.y));
            if (!first.count(s.id)) {
                EXPECT_FALSE(s.sinking);
            }
        }
    EXPECT_EQ(targets, Bots::Targets);
    EXPECT_EQ(sea.Find(target), nullptr);
}

// A pirate's hull, guns and flight follow from how far from the training waters it sails.
TEST(PracticeSea, PiratesGrowStrongerAwayFromTheTrainingWaters) {
    const int newCaptainReload = Combat::ReloadMs(0);
    struct Case {
        float out;  // from the waters' edge
        int maxCls;
        bool flightAtHalf;
    };
    const Case cases[] = {{300, 0, true},
                          {Bots::NearWaters - 100, 0, true},
                          {Bots::NearWaters + 500, 1, false},
                          {Bots::FarWaters + 3000, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        const Bots::Hunter h = Bots::HunterAt(Cx + R + c.out, Cy);
        EXPECT_EQ(h.maxCls, c.maxCls);
        EXPECT_EQ(h.fleeBelow >= 0.5f, c.flightAtHalf);
        if (c.maxCls == 0) {
            EXPECT_GE(Combat::ReloadMs(h.cannon), newCaptainReload) << "reloads no faster than the captain";
            EXPECT_LE(TableRows::CannonOf(h.cannon).range, TableRows::CannonOf(0).range)
                << "nor outranges him";
        }
        EXPECT_LE(h.keepOff, c.out);
    }

    // Spawned round the sea, every pirate sails a hull its waters allow.
    Sea sea;
    std::vector<server::BotPort> ports;
    int id = 1;
    for (float out : {900.0f, 2000.0f, 4500.0f, 6000.0f, 9000.0f, 12000.0f}) {
        sea.land.islands.push_back(seatest::Round(Cx + R + out, Cy, 300, id, 0));
        ports.push_back({id, sea.land.islands.back().portX, sea.land.islands.back().portY, 1});
        ++id;
    }
    Bots bots(64, 5, sea.land);
    bots.Spawn(sea.ships, ports);
    int near = 0;
    for (const auto& s : sea.ships) {
        if (s.role != Bots::Pirate) continue;
        const Bots::Hunter h = Bots::HunterAt(s.x, s.y);
        EXPECT_LE(s.cls, h.maxCls);
        EXPECT_EQ(s.cannon, h.cannon);
        near += Bots::FromTrainingWaters(s.x, s.y) < Bots::NearWaters ? 1 : 0;
    }
    EXPECT_GE(near, 1);
}

// A strong hunter leaves a captain in the nearer waters alone; the near pirate breaks off when it
// has lost half its hull.
TEST(PracticeSea, StrongHuntersKeepToTheFarWatersAndTheNearPirateBreaksOff) {
    struct Case {
        const char* name;
        float pirateOut, captainOut;  // from the waters' edge, on one line
        float hurt;                   // share of the pirate's hull left
        bool fires;
    };
    const Case cases[] = {
        {"far hunter, captain nearer", Bots::FarWaters + 300, Bots::FarWaters - 500, 1, false},
        {"middle hunter, captain nearer", Bots::NearWaters + 300, Bots::NearWaters - 500, 1, false},
        {"far hunter, captain in its waters", Bots::FarWaters + 300, Bots::FarWaters + 900, 1, true},
        {"near pirate, whole", 600, 1100, 1, true},
        {"near pirate, under half", 600, 1100, 0.45f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sea sea;
        Bots bots(0, 9, sea.land);
        sea.bots = &bots;
        server::SimShip me = MakeShip(1, 0, Cx + R + c.captainOut, Cy, Motion::Pi / 2);
        sea.ships.push_back(me);
        const float px = Cx + R + c.pirateOut;
        const uint32_t pirate =
            bots.Add(sea.ships, Bots::Pirate, Bots::HunterAt(px, Cy).maxCls, px, Cy, 0, -1);
        server::SimShip& p = *sea.Find(pirate);
        p.hp = static_cast<int>(static_cast<float>(p.maxHp) * c.hurt);
        sea.Run(40);
        EXPECT_EQ(sea.VolleysOf(pirate) > 0, c.fires);
    }
}

// The duel figure's ordering on a few seeds (the figure itself is bench/server/duel_bench.cpp):
// showing a broadside wins, lying still loses.
TEST(PracticeSea, ABroadsideBeatsTheNearPirateAndLyingStillLoses) {
    int broadsideWins = 0, stillLosses = 0, stillWins = 0;
    const int seeds = 4;
    for (int k = 0; k < seeds; ++k) {
        SCOPED_TRACE(k);
        const auto b = server::Duel::Run(server::Duel::Script::Broadside, 1000u + static_cast<uint32_t>(k));
        const auto s = server::Duel::Run(server::Duel::Script::Still, 1000u + static_cast<uint32_t>(k));
        EXPECT_EQ(b.pirateCls, 0) << "a sloop near the start";
        broadsideWins += b.Won() ? 1 : 0;
        stillWins += s.Won() ? 1 : 0;
        stillLosses += s.outcome == server::Duel::Outcome::Lost ? 1 : 0;
    }
    EXPECT_GE(broadsideWins, seeds / 2);
    EXPECT_GT(broadsideWins, stillWins);
    EXPECT_GT(stillLosses, seeds / 2);
}

}  // namespace
