/*
 * Sets up blank navigation database records and sizes the database image as the header, its points
 * and the map data.
 */
#include "database.h"

#include <cstring>

void NAVdbHeader::Init() {
    std::memset(longDescription, ' ', sizeof longDescription);
    flags = kTimezoneIsUnknown | kVariationIsUnknown | kHomeIsUnknown | kDipIsUnknown;
    timezoneOffsetMinutes = 0;
    magVarDegTenths = 0;
    dipTenths = 0;
    std::memset(homeName, ' ', sizeof homeName);
    pointCount = 0;
    mapDataLength = 0;
}

void NAVdbHeader::Init(const NAVdbHeader_v1& v1) {
    // Copies only the 96 bytes of the v1 base; mapDataLength lies outside that base and is then
    // cleared.
    std::memcpy(static_cast<NAVdbHeader_v1*>(this), &v1, sizeof v1);
    mapDataLength = 0;
}

std::uint32_t NAVdbHeader::TotalBytesUsed() const {
    // Example: 2 points and 500 bytes of map data give 100 + 2 × 103 + 500 = 806 bytes.
    return sizeof(NAVdbHeader) + std::uint32_t(sizeof(NAVdbPoint)) * pointCount + mapDataLength;
}

void NAVdbPoint::Init() {
    attributeFlags = 0;
    std::memset(shortName, ' ', sizeof shortName);
    latitudeLLS = 0;
    longitudeLLS = 0;
    SetElevationUnknown();
    std::memset(longDescription, ' ', sizeof longDescription);
    std::memset(ICAO, 0, sizeof ICAO);
}
