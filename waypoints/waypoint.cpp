#include "waypoint.h"

#include <cmath>

namespace waypoints {

bool isLandingPlace(Style style) {
    switch (style) {
        case Style::kGrassAirfield:
        case Style::kOutlanding:
        case Style::kGlidingAirfield:
        case Style::kPavedAirfield:
            return true;
        default:
            return false;
    }
}

long Elevation::metres() const {
    // The database converts feet as the instrument does: rounded, then cut off.
    const double whole = std::round(value);
    if (!feet) return static_cast<long>(whole);
    // A few feet above or below the sea are not the sea itself.
    if (whole >= 1 && whole <= 3) return 1;
    if (whole >= -3 && whole <= -1) return -1;
    return static_cast<long>(whole * 0.3048);
}

}  // namespace waypoints
