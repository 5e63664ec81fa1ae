/*
 * Slows down repeated sign-in attempts per login, with a wait that doubles after each failure
 * beyond a free allowance. Wait reports how long a login must still hold off, Failed raises its
 * count, and Succeeded clears the count and remembers the client address, which then skips the
 * wait for that login. One mutex covers both tables and the ordered sets that pick what to evict
 * when a table is full.
 */
#include "server/sign_in_guard.h"

#include <algorithm>
#include <cctype>

namespace server {

namespace {
constexpr size_t kMaxKeyBytes = 64;       // longer texts are not logins anyway
constexpr size_t kAddressesPerLogin = 4;  // the owner's few usual places
}  // namespace

SignInGuard::SignInGuard(SignInLimits limits) : limits_(limits) {
    // At least one entry, so a full table has a first element to evict.
    limits_.capacity = std::max<size_t>(1, limits_.capacity);
    limits_.freeFailures = std::max(1, limits_.freeFailures);
}

// Logins compare without regard to ASCII case, as the accounts do.
std::string SignInGuard::Key(const std::string& login) {
    std::string key = login.substr(0, kMaxKeyBytes);
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

// Call with mutex_ held and before changing the record: both sets are searched by the stored count
// and time.
void SignInGuard::DropFailures(const std::string& key) {
    const auto it = failures_.find(key);
    if (it == failures_.end()) return;
    failuresByAge_.erase({it->second.last, key});
    failuresByWeight_.erase({it->second.count, it->second.last, key});
    failures_.erase(it);
}

int64_t SignInGuard::Wait(const std::string& login, const std::string& address, int64_t now) {
    const std::string key = Key(login);
    std::lock_guard lock(mutex_);
    const auto it = failures_.find(key);
    if (it == failures_.end()) return 0;
    const Failures f = it->second;
    if (now - f.last >= limits_.forgetAfter) {
        DropFailures(key);
        return 0;
    }
    if (f.count < limits_.freeFailures) return 0;
    // With freeFailures 5 and a count of 8, the wait is 1 << 3 = 8 after the last failure, or
    // maxWait if that is smaller. The cap of 30 keeps the shift in range.
    const int doublings = std::min(f.count - limits_.freeFailures, 30);
    const int64_t until = f.last + std::min<int64_t>(limits_.maxWait, int64_t{1} << doublings);
    if (now >= until) return 0;
    if (const auto t = trusted_.find(key); t != trusted_.end())
        for (const auto& [a, trustedUntil] : t->second.addresses)
            if (a == address && trustedUntil > now) return 0;
    return until - now;
}

void SignInGuard::Failed(const std::string& login, int64_t now) {
    const std::string key = Key(login);
    std::lock_guard lock(mutex_);
    Failures f;
    if (const auto it = failures_.find(key); it != failures_.end()) {
        f = it->second;
        if (now - f.last >= limits_.forgetAfter) f.count = 0;
        DropFailures(key);
    } else if (failures_.size() >= limits_.capacity) {
        // A full table gives up its oldest record if that has expired, else the one with the
        // fewest failures, so high counts outlast single slips. The key is copied because
        // DropFailures still uses it after erasing the set entry it came from.
        const auto& oldest = *failuresByAge_.begin();
        if (now - oldest.first >= limits_.forgetAfter)
            DropFailures(std::string(oldest.second));
        else
            DropFailures(std::string(std::get<2>(*failuresByWeight_.begin())));
    }
    f.count = std::min(f.count + 1, 1 << 20);
    // Keeps the time from moving backwards if calls arrive out of order.
    f.last = std::max(f.last, now);
    failures_[key] = f;
    failuresByAge_.insert({f.last, key});
    failuresByWeight_.insert({f.count, f.last, key});
}

void SignInGuard::Succeeded(const std::string& login, const std::string& address, int64_t now) {
    const std::string key = Key(login);
    std::lock_guard lock(mutex_);
    DropFailures(key);
    auto it = trusted_.find(key);
    if (it == trusted_.end()) {
        if (trusted_.size() >= limits_.capacity) {
            const auto oldest = trustedByAge_.begin();
            trusted_.erase(oldest->second);
            trustedByAge_.erase(oldest);
        }
        it = trusted_.emplace(key, Trust{}).first;
    } else {
        trustedByAge_.erase({it->second.last, key});
    }
    Trust& t = it->second;
    auto& list = t.addresses;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const auto& e) { return e.first == address || e.second <= now; }),
               list.end());
    // A fifth address replaces the one that expires soonest.
    if (list.size() >= kAddressesPerLogin)
        list.erase(std::min_element(list.begin(), list.end(),
                                    [](const auto& a, const auto& b) { return a.second < b.second; }));
    list.emplace_back(address, now + limits_.trustFor);
    t.last = now;
    trustedByAge_.insert({t.last, key});
}

}  // namespace server
