// Site coordinates: signed 32-bit centimetres east (x, "dx") and north (y, "dy") of
// the site origin, on a sphere of kKmPerDegree km per degree of latitude.
//
// The origin is program-wide. It starts at 49:59.067 N 011:38.317 E (latitude
// 17994402, longitude 4189902) and is set to the map home point by the map-data
// translation before any conversion. The conversions are inverse to each other only
// approximately: dx scales at the mean of the point's and the origin's latitude, and
// each step truncates toward zero.
#pragma once

#include <cstdint>

#include "LLSpoint.h"

// Sets and reads the site origin.
void site_setOrigin(const NavLatLongPoint& origin);
const NavLatLongPoint& site_getOrigin();

extern "C" {

NAVLatLongT site_getLatitude();
NAVLatLongT site_getLongitude();

// cos(latitude): the length of a unit of longitude relative to one of latitude.
double getLongitudeScaleFactor(int32_t lat_LL);
// Centimetres per 1/100 arc-second of longitude at that latitude.
double getMeterScalePerDeltaLongitudeLLS(int32_t lat_LL);

// Centimetres north of the origin, truncated; 2147483647 when the distance exceeds
// 2147483647 cm either way (south as well as north).
int32_t dy_from_latitude(int32_t lat_LLS);

// Centimetres east of the origin at the mean latitude of point and origin, truncated;
// 2147483647 when the distance exceeds 2147483647 cm either way.
int32_t dx_from_longitude(int32_t long_LLS, int32_t lat_LLS);

// Latitude dy_MS centimetres north of the origin. The sum wraps modulo 2^32 only when
// the origin itself lies far outside +-90 degrees.
int32_t site_latitudeFromDY(int32_t dy_MS);

// Longitude dx_MS centimetres east of the origin, scaled at the mean latitude of the
// origin and dy_MS north of it. Results beyond 32 bits (near a pole) are clamped to
// INT32_MIN or INT32_MAX.
int32_t site_longitudeFromDXDY(int32_t dx_MS, int32_t dy_MS);
}
