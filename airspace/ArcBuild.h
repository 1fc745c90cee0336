// Arcs of the airspace outline as conic segments of at most a quarter circle.
//
// Angles are bearings in radians: from north, clockwise positive. A point at
// bearing a and distance R from a centre is at x = R sin a, y = R cos a (map units,
// x east, y north).
#pragma once

#include <cstdint>

#include "mapTypes.h"

struct ArcConicsT {
    struct SplineT {
        MapXYpointBASE start;
        MapXYpointBASE finish;
        MapXYpointBASE arcControl;  // where the tangents at start and finish meet
    };
    std::uint8_t conicCnt;
    SplineT conic[4];
};

// Thrown (as a message text) for an arc that turns more than a full circle.
extern const char* const kArcBeyondFullCircleText;

// The sweep from `start` to `end` turning in the given direction; a turn of less
// than zero gains a full turn. Equal angles give 0.
double rotationAngle(double start, double end, bool clockwise);

// `start` turned by `rotation` in the given direction, brought into [-pi, pi].
double rotateAngle(double start, double rotation, bool clockwise);

// Rounds halves away from zero and keeps the result in 16 bits.
MapXY_T roundToMapUnit(double v);

// Splits the arc about `center` from bearing a1 (start offset d1) to bearing a2
// (end offset d2) into at most four conic segments in absolute map coordinates,
// and widens `box` by their end points and by the north, east, south or west point
// of the circle that a segment passes. `initializeBoundingBox` is the airspace's
// first-point flag: while set, the first start point sets both box corners and the
// flag is cleared. Quarter points use `radius` (map units, unrounded); the final
// point is center + d2 as given. Throws kArcBeyondFullCircleText when the sweep
// exceeds a full turn (a full turn itself gives four quarters).
void GenerateArc(ArcConicsT& result, bool& initializeBoundingBox, Map_XY_BoundingBox& box,
                 double a1, double a2, double radius, bool clockwise, const MapXYpointBASE& center,
                 MapXYpointBASE d1, const MapXYpointBASE& d2);

// Writes one 14-byte conic record per segment while at least 14 bytes of space
// remain (segments that do not fit are skipped), advancing pShapeSpace, lowering
// spaceAvail and counting shapeCnt. Returns 14 x conicCnt, the length the arc
// needs, so that the caller sees a shortage. Throws the shape-count text when
// the airspace would need more than 255 records.
int WriteArcConics(const ArcConicsT& arc, std::uint8_t& shapeCnt, char*& pShapeSpace,
                   std::uint32_t& spaceAvail);
