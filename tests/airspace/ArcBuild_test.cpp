/*
 * Checks the arc helpers: the sweep and rotation between bearings in radians, rounding to 16-bit
 * map units, splitting an arc into conic pieces of at most a quarter turn while setting or
 * widening a bounding box, and writing those pieces into a byte buffer under a shape count.
 * AngleArc builds the offsets GenerateArc takes from bearings in the same way, with x from the
 * sine and y from the cosine, so bearing 0 points north. Seg flattens each conic's start, finish
 * and control point, so whole arcs compare as vectors of pieces.
 */
#include "ArcBuild.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "mapdata.h"

namespace {

const double kPi = 3.141592653589793;
double rad(double deg) {
    return deg * kPi / 180;
}

// Start, finish and control coordinates of one conic, in that order. operator== compares all six
// ints byte for byte, and PrintTo lets gtest print a mismatching piece as start->finish ctl
// control.
struct Seg {
    int sx, sy, fx, fy, cx, cy;
};

// Copies only the first conicCnt entries of arc.conic, so entries past the count never take part
// in a comparison.
std::vector<Seg> segments(const ArcConicsT& arc) {
    std::vector<Seg> v;
    for (unsigned i = 0; i < arc.conicCnt; ++i) {
        const auto& c = arc.conic[i];
        v.push_back({c.start.Get_X(), c.start.Get_Y(), c.finish.Get_X(), c.finish.Get_Y(),
                     c.arcControl.Get_X(), c.arcControl.Get_Y()});
    }
    return v;
}

bool operator==(const Seg& a, const Seg& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}
void PrintTo(const Seg& s, std::ostream* os) {
    *os << "(" << s.sx << "," << s.sy << ")->(" << s.fx << "," << s.fy << ") ctl (" << s.cx << ","
        << s.cy << ")";
}

// An arc given by bearings in degrees and a radius, with offsets computed the way
// the angle arc component computes them.
struct AngleArc {
    int cx, cy;
    double startDeg, endDeg, radius;
    bool clockwise;

    // Each offset is the radius times the bearing's sine for x and its cosine for y, rounded to a
    // map unit. With radius 100, bearing 0 gives (0,100), and bearing 45 gives 70.71 twice,
    // rounded to (71,71).
    ArcConicsT run(Map_XY_BoundingBox& box, bool& first) const {
        const double a1 = rad(startDeg), a2 = rad(endDeg);
        MapXYpointBASE d1{roundToMapUnit(radius * std::sin(a1)),
                          roundToMapUnit(radius * std::cos(a1))};
        MapXYpointBASE d2{roundToMapUnit(radius * std::sin(a2)),
                          roundToMapUnit(radius * std::cos(a2))};
        ArcConicsT arc;
        // first and box are passed by reference, so a test can see whether GenerateArc set the box
        // from scratch or widened it.
        GenerateArc(arc, first, box, a1, a2, radius, clockwise, MapXYpoint(cx, cy), d1, d2);
        return arc;
    }
};

TEST(ArcAngles, SweepAndRotation) {
    // rotationAngle is the sweep from the first bearing to the second in the given direction: 30
    // degrees clockwise from 10 to 40, or the other 330 counter-clockwise. Equal bearings give
    // exactly zero.
    EXPECT_DOUBLE_EQ(rotationAngle(rad(10), rad(40), true), rad(30));
    EXPECT_DOUBLE_EQ(rotationAngle(rad(10), rad(40), false), rad(330));
    EXPECT_EQ(rotationAngle(1.0, 1.0, true), 0.0);
    // rotateAngle turns the first angle by the second, adding for clockwise and subtracting for
    // counter-clockwise, then wraps into (-180,180]: 170+90=260 becomes -100, -170-90=-260 becomes
    // 100, and 90+90 stays +180, not -180.
    EXPECT_DOUBLE_EQ(rotateAngle(rad(170), rad(90), true), rad(-100));
    EXPECT_DOUBLE_EQ(rotateAngle(rad(-170), rad(90), false), rad(100));
    EXPECT_DOUBLE_EQ(rotateAngle(rad(90), rad(90), true), kPi);
}

TEST(ArcRounding, HalvesAwayFromZeroInSixteenBits) {
    EXPECT_EQ(roundToMapUnit(2.5), 3);
    EXPECT_EQ(roundToMapUnit(-2.5), -3);
    EXPECT_EQ(roundToMapUnit(2.4999), 2);
    EXPECT_EQ(roundToMapUnit(5.5e-15), 0);
    EXPECT_EQ(roundToMapUnit(32768.0), -32768);
    EXPECT_EQ(roundToMapUnit(std::nan("")), 0);
}

// A radius of 2*45.21484375 rounds every offset to 90, so the full circle from -90 splits into
// four quarter pieces with their controls at the square's corners. In '45 to 135 passes east' the
// box reaches x 1100, the arc's eastmost point at bearing 90, though neither end lies there, while
// the control (1141,2000) stays outside the box.
TEST(GenerateArc, WorkedExamples) {
    struct Case {
        const char* what;
        AngleArc arc;
        std::vector<Seg> expect;
        int llx, lly, urx, ury;  // box when the arc is the airspace's first component
    } cases[] = {
        {"2 NM full circle",
         {0, 0, -90, 270, 2 * 45.21484375, true},
         {{-90, 0, 0, 90, -90, 90},
          {0, 90, 90, 0, 90, 90},
          {90, 0, 0, -90, 90, -90},
          {0, -90, -90, 0, -90, -90}},
         -90,
         -90,
         90,
         90},
        {"0 to 45 clockwise",
         {1000, 2000, 0, 45, 100, true},
         {{1000, 2100, 1071, 2071, 1041, 2100}},
         1000,
         2071,
         1071,
         2100},
        {"90 to 0 counter-clockwise",
         {0, 0, 90, 0, 100, false},
         {{100, 0, 0, 100, 100, 100}},
         0,
         100,
         100,
         100},
        {"45 to 135 passes east",
         {1000, 2000, 45, 135, 100, true},
         {{1071, 2071, 1071, 1929, 1141, 2000}},
         1071,
         1929,
         1100,
         2071},
    };
    // Each case starts with first set and a fresh box, so GenerateArc sets the box from this arc
    // alone and must clear first.
    for (const auto& c : cases) {
        Map_XY_BoundingBox box;
        bool first = true;
        ArcConicsT arc = c.arc.run(box, first);
        EXPECT_EQ(segments(arc), c.expect) << c.what;
        EXPECT_FALSE(first) << c.what;
        EXPECT_EQ(box.lowerLeft.Get_X(), c.llx) << c.what;
        EXPECT_EQ(box.lowerLeft.Get_Y(), c.lly) << c.what;
        EXPECT_EQ(box.upperRight.Get_X(), c.urx) << c.what;
        EXPECT_EQ(box.upperRight.Get_Y(), c.ury) << c.what;
    }
}

// Pieces are quarter turns of the sweep, rounded up: 90 degrees make one, 91 make two, and 271 or
// 360 make four. The sweep depends on the values as given: 10 to 370 counter-clockwise makes none,
// 370 to 10 makes a full circle, and 45 to 44 clockwise is 359 degrees. When there is no piece,
// first stays set.
TEST(GenerateArc, PieceCountFollowsTheSweep) {
    struct Case {
        double from, to;
        bool clockwise;
        int pieces;
    } cases[] = {
        {30, 30, true, 0},    {30, 30, false, 0}, {0, 90, true, 1},    {0, 91, true, 2},
        {0, 271, true, 4},    {0, 360, true, 4},  {10, 370, false, 0}, {370, 10, false, 4},
        {-180, 180, true, 4}, {45, 44, true, 4},
    };
    for (const auto& c : cases) {
        Map_XY_BoundingBox box;
        bool first = true;
        ArcConicsT arc = AngleArc{0, 0, c.from, c.to, 500, c.clockwise}.run(box, first);
        EXPECT_EQ(arc.conicCnt, c.pieces) << c.from << " to " << c.to;
        EXPECT_EQ(first, c.pieces == 0);
    }
}

// A sweep of exactly 360 degrees is accepted, but 361 or 720 throw a C string before the failure
// line is reached.
TEST(GenerateArc, MoreThanAFullTurnIsAnError) {
    for (double end : {720.0, 361.0}) {
        Map_XY_BoundingBox box;
        bool first = true;
        try {
            AngleArc({0, 0, 0, end, 500, true}).run(box, first);
            ADD_FAILURE() << "no error for 0 to " << end;
        } catch (const char* e) {
            EXPECT_STREQ(e, "Arc turns more than a full circle !");
        }
    }
}

// With first false, the arc's extent is folded into the given box instead of replacing it. The old
// lower-left corner, already south-west of the arc, survives.
TEST(GenerateArc, LaterComponentWidensAnExistingBox) {
    Map_XY_BoundingBox box(MapXYpoint(-500, -500), MapXYpoint(-400, -400));
    bool first = false;
    AngleArc{0, 0, 90, 180, 100, true}.run(box, first);
    EXPECT_TRUE(box.lowerLeft == MapXYpoint(-500, -500));
    EXPECT_TRUE(box.upperRight == MapXYpoint(100, -100));
}

TEST(WriteArcConics, SkipsWhatDoesNotFitAndReturnsTheFullLength) {
    Map_XY_BoundingBox box;
    bool first = true;
    ArcConicsT arc = AngleArc{0, 0, 0, 180, 100, true}.run(box, first);
    ASSERT_EQ(arc.conicCnt, 2);
    // A half circle gives two pieces, but the 20-byte buffer of 0x55 fits only the first 14-byte
    // record. The call returns 28, the length of both records, while p advances and space shrinks
    // only by the 14 written. cnt counts only that piece, and the byte after it keeps its fill.
    std::vector<char> buf(20, 0x55);
    char* p = buf.data();
    std::uint32_t space = 20;
    std::uint8_t cnt = 3;
    EXPECT_EQ(WriteArcConics(arc, cnt, p, space), 28);
    EXPECT_EQ(p, buf.data() + 14);
    EXPECT_EQ(space, 6u);
    EXPECT_EQ(cnt, 4);
    const unsigned char first14[] = {0x0E, 0x20, 0, 0, 100, 0, 100, 0, 0, 0, 100, 0, 100, 0};
    EXPECT_EQ(std::memcmp(buf.data(), first14, 14), 0);
    EXPECT_EQ(buf[14], 0x55);
}

TEST(WriteArcConics, RefusesAShapeCountBeyond255) {
    Map_XY_BoundingBox box;
    bool first = true;
    // A full circle of four pieces, with all 56 bytes of room, so only the shape count can stop
    // it. From 254 the first piece makes 255 and the next would be the 256th, so the call throws
    // and leaves cnt at 255.
    ArcConicsT arc = AngleArc{0, 0, -90, 270, 100, true}.run(box, first);
    std::vector<char> buf(56);
    char* p = buf.data();
    std::uint32_t space = 56;
    std::uint8_t cnt = 254;
    try {
        WriteArcConics(arc, cnt, p, space);
        ADD_FAILURE() << "a 256th shape was counted";
    } catch (const char* e) {
        EXPECT_STREQ(e, "Too many shapes in one airspace (more than 255) !");
    }
    EXPECT_EQ(cnt, 255);
}

}  // namespace
