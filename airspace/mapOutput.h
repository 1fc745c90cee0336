// What a conversion driver hands to AirSpaceSite::OutputNDB.
#pragma once

#include <ostream>
#include <string>

#include "LLSpoint.h"

// The driver's side of one conversion run. The streams are not owned; they must
// outlive the site that refers to this context.
struct MapOutputContext {
    NavLatLongPoint mapReferencePoint;  // map home point, centre of the clip box
    int clipKM = 0;                     // clip distance in km; 0 or less: no clipping
    std::ostream* ndbDat = nullptr;     // the NDB text output
    std::ostream* diagOut = nullptr;    // the report: screen, and ndbDat behind "! "
    std::string programName;
    std::string cmdLine;
    std::string inputFileName;
    const char* versionString = "";
    const char* buildInfo = "";
    // The points that go into the database beside this map data: the point records of
    // the NDB file named in ndbFileName, or 1 without one (a database needs a point).
    int ndbPoints = 1;
    std::string ndbFileName;  // as the user named it; empty: none
    // Where "airspace_polygons.txt" is written while g_enableASPolygonOutput is set;
    // null: nowhere.
    std::ostream* polygonOut = nullptr;
};

// What OutputNDB found besides the reader's errors, for the run's grade and totals: map
// data that leaves too little room for the points in site 1 (a warning) or in either
// site (a serious error).
struct MapDataFindings {
    int warnings = 0;
    int seriousErrors = 0;
};

// The report line on the clip distance, around the number of km. Its "! " comment in the
// output is the only record of the distance: a map data viewer reads it back from there.
inline constexpr const char* kClipSentenceStart =
    "Any airspace figures completely outside the clip box (+-";
inline constexpr const char* kClipSentenceEnd = "km from home) were ignored.";
