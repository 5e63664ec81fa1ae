/*
 * Forwards malloc, calloc and realloc to glibc's own entry points, tallying calls per thread while
 * a HeapCount runs there.
 */
#include "heap_count.h"

#include <cstddef>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t n, size_t size);
void* __libc_realloc(void* p, size_t size);
}

namespace {
// A depth, so stopping an inner HeapCount leaves an outer one counting.
thread_local int g_counting = 0;
thread_local long g_allocs = 0;
}  // namespace

extern "C" {
void* malloc(size_t size) {
    if (g_counting) ++g_allocs;
    return __libc_malloc(size);
}
void* calloc(size_t n, size_t size) {
    if (g_counting) ++g_allocs;
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size) {
    if (g_counting) ++g_allocs;
    return __libc_realloc(p, size);
}
}

namespace bench {

HeapCount::HeapCount() : start_(g_allocs) {
    ++g_counting;
}

long HeapCount::Stop() {
    // The destructor calls Stop again; a second decrement could leave -1, which still counts.
    if (running_) {
        running_ = false;
        --g_counting;
    }
    return g_allocs - start_;
}

}  // namespace bench
