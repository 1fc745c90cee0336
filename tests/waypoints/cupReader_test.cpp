// CUP files: the forms and oddities of published files, written small, and the hostile
// files that must end in a clear error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "waypointFiles.h"

namespace waypoints {
namespace {

const char* const kHeader14 =
    "name,code,country,lat,lon,elev,style,rwdir,rwlen,rwwidth,freq,desc,userdata,pics\r\n";

// Reads a file that must hold one waypoint. A wrong count fails the test but lets it go on, and an
// empty list gives a default Waypoint, so front() is never called on an empty list.
Waypoint onlyPoint(const std::string& file) {
    const WaypointFile f = readCup(file);
    EXPECT_EQ(f.points.size(), 1u);
    return f.points.empty() ? Waypoint() : f.points.front();
}

// The message of the error the file ends in, "" when it reads.
std::string errorOf(const std::string& file, std::size_t* line = nullptr) {
    // readCup is called only for what it throws; its result is dropped.
    try {
        readCup(file);
    } catch (const WaypointFileError& e) {
        // The line is written only on an error, so a file that reads leaves the caller's start
        // value as it was.
        if (line) *line = e.line();
        return e.what();
    }
    return "";
}

TEST(CupReader, CoordinatesAreExactToTheUnit) {
    const struct {
        const char* lat;
        const char* lon;
        std::int32_t latitude, longitude;
    } cases[] = {
        // 48 x 360000 + 7.123 x 6000; a thousandth of a minute is 6 units.
        {"4807.123N", "01131.456E", 17322738, 4148736},
        {"4807.123S", "01131.456W", -17322738, -4148736},
        {"0000.000N", "00000.000E", 0, 0},
        {"9000.000S", "18000.000W", -32400000, -64800000},
        {"4807.123n", "01131.456e", 17322738, 4148736},
        // Other fraction lengths, to the nearest unit, halves up.
        {"4807.1N", "00000.0001E", 17322600, 1},
        {"4807.12345N", "00000.00008E", 17322741, 0},
        {"4807.00025N", "00000.00024E", 17322002, 1},
        {"4807N", "01131E", 17322000, 4146000},
        // One or (longitude) two digits of degrees.
        {"807.000N", "131.000E", 2922000, 546000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lat) + " " + c.lon);
        // Each pair goes into a headerless line whose columns are taken by position. 360000 units
        // make a degree and 6000 a minute: 4807.123N is 48 x 360000 + 42738 = 17322738.
        // 4807.00025N gives 42001.5 units of minutes, which round up to 17322002. 00000.00008E
        // gives 0.48 units, which round down to 0.
        const Waypoint p =
            onlyPoint(std::string("\"P\",P,DE,") + c.lat + "," + c.lon + ",100m,1,,,,\r\n");
        EXPECT_EQ(p.latitudeLLS, c.latitude);
        EXPECT_EQ(p.longitudeLLS, c.longitude);
    }
}

TEST(CupReader, ACoordinateWithoutItsDecimalPointIsReadWithANote) {
    // As in a published file: "00956700E" for 00956.700E.
    const WaypointFile f = readCup(std::string(kHeader14) +
                                   "A,A,DE,4831.567N,00956.700E,1m,1,,,,,,,\r\n"
                                   "B,B,DE,4831567N,00956700E,1m,1,,,,,,,\r\n"
                                   "C,C,DE,4831.567N,00956700W,1m,1,,,,,,,\r\n");
    ASSERT_EQ(f.points.size(), 3u);
    EXPECT_EQ(f.points[1].latitudeLLS, f.points[0].latitudeLLS);
    EXPECT_EQ(f.points[1].longitudeLLS, f.points[0].longitudeLLS);
    EXPECT_EQ(f.points[2].longitudeLLS, -f.points[0].longitudeLLS);
    EXPECT_EQ(f.notes, std::vector<std::string>{
                           "line 3: the latitude \"4831567N\" has no decimal point: read as "
                           "4831.567N (3 such coordinates in all)"});
}

TEST(CupReader, BadCoordinatesNameTheLineAndTheText) {
    const struct {
        const char* lat;
        const char* lon;
        const char* message;
    } cases[] = {
        {"4807.5X", "01131.456E",
         "line 2: the latitude \"4807.5X\" is not a CUP latitude (DDMM.mmmN)"},
        {"4807.123E", "01131.456E",
         "line 2: the latitude \"4807.123E\" is not a CUP latitude (DDMM.mmmN)"},
        {"4807.123N", "01131.456N",
         "line 2: the longitude \"01131.456N\" is not a CUP longitude (DDDMM.mmmE)"},
        {"4860.000N", "01131.456E",
         "line 2: the latitude \"4860.000N\" is not a CUP latitude (DDMM.mmmN)"},
        {"48.07.1N", "01131.456E",
         "line 2: the latitude \"48.07.1N\" is not a CUP latitude (DDMM.mmmN)"},
        {"", "01131.456E", "line 2: the latitude \"\" is not a CUP latitude (DDMM.mmmN)"},
        {"-4807.123N", "01131.456E",
         "line 2: the latitude \"-4807.123N\" is not a CUP latitude (DDMM.mmmN)"},
        {"9000.001N", "01131.456E", "line 2: the latitude \"9000.001N\" is beyond 90 degrees"},
        {"9000.00001N", "01131.456E", "line 2: the latitude \"9000.00001N\" is beyond 90 degrees"},
        {"4807.123N", "18000.001W", "line 2: the longitude \"18000.001W\" is beyond 180 degrees"},
        {"4807.123N", "99959.999E", "line 2: the longitude \"99959.999E\" is beyond 180 degrees"},
    };
    for (const auto& c : cases) {
        std::size_t line = 0;
        EXPECT_EQ(errorOf(std::string("name,code,country,lat,lon,elev,style\n\"P\",P,DE,") + c.lat +
                              "," + c.lon + ",100m,1\n",
                          &line),
                  c.message);
        EXPECT_EQ(line, 2u) << c.message;
    }
}

TEST(CupReader, TakesTheColumnsFromTheHeaderOrTheElevenFieldOrder) {
    const Waypoint expected = [] {
        Waypoint p;
        p.name = "Hotzenwald, Startplatz";
        p.code = "HOT";
        p.country = "DE";
        // 4738.033N is 38033 thousandths of a minute at 6 units each, 228198, plus 47 x 360000 =
        // 16920000. The longitude is built the same way from 00756.233E.
        p.latitudeLLS = 47 * 360000 + 38033 * 6;
        p.longitudeLLS = 7 * 360000 + 56233 * 6;
        p.elevation = Elevation{873.0, false};
        p.style = Style::kGlidingAirfield;
        p.landable = true;
        p.runwayDirection = "108";
        p.runwayLength = "670.0m";
        p.frequency = "125.815";
        p.description = "Start \"Ost\", 130.340";
        return p;
    }();
    // These are six spellings of one point. Without a header, the field count alone tells the
    // 11-field order from the 14-field one. With a header, the column names decide, in any order
    // or case. The 14-field line carries an rwwidth of 30m, which must not shift freq or desc.
    const char* const files[] = {
        // The 11 fields with no header line.
        "\"Hotzenwald, Startplatz\",HOT,DE,4738.033N,00756.233E,873.0m,4,108,670.0m,125.815,"
        "\"Start \"\"Ost\"\", 130.340\"\r\n",
        // The 14 fields with no header line.
        "\"Hotzenwald, Startplatz\",HOT,DE,4738.033N,00756.233E,873.0m,4,108,670.0m,30m,"
        "125.815,\"Start \"\"Ost\"\", 130.340\",,\r\n",
        // 12 fields: rwwidth after rwlen.
        "name,code,country,lat,lon,elev,style,rwdir,rwlen,rwwidth,freq,desc\r\n"
        "\"Hotzenwald, Startplatz\",\"HOT\",DE,4738.033N,00756.233E,873.0m,4,108,670.0m,,"
        "125.815,\"Start \"\"Ost\"\", 130.340\"\r\n",
        // 13 fields: userdata and pics, no rwwidth.
        "name,code,country,lat,lon,elev,style,rwdir,rwlen,freq,desc,userdata,pics\r\n"
        "\"Hotzenwald, Startplatz\",HOT,DE,4738.033N,00756.233E,873.0m,4,108,670.0m,125.815,"
        "\"Start \"\"Ost\"\", 130.340\",,\r\n",
        // Columns in another order, names in another case, SeeYou's old long names.
        "Code,Title,Latitude,Longitude,Country,Elevation,Style,Frequency,Direction,Length,"
        "Description\r\n"
        "HOT,\"Hotzenwald, Startplatz\",4738.033N,00756.233E,DE,873.0m,4,125.815,108,670.0m,"
        "\"Start \"\"Ost\"\", 130.340\"\r\n",
        // Blanks around fields, quoted or not.
        " \"Hotzenwald, Startplatz\" , HOT ,DE, 4738.033N ,00756.233E,873.0m, 4 , 108,670.0m,"
        " \"125.815 \",  \"Start \"\"Ost\"\", 130.340\"  \r\n",
    };
    for (const char* file : files) {
        SCOPED_TRACE(file);
        // Every form must give the same fields. A doubled quote inside a quoted text is read as
        // one quote. Blanks around a field are dropped, even the one inside the quotes of "125.815
        // ". No form fills icao.
        const Waypoint p = onlyPoint(file);
        EXPECT_EQ(p.name, expected.name);
        EXPECT_EQ(p.code, expected.code);
        EXPECT_EQ(p.country, expected.country);
        EXPECT_EQ(p.latitudeLLS, expected.latitudeLLS);
        EXPECT_EQ(p.longitudeLLS, expected.longitudeLLS);
        ASSERT_TRUE(p.elevation.has_value());
        EXPECT_EQ(p.elevation->value, 873.0);
        EXPECT_FALSE(p.elevation->feet);
        EXPECT_EQ(p.style, expected.style);
        EXPECT_TRUE(p.landable);
        EXPECT_EQ(p.runwayDirection, expected.runwayDirection);
        EXPECT_EQ(p.runwayLength, expected.runwayLength);
        EXPECT_EQ(p.frequency, expected.frequency);
        EXPECT_EQ(p.description, expected.description);
        EXPECT_EQ(p.icao, "");
    }
}

TEST(CupReader, KeepsTextsAsWritten) {
    // Unquoted names with apostrophes, a bare description with quotes inside, a blank
    // frequency, a width in the frequency column: text, for the program to judge.
    const WaypointFile f = readCup(
        std::string(kHeader14) +
        "Walter's Camp 911 u,CN98,US,3340.000N,11400.000W,94.2m,3,60,762.0m,,16m,"
        "veg up to 5ft; tires laid \"X\" on rwy; 1000' NORTH END,,\n"
        "\"Abbot's Bromley\",\"ABB\",UK,5248.780N,00154.594W,328ft,1,,,,  ,\"Reservoir, Turn "
        "Point\",,\n");
    ASSERT_EQ(f.points.size(), 2u);
    EXPECT_EQ(f.points[0].name, "Walter's Camp 911 u");
    EXPECT_EQ(f.points[0].frequency, "16m");
    EXPECT_EQ(f.points[0].description, "veg up to 5ft; tires laid \"X\" on rwy; 1000' NORTH END");
    EXPECT_EQ(f.points[1].name, "Abbot's Bromley");
    EXPECT_EQ(f.points[1].frequency, "");
    EXPECT_EQ(f.points[1].description, "Reservoir, Turn Point");
    // Neither oddity makes a note. The second point's blank frequency is trimmed to empty, and the
    // first point's unquoted description keeps its inner quotes and apostrophe.
    EXPECT_TRUE(f.notes.empty());
}

TEST(CupReader, ElevationsKeepTheirUnit) {
    const struct {
        const char* text;
        bool present;
        double value;
        bool feet;
    } cases[] = {
        {"504.0m", true, 504.0, false},  {"1654ft", true, 1654, true},
        {"1654FT", true, 1654, true},    {"372", true, 372, false},
        {"-38.7m", true, -38.7, false},  {"0.0m", true, 0, false},
        {"504.0 m", true, 504.0, false}, {"", false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Waypoint p = onlyPoint(std::string("A,A,DE,4807.123N,01131.456E,") + c.text + ",1\n");
        ASSERT_EQ(p.elevation.has_value(), c.present);
        if (!c.present) continue;
        EXPECT_EQ(p.elevation->value, c.value);
        EXPECT_EQ(p.elevation->feet, c.feet);
    }
    // Refused: no digits, a wrong unit, an exponent, a unit alone, a height too large, and two
    // points. Each message quotes the field as it was written.
    for (const char* bad : {"abc", "12x", "1e5m", "ft", "999999m", "5..0m"}) {
        EXPECT_EQ(errorOf(std::string("A,A,DE,4807.123N,01131.456E,") + bad + ",1\n"),
                  std::string("line 1: the elevation \"") + bad +
                      "\" is not a height (such as 504.0m or 1654ft)");
    }
}

TEST(CupReader, StylesOutsideTheFormatAreUnknownWithOneNote) {
    std::string file = "name,code,country,lat,lon,elev,style\n";
    for (const char* style : {"0", "1", "2", "3", "4", "5", "6", "21", "22", "", "x", "05", "99"})
        file += std::string("P,P,DE,4807.123N,01131.456E,1m,") + style + "\n";
    const WaypointFile f = readCup(file);
    // The styles 0 to 6 and 21 map to styles, and "05" is read as 5. An empty field is unknown
    // without counting as out of range. Only "22", "x" and "99" feed the note, which names the
    // first of them and counts 3.
    const Style expected[] = {Style::kUnknown,      Style::kWaypoint,        Style::kGrassAirfield,
                              Style::kOutlanding,   Style::kGlidingAirfield, Style::kPavedAirfield,
                              Style::kMountainPass, Style::kPgLandingZone,   Style::kUnknown,
                              Style::kUnknown,      Style::kUnknown,         Style::kPavedAirfield,
                              Style::kUnknown};
    ASSERT_EQ(f.points.size(), std::size(expected));
    for (std::size_t i = 0; i < f.points.size(); ++i) {
        EXPECT_EQ(f.points[i].style, expected[i]) << i;
        // landable is not read from the file here; it must agree with isLandingPlace for each
        // style.
        EXPECT_EQ(f.points[i].landable, isLandingPlace(expected[i])) << i;
    }
    EXPECT_EQ(f.notes,
              std::vector<std::string>{"line 10: the style \"22\" is not a CUP style (0 to "
                                       "21): read as unknown (3 such styles in all)"});
}

TEST(CupReader, LineEndsBlankLinesAndTheByteOrderMark) {
    const char* const files[] = {
        "name,code,country,lat,lon\r\nA,A,DE,4807.123N,01131.456E\r\n\r\nB,B,DE,4807.123N,01131."
        "456E\r\n",
        "name,code,country,lat,lon\nA,A,DE,4807.123N,01131.456E\n  \nB,B,DE,4807.123N,01131.456E",
        "name,code,country,lat,lon\rA,A,DE,4807.123N,01131.456E\r\rB,B,DE,4807.123N,01131.456E\r",
        "\xEF\xBB\xBFname,code,country,lat,lon\nA,A,DE,4807.123N,01131.456E\n\t\nB,B,DE,"
        "4807.123N,01131.456E\n\x1A",
    };
    for (const char* file : files) {
        SCOPED_TRACE(file);
        const WaypointFile f = readCup(file);
        ASSERT_EQ(f.points.size(), 2u);
        EXPECT_EQ(f.points[0].name, "A");
        EXPECT_EQ(f.points[0].line, 2u);
        EXPECT_EQ(f.points[1].name, "B");
        EXPECT_EQ(f.points[1].line, 4u);
        // B's longitude, 11 x 360000 + 31.456 x 6000 = 4148736, shows that the last field is whole
        // whatever ends the line.
        EXPECT_EQ(f.points[1].longitudeLLS, 4148736);
        EXPECT_TRUE(f.notes.empty());
    }
}

TEST(CupReader, TheTaskSectionEndsTheWaypointsWithOneNote) {
    const WaypointFile f = readCup(
        std::string(kHeader14) +
        "\"Krnov\",LKKR,CZ,5004.450N,01741.683E,374.0m,2,300,740.0m,100.0m,\"122.610\",,,\r\n"
        "-----Related Tasks-----\r\n"
        "\"160 km na NW\",\"???\",\"Krnov\",\"Krnov\",\"???\"\r\n"
        "ObsZone=0,Style=2,R1=500m,A1=180,Line=1\r\n"
        "Options,NoStart=12:00:00\r\n");
    ASSERT_EQ(f.points.size(), 1u);
    EXPECT_EQ(f.points[0].name, "Krnov");
    EXPECT_EQ(f.notes,
              std::vector<std::string>{"line 3: the task section from here on is not read"});
}

TEST(CupReader, Windows1252TextBecomesUtf8WithOneNote) {
    // 0xD6 Ö, 0xFC ü, 0xE4 ä; 0x80 is the euro sign, 0x96 an en dash.
    const WaypointFile f = readCup(
        "name,code,country,lat,lon,elev,style,rwdir,rwlen,freq,desc\r\n"
        "\"021_BAD W\xD6RISHOFEN\",021,DE,4803.000N,01036.000E,613.0m,4,80,1000.0m,123.350,"
        "\"Nur f\xFCr Mitglieder\"\r\n"
        "\"S\xE4gewerk\",022,DE,4803.000N,01036.000E,613.0m,1,,,,\"5 \x80 \x96 Landung\"\r\n");
    // The file is judged as a whole. Because its bytes are not valid UTF-8, every text is
    // converted, 0x80 and 0x96 included, and the one note carries no line number.
    ASSERT_EQ(f.points.size(), 2u);
    EXPECT_EQ(f.points[0].name, "021_BAD W\xC3\x96RISHOFEN");
    EXPECT_EQ(f.points[0].description, "Nur f\xC3\xBCr Mitglieder");
    EXPECT_EQ(f.points[1].name, "S\xC3\xA4gewerk");
    EXPECT_EQ(f.points[1].description, "5 \xE2\x82\xAC \xE2\x80\x93 Landung");
    EXPECT_EQ(f.notes, std::vector<std::string>{"the text is not UTF-8: read as Windows-1252"});

    // UTF-8 stays as it is, without a note.
    const WaypointFile utf8 =
        readCup("S\xC3\xA4gewerk,,DE,4803.000N,01036.000E,,1,,,,\"Elev. 4,300\xE2\x80\x99\"\n");
    ASSERT_EQ(utf8.points.size(), 1u);
    EXPECT_EQ(utf8.points[0].name, "S\xC3\xA4gewerk");
    EXPECT_EQ(utf8.points[0].description, "Elev. 4,300\xE2\x80\x99");
    EXPECT_TRUE(utf8.notes.empty());
}

TEST(CupReader, HostileFilesEndInAClearError) {
    // This is far above the 4096-byte limit the messages name, with a line end after it and
    // without one.
    const std::string longLine(10 * 1024 * 1024, 'x');
    const struct {
        const char* what;
        std::string file;
        const char* message;
        std::size_t line;
    } cases[] = {
        {"empty", "", "the file is empty", 0},
        {"blank lines only", "\r\n  \r\n", "the file is empty", 0},
        {"a header and nothing else", "name,code,country,lat,lon\r\n",
         "the file holds no waypoint line", 0},
        {"the task section and nothing else", "-----Related Tasks-----\r\n",
         "the file holds no waypoint line", 0},
        {"binary garbage",
         std::string("\x7F"
                     "ELF\x02\x01\x01\0\0\0",
                     10),
         "line 1: not a CUP file: it holds binary data (a NUL byte)", 1},
        {"control characters", "A,B\n" + std::string(200, '\x01'),
         "line 2: not a CUP file: it holds binary data (control characters)", 2},
        {"UTF-16", "\xFF\xFEn\0a\0", "not a CUP file: it is UTF-16 text; save it as UTF-8", 0},
        {"a 10 MB line", "name,code,country,lat,lon\n" + longLine + "\n",
         "line 2: longer than 4096 bytes, which no CUP waypoint line is", 2},
        {"a 10 MB line without line end", "A,A,DE,4807.123N,01131.456E\n" + longLine,
         "line 2: longer than 4096 bytes, which no CUP waypoint line is", 2},
        {"an unclosed quote",
         "name,code,country,lat,lon\nA,A,DE,4807.123N,01131.456E\n"
         "\"Oops,A,DE,4807.123N,01131.456E\nB,B,DE,4807.123N,01131.456E\n",
         "line 3: the quote that opens field 1 is not closed", 3},
        {"an unclosed quote after a doubled one", "A,A,DE,4807.123N,01131.456E,1m,1,,,,\"a \"\"b\n",
         "line 1: the quote that opens field 11 is not closed", 1},
        {"too few fields", "name,code,country,lat,lon\nA,A,DE\n",
         "line 2: only 3 fields: a waypoint line has a name, code, country, latitude and "
         "longitude at least",
         2},
        {"prose", "Hello pilots\n",
         "line 1: only 1 field: a waypoint line has a name, code, "
         "country, latitude and longitude at least",
         1},
        {"a header without names", "code,lat,lon\nA,4807.123N,01131.456E\n",
         "line 1: the header line has no \"name\" column", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // 99 is no expected line, so each case proves that the error set its line. The line is 0
        // where the error belongs to the whole file, as for the empty, no-waypoint and UTF-16
        // cases.
        std::size_t line = 99;
        EXPECT_EQ(errorOf(c.file, &line), c.message);
        EXPECT_EQ(line, c.line);
    }
}

// Quoted texts in messages are cut short: a hostile field is not repeated whole.
TEST(CupReader, MessagesQuoteAtMostFortyCharacters) {
    // 100 digits make a latitude the reader refuses; the message keeps the first 40 of them and
    // adds three dots.
    const std::string lat(100, '7');
    EXPECT_EQ(errorOf("A,A,DE," + lat + "N,01131.456E\n"),
              "line 1: the latitude \"" + std::string(40, '7') +
                  "...\" is not a CUP latitude (DDMM.mmmN)");
}

}  // namespace
}  // namespace waypoints
