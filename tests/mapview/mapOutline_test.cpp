/*
 * Checks the outline geometry and reading in mapOutline.h. ShapeOfConic sorts a start, finish and
 * control point into straight, circular or general conic and gives the radius, sweep and weight.
 * PointOnConic evaluates that conic at a parameter t from 0 to 1, and TraceOutline turns an
 * outline's vertices and conic pieces into one polyline. ReadOutlines is tested against an image
 * built in memory and handed to the global map-data accessor. The name helpers for text stored on
 * the device are checked on their own.
 */
#include "mapOutline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "airspace/imageBuilder.h"

namespace {

constexpr double kPi = 3.141592653589793;

// Builds a map point from plain ints so that the case tables below can stay as integer pairs.
MapXYpointBASE pt(int x, int y) {
    return MapXYpoint(static_cast<MapXY_T>(x), static_cast<MapXY_T>(y));
}

// The conics the converters write for arcs (the full circle of 2 NM about (0, 0) in its
// four quarters, and single pieces either way round) stand for the arcs they came from.
TEST(ShapeOfConic, QuarterPiecesAreCircular) {
    // In each case the control point is where the tangents at start and finish meet. A negative
    // sweep means clockwise, so the four pieces of the circle give -90 and the last piece +90.
    const struct {
        const char* what;
        int s[2], f[2], c[2];
        double radius, sweepDegrees;
    } cases[] = {
        {"west to north, clockwise", {-90, 0}, {0, 90}, {-90, 90}, 90, -90},
        {"north to east", {0, 90}, {90, 0}, {90, 90}, 90, -90},
        {"east to south", {90, 0}, {0, -90}, {90, -90}, 90, -90},
        {"south to west", {0, -90}, {-90, 0}, {-90, -90}, 90, -90},
        {"east to north, counter-clockwise", {100, 0}, {0, 100}, {100, 100}, 100, 90},
    };
    for (const auto& c : cases) {
        const auto s = pt(c.s[0], c.s[1]), f = pt(c.f[0], c.f[1]), k = pt(c.c[0], c.c[1]);
        const ConicShape conic = ShapeOfConic(s, f, k);
        ASSERT_FALSE(conic.straight) << c.what;
        EXPECT_TRUE(conic.circular) << c.what;
        EXPECT_NEAR(conic.radius, c.radius, 1e-9) << c.what;
        EXPECT_NEAR(conic.sweep * 180 / kPi, c.sweepDegrees, 1e-9) << c.what;
        // A quarter circle drawn as a rational conic takes the weight cos 45° = sqrt(0.5), so
        // every case here must give that value.
        EXPECT_NEAR(conic.weight, std::sqrt(0.5), 1e-12) << c.what;
        // Samples along the parameter, ends included, must all lie at the radius from (0, 0). This
        // is what makes the conic a true circle and not just some curve through the same three
        // points.
        for (double t : {0.0, 0.1, 0.5, 0.8, 1.0}) {
            const MapPointD p = PointOnConic(s, f, k, conic.weight, t);
            EXPECT_NEAR(std::hypot(p.x, p.y), c.radius, 1e-9) << c.what << " t=" << t;
        }
    }
}

// The piece of a clockwise arc from 0 to 45 degrees of radius 100 about (1000, 2000),
// its points rounded to the unit: still on its circle to half a unit.
TEST(ShapeOfConic, RoundedPieceStaysOnItsCircle) {
    // On the circle of 100 about (1000, 2000), 45 degrees clockwise from north lands at (1070.7,
    // 2070.7), rounded to (1071, 2071). The tangents meet 100 * tan 22.5° = 41.4 units east of the
    // start, rounded to (1041, 2100).
    const auto s = pt(1000, 2100), f = pt(1071, 2071), k = pt(1041, 2100);
    const ConicShape conic = ShapeOfConic(s, f, k);
    ASSERT_FALSE(conic.straight);
    EXPECT_TRUE(conic.circular);
    // Rounding moves each point by up to half a unit, so radius and sweep get small tolerances
    // while the sampled points must stay within 0.5 of the circle.
    EXPECT_NEAR(conic.radius, 100, 3);
    EXPECT_NEAR(conic.sweep * 180 / kPi, -45, 1);
    for (int i = 0; i <= 10; ++i) {
        const MapPointD p = PointOnConic(s, f, k, conic.weight, i / 10.0);
        EXPECT_NEAR(std::hypot(p.x - 1000, p.y - 2000), 100, 0.5) << i;
    }
}

// The second quarter of an end-point arc whose end lies farther from the centre than
// its start (219 and 254 units): no circle, but a curve that leaves along one tangent
// and arrives along the other, as the instrument's conic does.
TEST(ShapeOfConic, UnequalTangentsGiveAConicBetweenThem) {
    const auto s = pt(991, -431), f = pt(853, -606), k = pt(955, -541);
    const ConicShape conic = ShapeOfConic(s, f, k);
    ASSERT_FALSE(conic.straight);
    EXPECT_FALSE(conic.circular);
    EXPECT_LT(conic.sweep, 0);
    // The sine of the angle between a direction and the tangent it should follow.
    auto offTangent = [](MapPointD from, MapPointD to, double tx, double ty) {
        const double dx = to.x - from.x, dy = to.y - from.y;
        return (dx * ty - dy * tx) / std::hypot(dx, dy) / std::hypot(tx, ty);
    };
    // Points a millionth of the parameter from each end give the directions in which the curve
    // leaves and arrives.
    const MapPointD near0 = PointOnConic(s, f, k, conic.weight, 1e-6);
    const MapPointD near1 = PointOnConic(s, f, k, conic.weight, 1 - 1e-6);
    // At the start the tangent runs towards the control point, (955 - 991, -541 + 431) = (-36,
    // -110). At the finish it runs from the control point to the finish.
    EXPECT_NEAR(offTangent({991, -431}, near0, 955 - 991, -541 + 431), 0, 1e-5);
    EXPECT_NEAR(offTangent(near1, {853, -606}, 853 - 955, -606 + 541), 0, 1e-5);
}

TEST(ShapeOfConic, DegenerateConicsAreStraight) {
    const struct {
        const char* what;
        int s[2], f[2], c[2];
    } cases[] = {
        {"control on the chord", {0, 0}, {100, 0}, {50, 0}},
        {"control beyond the chord", {0, 0}, {100, 0}, {150, 0}},
        {"control at the start", {0, 0}, {100, 0}, {0, 0}},
        {"control at the finish", {0, 0}, {100, 100}, {100, 100}},
        {"start at the finish", {5, 5}, {5, 5}, {50, 0}},
        {"all in one point", {7, 7}, {7, 7}, {7, 7}},
    };
    // In each case the control lies on the chord's line, or coincides with an end, or the ends
    // coincide, so no curve can be formed.
    for (const auto& c : cases)
        EXPECT_TRUE(
            ShapeOfConic(pt(c.s[0], c.s[1]), pt(c.f[0], c.f[1]), pt(c.c[0], c.c[1])).straight)
            << c.what;
    // Tangents meeting far beyond any map: no circle, a nearly straight conic.
    const ConicShape flat = ShapeOfConic(pt(-32768, 0), pt(32767, 0), pt(0, 1));
    EXPECT_FALSE(flat.straight);
    EXPECT_FALSE(flat.circular);
}

// Makes an outline value without reading any image, so that TraceOutline can be tested on
// hand-made pieces.
AirspaceOutline outline(bool closed, std::vector<OutlinePiece> pieces) {
    AirspaceOutline a{};
    a.closed = closed;
    a.pieces = std::move(pieces);
    return a;
}

// Only the start is set for a vertex; finish and control stay at (0, 0).
OutlinePiece vertex(int x, int y) {
    return {false, pt(x, y), pt(0, 0), pt(0, 0)};
}

OutlinePiece conic(int sx, int sy, int fx, int fy, int cx, int cy) {
    return {true, pt(sx, sy), pt(fx, fy), pt(cx, cy)};
}

TEST(TraceOutline, CircleInStepsOfAtMostTheGivenAngle) {
    const auto circle =
        outline(true, {conic(-90, 0, 0, 90, -90, 90), conic(0, 90, 90, 0, 90, 90),
                       conic(90, 0, 0, -90, 90, -90), conic(0, -90, -90, 0, -90, -90)});
    const auto line = TraceOutline(circle, 3);
    ASSERT_EQ(line.size(), 4u * 38 + 1);  // 38 steps a quarter, back to the start
    EXPECT_EQ(line.front().x, line.back().x);
    EXPECT_EQ(line.front().y, line.back().y);
    // Each step is checked to be at most 3 degrees. That is why a quarter takes 38 steps, more
    // than the 90 / 3 = 30 that equal angles would need.
    for (std::size_t i = 0; i < line.size(); ++i) {
        EXPECT_NEAR(std::hypot(line[i].x, line[i].y), 90, 1e-9);
        if (i == 0) continue;
        // std::remainder takes the difference modulo a full turn, so the jump across ±180 degrees
        // does not show up as a near-360 step. A positive step means the trace runs clockwise.
        const double step =
            std::atan2(line[i - 1].y, line[i - 1].x) - std::atan2(line[i].y, line[i].x);
        const double degrees = std::remainder(step, 2 * kPi) * 180 / kPi;
        EXPECT_GT(degrees, 0) << i;  // clockwise
        EXPECT_LE(degrees, 3) << i;
    }
}

TEST(TraceOutline, PiecesAreJoinedByStraightLines) {
    // A vertex, an arc starting elsewhere, a vertex; closed back to the first vertex.
    const auto shape =
        outline(true, {vertex(0, 0), conic(100, 0, 0, 100, 100, 100), vertex(0, 100)});
    const auto line = TraceOutline(shape, 45);
    // Expected order: (0, 0), the arc's start (100, 0), two points inside the arc, the arc's
    // finish (0, 100) that the next vertex duplicates, then the closing (0, 0).
    ASSERT_EQ(line.size(), 6u);  // the repeated (0, 100) is left out
    const std::vector<std::pair<double, double>> corners = {{0, 0}, {100, 0}, {0, 100}, {0, 0}};
    // Indices 0 and 1 map to the first two corners and 4 and 5 to the last two, skipping the arc
    // points checked below.
    for (std::size_t i : {0, 1, 4, 5}) {
        const auto& corner = corners[i < 2 ? i : i - 2];
        EXPECT_EQ(line[i].x, corner.first) << i;
        EXPECT_EQ(line[i].y, corner.second) << i;
    }
    for (std::size_t i : {2, 3}) {
        EXPECT_NEAR(std::hypot(line[i].x, line[i].y), 100, 1e-9) << i;
        EXPECT_GT(line[i].x, 0);
        EXPECT_GT(line[i].y, 0);
    }
}

TEST(TraceOutline, OpenOutlinesStayOpen) {
    const auto line =
        TraceOutline(outline(false, {vertex(0, 0), vertex(10, 0), vertex(10, 10)}), 3);
    ASSERT_EQ(line.size(), 3u);
    EXPECT_EQ(line.back().x, 10);
    EXPECT_EQ(line.back().y, 10);
    // An empty closed outline gives no points. A single vertex gives only itself, with no closing
    // repeat.
    EXPECT_TRUE(TraceOutline(outline(true, {}), 3).empty());
    EXPECT_EQ(TraceOutline(outline(true, {vertex(4, 4)}), 3).size(), 1u);
}

TEST(ReadOutlines, EverySummaryWithItsPiecesInOrder) {
    TestAirspace a;
    a.name = "Altmark CTR";
    a.type = CTR_CTR;
    a.floor = MapAltitudeT(MapAltitudeT::AGL, 0);
    a.ceiling = MapAltitudeT(MapAltitudeT::MSL, 3500);
    // One one-vertex polygon, a conic and a two-vertex polygon make the four pieces expected
    // below; the unknown record adds none.
    a.records = {polygonRecord({{620, -154}}),
                 conicRecord(852, -154, 991, -431, 1060, -223),
                 {0x04, 0x70, 0xAA, 0xBB},  // of no known type: skipped
                 polygonRecord({{621, -606}, {600, -600}})};
    TestAirspace b;
    b.name =
        "Gr\xC0"
        "ben\xD6Line\x01";                    // 12 characters: no terminator
    b.type = static_cast<AirspaceTypeT>(99);  // beyond the table, as a damaged image may have
    b.open = true;
    auto image = buildImage(18000000, 3600000, {a, b});
    // The accessor keeps a pointer into image, which lives only in this test, so it is cleared
    // again straight after reading.
    PF_MapDataAccessor::SetBlobAddress(image.data(), image.size());
    const auto list = ReadOutlines();
    PF_MapDataAccessor::SetBlobAddress(nullptr, 0);

    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].index, 0u);
    EXPECT_EQ(list[0].name, "Altmark CTR");
    EXPECT_EQ(list[0].typeNumber, CTR_CTR);
    EXPECT_TRUE(list[0].closed);
    EXPECT_EQ(list[0].floor, a.floor);
    EXPECT_EQ(list[0].ceiling, a.ceiling);
    ASSERT_EQ(list[0].pieces.size(), 4u);
    EXPECT_FALSE(list[0].pieces[0].conic);
    EXPECT_TRUE(list[0].pieces[1].conic);
    EXPECT_EQ(list[0].pieces[1].start, pt(852, -154));
    EXPECT_EQ(list[0].pieces[1].finish, pt(991, -431));
    EXPECT_EQ(list[0].pieces[1].control, pt(1060, -223));
    // The fourth piece is the second vertex of the last polygon, so vertices keep their order
    // within and across records.
    EXPECT_EQ(list[0].pieces[3].start, pt(600, -600));

    EXPECT_EQ(list[1].index, 1u);
    // All twelve stored bytes reach the name, with nothing cut at a terminator, each converted to
    // UTF-8.
    EXPECT_EQ(list[1].name,
              "Gr\xC3\xA4"
              "ben Line\xEF\xBF\xBD");
    EXPECT_EQ(list[1].typeNumber, 99);
    EXPECT_FALSE(list[1].closed);
    // Airspace b has no records. It is marked open, so it reads as not closed with no pieces, yet
    // it still gets a summary entry.
    EXPECT_TRUE(list[1].pieces.empty());
}

TEST(DeviceText, ToUtf8) {
    EXPECT_EQ(DeviceTextToUtf8("Hohe Wand D2"), "Hohe Wand D2");
    EXPECT_EQ(DeviceTextToUtf8("\xBA\xBB\xC0\xC1"), "\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xA5");
    // Of the six bytes, the second comes out as a space and each of the last three as the same
    // three-byte replacement sequence.
    EXPECT_EQ(DeviceTextToUtf8(std::string("a\xD6"
                                           "b\x7F\x0A\x80",
                                           6)),
              "a b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

// Matching compares at most the first twelve characters and ignores case. A wanted name shorter
// than the stored one fails, and a longer one passes if its first twelve agree. A stored name
// under twelve characters must be matched whole.
TEST(NameMatches, FirstTwelveCharactersAnyCase) {
    AirspaceOutline a{};
    a.name = "Steinbruch R";  // "Steinbruch R1" as stored
    AirspaceOutline b{};
    b.name = "M\xC3\xBChle";  // the device's u-umlaut
    const struct {
        const AirspaceOutline& airspace;
        const char* wanted;
        bool matches;
    } cases[] = {
        {a, "Steinbruch R1", true},
        {a, "STEINBRUCH r", true},
        {a, "Steinbruch", false},
        {a, "Steinbruch R12345", true},
        {b, "m\xC3\xBChle", true},
        {b, "Muehle", false},
        {b, "M\xC3\xBChle Nord ist weit", false},
    };
    for (const auto& c : cases) EXPECT_EQ(NameMatches(c.airspace, c.wanted), c.matches) << c.wanted;
}

}  // namespace
