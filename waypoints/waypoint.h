// Turnpoints as pilots exchange them (CUP and GPX files), between reading such a file and
// writing an NDB file, and back.
//
// Coordinates are kept in the database's unit, 1/100 arc-second (360000 per degree), so
// that a point read from a file and written to another keeps its position to the unit:
// a CUP DDMM.mmm value is a whole number of units (6 per thousandth of a minute), a GPX
// decimal degree is taken to the nearest unit. Texts are UTF-8, as the file gave them
// once its encoding is known.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace waypoints {

// The style numbers of the CUP format; a GPX point gets the style its symbol or type
// names, else kUnknown.
enum class Style : int {
    kUnknown = 0,
    kWaypoint = 1,
    kGrassAirfield = 2,
    kOutlanding = 3,
    kGlidingAirfield = 4,
    kPavedAirfield = 5,
    kMountainPass = 6,
    kMountainTop = 7,
    kTransmitterMast = 8,
    kVor = 9,
    kNdb = 10,
    kCoolingTower = 11,
    kDam = 12,
    kTunnel = 13,
    kBridge = 14,
    kPowerPlant = 15,
    kCastle = 16,
    kIntersection = 17,
    kMarker = 18,
    kControlPoint = 19,
    kPgTakeOff = 20,
    kPgLandingZone = 21,
};

// The places a glider lands on: grass, gliding and paved airfields, and outlandings.
bool isLandingPlace(Style style);

// A height as the file wrote it: the unit is kept so that feet are converted once, where
// the database's rule for feet applies.
struct Elevation {
    double value = 0;
    bool feet = false;
    // Metres, rounded to the nearest (halves away from zero).
    long metres() const;
};

struct Waypoint {
    std::string name;               // the full name
    std::string code;               // CUP's short code; empty when the file has none
    std::string country;            // IANA two-letter code or empty
    std::int32_t latitudeLLS = 0;   // 1/100 arc-second, north positive
    std::int32_t longitudeLLS = 0;  // 1/100 arc-second, east positive
    std::optional<Elevation> elevation;
    Style style = Style::kUnknown;
    bool landable = false;        // a landing place: the CUP styles of isLandingPlace, GPX marks
    std::string runwayDirection;  // degrees as written ("090"), or empty
    std::string runwayLength;     // as written, unit included ("800m", "0.5nm"), or empty
    std::string frequency;        // MHz as written ("123.500"), or empty
    std::string description;      // CUP's description, GPX's desc or cmt
    std::string icao;             // the airfield's ICAO identifier where the file gives one
    std::size_t line = 0;         // where the point began in its file (1-based), 0: unknown
};

// What a reader took from a file: the points in file order, and notes for the report
// (each said once per file: a task section skipped, a text read as Windows-1252, ...).
struct WaypointFile {
    std::vector<Waypoint> points;
    std::vector<std::string> notes;
};

// A file that cannot be read as what it claims to be (binary garbage, a line beyond any
// sane length, an unclosed quote that runs to the end, an XML error). `what()` is the
// message for the user without the file name; `line()` 0 when no line applies.
class WaypointFileError : public std::runtime_error {
  public:
    WaypointFileError(const std::string& message, std::size_t line)
        : std::runtime_error(message), line_(line) {}
    std::size_t line() const { return line_; }

  private:
    std::size_t line_;
};

}  // namespace waypoints
