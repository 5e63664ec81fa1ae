// Sign-in, refusal, a dead server and the password reset against a loopback HTTPS account service.
// The first three run the real headless client binary; the reset flow drives the client's routines
// in-process over the real HTTP client.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "client/sea_client.h"
#include "platform/app.h"
#include "platform/http.h"
#include "platform/prefs.h"
#include "platform/routine.h"
#include "platform/secure_store.h"
#include "platform/time.h"
#include "support/client_env.h"
#include "support/client_process.h"
#include "support/https_server.h"
#include "support/temp_dir.h"

namespace {

// A file that cannot be opened reads as an empty string, not an error. A check that some text is
// absent therefore also holds for a file that was never written.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Starts the real client for a fixed number of frames, so it ends by itself whatever the server
// replies. The environment is taken by value because the secure store setting is added to it; with
// "file" the token lands in secrets.json in the data folder, where the tests can read it.
test::ClientRun RunHeadless(const test::HttpsServer& server, const test::TempDir& data,
                            std::map<std::string, std::string> env, long frames = 120) {
    env["KORDAVEA_SECURE_STORE"] = "file";
    return test::RunClient({"--headless", "--frames", std::to_string(frames), "--data-dir", data.str(),
                            "--host", server.Host(), "--ca-file", server.CaFile()},
                           env);
}

// The password holds a quote and a backslash, pa"ss\word, so the request body is right only if
// both are escaped: pa\"ss\\word.
TEST(SignIn, PostsTheFormAndStoresTokenOnlyInTheSecureStore) {
    test::HttpsServer server;
    server.On("/api/login", [](const test::Request&) {
        return test::Response{200, R"({"ok":true,"token":"tok-9f2c","nick":"Бывалый","tutorial":true})"};
    });
    test::TempDir data("kordavea-data");
    const auto run =
        RunHeadless(server, data, {{"KORDAVEA_LOGIN", "captain"}, {"KORDAVEA_PASSWORD", "pa\"ss\\word"}});
    ASSERT_FALSE(run.timedOut) << run.output;
    ASSERT_EQ(run.exitCode, 0) << run.output;

    auto requests = server.Requests();
    // The game connection that follows the sign-in knocks on the same host.
    std::erase_if(requests, [](const test::Request& r) { return r.path == "/ws"; });
    // An assertion that stops the test, because the lines below index the first request.
    ASSERT_EQ(requests.size(), 1u) << run.output;
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/api/login");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].body, R"({"login":"captain","password":"pa\"ss\\word"})");

    // Parsing throws on an empty or broken file and at() throws on an absent key, so either one
    // fails the test before any value is compared.
    const auto prefs = nlohmann::json::parse(ReadFile(data / "prefs.json"));
    EXPECT_EQ(prefs.at("sea.login"), "captain");
    EXPECT_EQ(prefs.at("sea.host"), server.Host());
    const std::string prefsText = ReadFile(data / "prefs.json");
    EXPECT_EQ(prefsText.find("tok-9f2c"), std::string::npos);
    // Only the tail of the password is searched for: "word" reads the same whether the text was
    // stored raw or with its quote and backslash escaped for JSON.
    EXPECT_EQ(prefsText.find("word"), std::string::npos);
    EXPECT_NE(ReadFile(data / "secrets.json").find("tok-9f2c"), std::string::npos);

    // The log file and the process output are searched as one text, so a secret in either of them
    // fails the checks below.
    const std::string log = ReadFile(data / "kordavea.log") + run.output;
    EXPECT_NE(log.find("Подключаюсь к: " + server.Host()), std::string::npos) << log;
    EXPECT_EQ(log.find("tok-9f2c"), std::string::npos) << "the token reached the log";
    EXPECT_EQ(log.find("ss\\word"), std::string::npos) << "the password reached the log";
}

TEST(SignIn, RefusalWithReasonKeepsNoToken) {
    test::HttpsServer server;
    server.On("/api/login", [](const test::Request&) {
        return test::Response{401, R"({"ok":false,"error":"Неверный пароль"})"};
    });
    test::TempDir data("kordavea-data");
    const auto run =
        RunHeadless(server, data, {{"KORDAVEA_LOGIN", "captain"}, {"KORDAVEA_PASSWORD", "wrong-pass"}});
    // A refused sign-in is not a failure of the process: the client logs the reply's body, runs
    // its frames and exits with 0.
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(R"(Вход не удался: {"ok":false,"error":"Неверный пароль"})"), std::string::npos)
        << run.output;
    EXPECT_EQ(ReadFile(data / "secrets.json").find("token"), std::string::npos);
    // The client logs this word when it goes on to the game connection, so its absence shows that
    // the refusal stopped the sequence there.
    EXPECT_EQ(run.output.find("Подключаюсь"), std::string::npos);
}

// The password read from the environment leaves no copy in the process's environment block, and
// everything the client writes in its data folder is its owner's only.
TEST(SignIn, PasswordLeavesTheEnvironmentAndTheDataFolderIsOwnerOnly) {
    test::HttpsServer server;
    server.On("/api/login", [](const test::Request&) {
        return test::Response{200, R"({"ok":true,"token":"t-env"})"};
    });
    test::TempDir data("kordavea-data");
    const std::string password = "env-secret-5521";
    std::string environ;
    bool read = false;
    const auto run = test::RunClientWatched(
        {"--headless", "--frames", "120", "--data-dir", data.str(), "--host", server.Host(), "--ca-file",
         server.CaFile()},
        {{"KORDAVEA_SECURE_STORE", "file"}, {"KORDAVEA_LOGIN", "captain"}, {"KORDAVEA_PASSWORD", password}},
        [&](int pid) {
            // The log exists once the engine runs, long after the variable was taken.
            if (!std::filesystem::exists(data / "kordavea.log")) return false;
            // On Linux this file shows the memory of the block the process was started with.
            // Unsetting a variable does not erase its characters there, so the password disappears
            // only if the client overwrites them. It has to be read while the process is alive.
            environ = ReadFile("/proc/" + std::to_string(pid) + "/environ");
            read = true;
            return true;
        });
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Without this, a callback that never got as far as reading would leave the text empty, and
    // the search for the password would pass on nothing.
    ASSERT_TRUE(read);
    // The login stays in the block, which proves that the real environment was read and not an
    // empty string.
    EXPECT_NE(environ.find("KORDAVEA_LOGIN=captain"), std::string::npos);
    EXPECT_EQ(environ.find(password), std::string::npos) << "the password is still in /proc/PID/environ";
    EXPECT_EQ(server.Requests().at(0).body, R"({"login":"captain","password":")" + password + "\"}");

    size_t entries = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(data.str())) {
        // The mask keeps the nine read, write and execute bits and drops set-user-ID, set-group-ID
        // and sticky, so the comparison is with plain modes: 0700 for a folder, 0600 for a file.
        const auto mode = e.status().permissions() & std::filesystem::perms::all;
        using P = std::filesystem::perms;
        EXPECT_EQ(mode, e.is_directory() ? P::owner_all : P::owner_read | P::owner_write) << e.path();
        // Counted because the loop checks nothing when the folder is empty; the minimum below
        // rules that out.
        ++entries;
    }
    EXPECT_GE(entries, 3u);  // the log, the preferences and the token file at least
}

TEST(SignIn, DeadServerIsReported) {
    test::HttpsServer server;
    // The address is taken while the server is up, then the server is stopped, so the client is
    // sent to a host where the service has gone away.
    const std::string host = server.Host();
    server.Stop();
    test::TempDir data("kordavea-data");
    const auto run =
        RunHeadless(server, data, {{"KORDAVEA_LOGIN", "captain"}, {"KORDAVEA_PASSWORD", "secret-pass"}});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Нет связи с сервером: "), std::string::npos) << run.output;
}

// ---- in-process: the client's routines over the real HTTP client --------------------------------

class AccountFlow : public ClientEnv {
  protected:
    // The base class prepares the environment first. Then the HTTP client is given the certificate
    // authority of the loopback server and the client its address; both must be set before a test
    // starts a request.
    void SetUp() override {
        ClientEnv::SetUp();
        plat::Http::SetCaFile(server.CaFile());
        client.config.host = server.Host();
    }
    // Polls HTTP and resumes routines until they are all done (bounded).
    void Settle() {
        // The limit is in real time, while the client's clock is moved by hand: each pass adds
        // 0.016 s but sleeps only 2 ms, so game time may run up to eight times faster than the
        // wall clock.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (plat::Routines::Count() > 0 && std::chrono::steady_clock::now() < deadline) {
            plat::Time::AdvanceManual(0.016);
            plat::Time::BeginFrame(plat::Time::ManualNow(), 0.016f);
            // HTTP is polled before the routines are resumed, so a reply that arrives in this pass
            // can be handled in the same pass.
            plat::Http::Poll();
            plat::Routines::Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // A failed assertion here leaves only Settle, not the test that called it, so the caller's
        // own checks still run and may fail as well.
        ASSERT_EQ(plat::Routines::Count(), 0u) << "a request never finished";
    }
    // Declared before the client and so destroyed after it: the server outlives the client that
    // talks to it.
    test::HttpsServer server;
    SeaClient client;
};

TEST_F(AccountFlow, ResetByMailThenConfirm) {
    server.On("/api/reset/request", [](const test::Request&) {
        return test::Response{200, R"({"ok":true,"via":"mail"})"};
    });
    server.On("/api/reset/confirm", [](const test::Request&) {
        return test::Response{200, R"({"ok":true})"};
    });
    client.account.screen = Screen_::Reset;
    client.account.resetWho = "  captain ";
    plat::Routines::Start(client.ResetRequest());
    // Checked before any tick: the flag must be up as soon as Start returns.
    EXPECT_TRUE(client.account.resetBusy);
    Settle();
    EXPECT_FALSE(client.account.resetBusy);
    EXPECT_EQ(client.account.resetStep, 2);
    EXPECT_EQ(client.account.resetNote, "Если такой капитан есть, код придёт на его почту.");

    client.account.resetCode = " 4821 ";
    client.account.resetNewPass = "new-pass";
    plat::Routines::Start(client.ResetConfirm());
    Settle();
    // Success leads back to the sign-in form with the new password already filled in. The good
    // news travels in authError, the same field that carries refusals, and the reset form is
    // emptied and put back to its first step.
    EXPECT_EQ(client.account.screen, Screen_::Login);
    EXPECT_EQ(client.account.formPass, "new-pass");
    EXPECT_EQ(client.account.authError, "Пароль сменён — можно входить.");
    EXPECT_TRUE(client.account.resetCode.empty());
    EXPECT_TRUE(client.account.resetNewPass.empty());
    EXPECT_EQ(client.account.resetStep, 1);

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The name and the code are sent without the spaces typed around them: "  captain " becomes
    // "captain" and " 4821 " becomes "4821".
    EXPECT_EQ(requests[0].body, R"({"login":"captain"})");
    EXPECT_EQ(requests[1].body, R"({"code":"4821","password":"new-pass"})");
}

TEST_F(AccountFlow, ResetNotesAndRefusals) {
    // An accepted request moves to step 2, and a reply without "via" is treated like "admin". A
    // refusal stays at step 1 and shows the server's reason if it can be read; a refusal without a
    // reason and a reply that is not JSON both count as no connection.
    const struct {
        int status;
        const char* reply;
        const char* note;
        const char* error;  // prefix of authError
        int step;
    } cases[] = {
        {200, R"({"ok":true,"via":"admin"})",
         "Код выдаёт администратор игры: напишите ему свой логин или имя капитана. Код действует полчаса.",
         "", 2},
        {200, R"({"ok":true})",
         "Код выдаёт администратор игры: напишите ему свой логин или имя капитана. Код действует полчаса.",
         "", 2},
        {200, R"({"ok":false,"error":"Нет такого капитана"})", "", "Нет такого капитана", 1},
        {200, R"({"ok":false})", "", "Нет связи с сервером: ", 1},
        {200, "not json", "", "Нет связи с сервером: ", 1},
        {500, R"({"ok":false,"error":"сломалось"})", "",
         "Нет связи с сервером: ", 1},  // error status not read
    };
    for (const auto& c : cases) {
        // The row is captured by reference, which holds because the table lives until the end of
        // the test and Settle finishes the request before the next row begins.
        server.On("/api/reset/request", [&c](const test::Request&) {
            return test::Response{c.status, c.reply};
        });
        // A fresh state for each row; otherwise the third row, which expects step 1, would start
        // from the step 2 left by the second.
        client.account = AccountState{};
        client.account.screen = Screen_::Reset;
        client.account.resetWho = "captain";
        plat::Routines::Start(client.ResetRequest());
        Settle();
        EXPECT_EQ(client.account.resetNote, c.note) << c.reply;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The connection message goes on with details that the table does not fix.
        EXPECT_EQ(client.account.authError.rfind(c.error, 0), 0u)
            << c.reply << " → " << client.account.authError;
        EXPECT_EQ(client.account.resetStep, c.step) << c.reply;
    }
}

TEST_F(AccountFlow, SignInWithoutRememberStoresNoLoginAndNoToken) {
    server.On("/api/login", [](const test::Request&) {
        return test::Response{200, R"({"ok":true,"token":"t-1"})"};
    });
    // An older token is planted first, so finding none at the end shows that it was removed and
    // not merely that the new one was never saved.
    plat::SecureStore::Set(SeaClient::PrefToken, "old");
    client.account.formLogin = " abc ";
    client.account.formPass = "123456";
    client.account.remember = false;
    client.Enter(false);
    EXPECT_EQ(client.account.screen, Screen_::Connecting);
    Settle();
    EXPECT_EQ(client.account.screen, Screen_::Playing);
    // The token still serves the running session from memory; only the stored copy is given up.
    EXPECT_EQ(client.conn.sessionToken, "t-1");
    EXPECT_TRUE(client.account.formPass.empty());
    EXPECT_EQ(plat::Prefs::GetString(SeaClient::PrefLogin, "x"), "");
    EXPECT_TRUE(plat::SecureStore::Get(SeaClient::PrefToken).empty());
    // Sign-in sends the login exactly as typed, spaces included, unlike the password reset, which
    // trims the name.
    EXPECT_EQ(server.Requests().at(0).body, R"({"login":" abc ","password":"123456"})");
}

TEST_F(AccountFlow, RegistrationRefusedWithoutReasonReturnsToRegister) {
    // The reply says ok but brings no token, and the token is what decides. Since Enter(true)
    // began a registration, the failure returns to that form and not to the sign-in one.
    server.On("/api/register", [](const test::Request&) { return test::Response{200, R"({"ok":true})"}; });
    client.account.screen = Screen_::Register;
    client.account.formLogin = "abc";
    client.account.formPass = "123456";
    client.account.formNick = "Кот";
    client.account.formMail = "a@b.c";
    client.Enter(true);
    Settle();
    EXPECT_EQ(client.account.screen, Screen_::Register);  // no token
    EXPECT_EQ(client.account.authError, "Сервер не дал пропуск");
    EXPECT_EQ(client.account.formPass, "123456");  // the form keeps what was typed
    EXPECT_EQ(server.Requests().at(0).body,
              R"({"login":"abc","password":"123456","nick":"Кот","email":"a@b.c"})");
}

TEST_F(AccountFlow, SignOutRevokesTheTokenThenRestarts) {
    server.On("/api/logout", [](const test::Request&) { return test::Response{200, "{}"}; });
    // The restart request is kept outside the client object, so it is cleared before the test, in
    // case an earlier one left it set, and again afterwards.
    plat::App::ClearRestart();
    client.conn.sessionToken = "tok-out";
    client.account.screen = Screen_::Playing;
    client.LogOut();
    EXPECT_FALSE(plat::App::RestartRequested());  // waits for the request
    Settle();
    EXPECT_TRUE(plat::App::RestartRequested());
    plat::App::ClearRestart();
    EXPECT_EQ(server.Requests().at(0).body, R"({"token":"tok-out"})");
}

}  // namespace

// ---- hostile or broken account replies ------------------------------------------------------------

namespace {

// Nested(2, "1") gives [[1]]. The count must not be negative, since the cast would turn it into an
// enormous length.
std::string Nested(int levels, const std::string& inner) {
    return std::string(static_cast<size_t>(levels), '[') + inner +
           std::string(static_cast<size_t>(levels), ']');
}

// The error lines the client logged about the sign-in.
std::string SignInLog(const std::vector<std::string>& lines) {
    // Other lines are left out so that the size limit and the token search apply to the sign-in
    // message alone; an empty result means that nothing was logged about it.
    std::string out;
    for (const auto& l : lines)
        if (l.find("Вход не удался") != std::string::npos) out += l + "\n";
    return out;
}

}  // namespace

// Refused replies in every shape a server might send: the window tells why, the log line is
// short and never holds the token, and nothing recurses without a bound.
TEST_F(AccountFlow, HostileRefusalsAreShownAndLoggedSafely) {
    // The padding is 3 << 20, or 3,145,728, characters and comes after the reason, so the reason
    // must still be found in a body this large while the log line stays short.
    const std::string huge = R"({"ok":false,"error":"много","pad":")" + std::string(3 << 20, 'x') + R"("})";
    // Token values are masked at any depth shown here, inside arrays and under the key "Token" as
    // well. A body that does not parse cannot be masked by its structure, so its logged text stops
    // just before the word token, and the window shows the general message instead of the reason.
    const struct {
        const char* name;
        int status;
        std::string body;
        std::string authError;
        std::string logged;  // a part the log line must hold ("" for no check)
    } cases[] = {
        {"deep nesting with a token", 401, "{\"token\":\"tok-deep\",\"x\":" + Nested(65000, "1") + "}",
         "Сервер не дал пропуск", "Вход не удался: "},
        {"token inside an array", 401, R"([{"token":"tok-arr"}])", "Сервер не дал пропуск",
         R"([{"token":"***"}])"},
        {"token in a nested object", 401, R"({"ok":false,"error":"нет","session":{"Token":"tok-nest"}})",
         "нет", R"("Token":"***")"},
        {"null token keeps the reason", 401, R"({"ok":false,"token":null,"error":"Неверный пароль"})",
         "Неверный пароль", "Неверный пароль"},
        {"broken JSON mentioning a token", 401, R"({"ok":false,"error":"x","token":"tok-broken")",
         "Сервер не дал пропуск", R"(Вход не удался: {"ok":false,"error":"x","…)"},
        {"a 3 MB body", 401, huge, "много", "Вход не удался: {\"ok\":false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.On("/api/login", [&c](const test::Request&) { return test::Response{c.status, c.body}; });
        client.account = AccountState{};
        client.account.formLogin = "captain";
        client.account.formPass = "secret-pass";
        // Log lines pile up from row to row; remembering the count lets each row look only at the
        // lines it added.
        const size_t before = Lines().size();
        client.Enter(false);
        Settle();
        EXPECT_EQ(client.account.screen, Screen_::Login);
        EXPECT_EQ(client.account.authError, c.authError);
        EXPECT_EQ(client.account.formPass, "secret-pass");
        const auto all = Lines();
        const std::string logged = SignInLog({all.begin() + static_cast<long>(before), all.end()});
        // An empty text would pass both the token search and the size limit, so the line must
        // exist first.
        ASSERT_FALSE(logged.empty());
        EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
        // The tokens in the table share this prefix, so one search covers them all.
        EXPECT_EQ(logged.find("tok-"), std::string::npos) << "a token reached the log: " << logged;
        EXPECT_LT(logged.size(), 1200u) << "the logged body is not cut";
    }
}

TEST_F(AccountFlow, NullWhereATextIsExpectedCountsAsAbsent) {
    server.On("/api/login", [](const test::Request&) {
        return test::Response{200, R"({"ok":true,"token":"t-1","nick":null})"};
    });
    // A name is set beforehand to show that a null nick leaves it alone instead of clearing it.
    client.own.myNick = "Прежний";
    client.account.formLogin = "captain";
    client.account.formPass = "secret-pass";
    client.Enter(false);
    Settle();
    EXPECT_EQ(client.account.screen, Screen_::Playing);
    EXPECT_EQ(client.conn.sessionToken, "t-1");
    EXPECT_EQ(client.own.myNick, "Прежний");
}

// A server that takes the request and never answers: the window comes back with the
// no-connection message instead of asking for ever.
TEST_F(AccountFlow, SignInThatNeverAnswersEndsAsNoConnection) {
    server.On("/api/login", [](const test::Request&) {
        test::Response r{200, R"({"ok":true,"token":"late"})"};
        // The three times must keep their order: the client gives up after 1 second, Settle waits
        // up to 10, and the reply would come after 30. Only the client's own timeout can therefore
        // end the request within the test.
        r.delay = std::chrono::seconds(30);
        return r;
    });
    client.config.authTimeoutSeconds = 1;
    client.account.formLogin = "captain";
    client.account.formPass = "secret-pass";
    client.Enter(false);
    Settle();
    EXPECT_EQ(client.account.screen, Screen_::Login);
    EXPECT_EQ(client.account.authError.rfind("Нет связи с сервером: ", 0), 0u) << client.account.authError;
    EXPECT_TRUE(Logged("Нет связи с сервером: "));
    EXPECT_TRUE(client.conn.sessionToken.empty());
}

TEST_F(AccountFlow, ControlCharactersInTheFormMakeValidJson) {
    server.On("/api/login", [](const test::Request&) { return test::Response{401, R"({"ok":false})"}; });
    client.account.formLogin = "cap\ttain";
    // The hex escape ends at the w because that is not a hex digit; a digit or a letter from a to
    // f there would be read as part of it.
    client.account.formPass = "pass\x01word\n";
    client.Enter(false);
    Settle();
    // JSON forbids raw control characters inside strings, and the parser throws on them, so
    // parsing the body already proves the escaping; the comparisons then show that nothing was
    // dropped.
    const auto body = nlohmann::json::parse(server.Requests().at(0).body);
    EXPECT_EQ(body.at("login"), "cap\ttain");
    EXPECT_EQ(body.at("password"), "pass\x01word\n");
}
