/*
 * Converts the value fields of NDB records into binary form: coordinates, elevation, attribute
 * bits, ICAO ident, timezone, magnetic variation, map-data bytes and keywords. Small scanners in
 * the anonymous namespace move a character pointer passed by reference, and each public parser
 * chains them and then checks ranges. Every parser but ParseNdbByte returns nullptr or one of the
 * fixed message texts. All but ParseNdbMagVar write their output only once every check has passed.
 */
#include "ndbFields.h"

#include <cstring>

#include "database.h"

namespace {

constexpr const char* kDegreesNotFound = "'Degrees' not found";
constexpr const char* kDegreesOutOfRange = "'Degrees' out of range";
constexpr const char* kFirstSeparator = "Separator after 'degrees' (':') or 'minutes' not found";
constexpr const char* kSecondsNotFound = "Seconds (or fractional minutes) not found";
constexpr const char* kSecondSeparator = "Separator after 'minutes' (':' or '.') not found";
constexpr const char* kLessThan60 = "Minutes/Seconds must be less than 60";
constexpr const char* kLatitudeLetter = "Latitude must be 'N' or 'S' (North or South)";
constexpr const char* kLongitudeLetter = "Longitude must be 'E' or 'W' (East or West)";
constexpr const char* kInvalidElevation = "Invalid elevation (missing F/M ?)";
constexpr const char* kElevationUnit = "Elevation must be Feet or Meters";
constexpr const char* kElevationZero = "Elevation must be non-zero (code 1M for sea-level)";
constexpr const char* kElevationRange = "Elevation out of range";
constexpr const char* kIllegalFlags = "Illegal Flag(s)";
constexpr const char* kFlagsRequired = "One or more flags ALTSFM are required";
constexpr const char* kBadICAO = "ICAO symbol must be null, or a 3-to-5 character alpha-numeric";
constexpr const char* kBadTimezone = "invalid Timezone field";
constexpr const char* kBadMagVar = "invalid Magvar field";

// Larger numbers are held at this value: every range check refuses it, and no
// arithmetic on it can overflow.
constexpr std::uint32_t kSaturated = 1000000000;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
char ToUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

const char* SkipBlanks(const char* p) {
    while (IsBlank(*p)) ++p;
    return p;
}

// Fails without moving `p` when no digit is next. Once the value reaches kSaturated / 10, the next
// digit pins it at kSaturated: "1234567890" gives 123456789 after nine digits, and the tenth gives
// 1000000000. The multiplication therefore never overflows.
bool ReadUnsigned(const char*& p, std::uint32_t& value) {
    if (!IsDigit(*p)) return false;
    value = 0;
    for (; IsDigit(*p); ++p)
        value = value >= kSaturated / 10 ? kSaturated : value * 10 + std::uint32_t(*p - '0');
    return true;
}

// A decimal number with optional sign and fraction: the whole part, the sign and the
// first fraction digit, which is all any caller needs.
struct Decimal {
    bool negative = false;
    std::uint32_t whole = 0;
    int firstFractionDigit = 0;
};

// Works on the copy `q`, so `p` moves only on success. "5", "5.", ".5" and "-.5" are read, while
// "." or "-" alone fail. `d` can be changed even when the read fails.
bool ReadDecimal(const char*& p, Decimal& d) {
    const char* q = p;
    if (*q == '+' || *q == '-') d.negative = *q++ == '-';
    bool digits = ReadUnsigned(q, d.whole);
    if (*q == '.') {
        ++q;
        if (IsDigit(*q)) {
            digits = true;
            d.firstFractionDigit = *q - '0';
            while (IsDigit(*q)) ++q;
        }
    }
    if (!digits) return false;
    p = q;
    return true;
}

}  // namespace

const char* ParseNdbLatLong(const char* text, NdbAngleKind kind, std::int32_t& value) {
    const bool isLat = kind == NdbAngleKind::kLatitude;
    const char* p = text;
    std::uint32_t degrees, minutes, seconds = 0;
    if (!ReadUnsigned(p, degrees)) return kDegreesNotFound;
    // The bound is exclusive: 90 degrees of latitude and 180 of longitude are refused, and so is a
    // saturated value.
    if (degrees >= (isLat ? 90u : 180u)) return kDegreesOutOfRange;
    p = SkipBlanks(p);
    if (*p != ':') return kFirstSeparator;
    p = SkipBlanks(p + 1);
    if (!ReadUnsigned(p, minutes)) return kFirstSeparator;
    p = SkipBlanks(p);
    const char separator = *p;
    // Text that ends after the minutes gets the first-separator message, not the second.
    if (separator == '\0') return kFirstSeparator;
    if (separator != ':' && separator != '.') return kSecondSeparator;
    ++p;

    // The fraction form: f / 10^d minutes, rounded to 1/100 arc-second, halves up.
    std::uint64_t fraction = 0, scale = 1;
    if (separator == '.') {
        if (!IsDigit(*p)) return kSecondsNotFound;
        for (; IsDigit(*p); ++p) {
            // The scale stops at 10^9, so digits after the ninth are skipped, and fraction * 12000
            // (below 1.2e13) fits easily in 64 bits.
            if (scale < 1000000000) {
                fraction = fraction * 10 + std::uint64_t(*p - '0');
                scale *= 10;
            }
        }
    } else if (!ReadUnsigned(p, seconds)) {
        return kSecondsNotFound;
    }
    p = SkipBlanks(p);
    // A value with no hemisphere letter is reported before minutes and seconds are range-checked.
    if (*p == '\0') return kSecondsNotFound;
    if (minutes >= 60 || seconds >= 60) return kLessThan60;

    const char letter = ToUpper(*p);
    bool negative;
    if (isLat && (letter == 'N' || letter == 'S')) {
        negative = letter == 'S';
    } else if (!isLat && (letter == 'E' || letter == 'W')) {
        negative = letter == 'W';
    } else {
        return isLat ? kLatitudeLetter : kLongitudeLetter;
    }
    // The units are 1/100 arc-second, so one degree is 360000 and one minute is 6000. "30:12.345N"
    // gives 10800000 + 72000 + (345*12000+1000)/2000 = 2070, which makes 10874070. "099:45:30 W"
    // gives -(35640000 + 270000 + 3000) = -35913000. Even the largest value, under 180 degrees,
    // fits in int32.
    std::int64_t v = std::int64_t(degrees) * 360000 + std::int64_t(minutes) * 6000;
    if (separator == '.')
        v += std::int64_t((fraction * 12000 + scale) / (2 * scale));
    else
        v += std::int64_t(seconds) * 100;
    value = static_cast<std::int32_t>(negative ? -v : v);
    return nullptr;
}

const char* ParseNdbElevation(const char* text, std::int16_t& meters) {
    // Only the first character is tested, so any field that starts with U or u reads as unknown.
    if (text[0] == 'U' || text[0] == 'u') {
        meters = 0;
        return nullptr;
    }
    const char* p = text;
    Decimal d;
    if (!ReadDecimal(p, d)) return kInvalidElevation;
    p = SkipBlanks(p);
    if (*p == '\0') return kInvalidElevation;
    const char unit = ToUpper(*p);
    if (unit != 'F' && unit != 'M') return kElevationUnit;

    // Rounded half away from zero; the magnitude is rounded, then the sign applied.
    std::int64_t n = std::int64_t(d.whole) + (d.firstFractionDigit >= 5 ? 1 : 0);
    if (d.negative) n = -n;
    std::int64_t m = n;
    if (unit == 'F') {
        // A hill of 1 to 3 feet is still above sea level: 0 m would mean "unknown".
        if (n >= 1 && n <= 3)
            m = 1;
        else if (n >= -3 && n <= -1)
            m = -1;
        else
            m = n * 3048 / 10000;  // same as the fraction of n x 0.3048 cut off
    }
    // This catches "0M", "0F" and "0.4F", which all round to 0.
    if (m == 0) return kElevationZero;
    // A saturated whole number lands here too, because n * 3048 still fits in 64 bits.
    if (m < INT16_MIN || m > INT16_MAX) return kElevationRange;
    meters = static_cast<std::int16_t>(m);
    return nullptr;
}

namespace {
std::uint8_t AttributeBit(char c) {
    switch (ToUpper(c)) {
        case 'A':
            return NAVdbPoint::kAttrA;
        case 'L':
            return NAVdbPoint::kAttrL;
        case 'T':
            return NAVdbPoint::kAttrT;
        case 'S':
            return NAVdbPoint::kAttrS;
        case 'F':
            return NAVdbPoint::kAttrF;
        case 'M':
            return NAVdbPoint::kAttrM;
        default:
            return 0;
    }
}
}  // namespace

const char* ParseNdbAttributes(const char* text, std::uint8_t& flags) {
    if (text[0] == '\0') return kFlagsRequired;
    // Only the first character must be a flag. Later characters that are not flags add no bit, and
    // repeated letters just set the same bit again.
    if (AttributeBit(text[0]) == 0) return kIllegalFlags;
    std::uint8_t bits = 0;
    for (const char* p = text; *p; ++p) bits = static_cast<std::uint8_t>(bits | AttributeBit(*p));
    flags = bits;
    return nullptr;
}

const char* ParseNdbICAO(const char* text, char (&icao)[5]) {
    const std::size_t len = std::strlen(text);
    // Empty text and a lone "U" or "u" both clear all five bytes.
    if (len == 0 || (len == 1 && NdbIsUnknownValue(text))) {
        std::memset(icao, 0, sizeof icao);
        return nullptr;
    }
    if (len < 3 || len > 5) return kBadICAO;
    for (const char* p = text; *p; ++p)
        if (!IsDigit(*p) && !(*p >= 'A' && *p <= 'Z')) return kBadICAO;
    std::memset(icao, 0, sizeof icao);
    // A five-character ident fills the whole array, with no zero byte after it.
    std::memcpy(icao, text, len);
    return nullptr;
}

const char* ParseNdbTimezone(const char* text, std::int16_t& minutes) {
    const char* p = text;
    const bool negative = *p == '-';
    if (negative) ++p;
    std::uint32_t h, m;
    // The `:` test runs only after the hours were read, because of short-circuit order. A leading
    // "+" is not accepted.
    if (!ReadUnsigned(p, h) || *p++ != ':' || !ReadUnsigned(p, m)) return kBadTimezone;
    // Minutes are not held below 60: "1:90" gives 150, and any total below 1440 passes. "-0:30"
    // gives -30.
    const std::uint64_t total = std::uint64_t(h) * 60 + m;
    if (total >= 1440) return kBadTimezone;
    minutes = static_cast<std::int16_t>(negative ? -std::int32_t(total) : std::int32_t(total));
    return nullptr;
}

const char* ParseNdbMagVar(const char* text, std::int16_t& tenths) {
    const char* p = text;
    Decimal d;
    if (!ReadDecimal(p, d)) {
        tenths = 0;
        return kBadMagVar;
    }
    // The value is cut, not rounded: "-12.37" gives 123 tenths, then -123.
    const std::int64_t magnitude = std::int64_t(d.whole) * 10 + d.firstFractionDigit;
    // Above INT16_MAX tenths, the value stored is 0.
    tenths =
        magnitude > INT16_MAX ? 0 : static_cast<std::int16_t>(d.negative ? -magnitude : magnitude);
    // The range test uses the whole degrees only: "39.9" passes with 399, while "-40" is refused
    // but still stores -400.
    return d.whole >= 40 ? kBadMagVar : nullptr;
}

bool ParseNdbByte(const char* text, std::uint8_t& byte) {
    const char* p = text;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (!IsDigit(*p)) return false;
    unsigned v = 0;
    // Masking at each step keeps the value mod 256 because (a*10+b) mod 256 depends only on a mod
    // 256. So "300" gives 44.
    for (; IsDigit(*p); ++p) v = (v * 10 + unsigned(*p - '0')) & 0xFF;
    // A negative value is taken in two's complement: "-1" gives 255, and "-0" gives 0.
    byte = static_cast<std::uint8_t>(negative ? (0x100 - v) & 0xFF : v);
    return true;
}

// Compares one character at a time, ignoring case. A field shorter than the keyword hits its NUL,
// which fails the match, so no read goes past the field. The keyword only has to be a prefix, so
// "TimezoneX" also matches "Timezone".
const char* NdbAfterKeyword(const char* field, const char* keyword) {
    const char* p = field;
    for (const char* k = keyword; *k; ++k, ++p)
        if (ToUpper(*p) != ToUpper(*k)) return nullptr;
    return SkipBlanks(p);
}
