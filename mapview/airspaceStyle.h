// How each class of airspace is shown: its name in the legend and the GeoJSON, and its
// colour in the picture.
#pragma once

#include <cstdint>
#include <string>

struct AirspaceStyle {
    std::string label;   // "Restricted", "CTR", ...; "Type 42" beyond the table
    const char* colour;  // "#rrggbb"
};

// The style of a 7-bit type number as stored in the map data.
AirspaceStyle StyleOfType(std::uint8_t typeNumber);
