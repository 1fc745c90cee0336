/*
 * Checks which styles count as landing places and how elevations in metres or feet round to whole
 * metres.
 */
#include "waypoint.h"

#include <gtest/gtest.h>

namespace waypoints {
namespace {

TEST(WaypointTest, LandingPlacesAreTheFieldsAndOutlandings) {
    for (int s = 0; s <= 21; ++s) {
        const Style style = static_cast<Style>(s);
        EXPECT_EQ(isLandingPlace(style), s >= 2 && s <= 5) << s;
    }
}

TEST(WaypointTest, ElevationInMetresFollowsTheDatabaseRuleForFeet) {
    struct Case {
        Elevation e;
        long metres;
    } cases[] = {{{504.0, false}, 504}, {{503.5, false}, 504}, {{-0.5, false}, -1},
                 {{1654, true}, 504},   {{4, true}, 1},        {{1653.6, true}, 504},
                 {{2, true}, 1},        {{-2, true}, -1},      {{0, true}, 0}};
    // Rounding is to the nearest metre, halves away from zero: 503.5 m gives 504, -0.5 m gives -1,
    // and 1654 ft (504.14 m) gives 504.
    for (const Case& c : cases) EXPECT_EQ(c.e.metres(), c.metres) << c.e.value;
}

}  // namespace
}  // namespace waypoints
