// Address space for a program's own heap.
#pragma once

#include <cstddef>

namespace platform {

// The size of the system's large pages where it has them (2 MB on x86-64).
constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;

// Reserves bytes of address space, readable and writable, aligned to kLargePageBytes.
// Memory is only taken from the system as its pages are first touched. Where the system
// can, it backs the space with large pages: on Linux, transparent huge pages, so that a
// heap that grows through a few megabytes takes one page fault per 2 MB instead of one
// per 4 KB. Nothing when the system refuses. The space is never given back.
void* reserveHeapSpace(std::size_t bytes);

}  // namespace platform
