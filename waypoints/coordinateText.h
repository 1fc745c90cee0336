// The numbers of waypoint files, read exactly: the digits are taken as integers, never
// through a binary floating-point value, so that a position keeps its 1/100 arc-second
// unit however it was written (48.1234567 degrees, 4807.404N).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace waypoints {

constexpr std::int64_t kUnitsPerDegree = 360000;
constexpr std::int64_t kUnitsPerMinute = 6000;

// scale x 0.<digits>, rounded to the nearest integer, halves up. `digits` holds only
// '0' to '9' and may be of any length: the product is formed digit by digit.
std::int64_t roundFraction(std::string_view digits, std::int64_t scale);

enum class Axis { kLatitude, kLongitude };

struct CoordinateReading {
    enum Status { kOk, kNotCoordinate, kOutOfRange };
    Status status = kNotCoordinate;
    std::int32_t units = 0;     // 1/100 arc-second, north and east positive
    bool withoutPoint = false;  // CUP: the minutes' fraction written with no "."
};

// CUP: DDMM.mmmN or DDDMM.mmmE (hemisphere letter in either case), the degrees of one
// or two digits (latitude) or one to three (longitude), a fraction of any length
// rounded to the unit. The form with the "." left out, exactly seven (latitude) or
// eight (longitude) digits, is read as DDMMmmm/DDDMMmmm with `withoutPoint` set: one
// published file has it. Minutes of 60 or more are not a coordinate; beyond 90 or 180
// degrees is out of range.
CoordinateReading readCupCoordinate(std::string_view text, Axis axis);

// GPX: decimal degrees, an optional sign, digits with an optional "." (no exponent),
// to the nearest unit (halves away from zero, so that north and south are symmetric).
CoordinateReading readDecimalDegrees(std::string_view text, Axis axis);

// A plain decimal number (an optional sign, digits, an optional "." and digits) whose
// magnitude is at most `limit`; nullopt for any other text.
std::optional<double> readDecimal(std::string_view text, double limit);

}  // namespace waypoints
