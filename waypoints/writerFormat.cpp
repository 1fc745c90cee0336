/*
 * Formats numbers for the writers: a double printed with three decimals and trimmed, and
 * hundredths of an arc-second as seven-decimal degrees by integer arithmetic.
 */
#include "writerFormat.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace waypoints {

std::string formatDecimal(double value, int minDecimals) {
    // A value that prints as zero prints without a sign.
    if (std::fabs(value) < 0.0005) value = 0;
    char text[48];
    std::snprintf(text, sizeof text, "%.3f", value);
    std::string s = text;
    const std::size_t point = s.find('.');
    std::size_t end = s.size();
    while (end > point + 1 + std::size_t(minDecimals) && s[end - 1] == '0') --end;
    // With no decimals left, the point goes too: 1654 with 0 gives "1654".
    if (end == point + 1) --end;
    s.resize(end);
    return s;
}

std::string decimalDegrees(std::int32_t units) {
    // 10^7 / 360000 = 250 / 9 ten-millionths of a degree per unit.
    const std::int64_t magnitude = std::llabs(std::int64_t(units)) * 250;
    // Adding 4 before dividing by 9 rounds to the nearest: one unit gives 254 / 9 = 28, printed
    // "0.0000028".
    const std::int64_t tenMillionths = (magnitude + 4) / 9;
    char text[32];
    std::snprintf(text, sizeof text, "%s%lld.%07lld", units < 0 && tenMillionths != 0 ? "-" : "",
                  static_cast<long long>(tenMillionths / 10000000),
                  static_cast<long long>(tenMillionths % 10000000));
    return text;
}

}  // namespace waypoints
