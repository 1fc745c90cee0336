// What every waypoint a reader returns must hold, whatever bytes it was given: a place
// on the globe, UTF-8 texts, a height on the map, a line in the file. A reader that lets
// anything else through would hand the database a point it cannot store.
#pragma once

#include <cmath>
#include <cstdlib>
#include <string>

#include "textEncoding.h"
#include "waypointFiles.h"

inline void checkText(const std::string& text) {
    if (!waypoints::isUtf8(text)) std::abort();
}

inline void checkWaypoints(const waypoints::WaypointFile& file, std::size_t size) {
    if (file.points.empty()) std::abort();
    for (const waypoints::Waypoint& p : file.points) {
        if (p.latitudeLLS < -32400000 || p.latitudeLLS > 32400000) std::abort();
        if (p.longitudeLLS < -64800000 || p.longitudeLLS > 64800000) std::abort();
        if (p.elevation && !(std::fabs(p.elevation->value) <= 99999)) std::abort();
        if (p.elevation) (void)p.elevation->metres();
        if (p.landable != waypoints::isLandingPlace(p.style)) std::abort();
        if (static_cast<int>(p.style) < 0 || static_cast<int>(p.style) > 21) std::abort();
        if (p.line == 0 || p.line > size + 1) std::abort();
        if (!p.icao.empty()) std::abort();
        for (const std::string* t : {&p.name, &p.code, &p.country, &p.runwayDirection,
                                     &p.runwayLength, &p.frequency, &p.description})
            checkText(*t);
    }
    for (const std::string& note : file.notes) {
        if (note.empty()) std::abort();
        checkText(note);
    }
}
