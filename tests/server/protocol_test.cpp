// Both ends speak one protocol: every command the client builds (the client's own sample bytes) is
// taken by the server's game, the game refuses exactly the lengths the table refuses, and every
// message the game sends has the layout the table gives it.
#include "net/protocol.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "net/wire.h"
#include "server/sim/game.h"
#include "support/command_samples.h"

namespace {

using server::Captain;
using server::Game;
using Bytes = std::vector<uint8_t>;

// Port 7 in open water; the sea around (15000, 15000) is far from the training waters.
const char* kWorld = R"({
  "worldSize": 17500, "worldSizeUnits": 25000, "scale": 0.7, "bayLength": 1000,
  "ports": [
    {"id": 7, "name": "Тихая", "nation": "Англия", "x": 3500, "z": 3500, "xUnits": 5000, "yUnits": 5000}
  ],
  "islands": []
})";

Captain Cap(int64_t account, int cls = 0, int cannon = 0) {
    Captain c;
    c.accountId = account;
    c.nick = "Кэп" + std::to_string(account);
    c.gold = 1000;
    c.shipClass = cls;
    c.cannon = cannon;
    c.lastPort = 7;
    c.tutorialStep = 0;
    return c;
}

// A helm input holding the starboard broadside's fire.
Bytes FireInput(uint32_t seq) {
    PacketWriter w(C2S_Input);
    w.U32(seq).U8(0).U8(5).U8(0).U8(0).U8(1).U8(2);
    for (int k = 0; k < 5; ++k) w.U8(0);
    return w.Take();
}

class ProtocolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server::GameConfig c;
        c.worldText = kWorld;
        c.bots = 0;
        game = std::make_unique<Game>(c);
        ASSERT_TRUE(game->Ready()) << game->Error();
    }
    // Everything the game sent since the last call, each checked against the table.
    void CheckSent() {
        std::vector<Game::Outgoing> out;
        game->TakeOutgoing(out);
        for (const auto& o : out) {
            ASSERT_FALSE(o.bytes.empty());
            const uint8_t op = o.bytes[0];
            EXPECT_TRUE(protocol::FitsPacket(protocol::S2C, o.bytes))
                << "opcode " << int(op) << " («" << protocol::S2C[op].label << "»), " << o.bytes.size()
                << " bytes";
            seen.insert(op);
        }
    }
    void Drop() {
        std::vector<Game::Outgoing> out;
        game->TakeOutgoing(out);
    }

    std::unique_ptr<Game> game;
    std::set<uint8_t> seen;
};

}  // namespace

TEST_F(ProtocolTest, EveryCommandTheClientBuildsIsTakenByTheServer) {
    std::set<uint8_t> covered;
    int64_t account = 1;
    for (const CommandSample& c : CommandSamples()) {
        SCOPED_TRACE(c.name);
        // A session of its own: no flood count, chat interval or port carried over.
        const auto s = game->Join(Cap(account++));
        EXPECT_TRUE(game->Receive(s, c.bytes)) << game->Why();
        covered.insert(c.bytes.at(0));
        game->Leave(s);
        Drop();
    }
    for (const protocol::Message& m : protocol::C2SMessages)
        EXPECT_TRUE(covered.count(m.op)) << "no sample of opcode " << int(m.op) << " «" << m.label << "»";
}

// One byte short or one byte long: the server's verdict is the table's, for every opcode.
TEST_F(ProtocolTest, TheServerRefusesExactlyTheLengthsTheTableRefuses) {
    int64_t account = 1;
    int refused = 0;
    for (const CommandSample& c : CommandSamples()) {
        Bytes shorter(c.bytes.begin(), c.bytes.end() - 1), longer = c.bytes;
        longer.push_back(0);
        for (const Bytes* variant : {&shorter, &longer}) {
            if (variant->empty()) continue;
            SCOPED_TRACE(std::string(c.name) + (variant == &shorter ? ", a byte short" : ", a byte long"));
            const bool fits = protocol::FitsPacket(protocol::C2S, *variant);
            const auto s = game->Join(Cap(account++));
            EXPECT_EQ(game->Receive(s, *variant), fits) << game->Why();
            if (!fits) {
                ++refused;
                EXPECT_NE(game->Why().find("не по образцу"), std::string::npos) << game->Why();
            }
            game->Leave(s);
            Drop();
        }
    }
    EXPECT_GT(refused, 80);
}

TEST_F(ProtocolTest, EveryMessageTheServerSendsHasTheTablesLayout) {
    Captain trader = Cap(1, 5, 6);  // a ship of the line with 32-pounders
    trader.cargo[1] = 5;
    const auto s = game->Join(trader);
    const auto t = game->Join(Cap(2));
    CheckSent();

    const auto feed = [&](Game::SessionId who, const Bytes& b) {
        EXPECT_TRUE(game->Receive(who, b)) << game->Why();
        CheckSent();
    };
    feed(s, {C2S_Ping, 1, 2, 3, 4});
    feed(s, {C2S_Chat, 3, 'a', 'b', 'c'});
    feed(s, {C2S_Chat, 3, 'a', 'b', 'c'});               // too soon: the server's error text
    feed(s, {C2S_Dock});                                 // a new ship lies at its pier
    feed(s, {C2S_Trade, 1, 0, 0xFD, 0xFF, 0xFF, 0xFF});  // sells 3: a result, the state, the purse, an award
    feed(s, {C2S_Captain});
    feed(s, {C2S_WorldMap});
    feed(s, {C2S_Brotherhood, BhOp_State, 2, 0, '{', '}'});
    feed(s, {C2S_Siege, SiegeOp_State, 2, 0, '{', '}'});
    feed(s, {C2S_Brotherhood, BhOp_Accept, 2, 0, '{', '}'});  // no invitation: a refusal
    feed(s, {C2S_Siege, SiegeOp_Land, 2, 0, '{', '}'});       // in no siege: a refusal
    feed(s, {C2S_Diplomacy, DiploOp_State, 0, 0});
    feed(s, {C2S_Undock});

    // A broadside at close range sinks the other ship: volley, hits, sinking, reload, wrecks.
    auto& ships = game->Ships();
    ASSERT_EQ(ships.size(), 2u);
    ships[0].x = 15000, ships[0].y = 15000, ships[0].heading = 0;
    ships[1].x = 15000, ships[1].y = 15200, ships[1].heading = 0;
    ships[1].hp = 1;
    for (uint32_t seq = 1; seq <= 150; ++seq) {
        feed(s, FireInput(seq));
        game->Tick();
        CheckSent();
    }
    feed(t, {C2S_Respawn});

    for (const uint8_t op :
         {S2C_Welcome, S2C_Snapshot, S2C_Volley,      S2C_Hits,  S2C_Sink,      S2C_Chat,
          S2C_Pong,    S2C_Reload,   S2C_ServerError, S2C_Names, S2C_PortState, S2C_PortResult,
          S2C_Docked,  S2C_BhResult, S2C_Captain,     S2C_Award, S2C_Wind,      S2C_SiegeEvent,
          S2C_Online,  S2C_Wrecks,   S2C_WorldMap,    S2C_Purse, S2C_Tables,    S2C_BhState,
          S2C_Siege,   S2C_Forts,    S2C_Diplomacy})
        EXPECT_TRUE(seen.count(op)) << "never sent: opcode " << int(op) << " «" << protocol::S2C[op].label
                                    << "»";
}
