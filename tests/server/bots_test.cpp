// The computer captains on a small sea: the pirate's hunt and its broadsides, the training waters,
// a merchant's route round an island, flight when hurt, spawning and replacement.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "sea_fixture.h"

namespace {

using seatest::MakeShip;
using seatest::Sea;
using server::Bots;
using server::Combat;

// Ships on the open sea are placed around this point. It has to lie outside the training waters,
// since the sinking case below expects damage here.
constexpr float OpenX = 15000, OpenY = 15000;

float Dist(const server::SimShip& a, const server::SimShip& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

TEST(ServerBots, PirateClosesOnAPlayerAndFires) {
    Sea sea;
    Bots bots(0, 3, sea.land);
    sea.bots = &bots;
    sea.ships.push_back(MakeShip(1, 1, OpenX + 1300, OpenY + 200, 2.0f));  // a player, hove to
    const uint32_t pirate = bots.Add(sea.ships, Bots::Pirate, 1, OpenX, OpenY, 3.0f, -1);
    // The two start hypot(1300, 200), about 1315 units, apart. The loop ends at the pirate's first
    // volley, so closest holds no distance from after that shot.
    const float start = Dist(*sea.Find(pirate), *sea.Find(1));
    float closest = start;
    for (int i = 0; i < 60 * 50 && sea.VolleysOf(pirate) == 0; ++i) {
        sea.Step();
        closest = std::min(closest, Dist(*sea.Find(pirate), *sea.Find(1)));
    }
    ASSERT_GE(sea.VolleysOf(pirate), 1);
    EXPECT_LT(closest, TableRows::CannonOf(sea.Find(pirate)->cannon).range);
    // Its first broadside tells.
    sea.Run(2);
    EXPECT_LT(sea.Find(1)->hp, Combat::ClassHp(1));
}

// The case: the computer's broadsides sink a scripted ship outside the training waters,
// and do it no harm inside, even when the computer ship is made to fire at it.
TEST(ServerBots, BotVolleysSinkATargetOutsideButNotInsideTheTrainingWaters) {
    struct Case {
        const char* name;
        float x, y;
        bool sinks;
    };
    const Case cases[] = {
        {"open sea", OpenX, OpenY, true},
        {"training waters", Motion::SafeCenterX, Motion::SafeCenterY, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sea sea;
        Bots bots(0, 11, sea.land);
        sea.bots = &bots;
        // The target sails a slow straight course; it never answers.
        server::SimShip target = MakeShip(1, 0, c.x + 250, c.y, 0.5f);
        target.throttle = 0.35f;
        sea.ships.push_back(target);
        const uint32_t pirate = bots.Add(sea.ships, Bots::Pirate, 1, c.x - 250, c.y, 0, -1);
        // Up to four minutes. The open-sea case stops at the first sinking, while the
        // training-waters case is expected to run all 12000 steps without one.
        for (int i = 0; i < 240 * 50 && sea.sunk.empty(); ++i) {
            if (!c.sinks) {
                // Scripted: it fires whenever a side is ready.
                bots.Think(sea.ships, 0.02f);
                sea.Find(pirate)->fire = true;
                sea.Find(pirate)->fireSide = 0;
                // Step runs the bots when this pointer is set, as the open-sea branch relies on.
                // Clearing it for the one call keeps a second Think from replacing the order to
                // fire forced above.
                sea.bots = nullptr;
                sea.Step();
                sea.bots = &bots;
                // Keep the target inside the waters it is testing.
                sea.Find(1)->throttle = 0;
            } else {
                sea.Step();
            }
        }
        if (c.sinks) {
            ASSERT_EQ(sea.sunk.size(), 1u);
            EXPECT_EQ(sea.sunk[0].ship, 1u);
            EXPECT_EQ(sea.sunk[0].by, pirate);
            EXPECT_EQ(sea.Count(5), 1);
            EXPECT_TRUE(sea.Find(1)->sinking);
            EXPECT_EQ(sea.combat.Wrecks().size(), 1u);
        } else {
            // Ten volleys at least, so the unharmed target below cannot be explained by guns that
            // never spoke.
            EXPECT_GE(sea.VolleysOf(pirate), 10);
            EXPECT_TRUE(sea.sunk.empty());
            EXPECT_EQ(sea.Count(4), 0);
            EXPECT_EQ(sea.Find(1)->hp, Combat::ClassHp(0));
            EXPECT_TRUE(Motion::InSafeWaters(sea.Find(1)->x, sea.Find(1)->y));
        }
    }
}

TEST(ServerBots, PiratesLeavePlayersInTheTrainingWatersAlone) {
    Sea sea;
    Bots bots(0, 5, sea.land);
    sea.bots = &bots;
    // The player lies 150 units inside the edge and the pirate 300 outside it, 450 apart on one
    // line. That is well under the 1315 from which a pirate closes in the first test, so distance
    // alone does not explain its silence.
    sea.ships.push_back(
        MakeShip(1, 1, Motion::SafeCenterX + Motion::SafeRadius - 150, Motion::SafeCenterY, 0));
    const uint32_t pirate =
        bots.Add(sea.ships, Bots::Pirate, 1, Motion::SafeCenterX + Motion::SafeRadius + 300,
                 Motion::SafeCenterY, 0, -1);
    sea.Run(40);
    EXPECT_EQ(sea.VolleysOf(pirate), 0);
    EXPECT_EQ(sea.Find(1)->hp, Combat::ClassHp(1));
}

// Two harbours with an island between them: the merchant sails out of one bay, round the island
// and into the other, always clear of the shore.
TEST(ServerBots, MerchantSailsPortToPortRoundTheLand) {
    struct Case {
        const char* name;
        std::vector<Land::Island> islands;
    };
    // A long barrier without a harbour: a circle of 900 with two of 600 set 800 to either side of
    // its centre. The farthest shore is 800 + 600 = 1400 from the centre, and radius has to cover
    // it.
    auto blocker = [](float cx, float cy) {
        Land::Island c = seatest::Round(cx, cy, 900);
        c.blobs.push_back({cx, cy + 800, 600});
        c.blobs.push_back({cx, cy - 800, 600});
        c.radius = 1400;
        return c;
    };
    // In the first case the bays face each other, at angles 0 and pi, with the barrier between
    // them. In the second the starting bay points towards smaller x, so the merchant must first
    // sail away from its goal.
    const Case cases[] = {
        {"an island between",
         {seatest::Round(3000, 15000, 700, 1, 0), seatest::Round(9500, 15000, 700, 2, 3.1415927f),
          blocker(6200, 15000)}},
        {"a bay facing away",
         {seatest::Round(3000, 15000, 700, 1, 3.1415927f), seatest::Round(9500, 15400, 700, 2, 1.5707964f),
          blocker(6200, 15000)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sea sea;
        sea.land.islands = c.islands;
        std::vector<server::BotPort> ports;
        // Islands with port id 0 have no harbour and are left out, so ports[0] and ports[1] are
        // the two ends of the voyage.
        for (const auto& is : sea.land.islands)
            if (is.portId != 0) ports.push_back({is.portId, is.portX, is.portY, is.portId});
        // The straight way must be blocked, or the merchant could arrive without ever rounding the
        // land.
        ASSERT_FALSE(Bots::ClearLine(sea.land, ports[0].x, ports[0].y, ports[1].x, ports[1].y, 52));
        Bots bots(0, 9, sea.land);
        bots.SetPorts(ports);
        sea.bots = &bots;
        const uint32_t id =
            bots.Add(sea.ships, Bots::Merchant, 4, ports[0].x, ports[0].y, sea.land.islands[0].bayAngle, 0);
        // The ship's own radius and 5 units more: passing closer to the shore than 5 units already
        // counts as being on it.
        const float pad = TableRows::ShipOf(4).radius + 5;
        int onShore = 0;
        bool arrived = false;
        for (int i = 0; i < 600 * 50 && !arrived; ++i) {
            sea.Step();
            const server::SimShip& s = *sea.Find(id);
            if (sea.land.IsLand(s.x, s.y, pad)) ++onShore;
            arrived = std::hypot(s.x - ports[1].x, s.y - ports[1].y) < Bots::HarbourAt;
        }
        EXPECT_TRUE(arrived) << "at " << sea.Find(id)->x << ", " << sea.Find(id)->y;
        EXPECT_EQ(onShore, 0);
    }
}

TEST(ServerBots, RoutesGoRoundAndStayClear) {
    Land land;
    land.islands = {seatest::Round(10000, 10000, 800)};
    const float pad = 30;
    EXPECT_TRUE(Bots::ClearLine(land, 8000, 8000, 12000, 8000, pad));
    EXPECT_FALSE(Bots::ClearLine(land, 8000, 10000, 12000, 10000, pad));
    const auto straight = Bots::Route(land, 8000, 8000, 12000, 8000, pad);
    // An open way is a single point, the goal itself; the start is not part of a route.
    ASSERT_EQ(straight.size(), 1u);
    const auto round = Bots::Route(land, 8000, 10000, 12000, 10050, pad);
    ASSERT_GE(round.size(), 2u);
    EXPECT_FLOAT_EQ(round.back().x, 12000);
    // The walk begins at the start, which the route leaves out, so the first leg is checked as
    // well as those between its points.
    float x = 8000, y = 10000;
    for (const auto& p : round) {
        EXPECT_TRUE(Bots::ClearLine(land, x, y, p.x, p.y, pad)) << p.x << ", " << p.y;
        x = p.x;
        y = p.y;
    }
}

TEST(ServerBots, AHurtShipRunsAndHoldsItsFire) {
    struct Case {
        int role;
        bool pirateNear;  // a merchant runs from a pirate, a pirate from the player
    };
    const Case cases[] = {{Bots::Pirate, false}, {Bots::Merchant, true}, {Bots::Patrol, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        Sea sea;
        Bots bots(0, 21, sea.land);
        sea.bots = &bots;
        uint32_t threat;
        if (c.pirateNear) {
            threat = bots.Add(sea.ships, Bots::Pirate, 0, OpenX + 350, OpenY, 3.1415927f, -1);
        } else {
            sea.ships.push_back(MakeShip(1, 1, OpenX + 350, OpenY, 3.1415927f));
            threat = 1;
        }
        const uint32_t hurt = bots.Add(sea.ships, c.role, 1, OpenX, OpenY, 1.0f, -1);
        // Taken only after both ships are in the list: adding another could move the vector's
        // storage and leave the reference dangling.
        server::SimShip& h = *sea.Find(hurt);
        h.hp = h.maxHp / 5;
        const float start = Dist(*sea.Find(hurt), *sea.Find(threat));
        sea.Run(30);
        EXPECT_GT(Dist(*sea.Find(hurt), *sea.Find(threat)), start + 500);
        EXPECT_EQ(sea.VolleysOf(hurt), 0);
    }
}

TEST(ServerBots, PatrolsGoForPiratesNearTheirPort) {
    Sea sea;
    Bots bots(0, 4, sea.land);
    bots.SetPorts({{1, OpenX, OpenY, 2}});
    sea.bots = &bots;
    // The last argument is a place in the port list, not a port id: 0 picks the port with id 1,
    // and the patrol takes that port's nation, 2. The pirate passes -1 for no home port.
    const uint32_t patrol = bots.Add(sea.ships, Bots::Patrol, 2, OpenX, OpenY, 0, 0);
    const uint32_t pirate =
        bots.Add(sea.ships, Bots::Pirate, 3, OpenX + 600, OpenY + 600, 0, -1);  // a slow galleon
    EXPECT_EQ(sea.Find(patrol)->nation, 2);
    EXPECT_EQ(sea.Find(pirate)->nation, Bots::PirateNation);
    sea.Run(100);  // a chase: the patrol is only a little faster
    EXPECT_GE(sea.VolleysOf(patrol), 1);
    EXPECT_LT(sea.Find(pirate)->hp, sea.Find(pirate)->maxHp);
}

TEST(ServerBots, SpawnAndReplaceTheSunk) {
    Sea sea;
    sea.land.islands = {seatest::Round(14000, 14000, 700, 1, 0), seatest::Round(18000, 12000, 700, 2, 2.0f),
                        seatest::Round(6500, 6500, 500, 3, 1.0f)};
    std::vector<server::BotPort> ports;
    for (const auto& is : sea.land.islands) ports.push_back({is.portId, is.portX, is.portY, is.portId});
    Bots bots(24, 8, sea.land);
    sea.bots = &bots;
    bots.Spawn(sea.ships, ports);
    ASSERT_EQ(sea.ships.size(), 24u);
    std::set<uint32_t> ids;
    int roles[4] = {};
    for (const auto& s : sea.ships) {
        EXPECT_TRUE(s.bot);
        EXPECT_GE(s.id, Bots::FirstId);
        ids.insert(s.id);
        EXPECT_FALSE(sea.land.IsLand(s.x, s.y, TableRows::ShipOf(s.cls).radius));
        EXPECT_EQ(s.hp, Combat::ClassHp(s.cls));
        // These two bounds are ASSERTs because the role indexes roles[4] next; a value outside 0
        // to 3 would write past the array.
        ASSERT_GE(s.role, 0);
        ASSERT_LE(s.role, 3);
        ++roles[s.role];
        if (s.role == Bots::Pirate) {
            EXPECT_FALSE(Motion::InSafeWaters(s.x, s.y));
        }
    }
    EXPECT_EQ(ids.size(), 24u);
    EXPECT_EQ(roles[Bots::Merchant], 12);
    EXPECT_EQ(roles[Bots::Patrol], 6);
    EXPECT_EQ(roles[Bots::Pirate], 6);

    // One goes down: it stays a while for its last snapshot, then leaves the list, and a fresh one
    // of the same role comes later.
    const uint32_t gone = sea.ships[0].id;
    const int role = sea.ships[0].role;
    sea.ships[0].sinking = true;
    sea.ships[0].hp = 0;
    // The clock from here: at RemoveAfter - 1 the wreck is still listed, at RemoveAfter + 1 it is
    // gone, and the third run ends at ReplaceAfter + 1, when its replacement has come.
    sea.Run(Bots::RemoveAfter - 1);
    EXPECT_NE(sea.Find(gone), nullptr);
    sea.Run(2);
    EXPECT_EQ(sea.Find(gone), nullptr);
    EXPECT_EQ(sea.ships.size(), 23u);
    sea.Run(Bots::ReplaceAfter - Bots::RemoveAfter);
    ASSERT_EQ(sea.ships.size(), 24u);
    int sameRole = 0;
    for (const auto& s : sea.ships) sameRole += s.role == role;
    EXPECT_EQ(sameRole, role == Bots::Merchant ? 12 : 6);
    // ids holds the ships of the first spawn, sorted, so rbegin is the highest. A ship not among
    // them must have an id above all of theirs.
    for (const auto& s : sea.ships) EXPECT_EQ(ids.count(s.id) == 0, s.id > *ids.rbegin());
}

// Ten minutes on a sea of thirty harbour islands with players about: no computer ship is held
// still against a shore for long, merchants make their ports, and the pirates find the players.
TEST(ServerBots, ASeaOfIslandsKeepsThemSailing) {
    std::vector<Land::Island> islands;
    std::vector<server::BotPort> ports;
    int id = 1;
    for (int gx = 0; gx < 6; ++gx)
        for (int gy = 0; gy < 5; ++gy) {
            // Six columns 4000 apart and five rows 5000 apart, both from 2500 to 22500, give ids 1
            // to 30. The bay angle grows by 0.7 with each id, so the harbours open in varied
            // directions.
            const float cx = 2500 + static_cast<float>(gx) * 4000, cy = 2500 + static_cast<float>(gy) * 5000;
            Land::Island is = seatest::Round(cx, cy, 700, id, 0.7f * static_cast<float>(id));
            is.blobs.push_back({cx + 300, cy + 200, 500});
            is.blobs.push_back({cx - 250, cy - 300, 450});
            // Wide enough for both blobs: the first reaches hypot(300, 200) + 500, about 861, the
            // second about 841.
            is.radius = 900;
            islands.push_back(is);
            ports.push_back({id, is.portX, is.portY, id % 8});
            ++id;
        }
    Sea sea;
    sea.land.islands = islands;
    Bots bots(24, 3, sea.land);
    sea.bots = &bots;
    bots.Spawn(sea.ships, ports);
    for (uint32_t i = 0; i < 10; ++i) {
        auto s = MakeShip(i + 1, 1, 3000 + static_cast<float>(i) * 2000, 4500, 0);
        s.throttle = 0.5f;
        s.rudder = 0.05f;
        sea.ships.push_back(s);
    }
    std::map<uint32_t, float> still;
    std::map<uint32_t, int> lastPort;
    float longest = 0;
    int calls = 0;
    for (int k = 0; k < 50 * 600; ++k) {
        sea.Step();
        for (const auto& s : sea.ships) {
            if (!s.bot || s.sinking) continue;
            EXPECT_FALSE(sea.land.IsLand(s.x, s.y, TableRows::ShipOf(s.cls).radius - 1)) << s.id;
            // Seconds in a row at a crawl, by ship. A step under speed 3 adds 0.02 and a faster
            // one sets it back to 0, so the limit of 20 below is about 1000 slow steps without a
            // break.
            still[s.id] = std::fabs(s.speed) < 3 ? still[s.id] + 0.02f : 0;
            longest = std::max(longest, still[s.id]);
            if (s.role != Bots::Merchant) continue;
            // A call counts when a merchant is near a port other than its last one, so lying in
            // the same harbour for many steps counts once. A ship's first port counts too, as an
            // absent entry reads 0 and port ids start at 1.
            for (const auto& p : ports)
                if (std::hypot(s.x - p.x, s.y - p.y) < Bots::HarbourAt && lastPort[s.id] != p.id) {
                    lastPort[s.id] = p.id;
                    ++calls;
                }
        }
    }
    EXPECT_LT(longest, 20);
    EXPECT_GE(calls, 6);
    EXPECT_GE(sea.Count(3), 5);
    EXPECT_GE(sea.Count(4), 1);
}

TEST(ServerBots, NoPortsNoShips) {
    std::vector<server::SimShip> ships;
    const Land land;
    Bots bots(10, 1, land);
    // Ten ships are asked for, but with no ports none is spawned, and Think on the empty list must
    // not add any as replacements.
    bots.Spawn(ships, {});
    EXPECT_TRUE(ships.empty());
    bots.Think(ships, 0.02f);
    EXPECT_TRUE(ships.empty());
}

}  // namespace
