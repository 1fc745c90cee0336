/*
 * Checks readNdbPoints, which turns NDB database text into waypoints plus notes. It is tried on a
 * hand-written file and on the text that FormatVersionLine, FormatHeader and FormatPoint produce
 * for one record. The result is also followed into writeCup and writeGpx. Problems that still let
 * the file be read become notes with line numbers. Files that cannot be read raise a
 * WaypointFileError carrying the line. Names read from code page 437 or Latin-1 bytes come back as
 * UTF-8.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ndbFormat.h"
#include "waypointFiles.h"

namespace waypoints {
namespace {

constexpr std::int32_t kDeg = 360000, kMin = 6000;

// Written by hand: the seconds form, a continued record, records that end early, PC
// text in code page 437 (as the programs write it) and in Latin-1 (as an editor may).
constexpr const char* kHandFile =
    "! Testgelaende, by hand\r\n"
    "V TORVEKNAV4\r\n"
    "H \"Testgel\x84nde S\x81"
    "d\", Timezone 1:00, Magvar 2.5, Home \"MUSTER\"\r\n"
    "P \"MUSTER\",48:07.123N,011:30.456E,504M,L,EDMU,\"Musterhausen \x94stlich\"\r\n"
    "P \"BERG\",47:00:01 S,010:00:59W,1654F\r\n"
    "! a comment between the parts of a continued record\r\n"
    "P \"SEE\",0:00.000N,000:00.000E,1M,AT,U,\\\r\n"
    "  \"  M\xFChlsee \xC4  \"\r\n"
    "P \"  X  \",12:34:56N,099:45:30W,U,LF\r\n";

TEST(NdbPointsTest, ReadsPointsOfAHandWrittenFile) {
    const WaypointFile file = readNdbPoints(kHandFile);
    ASSERT_EQ(file.points.size(), 4u);
    // BERG has no description, so its code is also its name, and 1654F becomes 504 m. 47:00:01 S
    // is in degrees, minutes and seconds. SEE's description is read across the continued line with
    // the comment between and is trimmed. X has no height because its elevation is U.
    const struct {
        const char* code;
        const char* name;
        std::int32_t lat, lon;
        long metres;  // 0: no elevation
        bool landable;
        const char* icao;
    } expected[] = {
        {"MUSTER", "Musterhausen \xC3\xB6stlich", 48 * kDeg + 7123 * 6, 11 * kDeg + 30456 * 6, 504,
         true, "EDMU"},
        {"BERG", "BERG", -(47 * kDeg + 100), -(10 * kDeg + 5900), 504, false, ""},
        {"SEE", "M\xC3\xBChlsee \xC3\xA4", 0, 0, 1, false, ""},
        {"X", "X", 12 * kDeg + 34 * kMin + 5600, -(99 * kDeg + 45 * kMin + 3000), 0, true, ""},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const Waypoint& w = file.points[i];
        const auto& e = expected[i];
        EXPECT_EQ(w.code, e.code) << i;
        EXPECT_EQ(w.name, e.name) << i;
        EXPECT_EQ(w.latitudeLLS, e.lat) << i;
        EXPECT_EQ(w.longitudeLLS, e.lon) << i;
        EXPECT_EQ(w.elevation.has_value(), e.metres != 0) << i;
        if (w.elevation) {
            EXPECT_EQ(w.elevation->value, e.metres) << i;
            EXPECT_FALSE(w.elevation->feet) << i;
        }
        EXPECT_EQ(w.landable, e.landable) << i;
        // For these four points the style follows only the landable flag: landable gives a grass
        // airfield, anything else a waypoint.
        EXPECT_EQ(w.style, e.landable ? Style::kGrassAirfield : Style::kWaypoint) << i;
        EXPECT_EQ(w.icao, e.icao) << i;
        EXPECT_TRUE(w.description.empty()) << i;
    }
    // One note carries the header description in UTF-8, and one names the home point.
    EXPECT_EQ(file.notes, (std::vector<std::string>{"NDB file: Testgel\xC3\xA4nde S\xC3\xBC"
                                                    "d",
                                                    "home point: MUSTER"}));
}

// The file as the link program writes the instrument's points: the records' own text,
// boxed comments and continued lines included, reads back to the records' values.
TEST(NdbPointsTest, ReadsTheTextTheProgramsWriteForRecords) {
    NAVdbHeader header;
    header.Init();
    std::memcpy(header.longDescription, "Update", 6);
    NAVdbPoint pt;
    pt.Init();
    std::memcpy(pt.shortName, "SAENTIS", 7);
    std::memcpy(pt.longDescription,
                "S\xC0"
                "ntis \xBB"
                "ber \xC1"
                "sa",
                15);
    // 59999 * 6 units are 59.999 minutes, the last thousandth before the next degree; the
    // longitude lies at the eastern end of the range.
    pt.latitudeLLS = -(45 * kDeg + 59999 * 6);
    pt.longitudeLLS = 179 * kDeg + 59999 * 6;
    pt.elevationMeters = -12;
    pt.attributeFlags = NAVdbPoint::kAttrL | NAVdbPoint::kAttrS;
    std::memcpy(pt.ICAO, "LSZX", 4);
    // The three Format calls reuse one buffer, and each call's text is appended before the next
    // call overwrites it.
    char text[kNdbTextBufferSize];
    FormatVersionLine(text, sizeof text);
    std::string file = text;
    FormatHeader(header, text, sizeof text);
    file += text;
    FormatPoint(pt, text, sizeof text);
    file += text;

    const WaypointFile read = readNdbPoints(file);
    ASSERT_EQ(read.points.size(), 1u);
    const Waypoint& w = read.points[0];
    EXPECT_EQ(w.code, "SAENTIS");
    EXPECT_EQ(w.name,
              "S\xC3\xA4ntis \xC3\xBC"
              "ber \xC3\xA5sa");
    EXPECT_EQ(w.latitudeLLS, pt.latitudeLLS);
    EXPECT_EQ(w.longitudeLLS, pt.longitudeLLS);
    ASSERT_TRUE(w.elevation.has_value());
    EXPECT_EQ(w.elevation->value, -12);
    EXPECT_TRUE(w.landable);
    EXPECT_EQ(w.icao, "LSZX");
    EXPECT_EQ(read.notes, std::vector<std::string>{"NDB file: Update"});
}

// NDB text to CUP and GPX: the files a pilot opens the instrument's points in.
TEST(NdbPointsTest, NdbTextBecomesCupAndGpxText) {
    const WaypointFile file = readNdbPoints(kHandFile);
    // One second is 0.01667 minute, so 47:00:01 S is written 4700.017S, and 59 seconds of
    // longitude give 01000.983W. BERG's feet come out as 504.0m. Landable points get style 2,
    // others 1. The ICAO code goes into desc, and a missing height leaves its field empty.
    EXPECT_EQ(writeCup(file.points),
              "name,code,country,lat,lon,elev,style,rwdir,rwlen,rwwidth,freq,desc\r\n"
              "\"Musterhausen \xC3\xB6stlich\",\"MUSTER\",,4807.123N,01130.456E,504.0m,2,,,,,"
              "\"ICAO EDMU\"\r\n"
              "\"BERG\",\"BERG\",,4700.017S,01000.983W,504.0m,1,,,,,\"\"\r\n"
              "\"M\xC3\xBChlsee \xC3\xA4\",\"SEE\",,0000.000N,00000.000E,1.0m,1,,,,,\"\"\r\n"
              "\"X\",\"X\",,1234.933N,09945.500W,,2,,,,,\"\"\r\n");
    // Heights read from NDB text are in metres, so BERG prints as 504 here, not as the 504.139 a
    // feet height gives.
    const std::string gpx = writeGpx(file.points);
    EXPECT_NE(gpx.find("  <wpt lat=\"48.1187167\" lon=\"11.5076000\">\n"
                       "    <ele>504</ele>\n"
                       "    <name>Musterhausen \xC3\xB6stlich</name>\n"
                       "    <cmt>MUSTER</cmt>\n"
                       "    <sym>Airport</sym>\n"
                       "    <type>Grass airfield</type>\n"
                       "  </wpt>\n"
                       "  <wpt lat=\"-47.0002778\" lon=\"-10.0163889\">\n"
                       "    <ele>504</ele>\n"
                       "    <name>BERG</name>\n"
                       "    <sym>Waypoint</sym>\n"
                       "    <type>Waypoint</type>\n"
                       "  </wpt>\n"),
              std::string::npos)
        << gpx;
}

TEST(NdbPointsTest, ErrorsThatAreNotFatalBecomeNotes) {
    // The T record, the 0x01 byte in a description and the second point named A each produce a
    // note with its line, and both points are still read. The ~ is kept, while 0x01 becomes a dot.
    const WaypointFile file = readNdbPoints(
        "V TORVEKNAV4\n"
        "H \"\", Timezone U, Magvar U, Home U\n"
        "T something\n"
        "P \"A\",1:00.000N,1:00.000E,U,A,,\"x~\x01y\"\n"
        "P \"A\",2:00.000N,2:00.000E\n");
    ASSERT_EQ(file.points.size(), 2u);
    ASSERT_EQ(file.notes.size(), 3u);
    EXPECT_EQ(file.notes[0],
              "line 3: T and L records are ignored by this version of PTCHK: T something");
    EXPECT_EQ(file.notes[1].rfind("line 4: Character '", 0), 0u) << file.notes[1];
    EXPECT_EQ(file.notes[2].rfind("line 5: Duplicate point name 'A      '", 0), 0u)
        << file.notes[2];
    EXPECT_EQ(file.points[0].name, "x~.y");
}

TEST(NdbPointsTest, AFileThatIsNoNdbFileOrHasFatalErrorsIsRefused) {
    const struct {
        const char* text;
        const char* message;
        std::size_t line;
    } cases[] = {
        {"", "not an NDB file: End of file before version record", 0},
        {"! only a comment\n", "not an NDB file: End of file before version record", 0},
        {"name,code,country,lat,lon,elev,style\n\"A\",\"A\",,4807.123N,01130.456E,5m,1\n",
         "not an NDB file: Invalid version record", 0},
        {"V TORVEKNAV3\nH \"\", Timezone U, Magvar U, Home U\n",
         "the NDB file has errors (ptchk32 lists them): Incorrect file version, "
         "required version is TORVEKNAV4",
         1},
        {"V TORVEKNAV4\nH \"\", Timezone U, Magvar U, Home U\nP \"A\",91:00.000N,1:00.000E\n",
         "the NDB file has errors (ptchk32 lists them): 'Degrees' out of range", 3},
        {"V TORVEKNAV4\nH \"\", Timezone U, Magvar U, Home U\nP \"A\",1:00.000N,1:00.000E,"
         "12X,L\n",
         "the NDB file has errors (ptchk32 lists them): Elevation must be Feet or Meters", 3},
        {"V TORVEKNAV4\nH \"\", Timezone U, Magvar U, Home U\nP \"A\",1:00.000N,1:00.000E\n"
         "A 1,2,3,\n",
         "the NDB file has errors (ptchk32 lists them): Map data fails error-check", 5},
    };
    for (const auto& c : cases) {
        try {
            readNdbPoints(c.text);
            // Reaching this line means no exception was raised, and the case fails.
            ADD_FAILURE() << "no error for: " << c.text;
        } catch (const WaypointFileError& e) {
            // Only the start of the message is compared, since the parser may add more text after
            // it.
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
            EXPECT_EQ(e.line(), c.line) << e.what();
        }
    }
}

}  // namespace
}  // namespace waypoints
