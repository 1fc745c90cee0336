/*
 * Checks the projection between map units and degrees, then the map picture built from an image.
 * The picture tests cover LabelPoint placement, the GeoJSON text and the SVG drawing. pictureOf
 * builds an image about a home point, reads it through PictureOf with a fixed title, and the
 * writers are tested on what that returns. In some tests the picture is edited by hand before it
 * is written.
 */
#include "mapPicture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "airspace/imageBuilder.h"
#include "mapProjection.h"

namespace {

// Coordinates are in 1/100 arc-second, 360000 to the degree, so 18000000 is 50 degrees.
constexpr std::int32_t kHomeLat = 18000000;  // 50 N
constexpr std::int32_t kHomeLon = 3600000;   // 10 E

TEST(MapProjection, MapUnitsToDegreesAndBack) {
    const MapProjection projection(NavLatLongPoint(kHomeLat, kHomeLon));
    const LonLat home = projection.ToLonLat({0, 0});
    EXPECT_DOUBLE_EQ(home.lat, 50);
    EXPECT_DOUBLE_EQ(home.lon, 10);
    // 1000 units north: 40.96 km, 0.368362 degrees of latitude on the sphere of the map,
    // to the 1/100 arc-second below.
    EXPECT_NEAR(projection.ToLonLat({0, 1000}).lat, 50 + 40.96 / 111.1949266967614, 3e-6);
    // Each point goes to degrees, is rounded to the 1/100 arc-second a navigation point stores,
    // and is projected back. -30000 units is about 30000 * 40.96 m = 1229 km from home.
    for (const MapPointD p : {MapPointD{1234.5, -777.25}, MapPointD{-30000, 30000}}) {
        const LonLat ll = projection.ToLonLat(p);
        const NavLatLongPoint geo(static_cast<std::int32_t>(std::lround(ll.lat * 360000)),
                                  static_cast<std::int32_t>(std::lround(ll.lon * 360000)));
        const MapPointD back = projection.ToMap(geo);
        EXPECT_NEAR(back.x, p.x, 0.01);  // 1/100 arc-second and the truncations: < 0.5 m
        EXPECT_NEAR(back.y, p.y, 0.01);
    }
}

TEST(LabelPoint, InsideEvenWhenTheCentroidIsNot) {
    // A U open to the north: its centroid lies in the gap between the arms.
    const std::vector<MapPointD> u = {{0, 0},  {30, 0},  {30, 30}, {20, 30}, {20, 5},
                                      {10, 5}, {10, 30}, {0, 30},  {0, 0}};
    // The point must fall inside one of the two arms and above the bar, where a plain centroid
    // would not.
    const MapPointD p = LabelPoint(u, true);
    EXPECT_TRUE((p.x > 0 && p.x < 10) || (p.x > 20 && p.x < 30)) << p.x;
    EXPECT_GT(p.y, 5);
    // A square puts its label exactly at its centre.
    const MapPointD square = LabelPoint({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, true);
    EXPECT_NEAR(square.x, 5, 1e-9);
    EXPECT_NEAR(square.y, 5, 1e-9);
    // An open line gets the point halfway along its length. Of 10 + 30 = 40 units, 20 are walked:
    // 10 along the first leg and 10 up the second, giving (10, 10).
    const MapPointD line = LabelPoint({{0, 0}, {10, 0}, {10, 30}}, false);
    EXPECT_NEAR(line.x, 10, 1e-9);
    EXPECT_NEAR(line.y, 10, 1e-9);
}

// The title holds an ampersand and angle brackets, so each writer's escaping of it is exercised.
MapPicture pictureOf(const std::vector<TestAirspace>& spaces, int clipKm = 0) {
    MapSource source;
    source.image = buildImage(kHomeLat, kHomeLon, spaces);
    source.clipKm = clipKm;
    return PictureOf(source, "T & <test>");
}

TEST(GeoJson, OneFeaturePerAirspaceInTheImageOrder) {
    TestAirspace clockwise;  // a triangle given clockwise: the ring is turned round
    clockwise.name = "Tri \"A\"\\";
    clockwise.type = R_restricted;
    clockwise.floor = MapAltitudeT(MapAltitudeT::AGL, 0);
    clockwise.ceiling = MapAltitudeT(MapAltitudeT::FL, 95);
    // Given as (0,0), (0,1000), (1000,0), the ring comes out as (0,0), (1000,0), (0,1000) and
    // closes on its start. Here 1000 units are 0.573069 degrees of longitude and 0.368361 of
    // latitude.
    clockwise.records = {polygonRecord({{0, 0}, {0, 1000}, {1000, 0}})};
    TestAirspace line;
    line.name = "Border";
    line.type = Border;
    // Being open turns this airspace into a LineString in place of a Polygon.
    line.open = true;
    line.floor = MapAltitudeT(MapAltitudeT::MSL, 1500);
    line.ceiling = MapAltitudeT(MapAltitudeT::UNLIMITED, 0);
    line.records = {polygonRecord({{0, 0}, {1000, 0}})};
    TestAirspace dot;
    dot.name = "Dot";
    dot.type = static_cast<AirspaceTypeT>(42);
    // A single vertex becomes a Point. The airspace with no records gets a null geometry, and
    // unset altitudes print as "unknown".
    dot.records = {polygonRecord({{0, 1000}})};
    TestAirspace nothing;
    nothing.name = "";
    nothing.type = UnknownAirspace;
    std::ostringstream os;
    WriteGeoJson(os, pictureOf({clockwise, line, dot, nothing}));
    // Features follow the image order, one to a line, with the quote and backslash of the first
    // name escaped.
    EXPECT_EQ(os.str(),
              "{\"type\":\"FeatureCollection\",\"features\":[\n"
              "{\"type\":\"Feature\",\"properties\":{\"name\":\"Tri \\\"A\\\"\\\\\",\"type\":"
              "\"Restricted\",\"typeNumber\":1,\"floor\":\"surface\",\"ceiling\":\"FL 95\"},"
              "\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[[10.000000,50.000000],"
              "[10.573069,50.000000],[10.000000,50.368361],[10.000000,50.000000]]]}},\n"
              "{\"type\":\"Feature\",\"properties\":{\"name\":\"Border\",\"type\":\"Border\","
              "\"typeNumber\":16,\"floor\":\"1500 ft MSL\",\"ceiling\":\"unlimited\"},"
              "\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[10.000000,50.000000],"
              "[10.573069,50.000000]]}},\n"
              "{\"type\":\"Feature\",\"properties\":{\"name\":\"Dot\",\"type\":\"Type 42\","
              "\"typeNumber\":42,\"floor\":\"unknown\",\"ceiling\":\"unknown\"},"
              "\"geometry\":{\"type\":\"Point\",\"coordinates\":[10.000000,50.368361]}},\n"
              "{\"type\":\"Feature\",\"properties\":{\"name\":\"\",\"type\":\"Unknown\","
              "\"typeNumber\":0,\"floor\":\"unknown\",\"ceiling\":\"unknown\"},"
              "\"geometry\":null}\n"
              "]}\n");
}

TEST(Svg, ArcsTurnTheWayTheirConicsDo) {
    TestAirspace circle;  // clockwise, as the converters write circles
    circle.name = "R1";
    circle.records = {conicRecord(-90, 0, 0, 90, -90, 90), conicRecord(0, 90, 90, 0, 90, 90),
                      conicRecord(90, 0, 0, -90, 90, -90), conicRecord(0, -90, -90, 0, -90, -90)};
    TestAirspace bite;  // one counter-clockwise quarter
    bite.name = "Q2";
    bite.records = {polygonRecord({{500, 500}}), conicRecord(600, 500, 500, 600, 600, 600)};
    std::ostringstream os;
    WriteSvg(os, pictureOf({circle, bite}));
    const std::string svg = os.str();
    // On the screen, y grows downwards and SVG's sweep flag 1 turns clockwise.
    const std::regex arc(" A([0-9.]+) ([0-9.]+) 0 0 ([01]) ");
    std::vector<std::string> flags;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), arc); it != std::sregex_iterator();
         ++it)
        flags.push_back((*it)[3]);
    // The four clockwise quarters of R1 give 1, and the counter-clockwise piece of Q2 gives 0.
    EXPECT_EQ(flags, (std::vector<std::string>{"1", "1", "1", "1", "0"}));  // larger area first
}

TEST(Svg, TextsAreEscapedAndTheHeadingCountsWhatIsShown) {
    TestAirspace a;
    a.name = "A&B<C>";
    a.records = {polygonRecord({{0, 0}, {100, 0}, {0, 100}})};
    TestAirspace b = a;
    b.name = "Other";
    // A clip distance of 40 km makes the drawing state its clip box.
    MapPicture picture = pictureOf({a, b}, 40);
    // The heading still counts 2 after the second airspace is dropped, so the total does not come
    // from the airspaces left in the picture.
    picture.airspaces.pop_back();
    picture.wholeMap = false;
    std::ostringstream os;
    WriteSvg(os, picture);
    const std::string svg = os.str();
    EXPECT_NE(svg.find("<title>T &amp; &lt;test&gt;: 1 of 2 airspaces</title>"), std::string::npos);
    EXPECT_NE(svg.find(">A&amp;B&lt;C&gt;</text>"), std::string::npos);
    // An airspace whose type was never set is titled Class C, with both altitudes unknown.
    EXPECT_NE(svg.find("<title>A&amp;B&lt;C&gt;: Class C, unknown to unknown</title>"),
              std::string::npos);
    EXPECT_NE(svg.find("Clip box \u00b140 km about home"), std::string::npos);
    EXPECT_EQ(svg.find("Other"), std::string::npos);
}

TEST(Svg, NamesOnlyWhereTheyAboutFit) {
    TestAirspace big;
    big.name = "Big area";
    // 10000 units a side is about 410 km, room enough for a name. The speck's 10 units, about 410
    // m, give no label, but it keeps its title.
    big.records = {polygonRecord({{0, 0}, {10000, 0}, {10000, 10000}, {0, 10000}})};
    TestAirspace speck = big;
    speck.name = "Speck";
    speck.records = {polygonRecord({{20000, 0}, {20010, 0}, {20010, 10}})};
    TestAirspace line = speck;
    line.name = "Line";
    line.open = true;
    line.records = {polygonRecord({{0, 12000}, {10000, 12000}})};
    std::ostringstream os;
    WriteSvg(os, pictureOf({big, speck, line}));
    const std::string svg = os.str();
    EXPECT_NE(svg.find(">Big area</text>"), std::string::npos);
    EXPECT_NE(svg.find(">Line</text>"), std::string::npos);
    EXPECT_EQ(svg.find(">Speck</text>"), std::string::npos);
    EXPECT_NE(svg.find("<title>Speck: Class C, unknown to unknown</title>"), std::string::npos);
}

}  // namespace
