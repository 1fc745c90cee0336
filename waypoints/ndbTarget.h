// A site's NDB file from turnpoints: the home point found, the points chosen by the
// filters, the map data appended, all checked against the site's room and read back
// with the check program's parser before anything is written.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "waypoint.h"
#include "wptconvOptions.h"

namespace waypoints {

struct NdbResult {
    std::string text;  // the whole NDB file; empty on error
    std::size_t points = 0;
    int exitCode = 0;   // 2 or 3 with `error`
    std::string error;  // one message, without the program's name
};

// Builds the file for `options` (home, header, filters, site; mapText: the map data
// file's bytes, empty without one). The report (what was left out, renamed, replaced)
// goes to `report`.
NdbResult buildSiteNdb(std::vector<Waypoint> points, const Options& options,
                       const std::string& mapText, std::ostream& report);

}  // namespace waypoints
