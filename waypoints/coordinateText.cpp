/*
 * Reads coordinate and number text using integers only: the whole part is read digit by digit, and
 * a fraction of any length is scaled by roundFraction, which multiplies it out as a digit string.
 * readCupCoordinate takes the last two whole digits as minutes and also accepts the seven- or
 * eight-digit form with no point; readDecimalDegrees reads signed degrees. readDecimal checks the
 * form of the text itself and then lets from_chars convert it. Text of the wrong form gives
 * kNotCoordinate or nullopt; well-formed values past the axis limit give kOutOfRange.
 */
#include "coordinateText.h"

#include <charconv>
#include <cmath>
#include <string>

namespace waypoints {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool anyNonZero(std::string_view digits) {
    return digits.find_first_not_of('0') != std::string_view::npos;
}

bool allDigits(std::string_view s) {
    for (const char c : s)
        if (!isDigit(c)) return false;
    return true;
}

// The value of at most 9 digits.
std::int64_t smallNumber(std::string_view digits) {
    std::int64_t v = 0;
    for (const char c : digits) v = v * 10 + (c - '0');
    return v;
}

std::string_view withoutLeadingZeros(std::string_view digits) {
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    return digits;
}

std::int64_t degreeLimit(Axis axis) {
    return axis == Axis::kLatitude ? 90 : 180;
}

}  // namespace

std::int64_t roundFraction(std::string_view digits, std::int64_t scale) {
    // The product digits x scale, from the last digit up: what carries out of the top
    // is the whole part of scale x 0.<digits>, and the product's digit under the top
    // digit's place is the first decimal of the fraction that remains.
    std::int64_t carry = 0;
    std::int64_t firstDecimal = 0;
    // Example: "12345" at scale 6000 runs 30000, 27000, 20700, 14070 and finally 7407, leaving
    // carry 740 and first decimal 7, so 741 (0.12345 x 6000 = 740.7). Empty digits give 0.
    for (std::size_t i = digits.size(); i-- > 0;) {
        const std::int64_t v = (digits[i] - '0') * scale + carry;
        firstDecimal = v % 10;
        carry = v / 10;
    }
    return carry + (firstDecimal >= 5 ? 1 : 0);
}

CoordinateReading readCupCoordinate(std::string_view text, Axis axis) {
    CoordinateReading r;
    if (text.size() < 2) return r;
    // Clearing bit 0x20 turns a lowercase letter into uppercase, so 'n' is read as 'N'.
    const char hemisphere = static_cast<char>(text.back() & ~0x20);
    const bool lat = axis == Axis::kLatitude;
    if (lat ? hemisphere != 'N' && hemisphere != 'S' : hemisphere != 'E' && hemisphere != 'W')
        return r;
    text.remove_suffix(1);
    const std::size_t point = text.find('.');
    std::string_view whole = text.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
    if (!allDigits(whole) || !allDigits(fraction)) return r;
    const std::size_t degreeDigits = lat ? 2 : 3;
    // Latitude "4738033" splits into whole "4738" and fraction "033", that is 4738.033.
    if (point == std::string_view::npos && whole.size() == degreeDigits + 5) {
        fraction = whole.substr(degreeDigits + 2);
        whole = whole.substr(0, degreeDigits + 2);
        r.withoutPoint = true;
    }
    // At least one degree digit must come before the two minute digits, and no more than the axis
    // allows.
    if (whole.size() < 3 || whole.size() > degreeDigits + 2) return r;
    const std::int64_t degrees = smallNumber(whole.substr(0, whole.size() - 2));
    const std::int64_t minutes = smallNumber(whole.substr(whole.size() - 2));
    if (minutes >= 60) return r;
    // 4738.033N gives 47 x 360000 + 38 x 6000 + 198 = 17148198 units.
    const std::int64_t units = degrees * kUnitsPerDegree + minutes * kUnitsPerMinute +
                               roundFraction(fraction, kUnitsPerMinute);
    // 9000.00001N rounds to 90 degrees, and is beyond them all the same.
    if (units > degreeLimit(axis) * kUnitsPerDegree ||
        (degrees == degreeLimit(axis) && (minutes > 0 || anyNonZero(fraction)))) {
        r.status = CoordinateReading::kOutOfRange;
        return r;
    }
    r.status = CoordinateReading::kOk;
    r.units = static_cast<std::int32_t>(hemisphere == 'S' || hemisphere == 'W' ? -units : units);
    return r;
}

CoordinateReading readDecimalDegrees(std::string_view text, Axis axis) {
    CoordinateReading r;
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const std::size_t point = text.find('.');
    // Leading zeros are dropped first, so "0090.5" counts as two whole digits.
    const std::string_view whole = withoutLeadingZeros(text.substr(0, point));
    const std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
    // Text with no digits at all, such as "", "." or "-", is not a coordinate; ".5" is read as 0.5
    // degrees.
    if (!allDigits(whole) || !allDigits(fraction) || whole.size() + fraction.size() == 0) return r;
    // Four or more significant whole digits exceed either limit, and this also keeps smallNumber's
    // input short.
    if (whole.size() > 3) {
        r.status = CoordinateReading::kOutOfRange;
        return r;
    }
    const std::int64_t degrees = smallNumber(whole);
    // The magnitude is rounded with halves up and the sign applied afterwards, which makes halves
    // round away from zero.
    const std::int64_t units = degrees * kUnitsPerDegree + roundFraction(fraction, kUnitsPerDegree);
    if (degrees > degreeLimit(axis) || (degrees == degreeLimit(axis) && anyNonZero(fraction))) {
        r.status = CoordinateReading::kOutOfRange;
        return r;
    }
    r.status = CoordinateReading::kOk;
    r.units = static_cast<std::int32_t>(negative ? -units : units);
    return r;
}

std::optional<double> readDecimal(std::string_view text, double limit) {
    std::string_view number = text;
    if (!number.empty() && (number.front() == '+' || number.front() == '-'))
        number.remove_prefix(1);
    const std::size_t point = number.find('.');
    const std::string_view whole = number.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? "" : number.substr(point + 1);
    if (!allDigits(whole) || !allDigits(fraction) || whole.size() + fraction.size() == 0)
        return std::nullopt;
    // from_chars reads no "+" and would take "inf" or an exponent: the text is checked
    // above, and only its digits go to it.
    double value = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value,
                                           std::chars_format::fixed);
    if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
    // The limit is checked against the magnitude, so it bounds negative values too.
    if (!std::isfinite(value) || value > limit) return std::nullopt;
    return text.front() == '-' ? -value : value;
}

}  // namespace waypoints
