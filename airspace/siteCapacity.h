// Room in the instrument's database memory. The navigation database (a 100-byte header,
// 103 bytes per point, then the map data image) is loaded into one of two sites; it must
// fit the one it goes to whole, or the instrument cannot take it. The converters and the
// check program decide with these same figures, so that they never disagree about a file.
#pragma once

#include <cstdint>

namespace siteCapacity {

constexpr std::uint32_t kSite1Bytes = 65500;
constexpr std::uint32_t kSite2Bytes = 98300;
constexpr std::uint32_t kHeaderBytes = 100;
constexpr std::uint32_t kPointBytes = 103;
// The most points a database holds, whatever the room (the NDB parser's limit).
constexpr int kMaxPoints = 900;

// Bytes of a database of `points` points and `mapBytes` bytes of map data.
constexpr std::uint64_t databaseBytes(int points, std::uint32_t mapBytes) {
    return kHeaderBytes +
           std::uint64_t{kPointBytes} * static_cast<std::uint32_t>(points < 0 ? 0 : points) +
           mapBytes;
}

// The bytes of site 1 (siteNumber 1) or site 2 (any other).
constexpr std::uint32_t siteBytes(int siteNumber) {
    return siteNumber == 1 ? kSite1Bytes : kSite2Bytes;
}

// How many points fit beside mapBytes of map data in the site: never negative, at most
// kMaxPoints.
int pointsLeft(int siteNumber, std::uint32_t mapBytes);

// The first site that holds `points` points with mapBytes of map data: 1, 2, or 0 when
// neither does.
int siteThatHolds(int points, std::uint32_t mapBytes);

// Bytes by which such a database exceeds the site (0 when it fits).
std::uint64_t bytesOver(int siteNumber, int points, std::uint32_t mapBytes);

}  // namespace siteCapacity
