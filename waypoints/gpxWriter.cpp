// GPX 1.1 waypoints. A GPX point has a name and a description and no short code: the full
// name goes to `name`, which every reader shows and which comes back as the name when the
// file is read again (GPX to NDB to GPX keeps it); the code, the name the instrument shows,
// goes to `cmt`, and the description to `desc`.
#include <iterator>
#include <string>

#include "waypointFiles.h"
#include "writerFormat.h"

namespace waypoints {
namespace {

constexpr const char* kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gpx version=\"1.1\" creator=\"wptconv\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 "
    "http://www.topografix.com/GPX/1/1/gpx.xsd\">\n";
constexpr const char* kTail = "</gpx>\n";

// The texts the CUP format gives its styles, for `type`.
const char* styleName(Style style) {
    static const char* const kNames[] = {
        "Unknown",
        "Waypoint",
        "Grass airfield",
        "Outlanding",
        "Gliding airfield",
        "Paved airfield",
        "Mountain pass",
        "Mountain top",
        "Transmitter mast",
        "VOR",
        "NDB",
        "Cooling tower",
        "Dam",
        "Tunnel",
        "Bridge",
        "Power plant",
        "Castle",
        "Intersection",
        "Marker",
        "Control point",
        "PG take off",
        "PG landing zone",
    };
    const int i = static_cast<int>(style);
    return i >= 0 && i < int(std::size(kNames)) ? kNames[i] : kNames[0];
}

// XML text with the five markup characters escaped. Control characters other than tab
// and line end are not allowed in XML 1.0 at all and become blanks.
void appendEscaped(std::string& out, const std::string& text) {
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                const auto u = static_cast<unsigned char>(c);
                out += (u < 0x20 && c != '\t' && c != '\n' && c != '\r') ? ' ' : c;
        }
    }
}

void appendElement(std::string& out, const char* tag, const std::string& text) {
    if (text.empty()) return;
    out += "    <";
    out += tag;
    out += '>';
    appendEscaped(out, text);
    out += "</";
    out += tag;
    out += ">\n";
}

// GPX heights are metres: feet are converted exactly here, not with the database's rule,
// so that a reader of the GPX file sees the height the source gave.
std::string metresText(const Elevation& e) {
    return formatDecimal(e.feet ? e.value * 0.3048 : e.value, 0);
}

void appendPoint(std::string& out, const Waypoint& w) {
    out += "  <wpt lat=\"" + decimalDegrees(w.latitudeLLS) + "\" lon=\"" +
           decimalDegrees(w.longitudeLLS) + "\">\n";
    if (w.elevation) appendElement(out, "ele", metresText(*w.elevation));
    const std::string& code = w.code.empty() ? w.icao : w.code;
    appendElement(out, "name", w.name.empty() ? code : w.name);
    if (!w.name.empty() && code != w.name) appendElement(out, "cmt", code);
    appendElement(out, "desc", w.description);
    appendElement(out, "sym", w.landable || isLandingPlace(w.style) ? "Airport" : "Waypoint");
    if (w.style != Style::kUnknown) appendElement(out, "type", styleName(w.style));
    out += "  </wpt>\n";
}

}  // namespace

std::string writeGpx(const std::vector<Waypoint>& points) {
    std::string out = kHead;
    for (const Waypoint& w : points) appendPoint(out, w);
    out += kTail;
    return out;
}

}  // namespace waypoints
