// The turnpoint files pilots exchange: reading CUP and GPX, writing them, and the points
// of an NDB file (the instrument's UpdateNN.NDB included) as turnpoints.
//
// Readers take the whole file's bytes and throw WaypointFileError for a file that is not
// what it claims to be; they never write anything.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "waypoint.h"

namespace waypoints {

enum class FileKind { kCup, kGpx, kNdb, kUnknown };

// What a file holds, from its first bytes (an XML declaration or <gpx element, the NDB
// version line, a CUP header or data line), its name's extension deciding only between
// kinds its bytes leave open.
FileKind sniffKind(std::string_view bytes, std::string_view fileName);

// CUP: the 11-field and the longer forms, with a header line or none, quoted fields with
// commas, the task section after the waypoints skipped (with a note); UTF-8 or
// Windows-1252 text, converted to UTF-8.
WaypointFile readCup(std::string_view bytes);
// GPX 1.0 and 1.1: the `wpt` elements.
WaypointFile readGpx(std::string_view bytes);

// A CUP file other programs open: header line, one line per point, CRLF line ends, UTF-8.
std::string writeCup(const std::vector<Waypoint>& points);
// A GPX 1.1 file of `wpt` elements.
std::string writeGpx(const std::vector<Waypoint>& points);

// The points of an NDB file as turnpoints: short name as code, description as name,
// landable and ICAO kept. Throws WaypointFileError when the file has fatal errors.
WaypointFile readNdbPoints(std::string_view bytes);

}  // namespace waypoints
