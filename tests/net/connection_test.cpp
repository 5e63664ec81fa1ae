// The connection's state machine on a client with a manual clock and no network: the status log,
// reconnect planning, the close codes, ping and pong, the send path's warnings and the URL.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "client/sea_client.h"
#include "platform/prefs.h"
#include "platform/secure_store.h"
#include "platform/time.h"
#include "platform/websocket.h"
#include "support/client_env.h"
#include "support/playing_client.h"

namespace {

// Fixture for the tests below: its bases supply the client, the log lines and the `sent` list,
// which records packets whether or not a socket took them. Time moves when a test calls Advance,
// so a value the client stamped can be compared with Now() for exact equality.
class Connection : public ClientEnv, public test::PlayingClient {
  protected:
    void SetUp() override {
        ClientEnv::SetUp();
        // Some tests let the client really begin a connection, so the host is a loopback one and
        // the attempt stays on this machine.
        client.config.host = "127.0.0.1:1";
    }
    static float Now() { return plat::Time::unscaledTime(); }
    static void Advance(double s) { plat::Time::AdvanceManual(s); }
    // Counts log lines that contain the part, not occurrences: a line holding it twice adds one.
    size_t Count(const std::string& part) const {
        size_t n = 0;
        for (const auto& l : Lines()) n += l.find(part) != std::string::npos;
        return n;
    }
};

// ---- the status log --------------------------------------------------------------------------------

TEST(StripCount, CutsOnlyARealRepeatMark) {
    // The mark is the one Say appends to a repeated line: two spaces, the sign × and a number. It
    // has to be recognised strictly, or a message that merely ends in something similar would lose
    // its tail.
    const struct {
        const char* line;
        const char* stripped;
    } cases[] = {
        {"Связь восстановлена  ×3", "Связь восстановлена"},
        {"a  ×2  ×3", "a  ×2"},  // the last mark
        {"  ×3", "  ×3"},        // a mark at the very start is not one
        {"x  ×", "x"},           // the mark without a number still counts
        {"a ×3", "a ×3"},        // one space is not the mark
        {"a  x3", "a  x3"},      // a letter x is not the sign
        {"", ""},
        {"без отметки", "без отметки"},
    };
    for (const auto& c : cases) EXPECT_EQ(SeaClient::StripCount(c.line), c.stripped) << c.line;
}

TEST_F(Connection, SayCollapsesRepeatsAndKeepsSixLines) {
    client.Say("один");
    client.Say("один");
    client.Say("один");
    EXPECT_EQ(client.status.log, (std::vector<std::string>{"один  ×3"}));
    // sameCount holds the repeats after the first showing, so three calls give 2 while the line
    // reads ×3.
    EXPECT_EQ(client.status.sameCount, 2);
    client.Say("два");
    client.Say("один");  // not the newest line any more: a new line
    EXPECT_EQ(client.status.log, (std::vector<std::string>{"один  ×3", "два", "один"}));
    EXPECT_EQ(client.status.sameCount, 0);
    // Five more lines on top of the three make eight; the cap of six drops the first two, which
    // leaves the second "один" in front.
    for (int i = 3; i <= 7; ++i) client.Say("строка " + std::to_string(i));
    ASSERT_EQ(client.status.log.size(), 6u);
    EXPECT_EQ(client.status.log.front(), "один");  // the two oldest went
    EXPECT_EQ(client.status.log.back(), "строка 7");
    EXPECT_TRUE(Logged("строка 7"));  // every line goes to the log as well
}

// ---- reconnect planning ------------------------------------------------------------------------------

TEST_F(Connection, BackOffDoublesUpToTenSeconds) {
    // ScheduleReconnect plans nothing unless the screen is Playing, so the tests that expect a
    // plan set it first.
    client.account.screen = Screen_::Playing;
    const float delays[] = {1, 2, 4, 8, 10, 10, 10};
    for (size_t i = 0; i < std::size(delays); ++i) {
        // -1 means that no plan is waiting. Without this reset the next call would find the
        // earlier plan, leave it alone and not count an attempt.
        client.conn.reconnectAt = -1;  // the last plan was carried out
        const float now = Now();
        client.ScheduleReconnect(false);
        // The delay is 2 to the power of (attempt − 1), capped at 10: the fourth attempt waits 8
        // s, and the fifth would wait 16 s but gets 10.
        EXPECT_NEAR(client.conn.reconnectAt - now, delays[i], 1e-3) << "attempt " << i + 1;
        EXPECT_EQ(client.conn.reconnectAttempt, int(i + 1));
        EXPECT_EQ(client.status.log.back(),
                  "Связь потеряна, переподключаюсь… (попытка " + std::to_string(i + 1) + ")");
        Advance(delays[i]);
    }
}

TEST_F(Connection, APlannedReconnectIsNotMovedButAnImmediateOneIs) {
    client.account.screen = Screen_::Playing;
    client.ScheduleReconnect(false);
    const float planned = client.conn.reconnectAt;
    Advance(0.5);
    client.ScheduleReconnect(false);  // a close event while a reconnect is planned
    EXPECT_EQ(client.conn.reconnectAt, planned);
    EXPECT_EQ(client.conn.reconnectAttempt, 1);
    // An immediate request overrides the waiting plan and counts as an attempt of its own. Here
    // the plan was due 1 s after the start; at 0.5 s it is pulled forward to 0.7 s.
    client.ScheduleReconnect(true);  // the staleness watch or the focus
    EXPECT_FLOAT_EQ(client.conn.reconnectAt, Now() + 0.2f);
    EXPECT_EQ(client.conn.reconnectAttempt, 2);
}

TEST_F(Connection, NothingIsPlannedWhenStoppedOrOffTheSea) {
    // Each pass leaves one obstacle alone: first a stopped connection on the Playing screen, then
    // a running one on the Login screen. Either is enough to refuse both the ordinary and the
    // immediate request.
    for (const bool stopped : {true, false}) {
        client.conn = ConnectionState{};
        client.conn.closedByUser = stopped;
        client.account.screen = stopped ? Screen_::Playing : Screen_::Login;
        client.ScheduleReconnect(false);
        client.ScheduleReconnect(true);
        EXPECT_EQ(client.conn.reconnectAt, -1);
        EXPECT_EQ(client.conn.reconnectAttempt, 0);
    }
    EXPECT_TRUE(client.status.log.empty());
}

TEST_F(Connection, CloseCodes) {
    const struct {
        int code;
        bool tokenKept;
        bool stopped;
        const char* authError;
    } cases[] = {
        {4001, false, true, "Сеанс истёк — войдите снова."},
        {4002, true, true, "Игра устарела: сервер работает по другой версии. Обновите клиент."},
        // Another device took the captain: the token stays good, but this one waits for a sign-in.
        {4003, true, true, "Вы вошли в игру с другого устройства"},
        {1006, true, false, ""},
        {1000, true, false, ""},
        {4004, true, false, ""},
    };
    // Token, account and connection are rebuilt for each code, because a stopping code leaves the
    // Login screen and closedByUser behind, and these would keep the next case from planning a
    // reconnect.
    for (const auto& c : cases) {
        plat::SecureStore::Set(SeaClient::PrefToken, "tok-1");
        client.account = AccountState{};
        client.account.screen = Screen_::Playing;
        client.conn = ConnectionState{};
        client.conn.sessionToken = "tok-1";
        client.OnSocketClose(c.code);
        EXPECT_EQ(plat::SecureStore::Get(SeaClient::PrefToken).empty(), !c.tokenKept) << c.code;
        EXPECT_EQ(client.conn.closedByUser, c.stopped) << c.code;
        EXPECT_EQ(client.account.screen, c.stopped ? Screen_::Login : Screen_::Playing) << c.code;
        EXPECT_EQ(client.account.authError, c.authError) << c.code;
        // A plan is a clock time near 100 s and no plan is -1, so the sign tells them apart. A
        // code either stops the client or plans a reconnect, not both.
        EXPECT_EQ(client.conn.reconnectAt > 0, !c.stopped) << c.code;
        EXPECT_TRUE(Logged("Соединение закрыто, код: " + std::to_string(c.code)));
    }
    // The deletion was saved with the store, not only in memory.
    plat::SecureStore::Set(SeaClient::PrefToken, "tok-2");
    client.OnSocketClose(4001);
    plat::SecureStore::Open(dataDir.string());
    EXPECT_TRUE(plat::SecureStore::Get(SeaClient::PrefToken).empty());
}

TEST_F(Connection, OpenEndsTheReconnectRun) {
    client.account.screen = Screen_::Playing;
    client.ScheduleReconnect(false);
    // The second, immediate call raises the attempt count to 2, so the open that follows has a
    // reconnect run to end.
    client.ScheduleReconnect(true);
    client.conn.staleLimit = SeaClient::StaleAfterFocus;
    Advance(3);
    client.OnSocketOpen();
    EXPECT_EQ(client.conn.reconnectAttempt, 0);
    EXPECT_EQ(client.conn.reconnectAt, -1);
    EXPECT_EQ(client.conn.lastRecvAt, Now());
    EXPECT_EQ(client.conn.staleLimit, SeaClient::StaleSeconds);
    EXPECT_EQ(client.status.log.back(), "Связь восстановлена");
    EXPECT_TRUE(Logged("=== СОЕДИНЕНИЕ ОТКРЫТО ==="));

    client.status = StatusLog{};
    // The first open has already zeroed the attempt count and the status log was just emptied, so
    // this call looks like a fresh connection and not a recovery.
    client.OnSocketOpen();  // a first open says nothing on screen
    EXPECT_TRUE(client.status.log.empty());
}

TEST_F(Connection, SilenceLongerThanTheLimitPlansAQuickReconnect) {
    client.account.screen = Screen_::Playing;
    client.conn.ws = std::make_shared<plat::WebSocket>();
    client.conn.lastRecvAt = Now();
    // The usual limit is 6 s and the comparison is strict: silence of 6 s passes, 6.05 s does not.
    Advance(6);
    client.KeepAlive();  // exactly the limit is not yet silence
    EXPECT_EQ(client.conn.reconnectAt, -1);
    Advance(0.05);
    client.KeepAlive();
    EXPECT_FLOAT_EQ(client.conn.reconnectAt, Now() + 0.2f);
    EXPECT_EQ(client.status.log.back(), "Связь потеряна, переподключаюсь… (попытка 1)");

    // While the plan waits nothing else happens; when it is due a new connection replaces the old.
    const auto old = client.conn.ws;
    // The plan is due 0.2 s after it was made. At 0.1 s KeepAlive leaves the socket alone; at 0.21
    // s it carries the plan out and sets reconnectAt back to -1.
    Advance(0.1);
    client.KeepAlive();
    EXPECT_EQ(client.conn.ws, old);
    Advance(0.11);
    client.KeepAlive();
    EXPECT_EQ(client.conn.reconnectAt, -1);
    ASSERT_TRUE(client.conn.ws);
    // `old` still holds the former socket, so its address cannot be reused and differing pointers
    // do prove a new object.
    EXPECT_NE(client.conn.ws, old);
    // The silence is counted afresh from the new attempt; with the old time kept, the new
    // connection would be judged stale at once.
    EXPECT_EQ(client.conn.lastRecvAt, Now());
    EXPECT_EQ(Count("Подключаюсь к: 127.0.0.1:1"), 1u);
}

TEST_F(Connection, FocusShortensTheWatchAndReconnectsWithoutAConnection) {
    client.account.screen = Screen_::Playing;
    // Five seconds of silence are under the usual limit but are forgotten on focus: the shortened
    // limit runs from the moment focus returns.
    client.conn.lastRecvAt = Now() - 5;
    client.OnFocusGained();
    EXPECT_EQ(client.conn.staleLimit, SeaClient::StaleAfterFocus);
    EXPECT_EQ(client.conn.lastRecvAt, Now());
    EXPECT_FLOAT_EQ(client.conn.reconnectAt, Now() + 0.2f);

    // The fresh state also restores the usual limit and drops any plan. The screen is still
    // Playing, so closedByUser alone is what holds the reconnect back.
    client.conn = ConnectionState{};
    client.conn.closedByUser = true;  // signed out: focus does nothing
    client.OnFocusGained();
    EXPECT_EQ(client.conn.staleLimit, SeaClient::StaleSeconds);
    EXPECT_EQ(client.conn.reconnectAt, -1);
}

// ---- ping and pong ----------------------------------------------------------------------------------------

TEST_F(Connection, PingEveryTwoSecondsOrAtOnceWhenAsked) {
    client.MaybePing(false);
    ASSERT_EQ(sent.size(), 1u);
    const uint32_t stamp = client.conn.pingStamp;
    // The stamp is the clock in whole milliseconds, 100000 at 100 s. It travels low byte first
    // after opcode 3, here as A0 86 01 00.
    EXPECT_EQ(stamp, static_cast<uint32_t>(Now() * 1000.0f));
    EXPECT_EQ(sent[0].bytes, (std::vector<uint8_t>{3, uint8_t(stamp), uint8_t(stamp >> 8),
                                                   uint8_t(stamp >> 16), uint8_t(stamp >> 24)}));
    EXPECT_EQ(sent[0].what, "отклик");
    Advance(1.9);
    client.MaybePing(false);
    EXPECT_EQ(sent.size(), 1u);
    client.MaybePing(true);
    EXPECT_EQ(sent.size(), 2u);
    Advance(1.9);
    // This is 3.8 s after the first ping but 1.9 s after the forced one, so a timer that ignored
    // forced pings would send here.
    client.MaybePing(false);
    EXPECT_EQ(sent.size(), 2u);  // counted from the forced one
    Advance(0.1);
    client.MaybePing(false);
    EXPECT_EQ(sent.size(), 3u);
}

TEST_F(Connection, PongMeasuresTheRoundTripOfTheLastPingOnly) {
    Advance(0.0625);  // 100.0625 s: × 1000 is exact in single precision
    const struct {
        uint32_t stamp;
        uint32_t lastPing;
        int pingMs;
    } cases[] = {
        {100050, 100050, 12},  // 12.5 → 12 (halves to even)
        {100049, 100049, 14},  // 13.5 → 14
        {100062, 100062, 0},   // 0.5 → 0
        {100000, 100001, -1},  // an older ping's pong: unchanged
    };
    for (const auto& c : cases) {
        // -1 is a value that no matching pong yields, so it shows whether ReadPong wrote a result.
        client.conn.pingMs = -1;
        client.conn.pingStamp = c.lastPing;
        PacketWriter w(7);
        w.U32(c.stamp);
        // Reading starts past the opcode byte. The four stamp bytes are consumed even when the
        // stamp is not the last ping's, so the position ends at 5 in all the cases.
        size_t at = 1;
        client.ReadPong(w.packet(), at);
        EXPECT_EQ(at, 5u);
        EXPECT_EQ(client.conn.pingMs, c.pingMs) << c.stamp;
    }
}

TEST_F(Connection, PongIsDispatchedByOpcode7) {
    client.conn.pingStamp = 99900;
    // Low byte first this is 0x0001863C, or 99900. The clock stands at 100000 ms, hence a round
    // trip of 100 ms.
    const uint8_t pong[] = {7, 0x3C, 0x86, 0x01, 0x00};  // 99900
    client.OnPacket(Packet(pong, sizeof pong));
    EXPECT_EQ(client.conn.pingMs, 100);
    // Two bytes cannot fill the four-byte stamp: the packet is logged with its opcode and length,
    // and the earlier measurement stays.
    const uint8_t shortPong[] = {7, 1, 2};
    client.OnPacket(Packet(shortPong, sizeof shortPong));
    EXPECT_TRUE(Logged("Не разобрал пакет: опкод 7, длина 3."));
    EXPECT_EQ(client.conn.pingMs, 100);
}

// ---- the send path ----------------------------------------------------------------------------------------

TEST_F(Connection, SendWithoutAConnectionWarnsAtMostOncePerSecond) {
    const uint8_t b[] = {5};
    client.Send(Packet(b, 1), "швартовка");
    client.Send(Packet(b, 1), "швартовка");
    Advance(0.99);
    // The limit is shared by all packets: a different label 0.99 s after the warning is still
    // silent, and at 1.01 s the next failure is reported.
    client.Send(Packet(b, 1), "отклик");
    EXPECT_EQ(Count("не ушёл"), 1u);
    EXPECT_TRUE(Logged("Пакет «швартовка» не ушёл: соединение не создано"));
    Advance(0.02);
    client.Send(Packet(b, 1), "отклик");
    EXPECT_TRUE(Logged("Пакет «отклик» не ушёл: соединение не создано"));
    EXPECT_EQ(sent.size(), 4u);  // the tap sees every packet, sent or not
}

TEST_F(Connection, SendNamesTheStateOfAConnectionThatIsNotOpen) {
    // A socket object that exists but is not open gives another reason in the warning than a
    // missing one does.
    client.conn.ws = std::make_shared<plat::WebSocket>();  // never connected: closed
    const uint8_t b[] = {3, 0, 0, 0, 0};
    client.Send(Packet(b, 5), "отклик");
    EXPECT_TRUE(Logged("Пакет «отклик» не ушёл: соединение закрыто"));
}

// ---- the URL ----------------------------------------------------------------------------------------------

TEST(GameUrl, TokenIsPercentEncodedOnlyWhereItMustBe) {
    const struct {
        const char* token;
        const char* encoded;
    } cases[] = {
        {"abcXYZ019-._~", "abcXYZ019-._~"},  // URL-safe: unchanged
        {"a+b/c=", "a%2Bb%2Fc%3D"},          // standard base64
        {"x&v=2", "x%26v%3D2"},              // cannot add a parameter
        {"a b?#%", "a%20b%3F%23%25"},
        {"пир", "%D0%BF%D0%B8%D1%80"},  // UTF-8 bytes
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(SeaClient::PercentEncode(c.token), c.encoded) << c.token;

    // A plain client is enough here, since GameUrl builds a string from the configured host and
    // the token and opens nothing.
    SeaClient client;
    client.config.host = "sea.example:8443";
    EXPECT_EQ(client.GameUrl("a+b"), "wss://sea.example:8443/ws?t=a%2Bb&v=1");
}

TEST_F(Connection, ConnectLogsTheHostOnlyAndResetsTheWatch) {
    // Starts from a signed-out client with a shortened watch, so the checks show that Connect
    // itself clears both.
    client.conn.closedByUser = true;
    client.conn.staleLimit = SeaClient::StaleAfterFocus;
    client.Connect("s3cr3t+tok");
    EXPECT_EQ(client.conn.sessionToken, "s3cr3t+tok");
    EXPECT_FALSE(client.conn.closedByUser);
    EXPECT_EQ(client.conn.staleLimit, SeaClient::StaleSeconds);
    EXPECT_EQ(client.conn.lastRecvAt, Now());
    ASSERT_TRUE(client.conn.ws);
    // Read straight after Connect, while the attempt is still under way, so the result does not
    // depend on how it ends.
    EXPECT_EQ(client.conn.ws->StateName(), "подключается");
    EXPECT_TRUE(Logged("Подключаюсь к: 127.0.0.1:1"));
    // The search uses the part of the token before its plus sign. Percent-encoding leaves that
    // part unchanged, so a logged URL would be caught as well as a raw token.
    for (const auto& line : Lines()) EXPECT_EQ(line.find("s3cr3t"), std::string::npos) << line;
}

}  // namespace
