// What mapview shows of one map data image, and the two forms it writes: an SVG picture
// and GeoJSON (RFC 7946).
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "LLSpoint.h"
#include "mapOutline.h"
#include "mapSource.h"

struct MapPicture {
    std::string title;  // names the source, usually its file name
    NavLatLongPoint home;
    int clipKm = 0;        // the clip box to mark; 0 or less: none
    bool wholeMap = true;  // every airspace: the view takes in home and the clip box too
    std::size_t airspacesInImage = 0;
    std::vector<AirspaceOutline> airspaces;  // those to show, in the image's order
};

// Every airspace of a sound image, with its home point; the clip box as the source states it.
MapPicture PictureOf(const MapSource& source, const std::string& title);

// Arcs are traced in steps of at most this many degrees wherever a line stands for them.
constexpr double kArcStepDegrees = 3.0;

// A self-contained SVG document: the airspaces filled and outlined by type, their names,
// home, the clip box, a legend, a scale bar in km, north up.
void WriteSvg(std::ostream& os, const MapPicture& picture);

// A GeoJSON FeatureCollection, one feature per airspace (properties name, type,
// typeNumber, floor, ceiling), WGS84 longitude and latitude to 6 decimals; closed
// outlines as polygons wound counter-clockwise, open ones as lines.
void WriteGeoJson(std::ostream& os, const MapPicture& picture);

// Where a name is placed: inside a closed outline (its centroid when that lies inside,
// else the middle of the widest stretch of the outline's row through it), half-way along
// an open one. `line` is a traced outline; it must not be empty.
MapPointD LabelPoint(const std::vector<MapPointD>& line, bool closed);

// Twice the signed area enclosed by a traced outline: positive counter-clockwise.
double DoubleSignedArea(const std::vector<MapPointD>& line);
