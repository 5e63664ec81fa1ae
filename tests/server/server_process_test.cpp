// The kordavea-server program itself: its command line, the lines it prints when ready, a stop by
// SIGTERM that closes the game normally and keeps what was stored, and the real client signing in
// against it and sailing out.
#include <cstdio>
#include <thread>

#include "server/server_process.h"
#include "server/shell_fixture.h"
#include "support/client_process.h"

namespace {

using namespace std::chrono_literals;

// Posts the body over TLS, trusting the CA file the server printed, and drops the HTTP status, so
// callers judge the reply by its "ok" field. A reply that is not JSON makes parse throw, which
// fails the test.
nlohmann::json Call(const stest::ServerProcess& s, const std::string& path, const nlohmann::json& body) {
    return nlohmann::json::parse(stest::Post(s.port, s.ca, path, body.dump()).body);
}

TEST(ServerProgram, HelpNamesEveryOption) {
    const std::string cmd = std::string(KORDAVEA_SERVER_BINARY) + " --help";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_TRUE(p);
    std::string text;
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) text.append(buf, n);
    // pclose gives the program's wait status, so 0 means that asking for help counts as a normal
    // exit. The pipe was read to its end first, so the program cannot block on a full one.
    EXPECT_EQ(::pclose(p), 0);
    for (const char* option :
         {"--listen ADDR:PORT", "--data-dir", "--bots N", "--snapshot-hz", "--seed", "--world FILE"})
        EXPECT_NE(text.find(option), std::string::npos) << option;
}

TEST(ServerProgram, SigtermClosesTheGameNormallyAndKeepsTheAccount) {
    test::TempDir data("kordavea-server");
    std::string token;
    {
        stest::ServerProcess s(data / "d");
        // The port stays 0 when the child's output ends without a "listening on" line, so a failed
        // start ends the test here.
        ASSERT_NE(s.port, 0);
        EXPECT_EQ(s.ca, data / "d" + "/ca.pem");
        const auto reg = Call(s, "/api/register",
                              {{"login", "stayer"},
                               {"password", "stayer-pass"},
                               {"nick", "Стойкий"},
                               {"email", "s@example.org"}});
        ASSERT_EQ(reg["ok"], true) << reg;
        token = reg["token"];
        stest::Ws ws(s.port, s.ca, "/ws?t=" + token + "&v=1");
        ASSERT_TRUE(ws.Read(10s));  // the real game's welcome
        // Stop blocks this thread until the child has exited, so another thread must read the
        // socket for the close to be seen meanwhile. It is joined before closeCode is looked at,
        // so the two threads never touch that field at once.
        std::thread reader([&] { ws.WaitClose(10s); });
        // 0 is a normal exit: a death by signal would give 128 plus the signal number, and a stop
        // longer than 15 s gives -1.
        EXPECT_EQ(s.Stop(), 0);
        reader.join();
        EXPECT_EQ(ws.closeCode, 1000);
    }
    const std::string log = stest::ReadText(data / "d/server.log");
    EXPECT_NE(log.find("signal 15: stopping"), std::string::npos) << log;
    EXPECT_NE(log.find("stopped; the database is closed"), std::string::npos) << log;

    // The second process shares nothing with the first but the data folder, so a login that works
    // and returns the same nick must come from what was stored on disk.
    stest::ServerProcess again(data / "d");
    ASSERT_NE(again.port, 0);
    const auto in = Call(again, "/api/login", {{"login", "stayer"}, {"password", "stayer-pass"}});
    EXPECT_EQ(in["ok"], true) << in;
    EXPECT_EQ(in["nick"], "Стойкий");
    EXPECT_EQ(again.Stop(), 0);
}

TEST(ServerProgram, RealClientSignsInAndSailsOut) {
    test::TempDir data("kordavea-server");
    stest::ServerProcess s(data / "server");
    ASSERT_NE(s.port, 0);
    const auto reg =
        Call(s, "/api/register",
             {{"login", "skipper"}, {"password", "skipper-pass"}, {"nick", "Шкипер"}, {"email", "k@x.org"}});
    ASSERT_EQ(reg["ok"], true) << reg;

    const std::string script = data / "sail.txt";
    stest::WriteText(script, "await sea\nwait 1\nquit\n");
    // The client trusts the server through the CA path it printed, and takes its login from the
    // environment, matching the account registered above.
    const auto run =
        test::RunClient({"--headless", "--data-dir", data / "client", "--host",
                         "127.0.0.1:" + std::to_string(s.port), "--ca-file", s.ca, "--input-script", script},
                        {{"KORDAVEA_SECURE_STORE", "file"},
                         {"KORDAVEA_LOGIN", "skipper"},
                         {"KORDAVEA_PASSWORD", "skipper-pass"},
                         {"KORDAVEA_AWAIT_SECONDS", "20"}},
                        60);
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("=== СОЕДИНЕНИЕ ОТКРЫТО ==="), std::string::npos) << run.output;
    EXPECT_EQ(s.Stop(), 0);
    const std::string log = stest::ReadText(data / "server/server.log");
    EXPECT_NE(log.find("sign-in: \"skipper\""), std::string::npos) << log;
    // The data folder is new and holds a single registration, hence account number 1.
    EXPECT_NE(log.find("captain \"Шкипер\" (account 1) at sea"), std::string::npos) << log;
    // The password went through both registration and sign-in by now, and neither may leave it in
    // the server's log.
    EXPECT_EQ(log.find("skipper-pass"), std::string::npos);
}

}  // namespace
