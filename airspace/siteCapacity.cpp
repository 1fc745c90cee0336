/*
 * Answers the room questions of siteCapacity.h by comparing databaseBytes with siteBytes, all in
 * 64-bit sums so that no total can overflow.
 */
#include "siteCapacity.h"

#include <algorithm>

namespace siteCapacity {

int pointsLeft(int siteNumber, std::uint32_t mapBytes) {
    const std::uint64_t used = databaseBytes(0, mapBytes);
    const std::uint64_t room = siteBytes(siteNumber);
    if (used >= room) return 0;
    // Example: site 1 with 60,000 map bytes gives 65500 - 60100 = 5400 spare bytes, and 5400 / 103
    // rounds down to 52 points.
    return static_cast<int>(std::min<std::uint64_t>((room - used) / kPointBytes, kMaxPoints));
}

int siteThatHolds(int points, std::uint32_t mapBytes) {
    if (points > kMaxPoints) return 0;
    for (int site : {1, 2})
        if (databaseBytes(points, mapBytes) <= siteBytes(site)) return site;
    return 0;
}

std::uint64_t bytesOver(int siteNumber, int points, std::uint32_t mapBytes) {
    const std::uint64_t total = databaseBytes(points, mapBytes);
    const std::uint64_t room = siteBytes(siteNumber);
    return total > room ? total - room : 0;
}

}  // namespace siteCapacity
