#include "runHeap.h"

#include <bit>
#include <cstdlib>

#include "memory.h"

namespace platform {

namespace {

// Written into every header, so that Release recognises what it is given.
constexpr std::uint32_t kFromChunk = 0x52484331;   // "RHC1"
constexpr std::uint32_t kFromMalloc = 0x52484d31;  // "RHM1"

}  // namespace

int RunHeap::ClassOf(std::size_t total) {
    if (total <= kSmallLimit) return static_cast<int>((total + 15) / 16);
    // 2^(p-1) < total <= 2^p, p > 10: four classes from 2^(p-1) to 2^p.
    const int p = std::bit_width(total - 1);
    const std::size_t low = std::size_t{1} << (p - 1);
    const std::size_t step = low / 4;
    const auto quarter = static_cast<int>((total - low + step - 1) / step);  // 1..4
    return 64 + (p - 11) * 4 + quarter;
}

std::size_t RunHeap::ClassSize(int sizeClass) {
    if (sizeClass <= 64) return static_cast<std::size_t>(sizeClass) * 16;
    const int p = (sizeClass - 65) / 4 + 11;
    const int quarter = (sizeClass - 65) % 4 + 1;
    const std::size_t low = std::size_t{1} << (p - 1);
    return low + static_cast<std::size_t>(quarter) * (low / 4);
}

bool RunHeap::NewChunk() {
    if (noMoreChunks_) return false;
    void* chunk = reserveHeapSpace(chunkBytes_);
    if (!chunk) {
        noMoreChunks_ = true;
        return false;
    }
    // The rest of the last chunk stays unused: at most the largest block a chunk serves.
    next_ = static_cast<char*>(chunk);
    end_ = next_ + chunkBytes_;
    return true;
}

void* RunHeap::Allocate(std::size_t n) {
    // A quarter of a chunk at most, so that a chunk is not left mostly unused.
    const std::size_t maxChunkBlock = chunkBytes_ / 4;
    if (n <= maxChunkBlock && n + sizeof(Header) <= maxChunkBlock) {
        const int sizeClass = ClassOf(n + sizeof(Header));
        const std::size_t size = ClassSize(sizeClass);
        Header* h = free_[sizeClass];
        if (h) {
            free_[sizeClass] = h->next;
        } else if (static_cast<std::size_t>(end_ - next_) >= size || NewChunk()) {
            h = reinterpret_cast<Header*>(next_);
            next_ += size;
            chunkBytesUsed_ += size;
        }
        if (h) {
            h->sizeClass = static_cast<std::uint32_t>(sizeClass);
            h->origin = kFromChunk;
            bytesInUse_ += size;
            return h + 1;
        }
    }
    if (n > SIZE_MAX - sizeof(Header)) return nullptr;
    auto* h = static_cast<Header*>(std::malloc(n + sizeof(Header)));
    if (!h) return nullptr;
    h->sizeClass = 0;
    h->origin = kFromMalloc;
    return h + 1;
}

void RunHeap::Release(void* p) {
    if (!p) return;
    Header* h = static_cast<Header*>(p) - 1;
    if (h->origin == kFromMalloc) {
        h->origin = 0;
        std::free(h);
        return;
    }
    if (h->origin != kFromChunk || h->sizeClass == 0 || h->sizeClass >= kClasses)
        std::abort();
    h->origin = 0;  // a second Release of the same block is caught above
    const int sizeClass = static_cast<int>(h->sizeClass);
    bytesInUse_ -= ClassSize(sizeClass);
    h->next = free_[sizeClass];
    free_[sizeClass] = h;
}

}  // namespace platform
