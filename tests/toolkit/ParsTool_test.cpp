/*
 * Tests the text-parsing toolkit. This covers string helpers, and the stream token readers and the
 * TextCursor that must behave exactly like them. It also covers angle parsing in three formats
 * with exact error messages, the printers for angles and numbers, and the error report with its
 * counting limits. Helpers capture the unread rest of a stream and the message of an
 * invalid_argument. Random tests with fixed seeds compare the cursor and number-text paths against
 * the stream results.
 */
#include "ParsTool.h"

#include <gtest/gtest.h>

#include "assert_failure.h"

#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// ---- String helpers ------------------------------------------------------------

TEST(StringHelpers, UppercaseLeavesBytesAboveAsciiAlone) {
    // Only ASCII letters change; the bytes above 127 stay as they were.
    std::string s = "Abc xyz 1-\xE4\x94";
    UppercaseString(s);
    EXPECT_EQ(s, "ABC XYZ 1-\xE4\x94");
}

// Only ' ' counts as trimmable, at either end. A tab is content, so " \tAB\t " loses just its
// outer spaces.
TEST(StringHelpers, TrimRemovesOnlySpaces) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  AB C  ", "AB C"},     {"     ", ""},          {"", ""},
        {"\t AB \t", "\t AB \t"}, {" \tAB\t ", "\tAB\t"},
    };
    for (auto [in, expected] : cases) {
        TrimStringSpace(in);
        EXPECT_EQ(in, expected);
    }
}

TEST(StringHelpers, ContainedAndEatenRemovesTheFirstOccurrence) {
    // Only the first match is removed: " C" first occurs after "CLASS", which leaves "CLASS (CTA)
    // C". Matching the whole string leaves it empty.
    std::string s = "CLASS C (CTA) C";
    EXPECT_TRUE(ContainedAndEaten(s, " C"));
    EXPECT_EQ(s, "CLASS (CTA) C");
    EXPECT_FALSE(ContainedAndEaten(s, "TMA"));
    EXPECT_EQ(s, "CLASS (CTA) C");
    EXPECT_TRUE(ContainedAndEaten(s, "CLASS (CTA) C"));
    EXPECT_EQ(s, "");
}

TEST(StringHelpersDeathTest, ContainedAndEatenWithEmptyTargetStopsOnTheAssertion) {
    // An empty target trips the assertion on target.length() inside ParsTool.
    EXPECT_ASSERT_FAILS(
        {
            std::string s = "ABC";
            ContainedAndEaten(s, "");
        },
        "target.length()", "ParsTool");
}

// ---- Stream token readers --------------------------------------------------------

namespace {

// Clears the eof/fail flags left by the last read and then reads up to a NUL. No test text
// contains a NUL, so this returns everything still unread.
std::string rest(std::istream& is) {
    is.clear();
    std::string r;
    std::getline(is, r, '\0');
    return r;
}

// Returns the message of a thrown invalid_argument, or a marker text when nothing is thrown. Any
// other exception type propagates to the test.
template <typename F>
std::string thrownBy(F f) {
    try {
        f();
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

}  // namespace

TEST(EatCharacter, ConsumesWantedOrLeavesOtherWhenOptional) {
    struct Case {
        const char* text;
        bool optional;
        const char* error;  // null: no error
        const char* rest;
    };
    // Leading blanks are skipped in every case. An optional comma that is missing leaves the other
    // character unread. A required one throws, also when only blanks remain.
    const std::vector<Case> cases = {
        {"  ,x", false, nullptr, "x"},       {"  ,x", true, nullptr, "x"},
        {"  ;x", true, nullptr, ";x"},       {"  ;x", false, "Expecting ','", ""},
        {"   ", false, "Expecting ','", ""},
    };
    for (const Case& c : cases) {
        std::istringstream is(c.text);
        if (c.error) {
            EXPECT_EQ(thrownBy([&] { EatCharacter(is, ',', c.optional); }), c.error) << c.text;
        } else {
            EXPECT_NO_THROW(EatCharacter(is, ',', c.optional)) << c.text;
            EXPECT_EQ(rest(is), c.rest) << c.text;
        }
    }
}

TEST(EatCharacter, OptionalAtEndLeavesOnlyTheEndOfFile) {
    // Reaching the end while looking for an optional character sets eof but not fail, so the
    // stream still reads as a clean end.
    std::istringstream is("  ");
    EXPECT_NO_THROW(EatCharacter(is, ',', true));
    EXPECT_TRUE(is.eof());
    EXPECT_FALSE(is.fail());
}

TEST(GetString, ReadsUpToADelimiterDroppingInnerBlanks) {
    struct Case {
        const char* text;
        const char* delimiters;
        const char* token;
        const char* rest;
    };
    // Blanks before and inside the token are dropped, and the delimiter is left unread. When a
    // blank is itself a delimiter, the first blank after the token ends it ("A B;C" gives "A").
    // Tabs and newlines count as blanks. A delimiter at the start gives an empty token.
    const std::vector<Case> cases = {
        {"  AB CD,EF", ",", "ABCD", ",EF"}, {"AB", ",", "AB", ""},       {"AB  ", ",", "AB", ""},
        {"AB ,EF", ",", "AB", ",EF"},  // a blank before the delimiter does not swallow it
        {"A B;C", " ;", "A", " B;C"},       {"\tX\tY\n", ",", "XY", ""}, {",EF", ",", "", ",EF"},
    };
    for (const Case& c : cases) {
        std::istringstream is(c.text);
        EXPECT_EQ(GetString(is, c.delimiters), c.token) << c.text;
        EXPECT_EQ(rest(is), c.rest) << c.text;
    }
}

TEST(EatString, MatchesTheWholeTokenWithCase) {
    // The token up to the delimiter must equal the wanted text exactly, case included. The message
    // quotes what was found, which is empty at the end of input.
    std::istringstream ok("DP 49:59");
    EXPECT_NO_THROW(EatString(ok, "DP", " "));
    EXPECT_EQ(rest(ok), " 49:59");
    std::istringstream other("  DB 49");
    EXPECT_EQ(thrownBy([&] { EatString(other, "DP", " "); }), "Expecting 'DP', but found 'DB'");
    std::istringstream lower("dp 49");
    EXPECT_EQ(thrownBy([&] { EatString(lower, "DP", " "); }), "Expecting 'DP', but found 'dp'");
    std::istringstream empty("");
    EXPECT_EQ(thrownBy([&] { EatString(empty, "DP", " "); }), "Expecting 'DP', but found ''");
}

TEST(LatLongSign, ReadsTheHemisphereLetterInEitherCase) {
    // Blanks are skipped and the letter may be either case. N gives +1 and S gives -1. Anything
    // else, including the end of input, throws a message that names both letters.
    const std::vector<std::pair<const char*, int>> cases = {
        {" N", 1}, {"n", 1}, {" S", -1}, {"s", -1}};
    for (const auto& [text, sign] : cases) {
        std::istringstream is(text);
        EXPECT_EQ(LatLongSign(is, 'N', 'S'), sign) << text;
    }
    for (const char* bad : {"X", "", "  ", "E"}) {
        std::istringstream is(bad);
        EXPECT_EQ(thrownBy([&] { LatLongSign(is, 'N', 'S'); }), "Expecting 'N' or 'S'") << bad;
    }
}

// ---- Latitude/longitude text ----------------------------------------------------

struct AngleCase {
    // One angle input. value is checked only when error is null.
    LatLongParseFormatT format;
    bool latitude;
    const char* text;
    NAVLatLongT value;  // when error is null
    const char* error;
};

// Lets gtest print a failing parameter as format, kind and text.
std::ostream& operator<<(std::ostream& os, const AngleCase& c) {
    return os << int(c.format) << (c.latitude ? " lat '" : " lon '") << c.text << "'";
}

namespace {

// 1/100 arc-seconds: 360000 per degree, 6000 per minute, 100 per second.
constexpr NAVLatLongT deg = 360000, min = 6000, sec = 100;

AngleCase ok(LatLongParseFormatT f, bool lat, const char* text, NAVLatLongT v) {
    return {f, lat, text, v, nullptr};
}
AngleCase bad(LatLongParseFormatT f, bool lat, const char* text, const char* error) {
    return {f, lat, text, 0, error};
}

}  // namespace

class ParseLatLongTest : public testing::TestWithParam<AngleCase> {};

TEST_P(ParseLatLongTest, ReadsValueOrThrowsItsMessage) {
    const AngleCase& c = GetParam();
    std::istringstream is(c.text);
    // ll starts at a value that no successful case expects, so a parse that returns without
    // writing ll fails the value check.
    NAVLatLongT ll = -12345;
    auto parse = [&] {
        if (c.latitude)
            ParseLatLong(is, ll, 'N', 'S', 90, c.format);
        else
            ParseLatLong(is, ll, 'E', 'W', 180, c.format);
    };
    if (c.error) {
        EXPECT_EQ(thrownBy(parse), c.error);
    } else {
        EXPECT_NO_THROW(parse());
        EXPECT_EQ(ll, c.value);
    }
}

// The cursor reads the Standard form with the same values and messages.
TEST_P(ParseLatLongTest, TheCursorReadsTheStandardFormAlike) {
    const AngleCase& c = GetParam();
    // ParseStandardLatLong has no format argument, so cases for the other formats are skipped.
    if (c.format != Standard) GTEST_SKIP() << "the cursor reads the Standard form only";
    const std::string text = c.text;
    TextCursor in(text);
    NAVLatLongT ll = -12345;
    auto parse = [&] {
        ll = c.latitude ? ParseStandardLatLong(in, 'N', 'S', 90)
                        : ParseStandardLatLong(in, 'E', 'W', 180);
    };
    if (c.error) {
        EXPECT_EQ(thrownBy(parse), c.error);
    } else {
        EXPECT_NO_THROW(parse());
        EXPECT_EQ(ll, c.value);
    }
}

// The minute fraction is multiplied by 6000 and truncated: "49:59.067" is 17640000 + 354000 + 402
// = 17994402, and ".009" gives 53 rather than 54. Degrees must stay below the limit, so 90 and 180
// themselves fail. A written minus makes the value negative independently of the hemisphere
// letter. A number too large for an int is reported as not found.
INSTANTIATE_TEST_SUITE_P(
    Standard, ParseLatLongTest,
    testing::Values(
        ok(Standard, true, "49:59.067 N", 17994402), ok(Standard, false, "011:38.317 E", 4189902),
        ok(Standard, true, "52:51:41 N", 52 * deg + 51 * min + 41 * sec),
        ok(Standard, false, "002:14:35 W", -(2 * deg + 14 * min + 35 * sec)),
        ok(Standard, true, "0:0.067 S", -402), ok(Standard, true, "0:0.009 N", 53),
        ok(Standard, true, "0:0.0001 N", 0), ok(Standard, true, "49:59.067 n", 17994402),
        ok(Standard, true, " 49 : 59 .067 N", 17994402),
        bad(Standard, true, "49:59. 067 N", "'Fraction of Minutes' not found"),
        ok(Standard, false, "011:38.317E", 4189902),  // letter right after the digits
        ok(Standard, true, "89:59:59 N", 89 * deg + 59 * min + 59 * sec),
        ok(Standard, false, "179:59:59 W", -(179 * deg + 59 * min + 59 * sec)),
        ok(Standard, true, "-1:00.000 N", -deg),  // a written minus is not a hemisphere
        bad(Standard, true, "90:00:00 N", "Degrees out of range (90)"),
        bad(Standard, false, "180:00.000 E", "Degrees out of range (180)"),
        bad(Standard, true, "-90:00:00 N", "Degrees out of range (-90)"),
        bad(Standard, true, "-2147483648:00:00 N", "Degrees out of range (-2147483648)"),
        bad(Standard, true, "99999999999:00:00 N", "'Degrees' not found"),
        bad(Standard, true, "N", "'Degrees' not found"),
        bad(Standard, true, "49 N", "Expected ':'"), bad(Standard, true, "49", "Expected ':'"),
        bad(Standard, true, "49:x", "'Minutes' not found"),
        bad(Standard, true, "49:60.0 N", "Minutes out of range (60)"),
        bad(Standard, true, "49:-1.000 N", "Minutes out of range (-1)"),
        bad(Standard, true, "49:-2147483648.000 N", "Minutes out of range (-2147483648)"),
        bad(Standard, true, "49:59 N", "Expected ':' or '.' after deg:min"),
        bad(Standard, true, "49:59", "Expected ':' or '.' after deg:min"),
        bad(Standard, true, "49:59:x N", "'Seconds' not found"),
        // Decimal seconds: hundredths are the unit, further digits are dropped.
        ok(Standard, true, "41:49:57.79 N", 41 * deg + 49 * min + 5779),
        ok(Standard, false, "021:43:25.8 E", 21 * deg + 43 * min + 2580),
        ok(Standard, false, "021:43:25.829 W", -(21 * deg + 43 * min + 2582)),
        ok(Standard, true, "0:0:0.01N", 1),
        bad(Standard, true, "49:59:59. N", "'Seconds' not found"),
        bad(Standard, true, "43:59:60.5 N", "Seconds out of range (60.5)"),
        bad(Standard, true, "43:60:33 N", "Minutes out of range (60)"),
        bad(Standard, true, "49:59:60 N", "Seconds out of range (60)"),
        bad(Standard, true, "49:59:-1 N", "Seconds out of range (-1)"),
        bad(Standard, true, "49:59. N", "'Fraction of Minutes' not found"),
        bad(Standard, true, "49:59.067 X", "Expecting 'N' or 'S'"),
        bad(Standard, true, "49:59.067", "Expecting 'N' or 'S'"),
        // The whole-second form at its edges: shortest text, blanks, lower case.
        ok(Standard, true, "30:58:01N", 30 * deg + 58 * min + 1 * sec),
        ok(Standard, false, "  095:00:09   w", -(95 * deg + 9 * sec)),
        bad(Standard, true, "52:51:41", "Expecting 'N' or 'S'"),
        bad(Standard, false, "180:00:00 E", "Degrees out of range (180)"),
        bad(Standard, true, "52:5x:41 N", "Expected ':' or '.' after deg:min")));

// TimNP puts the hemisphere letter first and then a single number whose last two digits are
// seconds, the two before them minutes, and the rest degrees: "N123" is 1 minute 23 seconds.
INSTANTIATE_TEST_SUITE_P(
    TimNP, ParseLatLongTest,
    testing::Values(ok(TimNP, true, "N495959", 49 * deg + 59 * min + 59 * sec),
                    ok(TimNP, true, "n495959", 49 * deg + 59 * min + 59 * sec),
                    ok(TimNP, true, " S 495959", -(49 * deg + 59 * min + 59 * sec)),
                    ok(TimNP, false, "E0113819", 11 * deg + 38 * min + 19 * sec),
                    ok(TimNP, false, "W1795959", -(179 * deg + 59 * min + 59 * sec)),
                    ok(TimNP, true, "N123", 1 * min + 23 * sec),
                    ok(TimNP, true, "N", 0),  // a missing number counts as 0
                    bad(TimNP, true, "N900000", "Degrees out of range (90)"),
                    bad(TimNP, false, "E1800000", "Degrees out of range (180)"),
                    bad(TimNP, true, "N99999999999999999999999",
                        "Degrees out of range (922337203685477)"),
                    bad(TimNP, true, "N-99999999999999999999999",
                        "Degrees out of range (-922337203685477)"),
                    bad(TimNP, true, "N-900000", "Degrees out of range (-90)"),
                    bad(TimNP, true, "N-100", "Minutes out of range (-1)"),
                    bad(TimNP, true, "N496000", "Minutes out of range (60)"),
                    bad(TimNP, true, "N495960", "Seconds out of range (60)"),
                    bad(TimNP, true, "495959", "Expecting 'N' or 'S'"),
                    bad(TimNP, false, "N0113819", "Expecting 'E' or 'W'")));

// StrePla has no hemisphere letter: the sign comes only from a minus, and the form must be D:M:S.
// Any enum value outside the three known formats throws its own message.
INSTANTIATE_TEST_SUITE_P(
    StrePla, ParseLatLongTest,
    testing::Values(ok(StrePla, false, "-2:14:35", -(2 * deg + 14 * min + 35 * sec)),
                    ok(StrePla, true, "52:51:41", 52 * deg + 51 * min + 41 * sec),
                    ok(StrePla, false, " 179 : 59 : 59", 179 * deg + 59 * min + 59 * sec),
                    ok(StrePla, false, "-0:14:35", -(14 * min + 35 * sec)),
                    bad(StrePla, true, "x", "'Degrees' not found"),
                    bad(StrePla, true, "90:00:00", "Degrees out of range (90)"),
                    bad(StrePla, true, "-90:00:00", "Degrees out of range (-90)"),
                    bad(StrePla, true, "-2147483648:00:00", "Degrees out of range (-2147483648)"),
                    bad(StrePla, true, "2 14", "Expecting ':'"),
                    bad(StrePla, true, "2:x:00", "'Minutes' not found"),
                    bad(StrePla, true, "2:60:00", "Minutes out of range (60)"),
                    bad(StrePla, true, "2:14", "Expecting ':'"),
                    bad(StrePla, true, "2:14:x", "'Seconds' not found"),
                    bad(StrePla, true, "2:14:60", "Seconds out of range (60)"),
                    bad(static_cast<LatLongParseFormatT>(3), true, "49:59.067 N",
                        "Unknown lat/long parsing format")));

// The cursor takes the most common forms on a shorter road than the stream reader; on
// texts made of the pieces of angles, good and bad, both must agree on the value, the
// message and what is left unread.
TEST(TextCursor, StandardAnglesReadAsFromAStream) {
    // The first ten pieces are numbers, both in range and out of range; the shaped rounds take
    // only these for the number slots (pick % 10).
    const std::vector<std::string> pieces = {"0",  "7",  "49", "059", "89", "90", "179", "180",
                                             "1234", "60", "99", ":",  ".",  " ",  "\t", "-",
                                             "+",  "N",  "s",  "E",  "W",  "x",  ",",  "067",
                                             "79", "5"};
    // Fixed seeds make any disagreement reproducible from the printed text.
    std::mt19937 rng(99);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(1, 9);
    int agreedOnValue = 0;
    for (int round = 0; round < 10000; ++round) {
        std::string text;
        // Mostly the shape of an angle, with a piece changed now and then.
        if (round % 2 == 0) {
            const char* shapes[] = {"D:M:S L", "D:M.F L", "D:M:S.F L", " D:M:SL", "D : M:S L"};
            for (const char* c = shapes[round / 2 % 5]; *c; ++c) {
                const char k = *c;
                // Every seventh shaped round gets a number where the hemisphere letter belongs, to
                // exercise the missing-letter path.
                if (k == 'D' || k == 'M' || k == 'S' || k == 'F' || (k == 'L' && round % 7 == 0))
                    text += pieces[pick(rng) % 10];  // a number, in range or not
                else if (k == 'L')
                    text += "NSEW"[round % 4];
                else
                    text += k;
            }
        } else {
            for (int i = length(rng); i > 0; --i) text += pieces[pick(rng)];
        }
        // Each text is read both as a latitude and as a longitude, since the letters and the
        // limits differ.
        for (bool latitude : {true, false}) {
            const char plus = latitude ? 'N' : 'E', minus = latitude ? 'S' : 'W';
            const int maxDegrees = latitude ? 90 : 180;
            std::istringstream is(text);
            NAVLatLongT fromStream = 0;
            const std::string streamError = thrownBy(
                [&] { ParseLatLong(is, fromStream, plus, minus, maxDegrees, Standard); });
            TextCursor in(text);
            NAVLatLongT fromCursor = 0;
            const std::string cursorError =
                thrownBy([&] { fromCursor = ParseStandardLatLong(in, plus, minus, maxDegrees); });
            // The error messages must match exactly, and the no-error marker must match too. On
            // success the value and the unread rest must also agree.
            ASSERT_EQ(cursorError, streamError) << "'" << text << "'";
            if (streamError == "(nothing thrown)") {
                ASSERT_EQ(fromCursor, fromStream) << "'" << text << "'";
                ASSERT_EQ(in.Rest(), rest(is)) << "'" << text << "'";
                ++agreedOnValue;
            }
        }
    }
    // Guards against a generator that yields too few valid angles to test the success path.
    EXPECT_GT(agreedOnValue, 600);  // enough good angles among them
}

TEST(TextCursor, SeparatorsSignsAndNumbers) {
    TextCursor in(std::string_view("  , x"));
    // TextCursor has its own overloads of the token readers with the same skipping and the same
    // messages.
    EXPECT_NO_THROW(EatCharacter(in, ',', false));
    EXPECT_NO_THROW(EatCharacter(in, ';', true));
    EXPECT_EQ(in.Rest(), "x");
    EXPECT_EQ(thrownBy([&] { EatCharacter(in, ',', false); }), "Expecting ','");
    TextCursor sign(std::string_view(" s"));
    EXPECT_EQ(LatLongSign(sign, 'N', 'S'), -1);
    TextCursor noSign(std::string_view(" X"));
    EXPECT_EQ(thrownBy([&] { LatLongSign(noSign, 'N', 'S'); }), "Expecting 'N' or 'S'");

    // What an input stream reads as a double, and where it stops.
    const struct {
        const char* text;
        bool found;
        double value;
        const char* rest;
    } numbers[] = {
        {" 12,3", true, 12, ",3"},     {"-4.5 x", true, -4.5, " x"}, {".5", true, 0.5, ""},
        {"+2", true, 2, ""},           {"1e3,", true, 1000, ","},    {"1e,", true, 1, "e,"},
        {"2.5E-1x", true, 0.25, "x"},  {",20", false, 0, ",20"},     {"x", false, 0, "x"},
        {"1e999", false, 0, ""},
    };
    for (const auto& n : numbers) {
        SCOPED_TRACE(n.text);
        TextCursor c{std::string_view(n.text)};
        double v = 0;
        EXPECT_EQ(ReadDouble(c, v), n.found);
        if (n.found) {
            EXPECT_DOUBLE_EQ(v, n.value);
        }
        EXPECT_EQ(c.Rest(), n.rest);
    }
}

TEST(ParseLatLong, ReplacesTheStreamFormatFlagsByDecimal) {
    std::istringstream is("10:00:00 N");
    is >> std::hex >> std::noskipws;
    NAVLatLongT ll = 0;
    // ParseLatLong sets the stream to decimal with blank skipping and leaves it that way: "10" is
    // read as ten, not as hex 16.
    ParseLatLong(is, ll, 'N', 'S', 90, Standard);
    EXPECT_EQ(ll, 10 * deg);
    EXPECT_EQ(is.flags(), std::ios::dec | std::ios::skipws);
}

TEST(LatLongText, PrintsTruncatedThousandthsOfAMinute) {
    struct Case {
        NAVLatLongT ll;
        bool latitude;
        const char* text;
    };
    // The thousandths are truncated: 5 units give .000 and 6 give .001, and 60 units give .010.
    // Degrees are zero-padded to two digits for latitudes and three for longitudes, and grow to
    // four digits at the integer extremes.
    const std::vector<Case> cases = {
        {17994402, true, "49:59.067 N"},   {4189902, false, "011:38.317 E"},
        {-807500, false, "002:14.583 W"},  {0, true, "00:00.000 N"},
        {-1, true, "00:00.000 S"},         {5, true, "00:00.000 N"},
        {6, true, "00:00.001 N"},          {-(89 * deg + 59 * min + 5999), true, "89:59.999 S"},
        {INT_MAX, false, "5965:13.941 E"}, {INT_MIN, false, "5965:13.941 W"},
        {-(179 * deg + 59 * min + 5999), false, "179:59.999 W"},
        {100 * deg + 6 * min + 60, false, "100:06.010 E"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.latitude ? LatLongText(c.ll, 'N', 'S', 90) : LatLongText(c.ll, 'E', 'W', 180),
                  c.text)
            << c.ll;
    }
}

// Printed text read back comes down to the thousandth of a minute below, or one unit
// less where the fraction times 6000 falls just short in floating point (.009 -> 53).
TEST(LatLongText, ReadsBackTruncatedToTheThousandthBelow) {
    // The loop covers the 6000 values of one minute. Each value must come back as its truncated
    // thousandth (v - v % 6), or one unit less.
    int lostOneMore = 0;
    for (NAVLatLongT v = 17994000; v < 17994000 + 6000; ++v) {
        std::istringstream is(LatLongText(v, 'N', 'S', 90));
        NAVLatLongT back = 0;
        ParseLatLong(is, back, 'N', 'S', 90, Standard);
        const NAVLatLongT thousandth = v - v % 6;
        ASSERT_TRUE(back == thousandth || back == thousandth - 1) << v << " -> " << back;
        if (back != thousandth) ++lostOneMore;
    }
    EXPECT_GT(lostOneMore, 0);
}

// Radii and widths as files write them take a short road to their text; every number
// must come out as a text stream writes it, on that road or not.
TEST(NumberText, WritesWhatATextStreamWrites) {
    auto streamed = [](double v) {
        std::ostringstream os;
        os << v;
        return os.str();
    };
    // The text is appended after a prefix, and the prefix is then cut off, which checks that
    // AppendNumberText appends instead of replacing.
    auto text = [](double v) {
        std::string out = "r=";
        AppendNumberText(out, v);
        return out.substr(2);
    };
    // These cover zero signs, the switch to exponent notation at either end, rounding at the sixth
    // significant digit, infinities and NaN.
    for (double v : {0.0, -0.0, 3.0, 4.7, 0.05, 0.5, 9999.99, 10000.0, 123456.0, 1234567.0,
                     0.001, 0.0001, 0.00001, 1e-300, 1e300, 4.321, -2.5, 2.675, 1.0 / 3, 1e15,
                     std::nextafter(4.7, 5.0), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(text(v), streamed(v)) << v;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> hundredths(-1200000, 1200000);
    std::uniform_real_distribution<double> anyValue(-20000, 20000);
    // Values with two and three decimal places, plus arbitrary doubles, all within the ranges
    // radii and widths take.
    for (int i = 0; i < 20000; ++i) {
        const double decimal = hundredths(rng) / 100.0;
        ASSERT_EQ(text(decimal), streamed(decimal)) << decimal;
        const double thousandths = hundredths(rng) / 1000.0;
        ASSERT_EQ(text(thousandths), streamed(thousandths)) << thousandths;
        const double any = anyValue(rng);
        ASSERT_EQ(text(any), streamed(any)) << any;
    }
}

// ---- IStringStream --------------------------------------------------------------

TEST(IStringStream, ReadsItsOwnCopyOfTheLine) {
    std::string line = "AB CD,EF";
    // IStringStream holds its own copy, so changing line afterwards does not alter what is read.
    IStringStream iss(line);
    line = "changed";
    EXPECT_EQ(GetString(iss, ","), "ABCD");
    EatCharacter(iss, ',', false);
    EXPECT_EQ(GetString(iss, ","), "EF");
}

// ---- Error report ------------------------------------------------------------------

namespace {

// Allocates with new and hands ownership to ErrorReport::Add.
ParseError* error(KindOfErrorT kind, int line = 1) {
    return new ParseError(kind, line, "bogus", "text");
}

}  // namespace

TEST(ErrorReport, EmptyReportSaysSo) {
    // 25 is the report's error limit.
    ErrorReport er(25);
    std::ostringstream os;
    os << er;
    EXPECT_EQ(os.str(), "No Syntax Errors or Warnings\n");
}

// Counts come first, and a nonzero serious count adds the incomplete marker. The errors then
// follow in the order they were added, each with its kind, message, line number and text.
TEST(ErrorReport, ReportListsCountsThenEachErrorWithItsLine) {
    ErrorReport er(25);
    er.Add(new ParseError(kErr_Warning, 3, "AH 2000ft", "Altitude unit assumed"));
    er.Add(new ParseError(kErr_Serious, 17, "DP 49:60.0 N 011:38.317 E", "'Minutes' out of range"));
    er.Add(new ParseError(kErr_Fatal, 40, "", "Unexpected end of file"));
    std::ostringstream os;
    os << er;
    EXPECT_EQ(os.str(),
              "Fatal Errors: 1\n"
              "Serious Errors: 1 (GENERATED OUTPUT IS INCOMPLETE!!)\n"
              "Warnings: 1\n"
              "Warning <Altitude unit assumed>\n"
              "  at line[3]: AH 2000ft\n"
              "Serious Error <'Minutes' out of range>\n"
              "  at line[17]: DP 49:60.0 N 011:38.317 E\n"
              "Fatal Error <Unexpected end of file>\n"
              "  at line[40]: \n");
}

TEST(ErrorReport, WarningsOnlyDoNotMarkTheOutputIncomplete) {
    ErrorReport er(25);
    // Add also takes a unique_ptr.
    er.Add(std::make_unique<ParseError>(kErr_Warning, 9, "AN X", "Name too long"));
    std::ostringstream os;
    os << er;
    EXPECT_EQ(os.str(),
              "Fatal Errors: 0\n"
              "Serious Errors: 0\n"
              "Warnings: 1\n"
              "Warning <Name too long>\n"
              "  at line[9]: AN X\n");
}

// Dropped and rejected errors are deleted by Add; the leak checker of the sanitizer
// build watches that.
TEST(ErrorReport, WarningIsKeptBelowTheLimitMinusOneAndDroppedAfter) {
    ErrorReport er(25);
    // Warnings are accepted only while the count is below limit - 1 (24). After 23 errors the
    // warning is kept and the count reaches 24. After 24 the warning is dropped and not counted.
    for (int i = 0; i < 23; ++i) er.Add(error(kErr_Serious));
    er.Add(error(kErr_Warning));
    EXPECT_EQ(er.totalErrorCnt, 24);
    EXPECT_EQ(er.warningCnt, 1);
    EXPECT_EQ(er.errorList.size(), 24u);

    ErrorReport full(25);
    for (int i = 0; i < 24; ++i) full.Add(error(kErr_Serious));
    full.Add(error(kErr_Warning));
    EXPECT_EQ(full.totalErrorCnt, 24);
    EXPECT_EQ(full.warningCnt, 0);
    EXPECT_EQ(full.errorList.size(), 24u);
}

TEST(ErrorReport, OverflowThrowsAndKeepsTheFirstErrors) {
    ErrorReport er(25);
    // Odd lines are serious (13 of them) and even lines fatal (12), which fills the list to the
    // limit of 25.
    for (int i = 1; i <= 25; ++i) er.Add(error(i % 2 ? kErr_Serious : kErr_Fatal, i));
    EXPECT_EQ(er.seriousErrorCnt, 13);
    EXPECT_EQ(er.fatalErrorCnt, 12);
    er.Add(error(kErr_Warning));  // dropped silently, even when full
    // The 26th serious error throws overflow_error. The list keeps the first 25 errors with
    // unchanged counts, and every further add throws again.
    try {
        er.Add(error(kErr_Serious, 26));
        FAIL() << "no overflow";
    } catch (const std::overflow_error& e) {
        EXPECT_STREQ(e.what(), "Too Many Errors !");
    }
    EXPECT_EQ(er.errorList.size(), 25u);
    EXPECT_EQ(er.errorList.back()->lineNumber, 25);
    EXPECT_EQ(er.seriousErrorCnt, 13);
    EXPECT_THROW(er.Add(error(kErr_Fatal)), std::overflow_error);
}
