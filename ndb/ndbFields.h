// Converters for the value fields of NDB records.
//
// Each reads its value from the start of a field (blanks around the field already
// removed); text after a complete value is ignored. Each returns nullptr on success or
// the message to report, one of the fixed texts of the NDB format, and then leaves its
// output unchanged.
#pragma once

#include <cstdint>

enum class NdbAngleKind { kLatitude, kLongitude };

// Degrees ":" minutes, then "." and the fraction of the minutes or ":" and seconds, then
// the hemisphere letter: 30:12.345N, 099:45:30 W. Result in 1/100 arc-second, south and
// west negative; a fraction of minutes is rounded to the unit, halves up. Fraction
// digits after the ninth do not count.
const char* ParseNdbLatLong(const char* text, NdbAngleKind kind, std::int32_t& value);

// "U" (unknown, 0) or a decimal number and the unit letter F or M: metres, 0 meaning
// unknown. A number of feet is rounded, then 1 to 3 feet give 1 m and other values are
// cut to whole metres; 0 m is refused (sea level is 1M), and so is a value beyond the
// 16-bit field.
const char* ParseNdbElevation(const char* text, std::int16_t& meters);

// Attribute letters ALTSFM in any order and case, as NAVdbPoint::kAttr* bits. The first
// character must be one of them; later characters that are not are ignored.
const char* ParseNdbAttributes(const char* text, std::uint8_t& flags);

// Empty, "U", or 3 to 5 characters A-Z or 0-9; zero bytes after a shorter identifier.
const char* ParseNdbICAO(const char* text, char (&icao)[5]);

// An optional "-", hours ":" minutes; the magnitude must stay below 24 hours.
const char* ParseNdbTimezone(const char* text, std::int16_t& minutes);

// Decimal degrees strictly between -40 and 40, as tenths with the rest cut off. A number
// out of range still yields its value (0 when the text is no number) with the message.
const char* ParseNdbMagVar(const char* text, std::int16_t& tenths);

// Reads the low 8 bits of a decimal integer (one map-data value of an "A" line).
bool ParseNdbByte(const char* text, std::uint8_t& byte);

// When `field` starts with `keyword` (any case), returns the text after it and the blanks
// that follow; else nullptr.
const char* NdbAfterKeyword(const char* field, const char* keyword);

// The value is the single letter "U" or "u": unknown.
inline bool NdbIsUnknownValue(const char* text) {
    return (text[0] == 'U' || text[0] == 'u') && text[1] == '\0';
}
