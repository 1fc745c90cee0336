/*
 * Tests how points are filtered around a home point and the message given when the kept points do
 * not fit a site. pointsNorth lays points due north of index 0 so that each point's distance is
 * set by its km value alone. The first test checks the indices selectPoints keeps and how many
 * points each filter (radius, style, maximum) leaves out. The second builds 1000 points and checks
 * capacityError's text and its suggested --max and --radius.
 */
#include "siteSelection.h"

#include <gtest/gtest.h>

#include "siteCapacity.h"

namespace waypoints {
namespace {

// 360000 units per degree over 111.19 km per degree gives about 3237.5. Rounding up puts every
// point slightly beyond its nominal km: 90 km becomes 291420 units, about 90.012 km.
constexpr std::int32_t kUnitsPerKm = 3238;  // 1/100 arc-second of latitude, about

// Points due north of the home point (index 0) at the given distances in km.
std::vector<Waypoint> pointsNorth(const std::vector<std::pair<int, Style>>& kmAndStyle) {
    std::vector<Waypoint> points;
    for (const auto& [km, style] : kmAndStyle) {
        Waypoint p;
        p.name = "P" + std::to_string(points.size());
        // 18000000 units are 50 degrees north and 3600000 are 10 degrees east.
        p.latitudeLLS = 18000000 + km * kUnitsPerKm;
        p.longitudeLLS = 3600000;
        p.style = style;
        p.landable = isLandingPlace(style);
        points.push_back(p);
    }
    return points;
}

TEST(SiteSelectionTest, DistanceOnTheDatabasesSphere) {
    // 360000 units are one degree of arc, so the result is kKmPerDegree. A degree of longitude at
    // 50 degrees shrinks by cos 50 degrees; the looser tolerance allows for the great circle being
    // slightly shorter than the parallel.
    EXPECT_NEAR(distanceKm(0, 0, 360000, 0), 111.1949, 1e-3);
    EXPECT_NEAR(distanceKm(18000000, 0, 18000000, 360000), 111.1949 * 0.6427876, 0.05);
}

TEST(SiteSelectionTest, FiltersCountWhatTheyLeaveOutAndKeepTheHome) {
    const auto points = pointsNorth({{0, Style::kWaypoint},  // home, kept by every filter
                                     {30, Style::kWaypoint},
                                     {10, Style::kGrassAirfield},
                                     {60, Style::kOutlanding},
                                     {20, Style::kMountainTop},
                                     {5, Style::kOutlanding}});
    // Each case trace: radius 25 drops the points at 30 and 60 km (2). Maximum 3 keeps the nearest
    // three, at 0, 5 and 10 km. The home point survives even a style set that excludes its own
    // style.
    struct Case {
        SelectionOptions options;
        std::vector<std::size_t> chosen;
        std::size_t radius, style, max;
    } cases[] = {
        {{}, {0, 1, 2, 3, 4, 5}, 0, 0, 0},
        {{25.0, {}, {}}, {0, 2, 4, 5}, 2, 0, 0},
        {{{}, {Style::kGrassAirfield, Style::kOutlanding}, {}}, {0, 2, 3, 5}, 0, 2, 0},
        {{{}, {}, 3}, {0, 2, 5}, 0, 0, 3},
        {{50.0, {Style::kOutlanding, Style::kWaypoint}, 2}, {0, 5}, 1, 2, 1},
    };
    // chosen comes back in index order, not distance order: the maximum-3 case expects {0, 2, 5}
    // for the points at 0, 10 and 5 km.
    for (const Case& c : cases) {
        const Selection s = selectPoints(points, 0, c.options);
        EXPECT_EQ(s.chosen, c.chosen);
        EXPECT_EQ(s.beyondRadius, c.radius);
        EXPECT_EQ(s.otherStyle, c.style);
        EXPECT_EQ(s.beyondMax, c.max);
    }
}

TEST(SiteSelectionTest, CapacityErrorNamesTheRoomTheMostPointsAndARadius) {
    std::vector<std::pair<int, Style>> kmAndStyle;
    // i / 10 places ten points at each whole km from 0 to 99.
    for (int i = 0; i < 1000; ++i) kmAndStyle.push_back({i / 10, Style::kWaypoint});
    const auto points = pointsNorth(kmAndStyle);
    std::vector<std::size_t> all(points.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;

    EXPECT_EQ(
        capacityError(points, 0, std::vector<std::size_t>(all.begin(), all.begin() + 900), 2, 0),
        "");
    // Radius 90 keeps km 0 to 89, which is 900 points, because the points at 90 km lie just beyond
    // 90 km.
    EXPECT_EQ(capacityError(points, 0, all, 2, 0),
              "1000 points do not fit site 2, which holds 900 points: keep at most 900 (--max "
              "900) or choose a radius of at most 90 km (--radius 90)");
    // 30000 bytes of map data leave (65500 - 100 - 30000) / 103 = 343 points in site 1.
    const std::uint32_t map = 30000;
    ASSERT_EQ(siteCapacity::pointsLeft(1, map), 343);
    // Radius 34 keeps km 0 to 33, which is 340 points and within 343. Radius 35 would also take
    // the ten points at about 34.004 km, giving 350.
    EXPECT_EQ(capacityError(points, 0, all, 1, map),
              "1000 points and 30000 bytes of map data do not fit site 1, which holds 343 points "
              "beside the map data: keep at most 343 (--max 343) or choose a radius of at most "
              "34 km (--radius 34)");
    const Selection fits = selectPoints(points, 0, {34.0, {}, {}});
    EXPECT_EQ(capacityError(points, 0, fits.chosen, 1, map), "");
    // With all 65500 bytes used by map data, no radius or maximum can help, so the advice changes
    // to a smaller clip distance.
    EXPECT_EQ(capacityError(points, 0, all, 1, 65500),
              "1000 points and 65500 bytes of map data do not fit site 1, which holds no point "
              "beside the map data: convert the map data with a smaller clip distance (-C)");
}

}  // namespace
}  // namespace waypoints
