// Which points of a turnpoint file go into a site's database: filters by distance from
// the home point and by style, a most count taken nearest the home point first, and
// the room the site has beside its map data (siteCapacity, the rule of the converters
// and the check program).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "waypoint.h"

namespace waypoints {

// Great-circle distance in km between two points in 1/100 arc-second, on the sphere of
// 111.1949266967614 km per degree that the database's geodesy uses.
double distanceKm(std::int32_t lat1, std::int32_t lon1, std::int32_t lat2, std::int32_t lon2);

struct SelectionOptions {
    std::optional<double> radiusKm;  // only points within it of the home point
    std::vector<Style> styles;       // only points of these styles; empty: all
    std::optional<int> maxPoints;    // at most this many, nearest the home point first
};

// The chosen points (indices, in file order; the home point always among them) and what
// each filter left out.
struct Selection {
    std::vector<std::size_t> chosen;
    std::size_t beyondRadius = 0;
    std::size_t otherStyle = 0;
    std::size_t beyondMax = 0;
};

Selection selectPoints(const std::vector<Waypoint>& points, std::size_t home,
                       const SelectionOptions& options);

// Empty when `chosen` points fit site `site` (1 or 2) beside mapBytes of map data (0:
// none); else the error text, which names the site's room and what to drop: the most
// points (--max) and the largest radius (--radius) that fit.
std::string capacityError(const std::vector<Waypoint>& points, std::size_t home,
                          const std::vector<std::size_t>& chosen, int site, std::uint32_t mapBytes);

}  // namespace waypoints
