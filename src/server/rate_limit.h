#pragma once
// Token buckets by key (a caller's address) in a table of bounded size. When the table is full, the
// bucket that is nearest to being full again goes: forgetting it forgives the least. A flood of new
// keys, each nearly full, pushes out its own kind and never a drained bucket.
#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

namespace server {

class RateBuckets {
  public:
    using Clock = std::chrono::steady_clock;

    // A burst of `burst` requests, refilled at `perSecond`; at most `capacity` keys remembered.
    RateBuckets(double burst, double perSecond, size_t capacity);

    // Takes one request from the key's bucket; false when it is empty. Safe from any thread.
    bool Take(const std::string& key, Clock::time_point now);
    size_t Size() const;

  private:
    using FullIndex = std::multimap<Clock::time_point, std::string>;
    struct Bucket {
        double tokens;
        Clock::time_point at;
        FullIndex::iterator full;  // its place in byFull_
    };
    Clock::time_point FullAt(const Bucket& b) const;

    const double burst_, perSecond_;
    const size_t capacity_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
    FullIndex byFull_;  // when each bucket is full again, soonest first
};

}  // namespace server
