// The account service against hostile callers: signing out and resetting end the open game
// connections, guesses are limited per login and per address, the hashing queue is bounded, a reset
// request cannot void a live code, and a refused sign-in does not log what was typed.
#include <sqlite3.h>

#include <spdlog/sinks/ostream_sink.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <regex>
#include <thread>

#include "server/accounts.h"
#include "server/database.h"
#include "server/rate_limit.h"
#include "server/shell_fixture.h"

namespace {

using stest::ShellTest;
using namespace std::chrono_literals;

// Every reset code the log holds for a login, oldest first.
std::vector<std::string> CodesIn(const std::string& log, const std::string& login) {
    std::vector<std::string> codes;
    const std::regex code("password reset code for \"" + login + "\"[^:]*: ([A-Z0-9]{10})");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), code); it != std::sregex_iterator(); ++it)
        codes.push_back((*it)[1]);
    return codes;
}

TEST_F(ShellTest, LogoutAndResetCloseTheOpenGameConnectionsWith4001) {
    const auto reg = Register("owner", "owner-pass", "Владелец", "o@example.org");
    const std::string phone = reg["token"];
    const std::string laptop = Login("owner", "owner-pass")["token"];
    const std::string other = Register("other", "other-pass", "Сосед", "n@example.org")["token"];
    auto bystander = Game(other);
    ASSERT_TRUE(bystander->Read());

    // Signing out one device ends the connection opened with that token.
    auto ws = Game(phone);
    ASSERT_TRUE(ws->Read());
    EXPECT_EQ(Body(Api("/api/logout", {{"token", phone}})), (nlohmann::json{{"ok", true}}));
    EXPECT_EQ(ws->WaitClose(), 4001);
    EXPECT_NE(LogText().find("the token was revoked"), std::string::npos) << LogText();

    // The other device's token still opens the game; a reset then ends that connection too.
    ws = Game(laptop);
    ASSERT_TRUE(ws->Read());
    ASSERT_EQ(Body(Api("/api/reset/request", {{"login", "Владелец"}}))["ok"], true);
    const auto codes = CodesIn(LogText(), "owner");
    ASSERT_EQ(codes.size(), 1u) << LogText();
    ASSERT_EQ(Body(Api("/api/reset/confirm", {{"code", codes[0]}, {"password", "fresh-pass"}}))["ok"], true);
    EXPECT_EQ(ws->WaitClose(), 4001);
    EXPECT_EQ(Game(laptop)->WaitClose(), 4001);

    // Another captain sails on.
    bystander->Send({5, 5});
    std::optional<std::vector<uint8_t>> got;
    while ((got = bystander->Read()) && *got != std::vector<uint8_t>{5, 5}) {
    }
    EXPECT_EQ(got, (std::vector<uint8_t>{5, 5}));
}

TEST_F(ShellTest, ARefusedSignInLogsNeitherTheTypedLoginNorThePassword) {
    ASSERT_EQ(Register("mate", "mate-password", "Помощник", "m@example.org")["ok"], true);
    // A password typed into the login field, then a wrong password for a real login.
    EXPECT_EQ(Login("Hunter2-Secret!", "whatever1")["ok"], false);
    EXPECT_EQ(Login("MATE", "Other-Secret-9")["ok"], false);
    const std::string log = LogText();
    for (const char* secret : {"Hunter2-Secret!", "nter2", "Other-Secret-9", "whatever1"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << "\n" << log;
    EXPECT_NE(log.find("sign-in refused: no such login \"Hu…\" (15 characters)"), std::string::npos) << log;
    EXPECT_NE(log.find("sign-in refused: a wrong password for \"mate\""), std::string::npos) << log;
}

TEST_F(ShellTest, AFloodOfResetRequestsDoesNotVoidTheLiveCode) {
    auto config = stest::TestConfig(data.str());
    config.apiBurst = 100;  // the address budget is not what this is about
    Boot(config);
    ASSERT_EQ(Register("boatswain", "bosun-pass", "Боцман", "b@example.org")["ok"], true);
    ASSERT_EQ(Body(Api("/api/reset/request", {{"login", "Боцман"}}))["ok"], true);
    const auto first = CodesIn(LogText(), "boatswain");
    ASSERT_EQ(first.size(), 1u);
    // Anyone may ask again by the public captain name; a bounded burst from one address.
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(Body(Api("/api/reset/request", {{"login", "Боцман"}})),
                  (nlohmann::json{{"ok", true}, {"via", "admin"}}));
    const auto codes = CodesIn(LogText(), "boatswain");
    EXPECT_LE(codes.size(), 3u);  // a few live at once, no more
    EXPECT_NE(LogText().find("codes are live already"), std::string::npos);
    // The administrator's code works, once.
    EXPECT_EQ(Body(Api("/api/reset/confirm", {{"code", first[0]}, {"password", "new-bosun-pass"}}))["ok"],
              true);
    EXPECT_EQ(Body(Api("/api/reset/confirm", {{"code", first[0]}, {"password", "third-pass"}}))["ok"], false);
    // The password is changed: the other codes of that account are void too.
    for (const auto& c : codes)
        EXPECT_EQ(Body(Api("/api/reset/confirm", {{"code", c}, {"password", "third-pass"}}))["ok"], false);
    EXPECT_EQ(Login("boatswain", "new-bosun-pass")["ok"], true);
}

// With one hashing thread and one place in the queue, a third request while two wait is told
// the server is busy at once.
TEST_F(ShellTest, AFullHashingQueueAnswersBusy) {
    auto config = stest::TestConfig(data.str());
    config.hashThreads = 1;
    config.maxHashWaiting = 1;
    Boot(config);
    const std::string token = Register("first", "first-pass", "Первый", "f@example.org")["token"];
    // Hold the database so that account requests stop inside their work (a writer waits for it).
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(srv->DatabaseFile().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    auto waitFor = [&](int jobs) {
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (srv->HashJobs() < jobs && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(1ms);
        return srv->HashJobs() >= jobs;
    };
    auto a = std::async(std::launch::async,
                        [&] { return Register("second", "second-pass", "Второй", "s@example.org"); });
    ASSERT_TRUE(waitFor(1));
    auto b = std::async(std::launch::async,
                        [&] { return Register("third", "third-pass", "Третий", "t@example.org"); });
    ASSERT_TRUE(waitFor(2));
    int status = 0;
    const auto busy = Login("first", "first-pass", &status);
    // A sign-out still waits its turn rather than being turned away.
    auto out = std::async(std::launch::async, [&] { return Api("/api/logout", {{"token", token}}); });
    const bool outQueued = waitFor(3);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(status, 503);
    EXPECT_EQ(busy, (nlohmann::json{{"ok", false}, {"error", "Сервер занят, попробуйте через минуту."}}));
    EXPECT_TRUE(outQueued);
    EXPECT_EQ(out.get().status, 200);
    EXPECT_EQ(Game(token)->WaitClose(), 4001);
    EXPECT_EQ(a.get()["ok"], true);
    EXPECT_EQ(b.get()["ok"], true);
    EXPECT_EQ(Login("first", "first-pass")["ok"], true);  // served again once the queue drains
}

// The load tool's hostile checks against the real shell: a burst of wrong sign-ins from many loopback
// addresses with a short hashing queue, and a flood of reset requests for one public name.
TEST_F(ShellTest, TheLoadToolsWrongBurstAndResetFloodLeaveTheOwnerIn) {
    auto config = stest::TestConfig(data.str());
    config.hashThreads = 1;
    config.maxHashWaiting = 4;
    Boot(config);
    auto run = [&](const std::string& mode) {
        const std::string out = data / "swarm.txt";
        const std::string cmd = std::string(KORDAVEA_SWARM_BINARY) + " --port " +
                                std::to_string(srv->Port()) + " --ca " + srv->CaFile() + " --seed 4 " + mode +
                                " > " + out + " 2>&1";
        const int rc = std::system(cmd.c_str());
        return std::make_pair(rc, stest::ReadText(out));
    };
    const auto [burstRc, burst] = run("--wrong-burst 40");
    EXPECT_EQ(burstRc, 0) << burst;
    EXPECT_NE(burst.find("Неверных входов разом: 40"), std::string::npos) << burst;
    EXPECT_NE(burst.find("вошёл: да"), std::string::npos) << burst;
    const auto [floodRc, flood] = run("--reset-flood 20");
    EXPECT_EQ(floodRc, 0) << flood;
    EXPECT_NE(flood.find("Запросов кода для «Цель 4»: 20"), std::string::npos) << flood;
    const std::string log = LogText();
    EXPECT_EQ(CodesIn(log, "swarm4_target").size(), 3u) << log;
    EXPECT_EQ(log.find("wrong-pass"), std::string::npos);
}

// The account service on its own clock, with callers at chosen addresses.
class AccountsOnAClock : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        db = server::Database::Open(data / "server.db", error);
        ASSERT_TRUE(db) << error;
        server::AccountLimits limits;
        limits.opsLimit = crypto_pwhash_OPSLIMIT_MIN;
        limits.memLimit = crypto_pwhash_MEMLIMIT_MIN;
        auto log =
            std::make_shared<spdlog::logger>("t", std::make_shared<spdlog::sinks::ostream_sink_mt>(logText));
        accounts = std::make_unique<server::Accounts>(*db, log, limits);
        accounts->now = [this] { return clock; };
        ASSERT_EQ(
            accounts
                ->Register(R"({"login":"skipper","password":"right-pass","nick":"Шкипер","email":"s@x"})",
                           "10.0.0.1:4000")
                .status,
            200);
    }
    server::ApiReply SignIn(const std::string& login, const std::string& password, const std::string& peer) {
        return accounts->Login(nlohmann::json{{"login", login}, {"password", password}}.dump(), peer);
    }
    std::string CodeOf() {
        accounts->ResetRequest(R"({"login":"skipper"})", "t");
        const auto codes = CodesIn(logText.str(), "skipper");
        return codes.empty() ? "" : codes.back();
    }
    bool Confirm(const std::string& code) {
        return nlohmann::json::parse(
            accounts->ResetConfirm(R"({"code":")" + code + R"(","password":"reset-pass"})", "t").body)["ok"];
    }

    test::TempDir data{"kordavea-server"};
    std::unique_ptr<server::Database> db;
    std::ostringstream logText;
    std::unique_ptr<server::Accounts> accounts;
    int64_t clock = 1'700'000'000;
};

TEST_F(AccountsOnAClock, FailedSignInsOfOneLoginWaitAGrowingWhileCappedAtAMinute) {
    // Guesses from many addresses at one login, and at a login nobody has: answered alike.
    for (const std::string login : {"skipper", "nobody"}) {
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(
                SignIn(login, "guess" + std::to_string(i), "203.0.113." + std::to_string(i) + ":1").status,
                401)
                << login << i;
        const auto held = SignIn(login, "right-pass", "198.51.100.7:2");
        EXPECT_EQ(held.status, 429) << login;
        EXPECT_EQ(
            nlohmann::json::parse(held.body),
            (nlohmann::json{{"ok", false}, {"error", "Слишком много неверных попыток — подождите 1 с."}}))
            << login;
    }
    clock += 1;
    // Each further failure doubles the wait, up to a minute.
    std::vector<int64_t> waits;
    for (int i = 0; i < 9; ++i) {
        const auto r = SignIn("Skipper", "still-wrong", "198.51.100.9:3");
        ASSERT_EQ(r.status, 401) << i;
        const auto held = nlohmann::json::parse(SignIn("skipper", "x-guess", "198.51.100.9:3").body);
        std::smatch m;
        const std::string text = held.value("error", "");
        ASSERT_TRUE(std::regex_search(text, m, std::regex("подождите (\\d+) с"))) << text;
        waits.push_back(std::stoll(m[1]));
        clock += waits.back();
    }
    EXPECT_EQ(waits, (std::vector<int64_t>{2, 4, 8, 16, 32, 60, 60, 60, 60}));
    // Once the wait is over, the right password gets in and the count starts again.
    EXPECT_EQ(SignIn("skipper", "right-pass", "198.51.100.7:2").status, 200);
    EXPECT_EQ(SignIn("skipper", "wrong-again", "198.51.100.7:2").status, 401);
    EXPECT_EQ(SignIn("skipper", "right-pass", "198.51.100.7:2").status, 200);
    EXPECT_NE(logText.str().find("sign-in held back: \"sk…\" (7 characters)"), std::string::npos)
        << logText.str();
}

TEST_F(AccountsOnAClock, AStrangerCannotLockTheOwnerOut) {
    // The owner signed in from home lately; a stranger keeps guessing from elsewhere.
    ASSERT_EQ(SignIn("skipper", "right-pass", "192.0.2.10:5000").status, 200);
    for (int i = 0; i < 30; ++i) {
        SignIn("skipper", "guess" + std::to_string(i), "203.0.113.1:1");
        clock += 1;
    }
    EXPECT_EQ(SignIn("skipper", "x", "203.0.113.1:1").status, 429);
    EXPECT_EQ(SignIn("skipper", "right-pass", "198.51.100.1:7").status, 429);
    // From home (any port) the owner is let by; elsewhere he waits at most a minute after the
    // stranger's last guess.
    EXPECT_EQ(SignIn("skipper", "right-pass", "192.0.2.10:6001").status, 200);
    for (int i = 0; i < 12; ++i) SignIn("skipper", "guess", "[2001:db8::5]:1");
    EXPECT_EQ(SignIn("skipper", "right-pass", "198.51.100.1:7").status, 429);
    EXPECT_EQ(SignIn("skipper", "right-pass", "[2001:db8::5]:9").status, 429);
    clock += 60;
    EXPECT_EQ(SignIn("skipper", "right-pass", "198.51.100.1:7").status, 200);
    // Failures are forgotten after a quarter hour of quiet.
    for (int i = 0; i < 5; ++i) SignIn("skipper", "guess", "203.0.113.1:1");
    clock += 15 * 60;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(SignIn("skipper", "guess", "203.0.113.1:1").status, 401) << i;
    // Trust lasts a week from the last sign-in at that address.
    clock += 8 * 24 * 3600;
    for (int i = 0; i < 6; ++i) SignIn("skipper", "guess", "203.0.113.1:1");
    EXPECT_EQ(SignIn("skipper", "right-pass", "192.0.2.10:6001").status, 429);
}

TEST_F(AccountsOnAClock, ANewResetRequestKeepsTheLiveCodes) {
    const std::string first = CodeOf();
    clock += 20 * 60;
    const std::string second = CodeOf();
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    clock += 9 * 60;
    EXPECT_TRUE(Confirm(first));    // still live after the second request
    EXPECT_FALSE(Confirm(first));   // once
    EXPECT_FALSE(Confirm(second));  // the password changed: the rest are void
    // Old codes expire as before, and a few at most are live at once.
    const std::string third = CodeOf();
    clock += 31 * 60;
    EXPECT_FALSE(Confirm(third));
    std::vector<std::string> codes;
    for (int i = 0; i < 5; ++i) codes.push_back(CodeOf());
    EXPECT_EQ(std::set<std::string>(codes.begin(), codes.end()).size(), 3u);
    EXPECT_TRUE(Confirm(codes[0]));
}

TEST(RateBuckets, AFullTableForgetsTheBucketsNearestFullNotTheDrainedOnes) {
    using Clock = server::RateBuckets::Clock;
    server::RateBuckets buckets(30, 2, 1000);
    auto t = Clock::time_point{} + 1h;
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(buckets.Take("198.51.100.1", t));
    EXPECT_FALSE(buckets.Take("198.51.100.1", t));
    // Many more addresses than the table holds, each asking once or drained too.
    for (int i = 0; i < 5000; ++i) {
        const std::string address = "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256);
        for (int k = 0; k < (i % 100 == 0 ? 30 : 1); ++k) buckets.Take(address, t);
        t += 1us;
        ASSERT_LE(buckets.Size(), 1000u);
    }
    EXPECT_FALSE(buckets.Take("198.51.100.1", t));
    // It refills at its rate as before: one request after half a second.
    t += 500ms;
    EXPECT_TRUE(buckets.Take("198.51.100.1", t));
    EXPECT_FALSE(buckets.Take("198.51.100.1", t));
    // A bucket long full again is forgotten first, and a new address has its whole burst.
    for (int i = 0; i < 30; ++i) EXPECT_TRUE(buckets.Take("192.0.2.77", t)) << i;
}

}  // namespace
