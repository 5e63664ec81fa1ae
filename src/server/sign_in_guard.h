#pragma once
// Failed sign-ins per login, whether or not such an account exists (the answers must not tell).
// After a few failures in a row further tries of that login wait a while that doubles with each
// failure, up to a cap; tries during the wait are refused without looking at the password. An
// address that signed in to the login lately is let by, so a stranger who keeps guessing cannot keep
// the owner out at home, and elsewhere for no longer than the cap after his last guess.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace server {

struct SignInLimits {
    int freeFailures = 5;              // failures of a login before its tries wait
    int64_t maxWait = 60;              // seconds: the longest wait
    int64_t forgetAfter = 15 * 60;     // failures are forgotten after this much quiet
    int64_t trustFor = 7 * 24 * 3600;  // an address that signed in is let by this long
    size_t capacity = 10000;           // logins remembered, in each table
};

class SignInGuard {
  public:
    explicit SignInGuard(SignInLimits limits = {});

    // Seconds the login must wait before it may be tried from the address; 0: go ahead.
    int64_t Wait(const std::string& login, const std::string& address, int64_t now);
    void Failed(const std::string& login, int64_t now);
    // Forgets the login's failures and trusts the address for it.
    void Succeeded(const std::string& login, const std::string& address, int64_t now);

  private:
    struct Failures {
        int count = 0;
        int64_t last = 0;
    };
    struct Trust {
        std::vector<std::pair<std::string, int64_t>> addresses;  // with the time each is trusted until
        int64_t last = 0;
    };
    static std::string Key(const std::string& login);
    void DropFailures(const std::string& key);

    SignInLimits limits_;
    std::mutex mutex_;
    std::unordered_map<std::string, Failures> failures_;
    // When full, a login whose failures are forgotten goes first, else the one with the fewest
    // failures: a flood of new names pushes out its own kind, not a login under attack.
    std::set<std::pair<int64_t, std::string>> failuresByAge_;
    std::set<std::tuple<int, int64_t, std::string>> failuresByWeight_;
    std::unordered_map<std::string, Trust> trusted_;
    std::set<std::pair<int64_t, std::string>> trustedByAge_;
};

}  // namespace server
