// Number texts the CUP and GPX writers share. Written with integer arithmetic or the C
// locale's printf, so that a file reads the same on every system.
#pragma once

#include <cstdint>
#include <string>

namespace waypoints {

// `value` with at most 3 decimals, trailing zeros dropped down to `minDecimals`
// (504 with 1: "504.0"; 1654 with 0: "1654"; 504.25 with 0: "504.25").
std::string formatDecimal(double value, int minDecimals);

// 1/100 arc-second as decimal degrees with 7 decimals, rounded to the nearest (halves away
// from zero). A unit is 2.8e-6 degree: 7 decimals bring every unit back exactly.
std::string decimalDegrees(std::int32_t units);

}  // namespace waypoints
