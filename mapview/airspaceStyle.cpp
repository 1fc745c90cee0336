#include "airspaceStyle.h"

#include <algorithm>

namespace {

struct Entry {
    const char* label;
    const char* colour;
};

// Indexed by AirspaceTypeT. Colours: those of the chart (red restricted, blue classes,
// magenta control zones) where a pilot expects one, distinct hues for the rest.
const Entry kStyles[AirspaceType_Cnt] = {
    {"Unknown", "#7f7f7f"},            // UnknownAirspace
    {"Restricted", "#d62728"},         // R_restricted
    {"Danger", "#ff7f0e"},             // Q_danger
    {"Prohibited", "#8b0000"},         // P_prohibited
    {"Class A", "#1a237e"},            // Class_A
    {"Class B", "#283593"},            // Class_B
    {"Class C", "#1565c0"},            // Class_C
    {"Class D", "#0097a7"},            // Class_D
    {"Glider prohibited", "#6a1b9a"},  // GP_glider_prohibited
    {"CTR", "#c2185b"},                // CTR_CTR
    {"Wave window", "#2e7d32"},        // W_Wave_Window
    {"MOA", "#8d6e63"},                // MOA
    {"Class E", "#5c6bc0"},            // Class_E
    {"Airway crossing", "#9e9d24"},    // AWY_crossing_corridor
    {"Airway segment", "#827717"},     // AWY_segment
    {"Airway", "#afb42b"},             // AWY
    {"Border", "#000000"},             // Border
    {"Unrecognised type", "#a1887f"},  // BadKeyword
};

}  // namespace

AirspaceStyle StyleOfType(std::uint8_t typeNumber) {
    if (typeNumber < AirspaceType_Cnt)
        return {kStyles[typeNumber].label, kStyles[typeNumber].colour};
    return {"Type " + std::to_string(typeNumber), "#404040"};
}

std::string LimitText(const MapAltitudeT& limit) {
    std::string text = FormatMapAltitude(limit).c_str();
    return text.substr(std::min(text.find_first_not_of(' '), text.size()));
}
