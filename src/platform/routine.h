#pragma once
// Routines: C++20 coroutines that run on the main thread and wait across frames.
// A routine runs at once up to its first wait; the engine resumes it in a later frame when what it
// waits for is ready. Routines belong to the scene: a scene restart destroys those still waiting.
#include <coroutine>
#include <functional>
#include <memory>

namespace plat {

class Routine {
  public:
    struct promise_type {
        std::function<bool()> ready;  // what the routine waits for; empty: the next frame
        bool finished = false;
        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept {
            finished = true;
            return {};
        }
        void return_void() {}
        void unhandled_exception();  // logged; the routine ends
    };

    Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

  private:
    friend struct Routines;
    explicit Routine(std::coroutine_handle<promise_type> h) : h_(h) {}
    std::coroutine_handle<promise_type> h_;
};

// WaitUntil{cond}: resumes in the first later frame where cond() is true. Name the awaiter before
// awaiting it (`plat::WaitUntil w{...}; co_await w;`) or return it from a function: GCC 12 destroys
// a braced temporary written inside the co_await expression twice.
struct WaitUntil {
    std::function<bool()> cond;
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) const {
        h.promise().ready = cond;
    }
    void await_resume() const noexcept {}
};

// NextFrame: resumes in the next frame (named like WaitUntil).
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) const {
        h.promise().ready = nullptr;
    }
    void await_resume() const noexcept {}
};

struct Routines {
    // Takes over a routine that is still waiting; a finished one is simply dropped.
    static void Start(Routine r);
    static void Tick();   // once per frame, from the engine loop
    static void Clear();  // scene restart: destroys every waiting routine
    static size_t Count();
};

}  // namespace plat
