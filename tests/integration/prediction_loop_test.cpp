// The own ship's prediction against a loopback server that runs the same motion model from the inputs
// it receives and sends snapshots at 10 Hz. The client runs frame by frame on the manual clock, one
// fixed step a frame; the network between them is real TLS on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "net/wire.h"
#include "ships/motion.h"
#include "support/playing_client.h"
#include "support/sea_peer.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

constexpr float kStartX = test::LoopbackClient::kMeX, kStartY = test::LoopbackClient::kMeY;

// The server's copy starts where the welcome put the ship.
struct ServerShip : test::ServerShip {
    ServerShip() {
        id = test::LoopbackClient::kMyId;
        x = kStartX;
        y = kStartY;
    }
    Bytes Snapshot() const { return test::SnapshotOf(ack, {Record()}); }
};

class PredictionLoop : public test::LoopbackClient {
  protected:
    // Connects, welcomes the client and returns the server's side of the connection.
    std::shared_ptr<test::GamePeer> Start() {
        auto peer = LoopbackClient::Start();
        if (!peer) return nullptr;
        cls = client.MyMotion();
        world = client.MyWorld();
        return peer;
    }

    // steps fixed steps of sailing with the given sail and rudder; the server applies every input
    // it has received and sends a snapshot every fifth step. Returns the largest move of the shown
    // own ship between two steps.
    float Sail(test::GamePeer& peer, ServerShip& ship, int steps, int sail, float rudder) {
        float largestMove = 0;
        for (int i = 0; i < steps; ++i) {
            client.steer.sailWanted = sail;
            client.steer.rudderWanted = rudder;
            const float x0 = client.own.myX, y0 = client.own.myY;
            Step(0.02);
            largestMove = std::max(largestMove, std::hypot(client.own.myX - x0, client.own.myY - y0));
            // Loopback is fast but not instant: the server is a few steps behind, as a real one is.
            std::this_thread::sleep_for(2ms);
            for (const Bytes& in : peer.Drain()) ship.Apply(in, cls, world);
            if (++sent % 5 == 0) peer.Send(ship.Snapshot());
        }
        return largestMove;
    }

    MotionClass cls;
    MotionWorld world;
    long sent = 0;
};

TEST_F(PredictionLoop, TheSameModelOnBothSidesLeavesNoVisibleCorrection) {
    auto peer = Start();
    ASSERT_TRUE(peer);
    ServerShip ship;
    // Full sail, a starboard turn, straight, a port turn under half sail, then astern.
    Sail(*peer, ship, 150, 4, 0);
    Sail(*peer, ship, 100, 4, 1);
    Sail(*peer, ship, 60, 4, 0);
    Sail(*peer, ship, 100, 3, -1);
    Sail(*peer, ship, 120, 0, 0);

    EXPECT_GT(client.net.reconciles, 80);
    EXPECT_EQ(client.net.snaps, 0);
    // Only the wire's rounding (speed in whole units, heading in 1/65535 turns) separates the two.
    EXPECT_LT(client.net.maxError, 0.5f);
    EXPECT_LT(client.net.errorSum / double(client.net.reconciles), 0.1);
    EXPECT_LT(std::hypot(client.own.myX - ship.x, client.own.myY - ship.y), 40.0f)
        << "the client runs a few steps ahead of the server, never far";
    EXPECT_GT(std::hypot(ship.x - kStartX, ship.y - kStartY), 200.0f) << "the ship did sail";
    RecordProperty("maxError", std::to_string(client.net.maxError));
    RecordProperty("meanError", std::to_string(client.net.errorSum / double(client.net.reconciles)));
}

TEST_F(PredictionLoop, AServerThatDisagreesIsFollowedSmoothly) {
    auto peer = Start();
    ASSERT_TRUE(peer);
    ServerShip ship;
    ship.speedFactor = 1.15f;  // the server's ship is faster than the client believes
    const float fastMove = Sail(*peer, ship, 250, 4, 0);
    EXPECT_GT(client.net.maxError, 1.0f) << "the prediction falls behind and is corrected";
    EXPECT_EQ(client.net.snaps, 0);
    // The shown ship never jumps: a step moves it at most its top speed's worth plus a bled share.
    EXPECT_LT(fastMove, 62 * 1.15f * 0.02f * 1.6f);

    // The models agree again: what is left of the error fades.
    ship.speedFactor = 1;
    Sail(*peer, ship, 150, 4, 0);
    EXPECT_LT(client.net.lastError, 0.5f);
    EXPECT_LT(std::hypot(client.steer.errX, client.steer.errY), 0.5f);
    EXPECT_EQ(client.net.snaps, 0);
}

TEST_F(PredictionLoop, AFarDisagreementSnapsTheShipAtOnce) {
    auto peer = Start();
    ASSERT_TRUE(peer);
    ServerShip ship;
    Sail(*peer, ship, 50, 4, 0);
    ship.x += 400;  // the server moved the ship (a respawn, a teleport)
    Sail(*peer, ship, 10, 4, 0);
    EXPECT_EQ(client.net.snaps, 1);
    EXPECT_LT(std::abs(client.own.myX - ship.x), 40.0f);
}

// A server that sends positions that are no numbers, for the own ship and for others, some of them
// right where the own ship is: those records count as not listed, so the own ship, its drawn place
// and the camera behind it stay finite, and the sound snapshots between them keep it sailing.
TEST_F(PredictionLoop, SnapshotsWhosePlacesAreNoNumbersLeaveTheShipAndTheCameraFinite) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    WithShipAndCamera();
    auto peer = Start();
    ASSERT_TRUE(peer);
    ASSERT_EQ(follow->target, client.config.myShip);
    ServerShip ship;
    Sail(*peer, ship, 50, 4, 0);
    const long reconcilesBefore = client.net.reconciles;

    auto finite = [](const glm::vec3& p) {
        return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
    };
    for (int i = 0; i < 150; ++i) {
        SCOPED_TRACE(i);
        client.steer.sailWanted = 4;
        Step(0.02);
        std::this_thread::sleep_for(2ms);
        for (const Bytes& in : peer->Drain()) ship.Apply(in, cls, world);
        if (i % 5 == 0) {
            test::SeaShip me = ship.Record(), beside = ship.Record(), meAgain = ship.Record();
            me.x = nan;
            meAgain.y = -inf;
            beside.id = 77;  // on top of the own ship
            beside.y = inf;
            test::SeaShip lost{.id = 78, .x = nan, .y = nan};
            peer->Send(test::SnapshotOf(ship.ack, {me, beside, lost, meAgain}));
        } else if (i % 5 == 2) {
            // A sound one: the own ship, and another on top of it whose place is no number.
            test::SeaShip onTop = ship.Record();
            onTop.id = 79;
            onTop.x = nan;
            peer->Send(test::SnapshotOf(ship.ack, {ship.Record(), onTop}));
        }
        ASSERT_TRUE(std::isfinite(client.own.myX) && std::isfinite(client.own.myY));
        ASSERT_TRUE(std::isfinite(client.own.myHeading) && std::isfinite(client.own.mySpeed));
        ASSERT_TRUE(finite(client.config.myShip->transform.position()));
        ASSERT_TRUE(finite(follow->gameObject()->transform.position()));
    }
    EXPECT_GT(client.net.reconciles, reconcilesBefore + 20) << "the sound snapshots are taken";
    EXPECT_TRUE(client.shipsState.ships.empty()) << "no record without a place makes a view";
    EXPECT_EQ(client.net.snaps, 0);
    EXPECT_LT(std::hypot(client.own.myX - ship.x, client.own.myY - ship.y), 40.0f);
    EXPECT_GT(std::hypot(ship.x - kStartX, ship.y - kStartY), 100.0f) << "the ship did sail";
    int told = 0;
    for (const std::string& line : Lines()) told += line.find("положение не число") != std::string::npos;
    EXPECT_EQ(told, 1) << "once a connection";
}

// A welcome whose world is no positive number is refused whole, as a broken packet: the client keeps
// waiting at "Выходим в море…" and asks for nothing, and takes the next sound welcome.
TEST_F(PredictionLoop, AWelcomeWithoutASoundWorldIsRefusedAndTheNextOneIsTaken) {
    auto peer = Open();
    ASSERT_TRUE(peer);
    auto welcome = [](float worldSize) {
        PacketWriter w(1);
        w.U32(kMyId).F32(kStartX).F32(kStartY).U16(0).U8(0).F32(worldSize).U8(0).U8(0).U16(100).U32(500).Str(
            "Кэп");
        return w.Take();
    };
    const struct {
        float worldSize;
        const char* said;
    } refused[] = {
        {std::numeric_limits<float>::quiet_NaN(), "Приветствие не принято: размер мира nan"},
        {-25000, "Приветствие не принято: размер мира -25000"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.said);
        const Bytes packet = welcome(r.worldSize);
        peer->Send(packet);
        ASSERT_TRUE(Until([&] { return Logged(r.said); }));
        EXPECT_TRUE(
            Logged("Не разобрал пакет: опкод 1, длина " + std::to_string(packet.size()) + ". " + r.said));
        EXPECT_EQ(client.own.myId, 0u);
        EXPECT_EQ(client.own.worldSize, 25000);
        EXPECT_EQ(client.own.myX, 0);
    }
    Step(0.02);  // no fixed step runs without a welcome: nothing is sent
    peer->Send(welcome(30000));
    ASSERT_TRUE(Until([&] { return client.own.myId == kMyId; }));
    EXPECT_EQ(client.own.worldSize, 30000);
    const auto first = peer->Read(5s);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, Bytes{13}) << "the captain request of the sound welcome is the first message";
}

}  // namespace
