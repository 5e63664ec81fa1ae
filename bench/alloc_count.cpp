// A counting allocator for LD_PRELOAD (bench/frame-cost): every call of the malloc family and of
// operator new is counted and passed to the next allocator (glibc's). At exit (a normal one, or
// _exit/_Exit, with which the client ends without running destructors) the counts go to
// "$KORDAVEA_ALLOC_COUNT.<pid>", so a process that forks or starts others does not overwrite the
// figures of the one the script started:
//
//   total 1234        every allocation call below
//   malloc 1000
//   calloc 10
//   realloc 20        realloc and reallocarray
//   aligned 4         posix_memalign, aligned_alloc, memalign, valloc, pvalloc
//   new 200           every operator new and new[], aligned and nothrow forms too
//   bytes 987654      bytes asked for
//   unplaced 0        calls whose caller found no room in the table of call sites
//   lib 900 /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so
//   ...               the calls by the library their immediate caller lies in
//
// The next allocator's functions are found with dlsym, which may itself allocate (glibc's dlerror
// state); those calls, and any from other threads while the lookup runs, get memory from a small
// static arena that free() recognises and ignores. Counters are atomic: the GL driver allocates from
// its own threads. The caller's library is looked up once per distinct return address, when it is
// first seen: by exit the GL driver may have been unloaded.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

using MallocFn = void* (*)(size_t);
using CallocFn = void* (*)(size_t, size_t);
using ReallocFn = void* (*)(void*, size_t);
using FreeFn = void (*)(void*);
using MemalignFn = void* (*)(size_t, size_t);
using PosixMemalignFn = int (*)(void**, size_t, size_t);
using VallocFn = void* (*)(size_t);

struct Next {
    MallocFn malloc = nullptr;
    CallocFn calloc = nullptr;
    ReallocFn realloc = nullptr;
    FreeFn free = nullptr;
    MemalignFn memalign = nullptr;
    MemalignFn aligned_alloc = nullptr;
    PosixMemalignFn posix_memalign = nullptr;
    VallocFn valloc = nullptr;
    VallocFn pvalloc = nullptr;
};

Next g_next;
std::atomic<int> g_state{0};  // 0: not looked up, 1: looking up, 2: ready

enum Kind { kMalloc, kCalloc, kRealloc, kAligned, kNew, kKinds };
std::atomic<uint64_t> g_count[kKinds];
std::atomic<uint64_t> g_bytes{0};

void Count(Kind k, size_t bytes) {
    g_count[k].fetch_add(1, std::memory_order_relaxed);
    g_bytes.fetch_add(bytes, std::memory_order_relaxed);
}

// ---- callers by library ---------------------------------------------------------------------------

constexpr int kLibs = 128;
constexpr size_t kLibName = 240;
struct Lib {
    std::atomic<bool> named{false};
    uintptr_t base = 0;  // where it is loaded: a site's offset in the file is its address minus this
    char name[kLibName];
};
Lib g_libs[kLibs];
std::atomic<int> g_libCount{0};

constexpr size_t kSites = 1 << 15;  // distinct return addresses
std::atomic<uintptr_t> g_siteAddr[kSites];
std::atomic<int> g_siteLib[kSites];  // 0: not looked up yet, -1: no library, else index + 1
std::atomic<uint64_t> g_siteCount[kSites];
std::atomic<uint64_t> g_unplaced{0};  // calls of sites that found no slot

// _dl_find_object takes no lock and reads no symbol tables: cheap enough for an allocation call.
int LibIndex(uintptr_t addr) {
    dl_find_object found{};
    if (_dl_find_object(reinterpret_cast<void*>(addr), &found) != 0 || !found.dlfo_link_map) return -1;
    const char* name = found.dlfo_link_map->l_name;
    if (!name || !*name) name = program_invocation_name;  // the main program has no name of its own
    const int n = g_libCount.load(std::memory_order_acquire);
    for (int i = 0; i < n && i < kLibs; ++i)
        if (g_libs[i].named.load(std::memory_order_acquire) &&
            std::strncmp(g_libs[i].name, name, kLibName - 1) == 0)
            return i + 1;
    // A race may name one library twice; the dump adds such entries up by name.
    const int i = g_libCount.fetch_add(1, std::memory_order_acq_rel);
    if (i >= kLibs) return -1;
    std::strncpy(g_libs[i].name, name, kLibName - 1);
    g_libs[i].base = static_cast<uintptr_t>(found.dlfo_link_map->l_addr);
    g_libs[i].named.store(true, std::memory_order_release);
    return i + 1;
}

void CountSite(void* ret) {
    const auto addr = reinterpret_cast<uintptr_t>(ret);
    if (!addr) return;
    size_t slot = (addr * 0x9E3779B97F4A7C15ull) >> 49;  // 15 bits
    for (int probe = 0; probe < 64; ++probe, slot = (slot + 1) & (kSites - 1)) {
        uintptr_t seen = g_siteAddr[slot].load(std::memory_order_acquire);
        if (seen == 0) {
            if (g_siteAddr[slot].compare_exchange_strong(seen, addr, std::memory_order_acq_rel)) {
                g_siteCount[slot].fetch_add(1, std::memory_order_relaxed);
                g_siteLib[slot].store(LibIndex(addr), std::memory_order_release);
                return;
            }
        }
        if (seen == addr) {
            g_siteCount[slot].fetch_add(1, std::memory_order_relaxed);
            return;
        }
    }
    g_unplaced.fetch_add(1, std::memory_order_relaxed);
}

// ---- the bootstrap arena --------------------------------------------------------------------------

constexpr size_t kArenaSize = 256 * 1024;
constexpr size_t kHeader = 16;  // the block's size, kept in front of it for realloc
alignas(4096) unsigned char g_arena[kArenaSize];
std::atomic<size_t> g_arenaUsed{0};

bool InArena(const void* p) {
    const auto* c = static_cast<const unsigned char*>(p);
    return c >= g_arena && c < g_arena + kArenaSize;
}

void* ArenaAlloc(size_t size, size_t align = 16) {
    if (align < 16) align = 16;
    size_t used = g_arenaUsed.load(std::memory_order_relaxed);
    for (;;) {
        const size_t start = (used + kHeader + align - 1) / align * align;
        const size_t end = start + size;
        if (end > kArenaSize || end < start) return nullptr;
        if (g_arenaUsed.compare_exchange_weak(used, end, std::memory_order_relaxed)) {
            std::memcpy(g_arena + start - sizeof(size_t), &size, sizeof(size_t));
            return g_arena + start;  // static storage: already zero
        }
    }
}

size_t ArenaSize(const void* p) {
    size_t size = 0;
    std::memcpy(&size, static_cast<const unsigned char*>(p) - sizeof(size_t), sizeof(size_t));
    return size;
}

template <typename F>
void Find(F& out, const char* name) {
    out = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// True once the next allocator is known; false while the lookup runs (then the arena serves).
bool Ready() {
    int s = g_state.load(std::memory_order_acquire);
    if (s == 2) return true;
    int expected = 0;
    if (s == 0 && g_state.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) {
        Next n;
        Find(n.malloc, "malloc");
        Find(n.calloc, "calloc");
        Find(n.realloc, "realloc");
        Find(n.free, "free");
        Find(n.memalign, "memalign");
        Find(n.aligned_alloc, "aligned_alloc");
        Find(n.posix_memalign, "posix_memalign");
        Find(n.valloc, "valloc");
        Find(n.pvalloc, "pvalloc");
        if (!n.malloc || !n.calloc || !n.realloc || !n.free) {
            static const char msg[] = "alloc_count: the next allocator was not found\n";
            (void)!write(2, msg, sizeof msg - 1);
            _exit(127);
        }
        g_next = n;
        g_state.store(2, std::memory_order_release);
        return true;
    }
    return false;
}

void* Resize(void* p, size_t size) {
    if (p && InArena(p)) {
        // Arena blocks move out; the old one stays where it is.
        void* q = Ready() ? g_next.malloc(size ? size : 1) : ArenaAlloc(size);
        if (q) {
            const size_t old = ArenaSize(p);
            std::memcpy(q, p, old < size ? old : size);
        }
        return q;
    }
    return Ready() ? g_next.realloc(p, size) : ArenaAlloc(size);
}

void* AllocNew(size_t size, bool nothrow) {
    if (size == 0) size = 1;
    for (;;) {
        void* p = Ready() ? g_next.malloc(size) : ArenaAlloc(size);
        if (p) return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler) {
            if (nothrow) return nullptr;
            throw std::bad_alloc();
        }
        handler();
    }
}

void* AllocNewAligned(size_t size, size_t align, bool nothrow) {
    if (size == 0) size = 1;
    for (;;) {
        void* p = nullptr;
        if (!Ready()) {
            p = ArenaAlloc(size, align);
        } else if (g_next.posix_memalign(&p, align < sizeof(void*) ? sizeof(void*) : align, size) != 0) {
            p = nullptr;
        }
        if (p) return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler) {
            if (nothrow) return nullptr;
            throw std::bad_alloc();
        }
        handler();
    }
}

// Counts the call and its caller; the caller is only looked up once the loader is free to ask.
#define COUNT(kind, bytes)                                   \
    do {                                                     \
        Count(kind, bytes);                                  \
        if (Ready()) CountSite(__builtin_return_address(0)); \
    } while (0)

void AppendNumber(char*& out, const char* end, const char* key, uint64_t v) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    for (const char* k = key; *k && out < end; ++k) *out++ = *k;
    if (out < end) *out++ = ' ';
    while (n && out < end) *out++ = digits[--n];
    if (out < end) *out++ = '\n';
}

void WriteAll(int fd, const char* p, const char* end) {
    while (p < end) {
        const ssize_t n = write(fd, p, static_cast<size_t>(end - p));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
    }
}

// Written with plain system calls: the C library may be half torn down by now.
__attribute__((destructor)) void Dump() {
    const char* prefix = getenv("KORDAVEA_ALLOC_COUNT");
    if (!prefix || !*prefix) return;
    char path[4096];
    const int len = std::snprintf(path, sizeof path, "%s.%ld", prefix, static_cast<long>(getpid()));
    if (len <= 0 || static_cast<size_t>(len) >= sizeof path) return;

    uint64_t c[kKinds];
    uint64_t total = 0;
    for (int k = 0; k < kKinds; ++k) total += c[k] = g_count[k].load(std::memory_order_relaxed);
    char text[512];
    char* out = text;
    const char* end = text + sizeof text;
    AppendNumber(out, end, "total", total);
    AppendNumber(out, end, "malloc", c[kMalloc]);
    AppendNumber(out, end, "calloc", c[kCalloc]);
    AppendNumber(out, end, "realloc", c[kRealloc]);
    AppendNumber(out, end, "aligned", c[kAligned]);
    AppendNumber(out, end, "new", c[kNew]);
    AppendNumber(out, end, "bytes", g_bytes.load(std::memory_order_relaxed));
    AppendNumber(out, end, "unplaced", g_unplaced.load(std::memory_order_relaxed));

    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    WriteAll(fd, text, out);

    static uint64_t perLib[kLibs + 1];  // [0]: callers in no library
    for (size_t i = 0; i < kSites; ++i) {
        const uint64_t n = g_siteCount[i].load(std::memory_order_relaxed);
        if (!n) continue;
        const int lib = g_siteLib[i].load(std::memory_order_acquire);
        perLib[lib > 0 && lib <= kLibs ? lib : 0] += n;
    }
    const int libs = g_libCount.load(std::memory_order_acquire);
    for (int i = 0; i <= kLibs && i <= libs; ++i) {
        if (!perLib[i]) continue;
        if (i > 0 && !g_libs[i - 1].named.load(std::memory_order_acquire)) continue;
        char line[kLibName + 40];
        out = line;
        AppendNumber(out, line + sizeof line, "lib", perLib[i]);
        --out;  // the name follows on the same line
        *out++ = ' ';
        for (const char* c = i ? g_libs[i - 1].name : "(unknown)"; *c && out < line + sizeof line - 1; ++c)
            *out++ = *c;
        *out++ = '\n';
        WriteAll(fd, line, out);
    }
    // KORDAVEA_ALLOC_SITES=1: every call site too, "site COUNT OFFSET LIBRARY" (the offset in hex, for
    // addr2line), to find which code allocates.
    const char* sites = getenv("KORDAVEA_ALLOC_SITES");
    for (size_t i = 0; sites && *sites == '1' && i < kSites; ++i) {
        const uint64_t n = g_siteCount[i].load(std::memory_order_relaxed);
        const int lib = g_siteLib[i].load(std::memory_order_acquire);
        if (!n || lib <= 0 || lib > kLibs || !g_libs[lib - 1].named.load(std::memory_order_acquire)) continue;
        char line[kLibName + 80];
        out = line;
        AppendNumber(out, line + sizeof line, "site", n);
        --out;
        *out++ = ' ';
        uintptr_t off = g_siteAddr[i].load(std::memory_order_relaxed) - g_libs[lib - 1].base;
        char hex[20];
        int h = 0;
        do {
            hex[h++] = "0123456789abcdef"[off & 15];
            off >>= 4;
        } while (off);
        *out++ = '0';
        *out++ = 'x';
        while (h) *out++ = hex[--h];
        *out++ = ' ';
        for (const char* c = g_libs[lib - 1].name; *c && out < line + sizeof line - 1; ++c) *out++ = *c;
        *out++ = '\n';
        WriteAll(fd, line, out);
    }
    close(fd);
}

}  // namespace

// ---- the C allocation functions -------------------------------------------------------------------

extern "C" {

// An exit that runs no destructors still leaves its counts.
__attribute__((visibility("default"), noreturn)) void _exit(int status) noexcept {
    Dump();
    syscall(SYS_exit_group, status);
    __builtin_unreachable();
}

__attribute__((visibility("default"), noreturn)) void _Exit(int status) noexcept {
    Dump();
    syscall(SYS_exit_group, status);
    __builtin_unreachable();
}

__attribute__((visibility("default"))) void* malloc(size_t size) noexcept {
    COUNT(kMalloc, size);
    return Ready() ? g_next.malloc(size) : ArenaAlloc(size);
}

__attribute__((visibility("default"))) void* calloc(size_t n, size_t size) noexcept {
    size_t bytes = 0;
    if (__builtin_mul_overflow(n, size, &bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    COUNT(kCalloc, bytes);
    return Ready() ? g_next.calloc(n, size) : ArenaAlloc(bytes);
}

__attribute__((visibility("default"))) void* realloc(void* p, size_t size) noexcept {
    COUNT(kRealloc, size);
    return Resize(p, size);
}

__attribute__((visibility("default"))) void* reallocarray(void* p, size_t n, size_t size) noexcept {
    size_t bytes = 0;
    if (__builtin_mul_overflow(n, size, &bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    COUNT(kRealloc, bytes);
    return Resize(p, bytes);
}

__attribute__((visibility("default"))) void free(void* p) noexcept {
    if (!p || InArena(p)) return;
    if (Ready()) g_next.free(p);
    // Still looking up: a block from elsewhere cannot exist yet, so nothing leaks.
}

__attribute__((visibility("default"))) int posix_memalign(void** out, size_t align, size_t size) noexcept {
    COUNT(kAligned, size);
    if (Ready()) return g_next.posix_memalign(out, align, size);
    *out = ArenaAlloc(size, align);
    return *out ? 0 : ENOMEM;
}

__attribute__((visibility("default"))) void* aligned_alloc(size_t align, size_t size) noexcept {
    COUNT(kAligned, size);
    return Ready() ? g_next.aligned_alloc(align, size) : ArenaAlloc(size, align);
}

__attribute__((visibility("default"))) void* memalign(size_t align, size_t size) noexcept {
    COUNT(kAligned, size);
    return Ready() ? g_next.memalign(align, size) : ArenaAlloc(size, align);
}

__attribute__((visibility("default"))) void* valloc(size_t size) noexcept {
    COUNT(kAligned, size);
    return Ready() ? g_next.valloc(size) : ArenaAlloc(size, 4096);
}

__attribute__((visibility("default"))) void* pvalloc(size_t size) noexcept {
    COUNT(kAligned, size);
    return Ready() ? g_next.pvalloc(size) : ArenaAlloc((size + 4095) / 4096 * 4096, 4096);
}

}  // extern "C"

// ---- operator new ---------------------------------------------------------------------------------
// Counted once here and taken straight from the next allocator, so they are not counted again as
// malloc. The library's operator delete calls free(), which suits both.

#define KA_EXPORT __attribute__((visibility("default")))

KA_EXPORT void* operator new(size_t size) {
    COUNT(kNew, size);
    return AllocNew(size, false);
}
KA_EXPORT void* operator new[](size_t size) {
    COUNT(kNew, size);
    return AllocNew(size, false);
}
KA_EXPORT void* operator new(size_t size, const std::nothrow_t&) noexcept {
    COUNT(kNew, size);
    try {
        return AllocNew(size, true);
    } catch (...) {
        return nullptr;
    }
}
KA_EXPORT void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    COUNT(kNew, size);
    try {
        return AllocNew(size, true);
    } catch (...) {
        return nullptr;
    }
}
KA_EXPORT void* operator new(size_t size, std::align_val_t align) {
    COUNT(kNew, size);
    return AllocNewAligned(size, static_cast<size_t>(align), false);
}
KA_EXPORT void* operator new[](size_t size, std::align_val_t align) {
    COUNT(kNew, size);
    return AllocNewAligned(size, static_cast<size_t>(align), false);
}
KA_EXPORT void* operator new(size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    COUNT(kNew, size);
    try {
        return AllocNewAligned(size, static_cast<size_t>(align), true);
    } catch (...) {
        return nullptr;
    }
}
KA_EXPORT void* operator new[](size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    COUNT(kNew, size);
    try {
        return AllocNewAligned(size, static_cast<size_t>(align), true);
    } catch (...) {
        return nullptr;
    }
}
