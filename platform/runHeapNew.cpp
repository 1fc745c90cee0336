// The program's operator new and delete, served by one RunHeap: linked into the programs
// that build a large structure and exit (the converters), not into the library.
#include <mutex>
#include <new>

#include "runHeap.h"

#if defined(__GLIBC__) && __has_include(<sys/single_threaded.h>)
#include <sys/single_threaded.h>
#define RUN_HEAP_KNOWS_SINGLE_THREAD 1
#endif

namespace {

constinit platform::RunHeap programHeap;
constinit std::mutex programHeapLock;

// A lock costs as much as the allocation itself, and the converters run one thread: it is
// taken only once the C library knows of a second one.
bool mustLock() {
#ifdef RUN_HEAP_KNOWS_SINGLE_THREAD
    return !__libc_single_threaded;
#else
    return true;
#endif
}

void* allocate(std::size_t n) {
    if (!mustLock()) return programHeap.Allocate(n);
    std::lock_guard<std::mutex> hold(programHeapLock);
    return programHeap.Allocate(n);
}

void release(void* p) noexcept {
    if (!mustLock()) return programHeap.Release(p);
    std::lock_guard<std::mutex> hold(programHeapLock);
    programHeap.Release(p);
}

void* allocateOrThrow(std::size_t n) {
    // new of zero bytes must still give a distinct pointer: Allocate does.
    for (;;) {
        if (void* p = allocate(n)) return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void* allocateOrNull(std::size_t n) noexcept {
    try {
        return allocateOrThrow(n);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

void* operator new(std::size_t n) { return allocateOrThrow(n); }
void* operator new[](std::size_t n) { return allocateOrThrow(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocateOrNull(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocateOrNull(n); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
