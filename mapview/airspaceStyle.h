// How each class of airspace is shown: its name in the legend and the GeoJSON, and its
// colour in the picture.
#pragma once

#include <cstdint>
#include <string>

#include "mapTypes.h"

struct AirspaceStyle {
    std::string label;   // "Restricted", "CTR", ...; "Type 42" beyond the table
    const char* colour;  // "#rrggbb"
};

// The style of a 7-bit type number as stored in the map data.
AirspaceStyle StyleOfType(std::uint8_t typeNumber);

// An altitude limit as the legend and the GeoJSON give it: its FormatMapAltitude text
// without the leading blanks ("1500 ft MSL", "FL 95", "surface").
std::string LimitText(const MapAltitudeT& limit);
