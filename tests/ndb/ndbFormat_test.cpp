/*
 * Tests the text writers for NDB files: the version line, and header and point records each
 * preceded by a comment box, including unknown values and a buffer that is too small. Header and
 * Point run a formatter into a fixed buffer and check that the count it returns equals the length
 * of the string it wrote. The round-trip test parses a text, writes it back with the same
 * formatters, parses the result again, and requires the header bytes and the record buffers to be
 * identical.
 */
#include "ndbFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ndbParse.h"
#include "ndbTestText.h"

namespace {

std::string Header(const NAVdbHeader_v1& h) {
    char buf[kNdbTextBufferSize];
    const int n = FormatHeader(h, buf, sizeof buf);
    // The return value counts the characters written, without the terminator.
    EXPECT_EQ(n, int(std::strlen(buf)));
    return buf;
}

std::string Point(const NAVdbPoint& p) {
    char buf[kNdbTextBufferSize];
    const int n = FormatPoint(p, buf, sizeof buf);
    EXPECT_EQ(n, int(std::strlen(buf)));
    return buf;
}

// Record fields are fixed width, blank-padded and not null-terminated, so the field is filled with
// spaces before the text is copied into its start.
void SetText(char* field, std::size_t width, const char* text) {
    std::memset(field, ' ', width);
    std::memcpy(field, text, std::strlen(text));
}

const std::string kBlank80(80, ' ');

TEST(FormatVersionLine, TheVersionRecord) {
    char buf[32];
    EXPECT_EQ(FormatVersionLine(buf, sizeof buf), 13);
    EXPECT_STREQ(buf, "V TORVEKNAV4\n");
}

TEST(FormatHeader, BoxAndRecord) {
    NAVdbHeader h;
    h.Init();
    // The 80-character description is split into 16-character rows of the box and written in full
    // in the record. A stored byte \xBA comes out as \x94 in both places.
    SetText(h.longDescription, 80, "Uvalde area, south Texas: gliders \xBA and more");
    h.setTimezoneIsUnknown(false);
    h.timezoneOffsetMinutes = -330;
    h.setVariationIsUnknown(false);
    h.magVarDegTenths = 125;
    h.setHomeIsUnknown(false);
    SetText(h.homeName, 7, "UVALDE");
    // The record line quotes all 80 characters, trailing blanks included.
    const std::string pc = "Uvalde area, south Texas: gliders \x94 and more" + std::string(36, ' ');
    EXPECT_EQ(Header(h),
              "!  + - - - -- - - - +\n"
              "!  |Uvalde area, sou|\n"
              "!  |th Texas: glider|\n"
              "!  |s \x94 and more    |\n"
              "!  |                |\n"
              "!  |                |\n"
              "!  +================+\n"
              "!\n"
              "H \"" +
                  pc +
                  "\", \\\n"
                  "  Timezone -5:30, Magvar 12.5, Home \"UVALDE \"\n");
}

TEST(FormatHeader, UnknownValuesAndSmallOffsets) {
    NAVdbHeader h;
    h.Init();
    auto lastLine = [&] {
        const std::string text = Header(h);
        return text.substr(text.rfind("\n  ") + 1);
    };
    // With every value unknown, each field is written as U, and the line still ends with a comma
    // and a space.
    EXPECT_EQ(lastLine(), "  Timezone U, Magvar U, Home U, \n");
    h.setTimezoneIsUnknown(false);
    h.timezoneOffsetMinutes = -30;
    h.setVariationIsUnknown(false);
    h.magVarDegTenths = -5;
    EXPECT_EQ(lastLine(), "  Timezone -0:30, Magvar -0.5, Home U, \n");
    h.timezoneOffsetMinutes = 60;
    h.magVarDegTenths = 3;
    // Hours are not padded but minutes always take two digits, and an unsigned variation gets a
    // blank in place of the sign.
    EXPECT_EQ(lastLine(), "  Timezone 1:00, Magvar  0.3, Home U, \n");
}

TEST(FormatPoint, BoxAndRecord) {
    NAVdbPoint p;
    p.Init();
    SetText(p.shortName, 7, "KERV");
    SetText(p.longDescription, 80, "Kerrville");
    p.latitudeLLS = 30 * 360000 + 12 * 6000 + 2070;  // 30:12.345N
    p.longitudeLLS = -(99 * 360000 + 5 * 6000 + 5);  // 099:05.000W: units cut off
    p.elevationMeters = 492;
    p.attributeFlags = NAVdbPoint::kAttrM | NAVdbPoint::kAttrL | NAVdbPoint::kAttrA;
    std::memcpy(p.ICAO, "KERV", 4);
    // Degrees are written without leading zeros and minutes always with three decimals. Attributes
    // come out in the order A, L, M, and the ICAO code is right-aligned in five columns.
    EXPECT_EQ(Point(p),
              "!  | - - - -- - - - |\n"
              "!  |Kerrville       |\n"
              "!  |                |\n"
              "!  |                |\n"
              "!  |                |\n"
              "!  |                |\n"
              "!  +================+\n"
              "P \"KERV   \",30:12.345N,99:05.000W,492M,ALM, KERV, \\\n"
              "  \"" +
                  std::string("Kerrville") + std::string(71, ' ') + "\"\n");

    p.SetElevationUnknown();
    p.attributeFlags = 0;
    std::memset(p.ICAO, 0, 5);
    // -1 unit is less than a thousandth of a minute, so it prints as 0:00.000 but keeps the S of a
    // negative value.
    p.latitudeLLS = -1;
    const std::string text = Point(p);
    EXPECT_NE(text.find("P \"KERV   \",0:00.000S,99:05.000W,U,,     , \\\n"), std::string::npos)
        << text;
}

TEST(FormatPoint, CutShortInASmallBuffer) {
    NAVdbPoint p;
    p.Init();
    char buf[30];
    const int needed = FormatPoint(p, buf, sizeof buf);
    // The return value is the length the full text needs, while the text itself is cut to fit with
    // its terminator: 29 characters in a 30-byte buffer.
    EXPECT_GT(needed, 29);
    EXPECT_EQ(std::strlen(buf), 29u);
}

// NDB text -> records -> text -> records.
TEST(NdbRoundTrip, FormattedRecordsReadBackTheSame) {
    using namespace ndbtest;
    // Covers a south latitude, a longitude near 180, a negative and an unknown elevation, an empty
    // ICAO field, a comma inside a quoted description and the conversion of a description byte.
    const std::string text =
        kVersion + "H \"Round trip \x94 site\", Timezone -0:30, Magvar -3.5, Home \"HOME\"\n" +
        PointLine("HOME", "48:00.123N", "010:30.999E", "1M,LA,EDXY,\"Home field\"") +
        PointLine("TP1", "47:59.000S", "000:00.001W", "U,TSFM,,\"Turn, point\"") +
        PointLine("TP2", "0:00.000N", "179:59.999E", "-12M,M") +
        PointLine("TP3", "89:59.999N", "0:00.000E");
    std::vector<std::uint8_t> first(2000), second(2000);
    std::istringstream in1(text);
    ParseDBfile a(in1, "A", first.data(), first.size(), true);
    ASSERT_EQ(a.errorCount, 0) << a.errors[0].text;

    char buf[kNdbTextBufferSize];
    FormatVersionLine(buf, sizeof buf);
    std::string written = buf;
    FormatHeader(a.site, buf, sizeof buf);
    written += buf;
    for (int i = 0; i < a.site.pointCount; ++i) {
        FormatPoint(a.Points()[i], buf, sizeof buf);
        written += buf;
    }
    std::istringstream in2(written);
    ParseDBfile b(in2, "B", second.data(), second.size(), true);
    ASSERT_EQ(b.errorCount, 0) << b.errors[0].text;
    EXPECT_EQ(std::memcmp(&a.site, &b.site, sizeof a.site), 0);
    // The whole 2000-byte buffers are compared, so the point records and the unused space after
    // them must match byte for byte.
    EXPECT_EQ(first, second);
}

}  // namespace
