// Volleys, hits, strikes, the sphere pool, puff materials, sinkings, reloads, wrecks and the firing
// arcs, driven through the client's packet handlers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "platform/draw_list.h"
#include "ship_fixture.h"
#include "ships/camera_follow.h"
#include "ships/game_space.h"
#include "world/sea/floating.h"
#include "world/world_builder.h"
#include "world/world_land.h"

namespace {

// Each test here builds a server message as bytes, hands it to a client with Receive and then
// compares the client's combat state, its scene objects and its log with worked numbers. The clock
// stands still between messages until Frame moves it, and flights and puffs advance when
// StepVolleys and StepPuffs are called, so the order of those three decides what is still alive at
// a check. Balls and puffs draw their spheres from one shared pool, whose bookkeeping is checked
// again and again. Land and forts are global, so the fixture saves, empties and restores them.
constexpr float Pi = std::numbers::pi_v<float>;

// The defaults are three balls of row 0, fired to starboard from (1000, 2000) at heading 0, and
// the expected numbers below rest on them. Some tests use designated initializers such as {.id =
// 7, .shooter = 1, .n = 4}, which C++ accepts only in declaration order, so moving a field can
// break them.
struct VolleyMsg {
    uint32_t id = 7, shooter = 50;
    float x = 1000, y = 2000, heading = 0;
    int8_t side = 1;
    uint8_t cannon = 0, n = 3, ammo = 1;
    uint32_t seed = 42;
};

// The message carries no field names, so the order of the calls is the layout the client reads.
// The seed comes last: a packet cut by one byte has everything but a whole seed.
std::vector<uint8_t> VolleyPacket(const VolleyMsg& m) {
    // The number given to the writer is the message type and goes out as the first byte, which is
    // why a bare {3} below is a volley with nothing after its type.
    PacketWriter w(3);
    w.U32(m.id)
        .U32(m.shooter)
        .F32(m.x)
        .F32(m.y)
        .Angle(m.heading)
        .I8(m.side)
        .U8(m.cannon)
        .U8(m.n)
        .U8(m.ammo)
        .U32(m.seed);
    return w.Take();
}

// One record takes 4 + 1 + 4 + 4 + 4 + 2 = 19 bytes on the wire, a figure the tests that cut
// packets short depend on.
struct HitRec {
    uint32_t volley = 7;
    uint8_t ball = 0;
    uint32_t ship = 60;
    float x = 1000, y = 2100;
    uint16_t damage = 20;
};

// The count travels in one byte, so a list may hold at most 255 records; 256 would be sent as 0.
std::vector<uint8_t> HitsPacket(const std::vector<HitRec>& hits) {
    PacketWriter w(4);
    w.U8(static_cast<uint8_t>(hits.size()));
    for (const HitRec& h : hits) w.U32(h.volley).U8(h.ball).U32(h.ship).F32(h.x).F32(h.y).U16(h.damage);
    return w.Take();
}

class Combat : public test::ShipClient {
  protected:
    // The globals are copied before they are emptied. With no land and no forts a ball falls on
    // water, unless the test itself adds an island.
    void SetUp() override {
        ShipClient::SetUp();
        savedLand = WorldLand::Get();
        savedForts = WorldBuilder::fortSpots;
        WorldLand::Set({});
        WorldBuilder::fortSpots.clear();
    }
    // Land and forts outlive the client, so without this an island of one test would stop the
    // balls of the next.
    void TearDown() override {
        WorldLand::Set(savedLand);
        WorldBuilder::fortSpots = savedForts;
        ShipClient::TearDown();
    }
    // Every sphere ever made is in the pool, on a live ball or on a live puff, or was destroyed.
    void ExpectPoolWhole() {
        // A volley of three guns makes six spheres, three for balls and three for muzzle puffs,
        // and then 6 − 0 = 0 + 6. A sphere that is lost makes the left side larger; one handed
        // back while still in use, or handed back twice, makes the right side larger.
        const CombatState& c = client.combat;
        long live = static_cast<long>(c.puffs.size());
        // A ball that was hit stays in its volley with a null view, so balls are counted by their
        // view and not by their number.
        for (const Volley& v : c.volleys)
            for (const Ball& b : v.balls) live += b.view ? 1 : 0;
        EXPECT_EQ(c.ballsMade - c.ballsDestroyed, static_cast<long>(c.ballPool.size()) + live);
        // A sphere in the pool that stayed active would still be drawn where its last ball or puff
        // left it.
        for (plat::GameObject* go : c.ballPool) EXPECT_FALSE(go->activeSelf());
    }
    // An island of one round blob of radius r at game (x, y).
    static void Island(float x, float y, float r) {
        Land::Island is;
        is.cx = x;
        is.cy = y;
        is.radius = r;
        is.portX = is.portY = -1e6f;  // no bay anywhere near
        is.blobs.push_back({x, y, r});
        // The island is added to a copy of the present land, which then replaces the whole, so
        // several calls in one test add up.
        Land land = WorldLand::Get();
        land.islands.push_back(is);
        WorldLand::Set(std::move(land));
    }
    // Three seconds outlast the longest flight used here, 880 / 470 ≈ 1.87 s, so a single step
    // ends every volley. Puffs are not stepped, and those of the strikes are still there
    // afterwards.
    void FlyAll() {
        Frame(3);
        client.StepVolleys();
    }
    // The colours are compared exactly, component by component. That holds because a puff keeps
    // the very constant it was made with; a colour that was computed or faded would not be
    // counted.
    int PuffsOf(const glm::vec4& c) const {
        int n = 0;
        for (const Puff& p : client.combat.puffs) n += p.color == c ? 1 : 0;
        return n;
    }

    Land savedLand;
    std::map<int, WorldBuilder::FortSpot> savedForts;
};

// ---- generators --------------------------------------------------------------------------------------

// The reference values come from the published Mulberry32 (JavaScript, Math.imul) worked separately.
TEST(Mulberry32Test, FollowsThePublishedSequence) {
    struct Case {
        uint32_t seed;
        std::array<double, 4> want;
    };
    // The last seed has its top bit set, so arithmetic that slipped into signed numbers would show
    // there and not with 1 or 42.
    const Case cases[] = {
        {1, {0.6270739405881613, 0.002735721180215478, 0.5274470399599522, 0.9810509674716741}},
        {42, {0.6011037519201636, 0.44829055899754167, 0.8524657934904099, 0.6697340414393693}},
        {0xDEADBEEF, {0.9413696140982211, 0.26719574979506433, 0.772033357527107, 0.35816076025366783}},
    };
    for (const Case& c : cases) {
        // Every draw moves the generator on, so each seed needs a fresh one and the four values
        // must be asked for in order.
        Mulberry32 rng(c.seed);
        for (double want : c.want) EXPECT_NEAR(rng.Next(), want, 1e-6) << "seed " << c.seed;
    }
}

TEST_F(Combat, SparkIsXorshift32FromItsSeed) {
    // x = 0x92D68CA2 → 0x2B1F4D63 → 0x94DACB7A → 0x7B0859A0 under x^=x<<13, x^=x>>17, x^=x<<5.
    EXPECT_NEAR(client.Spark(), 0x1F4D63 / 16777215.0, 1e-7);
    // A result is the low 24 bits of the new state over 2^24 − 1: 0x94DACB7A gives 0xDACB7A /
    // 16777215 ≈ 0.855. Both 0 and 1 can therefore come up.
    EXPECT_NEAR(client.Spark(), 0xDACB7A / 16777215.0, 1e-7);
    EXPECT_NEAR(client.Spark(), 0x0859A0 / 16777215.0, 1e-7);
    // The state keeps all 32 bits, with the top byte that the results leave out. It must never
    // become 0, since xorshift stays at 0 for good.
    EXPECT_EQ(client.combat.sparkSeed, 0x7B0859A0u);
}

// ---- volleys -------------------------------------------------------------------------------------------

TEST_F(Combat, VolleySpreadsItsBallsBySeedAlongTheBroadside) {
    // Row 0: range 330, speed 440, spread 0.045, span 12; seed 42 draws 0.601104, 0.448291, 0.852466.
    VolleyMsg m;
    Receive(VolleyPacket(m));
    ASSERT_EQ(client.combat.volleys.size(), 1u);
    // The reference is held to the end of the test, which works because no further volley is
    // received; adding one could move the stored volleys.
    const Volley& v = client.combat.volleys[0];
    EXPECT_EQ(v.id, 7u);
    // The life is the flight time, range over speed: 330 / 440 = 0.75 s.
    EXPECT_NEAR(v.life, 0.75f, 1e-6);
    EXPECT_EQ(v.power, 0);
    // Each ball takes one draw, in ball order. The first, 0.6011, turns its ball by 0.045 · (2 ·
    // 0.6011 − 1) ≈ 0.0091 rad off the beam, and no draw can turn one by more than 0.045. One
    // extra draw anywhere would shift all the later directions.
    const double r[3] = {0.6011037519201636, 0.44829055899754167, 0.8524657934904099};
    // Places along the hull as shares of the span: with three guns the ends and the middle, so the
    // balls start at x = 988, 1000 and 1012.
    const float t[3] = {-1, 0, 1};
    ASSERT_EQ(v.balls.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const Ball& b = v.balls[static_cast<size_t>(i)];
        EXPECT_NEAR(b.x0, 1000 + 12 * t[i], 1e-3);  // heading 0: the hull runs along +x
        EXPECT_NEAR(b.y0, 2000, 1e-3);
        const double dir = Pi / 2 + 0.045 * (2 * r[i] - 1);  // starboard: heading + 90°
        EXPECT_NEAR(b.vx, 440 * std::cos(dir), 1e-3);
        EXPECT_NEAR(b.vy, 440 * std::sin(dir), 1e-3);
        ASSERT_NE(b.view, nullptr);
        const glm::vec3 at = b.view->transform.position();
        // The view stands at its gun as soon as the message is handled, before any step has run.
        const glm::vec3 want = GameSpace::Point(b.x0, b.y0, 6);
        EXPECT_NEAR(glm::distance(at, want), 0, 1e-3);
    }
    EXPECT_EQ(client.combat.puffs.size(), 3u);  // one muzzle puff per gun
    EXPECT_EQ(PuffsOf(CombatState::SmokeColor), 3);

    // Half way, every ball is where its line says, level at height 6.
    Frame(0.375);
    // The position comes from the clock and the start of the flight, so one step after 0.375 s
    // puts a ball 0.375 · 440 = 165 units along its line, however many frames went by.
    client.StepVolleys();
    for (const Ball& b : v.balls) {
        const glm::vec3 want = GameSpace::Point(b.x0 + 0.375f * b.vx, b.y0 + 0.375f * b.vy, 6);
        EXPECT_NEAR(glm::distance(b.view->transform.position(), want), 0, 1e-2);
    }
    ExpectPoolWhole();
}

TEST_F(Combat, VolleyRowsSidesAndSingleBalls) {
    struct Case {
        const char* what;
        uint8_t cannon;
        int8_t side;
        bool mirror;
        uint8_t n;
        float life, power, vxSign;
    };
    // Heading π/2: the hull runs along +y; starboard (heading + π/2) fires along −x, port along +x.
    const Case cases[] = {
        {"row 3", 3, 1, false, 2, 880.0f / 470, 1, -1},
        {"past the table: the last row", 200, 1, false, 2, 720.0f / 390, 1, -1},
        {"port", 0, -1, false, 2, 0.75f, 0, 1},
        {"side 0 is port", 0, 0, false, 2, 0.75f, 0, 1},
        {"mirrored starboard", 0, 1, true, 2, 0.75f, 0, 1},
        {"one ball from the stern", 0, 1, false, 1, 0.75f, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        client.config.mirrorGunSide = c.mirror;
        VolleyMsg m;
        m.cannon = c.cannon;
        m.side = c.side;
        m.n = c.n;
        m.heading = Pi / 2;
        Receive(VolleyPacket(m));
        // The clock does not move in this loop, so the volleys of earlier cases are still flying
        // and the new one is the last.
        const Volley& v = client.combat.volleys.back();
        EXPECT_NEAR(v.life, c.life, 1e-4);
        EXPECT_EQ(v.power, c.power);
        ASSERT_EQ(v.balls.size(), c.n);
        // The spread is so small that almost the whole speed, 390 or more, lies across the hull. A
        // limit of 300 thus checks the side and leaves the exact angle to the test above.
        EXPECT_GT(v.balls[0].vx * c.vxSign, 300);
        // This repeats the clamp expected of the client: cannon 200 is past the table and takes
        // the last row.
        const float span = SeaClient::Cannons[std::min<size_t>(c.cannon, SeaClient::Cannons.size() - 1)].span;
        // At heading π/2 the stern is the end with the smaller y, 2000 − 12 = 1988 for row 0. A
        // single ball starts there too, not amidships.
        EXPECT_NEAR(v.balls[0].y0, 2000 - span, 1e-3);  // the first ball from the stern end
    }
    client.config.mirrorGunSide = false;
    ExpectPoolWhole();
}

TEST_F(Combat, OwnVolleyEndsTheFireRequestAndTellsTheTutorial) {
    // The volley's default shooter is 50, and this is what makes it the client's own.
    client.own.myId = 50;
    client.steer.fireUntil = plat::Time::time() + 0.25f;
    VolleyMsg m;
    m.side = -1;
    Receive(VolleyPacket(m));
    // −9 lies before any game time, so the request counts as long expired and the ship does not go
    // on asking for a second salvo.
    EXPECT_EQ(client.steer.fireUntil, -9);
    EXPECT_EQ(client.combat.lastSalvoSide, -1);
    EXPECT_EQ(client.combat.lastSalvoAt, plat::Time::time());
    EXPECT_TRUE(client.tutorial.ctx.firedPort);
}

TEST_F(Combat, AVolleyOfNoBallsStillLivesItsFlight) {
    VolleyMsg m;
    // With no guns there is no muzzle smoke and no ball whose fall could end the volley, so it
    // must go by its flight time alone.
    m.n = 0;
    Receive(VolleyPacket(m));
    ASSERT_EQ(client.combat.volleys.size(), 1u);
    FlyAll();
    EXPECT_TRUE(client.combat.volleys.empty());
    EXPECT_TRUE(client.combat.puffs.empty());
}

// ---- where balls fall --------------------------------------------------------------------------------

TEST_F(Combat, StrikeAtTellsWaterLandAndFort) {
    Island(5000, 5000, 400);
    WorldBuilder::FortSpot fort;
    fort.pos = GameSpace::Point(5200, 5000, 4);
    WorldBuilder::fortSpots[1] = fort;
    struct Case {
        float gx, gy;
        int want;
    };
    // The fort stands 140 scene units (200 game units) east of the centre; 90 scene units ≈ 128.6 game.
    const Case cases[] = {
        {4000, 5000, SeaClient::StrikeWater}, {4700, 5000, SeaClient::StrikeLand},
        {5100, 5000, SeaClient::StrikeFort},  {5200, 5120, SeaClient::StrikeFort},
        {5200, 5140, SeaClient::StrikeLand},  {5450, 5000, SeaClient::StrikeWater},
    };
    // At 0.7 scene units to a game unit, (5200, 5120) is 84 units from the fort and counts as a
    // hit on it, while (5200, 5140) is 98 away and is plain land. The fort's points lie on the
    // island as well, so the fort has to win over land.
    for (const Case& c : cases)
        EXPECT_EQ(SeaClient::StrikeAt(c.gx, c.gy, GameSpace::Point(c.gx, c.gy, 1)), c.want)
            << c.gx << ", " << c.gy;
}

TEST_F(Combat, UnstoppedBallsFallAtTheirRangeAndShowWhereTheyFell) {
    // One ball straight to starboard from (1000, 2000), heading 0: it falls near (1000, 2330).
    struct Case {
        const char* what;
        bool island, fort;
        glm::vec4 first;
        // The first number of each sum is the burst itself, the second its debris. Land, for one,
        // gives a single dust puff and 4 pieces.
        int puffs;
    };
    const Case cases[] = {
        {"water", false, false, CombatState::FoamColor, 2 + 5},
        {"land", true, false, CombatState::DustColor, 1 + 4},
        {"fort", true, true, CombatState::FlashColor, 2 + 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Island adds to the land already there, so each case has to begin from none.
        WorldLand::Set({});
        WorldBuilder::fortSpots.clear();
        if (c.island) Island(1000, 2330, 60);
        // The ball comes down near (985, 2330), about 45 game units or 32 scene units from this
        // fort, well within its 90. The island is there as well, so this case also checks that the
        // fort is told before the land.
        if (c.fort) {
            WorldBuilder::FortSpot fort;
            fort.pos = GameSpace::Point(1030, 2330, 0);
            WorldBuilder::fortSpots[3] = fort;
        }
        VolleyMsg m;
        m.n = 1;
        Receive(VolleyPacket(m));
        // One second outlasts both the muzzle smoke and the 0.75 s flight. Puffs are stepped
        // before volleys so that the list then holds nothing but what the strike adds.
        Frame(1);
        client.StepPuffs();  // the muzzle smoke is gone
        ASSERT_TRUE(client.combat.puffs.empty());
        client.StepVolleys();
        EXPECT_TRUE(client.combat.volleys.empty());
        ASSERT_EQ(static_cast<int>(client.combat.puffs.size()), c.puffs);
        const Puff& p = client.combat.puffs[0];
        EXPECT_EQ(p.color, c.first);
        // Exactly at the range from the stern gun (x − 12), at height 1.
        const float dir = Pi / 2 + 0.045f * (2 * 0.6011037519f - 1);
        // In a full second the ball would cover 440 units, yet the strike must lie at 330: a late
        // frame may not carry it past its range.
        const glm::vec3 want = GameSpace::Point(988 + 330 * std::cos(dir), 2000 + 330 * std::sin(dir), 1);
        EXPECT_NEAR(glm::distance(p.at, want), 0, 1e-2);
        ExpectPoolWhole();
        // The debris has to be gone before the next case, which asserts an empty list before its
        // own strike.
        Frame(2);
        client.StepPuffs();
    }
}

// ---- hits --------------------------------------------------------------------------------------------

TEST_F(Combat, AHitStopsItsBallAndStrikesTheHull) {
    VolleyMsg m;
    Receive(VolleyPacket(m));
    Frame(1);
    // StepVolleys is left out on purpose. The clock is already past the 0.75 s flight, and a step
    // here would end the volley before the hit could find its ball.
    client.StepPuffs();
    ASSERT_TRUE(client.combat.puffs.empty());
    // The hit names ship 60, so it lands on the own ship and is kept as the last damage taken.
    client.own.myId = 60;
    Receive(HitsPacket({{7, 1, 60, 1000, 2100, 20}}));
    // Damage 20: power 0.5, a flash and soot, then round(1.5) + 4 = 6 splinters.
    EXPECT_EQ(client.combat.puffs.size(), 8u);
    EXPECT_EQ(PuffsOf(CombatState::FlashColor), 1);
    EXPECT_EQ(PuffsOf(CombatState::SootColor), 1);
    EXPECT_EQ(PuffsOf(CombatState::WoodColor), 6);
    // The power is damage / 40, so 20 gives 0.5 and the flash grows to 4 · 0.5 + 5 = 7.
    EXPECT_NEAR(client.combat.puffs[0].to, 4 * 0.5f + 5, 1e-5);
    // The strike is shown where the message says, at height 3, and not where the ball had got to
    // by then.
    EXPECT_EQ(client.combat.puffs[0].at, GameSpace::Point(1000, 2100, 3));
    // A stopped ball gives its sphere back at once but keeps its place in the list, because later
    // hits name balls by index.
    const Ball& b = client.combat.volleys[0].balls[1];
    EXPECT_FALSE(b.alive);
    EXPECT_EQ(b.view, nullptr);
    EXPECT_EQ(client.combat.lastHitDmg, 20);
    EXPECT_EQ(client.combat.lastHitAt, plat::Time::time());
    ExpectPoolWhole();

    // Damage 10: power 0.25, round(0.75) + 4 = 5 splinters.
    Receive(HitsPacket({{7, 0, 61, 1000, 2100, 10}}));
    EXPECT_EQ(PuffsOf(CombatState::WoodColor), 6 + 5);
    Frame(3);
    client.StepPuffs();
    client.StepVolleys();  // only the ball no hit stopped falls
    EXPECT_EQ(PuffsOf(CombatState::FoamColor), 1 + 5);
    ExpectPoolWhole();
}

TEST_F(Combat, BadHitsAndVolleysLoseNothing) {
    VolleyMsg m;
    Receive(VolleyPacket(m));
    // These are the three muzzle puffs. No time passes in the loop below, so none fades and each
    // case adds to the count.
    const size_t puffs0 = client.combat.puffs.size();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t newPuffs;
        size_t volleys;
    };
    auto cut = [](std::vector<uint8_t> b, size_t drop) {
        b.resize(b.size() - drop);
        return b;
    };
    // A strike of damage 20 adds 2 + 6 = 8 puffs and one of damage 0 adds 2 + 4 = 6, so the same
    // ball named twice gives 12. Cutting 3 bytes takes the second record's damage and one byte of
    // its y, while the first record is whole and still acts.
    const Case cases[] = {
        {"unknown volley: the strike still shows", HitsPacket({{99, 0, 60, 1, 1, 20}}), 8, 1},
        {"ball index past the volley", HitsPacket({{7, 200, 60, 1, 1, 20}}), 8, 1},
        {"the same ball twice", HitsPacket({{7, 2, 60, 1, 1, 0}, {7, 2, 60, 1, 1, 0}}), 12, 1},
        {"second record cut: the first acts", cut(HitsPacket({{7, 0, 60, 1, 1, 0}, {7, 1, 60, 1, 1, 0}}), 3),
         6, 1},
        {"volley cut short", cut(VolleyPacket(m), 1), 0, 1},
        {"volley of one byte", {3}, 0, 1},
        {"hits without a count", {4}, 0, 1},
    };
    size_t puffs = puffs0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Receive(c.bytes);
        puffs += c.newPuffs;
        EXPECT_EQ(client.combat.puffs.size(), puffs);
        EXPECT_EQ(client.combat.volleys.size(), c.volleys);
        ExpectPoolWhole();
    }
    // Ball 2 was stopped by the doubled record and ball 0 by the one that came before the cut.
    // Ball 1 was named only in the cut record, so it must still fly.
    EXPECT_FALSE(client.combat.volleys[0].balls[2].alive);
    EXPECT_FALSE(client.combat.volleys[0].balls[0].alive);
    EXPECT_TRUE(client.combat.volleys[0].balls[1].alive);
    FlyAll();
    Frame(3);
    client.StepPuffs();
    ExpectPoolWhole();
    EXPECT_TRUE(client.combat.puffs.empty());
    // With everything over, the pool holds each sphere ever made. Far fewer than 512 were needed,
    // so none had to be destroyed.
    EXPECT_EQ(client.combat.ballPool.size(), static_cast<size_t>(client.combat.ballsMade));
}

// A hostile server's place that is no number shows nothing (balls, puffs and wrecks would sit at NaN
// for their whole life); a hit there still stops its ball and counts its damage. Told once.
TEST_F(Combat, PlacesThatAreNoNumbersShowNothing) {
    // NaN compares false with everything, so a plain range check can let it through, whereas an
    // infinity would fail one. Both kinds are tried, one in x and one in y, and either alone is
    // enough to drop the volley.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    for (auto [x, y] : {std::pair{nan, 2000.0f}, std::pair{1000.0f, -inf}}) {
        VolleyMsg bad;
        bad.x = x;
        bad.y = y;
        Receive(VolleyPacket(bad));
    }
    EXPECT_TRUE(client.combat.volleys.empty());
    EXPECT_TRUE(client.combat.puffs.empty());

    Receive(VolleyPacket(VolleyMsg{}));
    ASSERT_EQ(client.combat.volleys.size(), 1u);
    const size_t puffs = client.combat.puffs.size();
    client.own.myId = 60;
    // Just the place is bad here. The ball index and the damage are still good, so the ball stops
    // and the damage counts while no puff is added.
    Receive(HitsPacket({{7, 1, 60, nan, 2100, 20}}));
    EXPECT_EQ(client.combat.puffs.size(), puffs);
    EXPECT_FALSE(client.combat.volleys[0].balls[1].alive);
    EXPECT_EQ(client.combat.lastHitDmg, 20);
    ExpectPoolWhole();

    // Wreck 4 is good and wreck 5 lies at infinity. The bad record is skipped by itself and does
    // not cost the list its good one.
    PacketWriter w(29);
    w.U8(2).U32(4).F32(100).F32(200).U32(5).F32(inf).F32(1);
    Receive(w.Take());
    EXPECT_EQ(client.combat.wreckViews.size(), 1u);
    EXPECT_EQ(client.combat.wrecks.count(5), 0u);

    int told = 0;
    // Two volleys, one hit and one wreck had bad places, yet a single line may be written, so that
    // a stream of such messages cannot fill the log.
    for (const std::string& line : Lines()) told += line.find("место не число") != std::string::npos;
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(Logged("Залп: место не число (nan, 2000) — не показываю"));
}

TEST_F(Combat, AFloodOfVolleysIsBoundedAndLosesNoSphere) {
    VolleyMsg m;
    m.n = 2;
    // The clock stands still, so no volley ends by itself and the last 40 can find room only by
    // pushing out the oldest, ids 0 to 39.
    for (uint32_t i = 0; i < CombatState::MaxVolleys + 40; ++i) {
        m.id = i;
        Receive(VolleyPacket(m));
    }
    EXPECT_EQ(client.combat.volleys.size(), CombatState::MaxVolleys);
    EXPECT_EQ(client.combat.volleys.front().id, 40u);  // the oldest went first
    // Volleys pushed out before they landed must also have given back the spheres of their balls.
    ExpectPoolWhole();
    FlyAll();
    Frame(2);
    client.StepPuffs();
    EXPECT_TRUE(client.combat.volleys.empty());
    ExpectPoolWhole();
}

TEST_F(Combat, AVolleyWithoutCannonTablesIsSkipped) {
    // The table is shared by all clients, so a copy is put back right after the message. With no
    // rows there is not even a last one to fall back on, and the volley has to be dropped before
    // any sphere is made.
    const auto saved = SeaClient::Cannons;
    SeaClient::Cannons.clear();
    VolleyMsg m;
    Receive(VolleyPacket(m));
    SeaClient::Cannons = saved;
    EXPECT_TRUE(client.combat.volleys.empty());
    EXPECT_EQ(client.combat.ballsMade, 0);
}

// ---- pool and puffs --------------------------------------------------------------------------------

TEST_F(Combat, ThePoolReusesItsSpheresAndKeepsAtMost512) {
    plat::GameObject* a = client.TakeBallView(2);
    client.ReleaseBallView(a);
    EXPECT_EQ(client.TakeBallView(0), a);  // the same sphere back
    EXPECT_TRUE(a->activeSelf());
    EXPECT_EQ(a->parent(), client.combat.ballRoot);
    EXPECT_EQ(client.combat.ballRoot->name, "Ядра");
    // The sphere was first taken for ammunition 2 and now carries the material of 0: taking one
    // from the pool has to set the material anew.
    EXPECT_EQ(a->GetComponent<plat::MeshRenderer>()->material(), client.combat.ammoMats[0]);
    EXPECT_EQ(client.combat.ammoMats[3]->color, SeaClient::AmmoColor(3));
    // A kind past the table gets a plain grey.
    EXPECT_EQ(SeaClient::AmmoColor(9), glm::vec4(0.35f, 0.35f, 0.38f, 1));
    client.ReleaseBallView(nullptr);

    // The sphere taken above is still out, so 599 more make 600 in all.
    std::vector<plat::GameObject*> out{a};
    for (int i = 1; i < 600; ++i) out.push_back(client.TakeBallView(i % 4));
    EXPECT_EQ(client.combat.ballsMade, 600);
    for (plat::GameObject* go : out) client.ReleaseBallView(go);
    EXPECT_EQ(client.combat.ballPool.size(), 512u);
    // Releasing 600 spheres fills the pool to 512, and the remaining 600 − 512 = 88 are destroyed
    // instead of kept.
    EXPECT_EQ(client.combat.ballsDestroyed, 88);
    EXPECT_EQ(std::count_if(out.begin(), out.end(), [](auto* go) { return go->destroyed(); }), 88);
    ExpectPoolWhole();
}

// Balls of every ammunition and the plain puffs differ only in colour: a broadside's spheres are one
// instanced call, each copy in its own colour.
TEST_F(Combat, BallsOfEveryAmmunitionAndPuffsAreOneCall) {
    std::vector<plat::GameObject*> balls;
    for (int i = 0; i < 8; ++i) {
        balls.push_back(client.TakeBallView(i % 4));
        balls.back()->transform.SetPosition({3.0f * static_cast<float>(i), 0, 0});
    }
    client.AddPuff({0, 5, 0}, 10, 1, 4, CombatState::SmokeColor);
    client.AddPuff({6, 5, 0}, 10, 1, 4, CombatState::DustColor);
    plat::render::DrawLists lists;
    // The view box reaches 500 units each way, so nothing made here is left out of the lists for
    // being off screen.
    plat::render::CollectDrawLists(
        plat::Scene::Active(), glm::ortho(-500.f, 500.f, -500.f, 500.f, -500.f, 500.f), {0, 0, -400}, lists);
    std::vector<plat::render::InstanceRun> runs;
    std::vector<glm::mat4x3> matrices;
    std::vector<glm::vec4> tints;
    plat::render::InstanceRuns(lists, runs, matrices, &tints);
    size_t spheres = 0, spheresRuns = 0;
    for (const auto& run : runs) {
        const auto& first = lists.opaque[run.first];
        // The scene may hold other things, so a run counts when its first object hangs under the
        // pool's root.
        if (first.owner->parent() != client.combat.ballRoot) continue;
        ++spheresRuns;
        spheres += run.instances;
        // A run's colours start at the same offset as its matrices, one per copy, so this slice
        // holds the colours of this run alone.
        std::vector<glm::vec4> seen(
            tints.begin() + static_cast<std::ptrdiff_t>(run.matrices),
            tints.begin() + static_cast<std::ptrdiff_t>(run.matrices + run.instances));
        for (int a = 0; a < 4; ++a)
            EXPECT_NE(std::find(seen.begin(), seen.end(), SeaClient::AmmoColor(a)), seen.end()) << a;
        EXPECT_NE(std::find(seen.begin(), seen.end(), CombatState::SmokeColor), seen.end());
    }
    EXPECT_EQ(spheresRuns, 1u);
    // Eight balls, two of each kind, and two puffs.
    EXPECT_EQ(spheres, 10u);
    for (plat::GameObject* b : balls) client.ReleaseBallView(b);
}

TEST_F(Combat, PuffsAreCappedGrowRiseAndFall) {
    // A puff is still accepted while 220 are alive, so the list stops at 221 and the last 9 calls
    // add nothing.
    for (int i = 0; i < 230; ++i) client.AddPuff({0, 0, 0}, 10, 1, 4, CombatState::SmokeColor);
    EXPECT_EQ(client.combat.puffs.size(), 221u);
    Frame(2);
    client.StepPuffs();
    EXPECT_TRUE(client.combat.puffs.empty());
    // A sphere goes back to the pool at scale 2, so the size its puff had grown to does not reach
    // the next ball.
    EXPECT_EQ(client.combat.ballPool.back()->transform.localScale(), glm::vec3(2));
    ExpectPoolWhole();

    client.AddPuff({10, 5, 0}, 10, 1, 4, CombatState::DustColor, {2, 0, 0}, 3);
    const Puff& p = client.combat.puffs[0];
    // A puff starts at 0.35 of its final size, here 0.35 · 10.
    EXPECT_EQ(p.view->transform.localScale(), glm::vec3(3.5f));
    Frame(0.5);
    client.StepPuffs();
    // at + up · 0.5 · 4 + fly · 0.5 − up · 3 · 0.25; scale 3.5 + 0.5 · 6.5.
    EXPECT_NEAR(glm::distance(p.view->transform.position(), glm::vec3(11, 5 + 2 - 0.75f, 0)), 0, 1e-4);
    EXPECT_NEAR(p.view->transform.localScale().x, 6.75f, 1e-4);
    Frame(0.4);
    // After half a second this one would be at 1 − 34 · 0.25 = −7.5, so it has to be held at 0.
    // The dust puff is then 1.4 s old, past its life of 1 s, and has left the list.
    client.AddPuff({0, 1, 0}, 2, 1, 0, CombatState::WoodColor, {0, 0, 0}, 34);
    Frame(0.5);
    client.StepPuffs();
    EXPECT_EQ(client.combat.puffs.back().view->transform.position().y, 0);  // never below the water
}

TEST_F(Combat, PuffMaterialsAreKeyedByRoundedColourAndMask) {
    auto mask = Texture();
    // 0.78 · 255 = 198.9 → 199, 0.74 · 255 = 188.7 → 189; 0.5 · 255 = 127.5 → 128 (halves to even).
    EXPECT_EQ(SeaClient::PuffKey(CombatState::SmokeColor, nullptr),
              ((199ull << 16 | 199ull << 8 | 189ull) << 20));
    // The key holds red, green and blue in 8 bits each above the low 20 bits, which belong to the
    // mask and are 0 without one.
    EXPECT_EQ(SeaClient::PuffKey({0.5f, 0, 1, 1}, nullptr), ((128ull << 16 | 0ull << 8 | 255ull) << 20));
    // Black leaves the colour bits at 0, so what remains is the low 20 bits of the mask's id.
    EXPECT_EQ(SeaClient::PuffKey({0, 0, 0, 1}, mask),
              static_cast<uint64_t>(static_cast<uint32_t>(mask->id()) & 0xFFFFFu));

    const plat::MaterialPtr a = client.PuffMaterial({0.2f, 0.4f, 0.6f, 1});
    EXPECT_EQ(client.PuffMaterial({0.2f, 0.4f, 0.6f, 0.3f}), a);  // alpha is not in the key
    EXPECT_EQ(a->color, glm::vec4(0.2f, 0.4f, 0.6f, 1));
    EXPECT_EQ(a->mainTexture, nullptr);
    const plat::MaterialPtr b = client.PuffMaterial({0.2f, 0.4f, 0.6f, 1}, mask);
    EXPECT_NE(a, b);
    EXPECT_EQ(b->mainTexture, mask);
    EXPECT_EQ(b->blend, plat::BlendMode::Alpha);
    // Blue 0.6 rounds to 153 and 0.61 to 156, so the two get separate materials. Shades that round
    // to the same byte share one.
    EXPECT_NE(client.PuffMaterial({0.2f, 0.4f, 0.61f, 1}), a);
    EXPECT_EQ(client.combat.puffMats.size(), 3u);
}

TEST_F(Combat, StrikesUseTheMasksWhenTheyExistAndPlainPuffsWhenNot) {
    client.Impact({0, 1, 0}, SeaClient::StrikeWater, 1);  // neither mask exists
    EXPECT_EQ(textureLoads["Ships/puff_smoke"], 1);
    EXPECT_EQ(textureLoads["Ships/puff_foam"], 1);
    EXPECT_EQ(client.combat.puffs[0].view->GetComponent<plat::MeshRenderer>()->material()->mainTexture,
              nullptr);
    EXPECT_NEAR(client.combat.puffs[0].rise, 40, 1e-5);

    // A failed look for the masks is remembered, so textures that turn up later are not seen until
    // this flag is cleared.
    client.combat.puffTexTried = false;
    textures["Ships/puff_foam"] = Texture();
    textures["Ships/puff_smoke"] = Texture();
    client.Impact({0, 1, 0}, SeaClient::StrikeWater, 0);
    const size_t n = client.combat.puffs.size();
    // A water strike of power 0 adds seven puffs, so n − 7 is the first of them, the foam burst.
    EXPECT_EQ(client.combat.puffs[n - 7].view->GetComponent<plat::MeshRenderer>()->material()->mainTexture,
              textures["Ships/puff_foam"]);
    client.Impact({0, 1, 0}, SeaClient::StrikeFort, 0);
    const auto& ps = client.combat.puffs;
    // n was taken before the fort strike, so its puffs start there: the flash at n, the soot at n
    // + 1 and the debris from n + 2.
    EXPECT_EQ(ps[n].view->GetComponent<plat::MeshRenderer>()->material()->mainTexture, nullptr);  // the flash
    EXPECT_EQ(ps[n + 1].view->GetComponent<plat::MeshRenderer>()->material()->mainTexture,
              textures["Ships/puff_smoke"]);
    // Debris flies along Scatter with no rise and falls with heavy 34.
    EXPECT_EQ(ps[n + 2].heavy, 34);
    EXPECT_EQ(ps[n + 2].rise, 0);
    EXPECT_GT(ps[n + 2].fly.y, 0);
}

TEST_F(Combat, DebrisDrawsItsLifeBeforeItsScatter) {
    const uint32_t seed = client.combat.sparkSeed;
    client.Impact({0, 0, 0}, SeaClient::StrikeLand, 0);
    // Setting the seed back lets the test draw the same numbers the strike drew. It fits because
    // nothing is drawn before the first piece of debris, so any new draw ahead of it has to be
    // added here too.
    client.combat.sparkSeed = seed;
    const float life = 0.45f + 0.3f * client.Spark();
    // Separate declarations fix the order of the draws. As arguments of one call they could be
    // evaluated in any order.
    const float r1 = client.Spark(), r2 = client.Spark(), r3 = client.Spark();
    const Puff& d = client.combat.puffs[1];
    EXPECT_NEAR(d.life, life, 1e-6);
    // One draw picks the direction, one a sideways share from 0.4 to 1 and one an upward share
    // from 0.5 to 1.3. At power 0 the speed is 20, so debris starts upward at 10 to 26.
    const float a = 2 * Pi * r1, dd = 0.4f + 0.6f * r2, e = 0.5f + 0.8f * r3;
    EXPECT_NEAR(glm::distance(d.fly, glm::vec3(std::cos(a) * 20 * dd, 20 * e, std::sin(a) * 20 * dd)), 0,
                1e-4);
}

// ---- sinking, reload, fire ----------------------------------------------------------------------------

TEST_F(Combat, SinkingsSayWhatHappened) {
    client.own.myId = 1;
    client.own.myNick = "Я";
    auto sink = [&](uint32_t sunk, uint32_t by) {
        PacketWriter w(5);
        w.U32(sunk).U32(by).U32(350).U16(12);
        Receive(w.Take());
        // A line said twice running gets a count at its end, as the own sinking does below, so the
        // count is taken off before comparing.
        return client.status.log.empty() ? std::string() : SeaClient::StripCount(client.status.log.back());
    };
    EXPECT_EQ(sink(77, 78), "судно №77 идёт ко дну");
    EXPECT_FALSE(client.tutorial.ctx.sank);
    EXPECT_EQ(sink(77, 1), "Потопили судно №77: приз 350 золота, груза 12");
    EXPECT_TRUE(client.tutorial.ctx.sank);
    EXPECT_FALSE(client.own.amSunk);
    EXPECT_EQ(sink(1, 78), "Наш корабль потоплен");
    EXPECT_TRUE(client.own.amSunk);
    client.own.amSunk = false;
    EXPECT_EQ(sink(1, 1), "Наш корабль потоплен");  // sunk by its own doing is sunk all the same
    EXPECT_TRUE(client.own.amSunk);
    const size_t lines = client.status.log.size();
    // The packet stops in the middle of the second id, so the message must be dropped whole,
    // without a line in the log.
    const uint8_t cut[] = {5, 1, 0, 0, 0, 2, 0};
    client.OnPacket(Packet(cut, sizeof cut));
    EXPECT_EQ(client.status.log.size(), lines);
}

// What the own balls did is news: per hits message one line for each ship they struck, with the
// damage summed; the balls of others and the hits the own ship takes are not. Another hit on the same
// ship later takes that ship's line, with the new damage and a count, wherever the line stood.
TEST_F(Combat, OwnHitsTellTheDamageDealtToEachShip) {
    client.own.myId = 1;
    client.shipsState.shipNames[60].nick = "Соколов 1";
    client.shipsState.shipNames[61].nick = "Чайка";
    // Volley 7 is the client's own and volley 8 is another ship's. The log follows who fired the
    // volley a hit names, not which ship was struck.
    Receive(VolleyPacket({.id = 7, .shooter = 1, .n = 4}));
    Receive(VolleyPacket({.id = 8, .shooter = 60, .n = 3}));
    Receive(HitsPacket({{7, 0, 60, 1000, 2100, 9},
                        {8, 0, 61, 1000, 2100, 30},  // a ball of another ship
                        {7, 1, 60, 1000, 2100, 5},
                        {7, 2, 61, 1000, 2100, 7},
                        {8, 1, 1, 1000, 2100, 12}}));  // the own ship is hit
    // Ship 60 took 9 + 5 = 14 from own balls in this message. The 30 dealt to ship 61 by volley 8
    // is left out, so 61 shows 7.
    EXPECT_EQ(client.status.log,
              (std::vector<std::string>{"Попадание по «Соколов 1»: −14", "Попадание по «Чайка»: −7"}));
    EXPECT_EQ(client.combat.lastHitDmg, 12);

    client.Say("Чайка идёт ко дну");
    // The line for ship 60 is no longer the newest. It is found again, moved to the end with the
    // new damage of 20, not a running total, and counted as the second.
    Receive(HitsPacket({{7, 3, 60, 1000, 2100, 20}}));
    Receive(HitsPacket({{99, 0, 60, 1000, 2100, 20}}));  // a volley no longer known: whose is unknown
    EXPECT_EQ(client.status.log, (std::vector<std::string>{"Попадание по «Чайка»: −7", "Чайка идёт ко дну",
                                                           "Попадание по «Соколов 1»: −20  ×2"}));
    client.shipsState.shipNames.clear();  // a ship without a name record keeps its number
    Receive(VolleyPacket({.id = 9, .shooter = 1, .n = 1}));
    Receive(HitsPacket({{9, 0, 60, 1000, 2100, 3}}));
    EXPECT_EQ(client.status.log.back(), "Попадание по «судно №60»: −3");

    // Hits that come after the volley fell (a slow frame, a late message) are still the own ship's;
    // those of another ship's fallen volley still are not.
    Receive(VolleyPacket({.id = 10, .shooter = 1, .n = 2}));
    Receive(VolleyPacket({.id = 11, .shooter = 60, .n = 2}));
    // Both volleys are over before any of their hits arrive, so who fired a volley has to be
    // remembered longer than the volley itself.
    FlyAll();
    ASSERT_TRUE(client.combat.volleys.empty());
    Receive(HitsPacket({{11, 0, 61, 1000, 2100, 6}}));
    EXPECT_EQ(client.status.log.back(), "Попадание по «судно №60»: −3");
    Receive(HitsPacket({{10, 0, 61, 1000, 2100, 4}}));
    EXPECT_EQ(client.status.log.back(), "Попадание по «судно №61»: −4");
}

// Asking to fire again and again while both sides reload says so on one line, with the latest times
// and a count, even with other news between the asks.
TEST_F(Combat, RepeatedReloadReportsTakeOneLine) {
    // With no guns on a side the client would speak of the missing guns instead of the reload.
    client.own.myGunsPort = client.own.myGunsStarboard = 8;
    const struct {
        int port, star;
        const char* between;
    } asks[] = {{2500, 300, ""}, {2000, 150, "Связь восстановлена"}, {1500, 100, ""}};
    for (const auto& a : asks) {
        PacketWriter w(8);
        // Reload times travel in milliseconds as 16 bits, so 2500 is shown as 2.5 s and nothing
        // longer than 65.535 s can be sent.
        w.U16(static_cast<uint32_t>(a.port)).U16(static_cast<uint32_t>(a.star));
        Receive(w.Take());
        if (*a.between) client.Say(a.between);
        client.WantFire();
    }
    EXPECT_EQ(client.status.log,
              (std::vector<std::string>{"Связь восстановлена", "Борта перезаряжаются: 1.5 и 0.1 с  ×3"}));
    client.Say("Связь восстановлена");  // an exact repeat still counts on the newest line only
    EXPECT_EQ(client.status.log.back(), "Связь восстановлена");
    EXPECT_EQ(client.status.log.size(), 3u);
}

TEST_F(Combat, FireRequestsReportReloadingAndMissingGuns) {
    auto reload = [&](int port, int star) {
        PacketWriter w(8);
        w.U16(static_cast<uint32_t>(port)).U16(static_cast<uint32_t>(star));
        Receive(w.Take());
    };
    auto fire = [&] {
        // Clearing the log first keeps a repeated report from gaining a count, so each text can be
        // compared as it stands.
        client.status.log.clear();
        client.WantFire();
        return client.status.log.empty() ? std::string() : client.status.log.back();
    };
    client.own.myGunsPort = client.own.myGunsStarboard = 8;
    reload(2500, 300);
    EXPECT_EQ(client.combat.reloadPort, 2500);
    EXPECT_EQ(fire(), "Борта перезаряжаются: 2.5 и 0.3 с");
    // A request made while both sides reload is still held for a quarter of a second, so a side
    // that gets ready in that time can answer it.
    EXPECT_FLOAT_EQ(client.steer.fireUntil, plat::Time::time() + 0.25f);
    EXPECT_TRUE(client.FireNow());
    // One side being ready is enough: the request goes out without a word, although starboard
    // still needs 0.3 s.
    reload(0, 300);
    EXPECT_EQ(fire(), "");
    client.own.myGunsStarboard = 0;
    EXPECT_EQ(fire(), "На правом борту нет орудий — стреляет только левый");
    client.own.myGunsStarboard = 4;
    client.own.myGunsPort = 0;
    EXPECT_EQ(fire(), "На левом борту нет орудий — стреляет только правый");
}

// The yaw about up of an object, degrees in [0, 360).
float YawOf(const plat::GameObject* go) {
    const glm::vec3 f = go->transform.rotation() * glm::vec3(0, 0, 1);
    // Yaw 0 looks along +z and 90 along +x. The arctangent gives −180 to 180, so 188° comes out as
    // −172 and is brought back by adding 360.
    const float deg = glm::degrees(std::atan2(f.x, f.z));
    return deg < 0 ? deg + 360 : deg;
}

// ---- wrecks --------------------------------------------------------------------------------------------

TEST_F(Combat, WrecksFloatAndGoWhenNoLongerListed) {
    auto wrecks = [&](const std::vector<std::tuple<uint32_t, float, float>>& list) {
        PacketWriter w(29);
        w.U8(static_cast<uint8_t>(list.size()));
        for (auto [id, x, y] : list) w.U32(id).F32(x).F32(y);
        return w.Take();
    };
    // The model number is the id mod 3 plus 1, and Wreck2 is the one model provided. Wreck 8 asks
    // for Wreck3 and has to make do with a box.
    models["Port/Wreck2"] = test::MakeModel("Обломок", {"Дерево"});
    Receive(wrecks({{4, 100, 200}, {8, 300, 400}}));
    ASSERT_EQ(client.combat.wreckViews.size(), 2u);
    plat::GameObject* four = client.combat.wreckViews[4];   // 4 mod 3 + 1 = 2: the model
    plat::GameObject* eight = client.combat.wreckViews[8];  // Wreck3 is missing: the box
    EXPECT_EQ(four->name, "Обломки 4");
    EXPECT_EQ(four->transform.localScale(), glm::vec3(2.6f));
    EXPECT_EQ(eight->transform.localScale(), glm::vec3(3, 1, 6));
    EXPECT_EQ(modelLoads["Port/Wreck3"], 1);
    const glm::vec3 p = four->transform.position();
    EXPECT_NEAR(glm::distance(p, GameSpace::Point(100, 200, 0.3f)), 0, 1e-4);
    ASSERT_NE(four->GetComponent<Bobber>(), nullptr);
    EXPECT_EQ(four->GetComponent<Bobber>()->tilt, 0.8f);
    // Yaw 4 · 47 = 188°, 8 · 47 mod 360 = 16°.
    EXPECT_NEAR(YawOf(four), 188, 1e-2);
    EXPECT_NEAR(YawOf(eight), 16, 1e-2);
    std::vector<plat::Collider*> cs;
    eight->GetComponentsInChildren(cs, true);
    // The loop below would pass with nothing to look at, so the box must first be shown to have a
    // collider that could be switched off.
    ASSERT_FALSE(cs.empty());
    for (auto* c : cs) EXPECT_FALSE(c->enabled);

    // The id times 47 wraps in 32 bits: 0x80000000 · 47 mod 2^32 = 2^31, mod 360 = 128°.
    Receive(wrecks({{8, 310, 400}, {0x80000000u, 5, 5}}));
    // Every list is complete in itself: a wreck it leaves out is gone, one it repeats keeps its
    // object and is moved.
    EXPECT_TRUE(four->destroyed());
    EXPECT_EQ(client.combat.wreckViews.count(4), 0u);
    EXPECT_EQ(client.combat.wrecks.count(4), 0u);
    EXPECT_EQ(client.combat.wreckViews[8], eight);  // kept, moved
    EXPECT_NEAR(eight->transform.position().x, 310 * 0.7f, 1e-3);
    EXPECT_EQ(client.combat.wrecks[8], glm::vec2(310, 400));
    EXPECT_NEAR(YawOf(client.combat.wreckViews[0x80000000u]), 128, 1e-2);

    // The first record is whole and would move wreck 8 to (1, 1). Unlike a cut hits message, it
    // must not act, since a partial list would also make the wrecks after the cut look gone.
    auto cut = wrecks({{8, 1, 1}, {9, 2, 2}});
    cut.pop_back();
    Receive(cut);  // a cut list changes nothing
    EXPECT_EQ(client.combat.wreckViews.size(), 2u);
    EXPECT_EQ(client.combat.wrecks[8], glm::vec2(310, 400));
    Receive(wrecks({}));
    EXPECT_TRUE(client.combat.wrecks.empty());
    EXPECT_TRUE(client.combat.wreckViews.empty());
}

// ---- firing arcs ---------------------------------------------------------------------------------------

class Arcs : public Combat {
  protected:
    void SetUp() override {
        Combat::SetUp();
        // The base fixture has to run first, as this puts the ship into the client that it
        // prepares.
        AtSea(1, 1000, 1000);
        client.own.myClass = 0;  // the sloop, radius 15
        client.own.myCannon = 0;
        client.own.myHeading = 0;
        client.own.myGunsPort = client.own.myGunsStarboard = 4;
    }
    // The 80 dashes lie side by side: 2 sides of 5 rays of 8 dashes. Side 0 is port and ray 2 the
    // middle one, so Dash(1, 2, 7) is 40 + 16 + 7 = 63.
    plat::GameObject* Dash(int side, int ray, int dash) {
        return client.combat.arcParts[static_cast<size_t>(side * 40 + ray * 8 + dash)];
    }
    plat::MaterialPtr Mat(int side) {
        // The first dash of the middle ray, index 16 for port and 56 for starboard, stands for the
        // whole fan.
        return client.combat.arcSkins[static_cast<size_t>(side * 40 + 2 * 8)]->material();
    }
};

TEST_F(Arcs, DashesSpanFromHullToRange) {
    // The distances below start at 19, which is the hull's radius of 15 plus 4, so another radius
    // would make them all wrong.
    ASSERT_EQ(client.Me().radius, 15);
    client.ShowArcs();
    ASSERT_EQ(client.combat.arcParts.size(), 80u);
    EXPECT_EQ(client.combat.arcParts[79]->name, "Сектор 79");
    EXPECT_EQ(client.combat.arcParts[0]->GetComponent<plat::Collider>(), nullptr);
    // (330 − 19) / 8 = 38.875 apart, the first centred 19 + 19.4375 = 38.4375 out.
    for (int j = 0; j < 8; ++j) {
        const glm::vec2 g = GameSpace::ToGame(Dash(1, 2, j)->transform.position());
        EXPECT_NEAR(g.x, 1000, 1e-3);
        // The last dash is centred 38.4375 + 7 · 38.875 = 310.5625 out, half a step short of the
        // range of 330.
        EXPECT_NEAR(g.y, 1000 + 38.4375f + 38.875f * static_cast<float>(j),
                    1e-2);  // starboard of heading 0: +y
        EXPECT_TRUE(Dash(1, 2, j)->activeSelf());
    }
    EXPECT_NEAR(Dash(1, 2, 0)->transform.position().y, 0.35f, 1e-5);
    // The two outer rays, which bound the arc, are drawn wider than those between them.
    EXPECT_NEAR(Dash(1, 0, 0)->transform.localScale().x, 2.2f, 1e-6);
    EXPECT_NEAR(Dash(1, 1, 0)->transform.localScale().x, 0.9f, 1e-6);
    // A dash fills 0.82 of its step, and 0.7 turns game units into scene units: 38.875 · 0.7 ·
    // 0.82 ≈ 22.3. The rest is the gap to the next one.
    EXPECT_NEAR(Dash(1, 1, 0)->transform.localScale().z, 38.875f * 0.7f * 0.82f, 1e-4);
    // The outer rays lie one arc either side of the beam.
    const glm::vec2 outer = GameSpace::ToGame(Dash(0, 4, 0)->transform.position()) - glm::vec2(1000, 1000);
    EXPECT_NEAR(std::atan2(outer.y, outer.x), -Pi / 2 + SeaClient::broadsideArc, 1e-4);
}

TEST_F(Arcs, ColoursFollowGunsReloadAndTheWantedSide) {
    // The side the player wants is read from the camera's turn, so the fans need a follower to
    // look at.
    plat::GameObject* camObj = plat::Scene::Active().CreateObject("Камера");
    auto* cam = camObj->AddComponent<CameraFollow>();
    client.config.cameraFollow = camObj;
    struct Case {
        const char* what;
        int gunsPort, gunsStar, reloadPort, reloadStar;
        float turn;
        bool portLit, starLit;
    };
    const Case cases[] = {
        {"no port guns", 0, 8, 0, 0, 0, false, true},
        {"no guns at all", 0, 0, 0, 0, 0, true, true},
        {"looking to starboard", 4, 4, 0, 0, 90, false, true},
        {"looking to port", 4, 4, 0, 0, -90, true, false},
        {"looking astern", 4, 4, 0, 0, 0, true, true},
        {"port reloading", 4, 4, 800, 0, 0, false, true},
    };
    // The dashes are made here, so each case below recolours existing ones and a colour left over
    // from the case before would show.
    client.ShowArcs();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        client.own.myGunsPort = c.gunsPort;
        client.own.myGunsStarboard = c.gunsStar;
        client.combat.reloadPort = c.reloadPort;
        client.combat.reloadStarboard = c.reloadStar;
        cam->turn = c.turn;
        client.ShowArcs();
        // The materials are compared as objects: the dashes share three of them and are switched
        // between these, not given colours of their own.
        EXPECT_EQ(Mat(0), c.portLit ? client.combat.arcMatPort : client.combat.arcMatDim);
        EXPECT_EQ(Mat(1), c.starLit ? client.combat.arcMatStar : client.combat.arcMatDim);
    }
    EXPECT_EQ(client.combat.arcMatStar->color, CombatState::ArcStarColor);
    EXPECT_EQ(client.combat.arcMatDim->color, CombatState::ArcDimColor);
}

// Both fans, lit and dim, every dash turned with its ray and stretched to its own width and length:
// one instanced call for all of them, each dash by its own matrix and in its own fan's colour.
TEST_F(Arcs, BothFansAreOneCall) {
    client.combat.reloadPort = 800;  // the port fan dim, the starboard one lit
    client.ShowArcs();
    plat::render::DrawLists lists;
    plat::render::CollectDrawLists(plat::Scene::Active(),
                                   glm::ortho(-5000.f, 5000.f, -5000.f, 5000.f, -5000.f, 5000.f),
                                   {0, 0, -4000}, lists);
    std::vector<plat::render::InstanceRun> runs;
    std::vector<glm::mat4x3> matrices;
    std::vector<glm::vec4> tints;
    plat::render::InstanceRuns(lists, runs, matrices, &tints);
    size_t dashes = 0, dashRuns = 0;
    for (const auto& run : runs) {
        const auto& first = lists.opaque[run.first];
        // Searching backwards from position 0 finds the word just at the very start of the name,
        // so this skips whatever is not a dash.
        if (first.owner->name.rfind("Сектор", 0) != 0) continue;
        ++dashRuns;
        ASSERT_TRUE(run.listed);
        for (size_t k = 0; k < run.count; ++k) {
            const auto& it = lists.opaque[run.first + k];
            ASSERT_EQ(it.owner->name.rfind("Сектор", 0), 0u);
            // Item k of a run must go with matrix and colour k of the same run. A shift of one
            // would draw dashes with the place or colour of their neighbours.
            EXPECT_EQ(matrices[run.matrices + k], glm::mat4x3(it.owner->transform.WorldMatrix()));
            EXPECT_EQ(tints[run.matrices + k], it.material->color);
            ++dashes;
        }
    }
    EXPECT_EQ(dashes, 80u);
    EXPECT_EQ(dashRuns, 1u);
    EXPECT_EQ(Mat(0)->color, CombatState::ArcDimColor);
    EXPECT_EQ(Mat(1)->color, CombatState::ArcStarColor);
}

TEST_F(Arcs, RaysStopAtLandAndStayCutBeyondIt) {
    // An island of radius 30 centred 130 units off the starboard beam.
    Island(1000, 1130, 30);
    client.ShowArcs();
    // The middle ray: dashes at 38.4 and 77.3 are at sea, 116.2 is on land; the rest stay hidden
    // although 194 onwards is open sea again.
    EXPECT_TRUE(Dash(1, 2, 0)->activeSelf());
    EXPECT_TRUE(Dash(1, 2, 1)->activeSelf());
    // 155.1 is still on the island, 25 units from its centre. 193.9 is past it by a wide margin
    // but stays hidden, because the first dash on land ends its ray.
    for (int j = 2; j < 8; ++j) EXPECT_FALSE(Dash(1, 2, j)->activeSelf()) << j;
    // The outer rays (40° off the beam) pass the island by; the port side is open.
    for (int j = 0; j < 8; ++j) {
        EXPECT_TRUE(Dash(1, 0, j)->activeSelf()) << j;
        EXPECT_TRUE(Dash(0, 2, j)->activeSelf()) << j;
    }
    // Hidden while docked, sunk or in town; back at sea they return.
    client.own.amSunk = true;
    client.ShowArcs();
    // The dashes are switched off and not destroyed, so the same 80 can come back later.
    for (auto* d : client.combat.arcParts) EXPECT_FALSE(d->activeSelf());
    client.own.amSunk = false;
    // With the island gone the middle ray must reach its full length again: the cut is worked out
    // anew on each call and not remembered.
    WorldLand::Set({});
    client.ShowArcs();
    EXPECT_TRUE(Dash(1, 2, 7)->activeSelf());
    client.dock.dockedAt = 3;
    client.ShowArcs();
    EXPECT_FALSE(Dash(1, 2, 7)->activeSelf());
}

}  // namespace
