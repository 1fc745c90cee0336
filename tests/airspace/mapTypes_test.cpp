/*
 * Pins the memory images and small behaviours of the map value types: little-endian integer
 * wrappers, the four-byte altitude and its text, the printing of airspace types, 16-bit XY points,
 * and bounding boxes in which a zero component counts as unset. The bytes are read straight out of
 * each object, so any change to layout or byte order on any host fails these tests.
 */
#include "mapTypes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

template <typename T>
std::vector<unsigned> bytesOf(const T& v) {
    // Reading the object's own bytes shows how it is stored; widening them to unsigned makes gtest
    // print numbers, not characters.
    const auto* p = reinterpret_cast<const unsigned char*>(&v);
    return std::vector<unsigned>(p, p + sizeof(T));
}

TEST(LeTypes, StoreLittleEndianWhateverTheHost) {
    les16 s = -2;
    le32 u = 0x12345678u;
    les32 n = -18000000;
    EXPECT_EQ(bytesOf(s), (std::vector<unsigned>{0xFE, 0xFF}));
    EXPECT_EQ(bytesOf(u), (std::vector<unsigned>{0x78, 0x56, 0x34, 0x12}));
    // -18000000 is 0xFEED5780 in two's complement, stored lowest byte first.
    EXPECT_EQ(bytesOf(n), (std::vector<unsigned>{0x80, 0x57, 0xED, 0xFE}));
    EXPECT_EQ(static_cast<int>(s), -2);
    EXPECT_EQ(static_cast<int32_t>(n), -18000000);
    s += 3;
    EXPECT_EQ(static_cast<int>(s), 1);
}

TEST(MapAltitude, ByteImageAndDefaults) {
    MapAltitudeT alt;
    EXPECT_EQ(bytesOf(alt), (std::vector<unsigned>{0, 0, 0, 0}));
    MapAltitudeT msl(MapAltitudeT::MSL, 1500, true);
    // The last two bytes hold 1500 = 0x05DC, lowest byte first.
    EXPECT_EQ(bytesOf(msl), (std::vector<unsigned>{1, 1, 0xDC, 0x05}));
    EXPECT_TRUE(msl.u.meters());
    msl.clear();
    EXPECT_EQ(msl, MapAltitudeT());
    // Equality covers the whole flag byte, not only the metres bit.
    MapAltitudeT a(MapAltitudeT::FL, 65), b(MapAltitudeT::FL, 65);
    b.u.flagByte = 0x80;
    EXPECT_FALSE(a == b);
}

// Feet and metres are right-aligned in five places, flight levels below 100 are padded to three
// digits, AGL 0 reads as surface, and a unit outside the enum reads as unknown.
TEST(MapAltitude, TextForms) {
    struct Case {
        MapAltitudeT alt;
        const char* text;
    } cases[] = {
        {{MapAltitudeT::MSL, 1500}, " 1500 ft MSL"},
        {{MapAltitudeT::MSL, 65535, true}, "65535 m MSL"},
        {{MapAltitudeT::FL, 65}, "FL 65"},
        {{MapAltitudeT::FL, 195}, "FL195"},
        {{MapAltitudeT::AGL, 0}, "surface"},
        {{MapAltitudeT::AGL, 300, true}, "  300 m AGL"},
        {{MapAltitudeT::UNLIMITED, 0}, "unlimited"},
        {{MapAltitudeT::notSpecified, 1000}, "unknown"},
        {{static_cast<MapAltitudeT::altUnitsT>(-7), 1000}, "unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(FormatMapAltitude(c.alt).result, c.text);
        std::ostringstream os;
        os << c.alt;
        EXPECT_EQ(os.str(), c.text);
    }
}

TEST(AirspaceType, PrintsAsNumber) {
    std::ostringstream os;
    // Enumerators print as their integer values, not their names.
    os << Class_E << ' ' << UnknownAirspace;
    EXPECT_EQ(os.str(), "12 0");
}

TEST(MapXYpoint, LayoutAndSixteenBitSums) {
    MapXYpoint p(-1, 10);
    EXPECT_EQ(bytesOf(p), (std::vector<unsigned>{0xFF, 0xFF, 0x0A, 0x00}));
    // -1 + 32767 = 32766 and 10 + 1 = 11, both within 16 bits.
    p += MapXYpoint(32767, 1);
    EXPECT_EQ(p.Get_X(), 32766);
    EXPECT_EQ(p.Get_Y(), 11);
    EXPECT_TRUE(p == MapXYpoint(32766, 11));
}

TEST(BoundingBox, ZeroComponentCountsAsUnset) {
    Map_XY_BoundingBox box;
    // The first point added to a default box sets both corners.
    box.UpdateBoundingBox(MapXYpoint(5, -3));
    EXPECT_TRUE(box.lowerLeft == MapXYpoint(5, -3));
    EXPECT_TRUE(box.upperRight == MapXYpoint(5, -3));
    // A point on the y axis: its 0 x makes lowerLeft.x "unset" ...
    box.UpdateBoundingBox(MapXYpoint(0, 7));
    EXPECT_TRUE(box.lowerLeft == MapXYpoint(0, -3));
    EXPECT_TRUE(box.upperRight == MapXYpoint(5, 7));
    // ... so the next point replaces it even though it is larger.
    box.UpdateBoundingBox(MapXYpoint(2, 1));
    EXPECT_TRUE(box.lowerLeft == MapXYpoint(2, -3));
    EXPECT_TRUE(box.upperRight == MapXYpoint(5, 7));
}

TEST(BoundingBox, ContainmentIncludesEdges) {
    Map_XY_BoundingBox outer(MapXYpoint(-10, -10), MapXYpoint(10, 10));
    // A corner point counts as inside.
    EXPECT_TRUE(outer.ContainsPoint(MapXYpoint(10, -10)));
    EXPECT_FALSE(outer.ContainsPoint(MapXYpoint(11, 0)));
    EXPECT_TRUE(Map_XY_BoundingBox(MapXYpoint(-10, 0), MapXYpoint(10, 10)).BoxIsInside(outer));
    EXPECT_FALSE(Map_XY_BoundingBox(MapXYpoint(-11, 0), MapXYpoint(0, 0)).BoxIsInside(outer));
    // Boxes that touch only at the corner (10,10) still intersect.
    EXPECT_TRUE(outer.BoxIntersects(Map_XY_BoundingBox(MapXYpoint(10, 10), MapXYpoint(20, 20))));
    EXPECT_FALSE(outer.BoxIntersects(Map_XY_BoundingBox(MapXYpoint(11, 0), MapXYpoint(20, 5))));
    // A box made from one point grows to enclose the whole other box.
    Map_XY_BoundingBox grown(MapXYpoint(1, 1));
    grown.UpdateBoundingBox(outer);
    EXPECT_TRUE(grown.lowerLeft == MapXYpoint(-10, -10));
    EXPECT_TRUE(grown.upperRight == MapXYpoint(10, 10));
}

}  // namespace
