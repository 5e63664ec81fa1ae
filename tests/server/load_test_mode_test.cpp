// The server's load-test mode: only on a loopback address, and there without the per-address limits
// (connections, account requests, waits after failed sign-ins), which hold as before without it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "server/shell_fixture.h"

namespace {

using namespace std::chrono_literals;
using stest::ShellTest;

// Plain TCP connections from 127.0.0.1 that never begin TLS.
struct HeldSockets {
    ~HeldSockets() {
        for (const int fd : fds) ::close(fd);
    }
    void Open(uint16_t port, int n) {
        for (int i = 0; i < n; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            ASSERT_GE(fd, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(port);
            ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
            ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
            fds.push_back(fd);
        }
    }
    // How many the server has closed (end of stream or reset), waiting up to the bound for `want`.
    int Closed(int want, std::chrono::milliseconds bound) const {
        const auto end = std::chrono::steady_clock::now() + bound;
        for (;;) {
            int n = 0;
            for (const int fd : fds) {
                char c;
                const ssize_t r = ::recv(fd, &c, 1, MSG_DONTWAIT | MSG_PEEK);
                n += r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
            }
            if (n >= want || std::chrono::steady_clock::now() >= end) return n;
            std::this_thread::sleep_for(20ms);
        }
    }
    std::vector<int> fds;
};

TEST(ServerLoadTest, RefusedUnlessItListensOnLoopback) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"0.0.0.0", false},  {"::", false},       {"192.0.2.7", false}, {"10.0.0.1", false},
        {"127.0.0.1", true}, {"127.0.0.2", true}, {"::1", true},
    };
    for (const auto& [host, starts] : cases) {
        test::TempDir data("kordavea-server");
        auto config = stest::TestConfig(data.str());
        config.listenHost = host;
        config.loadTest = true;
        server::Server srv(config,
                           std::make_unique<stest::FakeSea>(std::make_shared<stest::FakeSea::Shared>()));
        std::string error;
        EXPECT_EQ(srv.Start(error), starts) << host << ": " << error;
        if (starts) {
            srv.Stop();
            EXPECT_NE(stest::ReadText(srv.LogFile()).find("LOAD TEST: the per-address limits are off"),
                      std::string::npos)
                << host;
        } else {
            EXPECT_NE(error.find("loopback address"), std::string::npos) << host << ": " << error;
            EXPECT_FALSE(std::filesystem::exists(data / "server.log")) << host;  // not begun at all
        }
    }
}

// The same crowd from one address with and without the mode: the share of connections, the burst of
// account requests and the waits after failed sign-ins hold without it and are gone with it.
TEST_F(ShellTest, LoadTestLiftsThePerAddressLimitsAndOnlyThen) {
    for (const bool loadTest : {false, true}) {
        SCOPED_TRACE(loadTest ? "load test" : "normal");
        auto config = stest::TestConfig(data.str());
        config.loadTest = loadTest;
        config.maxConnections = 96;
        config.helloTimeout = 60s;  // the held sockets stay open for the whole case
        config.apiBurst = 2;
        config.apiPerSecond = 0.01;
        config.accounts.signIn.freeFailures = 1;  // then 1 s, 2 s, 4 s …: a second's tick cannot undo it
        Boot(config);
        const uint16_t port = srv->Port();
        const std::string ca = srv->CaFile();
        auto ask = [&](const std::string& path, const nlohmann::json& body, const std::string& from) {
            return stest::Post(port, ca, path, body.dump(), "127.0.0.1", 0, from);
        };
        const std::string login = loadTest ? "loadskipper" : "skipper";
        const auto reg = ask("/api/register",
                             {{"login", login},
                              {"password", "right-pass"},
                              {"nick", loadTest ? "Нагрузка" : "Шкипер"},
                              {"email", login + "@example.org"}},
                             "127.0.0.2");
        ASSERT_EQ(reg.status, 200) << reg.body;

        // Six account requests from one address: past the burst of two only with the mode.
        int limited = 0;
        for (int i = 0; i < 6; ++i)
            limited += ask("/api/login", {{"login", "nobody" + std::to_string(i)}, {"password", "x-pass"}},
                           "127.0.0.1")
                           .status == 429;
        EXPECT_EQ(limited, loadTest ? 0 : 4);

        // Eight wrong passwords of one login, each from an address of its own, then the right one from
        // yet another: the login waits after a failure, but not in the mode.
        int wrong = 0, held = 0;
        for (int i = 0; i < 8; ++i) {
            const int status = ask("/api/login", {{"login", login}, {"password", "wrong-pass"}},
                                   "127.0.1." + std::to_string(i + 1))
                                   .status;
            wrong += status == 401;
            held += status == 429;
        }
        EXPECT_EQ(wrong + held, 8);
        if (loadTest)
            EXPECT_EQ(wrong, 8);
        else
            EXPECT_GE(held, 5);
        EXPECT_EQ(ask("/api/login", {{"login", login}, {"password", "right-pass"}}, "127.0.2.1").status,
                  loadTest ? 200 : 429);

        // Forty connections from 127.0.0.1 and one more that asks: the address's share is 32.
        HeldSockets sockets;
        sockets.Open(port, 40);
        const int share = config.maxConnectionsPerAddress;
        if (loadTest) {
            const auto in = ask("/api/login", {{"login", login}, {"password", "right-pass"}}, "127.0.0.1");
            EXPECT_EQ(in.status, 200) << in.body;
            EXPECT_EQ(sockets.Closed(1, 0ms), 0);
        } else {
            EXPECT_EQ(sockets.Closed(40 - share, 5s), 40 - share);
            EXPECT_ANY_THROW(ask("/api/login", {{"login", login}, {"password", "right-pass"}}, "127.0.0.1"));
        }
        srv->Stop();
        // Said loudly when on; a normal run, first in the same log, says nothing of it.
        EXPECT_EQ(LogText().find("LOAD TEST") != std::string::npos, loadTest);
    }
}

}  // namespace
