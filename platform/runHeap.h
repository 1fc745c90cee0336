// A heap for programs that build a large structure in memory, write it out and exit: the
// airspace converters. Their time goes largely into taking fresh memory from the system,
// one page fault per 4 KB; this heap takes its memory from space reserved in large pages
// (reserveHeapSpace), so that the same megabytes cost a fault or two. Blocks that are
// given back are kept for blocks of the same size class; memory is never returned to the
// system before the program ends.
//
// Every block carries a 16-byte header in front of it that names its size class, so that
// Release needs no size. Blocks beyond what a chunk serves, and all blocks once the system
// refuses to reserve space, come from malloc (with the same header).
//
// Not thread-safe: whoever shares one heap between threads locks around it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

class RunHeap {
  public:
    static constexpr std::size_t kDefaultChunkBytes = std::size_t{64} << 20;
    static constexpr std::size_t kAlignment = 16;

    // Constant, so that a heap at namespace scope is ready before any constructor runs
    // (the C++ library allocates while it starts).
    constexpr explicit RunHeap(std::size_t chunkBytes = kDefaultChunkBytes)
        : chunkBytes_(chunkBytes) {}
    RunHeap(const RunHeap&) = delete;
    RunHeap& operator=(const RunHeap&) = delete;

    // A block of at least n bytes, aligned to kAlignment; nullptr when not even malloc
    // has the memory.
    void* Allocate(std::size_t n);
    // Takes back a block of Allocate (nullptr is ignored). A pointer that Allocate did not
    // return ends the program: the heap's lists would be corrupted otherwise.
    void Release(void* p);

    // Bytes taken from the reserved chunks so far, headers and unused tails included.
    std::size_t ChunkBytesUsed() const { return chunkBytesUsed_; }
    // Bytes of the blocks from the reserved chunks now in use, headers included.
    std::size_t BytesInUse() const { return bytesInUse_; }

  private:
    static constexpr std::size_t kSmallLimit = 1024;  // 16-byte steps up to here
    static constexpr int kClasses = 64 + 4 * 54;      // then four steps per doubling

    struct Header {
        std::uint32_t sizeClass;
        std::uint32_t origin;
        union {
            Header* next;  // while the block waits in its class's list
            std::uint64_t room;
        };
    };
    static_assert(sizeof(Header) == kAlignment);

    static int ClassOf(std::size_t total);
    static std::size_t ClassSize(int sizeClass);
    bool NewChunk();

    std::size_t chunkBytes_;
    char* next_ = nullptr;  // the unused rest of the current chunk
    char* end_ = nullptr;
    bool noMoreChunks_ = false;
    std::size_t chunkBytesUsed_ = 0;
    std::size_t bytesInUse_ = 0;
    Header* free_[kClasses] = {};  // blocks given back, a list per size class
};

}  // namespace platform
