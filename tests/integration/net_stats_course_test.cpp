// The headless client binary sails a scripted course against a loopback server that moves the own
// ship by the shared motion model from the inputs it receives, and reports the run in --net-stats.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "client/sea_client.h"
#include "platform/secure_store.h"
#include "support/client_process.h"
#include "support/game_server.h"
#include "support/sea_peer.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

// Stores a token, writes a course and lets the client sail it against a simulated sea server, then
// reads the stats the client leaves behind. Both sides move the ship by the same model, so
// corrections must stay small and none may snap.
TEST(NetStatsCourse, ScriptedCourseAgainstTheSameModelReportsTinyCorrections) {
    test::TempDir dir("kordavea-course");
    const std::string data = dir / "data";
    std::filesystem::create_directories(data);
    // Must come before Open, so that the token is written to the file store in the data directory
    // the client is given.
    setenv("KORDAVEA_SECURE_STORE", "file", 1);
    plat::SecureStore::Open(data);
    plat::SecureStore::Set(SeaClient::PrefToken, "tok-course");
    const std::string script = dir / "course.txt", stats = dir / "net.json";
    std::ofstream(script) << "await sea\n"
                             "tap Up\ntap Up\ntap Up\n"  // full sail
                             "wait 2\n"
                             "hold Right 1.5\n"
                             "wait 1\n"
                             "hold A 1\n"
                             "tap Down\n"
                             "wait 1.5\n"
                             "quit\n";

    test::GameServer server;
    // The lambda bounds the sea server's life: it is gone before the results are checked.
    const auto run = [&] {
        test::ServerShip me;
        me.id = 42;
        me.x = 9000;
        me.y = 3000;
        test::SeaServer sea(server, me);
        return test::RunClient({"--headless", "--data-dir", data, "--host", server.Host(), "--ca-file",
                                server.CaFile(), "--input-script", script, "--net-stats", stats},
                               {}, 60);
    }();
    ASSERT_EQ(run.exitCode, 0) << run.output;

    std::ifstream in(stats);
    // With exceptions off, a missing or broken file gives a discarded value, which the next check
    // reports together with the client's output.
    const auto j = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(j.is_object()) << run.output;
    SCOPED_TRACE(j.dump());
    RecordProperty("netStats", j.dump());
    // The waits and holds add up to 7 s; at a snapshot every 0.1 s that is about 70, so 40 leaves
    // room for a slow machine.
    EXPECT_GT(j["snapshots"].get<int>(), 40);
    EXPECT_GT(j["inputsSent"].get<int>(), 300);  // about 50 a second for 7 s and more
    EXPECT_GT(j["reconcile"]["count"].get<int>(), 40);
    EXPECT_LT(j["reconcile"]["meanError"].get<double>(), 0.5);
    EXPECT_LT(j["reconcile"]["maxError"].get<double>(), 2.0);
    EXPECT_EQ(j["reconcile"]["snaps"].get<int>(), 0);
    EXPECT_NEAR(j["snapGap"].get<double>(), 0.1, 0.05);
}

}  // namespace
