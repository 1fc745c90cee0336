/*
 * Chooses which points go into a site, and explains why when they do not fit. selectPoints drops
 * points beyond the radius or of other styles, never the home point. If a maximum is set, it keeps
 * only the nearest, returning indices in file order with counts of what each rule removed.
 * capacityError compares the chosen count with the room left beside the map data and suggests
 * --max and, where possible, a radius. Both order points by great-circle distance from home.
 */
#include "siteSelection.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "siteCapacity.h"

namespace waypoints {

double distanceKm(std::int32_t lat1, std::int32_t lon1, std::int32_t lat2, std::int32_t lon2) {
    // This is km per degree of arc on a sphere of 6371 km radius.
    constexpr double kKmPerDegree = 111.1949266967614;
    constexpr double kPi = 3.14159265358979323846;
    constexpr double kRadiansPerUnit = kPi / (180.0 * 360000.0);
    const double p1 = lat1 * kRadiansPerUnit, p2 = lat2 * kRadiansPerUnit;
    // The longitude difference is taken in double, so int32 values far apart cannot overflow.
    const double dp = p2 - p1, dl = (double(lon2) - lon1) * kRadiansPerUnit;
    const double a = std::sin(dp / 2) * std::sin(dp / 2) +
                     std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
    // The min(1.0) keeps rounding from pushing asin's argument above 1.
    const double radians = 2 * std::asin(std::min(1.0, std::sqrt(a)));
    return radians * 180.0 / kPi * kKmPerDegree;
}

namespace {

// Indices ordered nearest the home point first, ties in file order.
std::vector<std::size_t> nearestFirst(const std::vector<Waypoint>& points, std::size_t home,
                                      std::vector<std::size_t> indices) {
    const Waypoint& h = points[home];
    // Sized for every point, but filled only at `indices`. Other entries stay 0 and are never
    // read.
    std::vector<double> km(points.size());
    for (std::size_t i : indices)
        km[i] = distanceKm(h.latitudeLLS, h.longitudeLLS, points[i].latitudeLLS,
                           points[i].longitudeLLS);
    std::stable_sort(indices.begin(), indices.end(), [&](std::size_t a, std::size_t b) {
        // The home sorts before every other point, whatever its distance. stable_sort keeps file
        // order for equal distances.
        if (a == home || b == home) return a == home && b != home;
        return km[a] < km[b];
    });
    return indices;
}

}  // namespace

Selection selectPoints(const std::vector<Waypoint>& points, std::size_t home,
                       const SelectionOptions& options) {
    Selection s;
    const Waypoint& h = points[home];
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Waypoint& p = points[i];
        // The radius test uses `>`, so a point exactly at the radius is kept.
        if (i != home && options.radiusKm &&
            distanceKm(h.latitudeLLS, h.longitudeLLS, p.latitudeLLS, p.longitudeLLS) >
                *options.radiusKm) {
            ++s.beyondRadius;
            continue;
        }
        if (i != home && !options.styles.empty() &&
            std::find(options.styles.begin(), options.styles.end(), p.style) ==
                options.styles.end()) {
            ++s.otherStyle;
            continue;
        }
        s.chosen.push_back(i);
    }
    if (options.maxPoints && s.chosen.size() > std::size_t(*options.maxPoints)) {
        std::vector<std::size_t> nearest = nearestFirst(points, home, s.chosen);
        // At least one point is kept, so a maximum of 0 still leaves the home point, which
        // nearestFirst puts first.
        const std::size_t keep = std::max<std::size_t>(1, std::size_t(*options.maxPoints));
        s.beyondMax = nearest.size() - keep;
        nearest.resize(keep);
        // Points are back in file order after the distance sort.
        std::sort(nearest.begin(), nearest.end());
        s.chosen = std::move(nearest);
    }
    return s;
}

std::string capacityError(const std::vector<Waypoint>& points, std::size_t home,
                          const std::vector<std::size_t>& chosen, int site,
                          std::uint32_t mapBytes) {
    const int room = siteCapacity::pointsLeft(site, mapBytes);
    if (chosen.size() <= std::size_t(room)) return "";
    std::string text = std::to_string(chosen.size()) + " points";
    if (mapBytes > 0) text += " and " + std::to_string(mapBytes) + " bytes of map data";
    text += " do not fit site " + std::to_string(site) + ", which holds ";
    // With no room at all, only a smaller map helps, so --max is not suggested.
    if (room == 0)
        return text +
               "no point beside the map data: convert the map data with a "
               "smaller clip distance (-C)";
    text += std::to_string(room) + " points" + (mapBytes > 0 ? " beside the map data" : "") +
            ": keep at most " + std::to_string(room) + " (--max " + std::to_string(room) + ")";
    // The largest whole radius that leaves out the nearest point that does not fit.
    const std::vector<std::size_t> nearest = nearestFirst(points, home, chosen);
    const Waypoint& h = points[home];
    // `nearest` holds more than `room` points, so this is the nearest one that does not fit. It is
    // never home, since home is first and `room` is at least 1.
    const Waypoint& first = points[nearest[std::size_t(room)]];
    const double km =
        distanceKm(h.latitudeLLS, h.longitudeLLS, first.latitudeLLS, first.longitudeLLS);
    // A distance of 42.3 km gives 43 − 1 = 42, which leaves that point out. Exactly 42.0 gives 41,
    // because a point at the radius is kept.
    const long radius = static_cast<long>(std::ceil(km)) - 1;
    if (radius >= 1)
        text += " or choose a radius of at most " + std::to_string(radius) + " km (--radius " +
                std::to_string(radius) + ")";
    return text;
}

}  // namespace waypoints
