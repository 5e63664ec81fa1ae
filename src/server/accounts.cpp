/*
 * Answers JSON requests for sign-up, sign-in, password reset and sign-out with a status and a JSON
 * body, keeping the results in the Database. A request is parsed and its members are checked
 * before a password is hashed or a row is touched. Sign-up and sign-in both end in IssueToken,
 * which gives the client a random token and stores its SHA-256; CheckToken hashes what it is given
 * and looks for the same row. A reset takes two requests joined by a stored code hash, and the
 * second ends the account's sessions. Threads share `now`, `revoked`, the starting captain and the
 * guard, so set the first three before requests begin.
 */
#include "server/accounts.h"

#include <sodium.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <ctime>
#include <stdexcept>

#include "platform/utf8.h"
#include "server/log_text.h"
#include "server/text_rules.h"

namespace server {

namespace {

using nlohmann::json;

// Counted in bytes, while the minimum of 6 counts characters: 200 Cyrillic letters are 400 bytes
// in UTF-8 and do not fit. It bounds what goes into the slow hash, both for a new password and at
// sign-in.
constexpr size_t kMaxPasswordBytes = 256;

// With the `replace` handler a byte that is not valid UTF-8 becomes a replacement character. The
// default handler would throw from dump(), so a badly encoded name could cost the reply.
ApiReply Json(int status, json body) {
    return ApiReply{status, body.dump(-1, ' ', false, json::error_handler_t::replace)};
}

ApiReply Refuse(int status, const std::string& error) {
    return Json(status, {{"ok", false}, {"error", error}});
}

// The body's members as strings; none when the body is not a JSON object. A member that is absent
// or not a string reads as empty.
std::optional<json> ParseBody(const std::string& body) {
    // With `false` for exceptions a malformed body gives a discarded value instead of a throw, and
    // the caller answers 400.
    auto j = json::parse(body, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    return j;
}

// Callers cannot tell a wrong type from an absent member: {"nick": 5} reads as empty, and Register
// then falls back to the login.
std::string Member(const json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Passwords do not come through here: spaces at their ends are part of them. The casts to unsigned
// char matter, since isspace is undefined for the negative values that UTF-8 bytes have in a
// signed char. A string of nothing but spaces ends with a == b and gives an empty one.
std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

bool GoodLogin(const std::string& login) {
    if (login.size() < 3 || login.size() > 20) return false;
    for (const char c : login)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

bool GoodPassword(const std::string& password) {
    return password.size() <= kMaxPasswordBytes && plat::utf8::Chars(password) >= 6;
}

// 3 to 16 characters (its characters are `TextRules::CheckName`'s: a name must not pass for another
// captain's).
bool GoodNickLength(const std::string& nick) {
    // Characters, not bytes: 16 Cyrillic letters are 32 bytes and still fit.
    const size_t chars = plat::utf8::Chars(nick);
    return chars >= 3 && chars <= 16;
}

// A check of shape only: an '@' somewhere, at most 64 bytes, no spaces or control characters.
// Without the cast to unsigned char, bytes above 0x7F could be negative and be refused as control
// characters.
bool GoodEmail(const std::string& email) {
    if (email.size() > 64 || email.find('@') == std::string::npos) return false;
    for (const char c : email)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
    return true;
}

// 32 random bytes become 64 hex digits; the buffer has one more place for the terminator that
// sodium_bin2hex writes. The raw bytes are wiped before returning.
std::string RandomToken() {
    unsigned char raw[32];
    randombytes_buf(raw, sizeof raw);
    char hex[sizeof raw * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
    sodium_memzero(raw, sizeof raw);
    return hex;
}

// Ten letters and digits without the look-alikes (0/O, 1/I): about 50 bits.
std::string RandomCode() {
    static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::string code(10, ' ');
    // The alphabet has 24 letters and 8 digits, so the bound is 32 and a character carries 5 bits.
    // Change the two together; sizeof would count the terminator and give 33. Codes are upper
    // case, which ResetConfirm relies on.
    for (char& c : code) c = kAlphabet[randombytes_uniform(32)];
    return code;
}

// The address part of "ADDRESS:PORT" or "[ADDRESS]:PORT"; anything else as it is.
std::string AddressOf(const std::string& peer) {
    // "[a::b]:80" has its bracket closing at index 5, so 4 characters from index 1 give "a::b".
    // Further down, "host:80" gives "host", but a bare "a::b" has more than one colon and is
    // returned whole, as its last part is not a port.
    if (!peer.empty() && peer[0] == '[') {
        const size_t close = peer.find(']');
        return close == std::string::npos ? peer : peer.substr(1, close - 1);
    }
    const size_t colon = peer.rfind(':');
    if (colon == std::string::npos || peer.find(':') != colon) return peer;
    return peer.substr(0, colon);
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

Accounts::Accounts(Database& db, std::shared_ptr<spdlog::logger> log, AccountLimits limits)
    : now([] { return static_cast<int64_t>(std::time(nullptr)); }),
      db_(db),
      log_(std::move(log)),
      limits_(limits),
      guard_(limits.signIn) {
    // Must come before the first hash or random token. sodium_init returns 1 when the library is
    // already running, which is no failure.
    if (sodium_init() < 0) throw std::runtime_error("libsodium did not start");
    if (limits_.opsLimit == 0) limits_.opsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
    if (limits_.memLimit == 0) limits_.memLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;
}

// The result is 32 raw bytes, not hex, and may hold zero bytes. It has to be stored and compared
// by length, which is why Database binds it as a blob.
std::string Accounts::Sha256(const std::string& text) {
    unsigned char out[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(out, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return std::string(reinterpret_cast<const char*>(out), sizeof out);
}

// The result holds the algorithm, the cost and a fresh random salt, so the same password gives a
// different string on the next call and hashes are compared through VerifyPassword, not with ==.
// Hashes made at another cost still verify. Empty means that hashing failed, usually for want of
// memory, and callers must check for it before storing.
std::string Accounts::HashPassword(const std::string& password) {
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), limits_.opsLimit,
                              static_cast<size_t>(limits_.memLimit), crypto_pwhash_ALG_ARGON2ID13) != 0)
        return {};
    return out;
}

bool Accounts::VerifyPassword(const std::string& hash, const std::string& password) {
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

// The token itself leaves in the reply and is not stored, so it cannot be shown again later.
// `what` is only wording for the log.
ApiReply Accounts::IssueToken(const AccountRow& account, const char* what, const std::string& peer) {
    const std::string token = RandomToken();
    if (!db_.AddSession(Sha256(token), account.id, now() + limits_.tokenLife.count())) {
        log_->error("{} of {} from {}: the session was not stored", what, LogText(account.login), peer);
        return Refuse(500, "Сервер не смог выдать пропуск — попробуйте позже.");
    }
    const auto captain = db_.LoadCaptain(account.id);
    log_->info("{}: {} (account {}) from {}", what, LogText(account.login), account.id, peer);
    // "tutorial" is true at step 0, false at step 3, and true when no captain could be loaded.
    return Json(200, {{"ok", true},
                      {"token", token},
                      {"nick", account.nick},
                      {"tutorial", captain ? captain->tutorialStep == 0 : true}});
}

ApiReply Accounts::Register(const std::string& body, const std::string& peer) {
    const auto j = ParseBody(body);
    if (!j) return Refuse(400, "Неверный запрос.");
    const std::string login = Trim(Member(*j, "login"));
    const std::string password = Member(*j, "password");
    std::string nick = Trim(Member(*j, "nick"));
    const std::string email = Trim(Member(*j, "email"));
    // The fallback comes before the checks, so a login used as a name must pass the rules for
    // names too: an 18-character login is good as a login but too long as a name, and such a
    // captain has to send a nick.
    if (nick.empty()) nick = login;
    if (!GoodLogin(login)) return Refuse(400, "Логин — латиница и цифры, от 3 до 20 знаков.");
    if (!GoodPassword(password)) return Refuse(400, "Пароль — от 6 знаков.");
    if (const auto fault = TextRules::CheckName(nick); fault != TextRules::NameFault::None)
        return Refuse(400,
                      std::string("Имя капитана не принято: в нём ") + TextRules::FaultWords(fault) + ".");
    if (!GoodNickLength(nick)) return Refuse(400, "Имя капитана — от 3 до 16 знаков.");
    if (!GoodEmail(email)) return Refuse(400, "Нужна почта с «@».");
    // Hashed before CreateAccount, which holds the database lock: the slow hash inside it would
    // hold up the other requests.
    const std::string hash = HashPassword(password);
    if (hash.empty()) return Refuse(500, "Сервер не смог сохранить пароль — попробуйте позже.");
    Captain start = start_;
    start.nick = nick;
    int64_t id = 0;
    switch (db_.CreateAccount(login, email, nick, hash, start, id)) {
        case Database::Created::Ok:
            break;
        case Database::Created::LoginTaken:
            return Refuse(409, "Такой логин уже занят.");
        case Database::Created::EmailTaken:
            return Refuse(409, "Эта почта уже занята.");
        case Database::Created::NickTaken:
            return Refuse(409, "Такое имя капитана уже занято.");
        case Database::Created::Failed:
            log_->error("registration of {} from {}: the account was not stored", LogText(login), peer);
            return Refuse(500, "Сервер не смог сохранить — попробуйте позже.");
    }
    guard_.Succeeded(login, AddressOf(peer), now());  // where the account was made is its owner's place
    return IssueToken(AccountRow{id, login, email, nick, hash}, "new captain", peer);
}

ApiReply Accounts::Login(const std::string& body, const std::string& peer) {
    const auto j = ParseBody(body);
    if (!j) return Refuse(400, "Неверный запрос.");
    const std::string login = Trim(Member(*j, "login"));
    const std::string password = Member(*j, "password");
    // The guard gets the address without the port, because a client's port changes from one
    // connection to the next.
    const std::string address = AddressOf(peer);
    // Guessing one login is slowed whoever guesses; the same for a login nobody has.
    if (const int64_t wait = limits_.signInWaits ? guard_.Wait(login, address, now()) : 0; wait > 0) {
        log_->info("sign-in held back: {} after failed tries, {} s to wait, from {}", MaskedLogText(login),
                   wait, peer);
        return Refuse(429, "Слишком много неверных попыток — подождите " + std::to_string(wait) + " с.");
    }
    // A login of the wrong form skips the lookup and goes on as an unknown one, with the same
    // reply.
    const auto account = GoodLogin(login) ? db_.FindByLogin(login) : std::nullopt;
    // An unknown login costs as much as a wrong password, so timing does not tell them apart.
    static const std::string dummy = HashPassword("not a password of anyone");
    // Verification runs for a missing account too, against the dummy hash, and `account` is tested
    // separately below. A password over the limit is refused without hashing; no stored password
    // can be that long.
    const bool good = password.size() <= kMaxPasswordBytes &&
                      VerifyPassword(account ? account->passwordHash : dummy, password);
    if (!account || !good) {
        guard_.Failed(login, now());
        // What was typed may be a password typed in the wrong field: it is not logged whole.
        if (account)
            log_->info("sign-in refused: a wrong password for {} (account {}) from {}",
                       LogText(account->login), account->id, peer);
        else
            log_->info("sign-in refused: no such login {} from {}", MaskedLogText(login), peer);
        return Refuse(401, "Неверный логин или пароль.");
    }
    guard_.Succeeded(login, address, now());
    return IssueToken(*account, "sign-in", peer);
}

ApiReply Accounts::ResetRequest(const std::string& body, const std::string& peer) {
    const auto j = ParseBody(body);
    if (!j) return Refuse(400, "Неверный запрос.");
    const std::string who = Trim(Member(*j, "login"));
    if (plat::utf8::Chars(who) < 3 || who.size() > 64)
        return Json(200, {{"ok", false}, {"error", "Укажите логин, почту или имя капитана."}});
    // The same answer whether or not such a captain exists.
    const json ok = {{"ok", true}, {"via", "admin"}};
    // `ok` is fixed before this lookup, so an unknown name, a full set of codes and a new code get
    // the same reply.
    const auto account = db_.FindForReset(who);
    if (!account) {
        log_->info("password reset asked for nobody known ({}) from {}", MaskedLogText(who), peer);
        return Json(200, ok);
    }
    const std::string code = RandomCode();
    // Anyone may ask by the public captain name: a new code never voids one the owner may hold.
    switch (db_.AddResetCode(Sha256(code), account->id, now() + limits_.resetLife.count(), now(),
                             limits_.maxResetCodes)) {
        case Database::CodeAdded::Ok:
            break;
        case Database::CodeAdded::Full:
            log_->info("password reset for {} (account {}) from {}: {} codes are live already, no new one",
                       LogText(account->login), account->id, peer, limits_.maxResetCodes);
            return Json(200, ok);
        case Database::CodeAdded::Failed:
            log_->error("password reset for {}: the code was not stored", LogText(account->login));
            return Refuse(500, "Сервер не смог выдать код — попробуйте позже.");
    }
    // The code goes out through this line: the reply does not carry it and the database has only
    // its hash.
    log_->warn("password reset code for {} (account {}, captain {}): {} (valid 30 minutes, once)",
               LogText(account->login), account->id, LogText(account->nick), code);
    return Json(200, ok);
}

ApiReply Accounts::ResetConfirm(const std::string& body, const std::string& peer) {
    const auto j = ParseBody(body);
    if (!j) return Refuse(400, "Неверный запрос.");
    const std::string code = Upper(Trim(Member(*j, "code")));
    const std::string password = Member(*j, "password");
    // Refusals here are 200: the client reads a reset reply only from a successful status.
    if (!GoodPassword(password)) return Json(200, {{"ok", false}, {"error", "Пароль — от 6 знаков."}});
    // Taking a code marks it used, so this comes after the password check: a password that is too
    // short leaves the code for another try.
    const auto id = code.size() <= 64 ? db_.TakeResetCode(Sha256(code), now()) : std::nullopt;
    if (!id) {
        log_->info("password reset refused: a wrong or expired code from {}", peer);
        return Json(200, {{"ok", false}, {"error", "Код неверен или истёк."}});
    }
    const std::string hash = HashPassword(password);
    if (hash.empty() || !db_.SetPasswordHash(*id, hash))
        return Json(200, {{"ok", false}, {"error", "Сервер не смог сменить пароль — попробуйте позже."}});
    // A new password signs every device out, the open game connections too, and voids the other codes.
    db_.DropSessionsOf(*id);
    db_.DropResetCodesOf(*id);
    // Called once the session rows are gone, so a client whose connection ends here cannot return
    // with its old token. `revoked` may be unset, and calling an empty std::function would throw.
    if (revoked) revoked(*id, std::string());
    const auto account = db_.FindById(*id);
    log_->info("password changed by reset code: {} (account {}) from {}",
               LogText(account ? account->login : "?"), *id, peer);
    return Json(200, {{"ok", true}});
}

ApiReply Accounts::Logout(const std::string& body, const std::string& peer) {
    const auto j = ParseBody(body);
    if (!j) return Refuse(400, "Неверный запрос.");
    const std::string token = Member(*j, "token");
    const std::string hash = Sha256(token);
    // The account is read before the row is dropped, since DropSession does not tell whose it was.
    // An unknown or expired token still gets "ok". DropSession is true for one caller per token,
    // so two sign-outs at once raise `revoked` once.
    const auto id = token.empty() ? std::nullopt : db_.SessionAccount(hash, now());
    if (id && db_.DropSession(hash)) {
        log_->info("sign-out: account {} from {}", *id, peer);
        if (revoked) revoked(*id, hash);
    }
    return Json(200, {{"ok", true}});
}

std::optional<int64_t> Accounts::CheckToken(const std::string& token) {
    // Issued tokens are 64 characters; the bound saves hashing and looking up long input.
    if (token.empty() || token.size() > 256) return std::nullopt;
    return db_.SessionAccount(Sha256(token), now());
}

}  // namespace server
