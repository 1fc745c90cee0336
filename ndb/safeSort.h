// Sorting under a name order that need not be a strict weak ordering.
//
// The instrument's name order values digit runs in 16 bits, so names with long digit
// runs can compare inconsistently; std::sort may then step outside the range. This heap
// sort only ever touches elements of the range, whatever the comparison answers.
#pragma once

#include <cstddef>
#include <utility>

template <typename T, typename Less>
void SafeHeapSort(T* items, std::size_t count, Less less) {
    auto siftDown = [&](std::size_t root, std::size_t end) {
        for (;;) {
            std::size_t child = 2 * root + 1;
            if (child >= end) return;
            if (child + 1 < end && less(items[child], items[child + 1])) ++child;
            if (!less(items[root], items[child])) return;
            std::swap(items[root], items[child]);
            root = child;
        }
    };
    for (std::size_t i = count / 2; i-- > 0;) siftDown(i, count);
    for (std::size_t end = count; end > 1; --end) {
        std::swap(items[0], items[end - 1]);
        siftDown(0, end - 1);
    }
}
