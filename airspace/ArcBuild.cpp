/*
 * Turns airspace arcs into conic spline records of at most a quarter circle each, in map units.
 * Both arc components reduce their definition to a centre, start and end bearings, a radius and
 * start and end offsets. They then call GenerateArc, which fills an ArcConicsT and widens the
 * bounding box, and WriteArcConics, which places the pieces in the shape space. The firstPoint
 * flag and box passed in are shared with the other components of the same airspace, so the first
 * start point written by any component sets the box. Errors leave as thrown message texts.
 */
#include "ArcBuild.h"

#include <cmath>
#include <new>

#include "mapBuild.h"
#include "mapdata.h"
#include "n_assert.h"

namespace {
const double kPi = 3.141592653589793;
const double kQuarterTurn = 1.5707963267948966;
const double kFullTurn = 6.283185307179586;
// Sweeps within this of a quarter or a full turn count as exactly that, so that
// rounding in the angle arithmetic never adds a degenerate fifth segment (a full
// circle from -90 to 270 degrees may come out a few ulp above 2 pi).
const double kSweepTolerance = 1e-9;

// Each coordinate is rounded by roundToMapUnit, so a quarter point of the circle may lie up to
// half a unit off the exact circle.
MapXYpointBASE offsetAt(double bearing, double distance) {
    return MapXYpointBASE{roundToMapUnit(distance * std::sin(bearing)),
                          roundToMapUnit(distance * std::cos(bearing))};
}

MapXYpointBASE plus(const MapXYpointBASE& a, const MapXYpointBASE& b) {
    MapXYpointBASE r = a;
    r += b;
    return r;
}

// Truncates toward zero, so -0.5 radians gives -28, not -29; NaN, infinities and values of 1e15
// degrees or more give 0.
long long wholeDegrees(double radians) {
    const double deg = std::trunc(radians * 180.0 / kPi);
    return std::fabs(deg) < 1e15 ? static_cast<long long>(deg) : 0;
}

// A piece from bearing `from` to `to` that passes the north, east, south or west
// point of the circle reaches further than its end points: widen by that point.
void widenByCompassPoint(Map_XY_BoundingBox& box, const MapXYpointBASE& center, double from,
                         double to, bool clockwise, double radius) {
    long long s = wholeDegrees(from);
    long long e = wholeDegrees(to);
    // A counter-clockwise piece is taken from its end, so s is always the bearing the piece starts
    // from when read clockwise.
    if (!clockwise) std::swap(s, e);
    if (s < 0) {
        s += 360;
        e += 360;
    }
    // A piece across north, such as 350 to 20, gets e = 380 so that the range keeps increasing.
    if (s > e) e += 360;
    // h is the first multiple of 90 above s. Clockwise from 10 to 100 degrees gives h = 90 < 100,
    // so the east point widens the box; from -100 to -10 gives s = 260, e = 350, h = 270, the west
    // point. Only this one compass point is tried.
    const long long h = ((s + 90) / 90) * 90;
    if (h < e) {
        const double bearing = static_cast<double>(h) * kPi / 180.0;
        box.UpdateBoundingBox(MapXYpoint(plus(center, offsetAt(bearing, radius))));
    }
}
}  // namespace

const char* const kArcBeyondFullCircleText = "Arc turns more than a full circle !";

// Start 0.5 and end 0.2 clockwise give -0.3 + 2 pi, about 5.98; counter-clockwise they give 0.3.
double rotationAngle(double start, double end, bool clockwise) {
    double d = clockwise ? end - start : start - end;
    if (d < 0) d += kFullTurn;
    return d;
}

// Each bound is corrected once, so a start far outside [-pi, pi] can stay outside it.
double rotateAngle(double start, double rotation, bool clockwise) {
    double a = clockwise ? start + rotation : start - rotation;
    if (a < -kPi) a += kFullTurn;
    if (a > kPi) a -= kFullTurn;
    return a;
}

MapXY_T roundToMapUnit(double v) {
    // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. The cast through uint16_t keeps the
    // low 16 bits, so 70000 becomes 4464.
    const double r = v > 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5);
    if (!(std::fabs(r) < 1e15)) return 0;  // NaN or far outside any map
    return static_cast<MapXY_T>(static_cast<std::uint16_t>(static_cast<long long>(r)));
}

void GenerateArc(ArcConicsT& result, bool& initializeBoundingBox, Map_XY_BoundingBox& box,
                 double a1, double a2, double radius, bool clockwise, const MapXYpointBASE& center,
                 MapXYpointBASE d1, const MapXYpointBASE& d2) {
    // Cleared first so that an empty arc writes no records.
    result.conicCnt = 0;
    double sweep = rotationAngle(a1, a2, clockwise);
    // Equal bearings, or NaN, leave without touching the box or the flag.
    if (!(sweep > 0)) return;
    if (sweep > kFullTurn + kSweepTolerance) throw kArcBeyondFullCircleText;
    // A sweep a few ulp above a full turn is clamped so that a full circle gives exactly four
    // quarters.
    if (sweep > kFullTurn) sweep = kFullTurn;

    double angle = a1;
    MapXYpointBASE startOffset = d1;
    for (;;) {
        MapXYpointBASE endOffset = d2;
        double endAngle = a2;
        double pieceSweep = sweep;
        // A longer remainder takes a quarter turn now: 200 degrees gives pieces of 90, 90 and 20,
        // and only the last ends exactly at a2 and center + d2.
        if (sweep > kQuarterTurn + kSweepTolerance) {
            endAngle = rotateAngle(angle, kQuarterTurn, clockwise);
            endOffset = offsetAt(endAngle, radius);
            pieceSweep = kQuarterTurn;
        }
        // The tangents at both ends of the piece meet on its middle bearing, at
        // R / cos(half) from the centre.
        double half = pieceSweep / 2;
        // Counter-clockwise bearings decrease, so the middle bearing lies half a piece back.
        if (!clockwise) half = -half;
        const double middle = angle + half;
        const double t = std::tan(half) * radius;
        // Equals R / cos(half) without a division by the cosine; a quarter piece has half = 45
        // degrees, t = R and a distance of R times root 2.
        const double controlDistance = std::sqrt(t * t + radius * radius);

        // The clamp and the tolerance keep a full turn at four pieces; a fifth would run past the
        // conic array.
        if (++result.conicCnt > 4) navASSERTfail("result.conicCnt<=4", "ArcBuild", 110);
        ArcConicsT::SplineT& piece = result.conic[result.conicCnt - 1];
        piece.start = plus(center, startOffset);
        piece.finish = plus(center, endOffset);
        piece.arcControl = plus(center, offsetAt(middle, controlDistance));

        if (initializeBoundingBox) {
            box.Initialize(MapXYpoint(piece.start));
            initializeBoundingBox = false;
        } else {
            box.UpdateBoundingBox(MapXYpoint(piece.start));
        }
        box.UpdateBoundingBox(MapXYpoint(piece.finish));
        // The end points alone miss the outermost point of the circle between them.
        widenByCompassPoint(box, center, angle, endAngle, clockwise, radius);

        sweep -= kQuarterTurn;
        if (sweep <= kSweepTolerance) break;
        // The next piece starts at this rounded offset, so adjacent pieces share their joint
        // exactly.
        startOffset = endOffset;
        angle = endAngle;
    }
}

int WriteArcConics(const ArcConicsT& arc, std::uint8_t& shapeCnt, char*& pShapeSpace,
                   std::uint32_t& spaceAvail) {
    for (unsigned i = 0; i < arc.conicCnt; ++i) {
        // A piece that does not fit is skipped, but the return value still counts it, so
        // AirSpaceDef::TranslateToVK40 sees the need above what was written and reports the
        // shortage.
        if (spaceAvail < sizeof(ConicSplineStorage)) continue;
        countShapeRecord(shapeCnt);
        const ArcConicsT::SplineT& s = arc.conic[i];
        // Built in place in the raw shape space; the pointer then moves past it.
        new (pShapeSpace) ConicSplineStorage(s.start, s.finish, s.arcControl);
        pShapeSpace += sizeof(ConicSplineStorage);
        spaceAvail -= sizeof(ConicSplineStorage);
    }
    return static_cast<int>(sizeof(ConicSplineStorage) * arc.conicCnt);
}

// ---- the arc components of the airspace model

namespace {
// 1852 m is 185200 cm, divided by 4096 cm per map unit.
const double kMapUnitsPerNM = 45.21484375;
}

int AirspaceArcAngle::TranslateToVK40(bool& firstPoint, Map_XY_BoundingBox& box,
                                      std::uint8_t& shapeCnt, char*& pShapeSpace,
                                      std::uint32_t& spaceAvail) const {
    const double a1 = startAngleDeg * kPi / 180;
    const double a2 = endAngleDeg * kPi / 180;
    const double radius = kMapUnitsPerNM * radiusNM;
    MapXYpoint c;
    MapXY_from_NavLatLongPoint(c, center);
    ArcConicsT arc;
    // Both offsets come from the bearings, so the end point lies on the rounded circle too.
    GenerateArc(arc, firstPoint, box, a1, a2, radius, clockwise, c, offsetAt(a1, radius),
                offsetAt(a2, radius));
    return WriteArcConics(arc, shapeCnt, pShapeSpace, spaceAvail);
}

int AirspaceArcEndpoint::TranslateToVK40(bool& firstPoint, Map_XY_BoundingBox& box,
                                         std::uint8_t& shapeCnt, char*& pShapeSpace,
                                         std::uint32_t& spaceAvail) const {
    MapXYpoint c, s, e;
    MapXY_from_NavLatLongPoint(c, center);
    MapXY_from_NavLatLongPoint(s, start);
    MapXY_from_NavLatLongPoint(e, end);
    // Offsets from the centre in map units; the radius and both bearings come from them.
    const MapXYpoint d1(static_cast<MapXY_T>(s.Get_X() - c.Get_X()),
                        static_cast<MapXY_T>(s.Get_Y() - c.Get_Y()));
    const MapXYpoint d2(static_cast<MapXY_T>(e.Get_X() - c.Get_X()),
                        static_cast<MapXY_T>(e.Get_Y() - c.Get_Y()));
    // Caught as a message text by AirSpaceDef::TranslateToVK40, like the other component errors.
    if (d1 == MapXYpoint() || d2 == MapXYpoint()) throw "Zero radius arc !";
    // The start point's distance is the radius; the end point keeps its own.
    const double radius =
        std::sqrt(double(d1.Get_X()) * d1.Get_X() + double(d1.Get_Y()) * d1.Get_Y());
    // atan2(x, y) gives a bearing from north, clockwise: offset (10, 0) gives pi/2, east. Results
    // lie in [-pi, pi].
    const double a1 = std::atan2(d1.Get_X(), d1.Get_Y());
    const double a2 = std::atan2(d2.Get_X(), d2.Get_Y());
    ArcConicsT arc;
    GenerateArc(arc, firstPoint, box, a1, a2, radius, clockwise, c, d1, d2);
    return WriteArcConics(arc, shapeCnt, pShapeSpace, spaceAvail);
}
