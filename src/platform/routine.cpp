#include "platform/routine.h"

#include <exception>
#include <vector>

#include "platform/log.h"

namespace plat {

namespace {
std::vector<std::coroutine_handle<Routine::promise_type>>& List() {
    static std::vector<std::coroutine_handle<Routine::promise_type>> list;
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
    List().push_back(r.h_);
    r.h_ = nullptr;
}

void Routines::Tick() {
    auto& list = List();
    // Resuming may start new routines, which wait for the next tick.
    const size_t n = list.size();
    for (size_t i = 0; i < n && i < list.size(); ++i) {
        auto h = list[i];
        if (!h || h.promise().finished) continue;
        auto& ready = h.promise().ready;
        if (ready && !ready()) continue;
        h.resume();
    }
    for (size_t i = 0; i < list.size();) {
        if (list[i].promise().finished) {
            list[i].destroy();
            list.erase(list.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
}

void Routines::Clear() {
    auto list = std::move(List());
    List().clear();
    for (auto h : list) h.destroy();
}

size_t Routines::Count() { return List().size(); }

}  // namespace plat
