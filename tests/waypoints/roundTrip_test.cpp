// A club's file through the database and back: what pilots see of a point (its name as
// shortened, its position, its height) must come out as it went in.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ndbBuild.h"
#include "waypointFiles.h"

namespace waypoints {
namespace {

// Both hemispheres, heights in metres and feet, a name too long for a code, two codes
// that clash once cut to seven characters, a point at sea level and one without height.
constexpr const char* kClubCup =
    "name,code,country,lat,lon,elev,style,rwdir,rwlen,freq,desc\r\n"
    "\"Lindhof\",\"LINDHOF\",DE,4807.123N,01130.456E,504.0m,4,070,750m,\"123.500\",\"Club "
    "field\"\r\n"
    "\"Hohe Warte, Gipfel\",\"\",DE,4759.999N,01029.001E,1654ft,7,,,,\r\n"
    "\"Steinbruch Ost\",\"STEINBRO\",DE,4801.000N,01100.000E,610m,1,,,,\r\n"
    "\"Steinbruch West\",\"STEINBRW\",DE,4801.000N,01059.000E,612m,1,,,,\r\n"
    "\"Cape Point\",\"CAPE\",ZA,3421.432S,01829.472E,1m,1,,,,\r\n"
    "\"Mesa\",\"MESA\",US,3326.017N,11145.118W,,3,,,,\r\n"
    "\"Null\",\"NULL\",,0000.000N,00000.000E,0m,1,,,,\r\n";

// A point's position in decimal degrees that are no whole number of thousandths of a
// minute, and heights with fractions.
constexpr const char* kClubGpx =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
    " <wpt lat=\"48.1187167\" lon=\"11.5076\"><ele>504.4</ele><name>Lindhof</name>"
    "<sym>Airport</sym></wpt>\n"
    " <wpt lat=\"-34.3572\" lon=\"18.4912345\"><ele>12.6</ele><name>Cape Point</name></wpt>\n"
    " <wpt lat=\"33.4336111\" lon=\"-111.7519444\"><name>Mesa Tower</name></wpt>\n"
    " <wpt lat=\"0.0000001\" lon=\"-0.0000001\"><ele>1</ele><name>Almost Null</name></wpt>\n"
    "</gpx>\n";

std::optional<long> metresOf(const Waypoint& p) {
    if (!p.elevation) return std::nullopt;
    return p.elevation->metres();
}

// The points through the NDB text, the first one home.
struct ThroughTheDatabase {
    std::vector<std::string> names;
    std::vector<Waypoint> back;
};

ThroughTheDatabase throughTheDatabase(const std::vector<Waypoint>& points) {
    ThroughTheDatabase result;
    result.names = assignShortNames(points).names;
    std::set<std::string> replaced;
    NdbHeaderOptions header;
    header.description = "Club";
    const NdbText ndb = buildNdbText(points, result.names, 0, header, "", replaced);
    EXPECT_TRUE(ndb.errors.empty());
    result.back = readNdbPoints(ndb.text).points;
    return result;
}

void expectSamePoints(const std::vector<Waypoint>& in, const std::vector<std::string>& names,
                      const std::vector<Waypoint>& out, bool compareNames) {
    ASSERT_EQ(out.size(), in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        SCOPED_TRACE(in[i].name);
        if (compareNames) {
            EXPECT_EQ(out[i].code, names[i]);
        }
        EXPECT_EQ(out[i].latitudeLLS, in[i].latitudeLLS);
        EXPECT_EQ(out[i].longitudeLLS, in[i].longitudeLLS);
        // Sea level goes into the database as 1 m, the one height it changes.
        const std::optional<long> want = metresOf(in[i]);
        if (want && *want == 0) {
            EXPECT_EQ(metresOf(out[i]), 1);
        } else {
            EXPECT_EQ(metresOf(out[i]), want);
        }
        EXPECT_EQ(out[i].landable, in[i].landable);
    }
}

TEST(RoundTripTest, CupThroughTheDatabaseAndBackKeepsNamesPositionsAndHeights) {
    const std::vector<Waypoint> in = readCup(kClubCup).points;
    ASSERT_EQ(in.size(), 7u);
    const ThroughTheDatabase db = throughTheDatabase(in);
    EXPECT_EQ(db.names[1], "HOHEWAR");
    EXPECT_NE(db.names[2], db.names[3]);
    const std::vector<Waypoint> out = readCup(writeCup(db.back)).points;
    expectSamePoints(in, db.names, out, true);
    EXPECT_EQ(out[0].name.rfind("Lindhof", 0), 0u) << out[0].name;
}

TEST(RoundTripTest, GpxThroughTheDatabaseAndBackKeepsNamesPositionsAndHeights) {
    const std::vector<Waypoint> in = readGpx(kClubGpx).points;
    ASSERT_EQ(in.size(), 4u);
    const ThroughTheDatabase db = throughTheDatabase(in);
    const std::vector<Waypoint> out = readGpx(writeGpx(db.back)).points;
    expectSamePoints(in, db.names, out, false);
    for (std::size_t i = 0; i < in.size(); ++i) EXPECT_EQ(out[i].name, in[i].name);
}

}  // namespace
}  // namespace waypoints
