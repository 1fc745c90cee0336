/*
 * Checks the steps that turn waypoints into NDB text: choosing a short name of at most seven
 * characters, numbering clashes, writing angles, choosing an ICAO code, mapping UTF-8 to the
 * device's letters and composing the description. buildNdbText takes the points, the short names
 * that assignShortNames gives, the home point's index, header options and a set that collects
 * replaced characters. readBack then parses the built text with ParseDBfile, so positions,
 * heights, attributes, header fields and errors can be compared with what went in.
 */
#include "ndbBuild.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "deviceText.h"
#include "ndbFields.h"
#include "ndbParse.h"

namespace waypoints {
namespace {

Waypoint point(std::string name, std::string code, std::int32_t lat = 18000000,
               std::int32_t lon = 3600000) {
    Waypoint p;
    p.name = std::move(name);
    p.code = std::move(code);
    p.latitudeLLS = lat;
    p.longitudeLLS = lon;
    return p;
}

// When the code does not fit or uses a sign the device lacks, the name's letters and digits are
// used: upper-cased, with accents dropped and ß spelled out, cut to seven. With nothing left the
// result is WP. An all-digit result gets WP in front, while a leading digit followed by letters is
// kept.
TEST(NdbBuildTest, PreferredShortNameIsTheFittingCodeElseTheNamesLetters) {
    struct Case {
        const char* name;
        const char* code;
        const char* expected;
    } cases[] = {
        {"Hahnweide", "Hahnwei", "Hahnwei"},     // a code that fits stays as written
        {"Hahnweide", "HAHNWEIDE", "HAHNWEI"},   // too long: from the name
        {"Bad Dürkheim", "BAD-DUE", "BADDURK"},  // a sign the device set lacks
        {"Straßberg", "", "STRASSB"},            // sharp s spelled out
        {"Éloyes 2", "", "ELOYES2"},
        {"Ørland", "", "ORLAND"},
        {"---", "", "WP"},
        {"Mt. St. Helens", "", "MTSTHEL"},
        {"Feldberg", "001", "FELDBER"},  // digits alone are no name to the instrument
        {"123", "", "WP123"},
        {"2nd Lake", "", "2NDLAKE"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(preferredShortName(point(c.name, c.code)), c.expected) << c.name;
}

// Point 0 takes HAHNWEI, and points 1 and 2, wanting it too, get numbers. HAHNWE2 is point 3's own
// fitting code, so they skip it and take 3 and 4 even though point 3 comes later. The second ALB
// becomes ALB2. Each change records the point's index, the name it wanted, which point holds it
// and the name it got. A second run gives the same names.
TEST(NdbBuildTest, CollisionsTakeNumbersInFileOrderWithoutStealingAPreferredName) {
    const std::vector<Waypoint> points = {
        point("Hahnweide", ""),    point("Hahnweide Nord", ""), point("Hahnweide Süd", ""),
        point("Other", "HAHNWE2"), point("Alb", "ALB"),         point("Alb", "ALB"),
    };
    const ShortNames first = assignShortNames(points);
    EXPECT_EQ(first.names, (std::vector<std::string>{"HAHNWEI", "HAHNWE3", "HAHNWE4", "HAHNWE2",
                                                     "ALB", "ALB2"}));
    ASSERT_EQ(first.changes.size(), 3u);
    EXPECT_EQ(first.changes[0].index, 1u);
    EXPECT_EQ(first.changes[0].wanted, "HAHNWEI");
    EXPECT_EQ(first.changes[0].takenBy, 0u);
    EXPECT_EQ(first.changes[2].given, "ALB2");
    EXPECT_EQ(assignShortNames(points).names, first.names);
}

// As the number grows, the stem is cut so the whole stays at seven characters: the last of 10000
// clashing names is FE10000, and all 10000 differ.
TEST(NdbBuildTest, TenThousandEqualNamesStayUniqueAndSevenLong) {
    std::vector<Waypoint> points(10000, point("Feld", ""));
    const ShortNames names = assignShortNames(points);
    std::set<std::string> unique(names.names.begin(), names.names.end());
    EXPECT_EQ(unique.size(), points.size());
    EXPECT_EQ(names.names[9999], "FE10000");
    for (const std::string& n : names.names) EXPECT_LE(n.size(), 7u);
}

TEST(NdbBuildTest, EveryUnitOfAMinuteReadsBackExactly) {
    // Bases 0°, 30°59' and 89°59', each with every one of the 6000 units of the next minute and
    // both signs, written as latitude. A null result from ParseNdbLatLong counts as success, and
    // the value parsed must be exactly v.
    for (const std::int32_t base : {0, 30 * 360000 + 59 * 6000, 89 * 360000 + 59 * 6000}) {
        for (std::int32_t rest = 0; rest < 6000; ++rest) {
            for (const std::int32_t v : {base + rest, -(base + rest)}) {
                std::int32_t back = -1;
                const std::string text = ndbAngle(v, true);
                ASSERT_EQ(ParseNdbLatLong(text.c_str(), NdbAngleKind::kLatitude, back), nullptr)
                    << text;
                ASSERT_EQ(back, v) << text;
            }
        }
    }
    // 5999 units are 0.99983 minute, not a whole thousandth, so four decimals are written:
    // 59.9998. 10875000 is 30° plus 75000 units, which is 12.5 minutes and a multiple of 6 units,
    // so three decimals suffice.
    EXPECT_EQ(ndbAngle(-(179 * 360000 + 59 * 6000 + 5999), false), "179:59.9998W");
    EXPECT_EQ(ndbAngle(10875000, true), "30:12.500N");  // whole thousandths: as FormatPoint
}

TEST(NdbBuildTest, IcaoFromAValidIdentifierOrTheFourLetterCodeOfAnAirfield) {
    struct Case {
        const char* code;
        Style style;
        const char* icao;
        const char* expected;
    } cases[] = {
        {"EDDS", Style::kPavedAirfield, "", "EDDS"}, {"EDST", Style::kGlidingAirfield, "", "EDST"},
        {"EDSX", Style::kOutlanding, "", ""},        {"EDSX", Style::kWaypoint, "", ""},
        {"EDS1", Style::kGrassAirfield, "", ""},     {"Edst", Style::kGrassAirfield, "", ""},
        {"HAHNW", Style::kGrassAirfield, "", ""},    {"", Style::kWaypoint, "LOWI", "LOWI"},
        {"X", Style::kWaypoint, "K2C8", "K2C8"},     {"EDST", Style::kGrassAirfield, "ab", "EDST"},
    };
    // An icao value such as LOWI or K2C8 is used as it stands. A value like ab is refused, and the
    // code decides instead. A code counts only when it is four capital letters on a paved, gliding
    // or grass airfield. Outlandings, waypoints, digits, lower case and five letters all give an
    // empty result.
    for (const Case& c : cases) {
        Waypoint p = point("x", c.code);
        p.style = c.style;
        p.icao = c.icao;
        EXPECT_EQ(icaoOf(p), c.expected) << c.code << " " << c.icao;
    }
}

TEST(NdbBuildTest, DeviceTextKeepsTheDevicesLettersAndReplacesTheOthers) {
    struct Case {
        const char* utf8;
        const char* device;
        const char* replaced;
    } cases[] = {
        {"Müller Höhe Bärenå",
         "M\xBBller H\xBA"
         "he B\xC0ren\xC1",
         ""},
        {"Übach",
         "\xBB"
         "bach",
         ""},
        {"Élan Straße Øy", "Elan Strasse Oy", "É,Ø,ß"},
        {"say \"hi\" – ok…", "say 'hi' - ok...", "–,…"},
        {"水", "?", "水"},
    };
    // Letters in the device's set become single device bytes and are not listed. Other characters
    // get an ASCII spelling or '?', and their UTF-8 originals go into replaced, listed here in set
    // order. Straight quotes become apostrophes without being listed.
    for (const Case& c : cases) {
        std::set<std::string> replaced;
        EXPECT_EQ(toDeviceText(c.utf8, 80, replaced), c.device) << c.utf8;
        std::string list;
        for (const std::string& r : replaced) list += (list.empty() ? "" : ",") + r;
        EXPECT_EQ(list, c.replaced) << c.utf8;
    }
    std::set<std::string> replaced;
    // The limit counts device characters: three ß spell out to six s, and the output stops after
    // five.
    EXPECT_EQ(toDeviceText("ßßß", 5, replaced), "sssss");  // cut in device characters
}

// The description is the name, then the frequency, then RW with direction and length, each part
// only when it is set. A GPX description follows the name unless it repeats it.
TEST(NdbBuildTest, DescriptionHoldsNameFrequencyAndRunway) {
    Waypoint p = point("Hahnweide", "EDST");
    EXPECT_EQ(pointDescription(p), "Hahnweide");
    p.frequency = "123.500";
    p.runwayDirection = "130";
    p.runwayLength = "800m";
    EXPECT_EQ(pointDescription(p), "Hahnweide 123.500 RW 130 800m");
    p.frequency.clear();
    p.runwayDirection.clear();
    EXPECT_EQ(pointDescription(p), "Hahnweide RW 800m");
    Waypoint gpx = point("L01", "");
    gpx.description = "Merkur LP W";
    EXPECT_EQ(pointDescription(gpx), "L01 Merkur LP W");
    gpx.description = "L01";
    EXPECT_EQ(pointDescription(gpx), "L01");
}

// The records the check program's parser makes of a built text, and its errors.
struct ReadBack {
    std::vector<NAVdbPoint> points;
    NAVdbHeader header;
    std::vector<std::string> errors;
};

ReadBack readBack(const std::string& text) {
    std::vector<std::uint8_t> buffer(900 * 103 + 65536);
    std::istringstream in(text);
    // Parses the text through a string stream into the local buffer. Header, pointCount records
    // and error texts are then copied into ReadBack by value.
    ParseDBfile parse(in, "built.ndb", buffer.data(), buffer.size(), false);
    ReadBack r;
    r.header = parse.site;
    r.points.assign(parse.Points(), parse.Points() + parse.site.pointCount);
    for (int i = 0; i < parse.errorCount; ++i) r.errors.push_back(parse.errors[i].text);
    return r;
}

TEST(NdbBuildTest, BuiltTextReadsBackToTheSameValues) {
    struct Case {
        std::int32_t lat, lon;
        std::optional<Elevation> elevation;
        // Positions lie at and near both ends of both ranges. Heights are stored as whole metres:
        // 1654 ft gives 504, 2 ft gives 1, -12.4 m gives -12, no height gives 0, and 32767, the
        // largest int16, still fits.
        std::int16_t metres;  // as stored: 0 unknown
    } cases[] = {
        {18000001, 3600005, Elevation{312, false}, 312},
        {-12345677, -64799999, Elevation{0, false}, 1},  // sea level is 1 m
        {32399999, 64799999, Elevation{1654, true}, 504},
        {1, -1, Elevation{2, true}, 1},
        {6, 5, std::nullopt, 0},
        {0, 0, Elevation{-12.4, false}, -12},
        {17999999, 3599999, Elevation{32767, false}, 32767},
    };
    std::vector<Waypoint> points;
    std::vector<std::string> names;
    for (const Case& c : cases) {
        Waypoint p = point("P" + std::to_string(points.size()), "", c.lat, c.lon);
        p.elevation = c.elevation;
        // Only the first point is landable and an airfield. That gives it the A and L attributes,
        // beside the T that every point here gets.
        p.landable = points.empty();
        p.style = points.empty() ? Style::kGlidingAirfield : Style::kWaypoint;
        names.push_back("P" + std::to_string(points.size()));
        points.push_back(p);
    }
    std::set<std::string> replaced;
    // Header description, timezone offset in minutes and magnetic variation in tenths of a degree,
    // checked after the read-back.
    NdbHeaderOptions header{"Club Süd é", -330, 25};
    // Home index 0 makes P0 the header's home name, padded with spaces to seven characters.
    const NdbText built = buildNdbText(points, names, 0, header, "", replaced);
    EXPECT_TRUE(built.errors.empty());
    const ReadBack r = readBack(built.text);
    EXPECT_TRUE(r.errors.empty()) << r.errors.front();
    ASSERT_EQ(r.points.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(r.points[i].latitudeLLS, cases[i].lat) << i;
        EXPECT_EQ(r.points[i].longitudeLLS, cases[i].lon) << i;
        EXPECT_EQ(r.points[i].elevationMeters, cases[i].metres) << i;
        EXPECT_EQ(r.points[i].attributeFlags,
                  i == 0 ? NAVdbPoint::kAttrA | NAVdbPoint::kAttrL | NAVdbPoint::kAttrT
                         : NAVdbPoint::kAttrT);
    }
    EXPECT_EQ(std::string(r.header.homeName, 7), "P0     ");
    EXPECT_EQ(r.header.timezoneOffsetMinutes, -330);
    EXPECT_EQ(r.header.magVarDegTenths, 25);
    // The header description arrives as device text padded to its field. The é has no device
    // letter, so it becomes e and is the only entry in replaced.
    EXPECT_EQ(std::string(r.header.longDescription, 12),
              "Club S\xBB"
              "d e  ");
    EXPECT_EQ(replaced, (std::set<std::string>{"é"}));
    EXPECT_EQ(built.text.substr(0, 14), "V TORVEKNAV4\r\n");
}

TEST(NdbBuildTest, ElevationBeyondTheRecordIsAnErrorOfThatPoint) {
    std::vector<Waypoint> points = {point("Home", "HOME"), point("Everest", "EVEREST")};
    points[0].landable = true;
    points[1].elevation = Elevation{40000, false};
    points[1].line = 7;
    std::set<std::string> replaced;
    // 40000 m is beyond the int16 the record holds. The error names the point's source line and
    // short name, and only that point fails.
    const NdbText built = buildNdbText(points, {"HOME", "EVEREST"}, 0, {}, "", replaced);
    ASSERT_EQ(built.errors.size(), 1u);
    EXPECT_EQ(built.errors[0],
              "line 7: EVEREST: elevation 40000 m is beyond what the database holds");
}

TEST(NdbBuildTest, UmlautsAndIcaoReachTheRecord) {
    std::vector<Waypoint> points = {point("Höhenflugplatz Jürgen", "EDXY")};
    points[0].landable = true;
    points[0].style = Style::kGrassAirfield;
    points[0].frequency = "122.475";
    std::set<std::string> replaced;
    const ReadBack r = readBack(buildNdbText(points, {"EDXY"}, 0, {}, "", replaced).text);
    ASSERT_TRUE(r.errors.empty()) << r.errors.front();
    EXPECT_EQ(std::string(r.points[0].ICAO, 4), "EDXY");
    // The 30-byte record description is the name in device letters and the frequency, padded with
    // one space. The code EDXY on a grass airfield fills the ICAO field.
    EXPECT_EQ(std::string(r.points[0].longDescription, 30), "H\xBAhenflugplatz J\xBBrgen 122.475 ");
    EXPECT_TRUE(replaced.empty());
}

}  // namespace
}  // namespace waypoints
