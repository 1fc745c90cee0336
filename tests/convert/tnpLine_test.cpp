// The TNP line reader, the altitude text and the TYPE keywords.
#include <gtest/gtest.h>

#include <sstream>

#include "tnpReader.h"

namespace {

// One raw line of input and what AirLine is expected to leave in its command, body and inputLine
// fields once it has read that line.
struct LineCase {
    std::string text;
    // The keyword is upper-cased and ends at the first '=' or blank, so "WIDTH==5" gives WIDTH,
    // "=5" gives an empty keyword, and the hyphen in "Anti-Clockwise" is kept.
    const char* command;
    // Only the first '=' separates the keyword from the body, so "WIDTH==5" keeps "=5". The body
    // keeps its case, loses any "# ..." remark and is trimmed, so "TOPS =   " gives an empty body.
    const char* body;
    // inputLine keeps the remark but is trimmed at both ends and has inner tabs and control bytes
    // turned into spaces. For example, "\tPOINT\tN495959 E0113819\r" becomes "POINT N495959
    // E0113819".
    const char* inputLine;
};

TEST(AirLine, SplitsCommandAndBody) {
    // The NUL case passes its length, 9, so the zero byte stays inside the string. The \x10 case
    // is split into two literals because "\x10B" would be read as the single hex escape 0x10B.
    const LineCase cases[] = {
        {"TITLE = Lake Zone # club area", "TITLE", "Lake Zone", "TITLE = Lake Zone # club area"},
        {"  title=Lake", "TITLE", "Lake", "title=Lake"},
        {"\tPOINT\tN495959 E0113819\r", "POINT", "N495959 E0113819", "POINT N495959 E0113819"},
        {"CLOCKWISE RADIUS=1 CENTRE=N1 E1", "CLOCKWISE", "RADIUS=1 CENTRE=N1 E1",
         "CLOCKWISE RADIUS=1 CENTRE=N1 E1"},
        {"BASE", "BASE", "", "BASE"},
        {"TOPS =   ", "TOPS", "", "TOPS ="},
        {"WIDTH==5", "WIDTH", "=5", "WIDTH==5"},
        {"=5", "", "5", "=5"},
        {"Anti-Clockwise RADIUS", "ANTI-CLOCKWISE", "RADIUS", "Anti-Clockwise RADIUS"},
        {std::string("TITLE=A\0B", 9), "TITLE", "A B", "TITLE=A B"},
        {"TITLE=A\x10"
         "B",
         "TITLE", "A B", "TITLE=A B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A line end is appended so that every case is a complete line.
        std::istringstream is(c.text + "\n");
        AirLine line(is);
        int lines = 0;
        // The counter is passed by reference and goes up once for each physical line read, from 0
        // to 1 here.
        line.ReadNextLine(lines);
        EXPECT_FALSE(line.eof);
        EXPECT_EQ(line.command, c.command);
        EXPECT_EQ(line.body, c.body);
        EXPECT_EQ(line.inputLine, c.inputLine);
        EXPECT_EQ(lines, 1);
    }
}

TEST(AirLine, SkipsCommentsAndBlankLinesCountsThemAndStopsAtEnd) {
    std::istringstream is("# header\n\n   \t\r\nTYPE=R\nEnd of file\nTITLE=after end\n");
    AirLine line(is);
    int lines = 0;
    line.ReadNextLine(lines);
    EXPECT_EQ(line.command, "TYPE");
    EXPECT_EQ(lines, 4);
    line.ReadNextLine(lines);
    EXPECT_EQ(line.command, "END");
    EXPECT_TRUE(line.eof);
    EXPECT_EQ(lines, 5);
}

// The first read still returns the last line although it has no line end. The second read finds
// nothing: it sets eof, clears inputLine, leaves command as it was and does not count a line.
TEST(AirLine, EndOfInputKeepsThePreviousCommand) {
    std::istringstream is("TOPS=FL95");  // no line end at the end of the file
    AirLine line(is);
    int lines = 0;
    line.ReadNextLine(lines);
    EXPECT_EQ(line.command, "TOPS");
    EXPECT_FALSE(line.eof);
    line.ReadNextLine(lines);
    EXPECT_TRUE(line.eof);
    EXPECT_EQ(line.command, "TOPS");
    EXPECT_EQ(line.inputLine, "");
    EXPECT_EQ(lines, 1);
}

// The 5006-character line is cut to kMaxTnpLineLength and flagged, and its remainder is discarded,
// so the next read starts cleanly at "TITLE=next". The last line is exactly the limit long, has no
// '=' or blank, and so becomes the whole command.
TEST(AirLine, AnOverlongLineIsOneLineMarkedTooLong) {
    const std::string longLine = "TITLE=" + std::string(5000, 'x');
    std::istringstream is(longLine + "\nTITLE=next\n" + std::string(kMaxTnpLineLength, 'y'));
    AirLine line(is);
    int lines = 0;
    line.ReadNextLine(lines);
    EXPECT_TRUE(line.tooLong);
    EXPECT_EQ(line.inputLine.size(), static_cast<size_t>(kMaxTnpLineLength));
    EXPECT_EQ(lines, 1);
    line.ReadNextLine(lines);
    EXPECT_FALSE(line.tooLong);
    EXPECT_EQ(line.body, "next");
    line.ReadNextLine(lines);  // exactly the limit is still a line
    EXPECT_FALSE(line.tooLong);
    EXPECT_EQ(line.command.size(), static_cast<size_t>(kMaxTnpLineLength));
    EXPECT_EQ(lines, 3);
}

// ---- Altitudes -----------------------------------------------------------------------

struct AltitudeCase {
    const char* text;
    MapAltitudeT::altUnitsT units;
    int altitude;
    // Expected from u.meters(): true only where the number is followed by m or M.
    bool meters;
};

TEST(TnpAltitude, ReadsTheUnitsAndTheNumber) {
    // MSL, AMSL, ASL and ALT all mean MSL, and AGL, ASFC and GND mean AGL. SFC, Surface and GND
    // alone give AGL 0. Both ft and F mean feet, and a "# ..." remark is ignored.
    const AltitudeCase cases[] = {
        {"3500ft MSL", MapAltitudeT::MSL, 3500, false},
        {"5000 AMSL", MapAltitudeT::MSL, 5000, false},
        {"ALT 2500 MSL", MapAltitudeT::MSL, 2500, false},
        {"2000 ASL", MapAltitudeT::MSL, 2000, false},
        {"FL95", MapAltitudeT::FL, 95, false},
        {"fl 245 # upper limit", MapAltitudeT::FL, 245, false},
        {"1000 m AGL", MapAltitudeT::AGL, 1000, true},
        {"1500F AGL", MapAltitudeT::AGL, 1500, false},
        {"500 ft ASFC", MapAltitudeT::AGL, 500, false},
        {"300M GND", MapAltitudeT::AGL, 300, true},
        {"+700 MSL", MapAltitudeT::MSL, 700, false},
        {"65535 MSL", MapAltitudeT::MSL, 65535, false},
        {"SFC", MapAltitudeT::AGL, 0, false},
        {"Surface", MapAltitudeT::AGL, 0, false},
        {"GND", MapAltitudeT::AGL, 0, false},
        {"UNLIMITED", MapAltitudeT::UNLIMITED, 0, false},
        {"FL UNL", MapAltitudeT::UNLIMITED, 0, false},
        {"NOTAM", MapAltitudeT::notSpecified, 0, false},
        {"", MapAltitudeT::notSpecified, 0, false},
        {"   * remark only", MapAltitudeT::notSpecified, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::istringstream is(c.text);
        // The value starts as FL 999 in meters, so every case must overwrite the units, the number
        // and the meter flag, including "SFC", which has to come back as 0 in feet.
        MapAltitudeT alt(MapAltitudeT::FL, 999, true);
        is >> alt;
        EXPECT_EQ(alt.altUnits, c.units);
        EXPECT_EQ(alt.altitude, c.altitude);
        EXPECT_EQ(alt.u.meters(), c.meters);
    }
}

// Returns the message thrown by operator>>, whether it is thrown as a const char* or as a
// std::string, or "(no error)" when reading succeeds.
std::string altitudeError(const char* text) {
    std::istringstream is(text);
    MapAltitudeT alt;
    try {
        is >> alt;
    } catch (const char* e) {
        return e;
    } catch (const std::string& e) {
        return e;
    }
    return "(no error)";
}

TEST(TnpAltitude, TextsItCannotReadAreErrors) {
    // A bare number without a reference is rejected. Trailing text is echoed re-spaced and
    // upper-cased ("5000  XYZ"). A number outside 0 to 65535 is echoed as written, even when it is
    // too large for any integer type.
    EXPECT_EQ(altitudeError("5000"), "Altitude must be qualified by AGL or ALT/MSL");
    EXPECT_EQ(altitudeError("5000 MSL xyz"),
              "Extraneous characters found in altitude string: 5000  XYZ");
    EXPECT_EQ(altitudeError("MSL"), "No altitude number found");
    EXPECT_EQ(altitudeError("FL"), "No altitude number found");
    EXPECT_EQ(altitudeError("70000 MSL"), "Altitude number out of range (0 to 65535): 70000");
    EXPECT_EQ(altitudeError("-500 MSL"), "Altitude number out of range (0 to 65535): -500");
    EXPECT_EQ(altitudeError("99999999999999999999 MSL"),
              "Altitude number out of range (0 to 65535): 99999999999999999999");
}

// ---- TYPE keywords -------------------------------------------------------------------

TEST(TnpAirspaceType, KeywordsInTableOrder) {
    const struct {
        const char* body;
        AirspaceTypeT type;
    } cases[] = {
        {"A", AWY_segment},
        {"AIRWAYS", AWY_segment},
        {"R", R_restricted},
        {"D", Q_danger},
        {"ALERT", Q_danger},
        {"P", P_prohibited},
        {"MATZ", MOA},
        {"MOA", MOA},
        {"TMZ", UnknownAirspace},
        {"B", Border},
        {"BORDER", Border},
        {"CLASS B", Class_B},
        {"CLASS C", Class_C},
        {"CLASS D", Class_D},
        {"CLASS E2", Class_E},
        {"CLASS A", UnknownAirspace},
        {"CYR", UnknownAirspace},
        {"TRAINING ZONE", UnknownAirspace},
        {"CTR", CTR_CTR},
        {"C", CTR_CTR},
        {"CLASS  B", CTR_CTR},
        {"X", BadKeyword},
        {"", BadKeyword},
        {"RESTRICTED AREA", BadKeyword},
    };
    // Matching is by the whole body text: "RESTRICTED AREA" is a bad keyword though "R" is
    // restricted, and "CLASS  B" with two spaces misses Class_B and comes out as CTR_CTR.
    for (const auto& c : cases) EXPECT_EQ(TnpAirspaceType(c.body), c.type) << c.body;
}

}  // namespace
