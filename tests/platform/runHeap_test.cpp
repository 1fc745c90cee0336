#include "runHeap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

using platform::RunHeap;

namespace {

struct Block {
    unsigned char* p;
    std::size_t size;
    unsigned char fill;
};

bool keepsItsBytes(const Block& b) {
    return std::all_of(b.p, b.p + b.size, [&](unsigned char c) { return c == b.fill; });
}

}  // namespace

// Blocks of every size, given back in random order and taken again: each is aligned,
// none overlaps another, and each keeps every byte written to it until it is given back.
// A size class smaller than the request shows as a neighbour's bytes changed.
TEST(RunHeap, BlocksAreAlignedApartAndKeepTheirBytes) {
    RunHeap heap(std::size_t{4} << 20);  // small chunks, so that several are used
    std::mt19937 random(12345);
    std::vector<Block> live;
    unsigned char fill = 0;
    auto take = [&](std::size_t size) {
        auto* p = static_cast<unsigned char*>(heap.Allocate(size));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % RunHeap::kAlignment, 0u) << size;
        ++fill;
        std::memset(p, fill, size);
        live.push_back({p, size, fill});
    };
    for (int i = 0; i < 20000; ++i) {
        const unsigned r = random();
        // Mostly small blocks, some up to 40 KB, a few beyond what a chunk serves.
        const std::size_t size = r % 200 == 0  ? 1'200'000 + r % 1000
                                 : r % 5 == 0 ? r % 40000
                                              : r % 1100;
        take(size);
        if (random() % 3 != 0 && !live.empty()) {
            const std::size_t k = random() % live.size();
            ASSERT_TRUE(keepsItsBytes(live[k])) << "block of " << live[k].size << " bytes";
            heap.Release(live[k].p);
            live[k] = live.back();
            live.pop_back();
        }
    }
    std::sort(live.begin(), live.end(), [](const Block& a, const Block& b) { return a.p < b.p; });
    for (std::size_t k = 0; k < live.size(); ++k) {
        EXPECT_TRUE(keepsItsBytes(live[k])) << "block of " << live[k].size << " bytes";
        if (k + 1 < live.size()) {
            EXPECT_LE(live[k].p + live[k].size, live[k + 1].p);
        }
    }
    EXPECT_GT(heap.ChunkBytesUsed(), std::size_t{4} << 20);
    for (const Block& b : live) heap.Release(b.p);
    EXPECT_EQ(heap.BytesInUse(), 0u);
}

// A program that builds and drops the same structures over and over (a line, a list of
// points) does not grow: given-back blocks serve the same sizes again.
TEST(RunHeap, GivenBackBlocksServeTheSameSizesAgain) {
    RunHeap heap;
    const std::size_t sizes[] = {0, 1, 15, 16, 17, 100, 1008, 1009, 5000, 70000, 1 << 20};
    std::size_t usedAfterFirstRound = 0;
    for (int round = 0; round < 100; ++round) {
        std::vector<void*> blocks;
        for (std::size_t size : sizes) blocks.push_back(heap.Allocate(size));
        // New of zero bytes still gives a block of its own.
        EXPECT_NE(blocks[0], blocks[1]);
        for (void* p : blocks) heap.Release(p);
        if (round == 0) usedAfterFirstRound = heap.ChunkBytesUsed();
        EXPECT_EQ(heap.BytesInUse(), 0u);
    }
    EXPECT_EQ(heap.ChunkBytesUsed(), usedAfterFirstRound);
    heap.Release(nullptr);
}

// Once the space of a chunk is used up, the next chunk serves; a block larger than a
// quarter of a chunk comes from the system and goes back to it.
TEST(RunHeap, FullChunksAndLargeBlocksStillServe) {
    const std::size_t chunk = std::size_t{2} << 20;
    RunHeap heap(chunk);
    void* large = heap.Allocate(chunk / 4 + 1);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(heap.ChunkBytesUsed(), 0u);
    std::memset(large, 0x5a, chunk / 4 + 1);
    heap.Release(large);
    std::vector<void*> blocks;
    for (int i = 0; i < 40; ++i) {  // 40 blocks of about 100 KB: two chunks and a bit
        blocks.push_back(heap.Allocate(100'000));
        ASSERT_NE(blocks.back(), nullptr);
        std::memset(blocks.back(), i, 100'000);
    }
    EXPECT_GT(heap.ChunkBytesUsed(), 2 * chunk);
    for (void* p : blocks) heap.Release(p);
}
