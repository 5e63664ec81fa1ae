// The account service: sign-in, registration, password reset and token revocation over HTTPS.
// Each request is a routine that starts its call and resumes in a later frame when the reply is in.
#include <nlohmann/json.hpp>

#include <optional>

#include "client/sea_client.h"
#include "client/text.h"
#include "platform/app.h"
#include "platform/http.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/secure_store.h"

NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(AuthMsg, ok, error, token, nick)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(ResetReply, ok, via, error)

namespace {

// The reply mapped onto its record; none when the body is not a JSON object of the right types.
template <class T>
std::optional<T> MapReply(const std::string& body) {
    try {
        const auto j = nlohmann::json::parse(body);
        if (!j.is_object()) return std::nullopt;
        return j.get<T>();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The reply body for the log, with any token in it masked: a refused sign-in may still carry one.
std::string BodyForLog(const std::string& body) {
    try {
        auto j = nlohmann::json::parse(body);
        if (j.is_object() && j.contains("token")) {
            j["token"] = "***";
            return j.dump();
        }
        return body;
    } catch (const std::exception&) {
        return body;
    }
}

std::string Member(const char* key, const std::string& value, bool first = false) {
    return std::string(first ? "" : ",") + "\"" + key + "\":\"" + SeaClient::Esc(value) + "\"";
}

plat::WaitUntil Reply(const std::shared_ptr<plat::HttpCall>& call) {
    return plat::WaitUntil{[call] { return call->done(); }};
}

}  // namespace

std::string SeaClient::Esc(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '"') {
            out += "\\\"";
        } else {
            out += c;
        }
    }
    return out;
}

plat::HttpRequest SeaClient::JsonPost(const std::string& path, const std::string& json) const {
    plat::HttpRequest req;
    req.url = "https://" + config.host + path;
    req.body = json;
    req.headers = {{"Content-Type", "application/json"}};
    req.timeoutSeconds = 10;
    return req;
}

void SeaClient::Enter(bool signup) {
    account.authError.clear();
    account.screen = Screen_::Connecting;
    plat::Routines::Start(Auth(signup));
}

plat::Routine SeaClient::Auth(bool signup) {
    std::string body = "{" + Member("login", account.formLogin, true) + Member("password", account.formPass);
    if (signup) body += Member("nick", account.formNick) + Member("email", account.formMail);
    body += "}";
    auto req = JsonPost(signup ? "/api/register" : "/api/login", body);
    req.timeoutSeconds = 0;
    auto call = plat::Http::Post(req);
    co_await Reply(call);

    const Screen_ back = signup ? Screen_::Register : Screen_::Login;
    if (!call->succeeded() && call->body().empty()) {
        account.authError = "Нет связи с сервером: " + call->error();
        account.screen = back;
        plat::log::Error(account.authError);
        co_return;
    }
    // An error status with a JSON body is read like a success: it carries the reason.
    const auto msg = MapReply<AuthMsg>(call->body());
    if (msg && msg->ok && !msg->token.empty()) {
        if (!msg->nick.empty()) own.myNick = msg->nick;
        plat::Prefs::SetString(PrefHost, config.host);
        plat::Prefs::SetString(PrefLogin, account.remember ? account.formLogin : "");
        if (account.remember) {
            if (!plat::SecureStore::Set(PrefToken, msg->token))
                plat::log::Warn("Пропуск не сохранён на устройстве: при следующем запуске войдите снова");
        } else {
            plat::SecureStore::Delete(PrefToken);
        }
        plat::Prefs::Save();
        account.formPass.clear();
        account.screen = Screen_::Playing;
        Connect(msg->token);
        co_return;
    }
    account.authError = msg && !msg->error.empty() ? msg->error : "Сервер не дал пропуск";
    account.screen = back;
    plat::log::Error("Вход не удался: " + BodyForLog(call->body()));
}

plat::Routine SeaClient::ResetRequest() {
    account.authError.clear();
    account.resetBusy = true;
    auto call = plat::Http::Post(
        JsonPost("/api/reset/request", "{" + Member("login", text::Trim(account.resetWho), true) + "}"));
    co_await Reply(call);
    account.resetBusy = false;
    if (call->succeeded()) {
        if (const auto r = MapReply<ResetReply>(call->body())) {
            if (r->ok) {
                account.resetNote = r->via == "mail"
                                        ? "Если такой капитан есть, код придёт на его почту."
                                        : "Код выдаёт администратор игры: напишите ему свой логин или имя "
                                          "капитана. Код действует полчаса.";
                account.resetStep = 2;
                co_return;
            }
            if (!r->error.empty()) {
                account.authError = r->error;
                co_return;
            }
        }
    }
    account.authError = "Нет связи с сервером: " + call->error();
}

plat::Routine SeaClient::ResetConfirm() {
    account.authError.clear();
    account.resetBusy = true;
    auto call = plat::Http::Post(
        JsonPost("/api/reset/confirm", "{" + Member("code", text::Trim(account.resetCode), true) +
                                           Member("password", account.resetNewPass) + "}"));
    co_await Reply(call);
    account.resetBusy = false;
    if (call->succeeded()) {
        if (const auto r = MapReply<ResetReply>(call->body())) {
            if (r->ok) {
                account.formPass = account.resetNewPass;  // the login form is ready to sign in
                account.resetNote.clear();
                account.resetNewPass.clear();
                account.resetCode.clear();
                account.authError = "Пароль сменён — можно входить.";
                account.resetStep = 1;
                account.screen = Screen_::Login;
                co_return;
            }
            if (!r->error.empty()) {
                account.authError = r->error;
                co_return;
            }
        }
    }
    account.authError = "Нет связи с сервером: " + call->error();
}

plat::Routine SeaClient::LogOutRoutine(std::string token) {
    if (!token.empty()) {
        auto req = JsonPost("/api/logout", "{" + Member("token", token, true) + "}");
        req.timeoutSeconds = 5;
        auto call = plat::Http::Post(req);
        co_await Reply(call);
        if (!call->succeeded())
            plat::log::Warn("Пропуск на сервере не погашен: " + call->error() +
                            ". На устройстве он стёрт, истечёт сам через неделю.");
    }
    // Then close the connection, wait for the close, and restart the scene.
    if (conn.ws) {
        CloseSocket(1000);
        const auto closing = conn.ws;
        conn.ws.reset();
        // A named awaiter: GCC 12 destroys a braced temporary inside co_await twice.
        const plat::WaitUntil closed{[this, closing] { return SocketClosed(closing); }};
        co_await closed;
    }
    plat::App::RestartScene();
}
