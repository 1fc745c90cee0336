#include <sys/mman.h>

#include <cstdint>

#include "memory.h"

namespace platform {

void* reserveHeapSpace(std::size_t bytes) {
    const std::size_t mapped = bytes + kLargePageBytes;
    if (mapped < bytes) return nullptr;
    // No swap is set aside for what is only reserved: the space is touched as it is used.
    void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    // A huge page can only back a 2 MB-aligned range: the unaligned ends go back.
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t aligned = (start + kLargePageBytes - 1) & ~(kLargePageBytes - 1);
    if (aligned != start) munmap(p, aligned - start);
    const std::size_t tail = mapped - (aligned - start) - bytes;
    if (tail != 0) munmap(reinterpret_cast<void*>(aligned + bytes), tail);
#ifdef MADV_HUGEPAGE
    // Only a wish: without transparent huge pages the space works with small pages.
    madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(aligned);
}

}  // namespace platform
