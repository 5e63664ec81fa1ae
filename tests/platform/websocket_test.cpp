// The WebSocket client against the loopback game server: events only inside PollAll, order both
// ways, close codes, certificate checks, and the bounds a hostile peer meets.
#include "platform/websocket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/app.h"
#include "support/game_server.h"

namespace {

using namespace std::chrono_literals;
using plat::WebSocket;

// What a socket raised, in order.
struct Events {
    std::vector<std::string> seen;  // "open", "error: …", "close 1000"
    std::vector<std::vector<uint8_t>> messages;
    bool closed = false;
    // -1 means no close event has arrived, so a test that reads the code too early cannot mistake
    // it for a real one.
    int closeCode = -1;

    // The handlers keep a raw pointer to this object, so it has to stay at its address for as long
    // as the socket may raise events.
    void Attach(WebSocket& ws) {
        ws.onOpen = [this] { seen.push_back("open"); };
        ws.onError = [this](const std::string& text) { seen.push_back("error: " + text); };
        ws.onClose = [this](int code) {
            seen.push_back("close " + std::to_string(code));
            closed = true;
            closeCode = code;
        };
        // The span only views the bytes, so they are copied out for checks made after the handler
        // returns.
        ws.onMessage = [this](std::span<const uint8_t> m) { messages.emplace_back(m.begin(), m.end()); };
    }
    bool Has(const std::string& prefix) const {
        for (const auto& s : seen)
            if (s.rfind(prefix, 0) == 0) return true;
        return false;
    }
};

// Polls until cond holds or a generous deadline passes (a wait, not a speed check).
bool PollFor(const std::function<bool()>& cond, std::chrono::milliseconds limit = 10s) {
    return WebSocket::PollUntil(cond, std::chrono::duration<double>(limit).count());
}

// Each test gets its own server, and the member is built before SetUp runs, so its CA file is
// ready to be trusted. The options are set through App rather than per socket; TearDown puts the
// defaults back so that the next test does not inherit this CA.
class WebSocketTest : public ::testing::Test {
  protected:
    void SetUp() override { Trust(server.CaFile()); }
    void TearDown() override { plat::App::SetOptions(plat::Options{}); }
    static void Trust(const std::string& caFile) {
        plat::Options o;
        o.caFile = caFile;
        plat::App::SetOptions(o);
    }
    std::string Url(const std::string& target = "/ws?t=abc&v=1") const {
        return "wss://" + server.Host() + target;
    }
    // A socket opened on the server, with its peer.
    std::shared_ptr<test::GamePeer> Open(WebSocket& ws, Events& ev) {
        ev.Attach(ws);
        ws.Connect(Url());
        // A close ends the wait too, so a failed connection does not use up the whole deadline.
        // The result can be null, and callers assert on it before using the peer.
        if (!PollFor([&] { return ws.IsOpen() || ev.closed; })) return nullptr;
        return server.WaitConnection(5s);
    }
    test::GameServer server;
};

TEST(WsUrl, Parts) {
    // Refused rows carry filler after the flag. Accepted rows pin the derived parts: with no port
    // the result is 443 and the Host header omits it; "?x=1" straight after the port becomes
    // "/?x=1"; a fragment is dropped; an IPv6 host loses its brackets, while the header keeps
    // them.
    const struct {
        const char* url;
        bool ok;
        const char* host;
        int port;
        const char* target;
        bool ip;
        const char* hostHeader;
    } cases[] = {
        {"wss://sea.example/ws?t=1&v=1", true, "sea.example", 443, "/ws?t=1&v=1", false, "sea.example"},
        {"WSS://sea.example:8443/ws", true, "sea.example", 8443, "/ws", false, "sea.example:8443"},
        {"wss://127.0.0.1:9000?x=1", true, "127.0.0.1", 9000, "/?x=1", true, "127.0.0.1:9000"},
        {"wss://[::1]:9000/a", true, "::1", 9000, "/a", true, "[::1]:9000"},
        {"wss://host", true, "host", 443, "/", false, "host"},
        {"wss://host/a#frag", true, "host", 443, "/a", false, "host"},
        {"ws://host/a", false, "", 0, "", false, ""},
        {"https://host/a", false, "", 0, "", false, ""},
        {"wss://", false, "", 0, "", false, ""},
        {"wss://user@host/a", false, "", 0, "", false, ""},
        {"wss://host:0/a", false, "", 0, "", false, ""},
        {"wss://host:65536/a", false, "", 0, "", false, ""},
        {"wss://host:/a", false, "", 0, "", false, ""},
        {"wss://::1/a", false, "", 0, "", false, ""},
        {"wss://[sea.example]/a", false, "", 0, "", false, ""},
        {"wss://host/a b", false, "", 0, "", false, ""},
        {"wss://host/a\r\nX: y", false, "", 0, "", false, ""},
    };
    for (const auto& c : cases) {
        plat::WsUrl u;
        ASSERT_EQ(plat::ParseWsUrl(c.url, u), c.ok) << c.url;
        // After a refusal the output fields are left unchecked, so callers should not rely on what
        // they hold.
        if (!c.ok) continue;
        EXPECT_EQ(u.host, c.host) << c.url;
        EXPECT_EQ(u.port, c.port) << c.url;
        EXPECT_EQ(u.target, c.target) << c.url;
        EXPECT_EQ(u.hostIsIp, c.ip) << c.url;
        EXPECT_EQ(u.hostHeader, c.hostHeader) << c.url;
    }
}

TEST_F(WebSocketTest, OpensAndCarriesMessagesInOrderBothWays) {
    WebSocket ws;
    Events ev;
    ev.Attach(ws);
    // The escaped plus must reach the server as "%2B", checked below through the peer's target.
    // Decoding it on the way would change the value, since a bare plus often reads as a space in a
    // query.
    ws.Connect(Url("/ws?t=a%2Bb&v=1"));
    EXPECT_EQ(ws.StateName(), "подключается");
    // Gives the connection time to progress without a poll; an event raised from outside PollAll
    // would show up in the next check.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(ev.seen.empty()) << "events are raised only inside PollAll";
    ASSERT_TRUE(PollFor([&] { return ws.IsOpen(); })) << ::testing::PrintToString(ev.seen);
    EXPECT_EQ(ws.StateName(), "открыто");
    auto peer = server.WaitConnection(5s);
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->Target(), "/ws?t=a%2Bb&v=1");

    for (uint8_t i = 0; i < 50; ++i) ws.Send({i, uint8_t(i * 3)});
    for (uint8_t i = 0; i < 50; ++i) {
        std::optional<std::vector<uint8_t>> got;
        // The short read sits inside the polled condition so the client keeps being polled while
        // the peer waits. The successful read takes the message off the peer, hence it is stored
        // in got rather than read again.
        ASSERT_TRUE(PollFor([&] { return (got = peer->Read(1ms)).has_value(); })) << int(i);
        EXPECT_EQ(*got, (std::vector<uint8_t>{i, uint8_t(i * 3)}));
    }
    for (uint8_t i = 0; i < 50; ++i) peer->Send({7, i});
    ASSERT_TRUE(PollFor([&] { return ev.messages.size() == 50; }));
    for (uint8_t i = 0; i < 50; ++i) EXPECT_EQ(ev.messages[i], (std::vector<uint8_t>{7, i}));
    // A single entry also proves that neither an error nor a close slipped in during the exchange.
    EXPECT_EQ(ev.seen, (std::vector<std::string>{"open"}));
}

TEST_F(WebSocketTest, ServerCloseCodeReachesTheCloseEvent) {
    // 4001 and 4002 lie in the range the protocol leaves to applications; the account tests expect
    // them for a bad token and a wrong protocol version. 1000 is a normal close and 1011 a server
    // error, yet even 1011 arrives without an error event.
    for (uint16_t code : {uint16_t(4001), uint16_t(4002), uint16_t(1000), uint16_t(1011)}) {
        WebSocket ws;
        Events ev;
        auto peer = Open(ws, ev);
        ASSERT_TRUE(peer) << code;
        peer->Close(code);
        ASSERT_TRUE(PollFor([&] { return ev.closed; })) << code;
        EXPECT_EQ(ev.seen, (std::vector<std::string>{"open", "close " + std::to_string(code)}));
        EXPECT_TRUE(ws.IsClosed());
        EXPECT_EQ(ws.StateName(), "закрыто");
    }
}

TEST_F(WebSocketTest, ClientCloseIsAHandshakeTheServerSees) {
    WebSocket ws;
    Events ev;
    auto peer = Open(ws, ev);
    ASSERT_TRUE(peer);
    ws.Close(1000);
    // Close only starts the handshake: the state stays at closing until later polls complete it.
    EXPECT_EQ(ws.StateName(), "закрывается");
    ASSERT_TRUE(PollFor([&] { return ws.IsClosed(); }));
    EXPECT_EQ(ev.closeCode, 1000);
    EXPECT_FALSE(ev.Has("error"));
    EXPECT_TRUE(ws.CloseFailure().empty());
    EXPECT_EQ(peer->WaitClosed(5s), 1000);
}

// 1006 is reserved for a connection that ended without a close frame and is not sent on the wire,
// so here the client supplies it itself.
TEST_F(WebSocketTest, LostConnectionsAreAnErrorThenClose1006) {
    const struct {
        const char* name;
        test::Handshake mode;
        bool dropAfterOpen;
        const char* error;
    } cases[] = {
        {"refused upgrade", test::Handshake::RefuseUpgrade, false, "error: WebSocket не открылся"},
        {"closed mid-handshake", test::Handshake::CloseMidHandshake, false, "error: WebSocket не открылся"},
        {"dropped after open", test::Handshake::Accept, true, "error: связь оборвалась"},
    };
    for (const auto& c : cases) {
        // The mode has to be scripted before Connect, as it decides how the server treats the
        // coming connection.
        server.Script({c.mode});
        WebSocket ws;
        Events ev;
        ev.Attach(ws);
        ws.Connect(Url());
        if (c.dropAfterOpen) {
            ASSERT_TRUE(PollFor([&] { return ws.IsOpen(); })) << c.name;
            auto peer = server.WaitConnection(5s);
            ASSERT_TRUE(peer) << c.name;
            peer->Drop();
        }
        ASSERT_TRUE(PollFor([&] { return ev.closed; })) << c.name;
        ASSERT_GE(ev.seen.size(), 2u) << c.name;
        // The error must come right before the close. For the dropped case seen is open, error,
        // close, so index 3 - 2 = 1 is the error. Only the prefix is compared, leaving room for
        // detail after it.
        EXPECT_EQ(ev.seen[ev.seen.size() - 2].rfind(c.error, 0), 0u)
            << c.name << ": " << ev.seen[ev.seen.size() - 2];
        EXPECT_EQ(ev.seen.back(), "close 1006") << c.name;
        EXPECT_EQ(ev.Has("open"), c.dropAfterOpen) << c.name;
        // The query carries the sign-in token, so it must not leak into texts that may be shown or
        // logged.
        for (const auto& s : ev.seen) EXPECT_EQ(s.find("t=abc"), std::string::npos) << s;
    }
}

TEST_F(WebSocketTest, CertificateMustMatchTheHostAndBeTrusted) {
    test::GameServerOptions other;
    other.names.commonName = "other.example";
    other.names.dnsNames = {"other.example"};
    // Addresses are cleared as well, so the certificate cannot match through an IP entry instead
    // of a name.
    other.names.ips = {};
    test::GameServer wrongName(other);
    test::GameServer untrusted;  // signed by a CA the client was not told about
    const struct {
        const char* name;
        test::GameServer& srv;
    } cases[] = {{"name", wrongName}, {"issuer", untrusted}};
    for (const auto& c : cases) {
        // Each case breaks one thing. For "name" the server's own CA is trusted, leaving only the
        // name wrong; for "issuer" the fixture's CA is trusted, which did not sign that server's
        // certificate.
        Trust(c.name == std::string("name") ? wrongName.CaFile() : server.CaFile());
        WebSocket ws;
        Events ev;
        ev.Attach(ws);
        ws.Connect("wss://" + c.srv.Host() + "/ws");
        ASSERT_TRUE(PollFor([&] { return ev.closed; })) << c.name;
        EXPECT_FALSE(ev.Has("open")) << c.name;
        EXPECT_TRUE(ev.Has("error: TLS не согласован")) << c.name << ::testing::PrintToString(ev.seen);
        EXPECT_EQ(ev.closeCode, 1006);
        // The refusal comes during TLS, before the HTTP upgrade, so the request line with its
        // query is not sent to an unverified server.
        EXPECT_EQ(c.srv.UpgradeRequests(), 0u) << c.name;
    }
}

TEST_F(WebSocketTest, MessageSizeIsBounded) {
    WebSocket::Limits limits;
    limits.maxMessageBytes = 64 * 1024;
    WebSocket ws(limits);
    Events ev;
    ev.Attach(ws);
    ws.Connect(Url());
    ASSERT_TRUE(PollFor([&] { return ws.IsOpen(); }));
    auto peer = server.WaitConnection(5s);
    ASSERT_TRUE(peer);
    peer->Send(std::vector<uint8_t>(limits.maxMessageBytes, 9));  // exactly the limit: fine
    ASSERT_TRUE(PollFor([&] { return ev.messages.size() == 1; }));
    EXPECT_EQ(ev.messages[0].size(), limits.maxMessageBytes);
    // One byte over, 65537, must fail the connection with 1009, the protocol's code for a message
    // too big, and nothing of the message may be delivered.
    peer->Send(std::vector<uint8_t>(limits.maxMessageBytes + 1, 9));
    ASSERT_TRUE(PollFor([&] { return ev.closed; }));
    EXPECT_EQ(ev.messages.size(), 1u);
    EXPECT_TRUE(ev.Has("error: сообщение больше 65536 байт")) << ::testing::PrintToString(ev.seen);
    EXPECT_EQ(ev.closeCode, 1009);
}

TEST_F(WebSocketTest, DefaultLimitIsOneMebibyte) {
    EXPECT_EQ(WebSocket::Limits{}.maxMessageBytes, 1u << 20);
    EXPECT_EQ(WebSocket::Limits{}.connectTimeoutSeconds, 10);
}

TEST_F(WebSocketTest, ConnectIsBoundedWhenTlsIsNeverAnswered) {
    server.Script({test::Handshake::NoTls});
    WebSocket::Limits limits;
    // Well below PollFor's ten seconds; the default connect limit is also ten, and the two would
    // race.
    limits.connectTimeoutSeconds = 0.3;
    WebSocket ws(limits);
    Events ev;
    ev.Attach(ws);
    ws.Connect(Url());
    ASSERT_TRUE(PollFor([&] { return ev.closed; }));
    EXPECT_EQ(ev.seen,
              (std::vector<std::string>{"error: подключение не завершилось за 0.3 с", "close 1006"}));
    // Exactly one TCP connection shows that the server was reached and that the client did not
    // retry after the timeout.
    EXPECT_EQ(server.TcpConnections(), 1u);
}

TEST_F(WebSocketTest, SendsOnlyWhileOpen) {
    // With TLS unanswered the socket stays in the connecting state, so the first Send cannot race
    // with an open.
    server.Script({test::Handshake::NoTls});
    WebSocket ws;
    Events ev;
    ev.Attach(ws);
    ws.Connect(Url());
    std::string why;
    ws.Send({1}, [&](const std::string& e) { why = e; });
    // Checked with no poll in between: a refused Send reports through its callback before
    // returning, unlike the socket's events.
    EXPECT_EQ(why, "соединение подключается");
    ws.Close(1000);  // still connecting: dropped at once
    ASSERT_TRUE(PollFor([&] { return ev.closed; }));
    // Closing before the open is the caller's own choice, so it gives the requested code with no
    // error and no 1006.
    EXPECT_EQ(ev.seen, (std::vector<std::string>{"close 1000"}));
    ws.Send({1}, [&](const std::string& e) { why = e; });
    EXPECT_EQ(why, "соединение закрыто");
}

TEST_F(WebSocketTest, BadUrlFailsThroughTheEvents) {
    WebSocket ws;
    Events ev;
    ev.Attach(ws);
    // Port 99999 is above 65535, so the address fails to parse. Connect itself reports nothing;
    // the failure waits for a poll like any other, and its text does not repeat the URL with its
    // token.
    ws.Connect("wss://host:99999/ws?t=secret");
    EXPECT_TRUE(ev.seen.empty());
    ASSERT_TRUE(PollFor([&] { return ev.closed; }));
    EXPECT_EQ(ev.seen, (std::vector<std::string>{"error: неверный адрес соединения", "close 1006"}));
}

TEST_F(WebSocketTest, ADestroyedSocketRaisesNothing) {
    // Declared outside the block so it outlives the socket, and a late handler call would be
    // recorded rather than write to a dead object.
    Events ev;
    std::shared_ptr<test::GamePeer> peer;
    {
        WebSocket ws;
        peer = Open(ws, ev);
        ASSERT_TRUE(peer);
        peer->Send({1, 2, 3});
        ws.Send({4}, [&](const std::string&) { ev.seen.push_back("send failed"); });
    }  // gone with a message on its way in and one on its way out
    EXPECT_TRUE(peer->WaitClosed(5s).has_value());
    // The condition is never true, so this polls for the full 0.1 s and gives any leftover event
    // the chance to appear.
    WebSocket::PollUntil([] { return false; }, 0.1);
    EXPECT_EQ(ev.seen, (std::vector<std::string>{"open"}));
}

}  // namespace
