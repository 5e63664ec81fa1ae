/*
 * Keeps the waiting coroutines in one shared list that owns their frames. Start moves a handle in,
 * Tick resumes those whose condition holds and then destroys the finished ones, and Clear destroys
 * the rest. Nothing here locks, so the calls must stay on one thread.
 */
#include "platform/routine.h"

#include <exception>
#include <vector>

#include "platform/log.h"
#include "platform/time.h"

namespace plat {

namespace {
struct Entry {
    std::coroutine_handle<Routine::promise_type> h;
    uint64_t startFrame;  // a routine waits at least until the frame after the one it started in
};
std::vector<Entry>& List() {
    static std::vector<Entry> list;
    return list;
}
}  // namespace

void Routine::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        log::Error(std::string("Сбой в сопрограмме: ") + e.what());
    } catch (...) {
        log::Error("Сбой в сопрограмме");
    }
}

Routine::~Routine() {
    if (h_) h_.destroy();
}

void Routines::Start(Routine r) {
    if (!r.h_) return;
    if (r.h_.promise().finished) return;  // destroyed with r
    List().push_back({r.h_, Time::frameCount()});
    // The list owns the frame now; a handle left in r would let its destructor free it.
    r.h_ = nullptr;
}

void Routines::Tick() {
    auto& list = List();
    // Resuming may start new routines, which wait for the next tick.
    const size_t n = list.size();
    const uint64_t frame = Time::frameCount();
    // By index, since a resumed routine may call Start and reallocate the list.
    for (size_t i = 0; i < n && i < list.size(); ++i) {
        auto h = list[i].h;
        if (!h || h.promise().finished || list[i].startFrame == frame) continue;
        auto& ready = h.promise().ready;
        if (ready && !ready()) continue;
        h.resume();
    }
    for (size_t i = 0; i < list.size();) {
        if (list[i].h.promise().finished) {
            list[i].h.destroy();
            list.erase(list.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
}

void Routines::Clear() {
    // Taken out first: destroying a frame runs its locals' destructors, and a Start from one then
    // fills the emptied list, not the one being walked.
    auto list = std::move(List());
    List().clear();
    for (auto& e : list) e.h.destroy();
}

size_t Routines::Count() {
    return List().size();
}

}  // namespace plat
