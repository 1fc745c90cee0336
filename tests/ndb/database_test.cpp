/*
 * Checks that the header and point records have exactly the packed, little-endian byte layout
 * spelled out below, by copying each record into a byte vector and comparing slices at fixed
 * offsets. It also checks what header Init leaves behind, how TotalBytesUsed adds up a database,
 * and the point's attribute and elevation-unknown helpers.
 */
#include "database.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Copies the raw object representation of any record, so the offsets used in the tests are offsets
// into the stored image.
template <typename T>
std::vector<std::uint8_t> Bytes(const T& record) {
    std::vector<std::uint8_t> bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

TEST(NAVdbHeader, ByteImageIsPackedLittleEndian) {
    NAVdbHeader h;
    h.Init();
    std::memcpy(h.longDescription, "Site", 4);
    h.setTimezoneIsUnknown(false);
    h.setHomeIsUnknown(false);
    h.timezoneOffsetMinutes = -330;  // 0xFEB6
    h.magVarDegTenths = 125;
    h.dipTenths = 0x0102;
    std::memcpy(h.homeName, "HOME   ", 7);
    h.pointCount = 0x0203;
    h.mapDataLength = 0x01020304;

    const auto b = Bytes(h);
    // A size of 100 means there is no padding: flags sit at 80, the four 16-bit values at 81 to
    // 86, the home name at 87 to 93, the point count at 94 and 95 and the map length at 96 to 99.
    ASSERT_EQ(b.size(), 100u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 6), "Site  ");
    EXPECT_EQ(b[79], ' ');
    EXPECT_EQ(b[80], 0x0A);  // variation and dip still unknown
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 81, b.begin() + 87),
              (std::vector<std::uint8_t>{0xB6, 0xFE, 125, 0, 0x02, 0x01}));
    EXPECT_EQ(std::string(b.begin() + 87, b.begin() + 94), "HOME   ");
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 94, b.end()),
              (std::vector<std::uint8_t>{0x03, 0x02, 0x04, 0x03, 0x02, 0x01}));
}

TEST(NAVdbHeader, InitMarksEverythingUnknownAndCountsBytes) {
    NAVdbHeader h;
    // Filling with 0x55 first shows that Init sets every checked field itself rather than relying
    // on zeroed memory.
    std::memset(&h, 0x55, sizeof h);
    h.Init();
    EXPECT_EQ(h.flags, 0x0F);
    EXPECT_TRUE(h.timezoneIsUnknown() && h.variationIsUnknown() && h.homeIsUnknown() &&
                h.dipIsUnknown());
    EXPECT_EQ(std::string(h.homeName, 7), "       ");
    EXPECT_EQ(h.pointCount, 0);
    EXPECT_EQ(h.TotalBytesUsed(), 100u);
    h.pointCount = 10;
    h.mapDataLength = 500;
    // 1030 is 10 points times the 103 bytes a point record takes, added to the 100-byte header and
    // the map length.
    EXPECT_EQ(h.TotalBytesUsed(), 100u + 1030u + 500u);

    NAVdbHeader copy;
    copy.Init(h);  // the 96 bytes of the version-1 part, and no map data
    EXPECT_EQ(copy.pointCount, 10);
    EXPECT_EQ(copy.mapDataLength, 0u);
}

TEST(NAVdbPoint, ByteImageIsPackedLittleEndian) {
    NAVdbPoint p;
    p.Init();
    p.attributeFlags = NAVdbPoint::kAttrA | NAVdbPoint::kAttrL | NAVdbPoint::kAttrM;
    std::memcpy(p.shortName, "ABC    ", 7);
    p.latitudeLLS = 10875000;    // 0x00A5F078
    p.longitudeLLS = -35910000;  // 0xFDDC0E90
    p.elevationMeters = -2;
    std::memcpy(p.ICAO, "EDF", 3);

    const auto b = Bytes(p);
    ASSERT_EQ(b.size(), 103u);
    // The three attribute bits chosen above combine to 0x23 in the first byte.
    EXPECT_EQ(b[0], 0x23);
    EXPECT_EQ(std::string(b.begin() + 1, b.begin() + 8), "ABC    ");
    EXPECT_EQ(
        std::vector<std::uint8_t>(b.begin() + 8, b.begin() + 18),
        (std::vector<std::uint8_t>{0x78, 0xF0, 0xA5, 0x00, 0x90, 0x0E, 0xDC, 0xFD, 0xFE, 0xFF}));
    // Init fills the 80-byte long description with blanks.
    EXPECT_EQ(std::string(b.begin() + 18, b.begin() + 98), std::string(80, ' '));
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 98, b.end()),
              (std::vector<std::uint8_t>{'E', 'D', 'F', 0, 0}));
    EXPECT_TRUE(p.IsLandable());
    EXPECT_FALSE(p.ElevationIsUnknown());
    // -2 was read as a known elevation, so a negative value on its own does not mean unknown.
    p.SetElevationUnknown();
    EXPECT_TRUE(p.ElevationIsUnknown());
}

}  // namespace
