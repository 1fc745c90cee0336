/*
 * Converts between map units and degrees through the site functions of coordint.h, which take
 * their origin from the home point set by the constructor. Each conversion uses whichever origin
 * was set last.
 */
#include "mapProjection.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "coordint.h"

namespace {

constexpr double kCmPerMapUnit = 4096.0;
// 3600 arc-seconds times 100 per degree.
constexpr double kUnitsPerDegree = 360000.0;  // 1/100 arc-second

// Centimetres of a map coordinate, within what the site functions take.
std::int32_t centimetres(double mapUnits) {
    const double cm = std::round(mapUnits * kCmPerMapUnit);
    // Clamped to the int32 range on both sides, so a point far off the map gives the largest
    // offset and the cast stays in range.
    return static_cast<std::int32_t>(std::clamp(cm, -2147483647.0, 2147483647.0));
}

}  // namespace

MapProjection::MapProjection(const NavLatLongPoint& home) : m_home(home) {
    site_setOrigin(home);
}

LonLat MapProjection::ToLonLat(const MapPointD& p) const {
    const std::int32_t dx = centimetres(p.x), dy = centimetres(p.y);
    const double lat = site_latitudeFromDY(dy) / kUnitsPerDegree;
    const double lon = site_longitudeFromDXDY(dx, dy) / kUnitsPerDegree;
    return {lon, std::clamp(lat, -90.0, 90.0)};
}

MapPointD MapProjection::ToMap(const NavLatLongPoint& p) const {
    return {dx_from_longitude(p.longitude, p.latitude) / kCmPerMapUnit,
            dy_from_latitude(p.latitude) / kCmPerMapUnit};
}
