// A readable dump of the current map data image (PF_MapDataAccessor) and the
// warnings about airspaces of unknown or unrecognised type.
//
// The image should have passed blob_AOK(); even so, nothing is read beyond the
// accessor's readableBytes(): a summary or shape record that would run past it
// ends the output for that part of the image.
#pragma once

#include <iosfwd>

#include "mapTypes.h"
#include "mapdata.h"

// "<Mxy=x,y>"
std::ostream& operator<<(std::ostream& os, const MapXYpointBASE& p);
// "BoundingBox[lowerLeft=<Mxy=..>, upperRight=<Mxy=..>]" and a line end
std::ostream& operator<<(std::ostream& os, const Map_XY_BoundingBox& box);
// "AScnt=n" line, then "aggregateLength=.., ASarrayOffset=.., shapeArrayOffset=.." line
std::ostream& operator<<(std::ostream& os, const NAVmapHeaderT& hdr);
// "Poly[<Mxy=..>,<Mxy=..>]" and a line end; all PointCount() points must be readable.
std::ostream& operator<<(std::ostream& os, const PolygonStorage& poly);
// "Conic[start<Mxy=..>, finish<Mxy=..>, arcControl<Mxy=..>]" and a line end
std::ostream& operator<<(std::ostream& os, const ConicSplineStorage& conic);
// The polygon or conic form by the record's type; other types print nothing.
std::ostream& operator<<(std::ostream& os, const BaseShapeStorage* shape);
// One summary with its shape records, read from the current image, which must be
// set (an internal check stops the program otherwise).
std::ostream& operator<<(std::ostream& os, const AirSpaceSummary& summary);

// The whole current image, or "== No airspace data to dump ==".
void DumpCompleteMapData(std::ostream& os);

// One line "<title><name>(<floor>-<ceiling>)" per summary of the given type;
// returns the number of lines. Prints nothing without an image.
int DumpSpecificAirspaceType(std::ostream& os, const char* title, AirspaceTypeT type);
int DumpWarnOnUnknownAirspaceTypes(std::ostream& os);
int DumpWarnOnBadKeywordAirspaceTypes(std::ostream& os);
