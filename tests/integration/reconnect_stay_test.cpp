// A reconnection against a loopback game server over real TLS: the connection drops, the client
// reconnects after its back-off and the server welcomes it again. Whatever the old sea left (the
// port and its town view, the other ships, volleys, puffs and wrecks, pending steps, the waypoint),
// the new welcome starts a fresh stay, and the ship sails again.
//
// The client runs frame by frame on the manual clock; each frame ends as the engine's does, with
// the destroyed objects gone. Only states and counts are checked, never durations.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "net/wire.h"
#include "platform/input.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "support/playing_client.h"
#include "support/sample_packets.h"
#include "support/sea_peer.h"
#include "world/world_builder.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kOldId = 42, kNewId = 7;
constexpr float kMeX = test::LoopbackClient::kMeX, kMeY = test::LoopbackClient::kMeY;
constexpr int kPort = 5;

Bytes VolleyFrom(uint32_t shooter, float x, float y) {
    PacketWriter w(3);
    w.U32(900).U32(shooter).F32(x).F32(y).U16(0).U8(1).U8(0).U8(6).U8(0).U32(12345);
    return w.Take();
}

Bytes Wreck(uint32_t id, float x, float y) {
    PacketWriter w(29);
    w.U8(1).U32(id).F32(x).F32(y);
    return w.Take();
}

bool IsInput(const Bytes& b) {
    return b.size() == 16 && b[0] == 1;
}

uint32_t SeqOf(const Bytes& in) {
    return test::ServerShip::U32At(in, 1);
}

class ReconnectStay : public test::LoopbackClient {
  protected:
    void SetUp() override {
        LoopbackClient::SetUp();
        // The own ship, the chase camera and the port's town view anchor, as the game scene has them.
        WithShipAndCamera();
        anchor = plat::Scene::Active().CreateObject("Вид города");
        WorldBuilder::townViews[kPort] = anchor;
    }
    void TearDown() override {
        WorldBuilder::townViews.erase(kPort);
        LoopbackClient::TearDown();
    }

    // The server drops the connection; the client waits out its back-off and is welcomed again at
    // sea, with a new ship id and no docked message.
    std::shared_ptr<test::GamePeer> DropAndWelcomeAgain(test::GamePeer& old) {
        old.Drop();
        if (!Until([&] { return client.conn.reconnectAt > 0; })) return nullptr;
        plat::Time::AdvanceManual(client.conn.reconnectAt - plat::Time::unscaledTime() + 0.01);
        return Welcome(kNewId, kMeX + 500, kMeY + 500);
    }

    // Every input message the peer has received within a moment of the last frame.
    static std::vector<Bytes> Inputs(test::GamePeer& peer) {
        std::vector<Bytes> got;
        while (auto m = peer.Read(200ms))
            if (IsInput(*m)) got.push_back(std::move(*m));
        return got;
    }

    // Every sphere made is in the pool, in use, or destroyed.
    long SpheresInUse() const {
        const auto& c = client.combat;
        return c.ballsMade - c.ballsDestroyed - static_cast<long>(c.ballPool.size());
    }

    plat::GameObject* anchor = nullptr;
};

TEST_F(ReconnectStay, AReconnectionWhileMooredComesBackAtSeaAndSails) {
    auto peer = Start(kOldId);
    ASSERT_TRUE(peer);
    ASSERT_TRUE(Dock(*peer, kPort));
    peer->Send(test::JsonPacket(11, R"({"gold": 5, "goods": [{"id": 1, "name": "Ром"}]})"));
    peer->Send(test::NamesPacket({{.id = 100, .tag = {}, .nick = "Флинт"}}));
    peer->Send(test::SnapshotOf(0, {{.id = kOldId, .x = kMeX, .y = kMeY},
                                    {.id = 100, .x = kMeX + 60, .y = kMeY},
                                    {.id = 101, .x = kMeX, .y = kMeY + 80},
                                    {.id = 102, .x = kMeX - 90, .y = kMeY}}));
    peer->Send(VolleyFrom(100, kMeX + 60, kMeY));
    peer->Send(Wreck(300, kMeX + 200, kMeY));
    ASSERT_TRUE(Until([&] {
        return client.dock.townView && client.dock.portState && client.shipsState.ships.size() == 3 &&
               !client.combat.volleys.empty() && !client.combat.wrecks.empty();
    }));
    client.OpenTab(0);
    client.portDeck.Tab(0).scroll = {0, 120};  // scrolled down the market
    ASSERT_EQ(follow->target, anchor) << "the camera looks at the town";
    ASSERT_FALSE(client.combat.puffs.empty()) << "the broadside's smoke";
    ASSERT_GT(SpheresInUse(), 0);
    std::vector<plat::GameObject*> oldViews;
    for (const auto& [id, v] : client.shipsState.ships) oldViews.push_back(v.tr);
    // Held in port: no input goes out.
    for (int i = 0; i < 10; ++i) Step(0.02);
    EXPECT_TRUE(Inputs(*peer).empty());

    peer = DropAndWelcomeAgain(*peer);
    ASSERT_TRUE(peer);
    EXPECT_TRUE(client.conn.reconnectAttempt == 0 && client.conn.reconnectAt < 0);

    // At sea: no port, no town view, no port window, the camera back on the own ship.
    EXPECT_EQ(client.dock.dockedAt, -1);
    EXPECT_FALSE(client.dock.townView);
    EXPECT_FALSE(client.dock.portState);
    EXPECT_FALSE(client.PortOpen());
    EXPECT_EQ(client.portDeck.Tab(0).scroll, glm::vec2(0, 0)) << "the tabs start afresh";
    EXPECT_EQ(follow->target, client.config.myShip);
    EXPECT_EQ(client.recv.goodNames.count(1), 1u) << "the good names are kept";
    // The old sea is gone: ships (parked, hidden), their names, volleys, puffs, wrecks.
    EXPECT_TRUE(client.shipsState.ships.empty());
    EXPECT_EQ(client.shipsState.pooled, oldViews.size());
    for (plat::GameObject* tr : oldViews) EXPECT_FALSE(tr->activeSelf());
    EXPECT_EQ(client.NickOf(100), "судно №100");
    EXPECT_TRUE(client.combat.volleys.empty());
    EXPECT_TRUE(client.combat.puffs.empty());
    EXPECT_TRUE(client.combat.wrecks.empty());
    EXPECT_TRUE(client.combat.wreckViews.empty());
    EXPECT_EQ(SpheresInUse(), 0) << "every sphere back in its pool";

    // And the ship sails: every fixed step sends its input.
    client.steer.sailWanted = 4;
    constexpr int kSteps = 25;
    for (int i = 0; i < kSteps; ++i) Step(0.02);
    const std::vector<Bytes> inputs = Inputs(*peer);
    EXPECT_EQ(inputs.size(), size_t(kSteps));
    EXPECT_GT(client.own.mySpeed, 0);

    // The ships of the new sea are shown from the pooled views.
    peer->Send(test::SnapshotOf(
        0, {{.id = kNewId, .x = kMeX + 500, .y = kMeY + 500}, {.id = 1, .x = kMeX + 560, .y = kMeY + 500}}));
    ASSERT_TRUE(Until([&] { return client.shipsState.ships.count(1) == 1; }));
    EXPECT_EQ(client.shipsState.pooled, oldViews.size() - 1);
}

TEST_F(ReconnectStay, AReconnectionAtSeaForgetsThePendingStepsAndTheWaypoint) {
    auto peer = Start(kOldId);
    ASSERT_TRUE(peer);
    client.SetWaypoint(kMeX + 3000, kMeY, "");
    // Ten steps the server never acknowledges.
    for (int i = 0; i < 10; ++i) Step(0.02);
    ASSERT_EQ(client.steer.pending.size(), 10u);
    ASSERT_EQ(Inputs(*peer).size(), 10u);

    peer = DropAndWelcomeAgain(*peer);
    ASSERT_TRUE(peer);
    EXPECT_TRUE(client.steer.pending.empty());
    EXPECT_FALSE(client.steer.autoOn) << "the waypoint belonged to the old sea";
    EXPECT_EQ(client.own.mySpeed, 0);

    for (int i = 0; i < 5; ++i) Step(0.02);
    const std::vector<Bytes> inputs = Inputs(*peer);
    ASSERT_EQ(inputs.size(), 5u);
    EXPECT_EQ(SeqOf(inputs[0]), 1u) << "the new session numbers its inputs from one";
    EXPECT_EQ(inputs[0][5], 0) << "steered by hand, not by the old waypoint";
    EXPECT_EQ(client.steer.pending.size(), 5u);
}

// The server ends the session (a password reset revokes the token): the login window comes back in
// the same scene, and nothing of that captain is left for whoever signs in next.
TEST_F(ReconnectStay, ASessionTheServerEndsLeavesNothingOfItsCaptain) {
    auto peer = Start(kOldId);
    ASSERT_TRUE(peer);
    ASSERT_TRUE(Dock(*peer, kPort));
    PacketWriter chat(6);
    chat.Str("Флинт").Str("пиастры!");
    peer->Send(chat.Take());
    peer->Send(test::JsonPacket(16, test::StateSampleJson(16)));
    client.win.chatText = "недописанное";
    ASSERT_TRUE(Until([&] { return client.recv.captain.has_value() && !client.status.log.empty(); }));
    client.Toggle(static_cast<int>(plat::Key::C));
    client.OpenTab(0);
    ASSERT_TRUE(client.IsOpen(plat::Key::C));
    const int viewWas = client.win.view = 2;

    peer->Close(4001);
    ASSERT_TRUE(Until([&] { return client.account.screen == Screen_::Login; }));
    EXPECT_EQ(client.account.authError, "Сеанс истёк — войдите снова.");
    EXPECT_FALSE(client.IsOpen(plat::Key::C)) << "the windows closed";
    EXPECT_FALSE(client.PortOpen());
    EXPECT_EQ(client.dock.dockedAt, -1);
    EXPECT_FALSE(client.dock.townView);
    EXPECT_EQ(follow->target, client.config.myShip) << "the camera off the town";
    EXPECT_EQ(client.own.myId, 0u);
    EXPECT_TRUE(client.own.myNick.empty());
    EXPECT_FALSE(client.recv.captain) << "the captain's record went with him";
    EXPECT_TRUE(client.status.log.empty()) << "his chat and news too";
    EXPECT_TRUE(client.win.chatText.empty());
    EXPECT_EQ(client.win.view, viewWas) << "the device's choices stay";
}

}  // namespace
