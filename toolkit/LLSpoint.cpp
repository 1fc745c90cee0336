/*
 * Reads and prints positions as text and measures distance and initial bearing between them on a
 * sphere. Stream input uses each angle type's parseFormat, while cursor input takes only the
 * Standard form, and output builds on PutLatLongText. LLSpoint's geodesy first converts both
 * points to radians in an LLS_two_points, with longitudes made west-positive. CdecomposeLLS rounds
 * before splitting, so a carry can reach minutes and degrees.
 */
#include "LLSpoint.h"

#include <cmath>
#include <cstdio>
#include <numbers>

std::istream& operator>>(std::istream& ins, NavLatLongPoint& pt) {
    LatitudeT lat;
    LongitudeT lon;
    ins >> lat;
    char c = 0;
    // Takes one non-blank character and puts it back unless it is the comma, so a blank-separated
    // pair reads too.
    if (ins >> c && c != ',') ins.unget();
    ins >> lon;
    pt = NavLatLongPoint(lat, lon);
    return ins;
}

void ReadStandardPoint(TextCursor& in, NavLatLongPoint& pt) {
    const NAVLatLongT lat = ParseStandardLatLong(in, 'N', 'S', LatitudeT::maxDegrees);
    in.TakeAfterBlanks(',');  // a comma between the two may be left out
    const NAVLatLongT lon = ParseStandardLatLong(in, 'E', 'W', LongitudeT::maxDegrees);
    pt = NavLatLongPoint(lat, lon);
}

void AppendPointText(std::string& out, const NavLatLongPoint& pt) {
    // Room for two angle texts and the blank between them.
    char text[2 * kMaxLatLongText + 1];
    char* p = PutLatLongText(text, pt.latitude.ll, 'N', 'S', LatitudeT::maxDegrees);
    *p++ = ' ';
    p = PutLatLongText(p, pt.longitude.ll, 'E', 'W', LongitudeT::maxDegrees);
    // By length: a pair of pointers would go through a temporary string.
    out.append(text, static_cast<std::size_t>(p - text));
}

std::ostream& operator<<(std::ostream& os, const NavLatLongPoint& pt) {
    std::string text;
    AppendPointText(text, pt);
    return os << text;
}

LLS_two_points::LLS_two_points(const LLSpoint& pt1, const LLSpoint& pt2)
    : lat1(pt1.lat * kRadPerLLS),
      lon1(pt1.lon * -kRadPerLLS),
      lat2(pt2.lat * kRadPerLLS),
      lon2(pt2.lon * -kRadPerLLS) {}

double LLS_two_points::GreatCircleDistance_KM() const {
    const double sLat = std::sin((lat1 - lat2) / 2);
    const double sLon = std::sin((lon1 - lon2) / 2);
    const double h = sLat * sLat + std::cos(lat1) * std::cos(lat2) * sLon * sLon;
    // Rounding can push the root just above 1, where asin would give NaN.
    return 2 * std::asin(std::fmin(1.0, std::sqrt(h))) * kEarthRadiusKM;
}

double LLS_two_points::Bearing_TrueDegrees() const {
    // With west-positive longitudes, lon1 - lon2 is pt2's eastward offset from pt1.
    const double delta = lon1 - lon2;
    const double y = std::sin(delta) * std::cos(lat2);
    const double x =
        std::cos(lat1) * std::sin(lat2) - std::sin(lat1) * std::cos(lat2) * std::cos(delta);
    // Coincident points have no course; 0 is returned for them.
    if (x == 0 && y == 0) return 0;
    double b = std::atan2(y, x) * 180 / std::numbers::pi;
    if (b < 0) b += 360;
    // A tiny negative angle plus 360 can round to 360 itself.
    if (b >= 360) b = 0;
    return b;
}

double LLSpoint::GreatCircleDistance_KM(const LLSpoint& pt) const {
    return LLS_two_points(*this, pt).GreatCircleDistance_KM();
}

double LLSpoint::BearTo_TrueDegrees(const LLSpoint& pt) const {
    return LLS_two_points(*this, pt).Bearing_TrueDegrees();
}

void LLSpoint::print() const {
    fprint(stdout);
}

void LLSpoint::fprint(void* fp) const {
    CdecomposeLLSpoint(lat, lon).fprint(fp);
}

CdecomposeLLS::CdecomposeLLS(NAVLatLongT val, bool is_lat) {
    // Wide, so that the most negative value can be negated and rounded.
    long long a = val;
    nesw = is_lat ? 'N' : 'E';
    if (a < 0) {
        nesw = is_lat ? 'S' : 'W';
        a = -a;
    }
    // Example: one arc-second is 100 units; 103 / 6 gives 17 thousandths of a minute, 1/60
    // rounded. And 359998 units become 360001, which is exactly 1 degree 0 minutes.
    a += 3;  // half of the 6 units of a thousandth of a minute
    thousandthsOfMin = static_cast<uint16_t>((a / 6) % 1000);
    degrees = static_cast<uint8_t>(a / 360000);
    minutes = static_cast<uint8_t>((a / 6000) % 60);
    // Whole seconds of the rounded value: 100 units give 17 * 6 / 100 = 1.
    seconds = static_cast<uint8_t>(((a / 6) * 6 / 100) % 60);
}

double CdecomposeLLS::DegreesDecimalMin() const {
    return degrees * 100.0 + minutes + thousandthsOfMin / 1000.0;
}

void CdecomposeLLS::print() const {
    fprint(stdout);
}

void CdecomposeLLS::fprint(void* fp) const {
    if (!fp) return;
    std::fprintf(static_cast<FILE*>(fp), "%d:%02d.%03d %c ", degrees, minutes, thousandthsOfMin,
                 nesw);
}

void CdecomposeLLSpoint::print() const {
    fprint(stdout);
}

void CdecomposeLLSpoint::fprint(void* fp) const {
    lat.fprint(fp);
    lon.fprint(fp);
}
