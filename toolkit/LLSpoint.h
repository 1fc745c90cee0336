// Latitude, longitude and point types with their text forms, and the spherical-earth
// geodesy (great-circle distance and initial bearing) on fixed-point positions.
//
// Angles are NAVLatLongT (ParsTool.h): 1/100 arc-second, north and east positive.
// Text input throws std::invalid_argument with the messages of ParseLatLong.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "ParsTool.h"

// Radians per 1/100 arc-second (pi / (180 * 360000)).
constexpr double kRadPerLLS = 4.84813681109536e-08;
// Earth radius of the geodesy formulas, km.
constexpr double kEarthRadiusKM = 6371;
// Km per degree of latitude.
constexpr double kKmPerDegree = 111.1949266967614;
// Centimetres per 1/100 arc-second of latitude (kKmPerDegree / 3.6).
constexpr double kCmPerLLS = 30.88747963798928;
// Radians per degree.
constexpr double kRadPerDegree = 0.017453292519943295;

// One angle with its hemisphere letters and degree limit. parseFormat is one
// program-wide setting per instance (latitude, longitude), initially Standard.
template <char PlusTag, char MinusTag, int MaxDegrees>
class latLongBase {
  public:
    static constexpr char plusTag = PlusTag;
    static constexpr char minusTag = MinusTag;
    static constexpr int maxDegrees = MaxDegrees;
    static inline LatLongParseFormatT parseFormat = Standard;

    latLongBase() = default;
    latLongBase(NAVLatLongT v) : ll(v) {}
    latLongBase& operator=(NAVLatLongT v) {
        ll = v;
        return *this;
    }
    operator NAVLatLongT() const { return ll; }

    // Reverses the byte order of the value (records of the other byte order).
    void ByteFlip() {
        const uint32_t u = static_cast<uint32_t>(ll);
        ll = static_cast<NAVLatLongT>((u >> 24) | ((u >> 8) & 0xFF00u) | ((u << 8) & 0xFF0000u) |
                                      (u << 24));
    }

    NAVLatLongT ll = 0;
};

typedef latLongBase<'N', 'S', 90> LatitudeT;
typedef latLongBase<'E', 'W', 180> LongitudeT;

// A position: latitude, then longitude; 8 bytes, the layout of stored records.
class NavLatLongPoint {
  public:
    NavLatLongPoint() = default;
    NavLatLongPoint(NAVLatLongT lat, NAVLatLongT lon) : latitude(lat), longitude(lon) {}

    bool operator==(const NavLatLongPoint& o) const {
        return latitude.ll == o.latitude.ll && longitude.ll == o.longitude.ll;
    }
    bool operator!=(const NavLatLongPoint& o) const { return !(*this == o); }
    // South to north, then west to east.
    bool operator<(const NavLatLongPoint& o) const {
        if (latitude.ll != o.latitude.ll) return latitude.ll < o.latitude.ll;
        return longitude.ll < o.longitude.ll;
    }

    NAVLatLongT Get_X() const { return longitude.ll; }
    void Set_X(NAVLatLongT x) { longitude = x; }
    NAVLatLongT Get_Y() const { return latitude.ll; }
    void Set_Y(NAVLatLongT y) { latitude = y; }

    void ByteFlip() {
        latitude.ByteFlip();
        longitude.ByteFlip();
    }

    // Sets the program-wide text format of both latitude and longitude.
    static void SetParseFormat(LatLongParseFormatT f) {
        LatitudeT::parseFormat = f;
        LongitudeT::parseFormat = f;
    }

    LatitudeT latitude;
    LongitudeT longitude;
};
static_assert(sizeof(NavLatLongPoint) == 8, "NavLatLongPoint is stored as 8 bytes");

// Reads an angle with ParseLatLong in the type's parseFormat. On a throw the value is
// left as it was.
template <char P, char M, int D>
std::istream& operator>>(std::istream& ins, latLongBase<P, M, D>& v) {
    NAVLatLongT ll = 0;
    ParseLatLong(ins, ll, P, M, D, latLongBase<P, M, D>::parseFormat);
    v.ll = ll;
    return ins;
}

// LatLongText: "49:59.067 N", "011:38.317 E".
template <char P, char M, int D>
std::ostream& operator<<(std::ostream& os, const latLongBase<P, M, D>& v) {
    return os << LatLongText(v.ll, P, M, D);
}

// Latitude, then longitude, separated by blanks or one comma.
std::istream& operator>>(std::istream& ins, NavLatLongPoint& pt);
// The same from a cursor, both angles in the Standard form. On a throw pt is unchanged.
void ReadStandardPoint(TextCursor& in, NavLatLongPoint& pt);
// The point printer: "49:59.067 N 011:38.317 E".
std::ostream& operator<<(std::ostream& os, const NavLatLongPoint& pt);
// The same text appended to `out`.
void AppendPointText(std::string& out, const NavLatLongPoint& pt);

// A position for geodesy.
class LLSpoint {
  public:
    LLSpoint() = default;
    LLSpoint(NAVLatLongT lat_, NAVLatLongT lon_) : lat(lat_), lon(lon_) {}

    // Haversine distance on a sphere of kEarthRadiusKM, km.
    double GreatCircleDistance_KM(const LLSpoint& pt) const;
    // Initial true course from this point to pt, degrees in [0, 360).
    double BearTo_TrueDegrees(const LLSpoint& pt) const;

    // "%d:%02d.%03d %c " for latitude, then longitude, rounded to the nearest
    // thousandth of a minute; on standard output, or on the C FILE* fp (null: nothing).
    void print() const;
    void fprint(void* fp) const;

    NAVLatLongT lat = 0;
    NAVLatLongT lon = 0;
};

// Two positions in radians (longitudes west-positive) for repeated use.
class LLS_two_points {
  public:
    LLS_two_points(const LLSpoint& pt1, const LLSpoint& pt2);

    double GreatCircleDistance_KM() const;
    double Bearing_TrueDegrees() const;

    double lat1, lon1, lat2, lon2;
};

// One angle broken into printable parts, rounded to the nearest thousandth of a minute.
class CdecomposeLLS {
  public:
    CdecomposeLLS(NAVLatLongT val, bool is_lat);

    uint8_t Degrees() const { return degrees; }
    uint8_t Minutes() const { return minutes; }
    uint8_t Seconds() const { return seconds; }
    uint16_t ThousandthsOfMin() const { return thousandthsOfMin; }
    char Nesw() const { return nesw; }
    // DDMM.mmm: degrees * 100 plus minutes with their thousandths (no sign; see Nesw).
    double DegreesDecimalMin() const;

    // "%d:%02d.%03d %c " on standard output, or on the C FILE* fp (null: nothing).
    void print() const;
    void fprint(void* fp) const;

    uint8_t degrees;  // modulo 256, as the instrument holds it
    uint8_t minutes;
    uint8_t seconds;  // whole seconds of the rounded thousandths
    uint16_t thousandthsOfMin;
    char nesw;
};

// The two parts of a position, latitude first.
class CdecomposeLLSpoint {
  public:
    CdecomposeLLSpoint(NAVLatLongT lat_lls, NAVLatLongT long_lls)
        : lat(lat_lls, true), lon(long_lls, false) {}

    void print() const;
    void fprint(void* fp) const;

    CdecomposeLLS lat;
    CdecomposeLLS lon;
};
