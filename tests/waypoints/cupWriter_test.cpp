#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "waypointFiles.h"

namespace waypoints {
namespace {

Waypoint point(std::string name, std::string code, std::int32_t lat, std::int32_t lon) {
    Waypoint w;
    w.name = std::move(name);
    w.code = std::move(code);
    w.latitudeLLS = lat;
    w.longitudeLLS = lon;
    return w;
}

// The one data line written for `w`, without the header line and the CRLF.
std::string dataLine(const Waypoint& w) {
    const std::string text = writeCup({w});
    const std::size_t start = text.find("\r\n") + 2;
    return text.substr(start, text.size() - start - 2);
}

// The lat and lon fields of the line written for a point at lat, lon.
std::string latLon(std::int32_t lat, std::int32_t lon) {
    const std::string line = dataLine(point("P", "P", lat, lon));
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) start = line.find(',', start) + 1;
    const std::size_t end = line.find(',', line.find(',', start) + 1);
    return line.substr(start, end - start);
}

TEST(CupWriterTest, WritesTheHeaderFieldsAndLinesOfOtherPrograms) {
    Waypoint field =
        point("Musterhausen", "MUSTER", 48 * 360000 + 7123 * 6, 11 * 360000 + 30456 * 6);
    field.country = "DE";
    field.elevation = Elevation{504, false};
    field.style = Style::kGlidingAirfield;
    field.landable = true;
    field.runwayDirection = "090";
    field.runwayLength = "800m";
    field.frequency = "123.500";
    field.description = "Winde";
    Waypoint hill = point("Berg, \"hoch\"", "BERG", -(47 * 360000 + 100), -(10 * 360000 + 5900));
    hill.elevation = Elevation{1654, true};
    hill.style = Style::kMountainTop;
    EXPECT_EQ(writeCup({field, hill}),
              "name,code,country,lat,lon,elev,style,rwdir,rwlen,rwwidth,freq,desc\r\n"
              "\"Musterhausen\",\"MUSTER\",DE,4807.123N,01130.456E,504.0m,4,090,800m,,"
              "\"123.500\",\"Winde\"\r\n"
              "\"Berg, \"\"hoch\"\"\",\"BERG\",,4700.017S,01000.983W,1654ft,7,,,,,\"\"\r\n");
}

TEST(CupWriterTest, AnEmptyListIsTheHeaderLine) {
    EXPECT_EQ(writeCup({}),
              "name,code,country,lat,lon,elev,style,rwdir,rwlen,rwwidth,freq,desc\r\n");
}

// Thousandths of a minute are 6 units: whole ones come back as they were, others go to the
// nearest (3 units and more round up), also where that carries into minutes and degrees;
// what rounds to zero has no southern or western side.
TEST(CupWriterTest, CoordinatesInBothHemispheresToTheNearestThousandth) {
    constexpr std::int32_t kDeg = 360000, kMin = 6000;
    const struct {
        std::int32_t lat, lon;
        const char* text;
    } cases[] = {
        {0, 0, "0000.000N,00000.000E"},
        {1, -1, "0000.000N,00000.000E"},
        {3, -3, "0000.001N,00000.001W"},
        {-2, 2, "0000.000N,00000.000E"},
        {89 * kDeg + 59999 * 6, 179 * kDeg + 59999 * 6, "8959.999N,17959.999E"},
        {-(89 * kDeg + 59999 * 6), -(179 * kDeg + 59999 * 6), "8959.999S,17959.999W"},
        {89 * kDeg + 59 * kMin + 5998, 179 * kDeg + 59 * kMin + 5997, "9000.000N,18000.000E"},
        {45 * kDeg + 30 * kMin + 206 * 6, -(7 * kDeg + 5 * kMin + 6), "4530.206N,00705.001W"},
        // 12:34:56 N, 099:45:30 W from an NDB file's seconds form: 5600 and 3000 units.
        {12 * kDeg + 34 * kMin + 5600, -(99 * kDeg + 45 * kMin + 3000), "1234.933N,09945.500W"},
        {12 * kDeg + 34 * kMin + 5603, 0, "1234.934N,00000.000E"},
    };
    for (const auto& c : cases) EXPECT_EQ(latLon(c.lat, c.lon), c.text) << c.lat << " " << c.lon;
}

TEST(CupWriterTest, ElevationKeepsTheUnitItCameIn) {
    const struct {
        std::optional<Elevation> elevation;
        const char* field;
    } cases[] = {
        {Elevation{504, false}, "504.0m"},
        {Elevation{504.25, false}, "504.25m"},
        {Elevation{1654, true}, "1654ft"},
        {Elevation{1654.5, true}, "1654.5ft"},
        {Elevation{-3, false}, "-3.0m"},
        {Elevation{-0.0001, false}, "0.0m"},
        {std::nullopt, ""},
    };
    for (const auto& c : cases) {
        Waypoint w = point("N", "C", 0, 0);
        w.elevation = c.elevation;
        EXPECT_EQ(dataLine(w),
                  "\"N\",\"C\",,0000.000N,00000.000E," + std::string(c.field) + ",0,,,,,\"\"");
    }
}

// CUP has no ICAO field: the identifier is the code of a point without one, and otherwise
// is said in the description where the code does not already say it.
TEST(CupWriterTest, IcaoIdentifierBecomesTheCodeOrStaysInTheDescription) {
    const struct {
        const char* name;
        const char* code;
        const char* icao;
        const char* description;
        const char* line;
    } cases[] = {
        {"Feld", "", "EDXY", "", "\"Feld\",\"EDXY\""},
        {"", "", "EDXY", "", "\"EDXY\",\"EDXY\""},
        {"Feld", "EDXY", "EDXY", "", "\"Feld\",\"EDXY\""},
        {"Feld", "FELD", "EDXY", "", "\"Feld\",\"FELD\""},
        {"Feld", "FELD", "EDXY", "Gras", "\"Feld\",\"FELD\""},
    };
    const char* descriptions[] = {"\"\"", "\"\"", "\"\"", "\"ICAO EDXY\"", "\"Gras ICAO EDXY\""};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        Waypoint w = point(c.name, c.code, 0, 0);
        w.icao = c.icao;
        w.description = c.description;
        EXPECT_EQ(dataLine(w),
                  std::string(c.line) + ",,0000.000N,00000.000E,,0,,,,," + descriptions[i])
            << i;
    }
}

// Texts are UTF-8 as given; a quote is doubled, a line end inside a text would end the
// record and becomes a blank, a comma stays inside the quotes.
TEST(CupWriterTest, TextsAreQuotedAndKeptAsUtf8) {
    Waypoint w = point("Gr\xC3\xBCn \"Alm\"", "A,B", 0, 0);
    w.description = "zwei\r\nZeilen\tund \xE2\x82\xAC";
    w.country = "x,y";
    w.runwayLength = "1,5km";
    EXPECT_EQ(dataLine(w),
              "\"Gr\xC3\xBCn \"\"Alm\"\"\",\"A,B\",\"x,y\",0000.000N,00000.000E,,0,,\"1,5km\",,,"
              "\"zwei  Zeilen und \xE2\x82\xAC\"");
}

}  // namespace
}  // namespace waypoints
