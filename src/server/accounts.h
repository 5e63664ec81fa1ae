#pragma once
// The account service: registration, sign-in, password reset and token revocation. Passwords are
// kept as argon2id hashes, session tokens (256 random bits) and reset codes as their SHA-256.
// Safe from any thread; the slow part (hashing) holds no lock.
#include <spdlog/logger.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "server/database.h"
#include "server/sign_in_guard.h"

namespace server {

struct AccountLimits {
    // argon2id cost: libsodium's interactive limits unless lowered (tests).
    unsigned long long opsLimit = 0, memLimit = 0;  // 0: crypto_pwhash_*_INTERACTIVE
    std::chrono::seconds tokenLife{7 * 24 * 3600};
    std::chrono::seconds resetLife{30 * 60};
    // Live reset codes of one account at most: a further request makes none (and voids none).
    int maxResetCodes = 3;
    SignInLimits signIn;
    bool signInWaits = true;  // off only for a load test on loopback
};

struct ApiReply {
    int status = 200;
    std::string body;  // one JSON object
};

class Accounts {
  public:
    Accounts(Database& db, std::shared_ptr<spdlog::logger> log, AccountLimits limits = {});

    // The five requests, each with its JSON body as received. `peer` names the caller in the log;
    // it is "ADDRESS:PORT" ("[ADDRESS]:PORT" for IPv6), and the address counts for sign-in limits.
    ApiReply Register(const std::string& body, const std::string& peer);
    ApiReply Login(const std::string& body, const std::string& peer);
    ApiReply ResetRequest(const std::string& body, const std::string& peer);
    ApiReply ResetConfirm(const std::string& body, const std::string& peer);
    ApiReply Logout(const std::string& body, const std::string& peer);

    // The account of a live token; none when unknown, revoked or expired.
    std::optional<int64_t> CheckToken(const std::string& token);

    // The starting state of a new captain (set before the first registration).
    void SetStartingCaptain(const Captain& start) { start_ = start; }

    // The clock, replaceable in tests (seconds since the epoch).
    std::function<int64_t()> now;

    // Called once tokens are revoked, so that the game connections opened with them end: at sign-out
    // with that token's SHA-256, after a password reset with an empty hash for every token of the
    // account. From the thread of the request.
    std::function<void(int64_t accountId, const std::string& tokenHash)> revoked;

    static std::string Sha256(const std::string& text);

  private:
    std::string HashPassword(const std::string& password);
    bool VerifyPassword(const std::string& hash, const std::string& password);
    ApiReply IssueToken(const AccountRow& account, const char* what, const std::string& peer);

    Database& db_;
    std::shared_ptr<spdlog::logger> log_;
    AccountLimits limits_;
    Captain start_;
    SignInGuard guard_;
};

}  // namespace server
