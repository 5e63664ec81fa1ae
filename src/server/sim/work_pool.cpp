#include "server/sim/work_pool.h"

#include <algorithm>

namespace server {

WorkPool::WorkPool(int threads) {
    const int extra = std::clamp(threads, 1, 64) - 1;
    workers_.reserve(static_cast<size_t>(extra));
    for (int k = 0; k < extra; ++k) workers_.emplace_back([this, hand = k + 1] { Loop(hand); });
}

WorkPool::~WorkPool() {
    stop_ = true;
    generation_.fetch_add(1, std::memory_order_release);
    generation_.notify_all();
    for (auto& t : workers_) t.join();
}

void WorkPool::Dispatch(size_t count, Job job, void* ctx) {
    if (count == 0) return;
    if (workers_.empty() || count == 1) {
        for (size_t k = 0; k < count; ++k) job(ctx, k, 0);
        return;
    }
    job_ = job;
    ctx_ = ctx;
    count_ = count;
    // Chunks small enough that a hand held up by the machine leaves little for the others to wait on,
    // large enough that the shared counter is seldom touched.
    chunk_ = std::max<size_t>(1, count / (static_cast<size_t>(Threads()) * 8));
    next_.store(0, std::memory_order_relaxed);
    busy_.store(static_cast<int>(workers_.size()), std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_release);
    generation_.notify_all();
    Work(0);
    for (int b = busy_.load(std::memory_order_acquire); b != 0; b = busy_.load(std::memory_order_acquire))
        busy_.wait(b, std::memory_order_acquire);
}

void WorkPool::Work(int hand) {
    for (;;) {
        const size_t from = next_.fetch_add(chunk_, std::memory_order_relaxed);
        if (from >= count_) return;
        const size_t to = std::min(count_, from + chunk_);
        for (size_t k = from; k < to; ++k) job_(ctx_, k, hand);
    }
}

void WorkPool::Loop(int hand) {
    uint64_t seen = 0;
    for (;;) {
        generation_.wait(seen, std::memory_order_acquire);
        seen = generation_.load(std::memory_order_acquire);
        if (stop_) return;
        Work(hand);
        // The last one through wakes the caller; after this the run's fields are no longer read.
        if (busy_.fetch_sub(1, std::memory_order_acq_rel) == 1) busy_.notify_one();
    }
}

}  // namespace server
