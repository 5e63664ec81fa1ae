/*
 * Take finds or creates a key's bucket, refills it for the time passed, spends a token if it can
 * and files the bucket anew in byFull_, so that between calls both tables hold one entry per key.
 */
#include "server/rate_limit.h"

#include <algorithm>

namespace server {

RateBuckets::RateBuckets(double burst, double perSecond, size_t capacity)
    : burst_(std::max(1.0, burst)), perSecond_(perSecond), capacity_(std::max<size_t>(1, capacity)) {}

RateBuckets::Clock::time_point RateBuckets::FullAt(const Bucket& b) const {
    // Without a refill all buckets tie here, and the one filed earliest is evicted first.
    if (perSecond_ <= 0) return Clock::time_point::max();
    // With a burst of 10, 4 tokens left and 2 per second, this is 3 s after b.at.
    const std::chrono::duration<double> refill((burst_ - b.tokens) / perSecond_);
    return b.at + std::chrono::duration_cast<Clock::duration>(refill);
}

bool RateBuckets::Take(const std::string& key, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    auto it = buckets_.find(key);
    if (it == buckets_.end()) {
        if (buckets_.size() >= capacity_) {
            // The capacity is at least 1, so a full table has a first entry.
            const auto victim = byFull_.begin();
            buckets_.erase(victim->second);
            byFull_.erase(victim);
        }
        it = buckets_.emplace(key, Bucket{burst_, now, byFull_.end()}).first;
    } else {
        Bucket& b = it->second;
        const double seconds = std::chrono::duration<double>(now - b.at).count();
        // A time read before another thread's later one adds nothing and leaves b.at alone, so no
        // interval is credited twice.
        if (seconds > 0) {
            b.tokens = std::min(burst_, b.tokens + seconds * perSecond_);
            b.at = now;
        }
        byFull_.erase(b.full);
    }
    Bucket& b = it->second;
    const bool allowed = b.tokens >= 1;
    if (allowed) b.tokens -= 1;
    b.full = byFull_.emplace(FullAt(b), key);
    return allowed;
}

size_t RateBuckets::Size() const {
    std::lock_guard lock(mutex_);
    return buckets_.size();
}

}  // namespace server
