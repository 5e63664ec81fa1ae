// The account service: sign-in, registration, password reset and token revocation over HTTPS.
// Each request is a routine that starts its call and resumes in a later frame when the reply is in.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

#include "client/sea_client.h"
#include "client/text.h"
#include "net/commands.h"
#include "platform/app.h"
#include "platform/http.h"
#include "platform/json_text.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/secure_store.h"
#include "platform/utf8.h"

NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(AuthMsg, ok, error, token, nick)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(ResetReply, ok, via, error)

namespace {

// The reply mapped onto its record; none when the body is not a JSON object of the right types.
template <class T>
std::optional<T> MapReply(const std::string& body) {
    try {
        const auto j = plat::ParseJsonText(body);
        if (!j.is_object()) return std::nullopt;
        return j.get<T>();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

constexpr std::string_view kToken = "token";

bool SameLetter(char a, char lowered) {
    return std::tolower(static_cast<unsigned char>(a)) == lowered;
}

// Key names that carry a secret, compared without regard to case.
bool IsTokenKey(std::string_view key) {
    return std::equal(key.begin(), key.end(), kToken.begin(), kToken.end(), SameLetter);
}

// True when something was masked. Depth is bounded by the parse, so this recursion is too.
bool MaskTokens(nlohmann::json& j) {
    bool masked = false;
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (IsTokenKey(it.key())) {
                *it = "***";
                masked = true;
            } else {
                masked |= MaskTokens(*it);
            }
        }
    } else if (j.is_array()) {
        for (auto& e : j) masked |= MaskTokens(e);
    }
    return masked;
}

// A reply body for the log: every token in it masked, wherever it sits (a refused reply may still
// carry one), and cut short, so a huge reply cannot make a huge log line. Of a body that is not
// JSON only a short excerpt is shown, and nothing from the first mention of a token on.
std::string BodyForLog(const std::string& body) {
    constexpr size_t kLoggedChars = 300, kExcerptChars = 80;
    if (auto j = plat::TryParseJsonText(body)) {
        // Written again only when something was masked; otherwise as the server sent it.
        if (!MaskTokens(*j)) return plat::utf8::Shorten(body, kLoggedChars);
        return plat::utf8::Shorten(j->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                                   kLoggedChars);
    }
    const auto mention = std::search(body.begin(), body.end(), kToken.begin(), kToken.end(), SameLetter);
    const std::string_view head(body.data(), static_cast<size_t>(mention - body.begin()));
    std::string shown = plat::utf8::Shorten(head, kExcerptChars);
    if (head.size() < body.size() && shown.size() == head.size()) shown += "…";
    return shown;
}

plat::WaitUntil Reply(const std::shared_ptr<plat::HttpCall>& call) {
    return plat::WaitUntil{[call] { return call->done(); }};
}

}  // namespace

std::string SeaClient::Esc(const std::string& text) {
    return plat::JsonEscape(text);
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
    const std::string body = signup
                                 ? JsonBody({{"login", account.formLogin},
                                             {"password", account.formPass},
                                             {"nick", account.formNick},
                                             {"email", account.formMail}})
                                 : JsonBody({{"login", account.formLogin}, {"password", account.formPass}});
    auto req = JsonPost(signup ? "/api/register" : "/api/login", body);
    req.timeoutSeconds = config.authTimeoutSeconds;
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
    auto call =
        plat::Http::Post(JsonPost("/api/reset/request", JsonBody({{"login", text::Trim(account.resetWho)}})));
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
        JsonPost("/api/reset/confirm",
                 JsonBody({{"code", text::Trim(account.resetCode)}, {"password", account.resetNewPass}})));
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
        auto req = JsonPost("/api/logout", JsonBody({{"token", token}}));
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
