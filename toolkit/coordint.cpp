/*
 * Converts between angles in 1/100 arc-second and centimetre offsets from one program-wide site
 * origin kept in this file. The forward conversions work in 64 bits and saturate through
 * saturatedCm; the reverse ones truncate back to angle units. Each conversion reads the origin at
 * call time, so results follow whatever site_setOrigin last stored.
 */
#include "coordint.h"

#include <cmath>

namespace {

NavLatLongPoint s_siteOriginPoint(17994402, 4189902);  // 49:59.067 N 011:38.317 E

constexpr double kMaxCm = 2147483647.0;

// Truncates toward zero; any magnitude beyond kMaxCm, negative as well as positive, gives the
// positive maximum.
int32_t saturatedCm(double cm) {
    if (std::fabs(cm) > kMaxCm) return 2147483647;
    return static_cast<int32_t>(cm);
}

}  // namespace

void site_setOrigin(const NavLatLongPoint& origin) {
    s_siteOriginPoint = origin;
}

const NavLatLongPoint& site_getOrigin() {
    return s_siteOriginPoint;
}

extern "C" NAVLatLongT site_getLatitude() {
    return s_siteOriginPoint.latitude;
}

extern "C" NAVLatLongT site_getLongitude() {
    return s_siteOriginPoint.longitude;
}

extern "C" double getLongitudeScaleFactor(int32_t lat_LL) {
    return std::cos(lat_LL * kRadPerLLS);
}

extern "C" double getMeterScalePerDeltaLongitudeLLS(int32_t lat_LL) {
    return std::cos(lat_LL * kRadPerLLS) * kCmPerLLS;
}

// The differences and the latitude sum are formed in 64 bits: for every angle within
// +-180 degrees they equal the 32-bit results, and far-off values saturate instead of
// wrapping into a near point.
extern "C" int32_t dy_from_latitude(int32_t lat_LLS) {
    // Example: a point one arc-minute north differs by 6000 units, which is 1/60 degree, so the
    // result is kKmPerDegree/60 km expressed in centimetres.
    const int64_t d = int64_t{lat_LLS} - site_getLatitude();
    return saturatedCm(d / 360000.0 * kKmPerDegree * 100000.0);
}

extern "C" int32_t dx_from_longitude(int32_t long_LLS, int32_t lat_LLS) {
    const int64_t meanLat = (int64_t{site_getLatitude()} + lat_LLS) / 2;  // truncated toward zero
    const int64_t d = int64_t{long_LLS} - site_getLongitude();
    return saturatedCm(std::cos(static_cast<double>(meanLat) * kRadPerLLS) * kCmPerLLS *
                       static_cast<double>(d));
}

extern "C" int32_t site_latitudeFromDY(int32_t dy_MS) {
    // Inverse of dy_from_latitude, truncated toward zero. The sum is formed in 64 bits, and the
    // conversion through uint32_t keeps its low 32 bits.
    const int64_t delta = static_cast<int64_t>(dy_MS / 100000.0 / kKmPerDegree * 360000.0);
    return static_cast<int32_t>(static_cast<uint32_t>(site_getLatitude() + delta));
}

extern "C" int32_t site_longitudeFromDXDY(int32_t dx_MS, int32_t dy_MS) {
    const double phi0 = site_getLatitude() / 360000.0;
    const double phi1 = dy_MS / 100000.0 / kKmPerDegree + phi0;
    const double kmPerDegreeLon = std::cos((phi1 + phi0) * 0.5 * kRadPerDegree) * kKmPerDegree;
    const double lon =
        (dx_MS / 100000.0 / kmPerDegreeLon + site_getLongitude() / 360000.0) * 360000.0;
    // When the mean latitude sits at a pole the longitude scale is zero: dx_MS 0 then gives 0/0,
    // and any other dx_MS gives an infinity, which the clamps below handle.
    if (std::isnan(lon)) return 0;
    if (lon >= 2147483648.0) return INT32_MAX;
    if (lon <= -2147483649.0) return INT32_MIN;
    return static_cast<int32_t>(lon);
}
