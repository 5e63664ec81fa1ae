// The server's game driven as a client drives it: packets in the client's wire format, and its
// output read back with the client's own readers and records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/rules.h"
#include "game/ship_tables.h"
#include "game/tables.h"
#include "net/protocol.h"
#include "net/records/json_records.h"
#include "net/records/map_records.h"
#include "net/records/port_records.h"
#include "net/wire.h"
#include "server/sim/bots.h"
#include "server/sim/combat.h"
#include "server/sim/game.h"
#include "server/sim/market.h"
#include "ships/motion.h"
#include "world/land.h"

namespace {

using server::Captain;
using server::Game;
using server::GameConfig;
using Bytes = std::vector<uint8_t>;

// A small sea: port 7 in open water at (5000, 5000), port 9 far off at (20000, 20000), and one
// island without a port at (9000, 6000).
const char* kWorld = R"({
  "worldSize": 17500, "worldSizeUnits": 25000, "scale": 0.7, "bayLength": 1000,
  "ports": [
    {"id": 7, "name": "Тихая", "nation": "Англия", "x": 3500, "z": 3500, "xUnits": 5000, "yUnits": 5000},
    {"id": 9, "name": "Дальняя", "nation": "Испания", "x": 14000, "z": 14000, "xUnits": 20000, "yUnits": 20000}
  ],
  "islands": [
    {"portId": 0, "portName": "", "cx": 6300, "cz": 4200, "radius": 350, "cxUnits": 9000, "cyUnits": 6000,
     "radiusUnits": 500, "bayAngle": 0, "bayHalfWidth": 0,
     "blobs": [{"x": 6300, "z": 4200, "r": 350, "xUnits": 9000, "yUnits": 6000, "rUnits": 500}]}
  ]
})";

// Account numbers also form the nicks, so Cap(1) is "Кэп1", the name the chat and card checks
// compare with. A lastPort of -1 marks a captain who has not been in any port yet; the game then
// puts the ship at home port 7.
Captain Cap(int64_t account, int lastPort = -1, int64_t gold = 1000, int cls = 0) {
    Captain c;
    c.accountId = account;
    c.nick = "Кэп" + std::to_string(account);
    c.gold = gold;
    c.shipClass = cls;
    c.lastPort = lastPort;
    return c;
}

// Steering form of the input message: opcode, sequence, mode 0, step length, two signed controls
// and seven zero bytes, 16 bytes in all. One unit of step length is 4 ms, so the default 5 is the
// 20 ms of one tick. Controls travel as hundredths: a throttle of -0.3 is sent as -30.
Bytes SteerInput(uint32_t seq, float throttle, float rudder, int units = 5) {
    PacketWriter w(1);
    w.U32(seq).U8(0).U8(static_cast<uint8_t>(units));
    w.I8(static_cast<int8_t>(std::lround(throttle * 100))).I8(static_cast<int8_t>(std::lround(rudder * 100)));
    w.U8(0).U8(0).U8(0).U8(0).U8(0).U8(0).U8(0);
    return w.Take();
}

// Waypoint form of the same message: mode byte 1, then the target as two floats. The closing zero
// byte brings it to the same 16 bytes as the steering form, the one length the server accepts for
// opcode 1.
Bytes WaypointInput(uint32_t seq, float x, float y, int units = 5) {
    PacketWriter w(1);
    w.U32(seq).U8(1).U8(static_cast<uint8_t>(units)).F32(x).F32(y).U8(0);
    return w.Take();
}

// For requests that are an opcode alone, such as 5 to dock, 6 to undock, 4 to respawn and 8 to
// repair. The server holds them to that length: a dock request with one more byte ends the
// session.
Bytes One(uint8_t op) {
    return Bytes{op};
}

// The sign of the quantity picks the direction: positive buys, negative sells. The message is 7
// bytes long with its opcode, which is why the 6-byte "short trade" further down is malformed.
Bytes TradePacket(int good, int32_t qty) {
    PacketWriter w(7);
    w.U16(static_cast<uint32_t>(good)).I32(qty);
    return w.Take();
}

struct ShipRec {
    uint32_t id = 0;
    float x = 0, y = 0, h = 0;
    int v = 0, hp = 0, maxHp = 0, cls = 0, flags = 0;
};
struct Snap {
    uint32_t ack = 0;
    std::vector<ShipRec> ships;
    // Returns null for a ship that is not listed, which is how the tests tell "out of view". The
    // pointer leads into this snapshot's own vector, so the Snap must be kept in a variable for as
    // long as the pointer is used.
    const ShipRec* Find(uint32_t id) const {
        for (const auto& s : ships)
            if (s.id == id) return &s;
        return nullptr;
    }
};

// Walks one cursor through the message in wire order, starting at 1 to step over the opcode. A
// field added, dropped or resized on the server shifts all that follows and shows up in the
// closing length check.
Snap ReadSnap(Packet p) {
    size_t at = 1;
    Snap s;
    // Read just to move the cursor past this field; without it the next read would take the wrong
    // four bytes as the ack.
    Wire::U32(p, at);
    s.ack = Wire::U32(p, at);
    const int n = Wire::U16(p, at);
    for (int k = 0; k < n; ++k) {
        ShipRec r;
        r.id = Wire::U32(p, at);
        r.x = Wire::F32(p, at);
        r.y = Wire::F32(p, at);
        r.h = Wire::Angle(p, at);
        // The wire reader gives an unsigned value, while a ship going astern has a negative speed.
        // The cast turns 65535 back into -1.
        r.v = static_cast<int16_t>(Wire::U16(p, at));
        r.hp = Wire::U16(p, at);
        r.maxHp = Wire::U16(p, at);
        r.cls = Wire::U8(p, at);
        r.flags = Wire::U8(p, at);
        s.ships.push_back(r);
    }
    EXPECT_EQ(at, p.size());
    return s;
}

// A game on the small sea with the output sorted by session.
class GameTest : public ::testing::Test {
  protected:
    void Make(int snapshotHz = 10, int viewCap = 128) {
        GameConfig c;
        c.worldText = kWorld;
        c.snapshotHz = snapshotHz;
        c.viewCap = viewCap;
        c.bots = 0;  // the players alone; the computer ships have tests of their own
        game = std::make_unique<Game>(c);
        inbox.clear();
        ids.clear();
        ASSERT_TRUE(game->Ready()) << game->Error();
    }
    void SetUp() override { Make(); }

    // Moves what the game has queued into one list per session. Messages stay there until a Take
    // asks for their opcode, so a check may look for something sent many calls earlier.
    void Pump() {
        std::vector<Game::Outgoing> out;
        game->TakeOutgoing(out);
        for (auto& o : out) inbox[o.session].push_back(std::move(o.bytes));
    }
    // Every message of the session with this opcode since the last call, oldest first; the others stay.
    std::vector<Bytes> Take(Game::SessionId s, uint8_t op) {
        // Pumping first makes answers to the latest Send visible without a tick. The loop then
        // splits the list by the opcode byte and keeps the order within both parts.
        Pump();
        std::vector<Bytes> got, kept;
        for (auto& m : inbox[s]) (m[0] == op ? got : kept).push_back(std::move(m));
        inbox[s] = std::move(kept);
        return got;
    }
    // Takes all waiting snapshots and reads the newest, so a second call needs a new one to have
    // been sent. With none waiting it records a failure and returns an empty Snap, whose ack of 0
    // must not be mistaken for an answer.
    Snap LastSnap(Game::SessionId s) {
        auto snaps = Take(s, 2);
        EXPECT_FALSE(snaps.empty());
        return snaps.empty() ? Snap{} : ReadSnap(snaps.back());
    }
    // Parses the newest message with this opcode through the client's own record mapping and drops
    // the older ones. No message gives nullopt without a test failure, so callers must check the
    // result before using it.
    template <class T>
    std::optional<T> LastJson(Game::SessionId s, uint8_t op) {
        auto msgs = Take(s, op);
        if (msgs.empty()) return std::nullopt;
        size_t at = 1;
        return MapJson<T>(Wire::Str16(msgs.back(), at));
    }
    // The ship's id is the first field of the welcome. Reading it consumes the welcome, so this
    // works once per session: a second call would fail and overwrite the remembered id with 0.
    // Later code finds the id in ids.
    uint32_t ShipOf(Game::SessionId s) {
        auto w = Take(s, 1);
        EXPECT_EQ(w.size(), 1u);
        size_t at = 1;
        const uint32_t id = w.empty() ? 0 : Wire::U32(w[0], at);
        ids[s] = id;
        return id;
    }
    // Hands out the game's live ship, not a copy: writing to it changes the simulation at once.
    // Look the ship up again after ships have joined or left, as the list may have moved.
    server::SimShip& ShipById(uint32_t id) {
        for (auto& s : game->Ships())
            if (s.id == id) return s;
        throw std::runtime_error("no ship");
    }
    // A new captain starts at the home port's pier; the motion cases start in open water at the
    // centre of the training waters instead.
    void ToOpenWater(uint32_t id) {
        ShipById(id).x = Motion::SafeCenterX;
        ShipById(id).y = Motion::SafeCenterY;
    }
    // A tick is a fixed step of 20 ms, so 50 of them are one second of sea time. No real time
    // passes.
    void Ticks(int n) {
        for (int k = 0; k < n; ++k) game->Tick();
    }
    // False means the message broke the protocol or the rate limit and the session should end,
    // with the reason in Why(). A request that the rules of the game refuse, such as a trade
    // without gold, still returns true and is answered by a message.
    bool Send(Game::SessionId s, const Bytes& b) { return game->Receive(s, b); }

    std::unique_ptr<Game> game;
    std::map<Game::SessionId, std::vector<Bytes>> inbox;
    std::map<Game::SessionId, uint32_t> ids;
};

TEST_F(GameTest, WelcomeTablesAndSessionMessages) {
    const auto s = game->Join(Cap(1, -1, 777, 2));
    auto welcome = Take(s, 1);
    ASSERT_EQ(welcome.size(), 1u);
    size_t at = 1;
    const Packet w = welcome[0];
    const uint32_t id = Wire::U32(w, at);
    EXPECT_NE(id, 0u);
    // A new captain starts at the pier of the home port, port 7 of the training waters.
    EXPECT_FLOAT_EQ(Wire::F32(w, at), 5000);
    EXPECT_FLOAT_EQ(Wire::F32(w, at), 5000);
    // The heading and the byte after it are not checked here, but they must be read to bring the
    // cursor to the world size.
    Wire::Angle(w, at);
    Wire::U8(w, at);
    EXPECT_FLOAT_EQ(Wire::F32(w, at), 25000);
    EXPECT_EQ(Wire::U8(w, at), 2);  // class
    EXPECT_EQ(Wire::U8(w, at), 0);  // cannon
    EXPECT_EQ(Wire::U16(w, at), server::Combat::ClassHp(2));
    EXPECT_EQ(Wire::U32(w, at), 777u);
    EXPECT_EQ(Wire::Str(w, at), "Кэп1");
    EXPECT_EQ(at, w.size());

    // The tables read by the client's own mapping are the client's built-in ones.
    auto tables = LastJson<TablesMsg>(s, 39);
    ASSERT_TRUE(tables && tables->ships && tables->cannons);
    EXPECT_EQ(tables->v, 2);
    const auto ships = ShipTables::Ships();
    ASSERT_EQ(tables->ships->size(), ships.size());
    // Exact comparison matters: client and server both feed these numbers to the motion model, and
    // a small difference would make the predicted ship drift from the real one.
    for (size_t k = 0; k < ships.size(); ++k) {
        EXPECT_EQ(*(*tables->ships)[k]->maxSpeed, ships[k].maxSpeed);
        EXPECT_EQ(*(*tables->ships)[k]->maxTurnRate, ships[k].maxTurnRate);
        EXPECT_EQ(*(*tables->ships)[k]->radius, ships[k].radius);
    }
    EXPECT_EQ(tables->cannons->size(), ShipTables::Cannons().size());
    EXPECT_EQ(tables->dockRadius, 520);

    EXPECT_EQ(Take(s, 19).size(), 1u);  // wind
    auto purse = Take(s, 37);
    ASSERT_EQ(purse.size(), 1u);
    at = 1;
    EXPECT_EQ(Wire::U32(purse[0], at), 777u);
    auto online = Take(s, 24);
    ASSERT_FALSE(online.empty());
    at = 1;
    EXPECT_EQ(Wire::U16(online.back(), at), 1);

    // A second captain: both learn each other's names, both hear the new count.
    const auto t = game->Join(Cap(2));
    const uint32_t other = ShipOf(t);
    // Nothing has taken opcode 10 for the first captain yet, so both messages are still waiting.
    // The newcomer gets a single message instead, listing both captains, hence the count of 2
    // below.
    auto names = Take(s, 10);
    ASSERT_EQ(names.size(), 2u);  // its own at its welcome, then the newcomer's
    at = 1;
    ASSERT_EQ(Wire::U8(names[1], at), 1);
    EXPECT_EQ(Wire::U32(names[1], at), other);
    // The record's fields are separated by the byte 1 and the nick comes last, so the text after
    // the last separator is the nick.
    const std::string rec = Wire::Str(names[1], at);
    EXPECT_EQ(rec.substr(rec.rfind('\x01') + 1), "Кэп2");
    names = Take(t, 10);
    ASSERT_EQ(names.size(), 1u);
    at = 1;
    EXPECT_EQ(Wire::U8(names[0], at), 2);
    online = Take(s, 24);
    at = 1;
    EXPECT_EQ(Wire::U16(online.back(), at), 2);

    // Ping answered with its stamp; chat reaches everyone.
    PacketWriter ping(3);
    ping.U32(123456);
    ASSERT_TRUE(Send(s, ping.Take()));
    auto pong = Take(s, 7);
    ASSERT_EQ(pong.size(), 1u);
    at = 1;
    EXPECT_EQ(Wire::U32(pong[0], at), 123456u);
    // 200 bytes of broken UTF-8 are a chat line, mended; 201 bytes are too long.
    Bytes broken{2, 200};
    // One opcode byte, one length byte and 200 bytes of text make 202. The byte 0xFF cannot occur
    // in valid UTF-8, so the whole text needs mending.
    broken.resize(202, 0xFF);
    ASSERT_TRUE(Send(s, broken)) << game->Why();
    // Empties both inboxes of the mended line, so that the count of one below covers the next line
    // alone.
    Take(s, 6);
    Take(t, 6);
    Take(s, 9);
    game->Tick();
    Ticks(30);  // past the chat interval
    PacketWriter chat(2);
    // The blanks are there to be trimmed: both captains, the sender included, must receive the
    // bare word.
    chat.Str("  Привет  ");
    ASSERT_TRUE(Send(s, chat.Take()));
    for (auto who : {s, t}) {
        auto lines = Take(who, 6);
        ASSERT_EQ(lines.size(), 1u);
        at = 1;
        EXPECT_EQ(Wire::Str(lines[0], at), "Кэп1");
        EXPECT_EQ(Wire::Str(lines[0], at), "Привет");
    }
}

// The server's ship and a local run of the shared motion model from the same inputs end in the
// same place: the client's prediction holds.
TEST_F(GameTest, InputsMoveTheShipExactlyAsThePrediction) {
    struct Case {
        const char* name;
        float throttle, rudder;
        bool waypoint;
        int steps;
        int cls;
    };
    // The step counts are all multiples of 5. At 10 snapshots a second one is sent every fifth
    // tick, so the last snapshot shows the state after the last input, and its ack can be compared
    // with the step count.
    const Case cases[] = {
        {"full sail ahead", 1, 0, false, 150, 0},
        {"turning to starboard", 0.7f, 1, false, 200, 1},
        {"astern", -0.3f, -0.5f, false, 120, 2},
        {"waypoint", 0, 0, true, 250, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make();
        const auto s = game->Join(Cap(1, -1, 100, c.cls));
        const uint32_t id = ShipOf(s);
        ToOpenWater(id);
        // The motion model depends on the wind, so the local run takes it from the server's
        // message. One reading is enough: the wind changes every ten seconds, or 500 ticks, and
        // the longest case runs 250.
        auto wind = Take(s, 19);
        ASSERT_FALSE(wind.empty());
        size_t at = 1;
        MotionWorld world;
        world.windDir = Wire::Angle(wind.back(), at);
        const ShipDef row = ShipTables::Ships()[static_cast<size_t>(c.cls)];
        const MotionClass cls{row.maxSpeed, row.accel, row.decel, row.maxTurnRate, row.radius};
        // The local ship starts at rest with heading 0. ToOpenWater changes the position alone, so
        // this also relies on a new captain's ship lying still with that heading.
        float x = Motion::SafeCenterX, y = Motion::SafeCenterY, h = 0, v = 0;
        const float tx = 6400, ty = 6300;
        for (int k = 1; k <= c.steps; ++k) {
            ASSERT_TRUE(Send(s, c.waypoint ? WaypointInput(k, tx, ty) : SteerInput(k, c.throttle, c.rudder)));
            game->Tick();
            float throttle = c.throttle, rudder = c.rudder;
            // The autopilot derives the controls from the current position and speed, so it must
            // run again before every step. The server has to do the same from the target it was
            // sent.
            if (c.waypoint) Motion::Autopilot(x, y, h, v, tx, ty, throttle, rudder);
            // The wire carries the controls in hundredths.
            if (!c.waypoint) {
                // The local run must use the value that survives the trip, for example 70 / 100
                // for a throttle of 0.7. The final comparison is exact, and a difference in the
                // last bit would grow over the steps.
                throttle = std::round(throttle * 100) / 100;
                rudder = std::round(rudder * 100) / 100;
            }
            Motion::Step(x, y, h, v, throttle, rudder, 0.02f, cls, world);
        }
        const auto& ship = ShipById(id);
        EXPECT_EQ(ship.x, x);
        EXPECT_EQ(ship.y, y);
        EXPECT_EQ(ship.heading, h);
        EXPECT_EQ(ship.speed, v);
        const Snap snap = LastSnap(s);
        EXPECT_EQ(snap.ack, static_cast<uint32_t>(c.steps));
        const ShipRec* me = snap.Find(id);
        ASSERT_TRUE(me);
        EXPECT_EQ(me->x, x);
        EXPECT_EQ(me->y, y);
        // The heading is packed into an angle on the wire and loses some precision, unlike the
        // position, which travels as plain floats and is compared exactly.
        EXPECT_NEAR(me->h, h, 1e-4);
        EXPECT_EQ(me->flags & 4, 4);
        // Guards against a hollow pass: two ships that both stayed where they were would satisfy
        // all the comparisons above.
        EXPECT_GT(std::hypot(x - Motion::SafeCenterX, y - Motion::SafeCenterY), 10);
    }
}

TEST_F(GameTest, LandStopsTheShip) {
    // Straight at the island from the west: the ship never enters the land's padding.
    auto& ships = game->Ships();
    const auto s = game->Join(Cap(1));
    const uint32_t id = ShipOf(s);
    ShipById(id).x = 8000;
    ShipById(id).y = 6000;
    for (int k = 1; k <= 1500; ++k) {
        ASSERT_TRUE(Send(s, SteerInput(k, 1, 0)));
        game->Tick();
    }
    const auto& ship = ShipById(id);
    EXPECT_FALSE(game->SeaLand().IsLand(ship.x, ship.y, 15));
    EXPECT_LT(ship.x, 8500);
    EXPECT_EQ(ships.size(), 1u);
}

// Two seas in one process: the same ship under the same sail, one sea with the island in its way and
// one without. Each sails its own sea's land, though the open sea was made last.
TEST(GameSeas, EachSeaInOneProcessSailsItsOwnLand) {
    std::string open = kWorld;
    open.replace(open.find("\"islands\": ["), std::string::npos, "\"islands\": []}");
    auto sea = [](const std::string& world) {
        GameConfig c;
        c.worldText = world;
        c.bots = 0;
        return std::make_unique<Game>(c);
    };
    const auto island = sea(kWorld), water = sea(open);
    ASSERT_TRUE(island->Ready() && water->Ready()) << island->Error() << water->Error();
    std::vector<std::pair<Game*, Game::SessionId>> seas;
    for (Game* g : {island.get(), water.get()}) {
        seas.push_back({g, g->Join(Cap(1))});
        server::SimShip& ship = g->Ships().back();
        ship.x = 8000;
        ship.y = 6000;
        ship.heading = 0;
    }
    for (uint32_t k = 1; k <= 1500; ++k)
        for (auto& [g, s] : seas) {
            ASSERT_TRUE(g->Receive(s, SteerInput(k, 1, 0)));
            g->Tick();
        }
    EXPECT_LT(island->Ships().back().x, 8500) << "the island stops it";
    EXPECT_GT(water->Ships().back().x, 9000) << "no island in this sea: it sails where the other's stands";
}

TEST_F(GameTest, HullsDoNotSailThroughEachOther) {
    const auto a = game->Join(Cap(1));
    const auto b = game->Join(Cap(2));
    const uint32_t ia = ShipOf(a), ib = ShipOf(b);
    // b sails at a's beam from the west; a lies still.
    auto& sa = ShipById(ia);
    // This reference is kept through the whole loop, which is fine because no ship joins or leaves
    // after it is taken.
    sa.x = 6000;
    sa.y = 6000;
    // Turned a quarter circle, this ship lies across the other's course, which runs along x from
    // 100 units away.
    sa.heading = Motion::Pi / 2;
    ShipById(ib).x = 5900;
    ShipById(ib).y = 6000;
    ShipById(ib).heading = 0;
    const auto lengths = ShipTables::Length(), beams = ShipTables::Beam();
    // HullGap goes below zero when the hulls overlap, so the running minimum holds the deepest
    // overlap. Starting at 0 leaves out the ticks in which they are apart.
    float worst = 0;
    for (uint32_t k = 1; k <= 400; ++k) {
        ASSERT_TRUE(Send(b, SteerInput(k, 1, 0)));
        game->Tick();
        const auto& sb = ShipById(ib);
        worst = std::min(worst, Collide::HullGap(sa.x, sa.y, sa.heading, lengths[0], beams[0], sb.x, sb.y,
                                                 sb.heading, lengths[0], beams[0]));
    }
    EXPECT_GT(worst, -0.5f);  // never more than a sliver inside before it is pushed out
    EXPECT_LT(ShipById(ib).x, 6000);
    EXPECT_EQ(sa.x, 6000);  // the ship at rest is not moved by the one that rams it
}

TEST_F(GameTest, TheWindVeersSlowly) {
    const auto s = game->Join(Cap(1));
    auto first = Take(s, 19);
    ASSERT_EQ(first.size(), 1u);
    size_t at = 1;
    float last = Wire::Angle(first[0], at);
    // 50 × 60 × 3 = 9000 ticks. With a change every 500 ticks that gives the 18 messages expected
    // below; the wind sent at the join was already taken.
    Ticks(50 * 60 * 3);  // three minutes
    const auto changes = Take(s, 19);
    EXPECT_EQ(changes.size(), 18u);  // every ten seconds
    float moved = 0;
    for (const auto& m : changes) {
        at = 1;
        const float now = Wire::Angle(m, at);
        // Headings wrap at the full circle. A plain difference would show a small change across
        // that point as a turn of almost 2π.
        const float turn = std::abs(Motion::ShortestTurn(last, now));
        EXPECT_LE(turn, 0.041f);
        moved += turn;
        last = now;
    }
    // The limit on each turn would also pass with a wind that never changes, so the turns together
    // must come to something.
    EXPECT_GT(moved, 0.01f);
}

// Inputs that no honest client sends are dropped or cut, and the ack says which were applied: the
// ship ends where the applied steps alone take it.
TEST_F(GameTest, BadInputsAreDroppedOrClamped) {
    struct Case {
        const char* name;
        std::vector<Bytes> inputs;  // all sent before the ticks
        uint32_t ack;
        std::vector<float> applied;  // the step lengths the server must have taken, in order
    };
    std::vector<Bytes> flood;
    for (uint32_t k = 1; k <= 40; ++k) flood.push_back(SteerInput(k, 1, 0));
    // An input counts only if its sequence is higher than the last one: of 5, 4, 5 just the first
    // is sailed. The 255 units would be 1020 ms and are cut to 100. In the flood, 40 inputs of 20
    // ms arrive before any time has passed; half a second covers 25 of them, so the ack stops at
    // 25.
    const Case cases[] = {
        {"backwards sequence", {SteerInput(5, 1, 0), SteerInput(4, 1, 0), SteerInput(5, 1, 0)}, 5, {0.02f}},
        {"zero step length", {SteerInput(1, 1, 0, 0), SteerInput(2, 1, 0)}, 2, {0.02f}},
        {"step length cut to 100 ms", {SteerInput(1, 1, 0, 255)}, 1, {0.1f}},
        {"burst beyond half a second at once", flood, 25, std::vector<float>(25, 0.02f)},
        {"waypoint at no number", {WaypointInput(1, NAN, 5), SteerInput(2, 1, 0)}, 2, {0.02f}},
    };
    const ShipDef row = ShipTables::Ships()[0];
    const MotionClass cls{row.maxSpeed, row.accel, row.decel, row.maxTurnRate, row.radius};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make();
        const auto s = game->Join(Cap(1));
        const uint32_t id = ShipOf(s);
        ToOpenWater(id);
        auto wind = Take(s, 19);
        ASSERT_FALSE(wind.empty());
        size_t at = 1;
        MotionWorld world;
        world.windDir = Wire::Angle(wind.back(), at);
        // Dropped inputs must not end the session, so Send has to return true even for the ones
        // that are thrown away.
        for (const auto& in : c.inputs) ASSERT_TRUE(Send(s, in));
        // At two inputs a tick, the 25 accepted from the flood need 13 ticks. Twenty leave time to
        // spare and end on a tick that sends a snapshot.
        Ticks(20);
        EXPECT_EQ(LastSnap(s).ack, c.ack);
        float x = Motion::SafeCenterX, y = Motion::SafeCenterY, h = 0, v = 0;
        for (float dt : c.applied) Motion::Step(x, y, h, v, 1, 0, dt, cls, world);
        // Twenty steps without input after them do not move it: the ship waits for its orders.
        EXPECT_EQ(ShipById(id).x, x);
        EXPECT_EQ(ShipById(id).y, y);
    }
}

// However fast the inputs come, the ship sails no more steps than the sea's clock has run (after
// half a second of catching up) and never more than two a step.
TEST_F(GameTest, NoMoreThanTwoInputsAStepAndNoFasterThanTime) {
    const auto s = game->Join(Cap(1));
    const uint32_t id = ShipOf(s);
    ToOpenWater(id);
    auto wind = Take(s, 19);
    size_t at = 1;
    MotionWorld world;
    world.windDir = Wire::Angle(wind.back(), at);
    const ShipDef row = ShipTables::Ships()[0];
    const MotionClass cls{row.maxSpeed, row.accel, row.decel, row.maxTurnRate, row.radius};
    // The reference distance for a given number of 20 ms steps from rest. The course is straight
    // along x, so x alone is the distance.
    auto sailed = [&](int steps) {
        float x = 0, y = 0, h = 0, v = 0;
        for (int k = 0; k < steps; ++k) Motion::Step(x, y, h, v, 1, 0, 0.02f, cls, world);
        return x;
    };
    uint32_t seq = 0;
    float last = Motion::SafeCenterX;
    // Three inputs a tick for one second make 150, twice what may be sailed: 50 ticks of time plus
    // the 25 steps of catching up give 75.
    for (int t = 0; t < 50; ++t) {
        for (int k = 0; k < 3; ++k) ASSERT_TRUE(Send(s, SteerInput(++seq, 1, 0)));
        // The largest advance allowed below is 2 × 0.02 × 62 × 1.18, about 2.93 units in one tick,
        // with a little added for float rounding.
        game->Tick();
        // At most two steps of 20 ms in one fixed step.
        EXPECT_LE(ShipById(id).x - last, 2 * 0.02f * 62 * 1.18f + 1e-3f);
        last = ShipById(id).x;
    }
    const float dist = ShipById(id).x - Motion::SafeCenterX;
    EXPECT_LE(dist, sailed(50 + 25) + 1e-3f);
    // The lower bound matters as much as the upper one: limiting the inputs must not make the ship
    // slower than the clock.
    EXPECT_GE(dist, sailed(50) - 1e-3f);
    EXPECT_LT(LastSnap(s).ack, seq);  // the inputs beyond were dropped, not queued without end
}

TEST_F(GameTest, SnapshotsAtTheConfiguredRateListingShipsInView) {
    struct Rate {
        int hz;
        int perSecond;
    };
    // The rate is turned into a whole number of ticks between snapshots: 5 for 10 Hz, 2 for 25, 1
    // for 50. For 3 Hz, 50 / 3 is cut to 16, so three snapshots take 48 ticks.
    for (const Rate r : {Rate{10, 10}, Rate{25, 25}, Rate{50, 50}, Rate{3, 3}}) {
        SCOPED_TRACE(r.hz);
        Make(r.hz);
        const auto s = game->Join(Cap(1));
        // Throws away anything sent at the join, so that the count covers just the ticks that
        // follow.
        Take(s, 2);
        Ticks(r.hz == 3 ? 48 : 50);  // 3 Hz: every 16 steps
        EXPECT_EQ(static_cast<int>(Take(s, 2).size()), r.perSecond);
    }
    Make();
    const auto a = game->Join(Cap(1));     // a new captain: the home port, port 7
    const auto b = game->Join(Cap(2, 7));  // off port 7 (5000, 5000): 1400 away
    const auto c = game->Join(Cap(3, 9));  // off port 9 (20000, 20000): far
    const uint32_t ia = ShipOf(a), ib = ShipOf(b), ic = ShipOf(c);
    // Five ticks are one snapshot interval at the default 10 Hz. Ports 7 and 9 are about 21,200
    // units apart, far beyond anyone's view.
    Ticks(5);
    struct Sight {
        Game::SessionId who;
        std::vector<uint32_t> sees, misses;
    };
    for (const Sight& v : {Sight{a, {ia, ib}, {ic}}, Sight{b, {ia, ib}, {ic}}, Sight{c, {ic}, {ia, ib}}}) {
        const Snap snap = LastSnap(v.who);
        for (uint32_t id : v.sees) EXPECT_TRUE(snap.Find(id)) << id;
        for (uint32_t id : v.misses) EXPECT_FALSE(snap.Find(id)) << id;
    }
}

// Captains who came in at different steps get their snapshots on steps of their own: each at the
// configured rate, a whole round after it joined, so a round's snapshots do not all fall on one step.
TEST_F(GameTest, SnapshotsOfCaptainsJoinedApartFallOnStepsOfTheirOwn) {
    for (const int hz : {10, 25, 3}) {
        SCOPED_TRACE(hz);
        Make(hz);
        const uint64_t every = static_cast<uint64_t>(50 / hz);
        std::vector<std::pair<Game::SessionId, uint64_t>> joined;  // the session, its step
        for (int k = 0; k < 7; ++k) {
            joined.push_back({game->Join(Cap(k + 1)), game->Steps()});
            ASSERT_EQ(Take(joined.back().first, 2).size(), 1u) << "one on joining";
            game->Tick();
        }
        for (const auto& [s, at] : joined) Take(s, 2);
        std::map<Game::SessionId, int> got;
        for (uint64_t n = 0; n < every * 4; ++n) {
            game->Tick();
            size_t atOnce = 0;
            for (const auto& [s, at] : joined) {
                const size_t snaps = Take(s, 2).size();
                EXPECT_EQ(snaps, (game->Steps() - at) % every == 0 ? 1u : 0u)
                    << "session " << s << " joined at " << at << ", step " << game->Steps();
                got[s] += static_cast<int>(snaps);
                atOnce += snaps;
            }
            EXPECT_LE(atOnce, (joined.size() + every - 1) / every) << "step " << game->Steps();
        }
        for (const auto& [s, at] : joined) EXPECT_EQ(got[s], 4) << "session " << s;
    }
}

// A crowd about one captain in open water: players at given distances (joined out of order), one
// beyond the view radius.
struct Crowd {
    Game::SessionId me = 0;
    uint32_t myShip = 0;
    std::vector<std::pair<float, uint32_t>> others;  // distance from me, ship id
};

constexpr float CrowdX = 15000, CrowdY = 15000;  // open water, outside the training waters

TEST_F(GameTest, ACrowdBeyondTheCapListsTheNearestFirstAndTheOwnShipAlways) {
    const std::vector<float> distances = {2400, 300, 3100, 900, 600, 1500, 2000, 3150, 1200, 5000};
    struct Case {
        int cap;
        size_t listed;  // the own ship and this many others
    };
    for (const Case c : {Case{1, 0}, Case{4, 3}, Case{7, 6}, Case{128, 9}}) {
        SCOPED_TRACE(c.cap);
        Make(10, c.cap);
        Crowd crowd;
        crowd.me = game->Join(Cap(1));
        crowd.myShip = ShipOf(crowd.me);
        ShipById(crowd.myShip).x = CrowdX;
        ShipById(crowd.myShip).y = CrowdY;
        for (size_t k = 0; k < distances.size(); ++k) {
            const auto s = game->Join(Cap(static_cast<int64_t>(k + 2)));
            const uint32_t id = ShipOf(s);
            const float a = static_cast<float>(k) * 0.9f;  // all round, never two on one bearing
            ShipById(id).x = CrowdX + distances[k] * std::cos(a);
            ShipById(id).y = CrowdY + distances[k] * std::sin(a);
            crowd.others.emplace_back(distances[k], id);
        }
        std::sort(crowd.others.begin(), crowd.others.end());
        Take(crowd.me, 2);
        Ticks(5);
        const Snap snap = LastSnap(crowd.me);
        std::vector<uint32_t> want = {crowd.myShip}, got;
        for (size_t k = 0; k < c.listed; ++k) want.push_back(crowd.others[k].second);
        for (const auto& r : snap.ships) got.push_back(r.id);
        EXPECT_EQ(got, want);
        ASSERT_FALSE(snap.ships.empty());
        EXPECT_EQ(snap.ships[0].flags & 4, 4);
    }
}

// Ships that stay within the radius and the cap are in every snapshot while they sail about, each
// time with the crowd beyond the cap left out, whatever the order of their distances at the moment.
TEST_F(GameTest, ShipsWithinTheRadiusAndTheCapAreInEverySnapshot) {
    Make(10, 4);
    const auto me = game->Join(Cap(1));
    const uint32_t mine = ShipOf(me);
    ShipById(mine).x = CrowdX;
    ShipById(mine).y = CrowdY;
    std::vector<uint32_t> circling, crowd;
    for (int k = 0; k < 8; ++k) {
        const uint32_t id = ShipOf(game->Join(Cap(k + 2)));
        (k < 3 ? circling : crowd).push_back(id);
        if (k >= 3) {  // a ring farther out, still in view
            ShipById(id).x = CrowdX + 2500 * std::cos(static_cast<float>(k));
            ShipById(id).y = CrowdY + 2500 * std::sin(static_cast<float>(k));
        }
    }
    Take(me, 2);
    int snaps = 0;
    for (int step = 0; step < 300; ++step) {
        // The three near ones sail rings of their own, overtaking each other in distance.
        for (size_t k = 0; k < circling.size(); ++k) {
            const float r = 500 + 350 * static_cast<float>(k);
            const float a = static_cast<float>(step) * 0.02f * static_cast<float>(k + 1);
            ShipById(circling[k]).x = CrowdX + r * std::cos(a) + 300 * std::sin(a * 3);
            ShipById(circling[k]).y = CrowdY + r * std::sin(a);
        }
        game->Tick();
        for (const auto& m : Take(me, 2)) {
            ++snaps;
            const Snap snap = ReadSnap(m);
            ASSERT_EQ(snap.ships.size(), 4u);
            EXPECT_EQ(snap.ships[0].id, mine);
            for (uint32_t id : circling) EXPECT_TRUE(snap.Find(id)) << "step " << step << ", ship " << id;
        }
    }
    EXPECT_EQ(snaps, 60);
}

Bytes FireInput(uint32_t seq, int side) {
    PacketWriter w(1);
    w.U32(seq).U8(0).U8(5).I8(0).I8(0).U8(1).U8(static_cast<uint8_t>(side));
    w.U8(0).U8(0).U8(0).U8(0).U8(0);
    return w.Take();
}

// Volleys, hits and sinkings reach the captains whose view holds the ship: a hit far from a
// captain's ship is left out of his hits message even when another fight near him fills it.
TEST_F(GameTest, VolleysHitsAndSinkingsGoToTheCaptainsInView) {
    constexpr float FarY = CrowdY + 8000;  // a second fight, beyond the view radius of the first
    const auto shooter = game->Join(Cap(1, -1, 1000, 5));  // a ship of the line: a long broadside
    const auto target = game->Join(Cap(2));
    const auto watcher = game->Join(Cap(3));   // 1500 off the fight: sees it all
    const auto behind = game->Join(Cap(4));    // 3100 beyond the target: sees the target, not the shooter
    const auto stranger = game->Join(Cap(5));  // at the other fight
    const auto shooter2 = game->Join(Cap(6, -1, 1000, 5));
    const auto target2 = game->Join(Cap(7));
    struct Place {
        Game::SessionId s;
        float x, y;
    };
    std::map<Game::SessionId, uint32_t> ship;
    for (const Place p : {Place{shooter, CrowdX, CrowdY}, Place{target, CrowdX, CrowdY + 200},
                          Place{watcher, CrowdX - 1500, CrowdY}, Place{behind, CrowdX, CrowdY + 3300},
                          Place{stranger, CrowdX + 1000, FarY}, Place{shooter2, CrowdX, FarY},
                          Place{target2, CrowdX, FarY + 200}}) {
        ship[p.s] = ShipOf(p.s);
        ShipById(ship[p.s]).x = p.x;
        ShipById(ship[p.s]).y = p.y;
        ShipById(ship[p.s]).heading = 0;  // starboard is +y: the targets lie abeam
    }
    ShipById(ship[target]).hp = 1;  // the first ball sinks it
    Pump();
    for (auto& [s, msgs] : inbox) msgs.clear();
    for (uint32_t seq = 1; seq <= 50; ++seq) {
        Send(shooter, FireInput(seq, 2));
        Send(shooter2, FireInput(seq, 2));
        game->Tick();
    }
    const auto shooters = [&](Game::SessionId s) {
        std::set<uint32_t> ids;
        for (const auto& m : Take(s, 3)) {
            size_t at = 5;
            ids.insert(Wire::U32(Packet(m), at));
        }
        return ids;
    };
    const auto struck = [&](Game::SessionId s) {
        std::set<uint32_t> ids;
        for (const auto& m : Take(s, 4)) {
            size_t at = 1;
            const int n = Wire::U8(Packet(m), at);
            EXPECT_EQ(m.size(), 2u + 19u * static_cast<size_t>(n));
            for (int k = 0; k < n; ++k) {
                at += 5;
                ids.insert(Wire::U32(Packet(m), at));
                at += 10;
            }
        }
        return ids;
    };
    const auto sunk = [&](Game::SessionId s) {
        std::set<uint32_t> ids;
        for (const auto& m : Take(s, 5)) {
            size_t at = 1;
            ids.insert(Wire::U32(Packet(m), at));
        }
        return ids;
    };
    using Ids = std::set<uint32_t>;
    const uint32_t a = ship[shooter], t = ship[target], a2 = ship[shooter2], t2 = ship[target2];
    struct Want {
        const char* who;
        Game::SessionId s;
        Ids volleys, hits, sinkings;
    };
    for (const Want& w :
         {Want{"shooter", shooter, {a}, {t}, {t}}, Want{"target", target, {a}, {t}, {t}},
          Want{"watcher", watcher, {a}, {t}, {t}}, Want{"behind", behind, {}, {t}, {t}},
          Want{"stranger", stranger, {a2}, {t2}, {t2}}, Want{"target2", target2, {a2}, {t2}, {t2}}}) {
        SCOPED_TRACE(w.who);
        EXPECT_EQ(shooters(w.s), w.volleys);
        EXPECT_EQ(struck(w.s), w.hits);
        EXPECT_EQ(sunk(w.s), w.sinkings);
    }
}

TEST_F(GameTest, DockingNeedsThePierAndLowSpeed) {
    struct Case {
        const char* name;
        int lastPort;
        bool openWater;     // moved off the pier to the training waters' centre first
        int fullSailSteps;  // sailed before asking
        bool docks;
        const char* error;
        float speed = 0;  // or set to this speed
    };
    const Case cases[] = {
        {"too far", 7, true, 0, false, "Далеко до причала — подойдите ближе"},
        {"too fast", 7, false, 60, false, "Слишком быстро — уберите паруса, чтобы пришвартоваться"},
        {"at the pier at rest", 7, false, 0, true, ""},
        {"a new captain at the home port's pier", -1, false, 0, true, ""},
        // The client offers the mooring up to its DockMaxSpeed of 14: the server agrees.
        {"just under the client's limit", 7, false, 0, true, "", 13.9f},
        {"just over it", 7, false, 0, false, "Слишком быстро — уберите паруса, чтобы пришвартоваться", 14.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make();
        const auto s = game->Join(Cap(1, c.lastPort));
        const uint32_t id = ShipOf(s);
        if (c.openWater) ToOpenWater(id);
        // The speed is set right before the request with no tick between, so the server judges
        // exactly this value. Cases that leave it at 0 keep the speed the ship already has.
        if (c.speed > 0) ShipById(id).speed = c.speed;
        for (int k = 1; k <= c.fullSailSteps; ++k) {
            ASSERT_TRUE(Send(s, SteerInput(k, 1, 0)));
            game->Tick();
        }
        Take(s, 13);
        // Docking is decided while the message is received, so the answer can be read without a
        // tick. Old messages with opcode 13 were taken just before, to leave this answer alone in
        // the list.
        ASSERT_TRUE(Send(s, One(5)));
        auto docked = Take(s, 13);
        if (!c.docks) {
            EXPECT_TRUE(docked.empty());
            auto result = LastJson<PortResultMsg>(s, 12);
            ASSERT_TRUE(result);
            EXPECT_FALSE(result->ok);
            EXPECT_EQ(result->error, c.error);
            continue;
        }
        ASSERT_EQ(docked.size(), 1u);
        size_t at = 1;
        EXPECT_EQ(Wire::I16(docked[0], at), 7);
        auto state = LastJson<PortStateMsg>(s, 11);
        ASSERT_TRUE(state && state->goods && state->port);
        EXPECT_EQ(state->port->name, "Тихая");
        EXPECT_EQ(state->gold, 1000);
        EXPECT_EQ(state->cargoCap, 40);
        EXPECT_EQ(state->goods->size(), server::Goods().size());
        // Docked, inputs do not move the ship; undocking says so.
        ASSERT_TRUE(Send(s, SteerInput(1000, 1, 0)));
        Ticks(5);
        // The input was accepted as a message but not sailed. The cases that dock send no input
        // before this one, so the ack must still be 0.
        EXPECT_EQ(LastSnap(s).ack, 0u);
        ASSERT_TRUE(Send(s, One(6)));
        docked = Take(s, 13);
        ASSERT_EQ(docked.size(), 1u);
        at = 1;
        EXPECT_EQ(Wire::I16(docked[0], at), -1);
    }
}

// Starts each test moored at port 7 with 1000 gold and an empty hold of 40. The member state holds
// the last port state the server sent, and Row and Trade work on it.
class MarketTest : public GameTest {
  protected:
    void SetUp() override {
        Make();
        s = game->Join(Cap(1, 7, 1000));
        // Called for its side effect: it takes the welcome and stores the ship's id in ids, where
        // the repair test looks it up.
        ShipOf(s);
        ASSERT_TRUE(Send(s, One(5)));
        state = LastJson<PortStateMsg>(s, 11);
        ASSERT_TRUE(state && state->goods);
    }
    // The reference points into state, which Trade replaces after a success. Copy the row, as the
    // tests do with before and bought, if it is needed after another trade.
    const GoodRow& Row(int good) {
        for (const auto& g : *state->goods)
            if (g.id == good) return g;
        throw std::runtime_error("no good");
    }
    // One trade: the result, then the new state.
    bool Trade(int good, int qty, std::string* error = nullptr) {
        EXPECT_TRUE(Send(s, TradePacket(good, qty)));
        auto result = LastJson<PortResultMsg>(s, 12);
        EXPECT_TRUE(result);
        // Filled in on success too, with the empty text the server sends then, so a caller can
        // compare it in both cases.
        if (error && result) *error = result->error;
        // A refused trade changes nothing, so the earlier state stays in place and Row can still
        // be used after it.
        if (result && result->ok) state = LastJson<PortStateMsg>(s, 11);
        return result && result->ok;
    }
    Game::SessionId s = 0;
    std::optional<PortStateMsg> state;
};

TEST_F(MarketTest, BuyingAndSellingMoveGoldCargoStockAndPrice) {
    const GoodRow before = Row(1);
    // The names are the port's side of the trade: sell is what the captain pays, buy is what the
    // captain gets. The gap between them keeps buying and selling back from making money.
    ASSERT_GT(before.sell, before.buy);
    ASSERT_TRUE(Trade(1, 10));
    const GoodRow bought = Row(1);
    EXPECT_EQ(bought.held, 10);
    EXPECT_EQ(bought.stock, before.stock - 10);
    EXPECT_GE(bought.sell, before.sell);
    EXPECT_LT(state->gold, 1000);
    // The price may rise as the stock falls, so ten pieces cost at least ten times the old price.
    // An exact sum would tie the test to the price formula.
    EXPECT_GE(1000 - state->gold, 10 * before.sell);
    EXPECT_EQ(state->cargoUsed, 10);
    const int goldAfterBuy = state->gold;

    // The captain to store: the new gold and hold.
    std::vector<Captain> changed;
    game->TakeChangedCaptains(changed);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].gold, goldAfterBuy);
    EXPECT_EQ(changed[0].cargo.at(1), 10);
    EXPECT_EQ(changed[0].lastPort, 7);

    ASSERT_TRUE(Trade(1, -4));
    EXPECT_EQ(Row(1).held, 6);
    EXPECT_EQ(Row(1).stock, bought.stock + 4);
    EXPECT_GT(state->gold, goldAfterBuy);
    EXPECT_LT(state->gold - goldAfterBuy, 4 * bought.sell);  // sold back for less than bought

    // Selling more than is held sells what is held; then there is nothing to sell.
    ASSERT_TRUE(Trade(1, -100));
    EXPECT_EQ(Row(1).held, 0);
    EXPECT_EQ(state->cargoUsed, 0);
    std::string error;
    EXPECT_FALSE(Trade(1, -1, &error));
    EXPECT_EQ(error, "В трюме нет этого товара");
    changed.clear();
    game->TakeChangedCaptains(changed);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_TRUE(changed[0].cargo.empty());
    // Each sale earned experience, announced by an award and kept with the captain.
    auto awards = Take(s, 17);
    // One award for the sale of 4 and one for the sale of the last 6. The purchase and the refused
    // sale give none.
    ASSERT_EQ(awards.size(), 2u);
    int64_t xp = 0;
    for (const auto& a : awards) {
        size_t at = 1;
        xp += ParseJson(Wire::Str16(a, at))["xp"].get<int64_t>();
    }
    EXPECT_GE(xp, 2);
    EXPECT_EQ(changed[0].xp, xp);
}

TEST_F(MarketTest, RefusalsAndLimits) {
    struct Case {
        const char* name;
        int good, qty;
        bool ok;
        const char* error;
        int held;  // of the good afterwards; −1 unchecked
    };
    // The cases share one captain and depend on their order. Asking for 1000 of good 10 fills the
    // 40 places, which makes the next purchase fail, and the last case empties the hold again. The
    // lowest int32 has no positive counterpart, so a server that simply negated the quantity would
    // overflow.
    const Case cases[] = {
        {"unknown good", 999, 1, false, "Этим товаром здесь не торгуют", -1},
        {"zero quantity", 1, 0, false, "Не указано количество", -1},
        {"hold fills first", 10, 1000, true, "", 40},  // cargo capacity of a sloop
        {"then the hold is full", 8, 1, false, "Трюм полон", 0},
        {"selling the lowest int32 sells what is held", 10, -2147483647 - 1, true, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(Trade(c.good, c.qty, &error), c.ok);
        EXPECT_EQ(error, c.error);
        if (c.held >= 0) {
            EXPECT_EQ(Row(c.good).held, c.held);
        }
    }
    // Out of gold.
    Make();
    // A fresh game with 5 gold, less than one piece of good 6 costs. The hold is empty here, so
    // gold is the one thing that can stop the purchase.
    s = game->Join(Cap(2, 7, 5));
    ShipOf(s);
    ASSERT_TRUE(Send(s, One(5)));
    state = LastJson<PortStateMsg>(s, 11);
    std::string error;
    EXPECT_FALSE(Trade(6, 1, &error));
    EXPECT_EQ(error, "Не хватает золота");
    // Trading at sea.
    ASSERT_TRUE(Send(s, One(6)));
    EXPECT_FALSE(Trade(1, 1, &error));
    EXPECT_EQ(error, "Торговать можно только в порту");
}

// Trades and repairs move gold: their captains are taken apart from the batch, to be stored before
// the player hears of them, and always in their newest state. Docking is not a gold movement.
TEST_F(MarketTest, GoldMovementsAreSettledApartFromTheBatch) {
    std::vector<Captain> settled, changed;
    game->TakeChangedCaptains(changed);  // the join and the mooring
    ASSERT_TRUE(Trade(1, 3));
    ASSERT_TRUE(Send(s, One(12)));  // the tutorial's end, after the trade
    game->TakeSettledCaptains(settled);
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_EQ(settled[0].accountId, 1);
    EXPECT_EQ(settled[0].gold, state->gold);
    EXPECT_EQ(settled[0].cargo.at(1), 3);
    EXPECT_EQ(settled[0].tutorialStep, 1);
    changed.clear();
    game->TakeChangedCaptains(changed);
    EXPECT_TRUE(changed.empty());  // nothing left for the batch

    ShipById(ids[s]).hp -= 10;
    ASSERT_TRUE(Send(s, One(8)));
    settled.clear();
    game->TakeSettledCaptains(settled);
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_EQ(settled[0].gold, state->gold - 20);

    // A refused trade moves nothing; casting off and mooring again only change the batch.
    EXPECT_FALSE(Trade(999, 1));
    ASSERT_TRUE(Send(s, One(6)));
    ASSERT_TRUE(Send(s, One(5)));
    settled.clear();
    game->TakeSettledCaptains(settled);
    EXPECT_TRUE(settled.empty());

    // Taken by the batch first, a trade's captain is not taken twice.
    ASSERT_TRUE(Trade(1, 1));
    changed.clear();
    game->TakeChangedCaptains(changed);
    EXPECT_EQ(changed.size(), 1u);
    game->TakeSettledCaptains(settled);
    EXPECT_TRUE(settled.empty());
}

TEST_F(MarketTest, PricesReturnTowardsNormal) {
    const GoodRow before = Row(2);
    ASSERT_TRUE(Trade(2, 40));
    const GoodRow after = Row(2);
    ASSERT_GT(after.sell, before.sell);
    ASSERT_TRUE(Send(s, One(6)));
    // 1500 ticks at sea without input: the ship does not move, so it is still at the pier and can
    // dock again straight after.
    Ticks(250 * 6);  // half a minute
    ASSERT_TRUE(Send(s, One(5)));
    state = LastJson<PortStateMsg>(s, 11);
    // Read from the state sent on docking again. The stock must have partly recovered but not
    // passed its starting level, and the price must have come down with it.
    const GoodRow later = Row(2);
    EXPECT_GT(later.stock, after.stock);
    EXPECT_LE(later.stock, before.stock);
    EXPECT_LT(later.sell, after.sell);
}

TEST_F(MarketTest, RepairsCostGoldAndMendTheHull) {
    const uint32_t id = ids[s];
    const int full = ShipById(id).maxHp;
    // Repairs cost 2 gold for each missing point of hull: 60 points make 120, which leaves 880 of
    // the 1000.
    ShipById(id).hp = full - 60;
    ASSERT_TRUE(Send(s, One(8)));
    auto result = LastJson<PortResultMsg>(s, 12);
    ASSERT_TRUE(result && result->ok);
    state = LastJson<PortStateMsg>(s, 11);
    EXPECT_EQ(state->hp, full);
    EXPECT_EQ(state->gold, 1000 - 60 * 2);
    ASSERT_TRUE(Send(s, One(8)));
    result = LastJson<PortResultMsg>(s, 12);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->ok);
    EXPECT_EQ(result->error, "Корпус цел — чинить нечего");
}

// The political services answer their window's request with its state, whatever the captain holds.
TEST_F(GameTest, ThePoliticalServicesAnswerWithTheirStates) {
    const auto s = game->Join(Cap(1));
    struct Case {
        const char* name;
        Bytes packet;
        uint8_t answer;
        const char* field;
    };
    const Case cases[] = {
        {"diplomacy", {32, 0, 0, 0}, 31, "canAct"},
        {"brotherhood", {11, 0, 2, 0, '{', '}'}, 14, "inBrotherhood"},
        {"sieges", {16, 0, 2, 0, '{', '}'}, 20, "ports"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Send(s, c.packet)) << game->Why();
        auto msgs = Take(s, c.answer);
        ASSERT_EQ(msgs.size(), 1u);
        size_t at = 1;
        const auto j = ParseJson(Wire::Str16(msgs[0], at));
        EXPECT_TRUE(j.contains(c.field)) << j;
    }
}

// Nothing a player types reaches the others with control characters in it: not the chat line, not
// the author, not the names record (a captain stored before names were checked may hold some).
TEST_F(GameTest, ChatAndNamesCarryNoControlCharacters) {
    Captain odd = Cap(1);
    odd.nick = "Кэп\x1b[31m\n";
    const auto s = game->Join(odd);
    const auto t = game->Join(Cap(2));
    const uint32_t oddShip = ShipOf(s);
    auto names = Take(t, 10);
    ASSERT_FALSE(names.empty());
    bool found = false;
    for (const auto& m : names) {
        size_t at = 1;
        const int n = Wire::U8(m, at);
        for (int k = 0; k < n; ++k) {
            const uint32_t id = Wire::U32(m, at);
            const std::string rec = Wire::Str(m, at);
            if (id != oddShip) continue;
            found = true;
            EXPECT_EQ(std::count(rec.begin(), rec.end(), '\x01'), 4) << rec;
            EXPECT_EQ(rec.substr(rec.rfind('\x01') + 1), "Кэп[31m");
        }
    }
    EXPECT_TRUE(found);

    struct Case {
        const char* name;
        std::string typed;
        const char* heard;  // nullptr: nothing is said
    };
    const Case cases[] = {
        {"a forged log line", "привет\n[info] Сервер: всем сдаться", "привет[info] Сервер: всем сдаться"},
        {"a terminal escape", "\x1b[2J\x1b]0;x\x07стёрто", "[2J]0;xстёрто"},
        {"NUL and carriage return", std::string("a\0b\rc", 5), "abc"},
        {"C1 controls",
         "a\xC2\x9B"
         "31mb\xC2\x85",
         "a31mb"},
        {"spaces around controls are trimmed", " \t ура \r\n", "ура"},
        {"only controls", "\n\r\x1b\x07", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ticks(30);  // past the chat interval
        PacketWriter w(2);
        w.Str(c.typed);
        ASSERT_TRUE(Send(s, w.Take())) << game->Why();
        for (auto who : {s, t}) {
            auto lines = Take(who, 6);
            if (!c.heard) {
                EXPECT_TRUE(lines.empty());
                continue;
            }
            ASSERT_EQ(lines.size(), 1u);
            size_t at = 1;
            EXPECT_EQ(Wire::Str(lines[0], at), "Кэп[31m");
            EXPECT_EQ(Wire::Str(lines[0], at), c.heard);
        }
    }
}

// A captain's new name and a new brotherhood's name and tag are refused when they hold a hidden
// character, before whatever the service answers otherwise.
TEST_F(GameTest, NamesWithHiddenCharactersAreRefused) {
    const auto s = game->Join(Cap(1));
    const auto rename = [](const std::string& name) {
        PacketWriter w(27);
        w.Str(name);
        return w.Take();
    };
    const auto brotherhood = [](uint8_t sub, const std::string& body) {
        PacketWriter w(11);
        w.U8(sub).Str16(body);
        return w.Take();
    };
    struct Case {
        const char* name;
        Bytes packet;
        uint8_t answer;
        std::string error;
    };
    const Case cases[] = {
        {"rename with an override", rename("Флинт\xE2\x80\xAE"), 12,
         "Имя не принято: в нём знаки смены направления письма"},
        {"rename with a zero-width space", rename("Фл\xE2\x80\x8Bинт"), 12,
         "Имя не принято: в нём невидимые знаки"},
        {"rename with a control", rename("Флинт\x1b"), 12, "Имя не принято: в нём управляющие знаки"},
        {"rename with broken UTF-8", rename("Флинт\xFF"), 12, "Имя не принято: в нём испорченные знаки"},
        {"a short name with a zero-width space", rename("Я\xE2\x80\x8Bн"), 12,
         "Имя не принято: в нём невидимые знаки"},
        {"a plain short name", rename("Ян"), 12, "Имя капитана — от 3 до 16 знаков."},
        {"brotherhood name with a word joiner",
         brotherhood(1, "{\"name\":\"Бра\u2060тство\",\"tag\":\"БР\"}"), 15,
         "Название братства не принято: в нём невидимые знаки"},
        {"brotherhood name with an escaped control",
         brotherhood(1, R"({"name":"Братство\u0007","tag":"БР"})"), 15,
         "Название братства не принято: в нём управляющие знаки"},
        {"brotherhood tag with an isolate", brotherhood(1, "{\"name\":\"Братство\",\"tag\":\"\u2067БР\"}"),
         15, "Тег братства не принят: в нём знаки смены направления письма"},
        {"plain brotherhood, but too poor", brotherhood(1, R"({"name":"Братство","tag":"БР"})"), 15,
         "Не хватает золота: основать братство стоит 5000"},
        {"founding with a body that is not JSON", brotherhood(1, "{name"), 15,
         "Название 3–24 знака, тег 2–5 — буквы и цифры"},
        {"an invitation names no new brotherhood", brotherhood(2, "{\"nick\":\"\u200bКэп\"}"), 15,
         "Вы не в братстве"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Send(s, c.packet)) << game->Why();
        auto result = LastJson<PortResultMsg>(s, c.answer);
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->ok);
        EXPECT_EQ(result->error, c.error);
    }
}

TEST_F(GameTest, MalformedMessagesEndOnlyTheirSession) {
    // Several cases miss a valid form by one byte: inputs are 16 bytes long, so 15 and 17 are
    // tried, and a trade is 7, so 6 is. The others carry an unknown opcode or a length that does
    // not match the bytes present.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", {}},
        {"unknown opcode", {99}},
        {"opcode 0", {0, 1, 2}},
        {"short input", Bytes(15, 1)},
        {"long input", Bytes(17, 1)},
        {"chat text past the end", {2, 10, 'a'}},
        {"chat with trailing bytes", {2, 1, 'a', 'b'}},
        {"chat of 201 bytes",
         [] {
             // The length byte agrees with the 201 bytes that follow, so it is the limit of 200 on
             // a chat line that is tested here, not a wrong length.
             Bytes b{2, 201};
             b.resize(203, 'a');
             return b;
         }()},
        {"short trade", {7, 1, 0, 5, 0, 0}},
        {"dock with a payload", {5, 0}},
        {"brotherhood length past the end", {11, 0, 200, 0, '{'}},
        {"mail text past the end", {37, 4, 1, 0, 0, 0, 9, 'x'}},
    };
    for (const auto& [name, packet] : cases) {
        SCOPED_TRACE(name);
        Make();
        const auto bad = game->Join(Cap(1));
        const auto good = game->Join(Cap(2));
        const uint32_t goodShip = ShipOf(good);
        EXPECT_FALSE(Send(bad, packet));
        EXPECT_FALSE(game->Why().empty());
        // Receive only reports the failure; removing the session is up to the caller, and the test
        // does that here.
        game->Leave(bad);
        for (uint32_t k = 1; k <= 5; ++k) {
            ASSERT_TRUE(Send(good, SteerInput(k, 1, 0)));
            game->Tick();
        }
        const Snap snap = LastSnap(good);
        EXPECT_EQ(snap.ack, 5u);
        ASSERT_TRUE(snap.Find(goodShip));
        // Both captains started at the same pier, so the other ship would be in view if leaving
        // had not removed it.
        EXPECT_EQ(snap.ships.size(), 1u);
    }
}

TEST_F(GameTest, AFloodOfMessagesEndsTheSession) {
    const auto s = game->Join(Cap(1));
    PacketWriter ping(3);
    ping.U32(1);
    const Bytes p = ping.Take();
    // No tick runs, so no time passes that could renew the allowance: 300 messages pass and the
    // next is refused. The bound of 10000 ends the loop if no limit applies.
    int accepted = 0;
    while (Send(s, p) && accepted < 10000) ++accepted;
    EXPECT_EQ(accepted, 300);
    EXPECT_NE(game->Why().find("поток"), std::string::npos);
}

TEST_F(GameTest, RespawnAtTheLastPortWithAFullHull) {
    const auto s = game->Join(Cap(1, 7));
    const uint32_t id = ShipOf(s);
    // Afloat, a respawn is refused.
    ASSERT_TRUE(Send(s, One(4)));
    auto result = LastJson<PortResultMsg>(s, 12);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->ok);
    auto& ship = ShipById(id);
    // Sunk far away from port 7 and with an empty hull, so the checks below can pass only if the
    // respawn both moved and mended the ship.
    ship.x = 12000;
    ship.y = 12000;
    ship.hp = 0;
    ship.sinking = true;
    ASSERT_TRUE(Send(s, One(4)));
    // No tick has run in this test, so the snapshot must not depend on the regular interval.
    const Snap snap = LastSnap(s);
    const ShipRec* me = snap.Find(id);
    ASSERT_TRUE(me);
    EXPECT_NEAR(me->x, 5000, 1);
    EXPECT_NEAR(me->y, 5000, 1);
    EXPECT_EQ(me->hp, me->maxHp);
    EXPECT_EQ(me->flags & 2, 0);
}

TEST_F(GameTest, TheWorldMapListsThePortsAndTheirTrade) {
    const auto s = game->Join(Cap(1));
    ASSERT_TRUE(Send(s, One(36)));
    auto map = LastJson<MapMsg>(s, 33);
    ASSERT_TRUE(map && map->ports);
    ASSERT_EQ(map->ports->size(), 2u);
    // Ports keep the order of the world data, so the first one is port 7. Its nation is given
    // there by name and reaches the client both as a number and as text.
    const MapPort& p = (*map->ports)[0];
    EXPECT_EQ(p.id, 7);
    EXPECT_EQ(p.x, 5000);
    EXPECT_EQ(p.nation, 2);
    EXPECT_EQ(p.owner, "Англия");  // the list's owner column
    ASSERT_TRUE(p.surplus && p.deficit);
    EXPECT_EQ(p.surplus->size(), 2u);
    EXPECT_EQ(p.deficit->size(), 2u);
}

TEST_F(GameTest, ComputerShipsNamesReachEveryone) {
    const auto s = game->Join(Cap(1));
    ShipOf(s);
    server::SimShip bot;
    // The id has to come from the game's own counter, or the captain who joins later could be
    // given the same one.
    bot.id = game->NewShipId();
    EXPECT_NE(bot.id, ids[s]);
    bot.bot = true;
    bot.nation = 3;
    game->Ships().push_back(bot);
    // Called while one captain is present and another is still to come: the first must be told
    // now, and the second must find the name in the list sent at the join.
    game->Name(bot.id, "Чёрный Джек", 3);
    const auto later = game->Join(Cap(2));
    for (auto who : {s, later}) {
        bool found = false;
        for (const auto& m : Take(who, 10)) {
            size_t at = 1;
            const int n = Wire::U8(m, at);
            for (int k = 0; k < n; ++k) {
                const uint32_t id = Wire::U32(m, at);
                // Read for every entry, wanted or not, because reading it is what moves the cursor
                // to the next one.
                const std::string rec = Wire::Str(m, at);
                // The separator and the digit 3 are separate literals on purpose: a hex escape
                // takes in all hex digits that follow, so "\x013" would be read as one character.
                if (id == bot.id)
                    found = rec ==
                            "\x01"
                            "3\x01"
                            "3\x01"
                            "0000000\x01Чёрный Джек";
            }
        }
        EXPECT_TRUE(found);
    }
}

TEST_F(GameTest, AShipTakenOffTheListWaitsForItsRespawn) {
    const auto s = game->Join(Cap(1, 7));
    const uint32_t id = ShipOf(s);
    // Removes the ship behind the session's back. The session must outlive it: the input that
    // follows is accepted with nothing to steer, and the respawn brings the ship back under the
    // same id.
    std::erase_if(game->Ships(), [&](const server::SimShip& ship) { return ship.id == id; });
    game->Tick();
    ASSERT_TRUE(Send(s, SteerInput(1, 1, 0)));
    ASSERT_TRUE(Send(s, One(4)));
    Ticks(5);
    const Snap snap = LastSnap(s);
    const ShipRec* me = snap.Find(id);
    ASSERT_TRUE(me);
    EXPECT_EQ(me->hp, me->maxHp);
    EXPECT_NEAR(me->x, 5000, 1);
}

TEST_F(GameTest, TutorialAndCaptainState) {
    const auto s = game->Join(Cap(1));
    auto start = LastJson<PortResultMsg>(s, 12);
    ASSERT_TRUE(start);
    EXPECT_TRUE(start->ok);
    EXPECT_TRUE(start->tutorial);
    Captain done = Cap(5);
    done.tutorialStep = 1;
    const auto veteran = game->Join(done);
    EXPECT_TRUE(Take(veteran, 12).empty());
    // The captain's card is filled at once: level, crew and guns come with the welcome.
    auto atJoin = Take(s, 16);
    ASSERT_EQ(atJoin.size(), 1u);
    size_t at = 1;
    auto j = ParseJson(Wire::Str16(atJoin[0], at));
    EXPECT_EQ(j["level"], 1);
    EXPECT_EQ(j["crew"]["now"], ShipTables::Crew()[0]);
    EXPECT_EQ(j["crew"]["max"], ShipTables::Crew()[0]);
    EXPECT_EQ(j["guns"]["now"], 2 * ShipTables::GunsPerSide()[0]);
    EXPECT_EQ(j["gunsPort"], ShipTables::GunsPerSide()[0]);  // the salvo panel's sides at sea
    EXPECT_EQ(j["gunsStarboard"], ShipTables::GunsPerSide()[0]);
    // Joining gave both new captains the home port as their last one; the tutorial's end is kept.
    std::vector<Captain> changed;
    game->TakeChangedCaptains(changed);
    ASSERT_EQ(changed.size(), 2u);
    for (const Captain& c : changed) EXPECT_EQ(c.lastPort, 7);
    ASSERT_TRUE(Send(s, One(12)));
    changed.clear();
    game->TakeChangedCaptains(changed);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].tutorialStep, 1);
    ASSERT_TRUE(Send(s, One(13)));
    auto msgs = Take(s, 16);
    ASSERT_EQ(msgs.size(), 1u);
    at = 1;
    j = ParseJson(Wire::Str16(msgs[0], at));
    EXPECT_EQ(j["nick"], "Кэп1");
    EXPECT_EQ(j["gold"], 1000);
}

// The news lines a captain was sent (the server's error message carries them), by text.
int LinesSaid(const std::vector<Bytes>& messages, const char* text) {
    int n = 0;
    for (const auto& m : messages) {
        size_t at = 1;
        n += Wire::Str(m, at) == text ? 1 : 0;
    }
    return n;
}

// A ship held by land under sail is told so once a grounding; under bare poles it is not.
TEST_F(GameTest, AGroundingUnderSailIsToldOnce) {
    struct Leg {
        float throttle;
        float seconds;
    };
    struct Case {
        const char* name;
        float speed;  // way on at the start, towards the island
        std::vector<Leg> legs;
        int lines;
    };
    const std::vector<Case> cases = {
        {"sails up, held", 0, {{1, 8}}, 1},
        {"sails down, drifting on", 40, {{0, 8}}, 0},
        {"held, backed off, held again", 0, {{1, 8}, {Motion::MinThrottle, 3}, {1, 8}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make();
        const auto s = game->Join(Cap(1));
        const uint32_t id = ShipOf(s);
        ShipById(id).x = 8300;  // west of the island, bows on
        ShipById(id).y = 6000;
        ShipById(id).heading = 0;
        ShipById(id).speed = c.speed;
        uint32_t seq = 0;
        for (const Leg& leg : c.legs)
            for (int k = 0; k < static_cast<int>(leg.seconds * 50); ++k) {
                ASSERT_TRUE(Send(s, SteerInput(++seq, leg.throttle, 0)));
                game->Tick();
            }
        const auto said = Take(s, S2C_ServerError);
        EXPECT_EQ(LinesSaid(said, Rules::AgroundLine), c.lines);
        EXPECT_EQ(said.size(), static_cast<size_t>(c.lines));
    }
}

// The autopilot's course runs into the island: held two seconds, it is given up, the ship stops,
// and the captain whose client steers on is told; a new course sails again.
TEST_F(GameTest, TheAutopilotStopsWhenLandBlocksItsCourse) {
    const auto s = game->Join(Cap(1));
    const uint32_t id = ShipOf(s);
    ShipById(id).x = 8300;
    ShipById(id).y = 6000;
    ShipById(id).heading = 0;
    uint32_t seq = 0;
    int heldSteps = 0, stoppedAt = -1;
    for (int k = 0; k < 8 * 50; ++k) {
        ASSERT_TRUE(Send(s, WaypointInput(++seq, 9800, 6000)));
        game->Tick();
        const auto& ship = ShipById(id);
        if (std::fabs(ship.speed) < ShoreHold::HeldSpeed && ship.x > 8400) ++heldSteps;
        if (stoppedAt < 0 && ship.throttle == 0) stoppedAt = heldSteps;
    }
    // Given up after two seconds held against the shore, not pressed on.
    EXPECT_GE(stoppedAt, static_cast<int>(ShoreHold::AutopilotGiveUp * 50) - 2);
    EXPECT_LE(stoppedAt, static_cast<int>(ShoreHold::AutopilotGiveUp * 50) + 2);
    EXPECT_LT(std::fabs(ShipById(id).speed), 0.05f);
    const auto said = Take(s, S2C_ServerError);
    EXPECT_EQ(LinesSaid(said, Rules::CourseBlockedLine), 1);
    EXPECT_EQ(said.size(), 1u) << "no grounding line beside it";

    // Backed off the shore, a new course away from it is sailed.
    for (int k = 0; k < 3 * 50; ++k) {
        ASSERT_TRUE(Send(s, SteerInput(++seq, Motion::MinThrottle, 0)));
        game->Tick();
    }
    const float x = ShipById(id).x, y = ShipById(id).y;
    for (int k = 0; k < 15 * 50; ++k) {
        ASSERT_TRUE(Send(s, WaypointInput(++seq, 7000, 6000)));
        game->Tick();
    }
    EXPECT_GT(std::hypot(ShipById(id).x - x, ShipById(id).y - y), 200);
    EXPECT_TRUE(Take(s, S2C_ServerError).empty());
}

TEST(GameLevels, ExperienceGivesLevels) {
    struct Case {
        int64_t xp;
        int level;
    };
    // The pairs sit on both sides of a threshold: 99 is still level 1 and 100 is level 2, 299 is
    // level 2 and 300 is level 3. A huge total must give 50.
    for (const Case c :
         {Case{0, 1}, Case{99, 1}, Case{100, 2}, Case{299, 2}, Case{300, 3}, Case{1000000000, 50}})
        EXPECT_EQ(server::LevelOf(c.xp), c.level) << c.xp;
}

// The game's sea is read through its index: on the shipped world it answers as every island read, over
// the whole sea in steps finer than a bay's mouth, at the pads the game asks with.
TEST(GameWorld, TheShippedSeasIndexAnswersAsEveryIsland) {
    GameConfig c;
    c.worldFile = KORDAVEA_WORLD_FILE;
    c.bots = 0;
    Game game(c);
    ASSERT_TRUE(game.Ready()) << game.Error();
    const Land& indexed = game.SeaLand();
    ASSERT_TRUE(indexed.Indexed());
    const Land plain = indexed;  // a copy reads every island
    ASSERT_FALSE(plain.Indexed());
    int land = 0;
    for (const float pad : {0.f, 15.f, 75.f})
        for (float y = -100; y < 25100; y += 61.3f)
            for (float x = -100; x < 25100; x += 61.3f) {
                const bool want = plain.IsLand(x, y, pad);
                ASSERT_EQ(indexed.IsLand(x, y, pad), want) << x << ", " << y << " pad " << pad;
                land += want;
            }
    EXPECT_GT(land, 1000);
}

// On the shipped world every port puts a returning captain afloat clear of land and within reach of
// its pier, so the ship can moor at once, and bows out to sea: under full sail straight ahead it
// clears the pier without running aground.
TEST(GameWorld, EveryShippedPortTakesItsCaptainsBack) {
    GameConfig c;
    c.worldFile = KORDAVEA_WORLD_FILE;
    c.bots = 0;
    Game game(c);
    ASSERT_TRUE(game.Ready()) << game.Error();
    ASSERT_FALSE(game.SeaLand().islands.empty());
    int ports = 0;
    for (int port = 1; port <= 28; ++port) {
        SCOPED_TRACE(port);
        const auto s = game.Join(Cap(port, port));
        const auto& ship = game.Ships().back();
        EXPECT_FALSE(game.SeaLand().IsLand(ship.x, ship.y, 15));
        ASSERT_TRUE(game.Receive(s, One(5)));
        std::vector<Game::Outgoing> out;
        game.TakeOutgoing(out);
        bool docked = false;
        for (const auto& o : out)
            if (o.session == s && o.bytes[0] == 13) {
                size_t at = 1;
                docked = Wire::I16(o.bytes, at) == port;
            }
        EXPECT_TRUE(docked);
        ports += docked ? 1 : 0;
        const float x0 = ship.x, y0 = ship.y;
        ASSERT_TRUE(game.Receive(s, One(6)));  // undock
        for (uint32_t k = 1; k <= 250; ++k) {  // five seconds
            ASSERT_TRUE(game.Receive(s, SteerInput(k, 1, 0)));
            game.Tick();
        }
        const auto& out5 = game.Ships().back();
        EXPECT_GT(std::hypot(out5.x - x0, out5.y - y0), 120) << "from " << x0 << ", " << y0;
        game.Leave(s);
    }
    EXPECT_EQ(ports, 28);
}

TEST(GameWorld, AMissingOrBrokenWorldIsReported) {
    GameConfig c;
    c.worldFile = "/nonexistent/world.json";
    // Constructing the game does not throw for a world it cannot load. The failure shows in
    // Ready(), and Error() must name the path so that an operator can find it.
    Game missing(c);
    EXPECT_FALSE(missing.Ready());
    EXPECT_NE(missing.Error().find("/nonexistent/world.json"), std::string::npos);
    c.worldText = "{not json";
    Game broken(c);
    EXPECT_FALSE(broken.Ready());
    EXPECT_FALSE(broken.Error().empty());
}

}  // namespace

// The computer ships sail in the game itself: named to a joining captain, moved every step, and
// listed in the snapshots of a player near them.
TEST(GameWorld, ComputerShipsSailAndAreNamed) {
    GameConfig c;
    c.worldFile = KORDAVEA_WORLD_FILE;
    c.bots = 24;
    Game game(c);
    ASSERT_TRUE(game.Ready()) << game.Error();
    // Keeps x + y as a single number to detect movement. A ship whose x and y change by opposite
    // amounts would keep its sum, so the test asks for more than half of the ships to have moved,
    // not all.
    std::vector<std::pair<uint32_t, float>> start;
    for (const auto& s : game.Ships())
        if (s.bot) start.emplace_back(s.id, s.x + s.y);
    ASSERT_EQ(start.size(), 24u);
    const auto session = game.Join(Cap(1, 1));
    for (int i = 0; i < 250; ++i) game.Tick();
    std::vector<Game::Outgoing> out;
    game.TakeOutgoing(out);
    size_t named = 0;
    for (const auto& o : out)
        if (o.session == session && o.bytes[0] == 10) named += o.bytes[1];
    // The captain's own name arrives by the same opcode and is counted too, so the total may be
    // above 24.
    EXPECT_GE(named, 24u) << "the computer ships' names";
    int moved = 0;
    for (const auto& [id, sum] : start)
        for (const auto& s : game.Ships())
            if (s.id == id && std::abs(s.x + s.y - sum) > 20) ++moved;
    EXPECT_GT(moved, 12) << "five seconds of sailing";
}

// On the shipped world the practice targets sail in the training waters in sight of a new
// captain's start, under names that say what they are.
TEST(GameWorld, PracticeTargetsSailInSightOfTheStart) {
    GameConfig c;
    c.worldFile = KORDAVEA_WORLD_FILE;
    c.bots = 24;
    Game game(c);
    ASSERT_TRUE(game.Ready()) << game.Error();
    const auto session = game.Join(Cap(1));
    for (int i = 0; i < 30 * 50; ++i) game.Tick();
    const server::SimShip* me = nullptr;
    for (const auto& s : game.Ships())
        if (!s.bot) me = &s;
    ASSERT_NE(me, nullptr);
    std::set<uint32_t> targets;
    for (const auto& s : game.Ships()) {
        if (s.role != server::Bots::Target) continue;
        targets.insert(s.id);
        EXPECT_TRUE(Motion::InSafeWaters(s.x, s.y));
        EXPECT_LT(std::hypot(s.x - me->x, s.y - me->y), 2000) << "in sight of the start";
    }
    EXPECT_EQ(targets.size(), static_cast<size_t>(server::Bots::Targets));
    std::vector<Game::Outgoing> out;
    game.TakeOutgoing(out);
    int named = 0;
    for (const auto& o : out) {
        if (o.session != session || o.bytes[0] != S2C_Names) continue;
        size_t at = 1;
        const int n = Wire::U8(o.bytes, at);
        for (int k = 0; k < n; ++k) {
            const uint32_t id = Wire::U32(o.bytes, at);
            const std::string record = Wire::Str(o.bytes, at);
            if (targets.count(id)) {
                ++named;
                // Tag, nation, role, paint, nick.
                std::vector<std::string> parts(1);
                for (char ch : record) {
                    if (ch == '\x01')
                        parts.emplace_back();
                    else
                        parts.back().push_back(ch);
                }
                ASSERT_EQ(parts.size(), 5u);
                EXPECT_EQ(parts[2], "4") << "the target's row of role names";
                EXPECT_EQ(parts[4].rfind("Учебная цель ", 0), 0u) << parts[4];
            }
        }
    }
    EXPECT_EQ(named, server::Bots::Targets);
}
