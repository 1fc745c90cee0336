/*
 * Tests how airspace definitions built from point lists, angle and endpoint arcs, airway segments
 * and map-coordinate polygons are printed, measured and translated by TranslateToVK40 into shape
 * records plus a 32-byte summary per airspace. The MapModel fixture sets the site origin and the
 * global longitude scale factor before each test, because every conversion to map coordinates
 * reads them. Its translate helper gives each call a fresh zeroed buffer and summary. It then
 * checks that the write pointer moved by exactly the bytes taken from the remaining space. The
 * last test lays out a whole image (header, then summaries, then shapes) and passes it to the
 * validity check and the dump.
 */
#include "mapBuild.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "ArcBuild.h"
#include "coordint.h"
#include "mapdataD.h"

namespace {

// Both values match their comments at 360000 units per degree: 18000000 / 360000 = 50 and 3600000
// / 360000 = 10.
const NAVLatLongT kHomeLat = 18000000;  // 50:00.000 N
const NAVLatLongT kHomeLon = 3600000;   // 010:00.000 E
const NavLatLongPoint kHome(kHomeLat, kHomeLon);

// Renders any value through its stream operator, so printer output can be compared as one string.
template <class T>
std::string text(const T& v) {
    std::ostringstream os;
    os << v;
    return os.str();
}

class MapModel : public ::testing::Test {
  protected:
    // The origin must be set before any point is converted, and LongitudeScaleFactor uses the same
    // home-latitude factor that GeographicExtents divides by.
    void SetUp() override {
        site_setOrigin(kHome);
        LongitudeScaleFactor = getLongitudeScaleFactor(kHomeLat);
    }

    // Translates one definition into a fresh buffer of `space` bytes.
    int translate(const AirSpaceDef& def, std::uint32_t space = 4096) {
        // Zero-filling means any byte the translation does not write reads as 0 in the expected
        // byte lists.
        buffer.assign(space, 0);
        // The summary is reset so that fields from an earlier call cannot leak into the next
        // comparison.
        summary = AirSpaceSummary();
        char* p = buffer.data();
        left = space;
        // Both p and left are updated by the call, and n is the number of shape bytes written.
        int n = def.TranslateToVK40(&summary, p, left);
        // The bytes consumed must equal how far the pointer moved; for example, a 14-byte polygon
        // in 20 bytes leaves left at 6 and p at data() + 14.
        EXPECT_EQ(p, buffer.data() + (space - left));
        return n;
    }
    std::vector<unsigned char> written(std::size_t n) const {
        return std::vector<unsigned char>(buffer.begin(), buffer.begin() + n);
    }

    std::vector<char> buffer;
    AirSpaceSummary summary;
    std::uint32_t left = 0;
};

// Pairs are (x, y) in map units, stored in the latitude/longitude type with y as latitude and x as
// longitude, so {1, 2} prints as NavLatLongPoint(2, 1).
std::unique_ptr<AirwayPolygon> mapPolygon(const std::vector<std::pair<int, int>>& pts) {
    auto poly = std::make_unique<AirwayPolygon>();
    for (auto [x, y] : pts) poly->AddPoint(NavLatLongPoint(y, x));
    return poly;
}

TEST_F(MapModel, MapCoordinatesRoundToTheNearestUnit) {
    // 6000 latitude units north is 185324 cm, and (185324 + 2048) >> 12 = 45. The same offset
    // south gives (-185324 + 2048) >> 12 = -45, because the shift rounds toward minus infinity.
    site_setOrigin(NavLatLongPoint(17994402, 4189902));
    MapXYpoint m;
    MapXY_from_NavLatLongPoint(m, NavLatLongPoint(17994402 + 6000, 4189902));  // 185324 cm north
    EXPECT_TRUE(m == MapXYpoint(0, 45));
    MapXY_from_NavLatLongPoint(m, NavLatLongPoint(17994402 - 6000, 4189902));  // shift floors
    EXPECT_TRUE(m == MapXYpoint(0, -45));
    // An offset saturated at 2^31 - 1 cm is rounded without overflow, then kept in
    // 16 bits.
    site_setOrigin(NavLatLongPoint(0, 0));
    MapXY_from_NavLatLongPoint(m, NavLatLongPoint(0, 100000000));
    EXPECT_EQ(dx_from_longitude(100000000, 0), 2147483647);
    // The sum is formed in 64 bits, so 2147483647 + 2048 does not wrap before the shift yields
    // 524288.
    EXPECT_EQ(m.Get_X(), static_cast<MapXY_T>((2147483647LL + 2048) >> 12));
}

TEST_F(MapModel, GeographicExtents) {
    AirSpaceDef def;
    EXPECT_TRUE(def.GetBoundingBox().lowerLeft == NavLatLongPoint());
    EXPECT_TRUE(def.GetBoundingBox().upperRight == NavLatLongPoint());

    // A radius of 10.0 puts the box 59959 latitude units either side of the center; the longitude
    // half-width is that value divided by the scale factor and truncated to int.
    auto arc = std::make_unique<AirspaceArcAngle>(true, -90, 270, 10.0, kHome);
    def.AddComponent(std::move(arc));
    auto box = def.GetBoundingBox();
    const int lonHalf = static_cast<int>(59959 / getLongitudeScaleFactor(kHomeLat));
    EXPECT_EQ(box.lowerLeft.latitude, kHomeLat - 59959);
    EXPECT_EQ(box.upperRight.latitude, kHomeLat + 59959);
    EXPECT_EQ(box.lowerLeft.longitude, kHomeLon - lonHalf);
    EXPECT_EQ(box.upperRight.longitude, kHomeLon + lonHalf);

    // Endpoint arcs use the raw distance to the start point on both axes.
    AirSpaceDef e;
    // The start is 300 north and 400 east of the center, so the radius is 500. The box is the
    // center plus or minus 500, (500, 1500) to (1500, 2500), with no longitude scaling and the end
    // point ignored.
    e.AddComponent(std::make_unique<AirspaceArcEndpoint>(
        true, NavLatLongPoint(1000, 2000), NavLatLongPoint(1300, 2400), NavLatLongPoint(0, 0)));
    box = e.GetBoundingBox();
    EXPECT_TRUE(box.lowerLeft == NavLatLongPoint(500, 1500));
    EXPECT_TRUE(box.upperRight == NavLatLongPoint(1500, 2500));
}

// Latitudes arrive as 100, 0, 50. The 0 lowers the minimum to 0, which counts as unset, so 50
// takes its place; longitudes 5 to 7 contain no zero and stay as given.
TEST_F(MapModel, PointOnTheEquatorCountsAsUnset) {
    auto list = std::make_unique<AirspacePointList>();
    list->AddPoint(NavLatLongPoint(100, 5));
    list->AddPoint(NavLatLongPoint(0, 6));
    list->AddPoint(NavLatLongPoint(50, 7));
    AirSpaceDef def;
    def.AddComponent(std::move(list));
    auto box = def.GetBoundingBox();
    EXPECT_EQ(box.lowerLeft.latitude, 50);  // lowered to 0 by the equator, then replaced
    EXPECT_EQ(box.upperRight.latitude, 100);
    EXPECT_EQ(box.lowerLeft.longitude, 5);
    EXPECT_EQ(box.upperRight.longitude, 7);
}

// The site line comes first, then each airspace name, then each component on its own line indented
// by two spaces. The endpoint arc prints no direction, a flight level prints as "FL 65", and an
// MSL altitude prints as " 1500 ft MSL" with a leading space.
TEST_F(MapModel, PrintersWriteTheirLines) {
    AirSpaceSite site;
    site.comment = "test site";
    AirSpaceDef* def = site.AddAirspace(std::make_unique<AirSpaceDef>());
    def->name = "ZONE";
    auto* list = def->AddComponent(std::make_unique<AirspacePointList>());
    list->AddPoint(kHome);
    list->AddPoint(NavLatLongPoint(-6000, -360000));
    def->AddComponent(std::make_unique<AirspaceArcAngle>(true, -90, 270, 2.5, kHome));
    def->AddComponent(std::make_unique<AirspaceArcEndpoint>(false, kHome, kHome, kHome));
    auto seg = std::make_unique<AirwaySegmentPoints>(MapAltitudeT(MapAltitudeT::FL, 65),
                                                     MapAltitudeT(MapAltitudeT::MSL, 1500), 8);
    seg->AddPoint(kHome);
    def->AddComponent(std::move(seg));
    def->AddComponent(mapPolygon({{1, 2}}));

    const std::string home = text(kHome);
    EXPECT_EQ(text(site),
              "Site comment: test site\n"
              "Airspace name: ZONE\n"
              "  PointList: " +
                  home + ", " + text(NavLatLongPoint(-6000, -360000)) +
                  "\n"
                  "  ArcAngle: center=" +
                  home +
                  ", radius=2.5, start=-90, end=270\n"
                  "  ArcEndpoint: center=" +
                  home + ", start=" + home + ", end=" + home +
                  "\n"
                  "  AirwaySegmentPoints: " +
                  home +
                  " width=8 floor=FL 65 ceil= 1500 ft MSL\n"
                  "  AirwayPolygon (points are in map coords): PointList: " +
                  text(NavLatLongPoint(2, 1)) + "\n");
    // A component printed on its own has neither the indent nor the trailing newline.
    EXPECT_EQ(text(*def->airspaceComponentBaseList[0]),
              "PointList: " + home + ", " + text(NavLatLongPoint(-6000, -360000)));
    // A box made from one point has equal corners, and its printer ends the line itself.
    EXPECT_EQ(text(NavLatLong_BoundingBox(kHome)),
              "lowerLeft = " + home + ", upperRight = " + home + "\n");
}

TEST_F(MapModel, SummaryAndPolygonRecord) {
    AirSpaceDef def;
    def.name = "TRIANGLE";
    def.type = Class_D;
    def.floor = MapAltitudeT(MapAltitudeT::AGL, 0);
    def.ceiling = MapAltitudeT(MapAltitudeT::FL, 95);
    def.openFigure = true;
    def.AddComponent(mapPolygon({{0, 0}, {10, 0}, {0, 10}}));
    // The open triangle becomes one 14-byte record: a two-byte header whose first byte is the
    // length 14, then each point as little-endian 16-bit x and y, so (10, 0) is 0x0A 0 0 0.
    EXPECT_EQ(translate(def), 14);
    EXPECT_EQ(written(14),
              (std::vector<unsigned char>{0x0E, 0x10, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0, 0x0A, 0}));
    // The box takes the zero-counts-as-unset rule: the x and y of 0 are replaced.
    const unsigned char expect[32] = {'T', 'R', 'I', 'A', 'N', 'G', 'L', 'E', 0, 0,   0,
                                      0,   3,   0,   0,   0,   2,   0,   95,  0, 0,   0,
                                      10,  0,   10,  0,   10,  0,   0,   0,   1, 0x87};
    // The summary is compared byte for byte, starting with the name padded with zeros to 12 bytes.
    // The same triangle dumps later with a box of (0, 10) to (10, 10): lower-left y ends at 10
    // although two points have y 0.
    EXPECT_EQ(std::memcmp(&summary, expect, 32), 0);
}

// A 12-character name fills the field with no terminator, shorter names are padded with zeros,
// longer ones are cut after 12, and an empty name leaves 12 zeros.
TEST_F(MapModel, NamesAreCutToTwelveDeviceCharacters) {
    struct Case {
        const char* name;
        const char* field;  // 12 bytes
    } cases[] = {
        {"ABCDEFGHIJKL", "ABCDEFGHIJKL"},
        {"ABCDEFGHIJK", "ABCDEFGHIJK\0"},
        {"ABCDEFGHIJKLM", "ABCDEFGHIJKL"},
        {"", "\0\0\0\0\0\0\0\0\0\0\0\0"},
    };
    for (const auto& c : cases) {
        AirSpaceDef def;
        def.name = c.name;
        translate(def);
        EXPECT_EQ(std::memcmp(summary.name, c.field, 12), 0) << c.name;
    }
}

TEST_F(MapModel, GeographicPointsAndArcsShareTheFirstPointFlag) {
    AirSpaceDef def;
    def.type = R_restricted;
    // A full turn from -90 to 270 degrees becomes four 14-byte conics, one per quarter, and the
    // one-point list adds a 6-byte record: 4 * 14 + 6 bytes and 5 shapes.
    def.AddComponent(std::make_unique<AirspaceArcAngle>(true, -90, 270, 2.0, kHome));
    auto* list = def.AddComponent(std::make_unique<AirspacePointList>());
    list->AddPoint(kHome);
    EXPECT_EQ(translate(def), 4 * 14 + 6);
    EXPECT_EQ(summary.shapeCnt, 5);
    // Radius 2.0 is 90 map units here. The first quarter runs from (-90, 0), with 0xFFA6 being
    // -90, to (0, 90), and its control point sits at the corner (-90, 90).
    const std::vector<unsigned char> firstConic = {0x0E, 0x20, 0xA6, 0xFF, 0,    0,    0,
                                                   0,    0x5A, 0,    0xA6, 0xFF, 0x5A, 0};
    EXPECT_EQ(written(14), firstConic);
    EXPECT_EQ(std::vector<unsigned char>(buffer.begin() + 56, buffer.begin() + 62),
              (std::vector<unsigned char>{0x06, 0x10, 0, 0, 0, 0}));
    // The box covers the circle; the single point is the origin, written as four zero bytes after
    // its 0x06 header.
    EXPECT_TRUE(summary.boundingBox.lowerLeft == MapXYpoint(-90, -90));
    EXPECT_TRUE(summary.boundingBox.upperRight == MapXYpoint(90, 90));
}

TEST_F(MapModel, EndpointArcRunsFromStartToEnd) {
    // A quarter circle of 100 units from north to east of the home point.
    AirSpaceDef def;
    auto arc = std::make_unique<AirspaceArcEndpoint>();
    arc->clockwise = true;
    arc->center = kHome;
    // 13261 latitude units make 100 map units at this origin; 20630 longitude units come to about
    // 100 after longitude scaling.
    arc->start = NavLatLongPoint(kHomeLat + 13261, kHomeLon);  // 100 units north
    arc->end = NavLatLongPoint(kHomeLat, kHomeLon + 20630);    // about 100 units east
    MapXYpoint s, e;
    // The expected ends come from the same conversion, so only start-to-start and end-to-finish
    // are checked, not the exact unit values.
    MapXY_from_NavLatLongPoint(s, arc->start);
    MapXY_from_NavLatLongPoint(e, arc->end);
    def.AddComponent(std::move(arc));
    EXPECT_EQ(translate(def), 14);
    ConicSplineStorage conic{MapXYpoint(), MapXYpoint(), MapXYpoint()};
    std::memcpy(static_cast<void*>(&conic), buffer.data(), 14);
    EXPECT_TRUE(MapXYpoint(conic.start) == s);
    EXPECT_TRUE(MapXYpoint(conic.finish) == e);
}

TEST_F(MapModel, CorridorPolygonDebugText) {
    AirSpaceDef def;
    def.AddComponent(mapPolygon({{0, 0}, {10, -3}, {0, 10}}));
    // The debug text goes to g_polygonOutput only while g_enableASPolygonOutput is true: the point
    // count on one line, then one "x y" line per point.
    std::ostringstream polygons;
    g_polygonOutput = &polygons;
    translate(def);  // not enabled: nothing
    g_enableASPolygonOutput = true;
    translate(def);
    // Both globals are reset so later tests write no debug text and keep no pointer to this local
    // stream.
    g_enableASPolygonOutput = false;
    g_polygonOutput = nullptr;
    EXPECT_EQ(polygons.str(), "3\n0 0\n10 -3\n0 10\n");
}

TEST_F(MapModel, ComponentsThatWriteNothing) {
    AirSpaceDef def;
    // An airway segment, an arc with equal start and end angles, and an empty point list each
    // write no record, so the space and the shape count stay untouched.
    auto seg = std::make_unique<AirwaySegmentPoints>(MapAltitudeT(), MapAltitudeT(), 5);
    seg->AddPoint(kHome);
    def.AddComponent(std::move(seg));
    def.AddComponent(std::make_unique<AirspaceArcAngle>(true, 30, 30, 2.0, kHome));
    def.AddComponent(std::make_unique<AirspacePointList>());
    EXPECT_EQ(translate(def, 100), 0);
    EXPECT_EQ(left, 100u);
    EXPECT_EQ(summary.shapeCnt, 0);
}

TEST_F(MapModel, ComponentThatFillsMostOfTheSpaceStillFits) {
    AirSpaceDef def;
    def.AddComponent(mapPolygon({{1, 1}, {2, 2}, {3, 3}}));  // 14 of 20 bytes
    // Three points need 2 + 4 * 3 = 14 bytes, which fit in 20 and leave 6.
    EXPECT_EQ(translate(def, 20), 14);
    EXPECT_EQ(left, 6u);
}

// Every failure names the component, but a full image names the airspace and its input
// line only: the component is no fault, and its points can run to tens of kilobytes. The
// caller reports it and writes no image.
TEST_F(MapModel, TranslationErrors) {
    // Translation must throw a std::string; the message is compared in full when whole is set,
    // otherwise only its opening.
    auto expectError = [&](AirSpaceDef& def, std::uint32_t space, const std::string& start,
                           bool whole = false) {
        try {
            translate(def, space);
            ADD_FAILURE() << "no error for " << start;
        } catch (const std::string& e) {
            EXPECT_EQ(whole ? e : e.substr(0, start.size()), start);
        }
    };
    {
        AirSpaceDef def;
        def.name = "Y12";
        def.lineNumber = 3140;
        def.AddComponent(mapPolygon({{1, 1}, {2, 2}, {3, 3}}));
        // Three points need 14 bytes but only 13 are given, so nothing is written and the message
        // names the airspace and its input line.
        expectError(def, 13,
                    "Error (Out of Shape Space !) translating airspace \"Y12\" (line 3140)", true);
        EXPECT_EQ(left, 13u);  // nothing written
    }
    {
        // Two conics, room for one: the first is written, the second skipped.
        AirSpaceDef def;
        // Half a turn is two 14-byte conics, so 20 bytes take the first and leave 6. With no line
        // number set, the message ends after the empty name.
        def.AddComponent(std::make_unique<AirspaceArcAngle>(true, 0, 180, 2.0, kHome));
        expectError(def, 20, "Error (Out of Shape Space !) translating airspace \"\"", true);
        EXPECT_EQ(left, 6u);
    }
    {
        AirSpaceDef def;
        // The radius is measured from center to start, which are equal here, so the arc is
        // rejected even though its end lies 20000 units away.
        def.AddComponent(std::make_unique<AirspaceArcEndpoint>(
            true, kHome, kHome, NavLatLongPoint(kHomeLat + 20000, kHomeLon)));
        expectError(def, 100,
                    "Error (Zero radius arc !) translating airspace component:\n"
                    "ArcEndpoint: center=");
    }
    {
        AirSpaceDef def;
        def.AddComponent(std::make_unique<AirspaceArcAngle>(true, 0, 720, 2.0, kHome));
        expectError(def, 100, "Error (Arc turns more than a full circle !) translating");
    }
    {
        AirSpaceDef def;
        // The type count is one past the last valid type, and the message gives its value, 18.
        def.type = AirspaceType_Cnt;
        expectError(def, 100, "Airspace type 18 out of range in airspace");
    }
}

// An outline longer than a record holds is written as records of at most 1023 points
// joined end to end: each starts at the point where the one before ended.
TEST_F(MapModel, LongOutlinesAreRecordsJoinedEndToEnd) {
    // A record holds at most 1023 points (2 + 4 * 1023 = 4094 bytes), and each later record
    // repeats the previous one's last point. With 2500 points: 0 to 1022, then 1022 to 2044, then
    // 2044 to 2499, which is 456 points.
    const struct {
        int points;
        std::vector<int> recordPoints;
    } cases[] = {
        {1023, {1023}},          {1024, {1023, 2}},         {2045, {1023, 1023}},
        {2046, {1023, 1023, 2}}, {2500, {1023, 1023, 456}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.points);
        AirSpaceDef def;
        auto* list = def.AddComponent(mapPolygon({}));
        // Point i has x = i and y = i % 700, so its place in the outline can be read back from its
        // coordinates.
        for (int i = 0; i < c.points; ++i) list->AddPoint(NavLatLongPoint(i % 700, i));
        int bytes = 0;
        for (int n : c.recordPoints) bytes += 2 + 4 * n;
        ASSERT_EQ(translate(def, 16384), bytes);
        EXPECT_EQ(left, 16384u - bytes);
        EXPECT_EQ(summary.shapeCnt, c.recordPoints.size());
        // Every point once, in order, plus the joints repeated.
        const unsigned char* p = reinterpret_cast<const unsigned char*>(buffer.data());
        int next = 0;
        for (std::size_t r = 0; r < c.recordPoints.size(); ++r) {
            const auto* record = reinterpret_cast<const PolygonStorage*>(p);
            ASSERT_EQ(record->GetType(), BaseShapeStorage::Polygon);
            ASSERT_EQ(record->PointCount(), c.recordPoints[r]);
            // Stepping back one makes each later record's first point match the previous record's
            // last point.
            if (r > 0) --next;  // the joint
            for (int i = 0; i < c.recordPoints[r]; ++i, ++next) {
                const MapXYpointBASE m = record->GetPoint(i);
                ASSERT_EQ(m.Get_X(), next) << "record " << r << " point " << i;
                ASSERT_EQ(m.Get_Y(), next % 700);
            }
            // GetLength includes the header, so p lands on the next record.
            p += record->GetLength();
        }
        EXPECT_EQ(next, c.points);
        EXPECT_TRUE(summary.boundingBox.upperRight == MapXYpoint(c.points - 1, 699));
    }
    // Not all of the records fit: nothing is written, the length needed is returned.
    AirSpaceDef def;
    auto* list = def.AddComponent(mapPolygon({}));
    // 1100 points need records of 1023 and 78 points, 4094 + 314 = 4408 bytes. 4100 would hold the
    // first record alone, but the whole outline is rejected and nothing is written.
    for (int i = 0; i < 1100; ++i) list->AddPoint(NavLatLongPoint(1, i));
    EXPECT_THROW(translate(def, 4100), std::string);
    EXPECT_EQ(left, 4100u);
}

// What a file may list in one outline: as many points as one image can hold.
TEST_F(MapModel, OutlinesTakeAsManyPointsAsAnImageHolds) {
    EXPECT_EQ(MaxOutlinePoints(), 16330u);
    EXPECT_EQ(TooManyPointsText(),
              "Exceeded maximum number of points (16330) listed sequentially in one airspace");
    AirspacePointList list;
    // The list accepts exactly MaxOutlinePoints points; the next one throws the limit text and the
    // list keeps its size.
    for (std::size_t i = 0; i < MaxOutlinePoints(); ++i) list.AddOutlinePoint(NavLatLongPoint());
    try {
        list.AddOutlinePoint(NavLatLongPoint());
        ADD_FAILURE() << "one point more was taken";
    } catch (const std::string& e) {
        EXPECT_EQ(e, TooManyPointsText());
    }
    EXPECT_EQ(list.ptList.size(), MaxOutlinePoints());
    // The longest outline fills an image with one airspace to the last bytes.
    AirSpaceDef def;
    def.AddComponent(std::make_unique<AirspacePointList>(list));
    // The space is the image less the 90-byte header and one 32-byte summary. 16330 points make 15
    // full records plus one of 16330 - 15 * 1022 = 1000 points: 15 * 4094 + 4002 = 65412 bytes,
    // leaving at most 4 bytes.
    const std::uint32_t space = NAVmapHeaderT::kMaxImageBytes - 90 - 32;
    EXPECT_LE(space - static_cast<std::uint32_t>(translate(def, space)), 4u);
}

TEST_F(MapModel, ShapeLimit) {
    AirSpaceDef many;
    // Each one-point polygon is a 6-byte record; 255 are accepted, and a 256th makes the
    // translation throw.
    for (int i = 0; i < 255; ++i) many.AddComponent(mapPolygon({{i, i}}));
    EXPECT_EQ(translate(many, 8192), 255 * 6);
    EXPECT_EQ(summary.shapeCnt, 255);
    many.AddComponent(mapPolygon({{1, 1}}));
    try {
        translate(many, 8192);
        ADD_FAILURE() << "256 shapes accepted";
    } catch (const std::string& e) {
        const std::string expected =
            "Error (Too many shapes in one airspace (more than 255) !) translating";
        EXPECT_EQ(e.substr(0, expected.size()), expected);
    }
}

// Airspaces -> image -> validity check -> dump, with the image laid out the way
// the converters lay it out.
TEST_F(MapModel, TranslatedImagePassesTheCheckAndDumps) {
    AirSpaceSite site;
    AirSpaceDef* a = site.AddAirspace(std::make_unique<AirSpaceDef>());
    a->name = "CIRCLE";
    a->type = CTR_CTR;
    a->AddComponent(std::make_unique<AirspaceArcAngle>(true, -90, 270, 2.0, kHome));
    AirSpaceDef* b = site.AddAirspace(std::make_unique<AirSpaceDef>());
    b->name = "LINE";
    b->type = Border;
    b->openFigure = true;
    b->AddComponent(mapPolygon({{0, 0}, {10, 0}, {0, 10}}));

    std::vector<char> blob(NAVmapHeaderT::kMaxImageBytes, 0);
    // The header and summaries are constructed in place in the zeroed image, so their fields start
    // from defaults before being set.
    auto* hdr = new (blob.data()) NAVmapHeaderT();
    hdr->mapHomePoint.latitude = kHomeLat;
    hdr->mapHomePoint.longitude = kHomeLon;
    hdr->ASarrayOffset = 90;
    hdr->AScnt = static_cast<std::uint16_t>(site.airspaceList.size());
    // The header takes 90 bytes and each airspace has one 32-byte summary, so the shapes start at
    // 90 + 32 * 2 = 154.
    const std::uint32_t shapeOffset = 90 + 32 * hdr->AScnt;
    hdr->shapeArrayOffset = shapeOffset;
    char* shapes = blob.data() + shapeOffset;
    std::uint32_t space = NAVmapHeaderT::kMaxImageBytes - shapeOffset;
    std::uint32_t running = 0;
    auto* summaries = reinterpret_cast<AirSpaceSummary*>(blob.data() + 90);
    for (const auto& def : site.airspaceList) {
        AirSpaceSummary* s = new (summaries++) AirSpaceSummary();
        // The handle is the airspace's offset into the shape area, taken before translating: 0 for
        // CIRCLE and 56 for LINE, after the four conics.
        s->shapeStorageHandle = static_cast<std::uint16_t>(running);
        // Each call advances shapes and reduces space, so the next airspace writes after the last
        // one.
        running += def->TranslateToVK40(s, shapes, space);
    }
    hdr->aggregateLength = shapeOffset + running;
    hdr->setCheckSum(blob.size());
    // 90 header bytes, 64 for two summaries, 56 for four conics and 14 for the triangle make 224.
    ASSERT_EQ(hdr->aggregateLength, 90u + 64 + 56 + 14);
    EXPECT_TRUE(blob_AOK(blob.data(), hdr->aggregateLength));

    // The dump reads through the accessor, which is pointed at this image and cleared afterwards
    // so no later test reads the vector.
    PF_MapDataAccessor::SetBlobAddress(blob.data(), hdr->aggregateLength);
    std::ostringstream os;
    DumpCompleteMapData(os);
    PF_MapDataAccessor::SetBlobAddress(nullptr, 0);
    const std::string banner(
        "==============================  Airspace dump  ==============================\n");
    // CTR_CTR dumps as type 9 and Border as 16. closed=No comes from openFigure, and LINE's shapes
    // start at 56, the handle set above.
    EXPECT_EQ(os.str(), banner +
                            "AScnt=2\n"
                            "aggregateLength=224, ASarrayOffset=90, shapeArrayOffset=154\n"
                            "\n"
                            "\n"
                            "Airspace[CIRCLE], closed=Yes, airspaceType=9\n"
                            "BoundingBox[lowerLeft=<Mxy=-90,-90>, upperRight=<Mxy=90,90>]\n"
                            "contains 4 shapes, starting at offset 0:\n"
                            "Conic[start<Mxy=-90,0>, finish<Mxy=0,90>, arcControl<Mxy=-90,90>]\n"
                            "Conic[start<Mxy=0,90>, finish<Mxy=90,0>, arcControl<Mxy=90,90>]\n"
                            "Conic[start<Mxy=90,0>, finish<Mxy=0,-90>, arcControl<Mxy=90,-90>]\n"
                            "Conic[start<Mxy=0,-90>, finish<Mxy=-90,0>, arcControl<Mxy=-90,-90>]\n"
                            "\n"
                            "Airspace[LINE], closed=No, airspaceType=16\n"
                            "BoundingBox[lowerLeft=<Mxy=0,10>, upperRight=<Mxy=10,10>]\n"
                            "contains 1 shapes, starting at offset 56:\n"
                            "Poly[<Mxy=0,0>,<Mxy=10,0>,<Mxy=0,10>]\n" +
                            banner);
}

}  // namespace
