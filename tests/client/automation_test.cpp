// The client's side of automated runs: the await conditions it registers, the ping figures of the
// network panel and the --net-stats file.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "client/sea_client.h"
#include "net/wire.h"
#include "platform/app.h"
#include "platform/input_script.h"
#include "platform/time.h"
#include "support/client_env.h"
#include "support/playing_client.h"
#include "support/temp_dir.h"
#include "ui/net_panel.h"
#include "world/world_land.h"

namespace {

using plat::InputScript;

// Adds nothing to ClientEnv. Each test makes its own client, since one of them has to destroy it
// halfway.
class Automation : public ClientEnv {};

TEST_F(Automation, AwaitConditionsFollowTheScreenTheWelcomeAndTheDock) {
    // On the heap so that it can be destroyed before the test ends.
    auto client = std::make_unique<SeaClient>();
    client->RegisterAutomation();
    // "sea" needs the playing screen, a nonzero id and no dock (-1); "port" holds in the row with
    // a dock number; "login" is for the login screen, not for registration.
    const struct {
        Screen_ screen;
        uint32_t myId;
        int dockedAt;
        bool sea, port, login;
    } cases[] = {
        {Screen_::Login, 0, -1, false, false, true},
        {Screen_::Register, 0, -1, false, false, false},
        {Screen_::Connecting, 0, -1, false, false, false},
        {Screen_::Playing, 0, -1, false, false, false},  // "Выходим в море…": no welcome yet
        {Screen_::Playing, 7, -1, true, false, false},
        {Screen_::Playing, 7, 3, false, true, false},
    };
    // The conditions were registered once, before these changes, so they must read the client's
    // fields at the moment they are asked.
    for (const auto& c : cases) {
        client->account.screen = c.screen;
        client->own.myId = c.myId;
        client->dock.dockedAt = c.dockedAt;
        EXPECT_EQ(InputScript::ConditionHolds("sea"), c.sea)
            << static_cast<int>(c.screen) << " " << c.dockedAt;
        EXPECT_EQ(InputScript::ConditionHolds("port"), c.port)
            << static_cast<int>(c.screen) << " " << c.dockedAt;
        EXPECT_EQ(InputScript::ConditionHolds("login"), c.login) << static_cast<int>(c.screen);
    }
    // In this state "login" would hold for a living client, so the false below can come only from
    // the client being gone.
    client->account.screen = Screen_::Login;
    client.reset();  // a scene restart: the conditions must not point at a gone client
    EXPECT_FALSE(InputScript::ConditionHolds("login"));
}

TEST_F(Automation, EveryMeasuredPongFeedsThePingFigures) {
    SeaClient client;
    client.RegisterAutomation();
    // 62.5 ms is more than the longest round trip used, 60, so from a clock at zero the unsigned
    // stamp does not go below zero.
    plat::Time::AdvanceManual(0.0625);
    const float now = plat::Time::unscaledTime();
    float sum = 0, last = 0;
    for (float ms : {40.0f, 60.0f, 20.0f}) {
        // The cast drops the fraction: with now at 62.5 ms and a trip of 40 the stamp is 22, and
        // the trip to expect is 40.5.
        client.conn.pingStamp = static_cast<uint32_t>(now * 1000.0f - ms);
        last = now * 1000.0f - static_cast<float>(client.conn.pingStamp);  // the whole-ms stamp's round trip
        sum += last;
        PacketWriter w(7);
        w.U32(client.conn.pingStamp);
        // Reading starts behind the packet's first byte, which the writer was given as 7.
        size_t at = 1;
        client.ReadPong(w.packet(), at);
    }
    // An older ping's pong is not a measurement.
    client.conn.pingStamp = 1;
    // The echoed 2 does not match the awaited stamp 1, so the count, sum and history checked below
    // must stay as the three matching pongs left them.
    PacketWriter stale(7);
    stale.U32(2);
    size_t at = 1;
    client.ReadPong(stale.packet(), at);

    EXPECT_EQ(client.net.pings, 3);
    EXPECT_FLOAT_EQ(client.net.lastPingMs, last);
    // Cutting the stamp to whole milliseconds lengthens the trip by less than 1 ms, hence the
    // tolerance.
    EXPECT_NEAR(last, 20, 1);
    EXPECT_NEAR(client.net.pingSum, sum, 1e-3);
    ASSERT_EQ(client.net.pingHistory.size(), 3u);
    EXPECT_FLOAT_EQ(client.net.pingHistory.back(), last);
}

TEST_F(Automation, NetStatsAreWrittenAtQuitToTheGivenFile) {
    test::TempDir dir("kordavea-netstats");
    plat::Options o;
    o.netStats = dir / "out.json";
    // The options are shared by the whole process; the empty set at the end of the test keeps
    // later clients from writing statistics to these paths.
    plat::App::SetOptions(o);
    SeaClient client;
    client.net.snapshots = 9;
    client.net.inputsSent = 33;
    client.net.pendingMax = 4;
    // 0.125 is exact in binary, so it comes back equal after passing from float through text to
    // double.
    client.shipsState.snapGap = 0.125f;
    client.OnApplicationQuit();
    std::ifstream in(o.netStats);
    std::stringstream ss;
    ss << in.rdbuf();
    const auto j = nlohmann::json::parse(ss.str());
    EXPECT_EQ(j.at("snapshots"), 9);
    EXPECT_EQ(j.at("inputsSent"), 33);
    EXPECT_EQ(j.at("pendingMax"), 4);
    EXPECT_DOUBLE_EQ(j.at("snapGap").get<double>(), 0.125);

    // Inside the data folder the file is its owner's only, like everything there.
    o.netStats = (dataDir / "net.json").string();
    plat::App::SetOptions(o);
    client.OnApplicationQuit();
    // The mask leaves the permission bits for owner, group and others, which must come to 0600.
    EXPECT_EQ(std::filesystem::status(o.netStats).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    plat::App::SetOptions({});
}

}  // namespace

namespace {

// Joins the test environment with a client already at sea, for conditions and attacks that need a
// ship's position and neighbours.
class AutomationAtSea : public ClientEnv, public test::PlayingClient {
  protected:
    void SetUp() override {
        ClientEnv::SetUp();
        // An empty land list, so that no shore bends the attack's steering.
        WorldLand::Set({});
        AtSea(7, 6000, 6000);
        client.RegisterAutomation();
    }
    void TearDown() override {
        // Done while the client, a member of the fixture, still exists and before the environment
        // it ran in is taken down.
        client.UnregisterAutomation();
        ClientEnv::TearDown();
    }
    // Another ship shown at (x, y) under a name.
    void Show(uint32_t id, const std::string& nick, float x, float y) {
        // Name and view sit in separate maps under the same id; the attack needs the first to
        // match the aim and the second to find the position.
        client.shipsState.shipNames[id].nick = nick;
        ShipView& v = client.shipsState.ships[id];
        v.seenOnce = true;
        v.cls = 1;
        v.atX = x;
        v.atY = y;
    }
    plat::DriveState Attack(const std::string& aim, bool first, plat::DriveInput& in) {
        // first marks the opening frame of an attack, later frames go on with the target chosen
        // then. On failure the reason lands in why.
        return client.AttackFrame(aim, first, in, why);
    }
    static bool Holds(const plat::DriveInput& in, plat::Key k) {
        // Just the first in.holds entries of the array are filled.
        for (size_t i = 0; i < in.holds; ++i)
            if (in.hold[i] == k) return true;
        return false;
    }
    std::string why;
};

TEST_F(AutomationAtSea, StepAwaitFollowsTheTutorial) {
    // The condition means "this step or a later one": step 9 satisfies 1 as well as 9, step 5 does
    // not satisfy 6, and -1 does not satisfy 1.
    const struct {
        int step, n;
        bool holds;
    } cases[] = {{-1, 1, false}, {5, 6, false}, {6, 6, true}, {9, 9, true}, {9, 1, true}};
    for (const auto& c : cases) {
        client.tutorial.step = c.step;
        EXPECT_EQ(InputScript::ConditionHolds("step", c.n), c.holds) << c.step << " " << c.n;
    }
}

// The attack picks the nearest ship of that name, steers and looks for it, and ends when the
// sinking message names that ship.
TEST_F(AutomationAtSea, AttackGoesForTheNearestShipSoNamedUntilItSinks) {
    client.own.myHeading = 0;
    // Low enough that closing in calls for more sail, which must show as one tap in this frame.
    client.steer.sailWanted = 1;
    Show(1000001, "Учебная цель 1", 6000, 7000);
    Show(1000002, "Учебная цель 2", 6000, 6400);  // the nearest, off the starboard bow
    // The closest of the three, about 51 away against 400 and 1000, so it would be chosen if the
    // name were not compared. The aim matches the start of a name, without its number.
    Show(1000003, "Пират", 6050, 6010);
    plat::DriveInput in;
    EXPECT_EQ(Attack("Учебная цель", true, in), plat::DriveState::Running);
    EXPECT_EQ(client.scriptTarget, 1000002u);
    EXPECT_TRUE(Holds(in, plat::Key::RightArrow));
    ASSERT_EQ(in.taps, 1u);
    EXPECT_EQ(in.tap[0], plat::Key::UpArrow);  // more sail to close in

    // The target is still in view in both calls below; the id of the sunk ship alone decides
    // between Running and Done.
    client.combat.lastSunk = 1000001;  // another one sank
    plat::DriveInput next;
    EXPECT_EQ(Attack("Учебная цель", false, next), plat::DriveState::Running);
    client.combat.lastSunk = 1000002;
    EXPECT_EQ(Attack("Учебная цель", false, next), plat::DriveState::Done);
}

TEST_F(AutomationAtSea, AttackFailsWithoutAShipOrAtTheDock) {
    Show(1000003, "Пират", 6050, 6010);
    plat::DriveInput in;
    EXPECT_EQ(Attack("Учебная цель", true, in), plat::DriveState::Running);  // it may come into sight
    // 51 frames of 0.1 s make 5.1 s, by which time the wait for a ship to appear must have run
    // out.
    for (int i = 0; i < 51; ++i) {  // the game clock takes frames of at most 0.1 s
        plat::Time::AdvanceManual(0.1);
        plat::Time::BeginFrame(plat::Time::ManualNow(), 0.1f);
    }
    EXPECT_EQ(Attack("Учебная цель", false, in), plat::DriveState::Failed);
    EXPECT_EQ(why, "не видно такого корабля");

    Show(1000002, "Учебная цель 2", 6000, 6400);
    EXPECT_EQ(Attack("Учебная цель", true, in), plat::DriveState::Running);
    // Losing a target already chosen fails on the next frame, without the wait granted before one
    // was found.
    client.shipsState.ships.erase(1000002);
    EXPECT_EQ(Attack("Учебная цель", false, in), plat::DriveState::Failed);
    EXPECT_EQ(why, "корабль пропал из виду, не потонув");

    // No matching ship is in view now, which would give Running on a first frame; the failure
    // shows that the dock is checked before the search.
    client.dock.dockedAt = 1;
    EXPECT_EQ(Attack("Учебная цель", true, in), plat::DriveState::Failed);
    EXPECT_EQ(why, "корабль не в море");
}

}  // namespace
