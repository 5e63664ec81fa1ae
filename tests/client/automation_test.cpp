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
#include "support/temp_dir.h"
#include "ui/net_panel.h"

namespace {

using plat::InputScript;

// Adds nothing to ClientEnv; the fixture exists to group these tests and give each one the client
// environment, including the dataDir used by the last test.
class Automation : public ClientEnv {};

TEST_F(Automation, AwaitConditionsFollowTheScreenTheWelcomeAndTheDock) {
    auto client = std::make_unique<SeaClient>();
    client->RegisterAutomation();
    // "sea" and "port" both need the Playing screen and a nonzero myId, and dockedAt then picks
    // between them: -1 is at sea, 3 is in port. "login" holds on the Login screen but not on
    // Register.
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
    // One registration serves every row, so the conditions have to read the client's current
    // fields on each call.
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
    // The last row left the client on Playing, where "login" is false anyway. Back on Login it
    // would hold for a living client, so the false below can only come from the client's
    // destruction.
    client->account.screen = Screen_::Login;
    client.reset();  // a scene restart: the conditions must not point at a gone client
    EXPECT_FALSE(InputScript::ConditionHolds("login"));
}

TEST_F(Automation, EveryMeasuredPongFeedsThePingFigures) {
    SeaClient client;
    client.RegisterAutomation();
    // The clock has to be past the longest ping, 60 ms, or the subtraction below goes negative
    // before its cast to unsigned. At 62.5 ms, a 60 ms ping gives 2.5, stamped as 2, so its round
    // trip counts as 60.5.
    plat::Time::AdvanceManual(0.0625);
    const float now = plat::Time::unscaledTime();
    float sum = 0, last = 0;
    for (float ms : {40.0f, 60.0f, 20.0f}) {
        client.conn.pingStamp = static_cast<uint32_t>(now * 1000.0f - ms);
        last = now * 1000.0f - static_cast<float>(client.conn.pingStamp);  // the whole-ms stamp's round trip
        sum += last;
        PacketWriter w(7);
        w.U32(client.conn.pingStamp);
        // Reading starts after the leading type byte, 7.
        size_t at = 1;
        client.ReadPong(w.packet(), at);
    }
    // An older ping's pong is not a measurement.
    client.conn.pingStamp = 1;
    // The echoed 2 does not match the stamp 1, so the count, sum and history below still show
    // three pongs.
    PacketWriter stale(7);
    stale.U32(2);
    size_t at = 1;
    client.ReadPong(stale.packet(), at);

    EXPECT_EQ(client.net.pings, 3);
    EXPECT_FLOAT_EQ(client.net.lastPingMs, last);
    // Cutting the stamp to whole milliseconds lengthens the trip by less than 1 ms.
    EXPECT_NEAR(last, 20, 1);
    EXPECT_NEAR(client.net.pingSum, sum, 1e-3);
    ASSERT_EQ(client.net.pingHistory.size(), 3u);
    EXPECT_FLOAT_EQ(client.net.pingHistory.back(), last);
}

TEST_F(Automation, NetStatsAreWrittenAtQuitToTheGivenFile) {
    test::TempDir dir("kordavea-netstats");
    plat::Options o;
    o.netStats = dir / "out.json";
    plat::App::SetOptions(o);
    SeaClient client;
    client.net.snapshots = 9;
    client.net.inputsSent = 33;
    client.net.pendingMax = 4;
    // 0.125 is exact in binary, so it survives the trip from float through JSON text to double.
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
    // The mask keeps just the read, write and execute bits of owner, group and others.
    EXPECT_EQ(std::filesystem::status(o.netStats).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The options are process-wide, so they are reset for the tests that follow.
    plat::App::SetOptions({});
}

}  // namespace
