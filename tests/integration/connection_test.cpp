// The game connection against the loopback game server over real TLS.
//
// In-process tests drive a SeaClient frame by frame with the manual clock, so back-off delays and
// silences are exact and need no real waiting; the network is real. The process tests at the end run
// the headless client binary end to end (sign-in, the URL, close codes, the token never logged).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "client/sea_client.h"
#include "platform/app.h"
#include "platform/http.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/routine.h"
#include "platform/secure_store.h"
#include "platform/time.h"
#include "platform/websocket.h"
#include "support/client_env.h"
#include "support/client_process.h"
#include "support/game_server.h"
#include "support/playing_client.h"
#include "support/sea_peer.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// Bytes 1 to 4 of a ping hold its stamp with the lowest byte first: 01 02 00 00 reads as 1 + 2 *
// 256 = 513. Each byte is widened to an unsigned 32-bit value before the shift, so a top byte of
// 128 or more does not run into a sign bit. There is no size check here, so the message must hold
// at least five bytes.
uint32_t StampOf(const Bytes& ping) {
    return uint32_t(ping[1]) | uint32_t(ping[2]) << 8 | uint32_t(ping[3]) << 16 | uint32_t(ping[4]) << 24;
}

// Builds message 7 with the stamp it is answering. The client matches the stamp against its last
// ping, so a test passes StampOf of the ping it has just received, or a different number to have
// the pong ignored.
Bytes Pong(uint32_t stamp) {
    PacketWriter w(7);
    w.U32(stamp);
    return w.Take();
}

// A file that cannot be opened gives an empty string and no error. A check that something is
// absent would then pass on nothing, so pair it with a check for a line that must be there.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class LiveConnection : public test::LoopbackClient {
  protected:
    void SetUp() override {
        LoopbackClient::SetUp();
        // The restart request is reached through static calls and so is not tied to one fixture.
        // It is cleared before and after each test, so that the sign-out test neither sees an old
        // request nor leaves its own behind.
        plat::App::ClearRestart();
    }
    void TearDown() override {
        LoopbackClient::TearDown();
        plat::App::ClearRestart();
    }

    // The clock that reconnectAt is set by. Tests compare the two as differences, so this must
    // stay the same clock the client reads.
    static float Now() { return plat::Time::unscaledTime(); }
    // Counts the lines that contain the part, not its occurrences: a line holding it twice still
    // adds one.
    size_t Count(const std::string& part) const {
        size_t n = 0;
        for (const auto& l : Lines()) n += l.find(part) != std::string::npos;
        return n;
    }
    // Looks for the token both as it is and as the URL carries it, since a logged URL would show
    // "t%2Fk%2B9%3D" and not "t/k+9=". The token must not be empty: an empty string is found in
    // every line, and each check would fail.
    void ExpectTokenNeverLogged(const std::string& token) const {
        const std::string encoded = SeaClient::PercentEncode(token);
        for (const auto& line : Lines()) {
            EXPECT_EQ(line.find(token), std::string::npos) << line;
            EXPECT_EQ(line.find(encoded), std::string::npos) << line;
        }
    }
};

TEST_F(LiveConnection, OpensTheGameUrlAndWaitsForTheWelcome) {
    auto peer = Open("t/k+9=");
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->Target(), "/ws?t=t%2Fk%2B9%3D&v=1");
    EXPECT_TRUE(Logged("Подключаюсь к: " + server.Host()));
    EXPECT_TRUE(Logged("=== СОЕДИНЕНИЕ ОТКРЫТО ==="));
    EXPECT_EQ(client.conn.reconnectAttempt, 0);
    // Absence can only be shown by waiting, so this spends 200 ms of real time; the manual clock
    // plays no part in it.
    EXPECT_FALSE(Next(*peer, 200ms)) << "nothing is sent before the welcome";
    ExpectTokenNeverLogged("t/k+9=");
}

TEST_F(LiveConnection, PingsEveryTwoSecondsOnceWelcomedAndMeasuresThePong) {
    auto peer = Open();
    ASSERT_TRUE(peer);
    Step(0.02);
    EXPECT_FALSE(Next(*peer, 100ms)) << "no ping before the welcome";
    client.own.myId = 42;      // as the welcome sets it
    client.dock.dockedAt = 3;  // moored: the fixed steps send no input, only the pings

    // Six seconds of fixed steps. Each ping is answered on a frozen clock before the next step, so
    // the connection never goes stale and every pong measures 0 ms.
    std::vector<uint32_t> stamps;
    // 300 steps of 0.02 s make 6 s. The pings fall at about 0, 2 and 4 s from the start of the
    // loop, and the fourth would be due just after the last step, hence the three stamps expected
    // below.
    for (int step = 0; step < 300; ++step) {
        const float sentBefore = client.conn.pingSentAt;
        Step(0.02);
        // A changed send time is the sign that this step sent a ping. Without this test each of
        // the other steps would have to wait on the network to learn that nothing came.
        if (client.conn.pingSentAt == sentBefore) continue;
        auto ping = Next(*peer);
        ASSERT_TRUE(ping) << step;
        ASSERT_EQ(ping->size(), 5u);
        ASSERT_EQ((*ping)[0], 3);
        stamps.push_back(StampOf(*ping));
        // The expected result is 0, which may also be the value left by the previous pong. Setting
        // -1 first lets the wait below tell a new measurement from an old one.
        client.conn.pingMs = -1;
        peer->Send(Pong(StampOf(*ping)));
        ASSERT_TRUE(Until([&] { return client.conn.pingMs != -1; }));
        EXPECT_EQ(client.conn.pingMs, 0);
    }
    EXPECT_TRUE(peer->Drain().empty()) << "nothing but the pings";
    ASSERT_EQ(stamps.size(), 3u);
    for (size_t i = 1; i < stamps.size(); ++i) {
        // The stamps are whole milliseconds, so the bounds leave 1 ms for rounding on either side.
        // The upper one also allows one step of 20 ms: 2000 + 20 + 1 = 2021.
        EXPECT_GE(stamps[i] - stamps[i - 1], 1999u);
        EXPECT_LE(stamps[i] - stamps[i - 1], 2021u);  // the first fixed step at or after 2 s
    }
    EXPECT_EQ(client.conn.reconnectAttempt, 0);

    // The round trip: ping on a whole second, the pong arrives 62.5 ms later by the clock.
    plat::Time::AdvanceManual(std::ceil(plat::Time::ManualNow()) - plat::Time::ManualNow());
    // The clock now stands on a whole second, and 0.0625 is 1/16, which binary floating point
    // holds exactly. The difference is therefore a true 62.5 ms, and the rounding check at the end
    // tests a real tie and not a value slightly to one side.
    client.MaybePing(true);
    auto ping = Next(*peer);
    ASSERT_TRUE(ping);
    EXPECT_EQ(StampOf(*ping), uint32_t(std::lround(plat::Time::ManualNow() * 1000)));
    plat::Time::AdvanceManual(0.0625);
    // Sent ahead of the right pong on the same connection, so the client meets it first and has to
    // pass over it.
    peer->Send(Pong(StampOf(*ping) + 1));  // not the last ping's: ignored
    peer->Send(Pong(StampOf(*ping)));
    client.conn.pingMs = -1;
    ASSERT_TRUE(Until([&] { return client.conn.pingMs != -1; }));
    EXPECT_EQ(client.conn.pingMs, 62);  // 62.5, halves to even
}

TEST_F(LiveConnection, FocusWithAnOpenConnectionPingsAtOnce) {
    auto peer = Open();
    ASSERT_TRUE(peer);
    client.MaybePing(false);
    ASSERT_TRUE(Next(*peer));
    // Half a second is well short of the two-second ping interval, so the next ping can only come
    // from gaining focus.
    plat::Time::AdvanceManual(0.5);
    client.OnFocusGained();
    auto ping = Next(*peer);
    ASSERT_TRUE(ping);
    EXPECT_EQ(ping->size(), 5u);
    EXPECT_EQ(client.conn.staleLimit, SeaClient::StaleAfterFocus);
    // 2.5 s of silence is now enough to give up on the connection.
    plat::Time::AdvanceManual(2.6);
    Frame();
    EXPECT_FLOAT_EQ(client.conn.reconnectAt, Now() + 0.2f);
}

TEST_F(LiveConnection, ThreeFailedConnectsBackOffOneTwoFourSeconds) {
    // Each connection takes the next handshake from the script; once the three are used up the
    // server accepts, which is why the fourth attempt opens.
    server.Script({test::Handshake::CloseMidHandshake, test::Handshake::RefuseUpgrade,
                   test::Handshake::CloseMidHandshake});
    client.Connect("tok-1");
    const float delays[] = {1, 2, 4};
    for (int attempt = 1; attempt <= 3; ++attempt) {
        // The network is waited for in real time while the manual clock stands still. That is why
        // the planned delay can be compared with the exact 1, 2 or 4 s straight afterwards.
        ASSERT_TRUE(Until([&] { return client.conn.reconnectAttempt == attempt; })) << attempt;
        EXPECT_NEAR(client.conn.reconnectAt - Now(), delays[attempt - 1], 1e-3) << attempt;
        // Checks both sides of the due time. On the second attempt the clock moves 1.99 s and the
        // server must still have seen two requests; 0.02 s more passes the 2 s mark and the third
        // connect starts.
        plat::Time::AdvanceManual(delays[attempt - 1] - 0.01);
        Frame();
        EXPECT_EQ(server.UpgradeRequests(), size_t(attempt)) << "reconnected early";
        plat::Time::AdvanceManual(0.02);
        Frame();  // due: the next connect starts
    }
    EXPECT_TRUE(Logged("Связь потеряна, переподключаюсь… (попытка 3)"));
    EXPECT_EQ(Count("Ошибка связи: "), 3u);
    ASSERT_TRUE(Until([&] { return IsOpen(); }));
    EXPECT_EQ(server.UpgradeRequests(), 4u);
    // The counter goes back to 0 when a connection opens, so a later loss begins again from the
    // shortest delay.
    EXPECT_EQ(client.conn.reconnectAttempt, 0);
    EXPECT_EQ(client.status.log.back(), "Связь восстановлена");
    ExpectTokenNeverLogged("tok-1");
}

// A token left by an earlier sign-in: the start sails with it, three connections die in the
// handshake, and the fourth, 1 + 2 + 4 s later by the clock, holds. The log file in the data folder
// gets the same story and never the token.
TEST_F(LiveConnection, ThreeDropsInARowThenBack) {
    plat::log::Init(dataDir.string());
    // A failed ASSERT returns from the test body at once. The destructor still runs then, so the
    // log setup above does not carry over into later tests.
    struct CloseLogFile {
        ~CloseLogFile() { plat::log::Init(""); }
    } closeLogFile;
    // The token has to be in the store before Start, which reads it to choose between the login
    // screen and going straight to sea.
    plat::SecureStore::Set(SeaClient::PrefToken, "tok-drops");
    server.Script({test::Handshake::CloseMidHandshake, test::Handshake::CloseMidHandshake,
                   test::Handshake::CloseMidHandshake});
    client.account.screen = Screen_::Login;  // the start decides
    client.Start();
    ASSERT_EQ(client.account.screen, Screen_::Playing);
    for (int attempt = 1; attempt <= 3; ++attempt) {
        ASSERT_TRUE(Until([&] { return client.conn.reconnectAttempt == attempt; })) << attempt;
        // Moves just past the planned moment, whatever the delay is; the exact delays are checked
        // in the test above.
        plat::Time::AdvanceManual(client.conn.reconnectAt - Now() + 0.01);
        Frame();
    }
    ASSERT_TRUE(Until([&] { return IsOpen(); }));
    auto peer = server.WaitConnection(5s);
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->Target(), "/ws?t=tok-drops&v=1") << "every attempt carries the stored token";
    // Five quiet seconds on the open connection (under the staleness limit) plan nothing more.
    for (int i = 0; i < 50; ++i) Frame(0.1);
    EXPECT_TRUE(IsOpen());
    EXPECT_EQ(client.conn.reconnectAt, -1);
    EXPECT_EQ(server.UpgradeRequests(), 4u);
    client.CloseOnQuit();
    EXPECT_EQ(peer->WaitClosed(5s), 1000);
    // The log is shut down before the file is read, so that the text compared below is the
    // finished one.
    plat::log::Shutdown();

    const std::string log = ReadFile((dataDir / "kordavea.log").string());
    EXPECT_EQ(Count("Ошибка связи: "), 3u);
    for (const char* line : {"Связь потеряна, переподключаюсь… (попытка 3)", "Связь восстановлена"}) {
        EXPECT_TRUE(Logged(line)) << line;
        // This also proves that the file was found and read. ReadFile gives an empty string for a
        // missing file, and the two absence checks on the log below would pass on that.
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    EXPECT_FALSE(Logged("(попытка 4)"));
    EXPECT_EQ(log.find("(попытка 4)"), std::string::npos) << log;
    EXPECT_EQ(log.find("tok-drops"), std::string::npos) << "the token reached the log file";
    ExpectTokenNeverLogged("tok-drops");
}

TEST_F(LiveConnection, SilenceOverSixSecondsReconnectsInAFifthOfASecond) {
    auto first = Open();
    ASSERT_TRUE(first);
    // Just over the six-second limit. The single frame that follows must notice the silence and
    // plan the reconnect 0.2 s ahead, not the 1 s of a first failed connect.
    plat::Time::AdvanceManual(6.1);
    Frame();
    EXPECT_FLOAT_EQ(client.conn.reconnectAt, Now() + 0.2f);
    plat::Time::AdvanceManual(0.2);
    Frame();
    ASSERT_TRUE(Until([&] { return IsOpen(); }));
    auto second = server.WaitConnection(5s);
    ASSERT_TRUE(second);
    EXPECT_EQ(first->WaitClosed(5s), 1000) << "the silent connection is closed properly";
    // Its close event does not plan another reconnect over the new connection.
    Until([&] { return false; }, 200ms);
    // The 200 ms of frames above give the old connection's late close event time to arrive. Were
    // it taken for a loss of the new connection, a reconnect time would be set here and a second
    // attempt would be logged.
    EXPECT_EQ(client.conn.reconnectAt, -1);
    EXPECT_EQ(client.conn.reconnectAttempt, 0);
    EXPECT_EQ(Count("(попытка"), 1u);
    EXPECT_TRUE(client.conn.closing.empty());
}

TEST_F(LiveConnection, SendWhileConnectingWarnsOncePerSecond) {
    // The server takes the TCP connection but never answers TLS, which holds the client in the
    // connecting state for as long as the test needs.
    server.Script({test::Handshake::NoTls});
    client.Connect("tok-1");
    ASSERT_TRUE(Until([&] { return server.TcpConnections() == 1; }));
    const uint8_t dock[] = {5};
    // The sends fall at 0, 0.3 and 0.6 s, all within one second of the first warning, so a single
    // line is expected. The loop leaves the clock at 0.9 s.
    for (int i = 0; i < 3; ++i) {
        client.Send(Packet(dock, 1), "швартовка");
        plat::Time::AdvanceManual(0.3);
        Frame();
    }
    EXPECT_EQ(Count("Пакет «швартовка» не ушёл: соединение подключается"), 1u);
    // Brings the clock to 1.1 s, past the one-second limit, so the next send may warn again.
    plat::Time::AdvanceManual(0.2);
    client.Send(Packet(dock, 1), "швартовка");
    EXPECT_EQ(Count("Пакет «швартовка» не ушёл: соединение подключается"), 2u);
}

TEST_F(LiveConnection, HostilePeersCostALogLineAndAReconnect) {
    const struct {
        const char* name;
        test::Handshake mode;
        bool hugeMessage;
        double silence;  // manual seconds to wait before the reconnect is planned
        const char* logged;
    } cases[] = {
        {"huge message", test::Handshake::Accept, true, 0, "Ошибка связи: сообщение больше 1048576 байт"},
        {"close mid-handshake", test::Handshake::CloseMidHandshake, false, 0,
         "Ошибка связи: WebSocket не открылся"},
        {"TLS never answered", test::Handshake::NoTls, false, 6.1, "Связь потеряна, переподключаюсь…"},
    };
    for (const auto& c : cases) {
        // Each case ends with a reconnect already planned. Without a fresh state the wait for
        // reconnectAt > 0 below would be met at once by the previous case, and its log lines could
        // satisfy the check for this one.
        client.conn = ConnectionState{};
        client.status = StatusLog{};
        server.Script({c.mode});
        // The server's count runs on through the cases, so the wait below compares it with its
        // value before this connect.
        const size_t tcpBefore = server.TcpConnections();
        client.Connect("tok-1");
        if (c.hugeMessage) {
            ASSERT_TRUE(Until([&] { return IsOpen(); })) << c.name;
            auto peer = server.WaitConnection(5s);
            ASSERT_TRUE(peer) << c.name;
            // 1 << 20 is 1048576, the limit named in the expected log line; one byte more is the
            // smallest message that breaks it.
            peer->Send(Bytes((1 << 20) + 1, 6));
        } else if (c.mode == test::Handshake::NoTls) {
            // The connection must have reached the server before the clock jumps, so that the
            // silence belongs to a handshake already under way.
            ASSERT_TRUE(Until([&] { return server.TcpConnections() == tcpBefore + 1; })) << c.name;
            plat::Time::AdvanceManual(c.silence);
        }
        ASSERT_TRUE(Until([&] { return client.conn.reconnectAt > 0; })) << c.name;
        EXPECT_TRUE(Logged(c.logged)) << c.name;
        plat::Time::AdvanceManual(client.conn.reconnectAt - Now() + 0.01);
        Frame();
        ASSERT_TRUE(Until([&] { return IsOpen(); })) << c.name << ": the next attempt opens";
        auto next = server.WaitConnection(5s);
        ASSERT_TRUE(next) << c.name;
        // Even a normal close by the server makes the client plan a reconnect. Waiting for that
        // ends the case with no open connection to disturb the next one.
        next->Close(1000);
        ASSERT_TRUE(Until([&] { return client.conn.reconnectAt > 0; })) << c.name;
    }
}

// The game speaks binary only: a text frame, even one that holds a well-formed chat packet, is
// dropped with a warning (one per ten seconds however many come), and the connection goes on.
TEST_F(LiveConnection, TextFramesAreDroppedWithARateLimitedWarning) {
    auto peer = Open();
    ASSERT_TRUE(peer);
    PacketWriter chat(6);
    chat.Str("Flint").Str("text frame");
    const Bytes bytes = chat.Take();
    for (int i = 0; i < 3; ++i) peer->SendText(std::string(bytes.begin(), bytes.end()));
    PacketWriter real(6);
    real.Str("Flint").Str("binary frame");
    peer->Send(real.Take());
    // Messages on one connection arrive in order. Once the binary chat line is shown the three
    // text frames before it have been dealt with, so their absence can be checked without a timed
    // wait.
    ASSERT_TRUE(Until([&] { return Logged("Flint: binary frame"); }));
    EXPECT_FALSE(Logged("Flint: text frame"));
    EXPECT_EQ(Count("текстовый кадр"), 1u);
    EXPECT_TRUE(IsOpen());
}

TEST_F(LiveConnection, CloseCodesFromTheServer) {
    plat::SecureStore::Set(SeaClient::PrefToken, "tok-1");
    auto peer = Open();
    ASSERT_TRUE(peer);
    peer->Close(4002);
    ASSERT_TRUE(Until([&] { return client.account.screen == Screen_::Login; }));
    EXPECT_EQ(client.account.authError, "Игра устарела: сервер работает по другой версии. Обновите клиент.");
    // A version mismatch says nothing against the sign-in, so the token stays; code 4001 below
    // means the session is over and deletes it.
    EXPECT_EQ(plat::SecureStore::Get(SeaClient::PrefToken), "tok-1");

    client.account.screen = Screen_::Playing;  // as after a new sign-in
    peer = Open();
    ASSERT_TRUE(peer);
    peer->Close(4001);
    ASSERT_TRUE(Until([&] { return client.account.screen == Screen_::Login; }));
    EXPECT_EQ(client.account.authError, "Сеанс истёк — войдите снова.");
    EXPECT_TRUE(plat::SecureStore::Get(SeaClient::PrefToken).empty());
    // Longer than the back-off delays tested above, so a reconnect wrongly planned would come due
    // during the 200 ms of frames that follow.
    plat::Time::AdvanceManual(20);
    Until([&] { return false; }, 200ms);
    EXPECT_EQ(server.UpgradeRequests(), 2u) << "no reconnect after a terminal close code";
}

TEST_F(LiveConnection, SignOutRevokesTheTokenClosesWith1000AndRestarts) {
    server.On("/api/logout", [](const test::Request&) { return test::Response{200, "{}"}; });
    plat::SecureStore::Set(SeaClient::PrefToken, "tok-out");
    auto peer = Open("tok-out");
    ASSERT_TRUE(peer);
    client.LogOut();
    // Checked before any further frame runs: the stored token is gone as soon as LogOut returns,
    // without waiting for the server's answer.
    EXPECT_TRUE(plat::SecureStore::Get(SeaClient::PrefToken).empty());
    ASSERT_TRUE(Until([] { return plat::App::RestartRequested(); }));
    const auto requests = server.Requests();
    // The WebSocket upgrade is not among these requests, so the logout call is the only one
    // expected.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/api/logout");
    EXPECT_EQ(requests[0].body, R"({"token":"tok-out"})");
    EXPECT_EQ(peer->WaitClosed(5s), 1000);
    EXPECT_FALSE(client.conn.ws);
    EXPECT_EQ(client.conn.reconnectAt, -1);
    ExpectTokenNeverLogged("tok-out");
}

TEST_F(LiveConnection, QuitClosesWith1000) {
    auto peer = Open();
    ASSERT_TRUE(peer);
    client.CloseOnQuit();
    EXPECT_FALSE(client.conn.ws);
    EXPECT_EQ(peer->WaitClosed(5s), 1000);
    EXPECT_FALSE(Logged("Сокет закрыт при выходе"));
    EXPECT_FALSE(Logged("(попытка")) << "quitting plans no reconnect";
}

// Needs the welcome handler (session messages).
TEST_F(LiveConnection, WelcomeStartsTheSessionAndThePings) {
    // Handlers are looked up by message number, and the welcome is number 1; an empty entry skips
    // the test instead of failing it.
    if (!SeaClient::Handlers()[1]) GTEST_SKIP() << "no welcome handler registered yet";
    auto peer = Open();
    ASSERT_TRUE(peer);
    peer->Send(test::WelcomeAt(42, 12000, 9000));
    ASSERT_TRUE(Until([&] { return client.own.myId == 42; }));
    peer->Drain();  // whatever the welcome asks for
    Step(0.02);
    std::optional<Bytes> ping;
    // Other messages may come ahead of the ping, so they are read and passed over. The loop cannot
    // hang: when nothing more arrives, Next comes back empty and the ASSERT ends the test.
    while (!ping) {
        auto m = Next(*peer);
        ASSERT_TRUE(m) << "a ping at the first fixed step after the welcome";
        if (m->size() == 5 && (*m)[0] == 3) ping = m;
    }
}

// ---- the client binary, end to end ------------------------------------------------------------------------

class ClientBinary : public ::testing::Test {
  protected:
    // Starts the headless client for about frames / 60 seconds against the server.
    std::future<test::ClientRun> Start(long frames, std::map<std::string, std::string> env = {}) {
        env["KORDAVEA_SECURE_STORE"] = "file";
        std::vector<std::string> args{"--headless",  "--frames",  std::to_string(frames),
                                      "--data-dir",  data.str(),  "--host",
                                      server.Host(), "--ca-file", server.CaFile()};
        // The lambda copies args and env because Start returns while the client is still running.
        // The future must be kept: one made by std::async waits in its destructor, so dropping it
        // would block until the client ends. The same wait keeps the server and the data folder
        // alive for the client when an ASSERT leaves the test early.
        return std::async(std::launch::async, [args, env] { return test::RunClient(args, env, 25); });
    }
    // A token stored as a previous sign-in would have left it.
    void StoreToken(const std::string& token) {
        // Selects the same file store that Start gives the client, and must come before Open so
        // that both processes use the same kind of store.
        setenv("KORDAVEA_SECURE_STORE", "file", 1);
        plat::SecureStore::Open(data.str());
        plat::SecureStore::Set(SeaClient::PrefToken, token);
    }
    std::string StoredToken() {
        // Opened again before reading, because the client changed the store from another process.
        plat::SecureStore::Open(data.str());
        return plat::SecureStore::Get(SeaClient::PrefToken);
    }
    // Joins the log file with what the process printed, so an absence check covers both places.
    std::string Log(const test::ClientRun& run) const { return ReadFile(data / "kordavea.log") + run.output; }

    test::GameServer server;
    test::TempDir data{"kordavea-data"};
};

TEST_F(ClientBinary, SignsInConnectsAndClosesWith1000OnQuit) {
    // The characters /, + and = must be escaped in a URL, so this token shows whether the client
    // encodes it.
    const std::string token = "Zk9/x+Q=";
    server.On("/api/login", [&](const test::Request&) {
        return test::Response{200, R"({"ok":true,"token":")" + token + R"(","nick":"Бывалый"})"};
    });
    // 150 frames are about 2.5 seconds. The client runs in the background meanwhile, which lets
    // this thread wait for its connection and its close.
    auto run = Start(150, {{"KORDAVEA_LOGIN", "captain"}, {"KORDAVEA_PASSWORD", "secret-pass"}});
    auto peer = server.WaitConnection(15s);
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->Target(), "/ws?t=Zk9%2Fx%2BQ%3D&v=1");
    EXPECT_EQ(peer->WaitClosed(15s), 1000);
    const auto result = run.get();
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const std::string log = Log(result);
    EXPECT_NE(log.find("=== СОЕДИНЕНИЕ ОТКРЫТО ==="), std::string::npos) << log;
    EXPECT_EQ(log.find("Сокет закрыт при выходе"), std::string::npos) << log;
    // "Zk9" is the start of both the plain and the percent-encoded token, so one search finds
    // either.
    EXPECT_EQ(log.find("Zk9"), std::string::npos) << "the token reached the log";
    EXPECT_EQ(server.Requests().at(0).path, "/api/login");
}

TEST_F(ClientBinary, Close4001DeletesTheTokenAndStopsAnd4002KeepsIt) {
    for (const int code : {4001, 4002}) {
        StoreToken("stored-tok-" + std::to_string(code));
        const size_t before = server.UpgradeRequests();
        // About three seconds, longer than the first back-off of 1 s, so a client that wrongly
        // reconnected would do it before quitting and show up in the request count.
        auto run = Start(180);
        auto peer = server.WaitConnection(15s);
        ASSERT_TRUE(peer) << code;
        peer->Close(uint16_t(code));
        const auto result = run.get();
        ASSERT_EQ(result.exitCode, 0) << result.output;
        const std::string log = Log(result);
        EXPECT_NE(log.find("Соединение закрыто, код: " + std::to_string(code)), std::string::npos) << log;
        EXPECT_EQ(log.find("(попытка"), std::string::npos) << log;
        EXPECT_EQ(server.UpgradeRequests(), before + 1) << code << ": reconnected";
        // Read after the client has exited, so this is what the next start would find: nothing
        // after 4001, the same token after 4002.
        EXPECT_EQ(StoredToken(), code == 4001 ? "" : "stored-tok-4002");
        EXPECT_EQ(log.find("stored-tok"), std::string::npos) << "the token reached the log";
    }
}

}  // namespace
