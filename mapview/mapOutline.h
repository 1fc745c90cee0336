// The airspaces of a map data image as outlines: polygon vertices and the circular arcs
// that the conic records stand for, read through PF_MapDataAccessor.
//
// Map units are those of the image: 4096 cm east (x) and north (y) of its home point.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mapTypes.h"
#include "mapdata.h"

struct MapPointD {
    double x;
    double y;
};

// A conic record read as the curve the instrument draws: the rational quadratic Bezier
// segment from `start` to `finish` whose tangents meet at `control`, with the weight that
// makes it a circular arc when the two tangents are equally long. The converters round
// every point to the map unit, and an end-point arc keeps the distance of its end from
// the centre, so the tangents may differ: the segment then is a conic close to an arc.
struct ConicShape {
    bool straight;  // start, control and finish in one line or coinciding: a line
    double weight;  // cos(sweep / 2)
    double sweep;   // radians, counter-clockwise positive; at most pi either way
    bool circular;  // the tangents are equally long to a map unit: a circular arc ...
    double radius;  // ... of this radius
};
ConicShape ShapeOfConic(const MapXYpointBASE& start, const MapXYpointBASE& finish,
                        const MapXYpointBASE& control);

// The point at parameter t (0 at start, 1 at finish) of a conic that is not straight.
MapPointD PointOnConic(const MapXYpointBASE& start, const MapXYpointBASE& finish,
                       const MapXYpointBASE& control, double weight, double t);

// One shape piece in drawing order: a polygon vertex, or a conic record.
struct OutlinePiece {
    bool conic;
    MapXYpointBASE start;  // the vertex, or where the conic starts
    MapXYpointBASE finish;
    MapXYpointBASE control;
};

struct AirspaceOutline {
    unsigned index;           // position in the image's list of airspaces
    std::string name;         // the stored name as UTF-8 text
    std::uint8_t typeNumber;  // the 7-bit type, which a damaged image may hold beyond the table
    MapAltitudeT floor;
    MapAltitudeT ceiling;
    bool closed;
    std::vector<OutlinePiece> pieces;
};

// Every airspace of the current image, in the order of its list. The image must be set
// and sound (blob_AOK).
std::vector<AirspaceOutline> ReadOutlines();

// The outline as a line through map points: each piece joined to the last by a straight
// line, as the instrument draws them, an arc in steps of at most `maxStepDegrees`; a
// closed outline ends on its first point. A point that repeats the one before it is left
// out.
std::vector<MapPointD> TraceOutline(const AirspaceOutline& airspace, double maxStepDegrees);

// An airspace name in the instrument's character set as UTF-8: ASCII as it is, the
// umlauts and the ring a as themselves, the non-breaking space as a space, and any other
// character as U+FFFD.
std::string DeviceTextToUtf8(std::string_view text);

// The name matches `wanted` given by a user: the first 12 characters of `wanted`, as
// many as a stored name can hold, equal the name without regard to ASCII case.
bool NameMatches(const AirspaceOutline& airspace, std::string_view wanted);
