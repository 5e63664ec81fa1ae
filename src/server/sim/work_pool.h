#pragma once
// A few threads that share out a run of independent jobs with the calling thread: Run hands out the
// indices 0..count−1 in small chunks and returns once every job is done. Each job learns which of the
// pool's hands runs it (0 the caller, then 1..Threads()−1), so it can use scratch of that hand's own.
// A pool of one thread runs everything on the caller, in order.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace server {

class WorkPool {
  public:
    explicit WorkPool(int threads = 1);
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    int Threads() const { return static_cast<int>(workers_.size()) + 1; }
    // f(index, hand) for every index below count; from one thread at a time.
    template <class F>
    void Run(size_t count, F&& f) {
        Dispatch(
            count, [](void* ctx, size_t index, int hand) { (*static_cast<F*>(ctx))(index, hand); }, &f);
    }

  private:
    using Job = void (*)(void* ctx, size_t index, int hand);
    void Dispatch(size_t count, Job job, void* ctx);
    void Work(int hand);
    void Loop(int hand);

    std::vector<std::thread> workers_;
    // Written by the caller before the generation moves on; read by the workers after they see it.
    Job job_ = nullptr;
    void* ctx_ = nullptr;
    size_t count_ = 0;
    size_t chunk_ = 1;
    bool stop_ = false;
    std::atomic<uint64_t> generation_{0};
    std::atomic<size_t> next_{0};
    std::atomic<int> busy_{0};  // workers not yet through the current run
};

}  // namespace server
