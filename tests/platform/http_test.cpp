/*
 * Runs the HTTP client end to end against a local HTTPS server: a test posts a request, pumps
 * Http::Poll until the call is done, then compares the call's result with what the server
 * recorded. Http is used through static functions, so its CA file and its running calls are shared
 * by all tests in the process. A test therefore names the CA before it posts, and afterwards shuts
 * the client down and clears the CA. The first part covers replies, failures and limits; the
 * second covers which certificates and host names are accepted.
 */
#include "platform/http.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/https_server.h"

namespace {

using namespace std::chrono_literals;
using plat::Http;
using plat::HttpCall;
using plat::HttpRequest;

// Polls until the call completes or a generous deadline passes (a wait, not a speed check).
bool WaitDone(const std::shared_ptr<HttpCall>& call, std::chrono::milliseconds limit = 10s) {
    // A call that is already done returns at once without a poll. At the deadline the result is
    // false, and the callers' ASSERT_TRUE then stops the test before it reads an unfinished call.
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!call->done() && std::chrono::steady_clock::now() < deadline) {
        Http::Poll();
        std::this_thread::sleep_for(2ms);
    }
    return call->done();
}

// The default timeout of 0 sets no overall time limit; the low-speed limit still applies.
HttpRequest JsonPost(const std::string& url, const std::string& body, double timeout = 0) {
    HttpRequest r;
    r.url = url;
    r.body = body;
    r.headers = {{"Content-Type", "application/json"}};
    r.timeoutSeconds = timeout;
    return r;
}

class HttpTest : public ::testing::Test {
  protected:
    // The server is a member, so it is built before SetUp runs and its CA file can be named here.
    void SetUp() override { Http::SetCaFile(server.CaFile()); }
    void TearDown() override {
        // TearDown runs before the server member is destroyed, so calls left over from a failed
        // test are ended while their server still exists.
        Http::Shutdown();
        Http::SetCaFile("");
    }
    test::HttpsServer server;
};

TEST_F(HttpTest, PostDeliversBodyAndHeadersAndReturnsReply) {
    server.On("/api/login", [](const test::Request&) {
        return test::Response{200, R"({"ok":true,"token":"t1"})"};
    });
    // In a raw string the backslashes are literal, so the body holds JSON escapes as well as
    // multi-byte UTF-8. The server must receive exactly these bytes, with nothing escaped again or
    // converted.
    const std::string body = R"({"login":"капитан \"Ё\"","password":"a\\b"})";
    auto req = JsonPost(server.Url("/api/login"), body);
    req.headers.emplace_back("X-Probe", "42");
    auto call = Http::Post(req);
    // The call counts as running as soon as Post returns, before the first Poll, and stops
    // counting once it is done even though the test still holds it.
    EXPECT_EQ(Http::Running(), 1);
    ASSERT_TRUE(WaitDone(call));

    EXPECT_TRUE(call->succeeded());
    EXPECT_EQ(call->status(), 200);
    EXPECT_EQ(call->body(), R"({"ok":true,"token":"t1"})");
    EXPECT_EQ(call->error(), "");
    EXPECT_EQ(Http::Running(), 0);

    auto seen = server.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/api/login");
    EXPECT_EQ(seen[0].body, body);
    EXPECT_EQ(seen[0].Header("Content-Type"), "application/json");
    EXPECT_EQ(seen[0].Header("X-Probe"), "42");
    // A client that sends Expect: 100-continue may hold its body back until the server answers;
    // this check rules that wait out.
    EXPECT_EQ(seen[0].Header("Expect"), "");
}

TEST_F(HttpTest, ErrorStatusKeepsBodyAndFails) {
    server.On("/api/login", [](const test::Request&) {
        return test::Response{401, R"({"ok":false,"error":"Неверный пароль"})"};
    });
    auto call = Http::Post(JsonPost(server.Url("/api/login"), "{}"));
    ASSERT_TRUE(WaitDone(call));
    EXPECT_FALSE(call->succeeded());
    EXPECT_EQ(call->status(), 401);
    // An HTTP error still delivers its body, so a caller can read the server's own message.
    // Failures without a usable reply leave the body empty.
    EXPECT_EQ(call->body(), R"({"ok":false,"error":"Неверный пароль"})");
    // rfind with position 0 can match only at the start, so this is a prefix check: the error text
    // begins with the status line and may go on freely.
    EXPECT_EQ(call->error().rfind("HTTP/1.1 401", 0), 0u) << call->error();
}

TEST_F(HttpTest, OversizedReplyIsCutOff) {
    server.On("/api/login", [](const test::Request&) {
        // 5u << 20 is 5,242,880 bytes, above the 4 MiB (4,194,304 bytes) named in the error text.
        // The part received before the cut-off must not show up in body().
        return test::Response{200, std::string(5u << 20, 'x')};
    });
    auto call = Http::Post(JsonPost(server.Url("/api/login"), "{}"));
    ASSERT_TRUE(WaitDone(call));
    EXPECT_FALSE(call->succeeded());
    EXPECT_TRUE(call->body().empty());
    EXPECT_NE(call->error().find("ответ сервера больше 4 МиБ"), std::string::npos) << call->error();
}

TEST_F(HttpTest, RedirectIsNotFollowed) {
    server.On("/a", [this](const test::Request&) {
        test::Response r{302, ""};
        r.headers.emplace_back("Location", server.Url("/b"));
        return r;
    });
    server.On("/b", [](const test::Request&) { return test::Response{200, "b"}; });
    auto call = Http::Post(JsonPost(server.Url("/a"), "{}"));
    ASSERT_TRUE(WaitDone(call));
    EXPECT_EQ(call->status(), 302);
    // Following the redirect would have made this 2, as /b is served too.
    EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_F(HttpTest, ConcurrentCallsGetTheirOwnReplies) {
    server.On("/slow", [](const test::Request& r) {
        test::Response res{200, "slow:" + r.body};
        // The delay keeps the first call open while the second is posted and answered, so replies
        // can arrive in the opposite order to the posts.
        res.delay = 300ms;
        return res;
    });
    server.On("/fast", [](const test::Request& r) { return test::Response{200, "fast:" + r.body}; });
    auto slow = Http::Post(JsonPost(server.Url("/slow"), "1"));
    auto fast = Http::Post(JsonPost(server.Url("/fast"), "2"));
    EXPECT_EQ(Http::Running(), 2);
    ASSERT_TRUE(WaitDone(fast));
    ASSERT_TRUE(WaitDone(slow));
    // The prefix comes from the path's handler and the digit from the request body, so a mix-up of
    // either the connection or the buffers would change the text.
    EXPECT_EQ(slow->body(), "slow:1");
    EXPECT_EQ(fast->body(), "fast:2");
}

TEST_F(HttpTest, RefusedConnectionFailsWithText) {
    // The URL is taken while the server is still up; after Stop the same address has no listener.
    const std::string url = server.Url("/api/login");
    server.Stop();
    auto call = Http::Post(JsonPost(url, "{}"));
    ASSERT_TRUE(WaitDone(call));
    EXPECT_FALSE(call->succeeded());
    // Status 0 means that no HTTP response arrived, which tells this failure from an error status
    // such as 401.
    EXPECT_EQ(call->status(), 0);
    EXPECT_EQ(call->body(), "");
    EXPECT_FALSE(call->error().empty());
}

TEST_F(HttpTest, TimeoutFailsWithoutBody) {
    server.On("/api/reset/request", [](const test::Request&) {
        test::Response r{200, R"({"ok":true})"};
        // The reply would come after 3 s, well inside WaitDone's 10 s. An ignored 0.2 s timeout
        // would thus show as a success below, not as a stuck wait.
        r.delay = 3s;
        return r;
    });
    auto call = Http::Post(JsonPost(server.Url("/api/reset/request"), "{}", 0.2));
    ASSERT_TRUE(WaitDone(call));
    EXPECT_FALSE(call->succeeded());
    EXPECT_EQ(call->body(), "");
    EXPECT_FALSE(call->error().empty());
}

// Without a timeout, a server that takes the request and sends nothing is still given up on: the
// low-speed limit every request carries ends it.
TEST_F(HttpTest, SilentServerIsGivenUpByTheLowSpeedLimit) {
    server.On("/api/login", [](const test::Request&) {
        test::Response r{200, R"({"ok":true})"};
        // 8 s is longer than the 1 s low-speed window but shorter than WaitDone's 10 s, so a limit
        // that does not act lets the reply through and fails the succeeded() check.
        r.delay = 8s;
        return r;
    });
    auto req = JsonPost(server.Url("/api/login"), "{}", 0);
    req.lowSpeedSeconds = 1;
    auto call = Http::Post(req);
    ASSERT_TRUE(WaitDone(call));
    EXPECT_FALSE(call->succeeded()) << "the reply came: the limit never ended the request";
    EXPECT_EQ(call->body(), "");
    EXPECT_FALSE(call->error().empty());
}

TEST_F(HttpTest, ShutdownAbortsRunningCallsAndClientStaysUsable) {
    server.On("/hang", [](const test::Request&) {
        test::Response r{200, "late"};
        r.delay = 5s;
        return r;
    });
    server.On("/ok", [](const test::Request&) { return test::Response{200, "ok"}; });
    auto call = Http::Post(JsonPost(server.Url("/hang"), "{}"));
    // Gives the request up to 20 rounds of about 5 ms to reach the handler, so that Shutdown
    // normally meets a call that is waiting for its reply.
    for (int i = 0; i < 20 && server.RequestCount() == 0; ++i) {
        Http::Poll();
        std::this_thread::sleep_for(5ms);
    }
    Http::Shutdown();
    // No Poll runs between Shutdown and these checks: Shutdown itself must complete the call and
    // give it an error text.
    EXPECT_TRUE(call->done());
    EXPECT_FALSE(call->succeeded());
    EXPECT_FALSE(call->error().empty());
    EXPECT_EQ(Http::Running(), 0);

    // Nothing is set up again here. The CA file from SetUp has to outlast Shutdown, or this HTTPS
    // request would be refused.
    auto again = Http::Post(JsonPost(server.Url("/ok"), "{}"));
    ASSERT_TRUE(WaitDone(again));
    EXPECT_EQ(again->body(), "ok");
}

TEST_F(HttpTest, OnlyHttpsUrlsAreFetched) {
    // Host and port are those of the live server, so only the scheme can be the reason for the
    // refusal.
    auto call =
        Http::Post(JsonPost("http://127.0.0.1:" + std::to_string(server.Port()) + "/api/login", "{}"));
    ASSERT_TRUE(WaitDone(call));
    EXPECT_FALSE(call->succeeded());
    EXPECT_FALSE(call->error().empty());
    EXPECT_EQ(server.RequestCount(), 0u);
}

// Trust: which certificates the client accepts.
struct TrustCase {
    const char* name;
    test::CertNames certNames;
    // False leaves the CA path empty, so the server's CA is not made known to the client.
    bool trustCa;
    const char* host;  // what the URL names
    bool accepted;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TrustCase. Failures then print the case name instead of raw bytes.
void PrintTo(const TrustCase& c, std::ostream* os) {
    *os << c.name;
}

// Has no server member because the certificate depends on the parameter; the test body builds its
// own.
class HttpTrustTest : public ::testing::TestWithParam<TrustCase> {
  protected:
    void TearDown() override {
        Http::Shutdown();
        Http::SetCaFile("");
    }
};

TEST_P(HttpTrustTest, VerifiesChainAndHostName) {
    const auto& c = GetParam();
    test::HttpsServerOptions options;
    options.names = c.certNames;
    test::HttpsServer server(options);
    server.On("/api/login", [](const test::Request&) { return test::Response{200, R"({"ok":true})"}; });
    Http::SetCaFile(c.trustCa ? server.CaFile() : "");

    auto call = Http::Post(JsonPost(
        "https://" + std::string(c.host) + ":" + std::to_string(server.Port()) + "/api/login", "{}"));
    ASSERT_TRUE(WaitDone(call));
    EXPECT_EQ(call->succeeded(), c.accepted) << call->error();
    if (c.accepted) {
        EXPECT_EQ(call->body(), R"({"ok":true})");
        EXPECT_EQ(server.RequestCount(), 1u);
    } else {
        EXPECT_FALSE(call->error().empty());
        EXPECT_EQ(call->body(), "");
        EXPECT_EQ(server.RequestCount(), 0u);  // nothing was sent over the untrusted channel
    }
}

// The refused cases break one condition at a time. UnknownCa has matching names but no trusted CA;
// the two OtherHostName cases have a trusted CA but a certificate for other.example only, tried by
// address and by name.
INSTANTIATE_TEST_SUITE_P(
    Certificates, HttpTrustTest,
    ::testing::Values(
        TrustCase{"TrustedCaByIp", {"localhost", {"localhost"}, {"127.0.0.1"}}, true, "127.0.0.1", true},
        TrustCase{"TrustedCaByName", {"localhost", {"localhost"}, {"127.0.0.1"}}, true, "localhost", true},
        TrustCase{"UnknownCa", {"localhost", {"localhost"}, {"127.0.0.1"}}, false, "127.0.0.1", false},
        TrustCase{"OtherHostName", {"other.example", {"other.example"}, {}}, true, "127.0.0.1", false},
        TrustCase{"OtherHostNameByName", {"other.example", {"other.example"}, {}}, true, "localhost", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HttpCaFile, TrustsOnlyTheGivenCa) {
    test::HttpsServer mine, stranger;
    // Both servers answer alike, so the CA is the only thing that can make the results differ.
    for (auto* s : {&mine, &stranger})
        s->On("/x", [](const test::Request&) { return test::Response{200, "x"}; });
    Http::SetCaFile(mine.CaFile());
    auto ok = Http::Post(JsonPost(mine.Url("/x"), "{}"));
    auto refused = Http::Post(JsonPost(stranger.Url("/x"), "{}"));
    ASSERT_TRUE(WaitDone(ok));
    ASSERT_TRUE(WaitDone(refused));
    EXPECT_TRUE(ok->succeeded()) << ok->error();
    EXPECT_FALSE(refused->succeeded());
    EXPECT_EQ(stranger.RequestCount(), 0u);
    // There is no fixture here, so the shared client state is reset by hand.
    Http::Shutdown();
    Http::SetCaFile("");
}

TEST(HttpCaFile, UnreadableCaFileAddsNoTrust) {
    test::HttpsServer server;
    server.On("/x", [](const test::Request&) { return test::Response{200, "x"}; });
    // SetCaFile gives no sign of the bad path; the effect appears only when the call fails.
    Http::SetCaFile("/nonexistent/ca.pem");
    auto call = Http::Post(JsonPost(server.Url("/x"), "{}"));
    ASSERT_TRUE(WaitDone(call));
    EXPECT_FALSE(call->succeeded());
    Http::Shutdown();
    Http::SetCaFile("");
}

}  // namespace
