// Builds small map data images byte by byte for the tests, independently of the
// translation code, so that tests of readers (validity check, dump) do not depend
// on the writer they would otherwise share faults with.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "mapdata.h"

// One airspace's summary fields for buildImage. records are complete shape records, copied into
// the shape area in order.
struct TestAirspace {
    std::string name;
    AirspaceTypeT type = Class_C;
    bool open = false;
    MapAltitudeT floor;
    MapAltitudeT ceiling;
    Map_XY_BoundingBox box;
    std::vector<std::vector<std::uint8_t>> records;
};

// Appends the low bytes of value, least significant first: 0x1234 with bytes 2 gives 0x34, then
// 0x12.
inline void putLE(std::vector<std::uint8_t>& v, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) v.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The header word ORs 0x1000 with the record's byte length, 2 for the word itself plus 4 per
// point: three points give 14, so 0x100E. Coordinates are cut to 16 bits, so -1 becomes 0xFFFF.
inline std::vector<std::uint8_t> polygonRecord(const std::vector<std::pair<int, int>>& pts) {
    std::vector<std::uint8_t> r;
    putLE(r, 0x1000 | (2 + 4 * pts.size()), 2);
    for (auto [x, y] : pts) {
        putLE(r, static_cast<std::uint16_t>(x), 2);
        putLE(r, static_cast<std::uint16_t>(y), 2);
    }
    return r;
}

// A fixed header word followed by six 16-bit values (start, finish and control), 14 bytes in all.
inline std::vector<std::uint8_t> conicRecord(int sx, int sy, int fx, int fy, int cx, int cy) {
    std::vector<std::uint8_t> r;
    putLE(r, 0x200E, 2);
    for (int v : {sx, sy, fx, fy, cx, cy}) putLE(r, static_cast<std::uint16_t>(v), 2);
    return r;
}

// Recomputes the checksum byte (offset 2) over aggregateLength bytes.
inline void reseal(std::vector<std::uint8_t>& img) {
    // The checksum byte is zeroed first so its old value is not folded into the new one. The sum
    // starts from the seed and XORs every byte up to the length stored at offsets 4 to 7, never
    // past the image's end.
    img[2] = 0;
    std::uint32_t len =
        img[4] | img[5] << 8 | img[6] << 16 | static_cast<std::uint32_t>(img[7]) << 24;
    std::uint8_t sum = NAVmapHeaderT::kChecksumSeed;
    for (std::uint32_t i = 0; i < len && i < img.size(); ++i) sum ^= img[i];
    img[2] = sum;
}

inline std::vector<std::uint8_t> buildImage(std::int32_t homeLat, std::int32_t homeLon,
                                            const std::vector<TestAirspace>& spaces) {
    std::vector<std::uint8_t> img;
    // The layout is a 90-byte header, one 32-byte summary per airspace, then the shapes. One
    // airspace with a four-point polygon gives 90 + 32 + 18 = 140 bytes.
    const std::uint32_t shapeOffset = 90 + 32 * static_cast<std::uint32_t>(spaces.size());
    std::vector<std::uint8_t> shapes;
    std::vector<std::uint8_t> summaries;
    for (const auto& a : spaces) {
        char name[12] = {};
        // Names are cut to 12 bytes and zero-padded, so a 12-byte name has no terminator.
        std::memcpy(name, a.name.data(), a.name.size() < 12 ? a.name.size() : 12);
        summaries.insert(summaries.end(), name, name + 12);
        // Floor and ceiling go in as the first four bytes of each object as it is held in memory.
        const auto* f = reinterpret_cast<const std::uint8_t*>(&a.floor);
        summaries.insert(summaries.end(), f, f + 4);
        const auto* c = reinterpret_cast<const std::uint8_t*>(&a.ceiling);
        summaries.insert(summaries.end(), c, c + 4);
        for (int v : {a.box.lowerLeft.Get_X(), a.box.lowerLeft.Get_Y(), a.box.upperRight.Get_X(),
                      a.box.upperRight.Get_Y()})
            putLE(summaries, static_cast<std::uint16_t>(v), 2);
        // The shape offset counts from the start of the shape area, is taken before this
        // airspace's records are added, and is kept to 16 bits.
        putLE(summaries, static_cast<std::uint32_t>(shapes.size()), 2);
        summaries.push_back(static_cast<std::uint8_t>(a.records.size()));
        summaries.push_back(static_cast<std::uint8_t>(a.type | (a.open ? 0x80 : 0)));
        for (const auto& r : a.records) shapes.insert(shapes.end(), r.begin(), r.end());
    }
    putLE(img, 0xDEAD, 2);
    // Offsets 2 and 3 start as zero; reseal later writes the checksum into offset 2.
    putLE(img, 0, 2);
    putLE(img, shapeOffset + static_cast<std::uint32_t>(shapes.size()), 4);
    putLE(img, static_cast<std::uint32_t>(homeLat), 4);
    putLE(img, static_cast<std::uint32_t>(homeLon), 4);
    putLE(img, 90, 2);
    putLE(img, static_cast<std::uint32_t>(spaces.size()), 2);
    putLE(img, shapeOffset, 4);
    // Zero-pads the 24 header bytes written so far out to 90, where the summaries start.
    img.resize(90, 0);
    img.insert(img.end(), summaries.begin(), summaries.end());
    img.insert(img.end(), shapes.begin(), shapes.end());
    reseal(img);
    return img;
}
