// The load tool against a loopback peer: it signs every captain up, sends a fixed step's input
// without pause, and closes every connection by itself when its time is up.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>

#include "net/wire.h"
#include "support/game_server.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

// The tool runs as a separate process while this thread plays the server: it answers the sign-ups,
// then reads what each connection sends and how it ends.
TEST(Swarm, SignsUpSailsAndStopsByItself) {
    test::GameServer server;
    // Gives each sign-up its own token: "tok 0", "tok 1", "tok 2". The space matters, since it
    // shows up as %20 in the WebSocket target only if the tool escapes the token.
    std::atomic<int> issued{0};
    server.On("/api/register", [&](const test::Request& r) {
        // With exceptions off, a malformed body parses to a discarded value, which fails
        // is_object() instead of throwing.
        const auto j = nlohmann::json::parse(r.body, nullptr, false);
        EXPECT_TRUE(j.is_object() && j.contains("login") && j.contains("password") && j.contains("nick"));
        return test::Response{
            200, nlohmann::json{{"ok", true}, {"token", "tok " + std::to_string(issued++)}}.dump()};
    });
    int rc = -1;
    const std::string cmd = std::string(KORDAVEA_SWARM_BINARY) + " --port " + std::to_string(server.Port()) +
                            " --clients 3 --seconds 3 --seed 5 --ca " + server.CaFile() + " > /dev/null";
    // std::system blocks until the tool exits, so it needs a thread of its own. That thread writes
    // rc, which may be read only after the join.
    std::thread run([&] { rc = std::system(cmd.c_str()); });
    // The tool stops by itself; a failed check must still wait for it.
    struct Join {
        std::thread& t;
        // A failed ASSERT returns from the test at once, and destroying a std::thread that is
        // still joinable ends the whole process. join is declared after run, so it is destroyed
        // first.
        ~Join() {
            if (t.joinable()) t.join();
        }
    } join{run};

    std::vector<std::shared_ptr<test::GamePeer>> peers;
    for (int i = 0; i < 3; ++i) {
        auto p = server.WaitConnection(15s);
        ASSERT_TRUE(p) << "connection " << i;
        peers.push_back(p);
    }
    // Connections may arrive in any order, so the targets are compared as a set; a token used
    // twice would leave fewer than three entries.
    std::set<std::string> targets;
    for (auto& p : peers) targets.insert(p->Target());
    EXPECT_EQ(targets,
              (std::set<std::string>{"/ws?t=tok%200&v=1", "/ws?t=tok%201&v=1", "/ws?t=tok%202&v=1"}));

    for (auto& p : peers) {
        p->Send({2, 0, 0});  // whatever the server says is taken and counted
        // Zero stands for no number seen yet, so the first one is free and each later one must be
        // exactly one higher.
        uint32_t last = 0;
        for (int k = 0; k < 20; ++k) {
            const auto m = p->Read(2s);
            ASSERT_TRUE(m);
            ASSERT_EQ(m->size(), 16u);
            EXPECT_EQ((*m)[0], 1);
            // Reading starts past the type byte. The four-byte number fills offsets 1 to 4, so the
            // fixed checks go on at 5.
            size_t at = 1;
            const uint32_t seq = Wire::U32(Packet(*m), at);
            if (last != 0) {
                EXPECT_EQ(seq, last + 1);
            }
            last = seq;
            EXPECT_EQ((*m)[5], 0);   // steering, not the waypoint
            EXPECT_EQ((*m)[6], 5);   // 20 ms
            EXPECT_LE((*m)[10], 2);  // a side number
        }
    }
    for (auto& p : peers) EXPECT_EQ(p->WaitClosed(15s), 1000);
    // Joining here makes rc safe to read, and leaves the guard above with nothing to join.
    run.join();
    EXPECT_EQ(rc, 0);
}

// A connection the server ends before the time is up is a failure of the run, however many stay.
TEST(Swarm, CountsEveryConnectionTheServerEndsEarly) {
    test::GameServer server;
    std::atomic<int> issued{0};
    server.On("/api/register", [&](const test::Request&) {
        return test::Response{
            200, nlohmann::json{{"ok", true}, {"token", "tok" + std::to_string(issued++)}}.dump()};
    });
    // Declared before the thread's guard, so on an early return the tool has exited before dir is
    // destroyed.
    test::TempDir dir("swarm");
    const std::string out = dir / "out.txt";
    int rc = -1;
    const std::string cmd = std::string(KORDAVEA_SWARM_BINARY) + " --port " + std::to_string(server.Port()) +
                            " --clients 3 --seconds 3 --threads 2 --ca " + server.CaFile() + " > " + out;
    std::thread run([&] { rc = std::system(cmd.c_str()); });
    struct Join {
        std::thread& t;
        ~Join() {
            if (t.joinable()) t.join();
        }
    } join{run};
    std::vector<std::shared_ptr<test::GamePeer>> peers;
    for (int i = 0; i < 3; ++i) {
        auto p = server.WaitConnection(15s);
        ASSERT_TRUE(p) << "connection " << i;
        peers.push_back(p);
    }
    // One of three peers leaves during the three-second run; the other two are left for the tool
    // to end.
    peers[1]->Close(1013);
    for (auto& p : peers) p->WaitClosed(15s);
    run.join();
    // The file is read only after the join, when the tool has exited and its output is complete.
    std::ifstream in(out);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(rc, 0) << text;
    // The newline is part of the match: without it a count of 10 would pass for 1.
    EXPECT_NE(text.find("Сервер закрыл раньше срока: 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("на связи 3"), std::string::npos) << text;
    EXPECT_NE(text.find("В море получено на капитана:"), std::string::npos) << text;
}

// The host is a private network address, not loopback. Only the exit status is checked, and the
// error output is dropped.
TEST(Swarm, RefusesAnyHostButThisMachine) {
    const std::string cmd =
        std::string(KORDAVEA_SWARM_BINARY) + " --port 4443 --host 192.168.1.1 2> /dev/null";
    EXPECT_NE(std::system(cmd.c_str()), 0);
}

}  // namespace
