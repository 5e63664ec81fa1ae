// The kordavea-server program itself: its command line, the lines it prints when ready, a stop by
// SIGTERM that closes the game normally and keeps what was stored, trades that outlive a SIGTERM
// or a SIGKILL as they were confirmed, and the real client signing in against it and sailing out.
#include <cstdio>
#include <thread>

#include "net/wire.h"

#include "server/server_process.h"
#include "server/shell_fixture.h"
#include "support/client_process.h"

namespace {

using namespace std::chrono_literals;

// The reply is parsed whatever its HTTP status, so a refusal can be inspected through its JSON. A
// body that is not JSON throws and fails the calling test.
nlohmann::json Call(const stest::ServerProcess& s, const std::string& path, const nlohmann::json& body) {
    return nlohmann::json::parse(stest::Post(s.port, s.ca, path, body.dump()).body);
}

// popen captures standard output alone, so the help has to be printed there, and the program has
// to exit with 0.
TEST(ServerProgram, HelpNamesEveryOption) {
    const std::string cmd = std::string(KORDAVEA_SERVER_BINARY) + " --help";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_TRUE(p);
    std::string text;
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) text.append(buf, n);
    EXPECT_EQ(::pclose(p), 0);
    for (const char* option :
         {"--listen ADDR:PORT", "--data-dir", "--bots N", "--snapshot-hz", "--seed", "--world FILE"})
        EXPECT_NE(text.find(option), std::string::npos) << option;
    for (const char* option : {"--max-connections N", "--hash-threads N", "--load-test",
                               "--build-minute-ms N", "--production-hour-ms N"})
        EXPECT_NE(text.find(option), std::string::npos) << option;
}

TEST(ServerProgram, LoadTestOnAnOpenAddressExitsWithTheReason) {
    test::TempDir data("kordavea-server");
    // Bounded: a server that took the address would otherwise run until killed.
    const std::string cmd = "timeout 20 " + std::string(KORDAVEA_SERVER_BINARY) +
                            " --load-test --listen 0.0.0.0:0 --bots 0 " + "--data-dir " + (data / "d") +
                            " 2>&1";
    // The command joins stderr to stdout, so the reason is captured whichever stream carries it.
    // If the 20 seconds run out, timeout exits with 124, which the check for exactly 1 below tells
    // apart from a refusal.
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_TRUE(p);
    std::string text;
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) text.append(buf, n);
    const int status = ::pclose(p);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << text;
    EXPECT_NE(text.find("kordavea-server: --load-test"), std::string::npos) << text;
    EXPECT_NE(text.find("loopback address"), std::string::npos) << text;
    EXPECT_EQ(text.find("listening on"), std::string::npos) << text;
}

TEST(ServerProgram, SigtermClosesTheGameNormallyAndKeepsTheAccount) {
    test::TempDir data("kordavea-server");
    std::string token;
    {
        stest::ServerProcess s(data / "d");
        // The port stays 0 when the child's output ends without a "listening on" line, so this
        // catches a failed start before any request is made.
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
        // The client has to keep reading while Stop() waits, because the server's shutdown waits
        // for the close handshake. closeCode is looked at only after the join, so the two threads
        // never touch it at once.
        std::thread reader([&] { ws.WaitClose(10s); });
        EXPECT_EQ(s.Stop(), 0);
        reader.join();
        EXPECT_EQ(ws.closeCode, 1000);
    }
    // Read after Stop() has reaped the process, so the last lines of the shutdown are already
    // written.
    const std::string log = stest::ReadText(data / "d/server.log");
    EXPECT_NE(log.find("signal 15: stopping"), std::string::npos) << log;
    EXPECT_NE(log.find("stopped; the database is closed"), std::string::npos) << log;

    stest::ServerProcess again(data / "d");
    ASSERT_NE(again.port, 0);
    const auto in = Call(again, "/api/login", {{"login", "stayer"}, {"password", "stayer-pass"}});
    EXPECT_EQ(in["ok"], true) << in;
    EXPECT_EQ(in["nick"], "Стойкий");
    EXPECT_EQ(again.Stop(), 0);
}

using Bytes = std::vector<uint8_t>;

// The next message of this opcode; none once the connection closed or after 10 s.
std::optional<Bytes> ReadOp(stest::Ws& ws, uint8_t op) {
    // The deadline is checked between reads of up to 1 s, so the wait can run slightly past 10 s.
    // Messages with other opcodes are dropped on the way: a caller that needs two kinds must ask
    // for them in the order they arrive.
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < end)
        if (auto m = ws.Read(1s); m && !m->empty() && (*m)[0] == op)
            return m;
        else if (ws.closed)
            return std::nullopt;
    return std::nullopt;
}

// Byte 0 is the opcode, so the JSON string is read from offset 1.
nlohmann::json JsonOf(const Bytes& m) {
    size_t at = 1;
    return nlohmann::json::parse(Wire::Str16(m, at));
}

// A positive quantity buys: TradePacket(good, 3) adds 3 units to the hold and lowers the captain's
// gold.
Bytes TradePacket(int good, int32_t qty) {
    PacketWriter w(7);
    w.U16(static_cast<uint32_t>(good)).I32(qty);
    return w.Take();
}

// A captain at sea on the server: signed up (once), welcomed, moored at the home port's pier.
struct Trader {
    // An empty token signs the captain up and is filled in for the caller. Passing the same string
    // after a restart therefore returns to the same account instead of registering again.
    Trader(const stest::ServerProcess& s, std::string& token) {
        if (token.empty()) {
            const auto reg = Call(s, "/api/register",
                                  {{"login", "trader"},
                                   {"password", "trader-pass"},
                                   {"nick", "Купец"},
                                   {"email", "t@example.org"}});
            // EXPECT rather than ASSERT, since gtest's fatal assertions cannot be used in a
            // constructor. A failed sign-up leaves the token empty.
            EXPECT_EQ(reg["ok"], true) << reg;
            token = reg.value("token", "");
        }
        ws = std::make_unique<stest::Ws>(s.port, s.ca, "/ws?t=" + token + "&v=1");
        const auto welcome = ReadOp(*ws, 1);
        if (!welcome) return;
        // The captain's gold starts at byte 24 of the welcome. It is read as unsigned into an
        // int64_t, so the initial -1 still means that no welcome came.
        size_t at = 24;
        gold = Wire::U32(*welcome, at);
        ws->Send({5});
        // The goods are a snapshot taken here and later trades do not update it. Without this
        // message the list stays empty, and Cheapest() and Held() both return -1.
        if (const auto state = ReadOp(*ws, 11)) goods = JsonOf(*state)["goods"];
    }
    // The cheapest good the port has plenty of.
    int Cheapest() const {
        // With stock/price pairs 10/3, 50/9 and 60/5, the first is skipped for its stock and the
        // third wins at 5. On equal prices the earlier good stays. The floor of 40 covers the 21
        // units the burst test may buy.
        int best = -1, price = 0;
        for (const auto& g : goods)
            if (g["stock"].get<int>() >= 40 && (best < 0 || g["sell"].get<int>() < price))
                best = g["id"].get<int>(), price = g["sell"].get<int>();
        return best;
    }
    int Held(int good) const {
        for (const auto& g : goods)
            if (g["id"] == good) return g["held"].get<int>();
        // -1 marks a good missing from the list, as distinct from 0 units held.
        return -1;
    }
    std::unique_ptr<stest::Ws> ws;
    int64_t gold = -1;
    nlohmann::json goods = nlohmann::json::array();
};

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Every trade handled before the stop is confirmed to the player and logged, and none other is
// stored: the hold after the restart is what the player was told.
TEST(ServerProgram, SigtermConfirmsAndLogsEveryTradeItStores) {
    test::TempDir data("kordavea-server");
    std::string token;
    int good = -1, confirmed = 0;
    {
        stest::ServerProcess s(data / "d");
        ASSERT_NE(s.port, 0);
        Trader t(s, token);
        good = t.Cheapest();
        ASSERT_GE(good, 0) << t.goods;
        t.ws->Send(TradePacket(good, 1));
        const auto first = ReadOp(*t.ws, 12);
        ASSERT_TRUE(first);
        ASSERT_EQ(JsonOf(*first)["ok"], true) << JsonOf(*first);
        // The first trade is confirmed on its own, so a port that refuses to trade fails above and
        // not in the burst. If 7 of the 20 that follow are confirmed, the log and the stored hold
        // must both show 8.
        confirmed = 1;
        // A burst of trades with the stop on their heels: some are taken in the last step.
        for (int k = 0; k < 20; ++k) t.ws->Send(TradePacket(good, 1));
        // Terminate() returns at once, which leaves this thread free to collect the confirmations
        // while the server shuts down.
        s.Terminate();
        while (const auto r = ReadOp(*t.ws, 12)) confirmed += JsonOf(*r)["ok"] == true ? 1 : 0;
        // Code 1000 shows that the loop ended with the server's normal close, not because ReadOp
        // ran out of time with confirmations still to come.
        EXPECT_EQ(t.ws->closeCode, 1000);
        EXPECT_EQ(s.Stop(), 0);
    }
    const std::string log = stest::ReadText(data / "d/server.log");
    EXPECT_EQ(Count(log, "Торговля: Купец купил"), confirmed) << log;

    stest::ServerProcess again(data / "d");
    ASSERT_NE(again.port, 0);
    Trader back(again, token);
    EXPECT_EQ(back.Held(good), confirmed);
    // Closed before Stop(), as nothing would be reading here to answer the server's close.
    back.ws->Close();
    EXPECT_EQ(again.Stop(), 0);
}

// A kill -9 right after a trade is confirmed: the restarted server has the trade.
TEST(ServerProgram, SigkillKeepsAConfirmedTrade) {
    test::TempDir data("kordavea-server");
    std::string token;
    int good = -1;
    int64_t gold = -1;
    {
        stest::ServerProcess s(data / "d");
        ASSERT_NE(s.port, 0);
        Trader t(s, token);
        good = t.Cheapest();
        ASSERT_GE(good, 0) << t.goods;
        t.ws->Send(TradePacket(good, 3));
        const auto result = ReadOp(*t.ws, 12);
        ASSERT_TRUE(result);
        ASSERT_EQ(JsonOf(*result)["ok"], true) << JsonOf(*result);
        // The purse is asked for after the trade's result because ReadOp would have discarded it
        // in the other order. Its gold follows the opcode byte.
        const auto purse = ReadOp(*t.ws, 37);
        ASSERT_TRUE(purse);
        size_t at = 1;
        gold = Wire::U32(*purse, at);
        // The price must really have been paid; otherwise the gold compared after the restart
        // could match without the trade being stored.
        ASSERT_LT(gold, t.gold);
        // SIGKILL cannot be handled, so no shutdown code gets to save anything: what the next
        // server finds was stored before this point.
        s.Kill();
    }
    stest::ServerProcess again(data / "d");
    ASSERT_NE(again.port, 0);
    Trader back(again, token);
    EXPECT_EQ(back.gold, gold);
    EXPECT_EQ(back.Held(good), 3);
    back.ws->Close();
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
    // The client is given this server's own CA file, made in its data folder, and takes the login
    // and password from the environment.
    const auto run =
        test::RunClient({"--headless", "--data-dir", data / "client", "--host",
                         "127.0.0.1:" + std::to_string(s.port), "--ca-file", s.ca, "--input-script", script},
                        {{"KORDAVEA_SECURE_STORE", "file"},
                         {"KORDAVEA_LOGIN", "skipper"},
                         {"KORDAVEA_PASSWORD", "skipper-pass"},
                         {"KORDAVEA_AWAIT_SECONDS", "20"}},
                        60);
    // Checked before the exit code, which says nothing useful about a client that was stopped for
    // running over its time.
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("=== СОЕДИНЕНИЕ ОТКРЫТО ==="), std::string::npos) << run.output;
    EXPECT_EQ(s.Stop(), 0);
    const std::string log = stest::ReadText(data / "server/server.log");
    EXPECT_NE(log.find("sign-in: \"skipper\""), std::string::npos) << log;
    // The account is number 1 because it is the first one registered in a new data folder.
    EXPECT_NE(log.find("captain \"Шкипер\" (account 1) at sea"), std::string::npos) << log;
    // The password was sent in the registration and again by the client, and neither may leave it
    // in the log.
    EXPECT_EQ(log.find("skipper-pass"), std::string::npos);
}

}  // namespace
