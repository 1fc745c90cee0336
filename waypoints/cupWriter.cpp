// CUP as the turnpoint exchanges and other glide computers read it: the header line that
// names the 12 fields, quoted texts, CRLF line ends, UTF-8 without a byte order mark.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "waypointFiles.h"
#include "writerFormat.h"

namespace waypoints {
namespace {

constexpr const char* kHeaderLine =
    "name,code,country,lat,lon,elev,style,rwdir,rwlen,rwwidth,freq,desc";

// A quoted CSV text; a quote inside is doubled. A line end or tab inside a field would end
// the record in many readers, so it becomes a blank.
void appendQuoted(std::string& out, const std::string& text) {
    out += '"';
    for (const char c : text) {
        if (c == '"')
            out += "\"\"";
        else if (c == '\r' || c == '\n' || c == '\t')
            out += ' ';
        else
            out += c;
    }
    out += '"';
}

// A field written bare where it can be: numbers and units read by readers that take them
// unquoted only ("090", "800m"); anything with a separator or quote in it is quoted.
void appendBare(std::string& out, const std::string& text) {
    if (text.find_first_of(",\"\r\n\t") == std::string::npos)
        out += text;
    else
        appendQuoted(out, text);
}

// DDMM.mmm with the hemisphere letter: thousandths of a minute are 6 units, taken to the
// nearest; a point that came from a CUP file is a whole number of them and comes back as
// it was written.
void appendAngle(std::string& out, std::int32_t units, bool latitude) {
    const std::int64_t magnitude = std::llabs(std::int64_t(units));
    const std::int64_t thousandths = (magnitude + 3) / 6;
    const bool negative = units < 0 && thousandths != 0;
    const char hemisphere = latitude ? (negative ? 'S' : 'N') : (negative ? 'W' : 'E');
    char text[24];
    std::snprintf(text, sizeof text, latitude ? "%02lld%02lld.%03lld%c" : "%03lld%02lld.%03lld%c",
                  static_cast<long long>(thousandths / 60000),
                  static_cast<long long>(thousandths % 60000 / 1000),
                  static_cast<long long>(thousandths % 1000), hemisphere);
    out += text;
}

// The height in the unit the file gave: "504.0m", "1654ft" (a fraction kept to the
// millimetre or thousandth of a foot where there is one).
void appendElevation(std::string& out, const std::optional<Elevation>& elevation) {
    if (!elevation) return;
    out += formatDecimal(elevation->value, elevation->feet ? 0 : 1);
    out += elevation->feet ? "ft" : "m";
}

// CUP has no field of its own for the ICAO identifier: a point without a code takes it as
// its code, which is what such a point is known by; one whose code says something else
// keeps it at the end of its description.
void appendPoint(std::string& out, const Waypoint& w) {
    const std::string& code = w.code.empty() ? w.icao : w.code;
    std::string description = w.description;
    if (!w.icao.empty() && w.icao != code)
        description += (description.empty() ? "ICAO " : " ICAO ") + w.icao;
    appendQuoted(out, w.name.empty() ? code : w.name);
    out += ',';
    appendQuoted(out, code);
    out += ',';
    appendBare(out, w.country);
    out += ',';
    appendAngle(out, w.latitudeLLS, true);
    out += ',';
    appendAngle(out, w.longitudeLLS, false);
    out += ',';
    appendElevation(out, w.elevation);
    out += ',';
    out += std::to_string(static_cast<int>(w.style));
    out += ',';
    appendBare(out, w.runwayDirection);
    out += ',';
    appendBare(out, w.runwayLength);
    out += ",,";
    if (!w.frequency.empty()) appendQuoted(out, w.frequency);
    out += ',';
    appendQuoted(out, description);
    out += "\r\n";
}

}  // namespace

std::string writeCup(const std::vector<Waypoint>& points) {
    std::string out = kHeaderLine;
    out += "\r\n";
    for (const Waypoint& w : points) appendPoint(out, w);
    return out;
}

}  // namespace waypoints
