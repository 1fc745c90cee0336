#include "mapTypes.h"

#include <cstdio>
#include <ostream>

FormatMapAltitude::FormatMapAltitude(const MapAltitudeT& alt) {
    const char* units = alt.u.meters() ? "m" : "ft";
    const int value = alt.altitude;
    switch (alt.altUnits) {
        case MapAltitudeT::MSL:
            std::snprintf(result, sizeof result, "%5d %s MSL", value, units);
            break;
        case MapAltitudeT::FL:
            std::snprintf(result, sizeof result, "FL%3d", value);
            break;
        case MapAltitudeT::AGL:
            if (value == 0)
                std::snprintf(result, sizeof result, "surface");
            else
                std::snprintf(result, sizeof result, "%5d %s AGL", value, units);
            break;
        case MapAltitudeT::UNLIMITED:
            std::snprintf(result, sizeof result, "unlimited");
            break;
        default:
            std::snprintf(result, sizeof result, "unknown");
            break;
    }
}

std::ostream& operator<<(std::ostream& os, const MapAltitudeT& alt) {
    return os << FormatMapAltitude(alt).c_str();
}

std::ostream& operator<<(std::ostream& os, AirspaceTypeT type) {
    return os << static_cast<unsigned>(type);
}
