// Turnpoints as the records and text of an NDB file.
//
// The text is what the check program reads back to the same records: every coordinate
// to the unit, elevations in whole metres, short names unique. Line ends are CR LF, as
// in every NDB file the tool set writes.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "database.h"
#include "waypoint.h"

namespace waypoints {

// The short name a point asks for: its CUP code where that is 1 to 7 letters and digits
// with a letter among them (kept as written), else the letters and digits of its name in
// upper case, cut to 7, with "WP" in front when they are digits only or none.
std::string preferredShortName(const Waypoint& point);

// A point that did not get the short name it asked for, for the report.
struct NameChange {
    std::size_t index;    // into the points given
    std::string wanted;   // preferredShortName
    std::string given;    // the name it got
    std::size_t takenBy;  // index of the point that holds `wanted`
};

struct ShortNames {
    std::vector<std::string> names;  // one per point, in the points' order
    std::vector<NameChange> changes;
};

// Unique short names, the same for the same points on every run. Names count as equal
// when they differ in their leading digits only ("13AZ", "26AZ"), since the check program
// warns of such pairs. In file order each point takes its preferred name unless an
// earlier point holds it; then, again in file order, each point left over takes its
// name without leading digits, its last characters replaced by the smallest number 2,
// 3, ... that makes it unique ("HAHNWEI" -> "HAHNWE2", "26AZ" -> "AZ2").
ShortNames assignShortNames(const std::vector<Waypoint>& points);

// The ICAO identifier a point's record carries: Waypoint::icao where it is a valid
// database identifier (3 to 5 of A-Z and 0-9), else the CUP code of an airfield (grass,
// gliding or paved) that is four letters A-Z; else empty.
std::string icaoOf(const Waypoint& point);

// The description of a point's record, before transliteration: the name, the frequency,
// then "RW" with the runway direction and length, then the file's description where it
// is not the name, each where the file gives it, e.g. "Hahnweide 123.500 RW 130 800m".
std::string pointDescription(const Waypoint& point);

// A latitude (or longitude) of the NDB text that reads back as `lls` exactly: thousandths
// of a minute when the value is a whole number of them (as FormatPoint writes), else ten
// thousandths, since the parser rounds the minutes times 6000 to the nearest unit.
std::string ndbAngle(std::int32_t lls, bool latitude);

// Attribute letters: A for airfields (grass, gliding, paved), L for every landing place,
// T for every point (each point may be a turnpoint).
std::uint8_t attributeFlags(const Waypoint& point);

struct NdbHeaderOptions {
    std::string description;             // UTF-8
    std::optional<int> timezoneMinutes;  // none: unknown
    std::optional<int> variationTenths;  // tenths of a degree east; none: unknown
};

// The NDB text of `points` (in that order) with `names` (assignShortNames), the home point
// being points[home]; mapText (the converter's output, comments and "A" lines) goes at
// the end. Characters transliterated in descriptions are added to `replaced`. Points
// whose elevation a record cannot hold (beyond a signed 16-bit number of metres) are
// listed in `errors` (one line each, with the input line) and written with an unknown
// elevation.
struct NdbText {
    std::string text;
    std::vector<std::string> errors;
};
NdbText buildNdbText(const std::vector<Waypoint>& points, const std::vector<std::string>& names,
                     std::size_t home, const NdbHeaderOptions& options, const std::string& mapText,
                     std::set<std::string>& replaced);

}  // namespace waypoints
