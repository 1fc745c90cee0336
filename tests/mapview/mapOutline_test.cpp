#include "mapOutline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "airspace/imageBuilder.h"

namespace {

constexpr double kPi = 3.141592653589793;

MapXYpointBASE pt(int x, int y) {
    return MapXYpoint(static_cast<MapXY_T>(x), static_cast<MapXY_T>(y));
}

// The conics the converters write for arcs (the full circle of 2 NM about (0, 0) in its
// four quarters, and single pieces either way round) stand for the arcs they came from.
TEST(ArcOfConic, QuarterPiecesGiveTheirCircle) {
    const struct {
        const char* what;
        int s[2], f[2], c[2];
        double sweepDegrees;
    } cases[] = {
        {"west to north, clockwise", {-90, 0}, {0, 90}, {-90, 90}, -90},
        {"north to east", {0, 90}, {90, 0}, {90, 90}, -90},
        {"east to south", {90, 0}, {0, -90}, {90, -90}, -90},
        {"south to west", {0, -90}, {-90, 0}, {-90, -90}, -90},
        {"east to north, counter-clockwise", {100, 0}, {0, 100}, {100, 100}, 90},
    };
    for (const auto& c : cases) {
        const ConicArc arc = ArcOfConic(pt(c.s[0], c.s[1]), pt(c.f[0], c.f[1]), pt(c.c[0], c.c[1]));
        ASSERT_FALSE(arc.straight) << c.what;
        EXPECT_NEAR(arc.centre.x, 0, 1e-9) << c.what;
        EXPECT_NEAR(arc.centre.y, 0, 1e-9) << c.what;
        EXPECT_NEAR(arc.startRadius, std::abs(c.s[0] + c.s[1]), 1e-9) << c.what;
        EXPECT_NEAR(arc.finishRadius, arc.startRadius, 1e-9) << c.what;
        EXPECT_NEAR(arc.sweep * 180 / kPi, c.sweepDegrees, 1e-9) << c.what;
    }
}

// The piece of a clockwise arc from 0 to 45 degrees of radius 100 about (1000, 2000):
// its points are rounded to the unit, which moves the centre of the circle through them
// by a few units, yet the arc between them stays on the circle it stands for.
TEST(ArcOfConic, RoundedPieceStaysOnItsCircle) {
    const ConicArc arc = ArcOfConic(pt(1000, 2100), pt(1071, 2071), pt(1041, 2100));
    ASSERT_FALSE(arc.straight);
    EXPECT_NEAR(arc.sweep * 180 / kPi, -45, 1.5);
    for (int k = 0; k <= 10; ++k) {
        const double a = arc.startAngle + arc.sweep * k / 10;
        const double r = arc.startRadius + (arc.finishRadius - arc.startRadius) * k / 10;
        const double x = arc.centre.x + r * std::cos(a), y = arc.centre.y + r * std::sin(a);
        EXPECT_NEAR(std::hypot(x - 1000, y - 2000), 100, 0.5) << k;
    }
}

TEST(ArcOfConic, DegenerateConicsAreStraight) {
    const struct {
        const char* what;
        int s[2], f[2], c[2];
    } cases[] = {
        {"control on the chord", {0, 0}, {100, 0}, {50, 0}},
        {"control at the start", {0, 0}, {100, 0}, {0, 0}},
        {"control at the finish", {0, 0}, {100, 100}, {100, 100}},
        {"start at the finish", {5, 5}, {5, 5}, {50, 0}},
        {"all in one point", {7, 7}, {7, 7}, {7, 7}},
        {"tangents meeting beyond any map", {-32768, 0}, {32767, 0}, {0, 1}},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(ArcOfConic(pt(c.s[0], c.s[1]), pt(c.f[0], c.f[1]), pt(c.c[0], c.c[1])).straight)
            << c.what;
}

AirspaceOutline outline(bool closed, std::vector<OutlinePiece> pieces) {
    AirspaceOutline a{};
    a.closed = closed;
    a.pieces = std::move(pieces);
    return a;
}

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
    ASSERT_EQ(line.size(), 4u * 30 + 1);  // 30 steps a quarter, back to the start
    EXPECT_EQ(line.front().x, line.back().x);
    EXPECT_EQ(line.front().y, line.back().y);
    for (const MapPointD& p : line) EXPECT_NEAR(std::hypot(p.x, p.y), 90, 1e-9);
    // Clockwise: the second point lies north of the first (west) point.
    EXPECT_GT(line[1].y, 0);
}

TEST(TraceOutline, PiecesAreJoinedByStraightLines) {
    // A vertex, an arc starting elsewhere, a vertex; closed back to the first vertex.
    const auto shape =
        outline(true, {vertex(0, 0), conic(100, 0, 0, 100, 100, 100), vertex(0, 100)});
    const auto line = TraceOutline(shape, 45);
    const std::vector<std::pair<double, double>> expected = {
        {0, 0}, {100, 0}, {100 * std::cos(kPi / 4), 100 * std::sin(kPi / 4)}, {0, 100}, {0, 0}};
    ASSERT_EQ(line.size(), expected.size());  // the repeated (0, 100) is left out
    for (std::size_t i = 0; i < line.size(); ++i) {
        EXPECT_NEAR(line[i].x, expected[i].first, 1e-9) << i;
        EXPECT_NEAR(line[i].y, expected[i].second, 1e-9) << i;
    }
}

TEST(TraceOutline, OpenOutlinesStayOpen) {
    const auto line =
        TraceOutline(outline(false, {vertex(0, 0), vertex(10, 0), vertex(10, 10)}), 3);
    ASSERT_EQ(line.size(), 3u);
    EXPECT_EQ(line.back().x, 10);
    EXPECT_EQ(line.back().y, 10);
    EXPECT_TRUE(TraceOutline(outline(true, {}), 3).empty());
    EXPECT_EQ(TraceOutline(outline(true, {vertex(4, 4)}), 3).size(), 1u);
}

TEST(ReadOutlines, EverySummaryWithItsPiecesInOrder) {
    TestAirspace a;
    a.name = "Altmark CTR";
    a.type = CTR_CTR;
    a.floor = MapAltitudeT(MapAltitudeT::AGL, 0);
    a.ceiling = MapAltitudeT(MapAltitudeT::MSL, 3500);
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
    EXPECT_EQ(list[0].pieces[3].start, pt(600, -600));

    EXPECT_EQ(list[1].index, 1u);
    EXPECT_EQ(list[1].name,
              "Gr\xC3\xA4"
              "ben Line\xEF\xBF\xBD");
    EXPECT_EQ(list[1].typeNumber, 99);
    EXPECT_FALSE(list[1].closed);
    EXPECT_TRUE(list[1].pieces.empty());
}

TEST(DeviceText, ToUtf8) {
    EXPECT_EQ(DeviceTextToUtf8("Hohe Wand D2"), "Hohe Wand D2");
    EXPECT_EQ(DeviceTextToUtf8("\xBA\xBB\xC0\xC1"), "\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xA5");
    EXPECT_EQ(DeviceTextToUtf8(std::string("a\xD6"
                                           "b\x7F\x0A\x80",
                                           6)),
              "a b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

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
