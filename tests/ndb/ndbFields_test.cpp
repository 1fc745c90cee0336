/*
 * Table-driven tests of the text field parsers for NDB records: angles, elevation, attribute
 * letters, ICAO code, timezone, magnetic variation, a decimal byte and keyword matching. Each
 * parser returns null on success or a message string on failure, and writes its result through an
 * out-parameter. Msg turns the null into an empty string, so one EXPECT_EQ compares both outcomes
 * against the table. Out values are seeded with a marker such as 99 or 7, so a parser that never
 * writes its result is caught.
 */
#include "ndbFields.h"

#include <gtest/gtest.h>

#include <string>

#include "database.h"

namespace {

// The empty string stands for success, matching what Msg makes of a null result.
const std::string kOk;  // no message

std::string Msg(const char* m) {
    return m ? m : "";
}

struct AngleCase {
    const char* text;
    NdbAngleKind kind;
    // Angles are in units of 360000 per degree, 6000 per minute and 100 per second, as the
    // expected values below are built.
    std::int32_t value;  // when no message
    std::string message;
};

constexpr auto kLat = NdbAngleKind::kLatitude;
constexpr auto kLon = NdbAngleKind::kLongitude;

TEST(ParseNdbLatLong, FormsRangesAndMessages) {
    const std::string sep1 = "Separator after 'degrees' (':') or 'minutes' not found";
    const std::string sep2 = "Separator after 'minutes' (':' or '.') not found";
    const std::string noSec = "Seconds (or fractional minutes) not found";
    const std::string lt60 = "Minutes/Seconds must be less than 60";
    // Worked case: 30:12.5N is 30*360000 + 12*6000 + 0.5*6000 = 10800000 + 72000 + 3000 =
    // 10875000, and S or W negates it. Fractions below one unit round to the nearest unit with
    // halves going up. Blanks around the separators and a lower-case hemisphere letter are
    // accepted, and text after the letter is ignored.
    const AngleCase cases[] = {
        {"30:12.5N", kLat, 10875000, kOk},
        {"30:12.500N", kLat, 10875000, kOk},
        {"30:12:30N", kLat, 10875000, kOk},
        {"30 : 12 .5 n", kLat, 10875000, kOk},
        {"30:12.345S", kLat, -(30 * 360000 + 12 * 6000 + 2070), kOk},
        {"099:45:30 W", kLon, -(99 * 360000 + 45 * 6000 + 3000), kOk},
        {"179:59.999W", kLon, -(179 * 360000 + 59 * 6000 + 5994), kOk},
        {"010:00.000e", kLon, 10 * 360000, kOk},
        {"0:00.0001N", kLat, 1, kOk},        // 0.6 units
        {"0:00.00008N", kLat, 0, kOk},       // 0.48 units
        {"0:00.00025N", kLat, 2, kOk},       // 1.5 units: halves up
        {"0:00.0000000001N", kLat, 0, kOk},  // digits after the ninth do not count
        {"30:12.5N trailing text", kLat, 10875000, kOk},
        {"30:12:60N", kLat, 0, lt60},
        {"30:60.0N", kLat, 0, lt60},
        {"90:00.000N", kLat, 0, "'Degrees' out of range"},
        {"180:00.000E", kLon, 0, "'Degrees' out of range"},
        {"99999999999:00.0N", kLat, 0, "'Degrees' out of range"},
        {"-5:00.0N", kLat, 0, "'Degrees' not found"},
        {"N30:00.0", kLat, 0, "'Degrees' not found"},
        {"", kLat, 0, "'Degrees' not found"},
        {"30 12.5N", kLat, 0, sep1},
        {"30:N", kLat, 0, sep1},
        {"30:12", kLat, 0, sep1},
        {"30:12N", kLat, 0, sep2},
        {"30:12.", kLat, 0, noSec},
        {"30:12.N", kLat, 0, noSec},
        {"30:12.5", kLat, 0, noSec},
        {"30:12:N", kLat, 0, noSec},
        {"30:12.5X", kLat, 0, "Latitude must be 'N' or 'S' (North or South)"},
        {"12:00.0N", kLon, 0, "Longitude must be 'E' or 'W' (East or West)"},
    };
    // Every failure message is compared exactly, and the value is checked only for the successful
    // cases.
    for (const auto& c : cases) {
        std::int32_t v = 0;
        EXPECT_EQ(Msg(ParseNdbLatLong(c.text, c.kind, v)), c.message) << c.text;
        if (c.message.empty()) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(ParseNdbElevation, UnitsRoundingAndLimits) {
    const std::string zero = "Elevation must be non-zero (code 1M for sea-level)";
    const std::string missing = "Invalid elevation (missing F/M ?)";
    // Feet lose their fraction after conversion, so 1640F, which is 499.87 m, gives 499. A nonzero
    // foot value that would give 0 m is stored as 1 or -1 with its sign, as with 2F and -4F.
    // Metres round to the nearest whole metre with halves going away from zero, so 0.5M gives 1
    // but 0.4M becomes 0 and is refused. U means unknown and stores 0.
    const struct {
        const char* text;
        int meters;
        std::string message;
    } cases[] = {
        {"1F", 1, kOk},
        {"2F", 1, kOk},
        {"3F", 1, kOk},
        {"4F", 1, kOk},
        {"-2f", -1, kOk},
        {"-4F", -1, kOk},
        {"10000F", 3048, kOk},
        {"1640F", 499, kOk},
        {"350M", 350, kOk},
        {"350 m", 350, kOk},
        {"350M and text", 350, kOk},
        {"0.5M", 1, kOk},
        {"-0.5M", -1, kOk},
        {"2.49M", 2, kOk},
        {"+7M", 7, kOk},
        {"u", 0, kOk},
        {"U", 0, kOk},
        {"32767M", 32767, kOk},
        {"-32768M", -32768, kOk},
        {"0M", 0, zero},
        {"0.4M", 0, zero},
        {"0F", 0, zero},
        {"32768M", 0, "Elevation out of range"},
        {"1000000F", 0, "Elevation out of range"},
        {"350", 0, missing},
        {"M", 0, missing},
        {"", 0, missing},
        {"350X", 0, "Elevation must be Feet or Meters"},
    };
    for (const auto& c : cases) {
        // 99 is not an expected result, so a success case that left m unwritten would fail.
        std::int16_t m = 99;
        EXPECT_EQ(Msg(ParseNdbElevation(c.text, m)), c.message) << c.text;
        if (c.message.empty()) {
            EXPECT_EQ(m, c.meters) << c.text;
        }
    }
}

TEST(ParseNdbAttributes, LettersInAnyOrderAndCase) {
    std::uint8_t flags = 0;
    // All six letters set the low six bits, giving 0x3F, and each call replaces the flags rather
    // than adding to them, as the "ml" call shows.
    EXPECT_EQ(ParseNdbAttributes("ALTSFM", flags), nullptr);
    EXPECT_EQ(flags, 0x3F);
    EXPECT_EQ(ParseNdbAttributes("ml", flags), nullptr);
    EXPECT_EQ(flags, NAVdbPoint::kAttrM | NAVdbPoint::kAttrL);
    EXPECT_EQ(ParseNdbAttributes("A x T", flags), nullptr);  // others after the first ignored
    EXPECT_EQ(flags, NAVdbPoint::kAttrA | NAVdbPoint::kAttrT);
    // An unknown letter at the start of the field is an error, and so is an empty field.
    EXPECT_EQ(Msg(ParseNdbAttributes("XL", flags)), "Illegal Flag(s)");
    EXPECT_EQ(Msg(ParseNdbAttributes("", flags)), "One or more flags ALTSFM are required");
}

TEST(ParseNdbICAO, EmptyUnknownOrThreeToFiveLettersAndDigits) {
    const std::string bad = "ICAO symbol must be null, or a 3-to-5 character alpha-numeric";
    // The code is stored in five bytes with the unused ones zeroed. An empty field or a lone U in
    // either case means unknown and stores five zeros, while UUEE is kept as a real code. Only
    // capitals and digits are allowed, so lower case, a dash or a space fails, as do lengths 2 and
    // 6.
    const struct {
        const char* text;
        const char* stored;  // 5 bytes
        std::string message;
    } cases[] = {
        {"EDDF", "EDDF\0", kOk},  {"", "\0\0\0\0\0", kOk}, {"U", "\0\0\0\0\0", kOk},
        {"u", "\0\0\0\0\0", kOk}, {"AB1", "AB1\0\0", kOk}, {"KAB12", "KAB12", kOk},
        {"UUEE", "UUEE\0", kOk},  {"eddf", "", bad},       {"AB", "", bad},
        {"ABCDEF", "", bad},      {"ED-F", "", bad},       {"ED F", "", bad},
    };
    for (const auto& c : cases) {
        // Prefilled with 'x' so the comparison shows that all five bytes were written.
        char icao[5] = {'x', 'x', 'x', 'x', 'x'};
        EXPECT_EQ(Msg(ParseNdbICAO(c.text, icao)), c.message) << c.text;
        if (c.message.empty()) {
            EXPECT_EQ(std::string(icao, 5), std::string(c.stored, 5)) << c.text;
        }
    }
}

TEST(ParseNdbTimezone, SignedHoursAndMinutesBelowOneDay) {
    // The result is minutes with the sign applied to the whole value, so -0:30 gives -30, not +30.
    // 24:00 is a full day and fails. A missing colon or minutes, a plus sign and an hour count too
    // big to read also fail.
    const struct {
        const char* text;
        int minutes;
        bool ok;
    } cases[] = {
        {"-5:30", -330, true},   {"-0:30", -30, true},
        {"1:00", 60, true},      {"23:59", 1439, true},
        {"-23:59", -1439, true}, {"24:00", 0, false},
        {"5", 0, false},         {"+5:00", 0, false},
        {"5:", 0, false},        {"99999999999:00", 0, false},
    };
    for (const auto& c : cases) {
        std::int16_t m = 7;
        const char* message = ParseNdbTimezone(c.text, m);
        EXPECT_EQ(message == nullptr, c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(m, c.minutes) << c.text;
        }
        if (!c.ok) {
            EXPECT_EQ(Msg(message), "invalid Timezone field") << c.text;
        }
    }
}

TEST(ParseNdbMagVar, TenthsCutOffAndKeptWhenOutOfRange) {
    // The result is in tenths of a degree, with further digits cut off rather than rounded: 12.57
    // gives 125 and 39.99 gives 399. Values of 40 or -40 fail but still store their tenths, while
    // "east" and 99999 fail with 0 stored.
    const struct {
        const char* text;
        int tenths;
        bool ok;
    } cases[] = {
        {"12.57", 125, true}, {"-12.57", -125, true}, {"2.3", 23, true},   {"0.3", 3, true},
        {"39.99", 399, true}, {"-0.5", -5, true},     {"7", 70, true},     {"-40", -400, false},
        {"40", 400, false},   {"east", 0, false},     {"99999", 0, false},
    };
    for (const auto& c : cases) {
        std::int16_t t = 7;
        const char* message = ParseNdbMagVar(c.text, t);
        EXPECT_EQ(message == nullptr, c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(Msg(message), "invalid Magvar field") << c.text;
        }
        // This is also checked on failure, which pins down what is stored for refused input.
        EXPECT_EQ(t, c.tenths) << c.text;
    }
}

TEST(ParseNdbByte, LowEightBitsOfADecimalInteger) {
    std::uint8_t b = 0;
    EXPECT_TRUE(ParseNdbByte("173", b));
    EXPECT_EQ(b, 173);
    EXPECT_TRUE(ParseNdbByte("256", b));
    EXPECT_EQ(b, 0);
    EXPECT_TRUE(ParseNdbByte("99999999999999999999", b));
    EXPECT_EQ(b, 255);  // 10^20 is a multiple of 256
    // -1 wraps to 255, so any readable integer is taken modulo 256; only an empty field or one
    // that does not start with a number fails.
    EXPECT_TRUE(ParseNdbByte("-1", b));
    EXPECT_EQ(b, 255);
    EXPECT_FALSE(ParseNdbByte("", b));
    EXPECT_FALSE(ParseNdbByte("x1", b));
}

TEST(NdbAfterKeyword, MatchesAnyCaseAndSkipsBlanks) {
    // Returns a pointer past the keyword and the blanks after it, or null when the text does not
    // begin with the whole keyword in any case. Nothing has to separate the keyword from a
    // following quote.
    EXPECT_STREQ(NdbAfterKeyword("timezone  -5:30", "Timezone"), "-5:30");
    EXPECT_STREQ(NdbAfterKeyword("MAGVAR", "Magvar"), "");
    EXPECT_STREQ(NdbAfterKeyword("Home\"X\"", "Home"), "\"X\"");
    EXPECT_EQ(NdbAfterKeyword("Time 5:00", "Timezone"), nullptr);
    EXPECT_EQ(NdbAfterKeyword("", "Home"), nullptr);
}

}  // namespace
