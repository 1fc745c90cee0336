// GeoJSON (RFC 7946) of the airspaces: positions as longitude, latitude in WGS84
// degrees. The map data's positions come from a sphere; on the scale of an airspace the
// difference to the ellipsoid is far below the map unit of 41 m.
#include <algorithm>
#include <cstdio>
#include <ostream>

#include "airspaceStyle.h"
#include "mapPicture.h"
#include "mapProjection.h"

namespace {

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", u);
            out += esc;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string position(const MapProjection& projection, const MapPointD& p) {
    const LonLat ll = projection.ToLonLat(p);
    char text[64];
    std::snprintf(text, sizeof text, "[%.6f,%.6f]", ll.lon, ll.lat);
    return text;
}

std::string positions(const MapProjection& projection, const std::vector<MapPointD>& line) {
    std::string text = "[";
    for (std::size_t i = 0; i < line.size(); ++i)
        text += (i ? "," : "") + position(projection, line[i]);
    return text + "]";
}

// A closed outline of three points or more is a polygon, its ring wound counter-clockwise
// as RFC 7946 asks; fewer points, or an open outline, make a line or a point.
std::string geometry(const MapProjection& projection, const AirspaceOutline& a) {
    std::vector<MapPointD> line = TraceOutline(a, kArcStepDegrees);
    const bool ring = a.closed && line.size() >= 4;
    if (a.closed && !ring && line.size() > 1) line.pop_back();  // the repeat of the first point
    if (ring) {
        if (DoubleSignedArea(line) < 0) std::reverse(line.begin(), line.end());
        return "{\"type\":\"Polygon\",\"coordinates\":[" + positions(projection, line) + "]}";
    }
    if (line.size() >= 2)
        return "{\"type\":\"LineString\",\"coordinates\":" + positions(projection, line) + "}";
    if (line.size() == 1)
        return "{\"type\":\"Point\",\"coordinates\":" + position(projection, line.front()) + "}";
    return "null";
}

}  // namespace

void WriteGeoJson(std::ostream& os, const MapPicture& picture) {
    const MapProjection projection(picture.home);
    os << "{\"type\":\"FeatureCollection\",\"features\":[";
    for (std::size_t i = 0; i < picture.airspaces.size(); ++i) {
        const AirspaceOutline& a = picture.airspaces[i];
        os << (i ? ",\n" : "\n")
           << "{\"type\":\"Feature\",\"properties\":{\"name\":" << jsonString(a.name)
           << ",\"type\":" << jsonString(StyleOfType(a.typeNumber).label)
           << ",\"typeNumber\":" << unsigned{a.typeNumber}
           << ",\"floor\":" << jsonString(LimitText(a.floor))
           << ",\"ceiling\":" << jsonString(LimitText(a.ceiling))
           << "},\"geometry\":" << geometry(projection, a) << "}";
    }
    os << "\n]}\n";
}
