// NDB files made up for tests and benchmarks: any number of points (up to 900) and of
// map data bytes, every record valid, so that the NDB parser reads them without an error.
//
// The home point "PT00000" (landable) lies at 50:12.400 N 010:48.600 E; the other points
// spread north and east of it, each with its own name, elevation, attributes and
// description, some with an ICAO identifier. The map data is an image of `mapBytes` bytes
// (90 to 65536) without airspaces, its home point on the NDB home and its checksum set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testndb {

// The NDB text, lines ending in CR LF.
std::string makeNdb(int points, std::size_t mapBytes, const std::string& description = "Test area");
// Writes it to `path`; throws std::runtime_error when that fails.
void writeNdb(const std::string& path, int points, std::size_t mapBytes,
              const std::string& description = "Test area");

// The image the NDB parser makes of a file for an upload: header, sorted points, map
// data. Throws std::runtime_error when the file has errors.
std::vector<std::uint8_t> parsedImage(const std::string& path);

}  // namespace testndb
