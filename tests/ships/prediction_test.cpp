/*
 * Drives a client's fixed steps and reconciliation by direct calls, then checks the packets it
 * sends and the state it is left with. Data runs in a loop: FixedStep picks the helm, sends it,
 * moves the own ship and queues the step; Reconcile drops the steps the server has acknowledged,
 * replays the rest from the server's state and stores the difference as an error; BleedError then
 * feeds that error into the shown position. Expected motion is computed with the same motion model
 * rather than written down as numbers. The port list, hull sizes, land and sea wind are shared by
 * the whole process, so the fixture has to put them back after each test.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "client/sea_client.h"
#include "net/wire.h"
#include "platform/time.h"
#include "platform/websocket.h"
#include "ships/paint.h"
#include "support/client_env.h"
#include "support/playing_client.h"
#include "world/sea/sea_mesh.h"
#include "world/world_builder.h"
#include "world/world_land.h"

namespace {

constexpr float kPi = Motion::Pi;

// A client after the welcome, at sea, with a connection object (never opened: every packet is
// captured by the send tap and goes no further) and no land, ports or other ships.
class PredictionTest : public ClientEnv, public test::PlayingClient {
  protected:
    // The tables are copied before the ports are cleared, since the copies are all TearDown has to
    // restore from. The ship is put to sea only once ports and land are empty, as ship 7 at (5000,
    // 5000), the place the expected numbers below start from.
    void SetUp() override {
        ClientEnv::SetUp();
        savedPorts_ = WorldBuilder::Ports;
        savedLength_ = Paint::Length;
        savedBeam_ = Paint::Beam;
        WorldBuilder::Ports.clear();
        WorldLand::Set({});
        AtSea(7, 5000, 5000);
        NeverOpenConnection();
    }
    // Runs even when an ASSERT has cut a test short, so tests may change the ports, hull sizes,
    // land or wind without tidying up themselves. The base class is torn down last, the reverse of
    // SetUp.
    void TearDown() override {
        WorldBuilder::Ports = savedPorts_;
        Paint::Length = savedLength_;
        Paint::Beam = savedBeam_;
        WorldLand::Set({});
        SeaMesh::WindAngle = 0;
        client.conn.ws.reset();
        ClientEnv::TearDown();
    }

    // Picks the input messages out by label, so the other packets a fixed step may send do not
    // shift the indexes the tests use.
    std::vector<test::SentPacket> Inputs() const { return SentAs("управление"); }
    // Offsets count from the message's type byte at 0: the sequence number begins at 1, and a
    // waypoint's x and y at 7 and 11.
    static float F32At(const std::vector<uint8_t>& b, size_t at) {
        size_t i = at;
        return Wire::F32(Packet(b), i);
    }
    static uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
        size_t i = at;
        return Wire::U32(Packet(b), i);
    }
    // The replay the client should make: the motion model from the server's state over the steps.
    void Replay(float& x, float& y, float& h, float& v, const std::vector<PendingStep>& steps) const {
        // The caller passes the server's state in x, y, h and v and gets the replayed state back
        // in the same variables, so the steps must be in the order they were sailed.
        for (const auto& s : steps) {
            float throttle = s.throttle, rudder = s.rudder;
            // The autopilot's helm depends on where the ship is, and the replay starts from
            // another place than the prediction did. The stored throttle and rudder are therefore
            // overwritten from the replayed position at each waypoint step.
            if (s.autoOn) Motion::Autopilot(x, y, h, v, s.autoX, s.autoY, throttle, rudder);
            client.StepShip(x, y, h, v, throttle, rudder, s.dt);
        }
    }

  private:
    std::vector<WorldBuilder::PortRef> savedPorts_;
    std::vector<float> savedLength_, savedBeam_;
};

// ---- the input message --------------------------------------------------------------------------------

TEST_F(PredictionTest, ManualInputIsSixteenBytesWithRoundedThrottleAndRudder) {
    client.steer.inputSeq = 41;
    client.SendInput(0.35f, -1, 0.02f, true);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].what, "управление");
    // In order: type 1, the sequence number 42 with its low byte first, 0 for no waypoint, 5 units
    // of 4 ms for 0.02 s, throttle 35 hundredths, rudder −100 as a signed byte (0x9C), the last
    // argument as 1, and six zeros that bring the message to 16 bytes.
    const std::vector<uint8_t> expected = {1, 42, 0, 0, 0, 0, 5, 35, 0x9C, 1, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(sent[0].bytes, expected);
    EXPECT_EQ(client.net.inputsSent, 1);

    client.SendInput(1, 0.5f, 0.02f, false);
    // The number is 42 again: SendInput writes inputSeq + 1 but does not store it. Advancing the
    // counter is left to FixedStep, so a caller that sends twice without doing so repeats the
    // number.
    const std::vector<uint8_t> full = {1, 42, 0, 0, 0, 0, 5, 100, 50, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(sent[1].bytes, full);
    EXPECT_EQ(client.net.inputsSent, 2);
}

TEST_F(PredictionTest, WaypointInputCarriesTheWaypointInsteadOfTheHelm) {
    // Four different bytes, so a swapped or dropped byte of the sequence number would show; the
    // packet carries the next number, ending in 05.
    client.steer.inputSeq = 0x01020304;
    client.steer.autoOn = true;
    client.steer.autoX = 1234.5f;
    client.steer.autoY = 20000.25f;
    // The 0.7 and 0.3 appear nowhere in the packet: with the autopilot on, bytes 7 to 14 hold the
    // waypoint's two floats, and the flag that sits at byte 9 in the manual form moves to byte 15.
    // The length stays 16.
    client.SendInput(0.7f, 0.3f, 0.02f, true);
    ASSERT_EQ(sent.size(), 1u);
    const auto& b = sent[0].bytes;
    ASSERT_EQ(b.size(), 16u);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(U32At(b, 1), 0x01020305u);
    EXPECT_EQ(b[5], 1);
    EXPECT_EQ(b[6], 5);
    // Both coordinates are sums of powers of two that fit a float, so they must come back exactly
    // and no tolerance is needed.
    EXPECT_EQ(F32At(b, 7), 1234.5f);
    EXPECT_EQ(F32At(b, 11), 20000.25f);
    EXPECT_EQ(b[15], 1);
}

TEST_F(PredictionTest, InputRoundingIsHalvesToEvenKeptToTheLowByte) {
    struct Case {
        float throttle, rudder, dt;
        uint8_t t, r, d;
    };
    // An eighth times 100 is exact in a float, so the first two rows are true ties and tell
    // halves-to-even from halves-away-from-zero, which would give 13 and 63. Negative values are
    // kept as two's complement bytes: −12 is 0xF4 and −30 is 0xE2.
    const std::vector<Case> cases = {
        {0.125f, -0.125f, 0.02f, 12, 0xF4, 5},  // 12.5 → 12, −12.5 → −12
        {0.375f, 0.625f, 0.02f, 38, 62, 5},     // 37.5 → 38, 62.5 → 62
        {-0.3f, 1, 0.01f, 0xE2, 100, 2},        // 2.5 steps of 4 ms → 2
        {0, 0, 0.014f, 0, 0, 4},                // 3.5 → 4
        {0, 0, 0.006f, 0, 0, 2},                // 1.5 → 2
        {0, 0, 1.02f, 0, 0, 255},               // the longest step that fits
        {0, 0, 1.024f, 0, 0, 0},                // 256: low 8 bits
    };
    for (const auto& c : cases) {
        sent.clear();
        client.SendInput(c.throttle, c.rudder, c.dt, false);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].bytes[7], c.t) << c.throttle;
        EXPECT_EQ(sent[0].bytes[8], c.r) << c.rudder;
        EXPECT_EQ(sent[0].bytes[6], c.d) << c.dt;
    }
}

// ---- the fixed step -------------------------------------------------------------------------------------

TEST_F(PredictionTest, FixedStepAtSeaSendsTheInputThenMovesAndRecordsTheStep) {
    // Level 4 is full sail, throttle 1, which is why the packet below carries 100.
    client.steer.sailWanted = 4;
    client.steer.rudderWanted = 1;
    client.steer.touchRudder = 1;  // clamped with the keyboard's to 1
    client.own.myHeading = 0;
    client.own.mySpeed = 31;
    client.FixedStep();

    // The order matters: the input is the last packet of the step. The first label is another
    // message that this first step sends ahead of it.
    EXPECT_EQ(Labels(), (std::vector<std::string>{"отклик", "управление"}));
    const auto in = Inputs();
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(U32At(in[0].bytes, 1), 1u);
    EXPECT_EQ(in[0].bytes[7], 100);
    EXPECT_EQ(in[0].bytes[8], 100);
    EXPECT_EQ(client.steer.sail, 4);
    EXPECT_EQ(client.steer.inputSeq, 1u);

    // The expected state is worked out from the values before the step, with the clamped helm of 1
    // and 1. A FixedStep that moved the ship with another helm than it sent would differ here.
    float x = 5000, y = 5000, h = 0, v = 31;
    Motion::Step(x, y, h, v, 1, 1, 0.02f, client.MyMotion(), client.MyWorld());
    EXPECT_FLOAT_EQ(client.own.myX, x);
    EXPECT_FLOAT_EQ(client.own.myHeading, h);
    EXPECT_FLOAT_EQ(client.own.mySpeed, v);
    EXPECT_GT(client.own.myHeading, 0) << "positive rudder turns to starboard";

    // The queued step holds the same number and helm as the packet, which is what lets an
    // acknowledgement of that number be matched with the motion it covers.
    ASSERT_EQ(client.steer.pending.size(), 1u);
    const PendingStep& s = client.steer.pending.back();
    EXPECT_EQ(s.seq, 1u);
    EXPECT_FLOAT_EQ(s.dt, 0.02f);
    EXPECT_FLOAT_EQ(s.throttle, 1);
    EXPECT_FLOAT_EQ(s.rudder, 1);
    EXPECT_FALSE(s.autoOn);
    EXPECT_TRUE(client.steer.haveStep);
    EXPECT_FLOAT_EQ(client.steer.curX, client.own.myX);
    EXPECT_FLOAT_EQ(client.steer.prevX, client.own.myX);  // the first step fills both

    client.FixedStep();
    // The second step shifts the former current state into prev, so prev is still x, the end of
    // the first step, while cur follows the ship.
    EXPECT_FLOAT_EQ(client.steer.prevX, x);
    EXPECT_FLOAT_EQ(client.steer.curX, client.own.myX);
    EXPECT_EQ(U32At(Inputs().back().bytes, 1), 2u);
}

// The own ship and its replay sail the land of the client's world: a shore ahead holds them off,
// and the same steps with the world's land gone run on through.
TEST_F(PredictionTest, PredictionAndReplaySailTheWorldsLand) {
    Land land;
    Land::Island island;
    island.cx = 5100;
    island.cy = 5000;
    island.radius = 60;
    island.portX = island.portY = -99999;  // no bay near
    island.blobs.push_back({5100, 5000, 50});
    land.islands.push_back(island);
    // Works on local state, so the client's own ship stays put and both runs start alike. The 100
    // steps are 2 seconds; from 40 units a second at full throttle the ship has to gain speed to
    // pass 5100 in that time.
    const auto sail = [&] {
        float x = 5000, y = 5000, h = 0, v = 40;
        for (int i = 0; i < 100; ++i) client.StepShip(x, y, h, v, 1, 0, 0.02f);
        return x;
    };
    WorldLand::Set(land);
    // The blob's edge is at 5100 − 50 = 5050, and the ship's centre must stop a further ship's
    // radius short of it; 0.01 allows for rounding.
    EXPECT_LT(sail(), 5100 - 50 - client.Me().radius + 0.01f) << "held off the shore";
    WorldLand::Set({});
    EXPECT_GT(sail(), 5100) << "no land: straight on";
}

TEST_F(PredictionTest, FixedStepDoesNothingWithoutConnectionOrWelcome) {
    // Id 0 stands for a client not yet welcomed. Each condition is broken alone: first no id with
    // a connection, then an id with no connection. The sequence number must not advance, as no
    // packet carried it.
    client.own.myId = 0;
    client.FixedStep();
    client.own.myId = 7;
    client.conn.ws.reset();
    client.FixedStep();
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(client.steer.inputSeq, 0u);
    EXPECT_FALSE(client.steer.haveStep);
}

TEST_F(PredictionTest, DockedShipIsHeldWithoutInputAndTheDockRequestsAlternate) {
    // The same request flag serves both ways: at sea it sends message 5, in port message 6. It is
    // cleared once sent, so one request gives one packet.
    client.steer.wantDockToggle = true;
    client.FixedStep();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[1].what, "швартовка");
    EXPECT_EQ(sent[1].bytes, std::vector<uint8_t>{5});
    EXPECT_FALSE(client.steer.wantDockToggle);

    client.dock.dockedAt = 3;
    client.own.mySpeed = 12;
    client.steer.errX = 50;  // waits until the ship leaves port
    sent.clear();
    const float x = client.own.myX;
    // Docked steps force the speed to 0 and send no input, so the number stays 1 and the only
    // queued step is the one sailed before docking. The position error is kept, not bled, which
    // would shift a moored ship.
    for (int i = 0; i < 5; ++i) client.FixedStep();
    EXPECT_TRUE(Inputs().empty());
    EXPECT_EQ(client.own.mySpeed, 0);
    EXPECT_EQ(client.own.myX, x);
    EXPECT_EQ(client.steer.errX, 50);
    EXPECT_EQ(client.steer.inputSeq, 1u);
    EXPECT_EQ(client.steer.pending.size(), 1u);
    EXPECT_FLOAT_EQ(client.steer.curX, x);

    client.steer.wantDockToggle = true;
    client.FixedStep();
    // Exactly one packet over six docked steps: the five before the request sent nothing at all.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].what, "отшвартоваться");
    EXPECT_EQ(sent[0].bytes, std::vector<uint8_t>{6});
}

TEST_F(PredictionTest, PendingStepsAreCappedAt240OldestDropped) {
    for (int i = 0; i < 250; ++i) client.FixedStep();
    EXPECT_EQ(client.steer.inputSeq, 250u);
    // Of 250 steps the first 10 fall off the front, so the list runs from 11 to 250, or 4.8
    // seconds of sailing at 0.02 s a step. The cap limits only what can be replayed: all 250
    // inputs still went out.
    ASSERT_EQ(client.steer.pending.size(), 240u);
    EXPECT_EQ(client.steer.pending.front().seq, 11u);
    EXPECT_EQ(client.steer.pending.back().seq, 250u);
    EXPECT_EQ(Inputs().size(), 250u);
    EXPECT_EQ(client.net.inputsSent, 250);
}

// ---- waypoint ---------------------------------------------------------------------------------------------

TEST_F(PredictionTest, SetWaypointRaisesSailAndSaysWhereTo) {
    struct Case {
        float x, y;
        std::string where;
        int sailBefore, sailAfter;
        float wantX, wantY;
        std::string line;
    };
    // Sail levels 0 and 1 are raised to 3, while 2 and 4 stand as they are. The target is held
    // within the world, so −50 becomes 0 and 30000 becomes 25000. An empty name picks the line
    // that speaks of a point.
    const std::vector<Case> cases = {
        {100, 200, "", 1, 3, 100, 200, "Идём в точку. Любое движение руля отменит"},
        {-50, 30000, "Тортуга", 0, 3, 0, 25000, "Курс на Тортуга. Любое движение руля отменит"},
        {7000, 8000, "Гавана", 4, 4, 7000, 8000, "Курс на Гавана. Любое движение руля отменит"},
        {7000, 8000, "", 2, 2, 7000, 8000, "Идём в точку. Любое движение руля отменит"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        client.steer.autoOn = false;
        client.steer.sailWanted = c.sailBefore;
        client.SetWaypoint(c.x, c.y, c.where);
        EXPECT_TRUE(client.steer.autoOn);
        EXPECT_EQ(client.steer.sailWanted, c.sailAfter);
        // autoSail keeps the level the course was set with. The player changing the sail from
        // there counts as taking over, so the raise made by SetWaypoint itself must be recorded or
        // it would end the course at once.
        EXPECT_EQ(client.steer.autoSail, c.sailAfter);
        EXPECT_FLOAT_EQ(client.steer.autoX, c.wantX);
        EXPECT_FLOAT_EQ(client.steer.autoY, c.wantY);
        ASSERT_FALSE(client.status.log.empty());
        EXPECT_EQ(client.status.log.back(), c.line);
    }
}

TEST_F(PredictionTest, AutopilotSteersUntilTheHelmOrTheSailIsTouched) {
    struct Case {
        std::string name;
        float rudder, touch;
        int sailChange;
        bool stays;
    };
    const std::vector<Case> cases = {
        {"untouched", 0, 0, 0, true},      {"keyboard rudder", -1, 0, 0, false},
        {"touch rudder", 0, 1, 0, false},  {"sail raised", 0, 0, 1, false},
        {"sail lowered", 0, 0, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        client.own.myX = 5000;
        client.own.myY = 5000;
        client.own.myHeading = 0;
        client.own.mySpeed = 20;
        client.steer.sailWanted = 1;
        client.SetWaypoint(5000, 6000, "");  // 90° to starboard
        client.steer.rudderWanted = c.rudder;
        client.steer.touchRudder = c.touch;
        // Has to come after SetWaypoint, which has just raised the sail from 1 to 3; the change
        // then gives 4 or 2 and counts as the player's own.
        client.steer.sailWanted += c.sailChange;
        client.FixedStep();
        EXPECT_EQ(client.steer.autoOn, c.stays);
        const auto in = Inputs();
        ASSERT_EQ(in.size(), 1u);
        // The switch back to manual happens before the packet is built: the very step that lets go
        // already carries the player's helm and flag 0.
        EXPECT_EQ(in[0].bytes[5], c.stays ? 1 : 0);
        const PendingStep& s = client.steer.pending.back();
        EXPECT_EQ(s.autoOn, c.stays);
        if (c.stays) {
            float t, r;
            // Fed with the state before the step, because the helm is chosen before the ship
            // moves; the ship's position after FixedStep would give another course.
            Motion::Autopilot(5000, 5000, 0, 20, 5000, 6000, t, r);
            EXPECT_FLOAT_EQ(s.throttle, t);
            EXPECT_FLOAT_EQ(s.rudder, r);
            EXPECT_FLOAT_EQ(s.rudder, 1);
            EXPECT_FLOAT_EQ(s.autoX, 5000);
            EXPECT_FLOAT_EQ(s.autoY, 6000);
        } else {
            EXPECT_FLOAT_EQ(s.throttle, SeaClient::SailLevels[static_cast<size_t>(client.steer.sailWanted)]);
            EXPECT_FLOAT_EQ(s.rudder, std::clamp(c.rudder + c.touch, -1.0f, 1.0f));
        }
        client.steer.rudderWanted = client.steer.touchRudder = 0;
    }
}

// A course into an island: held by the shore for two seconds, the autopilot lets go, furls the
// sails and says why, once; the server gives it up on the same count.
TEST_F(PredictionTest, AutopilotLetsGoWhenTheShoreHoldsItsCourse) {
    // Ship, island centre and waypoint all lie on y 5000, so the course runs straight at the shore
    // at 5200 with the target beyond it.
    Land land;
    Land::Island island;
    island.cx = 5400;
    island.cy = 5000;
    island.radius = 200;
    island.portX = island.portY = -99999;
    island.blobs.push_back({5400, 5000, 200});
    land.islands.push_back(island);
    WorldLand::Set(land);
    client.own.myHeading = 0;
    client.SetWaypoint(5800, 5000, "");
    int heldSteps = 0, letGoAt = -1;
    // Eight seconds of steps: enough to sail to the shore, be held there for the whole count and
    // go on a while after, so that a repeated message would be noticed.
    for (int k = 0; k < 8 * 50; ++k) {
        client.FixedStep();
        // The x > 5100 part leaves out the start, where the ship may also be slow without being
        // held by any shore.
        if (std::fabs(client.own.mySpeed) < ShoreHold::HeldSpeed && client.own.myX > 5100) ++heldSteps;
        // Keeps the count at the first step found with the autopilot off. The held step is counted
        // before this check, so the step that lets go is included.
        if (letGoAt < 0 && !client.steer.autoOn) letGoAt = heldSteps;
    }
    WorldLand::Set({});
    EXPECT_FALSE(client.steer.autoOn);
    EXPECT_EQ(client.steer.sailWanted, 1) << "furled";
    // AutopilotGiveUp is in seconds and there are 50 steps in one, so two seconds are about 100
    // held steps; 2 steps of slack cover where the counting begins.
    EXPECT_NEAR(letGoAt, ShoreHold::AutopilotGiveUp * 50, 2);
    EXPECT_LT(std::fabs(client.own.mySpeed), 0.05f);
    int said = 0;
    for (const auto& line : client.status.log) said += line == Rules::CourseBlockedLine ? 1 : 0;
    EXPECT_EQ(said, 1);
}

// ---- reconciliation
// ----------------------------------------------------------------------------------------

TEST_F(PredictionTest, ReconcileDropsAcknowledgedStepsAndReplaysTheRest) {
    std::vector<PendingStep> all;
    // Throttle alternates and the rudder changes after the third step, so dropping a wrong step or
    // replaying out of order would end somewhere else.
    for (uint32_t i = 1; i <= 8; ++i) all.push_back({i, 0.02f, i % 2 ? 1.0f : 0.35f, i < 4 ? 1.0f : -0.5f});
    // A waypoint step: its stored throttle and rudder do not count, the autopilot steers again.
    all[6].autoOn = true;
    // Far from what the autopilot would choose, so a replay that used the stored helm would miss
    // the expected state. This step is number 7, which is replayed in the first two cases.
    all[6].throttle = -0.3f;
    all[6].rudder = 0;
    all[6].autoX = 5200;
    all[6].autoY = 4800;

    struct Case {
        std::string name;
        uint32_t ack;
        size_t left;
    };
    // Steps with a number up to and including the acknowledged one go: 5 leaves 6, 7 and 8. A
    // number beyond the list simply empties it.
    for (const auto& c : std::vector<Case>{{"part acknowledged", 5, 3},
                                           {"nothing acknowledged", 0, 8},
                                           {"everything acknowledged", 8, 0},
                                           {"acknowledgement beyond every step", 1000, 0}}) {
        SCOPED_TRACE(c.name);
        client.steer.pending.assign(all.begin(), all.end());
        client.own.myX = 5010;
        client.own.myY = 4990;
        client.own.myHeading = 0.5f;
        client.Reconcile(5000, 5000, 0.4f, 30, c.ack);

        ASSERT_EQ(client.steer.pending.size(), c.left);
        std::vector<PendingStep> rest(all.end() - static_cast<long>(c.left), all.end());
        for (size_t i = 0; i < rest.size(); ++i) EXPECT_EQ(client.steer.pending[i].seq, rest[i].seq);
        float x = 5000, y = 5000, h = 0.4f, v = 30;
        Replay(x, y, h, v, rest);
        // The error is the replayed state less the shown one, so adding it to the shown position
        // gives the corrected one. Speed has no such error and takes the replayed value at once.
        EXPECT_FLOAT_EQ(client.steer.errX, x - 5010);
        EXPECT_FLOAT_EQ(client.steer.errY, y - 4990);
        EXPECT_NEAR(client.steer.errH, Motion::ShortestTurn(0.5f, h), 1e-6f);
        EXPECT_FLOAT_EQ(client.own.mySpeed, v);
        // Under 300 units the shown state is not moved now.
        EXPECT_EQ(client.own.myX, 5010);
        EXPECT_EQ(client.own.myHeading, 0.5f);
        if (c.left == 0) {
            EXPECT_FLOAT_EQ(client.steer.errX, -10) << "the replay is the server's state itself";
            EXPECT_FLOAT_EQ(client.own.mySpeed, 30);
        }
    }
}

TEST_F(PredictionTest, ReconcileSnapsBeyond300UnitsAndCountsTheErrors) {
    struct Case {
        float serverX;
        bool snap;
    };
    float sum = 0, max = 0;
    long snaps = 0;
    // The limit itself does not snap: an error of 300 is still bled off, 301 is not. The distance
    // counts the same in both directions, as the 4000 case shows.
    for (const auto& c :
         std::vector<Case>{{5100, false}, {5300, false}, {5301, true}, {4000, true}, {5000, false}}) {
        SCOPED_TRACE(c.serverX);
        client.steer.pending.clear();
        client.own.myX = 5000;
        client.own.myY = 5000;
        client.own.myHeading = 1;
        // Leftovers from an earlier correction: Reconcile must replace them, not add to them,
        // since the new error is measured from the shown position and already includes what was
        // not yet bled.
        client.steer.errX = client.steer.errY = client.steer.errH = 7;
        client.Reconcile(c.serverX, 5000, 2, 12, 0);
        // With no steps queued the replay is the server's state itself, so the error is plain
        // distance. Snapped ones are counted too: the sum is 100 + 300 + 301 + 1000 + 0 = 1701 and
        // the maximum 1000.
        const float error = std::fabs(c.serverX - 5000);
        sum += error;
        max = std::max(max, error);
        if (c.snap) {
            ++snaps;
            EXPECT_EQ(client.own.myX, c.serverX);
            EXPECT_EQ(client.own.myHeading, 2);
            EXPECT_EQ(client.steer.errX, 0);
            EXPECT_EQ(client.steer.errY, 0);
            EXPECT_EQ(client.steer.errH, 0);
        } else {
            EXPECT_EQ(client.own.myX, 5000);
            EXPECT_FLOAT_EQ(client.steer.errX, c.serverX - 5000);
            EXPECT_FLOAT_EQ(client.steer.errY, 0);
            EXPECT_NEAR(client.steer.errH, 1, 1e-5f);
        }
        EXPECT_EQ(client.own.mySpeed, 12);
        EXPECT_FLOAT_EQ(client.net.lastError, error);
    }
    EXPECT_EQ(client.net.reconciles, 5);
    EXPECT_EQ(client.net.snaps, snaps);
    EXPECT_FLOAT_EQ(client.net.maxError, max);
    EXPECT_NEAR(client.net.errorSum, sum, 1e-3);
}

TEST_F(PredictionTest, ReconcileHeadingErrorTakesTheShortWayRound) {
    client.own.myHeading = 6.2f;
    client.Reconcile(5000, 5000, 0.1f, 0, 0);
    // From 6.2 up through a full circle to 0.1 is about 0.18 radians. Plain subtraction would give
    // −6.1 and swing the shown ship almost all the way round.
    EXPECT_NEAR(client.steer.errH, 0.1f + 2 * kPi - 6.2f, 1e-4f);
    client.own.myHeading = 0.1f;
    client.Reconcile(5000, 5000, 6.2f, 0, 0);
    EXPECT_NEAR(client.steer.errH, -(0.1f + 2 * kPi - 6.2f), 1e-4f);
}

TEST_F(PredictionTest, PendingMaxIsTheLongestListAReconcileMet) {
    for (uint32_t i = 1; i <= 30; ++i) client.steer.pending.push_back({i, 0.02f, 0, 0});
    // The length is taken before acknowledged steps are dropped: 30 here, leaving 10. The second
    // call meets only those 10, so the maximum stands.
    client.Reconcile(5000, 5000, 0, 0, 20);
    EXPECT_EQ(client.net.pendingMax, 30);
    client.Reconcile(5000, 5000, 0, 0, 25);
    EXPECT_EQ(client.net.pendingMax, 30);
}

TEST_F(PredictionTest, PredictionAndReplayAgreeWhenTheServerFollowsTheInputs) {
    // The server applies the same steps: its state after step k, replayed with the rest, lands
    // exactly where the client already is, so there is nothing to correct.
    client.steer.sailWanted = 4;
    client.steer.rudderWanted = 1;
    // The server's copy has to be taken before the first FixedStep, so both sides start from the
    // same state.
    float sx = client.own.myX, sy = client.own.myY, sh = client.own.myHeading, sv = client.own.mySpeed;
    for (int i = 0; i < 60; ++i) {
        client.FixedStep();
        // The server has applied 40 of the 60 steps, as it would lag behind in play. The 1 and 1
        // match sail level 4 and full rudder above; the remaining 20 steps are the ones Reconcile
        // replays.
        if (i < 40) client.StepShip(sx, sy, sh, sv, 1, 1, 0.02f);
    }
    client.Reconcile(sx, sy, sh, sv, 40);
    EXPECT_EQ(client.steer.pending.size(), 20u);
    EXPECT_NEAR(client.steer.errX, 0, 1e-3f);
    EXPECT_NEAR(client.steer.errY, 0, 1e-3f);
    EXPECT_NEAR(client.steer.errH, 0, 1e-5f);
    EXPECT_LT(client.net.lastError, 1e-3f);
}

TEST_F(PredictionTest, ErrorBleedsAtRateTwoAndEndsAtZero) {
    client.steer.errX = 10;
    client.steer.errY = -4;
    client.steer.errH = 0.2f;
    client.BleedError(0.5f);
    // The part bled off is 1 − e^(−rate · time), here 1 − e^(−2 · 0.5), about 0.632. So x gains
    // 6.32 and 3.68 of the error is left: position and error together still make 5010.
    const float a = 1 - std::exp(-1.0f);
    EXPECT_NEAR(client.own.myX, 5000 + 10 * a, 1e-3f);
    EXPECT_NEAR(client.own.myY, 5000 - 4 * a, 1e-3f);
    EXPECT_NEAR(client.own.myHeading, 0.2f * a, 1e-6f);
    EXPECT_NEAR(client.steer.errX, 10 * (1 - a), 1e-4f);
    EXPECT_NEAR(client.steer.errH, 0.2f * (1 - a), 1e-6f);

    // About half a second of fixed steps takes most of it; in time it is gone exactly.
    for (int i = 0; i < 25; ++i) client.BleedError(0.02f);
    EXPECT_NEAR(client.steer.errX, 10 * (1 - a) * std::exp(-1.0f), 1e-3f);
    // Decay alone would only come near zero, so reaching it exactly depends on BleedError cutting
    // off a tiny rest. The bound keeps the loop from hanging if that cut were lost.
    for (int i = 0; i < 1000 && client.steer.errX != 0; ++i) client.BleedError(0.02f);
    EXPECT_EQ(client.steer.errX, 0);
    EXPECT_EQ(client.steer.errY, 0);
    EXPECT_EQ(client.steer.errH, 0);
    EXPECT_NEAR(client.own.myX, 5010, 1e-2f);
    EXPECT_NEAR(client.own.myY, 4996, 1e-2f);

    // Nothing to bleed: nothing moves.
    client.BleedError(0.02f);
    EXPECT_NEAR(client.own.myX, 5010, 1e-2f);
}

// ---- other hulls
// --------------------------------------------------------------------------------------------

TEST_F(PredictionTest, HullsPushTheOwnShipOutAndDampARam) {
    struct Case {
        std::string name;
        float otherX, otherY, otherH, myH, speed;
        int cls;
        bool seen;
        uint32_t id;
        float wantX, wantY, wantSpeed;
    };
    // Class 0 hulls are 20 long and 6 wide: keels of 14 with 3 on each side.
    const std::vector<Case> cases = {
        {"ram from astern of it", 5015, 5000, 0, 0, 10, 0, true, 9, 5000 - 5, 5000, 10 - 0.8f * 10},
        {"backing away is not damped", 5015, 5000, 0, kPi, 10, 0, true, 9, 4995, 5000, 10},
        {"side by side, overlapping by 2", 5000, 5004, 0, 0, 10, 0, true, 9, 5000, 4998, 10},
        {"clear water", 5030, 5000, 0, 0, 10, 0, true, 9, 5000, 5000, 10},
        {"not sampled yet", 5015, 5000, 0, 0, 10, 0, false, 9, 5000, 5000, 10},
        {"the own id", 5015, 5000, 0, 0, 10, 0, true, 7, 5000, 5000, 10},
        {"on top of it: pushed along x", 5000, 5000, kPi / 2, kPi / 2, 10, 0, true, 9, 5000 - 6, 5000, 10},
        // Clamped to the largest class: 60 by 15, its keel reaching past ours.
        {"class out of the table is clamped", 5015, 5000, 0, 0, 10, 99, true, 9, 5000 - 10.5f, 5000, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        client.shipsState.ships.clear();
        ShipView view;
        view.seenOnce = c.seen;
        // Class 99 is read as the largest, with a keel of 45 and a half-width of 7.5. Its keel
        // spans 4992.5 to 5037.5 and covers ours, so the gap is 0 and the push is the full 3 + 7.5
        // = 10.5.
        view.cls = c.cls;
        view.atX = c.otherX;
        view.atY = c.otherY;
        view.atH = c.otherH;
        // Keyed by ship id. An entry under 7 is the own ship, which must be skipped or it would
        // push itself.
        client.shipsState.ships[c.id] = view;
        client.own.myX = 5000;
        client.own.myY = 5000;
        client.own.myHeading = c.myH;
        client.own.mySpeed = c.speed;
        client.BlockOnHulls();
        EXPECT_NEAR(client.own.myX, c.wantX, 1e-3f);
        EXPECT_NEAR(client.own.myY, c.wantY, 1e-3f);
        EXPECT_NEAR(client.own.mySpeed, c.wantSpeed, 1e-3f);
    }
}

TEST_F(PredictionTest, HullsAreTakenInTurnAndSizelessClassesTakeNoPart) {
    ShipView a, b;
    a.seenOnce = b.seenOnce = true;
    a.cls = b.cls = 0;
    a.atX = 5015;  // ahead, 5 into it
    a.atY = 5000;
    b.atX = 4976;  // astern, clear until the push from a moves us 1 into it
    b.atY = 5000;
    client.shipsState.ships[9] = a;
    client.shipsState.ships[3] = b;  // id order: b first, still clear; then a pushes us back
    client.BlockOnHulls();
    // One pass only: the push from a leaves us 1 into b, and b is not looked at again in this
    // call.
    EXPECT_NEAR(client.own.myX, 4995, 1e-3f);

    client.shipsState.ships.erase(3);
    client.shipsState.ships[11] = b;  // now a first: pushed to 4995, then back out of b by 1
    client.own.myX = 5000;
    client.BlockOnHulls();
    // Being pushed out of b puts us back 1 into a, so a single call may leave an overlap when
    // ships are packed closely.
    EXPECT_NEAR(client.own.myX, 4996, 1e-3f);

    // Changes the shared table, which TearDown restores. The neighbours are of the same class, so
    // they lose their size too.
    Paint::Beam[0] = 0;  // no collision size for the own class
    client.own.myX = 5000;
    client.BlockOnHulls();
    EXPECT_EQ(client.own.myX, 5000);
}

// Neighbours whose numbers are no numbers, or far beyond the world, are never in reach: the own ship
// keeps its place and way, and stays finite.
TEST_F(PredictionTest, HullsThatAreNoNumbersOrFarOutPushNothing) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case {
        std::string name;
        float myX, otherX, otherY, otherH;
        float wantX;
    };
    // Comparisons with NaN are false, so the reach test has to let a hull in only when it is near,
    // not throw it out when it is far. 3e38 is finite, but its square overflows a float to
    // infinity. At 1e7 neighbouring floats are 1 apart, so the whole-number offsets of the last
    // case are still exact.
    const std::vector<Case> cases = {
        {"at NaN", 5000, nan, 5000, 0, 5000},
        {"x at infinity", 5000, inf, 5000, 0, 5000},
        {"y at minus infinity", 5000, 5015, -inf, 0, 5000},
        {"heading NaN, right on top", 5000, 5000, 5000, nan, 5000},
        {"far beyond the world", 5000, 3e38f, 5000, 0, 5000},
        {"the own ship far out too, 5 into it", 1e7f, 1e7f + 15, 5000, 0, 1e7f - 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        client.shipsState.ships.clear();
        ShipView view;
        view.seenOnce = true;
        view.cls = 0;
        view.atX = c.otherX;
        view.atY = c.otherY;
        view.atH = c.otherH;
        client.shipsState.ships[9] = view;
        client.own.myX = c.myX;
        client.own.myY = 5000;
        client.own.myHeading = 0;
        client.own.mySpeed = 10;
        client.BlockOnHulls();
        // The comparison allows 4 float steps, which at 1e7 is 4 units, so a ship that was not
        // pushed by its 5 would still fail.
        EXPECT_FLOAT_EQ(client.own.myX, c.wantX);
        EXPECT_EQ(client.own.myY, 5000);
        EXPECT_TRUE(std::isfinite(client.own.mySpeed));
        // The last case is a real ram and loses speed, so the unchanged 10 is expected only where
        // the ship was not moved.
        if (c.wantX == c.myX) {
            EXPECT_EQ(client.own.mySpeed, 10);
        }
    }
}

// A record that is no number never reaches the own ship; a shown state that is no number (however
// it came) fails the 300-unit test and is replaced by the server's, drawn steps included.
TEST_F(PredictionTest, ReconcileTakesNoNaNAndSnapsAShownStateThatIsNoNumber) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    // One bad value in each row, so all four fields of a record must be checked, not just the
    // position.
    const std::vector<std::array<float, 4>> bad = {
        {nan, 5000, 1, 10}, {5000, inf, 1, 10}, {5000, 5000, nan, 10}, {5000, 5000, 1, -inf}};
    for (const auto& r : bad) {
        SCOPED_TRACE(testing::Message() << r[0] << " " << r[1] << " " << r[2] << " " << r[3]);
        client.own.myX = client.own.myY = 5000;
        client.own.myHeading = 0.5f;
        client.own.mySpeed = 3;
        client.steer.pending = {PendingStep{1, 0.02f, 1, 0, false, 0, 0}};
        // Acknowledges 5 although step 1 is queued: had the record got as far as dropping steps,
        // the list would be empty. The check must come before anything is changed or counted.
        client.Reconcile(r[0], r[1], r[2], r[3], 5);
        EXPECT_EQ(client.own.myX, 5000);
        EXPECT_EQ(client.own.myY, 5000);
        EXPECT_EQ(client.own.myHeading, 0.5f);
        EXPECT_EQ(client.own.mySpeed, 3);
        EXPECT_EQ(client.steer.errX, 0);
        EXPECT_EQ(client.steer.pending.size(), 1u);  // as if the snapshot had not listed the ship
    }
    EXPECT_EQ(client.net.reconciles, 0);

    // Poisoned anyhow: the next sound record snaps everything back.
    client.steer.pending.clear();
    client.own.myX = nan;
    client.own.myHeading = nan;
    client.own.mySpeed = nan;
    client.steer.errX = client.steer.errH = nan;
    // The drawn states must be replaced along with the ship: otherwise the NaN would stay in prev
    // and cur until further steps had pushed it out.
    client.steer.prevX = client.steer.curX = nan;
    client.steer.prevH = client.steer.curH = nan;
    client.steer.haveStep = true;
    client.Reconcile(5100, 5000, 0.25f, 12, 0);
    // NaN compares false with 300 either way, so the snap has to be the outcome when the error is
    // not shown to be within the limit.
    EXPECT_EQ(client.net.snaps, 1);
    EXPECT_EQ(client.own.myX, 5100);
    EXPECT_EQ(client.own.myY, 5000);
    EXPECT_EQ(client.own.myHeading, 0.25f);
    EXPECT_EQ(client.own.mySpeed, 12);
    EXPECT_EQ(client.steer.errX, 0);
    EXPECT_EQ(client.steer.errH, 0);
    EXPECT_EQ(client.steer.prevX, 5100);
    EXPECT_EQ(client.steer.curX, 5100);
    EXPECT_EQ(client.steer.prevH, 0.25f);
    client.FixedStep();
    EXPECT_TRUE(std::isfinite(client.own.myX) && std::isfinite(client.own.myY));
    EXPECT_TRUE(std::isfinite(client.own.myHeading) && std::isfinite(client.own.mySpeed));
    EXPECT_TRUE(std::isfinite(client.steer.prevX) && std::isfinite(client.steer.curX));
    EXPECT_GT(client.own.myX, 5100);  // and sails on
}

// ---- small queries and the wind
// ---------------------------------------------------------------------------------

TEST_F(PredictionTest, RudderFireAndSide) {
    struct Case {
        float keys, touch, out;
    };
    // Keys and touch are added and then clamped to −1..1, so opposite helms cancel and equal ones
    // do not double.
    for (const auto& c :
         std::vector<Case>{{0, 0, 0}, {-1, 0, -1}, {1, 1, 1}, {-1, 1, 0}, {0, -1, -1}, {-1, -1, -1}}) {
        client.steer.rudderWanted = c.keys;
        client.steer.touchRudder = c.touch;
        EXPECT_EQ(client.RudderIn(), c.out);
    }
    plat::Time::BeginFrame(plat::Time::ManualNow(), 0.25f);
    EXPECT_FALSE(client.FireNow());  // −9 at start
    client.steer.fireUntil = plat::Time::time() + 0.25f;
    EXPECT_TRUE(client.FireNow());
    // The end time itself no longer fires: the comparison is strict.
    client.steer.fireUntil = plat::Time::time();
    EXPECT_FALSE(client.FireNow());

    EXPECT_EQ(client.WantSide(), 0) << "no chase camera";
    struct Side {
        float turn;
        int side;
    };
    // Turns are brought into one circle first, so 270 counts as −90 and 450 as 90. Up to and
    // including 35° off ahead or astern there is no side; beyond that, positive turns give 2 and
    // negative ones 1. NaN gives 0.
    for (const auto& c : std::vector<Side>{{0, 0},
                                           {35, 0},
                                           {36, 2},
                                           {90, 2},
                                           {144, 2},
                                           {145, 0},
                                           {180, 0},
                                           {-90, 1},
                                           {-36, 1},
                                           {-35, 0},
                                           {270, 1},
                                           {450, 2},
                                           {-270, 2},
                                           {NAN, 0}})
        EXPECT_EQ(SeaClient::SideOfTurn(c.turn), c.side) << c.turn;
}

TEST_F(PredictionTest, NearestPortIsMeasuredToTheDockPoint) {
    client.FindNearestPort();
    EXPECT_EQ(client.dock.nearPort, -1);
    EXPECT_TRUE(client.dock.nearPortName.empty());
    EXPECT_EQ(client.dock.nearPortDist, std::numeric_limits<float>::max());

    // The first port's own place is right under the ship, but its dock is over 5600 away and must
    // lose. The other two docks are 300 by 400 off, a distance of 500 each, and the earlier in the
    // list wins. The result is the port's id, not its index.
    WorldBuilder::Ports = {
        {.id = 4, .name = "Далёкий", .x = 5000, .y = 5000, .dockX = 9000, .dockY = 9000},
        {.id = 2, .name = "Тортуга", .x = 9000, .y = 9000, .dockX = 5300, .dockY = 5400},
        {.id = 8, .name = "Гавана", .x = 0, .y = 0, .dockX = 4700, .dockY = 4600},  // just as near
    };
    client.FindNearestPort();
    EXPECT_EQ(client.dock.nearPort, 2);
    EXPECT_EQ(client.dock.nearPortName, "Тортуга");
    EXPECT_FLOAT_EQ(client.dock.nearPortDist, 500);

    WorldBuilder::Ports.clear();
    // Also shows that a port found earlier is forgotten once the list no longer holds it.
    client.FixedStep();  // runs with every fixed step
    EXPECT_EQ(client.dock.nearPort, -1);
}

TEST_F(PredictionTest, WindMessageSetsTheWindAndTheSea) {
    const uint16_t quarter = 16384;
    client.OnPacket(Packet(PacketWriter(19).U16(quarter).bytes()));
    ASSERT_TRUE(client.own.windDir);
    // The full 16-bit range, 65535, is one whole circle, so 16384 is about a quarter turn, 1.571
    // radians. The sea's angle is the same with its sign reversed.
    const float dir = quarter / 65535.0f * 2 * kPi;
    EXPECT_NEAR(*client.own.windDir, dir, 1e-5f);
    EXPECT_NEAR(SeaMesh::WindAngle, -dir, 1e-5f);

    // With the wind astern, full sail goes faster than in still air.
    client.own.myHeading = dir;
    // Speed must still rise from 62 in a single step, so the speed the ship tends to under this
    // wind lies above it.
    client.own.mySpeed = 62;
    client.steer.sailWanted = 4;
    client.FixedStep();
    EXPECT_GT(client.own.mySpeed, 62);
    EXPECT_NEAR(SeaClient::WindMult(dir, dir), SeaClient::windTail, 1e-6f);
}

}  // namespace
