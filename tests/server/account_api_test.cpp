// The account service over the server's TLS port: registration, sign-in, refusals, the password
// reset with the code from the log, and sign-out revoking the token for the game connection.
#include <sqlite3.h>
#include <sys/stat.h>

#include <spdlog/sinks/ostream_sink.h>

#include <thread>

#include "server/accounts.h"
#include "server/database.h"
#include "server/shell_fixture.h"

namespace {

using stest::ShellTest;

TEST_F(ShellTest, RegisterThenSignInAndRefusals) {
    int status = 0;
    auto reg = Register("Captain1", "secret-pass", "Бывалый", "cap@example.org", &status);
    ASSERT_EQ(status, 200) << reg;
    EXPECT_EQ(reg["ok"], true);
    EXPECT_EQ(reg["nick"], "Бывалый");
    const std::string token = reg["token"];
    EXPECT_EQ(token.size(), 64u);  // 256 bits, hex

    // Logins compare without case; the login is trimmed as typed.
    auto in = Login("  captain1 ", "secret-pass", &status);
    ASSERT_EQ(status, 200) << in;
    EXPECT_EQ(in["ok"], true);
    EXPECT_EQ(in["nick"], "Бывалый");
    EXPECT_NE(in["token"], token);  // every sign-in its own token

    for (const auto& [login, password] : std::vector<std::pair<std::string, std::string>>{
             {"captain1", "secret-pasS"}, {"nobody", "secret-pass"}, {"captain1", ""}}) {
        const auto r = Login(login, password, &status);
        EXPECT_EQ(status, 401) << login;
        EXPECT_EQ(r["ok"], false);
        EXPECT_EQ(r["error"], "Неверный логин или пароль.");
        EXPECT_FALSE(r.contains("token"));
    }

    struct Bad {
        nlohmann::json body;
        int status;
        std::string error;
    };
    const std::vector<Bad> bad = {
        {{{"login", "CAPTAIN1"}, {"password", "another1"}, {"nick", "Другой"}, {"email", "x@y"}},
         409,
         "Такой логин уже занят."},
        {{{"login", "second"}, {"password", "another1"}, {"nick", "Другой"}, {"email", "CAP@example.org"}},
         409,
         "Эта почта уже занята."},
        {{{"login", "second"}, {"password", "another1"}, {"nick", "бывалый"}, {"email", "s@y"}},
         409,
         "Такое имя капитана уже занято."},
        {{{"login", "ab"}, {"password", "another1"}, {"nick", "Другой"}, {"email", "s@y"}},
         400,
         "Логин — латиница и цифры, от 3 до 20 знаков."},
        {{{"login", "bad login"}, {"password", "another1"}, {"nick", "Другой"}, {"email", "s@y"}},
         400,
         "Логин — латиница и цифры, от 3 до 20 знаков."},
        {{{"login", "second"}, {"password", "12345"}, {"nick", "Другой"}, {"email", "s@y"}},
         400,
         "Пароль — от 6 знаков."},
        {{{"login", "second"}, {"password", "another1"}, {"nick", " Ян "}, {"email", "s@y"}},
         400,
         "Имя капитана — от 3 до 16 знаков."},
        {{{"login", "second"}, {"password", "another1"}, {"nick", "Другой"}, {"email", "nomail"}},
         400,
         "Нужна почта с «@»."},
        {{{"login", 5}, {"password", "another1"}}, 400, "Логин — латиница и цифры, от 3 до 20 знаков."},
    };
    for (const auto& b : bad) {
        const auto r = Api("/api/register", b.body);
        EXPECT_EQ(r.status, b.status) << b.body;
        EXPECT_EQ(Body(r)["ok"], false) << b.body;
        EXPECT_EQ(Body(r)["error"], b.error) << b.body;
    }
    // Not JSON, not an object, a wrong method or path: refused with a reason, nothing stored.
    EXPECT_EQ(stest::Post(srv->Port(), srv->CaFile(), "/api/login", "{\"login\":").status, 400);
    EXPECT_EQ(stest::Post(srv->Port(), srv->CaFile(), "/api/login", "[1,2]").status, 400);
    EXPECT_EQ(stest::Post(srv->Port(), srv->CaFile(), "/api/register", std::string(16000, '[')).status, 400);
    EXPECT_EQ(stest::Post(srv->Port(), srv->CaFile(), "/api/reset/confirm", "{\"code\":\"\xff\xfe\"}").status,
              400);
    EXPECT_EQ(stest::Post(srv->Port(), srv->CaFile(), "/api/nothing", "{}").status, 404);
    // A body over the limit is refused before it is read whole.
    EXPECT_EQ(stest::Post(srv->Port(), srv->CaFile(), "/api/login", "{}", "127.0.0.1", 64 * 1024).status,
              413);

    // Only the first registration made an account.
    EXPECT_EQ(Login("second", "another1", &status)["ok"], false);
}

TEST_F(ShellTest, StoredHashIsArgon2idAndNoSecretIsStoredOrLogged) {
    const std::string password = "Very-Secret-77";
    const auto reg = Register("keeper", password, "", "k@example.org");
    ASSERT_EQ(reg["ok"], true) << reg;
    EXPECT_EQ(reg["nick"], "keeper");  // no name given: the captain is called by the login
    const std::string token = reg["token"];
    Api("/api/logout", {{"token", "not-a-token"}});

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(srv->DatabaseFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT password_hash FROM accounts WHERE login = 'keeper'", -1, &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    const std::string hash = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
    EXPECT_EQ(hash.find(password), std::string::npos);
    EXPECT_EQ(crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()), 0);

    sqlite3_prepare_v2(db, "SELECT token_hash FROM sessions", -1, &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    const std::string stored(static_cast<const char*>(sqlite3_column_blob(s, 0)),
                             static_cast<size_t>(sqlite3_column_bytes(s, 0)));
    sqlite3_finalize(s);
    sqlite3_close(db);
    EXPECT_EQ(stored, server::Accounts::Sha256(token));

    srv->Stop();
    // Neither the database files nor the log hold the password or the token.
    for (const char* name : {"server.db", "server.db-wal", "server.log"}) {
        const std::string text = stest::ReadText(data / name);
        EXPECT_EQ(text.find(password), std::string::npos) << name;
        EXPECT_EQ(text.find(token), std::string::npos) << name;
    }
    EXPECT_NE(stest::ReadText(data / "server.log").find("new captain: \"keeper\""), std::string::npos);
    // Everything in the data folder is its owner's only.
    for (const auto& e : std::filesystem::directory_iterator(data.path())) {
        struct stat st {};
        ::stat(e.path().c_str(), &st);
        EXPECT_EQ(st.st_mode & 0077, 0u) << e.path();
    }
}

TEST_F(ShellTest, ResetWithTheCodeFromTheLog) {
    const auto reg = Register("sailor", "old-password", "Мореход", "sail@example.org");
    ASSERT_EQ(reg["ok"], true);
    const std::string oldToken = reg["token"];

    // Asked by captain name; the answer is the same for nobody known, and then no code is made.
    auto r = Body(Api("/api/reset/request", {{"login", "Nobody here"}}));
    EXPECT_EQ(r, (nlohmann::json{{"ok", true}, {"via", "admin"}}));
    r = Body(Api("/api/reset/request", {{"login", "Мореход"}}));
    EXPECT_EQ(r, (nlohmann::json{{"ok", true}, {"via", "admin"}}));
    EXPECT_EQ(Body(Api("/api/reset/request", {{"login", "ab"}}))["ok"], false);

    std::smatch m;
    const std::string log = LogText();
    ASSERT_TRUE(
        std::regex_search(log, m, std::regex("password reset code for \"sailor\"[^:]*: ([A-Z0-9]{10})")))
        << log;
    const std::string code = m[1];
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n') > 0, true);
    EXPECT_EQ(log.find("password reset code for \"Nobody"), std::string::npos);

    // Refusals come with status 200: the client reads a reset reply only then.
    auto c = Api("/api/reset/confirm", {{"code", "WRONGCODE2"}, {"password", "new-password"}});
    EXPECT_EQ(c.status, 200);
    EXPECT_EQ(Body(c), (nlohmann::json{{"ok", false}, {"error", "Код неверен или истёк."}}));
    c = Api("/api/reset/confirm", {{"code", code}, {"password", "short"}});
    EXPECT_EQ(Body(c)["error"], "Пароль — от 6 знаков.");
    // The code as typed: surrounding spaces and lower case do not matter.
    std::string typed = code;
    for (char& ch : typed) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    c = Api("/api/reset/confirm", {{"code", " " + typed + " "}, {"password", "new-password"}});
    EXPECT_EQ(Body(c), (nlohmann::json{{"ok", true}}));

    int status = 0;
    EXPECT_EQ(Login("sailor", "old-password", &status)["ok"], false);
    EXPECT_EQ(Login("sailor", "new-password", &status)["ok"], true);
    // Used once only, and the new password signed the old token out.
    c = Api("/api/reset/confirm", {{"code", code}, {"password", "third-password"}});
    EXPECT_EQ(Body(c)["ok"], false);
    EXPECT_EQ(Game(oldToken)->WaitClose(), 4001);
    EXPECT_EQ(LogText().find("new-password"), std::string::npos);
}

// The half hour of a code, on the clock of the account service itself.
TEST(Accounts, ResetCodeLastsHalfAnHour) {
    test::TempDir data("kordavea-server");
    std::string error;
    auto db = server::Database::Open(data / "server.db", error);
    ASSERT_TRUE(db) << error;
    auto logSink = std::make_shared<std::ostringstream>();
    auto log =
        std::make_shared<spdlog::logger>("t", std::make_shared<spdlog::sinks::ostream_sink_mt>(*logSink));
    server::AccountLimits limits;
    limits.opsLimit = crypto_pwhash_OPSLIMIT_MIN;
    limits.memLimit = crypto_pwhash_MEMLIMIT_MIN;
    server::Accounts accounts(*db, log, limits);
    int64_t clock = 1'700'000'000;
    accounts.now = [&] { return clock; };
    ASSERT_EQ(
        accounts.Register(R"({"login":"abc","password":"secret1","nick":"Abc","email":"a@b"})", "t").status,
        200);
    auto codeOf = [&] {
        accounts.ResetRequest(R"({"login":"abc"})", "t");
        std::smatch m;
        const std::string text = logSink->str();
        std::string last;
        static const std::regex code(": ([A-Z0-9]{10}) \\(valid");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), code); it != std::sregex_iterator();
             ++it)
            last = (*it)[1];
        return last;
    };
    const std::string first = codeOf();
    clock += 29 * 60;
    const std::string second = codeOf();  // a second code beside the first
    EXPECT_NE(first, second);
    auto confirm = [&](const std::string& code) {
        return nlohmann::json::parse(
            accounts.ResetConfirm(R"({"code":")" + code + R"(","password":"secret2"})", "t").body)["ok"];
    };
    clock += 2 * 60;
    EXPECT_EQ(confirm(first), false);  // expired after its half hour
    clock += 29 * 60;
    EXPECT_EQ(confirm(second), false);  // expired
    const std::string third = codeOf();
    clock += 29 * 60;
    EXPECT_EQ(confirm(third), true);
    // A token ends after its week.
    const auto token =
        nlohmann::json::parse(accounts.Login(R"({"login":"abc","password":"secret2"})", "t").body)
            .at("token")
            .get<std::string>();
    EXPECT_TRUE(accounts.CheckToken(token));
    clock += 7 * 24 * 3600 + 1;
    EXPECT_FALSE(accounts.CheckToken(token));
}

TEST_F(ShellTest, LogoutRevokesTheTokenForTheGame) {
    const auto reg = Register("rover", "rover-pass", "Скиталец", "r@example.org");
    const std::string token = reg["token"];
    {
        auto ws = Game(token);
        const auto welcome = ws->Read();
        ASSERT_TRUE(welcome);
        EXPECT_EQ((*welcome)[0], 1);
        ws->Send({7, 8, 9});
        EXPECT_EQ(ws->Read(), (std::vector<uint8_t>{7, 8, 9}));
        ws->Close();
    }
    // A wrong protocol version is told apart from a bad token.
    EXPECT_EQ(Game(token, "2")->WaitClose(), 4002);
    EXPECT_EQ(Game("0123")->WaitClose(), 4001);
    EXPECT_EQ(Game("")->WaitClose(), 4001);

    EXPECT_EQ(Body(Api("/api/logout", {{"token", token}})), (nlohmann::json{{"ok", true}}));
    auto ws = Game(token);
    EXPECT_EQ(ws->WaitClose(), 4001);
    EXPECT_FALSE(ws->Read());
    EXPECT_NE(LogText().find("refused: unknown or revoked token"), std::string::npos);
    // Signing out again (an old device) is answered the same.
    EXPECT_EQ(Api("/api/logout", {{"token", token}}).status, 200);
}

}  // namespace
