/*
 * Checks the GPX 1.1 text that writeGpx makes of waypoints, and the decimalDegrees strings it
 * writes into lat and lon. Each test builds Waypoint values with point and sets only the fields it
 * needs. It then compares either the whole document, which opens with kHead, or the single wpt
 * element that element cuts out. The tests fix how integer position units become seven-decimal
 * degrees, how markup and control bytes are escaped, and which sym a point's style and landable
 * flag select.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "waypointFiles.h"
#include "writerFormat.h"

namespace waypoints {
namespace {

// Position units per degree and per minute. 6000 / 60 gives 100 units to an arc second, so 6 units
// are one thousandth of a minute.
constexpr std::int32_t kDeg = 360000, kMin = 6000;

constexpr const char* kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gpx version=\"1.1\" creator=\"wptconv\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 "
    "http://www.topografix.com/GPX/1/1/gpx.xsd\">\n";

Waypoint point(std::string name, std::string code, std::int32_t lat, std::int32_t lon) {
    Waypoint w;
    w.name = std::move(name);
    w.code = std::move(code);
    w.latitudeLLS = lat;
    w.longitudeLLS = lon;
    return w;
}

// The lines of the one wpt element written for `w`.
std::string element(const Waypoint& w) {
    // Writes a list holding only w, then cuts from the first indented wpt tag up to the closing
    // gpx tag. The result therefore ends with the element's closing line and its newline.
    const std::string text = writeGpx({w});
    const std::size_t start = text.find("  <wpt");
    return text.substr(start, text.rfind("</gpx>") - start);
}

TEST(GpxWriterTest, WritesGpx11WaypointsWithNameCodeAndKind) {
    // 7123 * 6 units are 7.123 minutes, so the latitude is 48 + 7.123 / 60 = 48.1187167 degrees;
    // 30.456 minutes likewise give 11.5076000.
    Waypoint field = point("Musterhausen", "MUSTER", 48 * kDeg + 7123 * 6, 11 * kDeg + 30456 * 6);
    field.elevation = Elevation{504, false};
    field.style = Style::kGlidingAirfield;
    field.landable = true;
    field.description = "Winde";
    // 100 units are one second, so 47° 0' 1" S prints as -47.0002778. A height in feet is written
    // in metres, 1654 × 0.3048 = 504.139, while the whole-metre 504 above has no decimals.
    Waypoint hill = point("Berg", "", -(47 * kDeg + 100), -(10 * kDeg + 5900));
    hill.elevation = Elevation{1654, true};
    hill.style = Style::kMountainTop;
    // With no name and no code, the ICAO identifier becomes the name. The empty code, description
    // and style leave out cmt, desc and type.
    Waypoint bare = point("", "", 0, 0);
    bare.icao = "EDXY";
    EXPECT_EQ(writeGpx({field, hill, bare}), std::string(kHead) +
                                                 "  <wpt lat=\"48.1187167\" lon=\"11.5076000\">\n"
                                                 "    <ele>504</ele>\n"
                                                 "    <name>Musterhausen</name>\n"
                                                 "    <cmt>MUSTER</cmt>\n"
                                                 "    <desc>Winde</desc>\n"
                                                 "    <sym>Airport</sym>\n"
                                                 "    <type>Gliding airfield</type>\n"
                                                 "  </wpt>\n"
                                                 "  <wpt lat=\"-47.0002778\" lon=\"-10.0163889\">\n"
                                                 "    <ele>504.139</ele>\n"
                                                 "    <name>Berg</name>\n"
                                                 "    <sym>Waypoint</sym>\n"
                                                 "    <type>Mountain top</type>\n"
                                                 "  </wpt>\n"
                                                 "  <wpt lat=\"0.0000000\" lon=\"0.0000000\">\n"
                                                 "    <name>EDXY</name>\n"
                                                 "    <sym>Waypoint</sym>\n"
                                                 "  </wpt>\n"
                                                 "</gpx>\n");
}

TEST(GpxWriterTest, AnEmptyListIsAnEmptyGpxElement) {
    EXPECT_EQ(writeGpx({}), std::string(kHead) + "</gpx>\n");
}

TEST(GpxWriterTest, DecimalDegreesInBothHemispheresAtTheEnds) {
    const struct {
        std::int32_t units;
        const char* text;
    } cases[] = {
        {0, "0.0000000"},
        {1, "0.0000028"},
        {-1, "-0.0000028"},
        {89 * kDeg + 59 * kMin + 5994, "89.9999833"},
        {-(89 * kDeg + 59 * kMin + 5994), "-89.9999833"},
        {179 * kDeg + 59 * kMin + 5994, "179.9999833"},
        {-(179 * kDeg + 59 * kMin + 5999), "-179.9999972"},
        {180 * kDeg, "180.0000000"},
        {-(12 * kDeg + 34 * kMin + 5600), "-12.5822222"},
    };
    // Each text is checked twice: directly from decimalDegrees and as the lat attribute of a
    // written point. One unit is 1/360000 degree, 0.0000027778, which rounds to 0.0000028 in the
    // seventh decimal.
    for (const auto& c : cases) {
        EXPECT_EQ(decimalDegrees(c.units), c.text) << c.units;
        const std::string wpt = element(point("P", "", c.units, -c.units));
        EXPECT_NE(wpt.find(std::string("lat=\"") + c.text + "\""), std::string::npos) << wpt;
    }
}

// Seven decimals are enough that a reader taking the degrees to the nearest unit gets the
// unit written, for units of an NDB file's seconds form (not multiples of 6) as well.
TEST(GpxWriterTest, EveryUnitComesBackFromItsDecimalDegrees) {
    // Steps of 7919 units sweep from -180 to +180 degrees. Adding 1 and 5 gives units that are not
    // multiples of 6. Printing to seven decimals is off by at most 0.00000005 degree, about 0.018
    // units, far inside the half unit that llround tolerates.
    for (std::int64_t u = -180LL * kDeg; u <= 180LL * kDeg; u += 7919) {
        for (const std::int32_t units :
             {std::int32_t(u), std::int32_t(u + 1), std::int32_t(u + 5)}) {
            const double degrees = std::strtod(decimalDegrees(units).c_str(), nullptr);
            ASSERT_EQ(std::llround(degrees * kDeg), units) << decimalDegrees(units);
        }
    }
}

TEST(GpxWriterTest, EscapesMarkupAndKeepsUtf8) {
    // Each of the five XML special characters becomes its entity, and multi-byte UTF-8 sequences
    // pass through unchanged. In the description the 0x01 byte becomes a space while the tab
    // stays.
    Waypoint w = point("A&B <\"Alm\"> 'x'", "K\xC3\xB6ln", 0, 0);
    w.description = "Gr\xC3\xBCn\x01\ttab";
    EXPECT_EQ(element(w),
              "  <wpt lat=\"0.0000000\" lon=\"0.0000000\">\n"
              "    <name>A&amp;B &lt;&quot;Alm&quot;&gt; &apos;x&apos;</name>\n"
              "    <cmt>K\xC3\xB6ln</cmt>\n"
              "    <desc>Gr\xC3\xBCn \ttab</desc>\n"
              "    <sym>Waypoint</sym>\n"
              "  </wpt>\n");
}

// A landable point is an airport to every reader, whatever style it came with.
TEST(GpxWriterTest, LandingPlacesAreAirports) {
    const struct {
        Style style;
        bool landable;
        const char* sym;
    } cases[] = {
        {Style::kOutlanding, true, "Airport"}, {Style::kGrassAirfield, true, "Airport"},
        {Style::kUnknown, true, "Airport"},    {Style::kPavedAirfield, false, "Airport"},
        {Style::kWaypoint, false, "Waypoint"}, {Style::kPgLandingZone, false, "Waypoint"},
    };
    // Only a point that is not landable and whose style is not an airfield gets Waypoint; a paved
    // airfield is an Airport even when it is not flagged landable.
    for (const auto& c : cases) {
        Waypoint w = point("P", "", 0, 0);
        w.style = c.style;
        w.landable = c.landable;
        EXPECT_NE(element(w).find(std::string("<sym>") + c.sym + "</sym>"), std::string::npos)
            << static_cast<int>(c.style);
    }
}

}  // namespace
}  // namespace waypoints
