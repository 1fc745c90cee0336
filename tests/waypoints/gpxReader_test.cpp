// GPX files: waypoints of GPX 1.0 and 1.1, the XML they are written in, and the broken
// and hostile files that must end in a clear error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "waypointFiles.h"

namespace waypoints {
namespace {

std::string gpx11(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n" +
           body + "</gpx>\n";
}

// As in the CUP tests, one point is expected, and a default Waypoint comes back when none came, so
// front() is never called on an empty list.
Waypoint onlyPoint(const std::string& file) {
    const WaypointFile f = readGpx(file);
    EXPECT_EQ(f.points.size(), 1u);
    return f.points.empty() ? Waypoint() : f.points.front();
}

std::string repeated(const std::string& s, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += s;
    return out;
}

// a0="" a1="" ...: all different, so that only their number is wrong.
std::string manyAttributes(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += " a" + std::to_string(i) + "=\"\"";
    return out;
}

// Returns the message of the WaypointFileError that readGpx throws, or "" when the file reads.
// line is written only on an error.
std::string errorOf(const std::string& file, std::size_t* line = nullptr) {
    try {
        readGpx(file);
    } catch (const WaypointFileError& e) {
        if (line) *line = e.line();
        return e.what();
    }
    return "";
}

TEST(GpxReader, DecimalDegreesToTheNearestUnitExactly) {
    const struct {
        const char* lat;
        const char* lon;
        std::int32_t latitude, longitude;
    } cases[] = {
        // 0.1234567 x 360000 = 44444.412; 0.279267 x 360000 = 100536.12.
        {"48.1234567", "8.279267", 17324444, 2980536},
        {"-48.1234567", "-8.279267", -17324444, -2980536},
        // 0.0000125 x 360000 = 4.5: halves away from zero, the same north and south.
        {"0.0000125", "-0.0000125", 5, -5},
        {"0.0000124999999999999999", "-0.00001250000000000000001", 4, -5},
        {"90", "-180.000", 32400000, -64800000},
        {"+48.", ".5", 17280000, 180000},
        {" 048.500 ", "\t8.25\n", 17460000, 2970000},
        {"-0.000001", "0", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lat) + " " + c.lon);
        // A unit is 1/360000 of a degree. 48.1234567 gives 17280000 + 44444.412, rounded to
        // 17324444. 0.0000125 gives exactly 4.5 units, rounded away from zero to 5 and to -5.
        const Waypoint p =
            onlyPoint(gpx11(std::string("<wpt lat=\"") + c.lat + "\" lon=\"" + c.lon + "\"/>\n"));
        // 0.0000124999999999999999 and -0.00001250000000000000001 lie nearer to 4.5 units than a
        // double can tell apart, so 4 and -5 come only from rounding the decimal text itself.
        // -0.000001 is -0.36 units and gives 0.
        EXPECT_EQ(p.latitudeLLS, c.latitude);
        EXPECT_EQ(p.longitudeLLS, c.longitude);
    }
}

TEST(GpxReader, BadCoordinatesNameTheLine) {
    const struct {
        const char* attributes;
        const char* message;
    } cases[] = {
        {"lat=\"abc\" lon=\"8\"",
         "line 5: the latitude \"abc\" is not a number of degrees (such as 48.1234)"},
        {"lat=\"4.8e1\" lon=\"8\"",
         "line 5: the latitude \"4.8e1\" is not a number of degrees (such as 48.1234)"},
        {"lat=\"48,5\" lon=\"8\"",
         "line 5: the latitude \"48,5\" is not a number of degrees (such as 48.1234)"},
        {"lat=\"\" lon=\"8\"",
         "line 5: the latitude \"\" is not a number of degrees (such as 48.1234)"},
        {"lat=\"48\" lon=\"-\"",
         "line 5: the longitude \"-\" is not a number of degrees (such as 48.1234)"},
        {"lat=\"90.0000001\" lon=\"8\"",
         "line 5: the latitude \"90.0000001\" is beyond 90 degrees"},
        {"lat=\"-91\" lon=\"8\"", "line 5: the latitude \"-91\" is beyond 90 degrees"},
        {"lat=\"48\" lon=\"180.00001\"",
         "line 5: the longitude \"180.00001\" is beyond 180 degrees"},
        {"lat=\"48\" lon=\"123456789012\"",
         "line 5: the longitude \"123456789012\" is beyond 180 degrees"},
        {"lon=\"8\"", "line 5: the waypoint has no lat attribute"},
        {"lat=\"48\"", "line 5: the waypoint has no lon attribute"},
    };
    for (const auto& c : cases) {
        std::size_t line = 0;
        EXPECT_EQ(errorOf(gpx11("<wpt lat=\"1\" lon=\"1\"/>\n\n<wpt " + std::string(c.attributes) +
                                "/>\n"),
                          &line),
                  c.message);
        EXPECT_EQ(line, 5u);
    }
}

TEST(GpxReader, ReadsTheWaypointsOfGpx10And11) {
    // As GPSBabel writes GPX 1.0, with a route and a track beside the waypoints.
    const WaypointFile v10 = readGpx(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<gpx version=\"1.0\" creator=\"GPSBabel\" xmlns=\"http://www.topografix.com/GPX/1/0\">\n"
        "  <bounds minlat=\"48.4\" minlon=\"8.0\" maxlat=\"49.4\" maxlon=\"9.0\"/>\n"
        "  <wpt lat=\"48.764733000\" lon=\"8.279267000\">\n"
        "    <ele>644.960000</ele>\n    <name>S01</name>\n"
        "    <cmt>Merkur W</cmt>\n    <desc>Merkur West</desc>\n  </wpt>\n"
        "  <rte><rtept lat=\"1\" lon=\"1\"><name>R</name></rtept></rte>\n"
        "  <trk><trkseg><trkpt lat=\"2\" lon=\"2\"/></trkseg></trk>\n"
        "  <wpt lat=\"48.5\" lon=\"8.5\"><ele>0.000000</ele><name>M86</name><cmt>only a "
        "comment</cmt></wpt>\n"
        "</gpx>\n");
    // Only the two wpt elements count. The rtept and trkpt, one with its own name, are left out
    // with a single note, and bounds gives nothing.
    ASSERT_EQ(v10.points.size(), 2u);
    const Waypoint& s01 = v10.points[0];
    EXPECT_EQ(s01.name, "S01");
    // desc is taken over cmt, and cmt stands in when there is no desc, as the second point shows.
    EXPECT_EQ(s01.description, "Merkur West");
    EXPECT_EQ(s01.latitudeLLS, 17555304);
    EXPECT_EQ(s01.longitudeLLS, 2980536);
    ASSERT_TRUE(s01.elevation.has_value());
    EXPECT_EQ(s01.elevation->value, 644.96);
    EXPECT_FALSE(s01.elevation->feet);
    EXPECT_EQ(s01.style, Style::kUnknown);
    EXPECT_FALSE(s01.landable);
    EXPECT_EQ(s01.icao, "");
    EXPECT_EQ(s01.line, 4u);
    EXPECT_EQ(v10.points[1].description, "only a comment");
    ASSERT_TRUE(v10.points[1].elevation.has_value());
    EXPECT_EQ(v10.points[1].elevation->value, 0.0);
    EXPECT_EQ(v10.points[1].line, 12u);
    EXPECT_EQ(v10.notes,
              std::vector<std::string>{"the routes and tracks of the file are not read"});

    // GPX 1.1 with a prefix on every element, extensions and links inside the point.
    const WaypointFile v11 = readGpx(
        "<g:gpx xmlns:g='http://www.topografix.com/GPX/1/1' version='1.1'>"
        "<g:metadata><g:name>not a point</g:name></g:metadata>"
        "<g:wpt lon='-1.5' lat='51.25'><g:name>Lasham</g:name><g:link href='x'><g:text>t</g:text>"
        "</g:link><g:sym>Airport</g:sym><g:extensions><x:name xmlns:x='y'>other</x:name>"
        "</g:extensions></g:wpt></g:gpx>");
    // A prefix on every element does not hide the point. The name inside metadata makes no point,
    // and the name inside extensions does not replace Lasham. lon comes before lat and both are in
    // single quotes.
    ASSERT_EQ(v11.points.size(), 1u);
    EXPECT_EQ(v11.points[0].name, "Lasham");
    // 51.25 x 360000 = 18450000 and -1.5 x 360000 = -540000. With no ele there is no elevation,
    // and the symbol Airport gives a paved airfield.
    EXPECT_EQ(v11.points[0].latitudeLLS, 18450000);
    EXPECT_EQ(v11.points[0].longitudeLLS, -540000);
    EXPECT_FALSE(v11.points[0].elevation.has_value());
    EXPECT_EQ(v11.points[0].style, Style::kPavedAirfield);
    EXPECT_TRUE(v11.points[0].landable);
    EXPECT_TRUE(v11.notes.empty());
}

TEST(GpxReader, SymbolOrTypeGivesTheStyle) {
    const struct {
        const char* children;
        Style style;
    } cases[] = {
        {"<sym>Gliding airfield</sym>", Style::kGlidingAirfield},
        {"<sym>OUTLANDING</sym>", Style::kOutlanding},
        {"<type>Grass airfield</type>", Style::kGrassAirfield},
        {"<sym>PG landing zone</sym>", Style::kPgLandingZone},
        {"<sym>Mountain top</sym>", Style::kMountainTop},
        {"<sym>Airport</sym>", Style::kPavedAirfield},
        {"<sym>Glider Area</sym>", Style::kGlidingAirfield},
        {"<sym>Private Airstrip</sym>", Style::kGrassAirfield},
        {"<type>Safe landing field</type>", Style::kOutlanding},
        {"<sym>Summit</sym>", Style::kMountainTop},
        {"<sym>Flag, Blue</sym><type>Airfield</type>", Style::kGrassAirfield},
        {"<sym>Bridge</sym><type>Airport</type>", Style::kBridge},
        // As our writer puts them: a symbol for the map, the style by its name.
        {"<sym>Airport</sym><type>Gliding airfield</type>", Style::kGlidingAirfield},
        {"<sym>Waypoint</sym><type>Mountain top</type>", Style::kMountainTop},
        {"<sym>Waypoint</sym>", Style::kWaypoint},
        {"<sym>Flag, Blue</sym>", Style::kUnknown},
        {"<sym>Oil Field</sym>", Style::kUnknown},
        {"<sym>Passenger</sym>", Style::kUnknown},
        {"", Style::kUnknown},
    };
    // Names match without regard to case, and map symbols such as Airport, Summit or Private
    // Airstrip stand for styles. Where sym names no style, type decides. Where both give one,
    // Bridge in sym wins over Airport in type, and Gliding airfield in type wins over Airport in
    // sym.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.children);
        const Waypoint p =
            onlyPoint(gpx11(std::string("<wpt lat=\"48\" lon=\"8\">") + c.children + "</wpt>"));
        EXPECT_EQ(p.style, c.style);
        // landable is not read from the file; it must agree with isLandingPlace for each style.
        EXPECT_EQ(p.landable, isLandingPlace(c.style));
    }
}

TEST(GpxReader, XmlEscapesCdataCommentsAndInstructions) {
    // All the markup around the point must be passed over: a byte order mark, a DOCTYPE whose
    // entity holds <wpt>, a commented-out wpt, and a processing instruction inside gpx.
    const Waypoint p = onlyPoint(
        "\xEF\xBB\xBF<?xml version='1.0'?>\r\n"
        "<!DOCTYPE gpx [ <!ENTITY x \"<wpt>\"> ]>\r\n"
        "<!-- <wpt lat=\"1\" lon=\"1\"/> -->\r\n"
        "<gpx version=\"1.1\"><?editor keep?>\r\n"
        "<wpt lat=\"48\" lon=\"8\"><name>Fish &amp; Chips &lt;&gt; &quot;&apos; &#x20AC;&#252;"
        "</name><desc><![CDATA[a <b> & c]]> and <!-- not this -->more</desc></wpt>\r\n"
        "</gpx>\r\n<!-- after -->\r\n");
    // The five predefined entities and the hex and decimal character references become their
    // characters in UTF-8. CDATA is taken as written, and a comment inside text is dropped. The
    // point's line, 5, counts each CRLF as one line end.
    EXPECT_EQ(p.name, "Fish & Chips <> \"' \xE2\x82\xAC\xC3\xBC");
    EXPECT_EQ(p.description, "a <b> & c and more");
    EXPECT_EQ(p.line, 5u);
}

TEST(GpxReader, EightBitTextBecomesUtf8WithOneNote) {
    const char* const files[] = {
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><gpx><wpt lat=\"48\" lon=\"8\">"
        "<name>M\xFCnster \x80</name></wpt></gpx>",
        "<?xml version=\"1.0\" encoding=\"windows-1252\"?><gpx><wpt lat=\"48\" lon=\"8\">"
        "<name>M\xFCnster \x80</name></wpt></gpx>",
        // Declared UTF-8, but it is not.
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><gpx><wpt lat=\"48\" lon=\"8\">"
        "<name>M\xFCnster \x80</name></wpt></gpx>",
    };
    // Whether the declaration names ISO-8859-1, windows-1252 or UTF-8, bytes that are not UTF-8
    // are read as Windows-1252. So 0x80 becomes the euro sign even under ISO-8859-1, with one note
    // and no line.
    for (const char* file : files) {
        SCOPED_TRACE(file);
        const WaypointFile f = readGpx(file);
        ASSERT_EQ(f.points.size(), 1u);
        EXPECT_EQ(f.points[0].name, "M\xC3\xBCnster \xE2\x82\xAC");
        EXPECT_EQ(f.notes, std::vector<std::string>{"the text is not UTF-8: read as Windows-1252"});
    }
    // Valid UTF-8 without a declaration stays as it is, without a note.
    const WaypointFile utf8 =
        readGpx("<gpx><wpt lat=\"48\" lon=\"8\"><name>M\xC3\xBCnster</name></wpt></gpx>");
    EXPECT_EQ(utf8.points.at(0).name, "M\xC3\xBCnster");
    EXPECT_TRUE(utf8.notes.empty());
}

TEST(GpxReader, BrokenAndHostileFilesEndInAClearError) {
    const struct {
        const char* what;
        std::string file;
        const char* message;
        std::size_t line;
    } cases[] = {
        {"empty", "", "the file is empty", 0},
        {"not XML", "name,code,country,lat,lon\n",
         "not a GPX file: it does not begin with XML markup", 0},
        {"binary", std::string("<gpx>\n\0\0\0", 9),
         "line 2: not a GPX file: it holds binary data (a NUL byte)", 2},
        {"another XML format", "<?xml version=\"1.0\"?>\n<kml><Placemark/></kml>",
         "line 2: not a GPX file: its first element is <kml>", 2},
        {"no waypoint", "<gpx version=\"1.1\"><trk/></gpx>", "the file holds no waypoint (<wpt>)",
         0},
        {"unclosed element", "<gpx>\n<wpt lat=\"1\" lon=\"2\">\n<name>A</name>\n",
         "line 4: the element <wpt> of line 2 is not closed", 4},
        {"cut inside a tag", "<gpx>\n<wpt lat=\"1\"", "line 2: the file ends inside the tag <wpt>",
         2},
        {"crossed end tag", "<gpx>\n<wpt lat=\"1\" lon=\"2\">\n<name>A</wpt></name></gpx>",
         "line 3: the end tag </wpt> where <name> of line 3 ends", 3},
        {"unknown entity", "<gpx>\n<wpt lat=\"1\" lon=\"2\"><name>&eacute;</name></wpt></gpx>",
         "line 2: the entity &eacute; is not one of &lt; &gt; &amp; &apos; &quot;", 2},
        {"bare ampersand", "<gpx>\n<wpt lat=\"1\" lon=\"2\"><name>A & B</name></wpt></gpx>",
         "line 2: a bare \"&\" (write &amp;)", 2},
        {"bad character reference", "<gpx><wpt lat=\"1\" lon=\"2\"><name>&#0;</name></wpt></gpx>",
         "line 1: &#0; is not a character reference", 1},
        {"unquoted attribute", "<gpx>\n<wpt lat=1 lon=2/></gpx>",
         "line 2: the value of the attribute lat is not in quotes", 2},
        {"attribute twice", "<gpx><wpt lat=\"1\" lat=\"2\" lon=\"2\"/></gpx>",
         "line 1: the attribute lat twice in <wpt>", 1},
        {"unclosed comment", "<gpx>\n<!-- <wpt lat=\"1\" lon=\"2\"/></gpx>",
         "line 2: a comment is not closed", 2},
        {"unclosed attribute value", "<gpx><wpt lon=\"2\" lat=\"1/>\n",
         "line 1: the value of the attribute lat is not closed", 1},
        {"text after the document", "<gpx><wpt lat=\"1\" lon=\"2\"/></gpx>\ntrailing",
         "line 2: text outside the document's element", 2},
        {"a second root", "<gpx><wpt lat=\"1\" lon=\"2\"/></gpx><gpx/>",
         "line 1: a second element after the document's element", 1},
        {"deep nesting", "<gpx>" + repeated("<a>", 20000),
         "line 1: elements nested deeper than 256 levels", 1},
        {"a tag of many attributes", "<gpx><wpt lat=\"1\" lon=\"2\"" + manyAttributes(100000),
         "line 1: more than 256 attributes in <wpt>", 1},
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><gpx/>",
         "the file's encoding \"utf-16\" is not read: save it as UTF-8", 1},
        {"bad elevation", "<gpx><wpt lat=\"1\" lon=\"2\">\n<ele>high</ele></wpt></gpx>",
         "line 2: the elevation \"high\" is not a number of metres", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::size_t line = 99;
        EXPECT_EQ(errorOf(c.file, &line), c.message);
        EXPECT_EQ(line, c.line);
    }
}

}  // namespace
}  // namespace waypoints
