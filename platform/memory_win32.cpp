#include <windows.h>

#include <cstdint>

#include "memory.h"

namespace platform {

// Large pages on Windows need a privilege that ordinary users lack: small pages, which
// the system commits as they are touched.
void* reserveHeapSpace(std::size_t bytes) {
    const std::size_t mapped = bytes + kLargePageBytes;
    if (mapped < bytes) return nullptr;
    // Reserve enough to find an aligned start, give it back and take the aligned part;
    // another thread may take the space in between, so this is tried a few times.
    for (int attempt = 0; attempt < 8; ++attempt) {
        void* probe = VirtualAlloc(nullptr, mapped, MEM_RESERVE, PAGE_NOACCESS);
        if (!probe) return nullptr;
        const auto start = reinterpret_cast<std::uintptr_t>(probe);
        const std::uintptr_t aligned = (start + kLargePageBytes - 1) & ~(kLargePageBytes - 1);
        VirtualFree(probe, 0, MEM_RELEASE);
        if (void* p = VirtualAlloc(reinterpret_cast<void*>(aligned), bytes,
                                   MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE))
            return p;
    }
    return nullptr;
}

}  // namespace platform
