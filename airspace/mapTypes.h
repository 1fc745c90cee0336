// Basic types of the airspace model that are also stored in the map data image:
// altitude limits, airspace classes, map coordinates and bounding boxes.
//
// MapAltitudeT, MapXYpointBASE/MapXYpoint and Map_XY_BoundingBox are packed
// little-endian records (4, 4 and 8 bytes) and are copied into the image as they are.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "le_types.h"

#pragma pack(push, 1)

// Bit 0 of the altitude's flag byte: the altitude is in metres (clear: feet).
struct MapAltitudeFlagsT {
    static constexpr std::uint8_t kMeters = 0x01;

    std::uint8_t flagByte;

    bool meters() const { return (flagByte & kMeters) != 0; }
    void setMeters(bool on) {
        flagByte = static_cast<std::uint8_t>(on ? (flagByte | kMeters) : (flagByte & ~kMeters));
    }
};

// An altitude limit. Byte 0 units, byte 1 flags, bytes 2-3 the altitude: feet or
// metres above mean sea level (MSL) or ground (AGL, 0 = surface), or the flight
// level number (FL); 0 for UNLIMITED.
struct MapAltitudeT {
    enum altUnitsT : std::int8_t { notSpecified = 0, MSL = 1, FL = 2, AGL = 3, UNLIMITED = 4 };

    altUnitsT altUnits;
    MapAltitudeFlagsT u;
    le16 altitude;

    MapAltitudeT() { clear(); }
    MapAltitudeT(altUnitsT units, std::uint16_t alt, bool inMeters = false)
        : altUnits(units), u{0}, altitude(alt) {
        u.setMeters(inMeters);
    }
    void clear() {
        altUnits = notSpecified;
        u.flagByte = 0;
        altitude = 0;
    }
    // Compares all four bytes, the unused flag bits included.
    bool operator==(const MapAltitudeT& o) const {
        return altUnits == o.altUnits && u.flagByte == o.u.flagByte && altitude == o.altitude;
    }
};
static_assert(sizeof(MapAltitudeT) == 4);

#pragma pack(pop)

// The text form of an altitude limit: " 1500 ft MSL", "FL 65", "surface",
// "  300 m AGL", "unlimited" or "unknown".
class FormatMapAltitude {
  public:
    explicit FormatMapAltitude(const MapAltitudeT& alt);
    const char* c_str() const { return result; }

    char result[16];
};

std::ostream& operator<<(std::ostream& os, const MapAltitudeT& alt);

// The class of an airspace. The map data keeps it in 7 bits; AirspaceType_Cnt is
// the count and never stored.
enum AirspaceTypeT : std::uint8_t {
    UnknownAirspace = 0,
    R_restricted = 1,
    Q_danger = 2,
    P_prohibited = 3,
    Class_A = 4,
    Class_B = 5,
    Class_C = 6,
    Class_D = 7,
    GP_glider_prohibited = 8,
    CTR_CTR = 9,
    W_Wave_Window = 10,
    MOA = 11,
    Class_E = 12,
    AWY_crossing_corridor = 13,
    AWY_segment = 14,
    AWY = 15,
    Border = 16,
    BadKeyword = 17,
    AirspaceType_Cnt = 18
};

// Writes the type number in decimal (a plain uint8 enumeration would print as a
// character).
std::ostream& operator<<(std::ostream& os, AirspaceTypeT type);

// Map coordinates: units of 4096 cm east (x) and north (y) of the map home point.
typedef std::int16_t MapXY_T;

#pragma pack(push, 1)

struct MapXYpointBASE {
    les16 x;
    les16 y;

    MapXY_T Get_X() const { return x; }
    MapXY_T Get_Y() const { return y; }
    void Set_X(MapXY_T v) { x = v; }
    void Set_Y(MapXY_T v) { y = v; }
    // Sums are kept in 16 bits, as the instrument computes them.
    MapXYpointBASE& operator+=(const MapXYpointBASE& o) {
        x = static_cast<MapXY_T>(x + o.x);
        y = static_cast<MapXY_T>(y + o.y);
        return *this;
    }
};

struct MapXYpoint : MapXYpointBASE {
    MapXYpoint() : MapXYpointBASE{0, 0} {}
    MapXYpoint(MapXY_T x_, MapXY_T y_) : MapXYpointBASE{x_, y_} {}
    MapXYpoint(const MapXYpointBASE& b) : MapXYpointBASE(b) {}  // NOLINT: implicit by design
    MapXYpoint& operator=(const MapXYpointBASE& b) {
        MapXYpointBASE::operator=(b);
        return *this;
    }
};
static_assert(sizeof(MapXYpointBASE) == 4 && sizeof(MapXYpoint) == 4);

// One symmetric equality for both point types: a member would be ambiguous in C++20,
// which also tries every comparison with its operands swapped.
inline bool operator==(const MapXYpointBASE& a, const MapXYpointBASE& b) {
    return a.x == b.x && a.y == b.y;
}

// An axis-aligned box over any point type with Get_X/Get_Y/Set_X/Set_Y
// (NavLatLongPoint: longitude and latitude; MapXYpoint: x and y). A component equal
// to 0 counts as not yet set when the box is widened, so an all-zero box takes the
// first point it is widened by; a point on an axis (component 0) is overwritten by
// the next point's component. Containment tests include the edges.
template <typename TPointType>
struct Generic_BoundingBox {
    TPointType lowerLeft;
    TPointType upperRight;

    Generic_BoundingBox() : lowerLeft(), upperRight() {}
    explicit Generic_BoundingBox(const TPointType& p) : lowerLeft(p), upperRight(p) {}
    Generic_BoundingBox(const TPointType& ll, const TPointType& ur)
        : lowerLeft(ll), upperRight(ur) {}

    void Initialize(const TPointType& p) {
        lowerLeft = p;
        upperRight = p;
    }
    void UpdateBoundingBox(const TPointType& p) {
        if (lowerLeft.Get_X() == 0 || p.Get_X() < lowerLeft.Get_X()) lowerLeft.Set_X(p.Get_X());
        if (lowerLeft.Get_Y() == 0 || p.Get_Y() < lowerLeft.Get_Y()) lowerLeft.Set_Y(p.Get_Y());
        if (upperRight.Get_X() == 0 || p.Get_X() > upperRight.Get_X()) upperRight.Set_X(p.Get_X());
        if (upperRight.Get_Y() == 0 || p.Get_Y() > upperRight.Get_Y()) upperRight.Set_Y(p.Get_Y());
    }
    void UpdateBoundingBox(const Generic_BoundingBox& b) {
        UpdateBoundingBox(b.lowerLeft);
        UpdateBoundingBox(b.upperRight);
    }
    // The two boxes overlap or touch.
    bool BoxIntersects(const Generic_BoundingBox& b) const {
        return b.upperRight.Get_X() >= lowerLeft.Get_X() &&
               b.lowerLeft.Get_X() <= upperRight.Get_X() &&
               b.upperRight.Get_Y() >= lowerLeft.Get_Y() &&
               b.lowerLeft.Get_Y() <= upperRight.Get_Y();
    }
    // This box lies within `outer` (edges may coincide).
    bool BoxIsInside(const Generic_BoundingBox& outer) const {
        return lowerLeft.Get_X() >= outer.lowerLeft.Get_X() &&
               upperRight.Get_X() <= outer.upperRight.Get_X() &&
               lowerLeft.Get_Y() >= outer.lowerLeft.Get_Y() &&
               upperRight.Get_Y() <= outer.upperRight.Get_Y();
    }
    bool ContainsPoint(const TPointType& p) const {
        return p.Get_X() >= lowerLeft.Get_X() && p.Get_X() <= upperRight.Get_X() &&
               p.Get_Y() >= lowerLeft.Get_Y() && p.Get_Y() <= upperRight.Get_Y();
    }
};

typedef Generic_BoundingBox<MapXYpoint> Map_XY_BoundingBox;
static_assert(sizeof(Map_XY_BoundingBox) == 8);

#pragma pack(pop)
