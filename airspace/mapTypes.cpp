#include "mapTypes.h"

#include <ostream>

namespace {

// value right-aligned in `width` characters, as "%<width>d" prints it.
char* putNumber(char* p, int value, int width) {
    char digits[12];
    int n = 0;
    unsigned v = static_cast<unsigned>(value);
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    for (int i = n; i < width; ++i) *p++ = ' ';
    while (n > 0) *p++ = digits[--n];
    return p;
}

char* putText(char* p, const char* text) {
    while (*text) *p++ = *text++;
    return p;
}

}  // namespace

// Written by hand ("%5d %s MSL", "FL%3d", "%5d %s AGL"): the OpenAir reader's trace
// prints every limit of a file.
FormatMapAltitude::FormatMapAltitude(const MapAltitudeT& alt) {
    const char* units = alt.u.meters() ? " m" : " ft";
    const int value = alt.altitude;  // 0 to 65535: five digits at most
    char* p = result;
    switch (alt.altUnits) {
        case MapAltitudeT::MSL:
            p = putText(putText(putNumber(p, value, 5), units), " MSL");
            break;
        case MapAltitudeT::FL:
            p = putNumber(putText(p, "FL"), value, 3);
            break;
        case MapAltitudeT::AGL:
            p = value == 0 ? putText(p, "surface")
                           : putText(putText(putNumber(p, value, 5), units), " AGL");
            break;
        case MapAltitudeT::UNLIMITED:
            p = putText(p, "unlimited");
            break;
        default:
            p = putText(p, "unknown");
            break;
    }
    *p = 0;
}

std::ostream& operator<<(std::ostream& os, const MapAltitudeT& alt) {
    return os << FormatMapAltitude(alt).c_str();
}

std::ostream& operator<<(std::ostream& os, AirspaceTypeT type) {
    return os << static_cast<unsigned>(type);
}
