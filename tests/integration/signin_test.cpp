// Sign-in, refusal, a dead server and the password reset against a loopback HTTPS account service.
// The first three run the real headless client binary; the reset flow drives the client's routines
// in-process over the real HTTP client.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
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

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

test::ClientRun RunHeadless(const test::HttpsServer& server, const test::TempDir& data,
                            std::map<std::string, std::string> env, long frames = 120) {
    env["KORDAVEA_SECURE_STORE"] = "file";
    return test::RunClient({"--headless", "--frames", std::to_string(frames), "--data-dir", data.str(),
                            "--host", server.Host(), "--ca-file", server.CaFile()},
                           env);
}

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
    ASSERT_EQ(requests.size(), 1u) << run.output;
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/api/login");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].body, R"({"login":"captain","password":"pa\"ss\\word"})");

    const auto prefs = nlohmann::json::parse(ReadFile(data / "prefs.json"));
    EXPECT_EQ(prefs.at("sea.login"), "captain");
    EXPECT_EQ(prefs.at("sea.host"), server.Host());
    const std::string prefsText = ReadFile(data / "prefs.json");
    EXPECT_EQ(prefsText.find("tok-9f2c"), std::string::npos);
    EXPECT_EQ(prefsText.find("word"), std::string::npos);
    EXPECT_NE(ReadFile(data / "secrets.json").find("tok-9f2c"), std::string::npos);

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
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(R"(Вход не удался: {"ok":false,"error":"Неверный пароль"})"), std::string::npos)
        << run.output;
    EXPECT_EQ(ReadFile(data / "secrets.json").find("token"), std::string::npos);
    EXPECT_EQ(run.output.find("Подключаюсь"), std::string::npos);
}

TEST(SignIn, DeadServerIsReported) {
    test::HttpsServer server;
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
    void SetUp() override {
        ClientEnv::SetUp();
        plat::Http::SetCaFile(server.CaFile());
        client.config.host = server.Host();
    }
    // Polls HTTP and resumes routines until they are all done (bounded).
    void Settle() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (plat::Routines::Count() > 0 && std::chrono::steady_clock::now() < deadline) {
            plat::Time::AdvanceManual(0.016);
            plat::Time::BeginFrame(plat::Time::ManualNow(), 0.016f);
            plat::Http::Poll();
            plat::Routines::Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_EQ(plat::Routines::Count(), 0u) << "a request never finished";
    }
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
    EXPECT_TRUE(client.account.resetBusy);
    Settle();
    EXPECT_FALSE(client.account.resetBusy);
    EXPECT_EQ(client.account.resetStep, 2);
    EXPECT_EQ(client.account.resetNote, "Если такой капитан есть, код придёт на его почту.");

    client.account.resetCode = " 4821 ";
    client.account.resetNewPass = "new-pass";
    plat::Routines::Start(client.ResetConfirm());
    Settle();
    EXPECT_EQ(client.account.screen, Screen_::Login);
    EXPECT_EQ(client.account.formPass, "new-pass");
    EXPECT_EQ(client.account.authError, "Пароль сменён — можно входить.");
    EXPECT_TRUE(client.account.resetCode.empty());
    EXPECT_TRUE(client.account.resetNewPass.empty());
    EXPECT_EQ(client.account.resetStep, 1);

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, R"({"login":"captain"})");
    EXPECT_EQ(requests[1].body, R"({"code":"4821","password":"new-pass"})");
}

TEST_F(AccountFlow, ResetNotesAndRefusals) {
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
        server.On("/api/reset/request", [&c](const test::Request&) {
            return test::Response{c.status, c.reply};
        });
        client.account = AccountState{};
        client.account.screen = Screen_::Reset;
        client.account.resetWho = "captain";
        plat::Routines::Start(client.ResetRequest());
        Settle();
        EXPECT_EQ(client.account.resetNote, c.note) << c.reply;
        EXPECT_EQ(client.account.authError.rfind(c.error, 0), 0u)
            << c.reply << " → " << client.account.authError;
        EXPECT_EQ(client.account.resetStep, c.step) << c.reply;
    }
}

TEST_F(AccountFlow, SignInWithoutRememberStoresNoLoginAndNoToken) {
    server.On("/api/login", [](const test::Request&) {
        return test::Response{200, R"({"ok":true,"token":"t-1"})"};
    });
    plat::SecureStore::Set(SeaClient::PrefToken, "old");
    client.account.formLogin = " abc ";
    client.account.formPass = "123456";
    client.account.remember = false;
    client.Enter(false);
    EXPECT_EQ(client.account.screen, Screen_::Connecting);
    Settle();
    EXPECT_EQ(client.account.screen, Screen_::Playing);
    EXPECT_EQ(client.conn.sessionToken, "t-1");
    EXPECT_TRUE(client.account.formPass.empty());
    EXPECT_EQ(plat::Prefs::GetString(SeaClient::PrefLogin, "x"), "");
    EXPECT_TRUE(plat::SecureStore::Get(SeaClient::PrefToken).empty());
    EXPECT_EQ(server.Requests().at(0).body, R"({"login":" abc ","password":"123456"})");
}

TEST_F(AccountFlow, RegistrationRefusedWithoutReasonReturnsToRegister) {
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
