/*
 * Builds a site's NDB text from read waypoints and reports what it changed. build marks the
 * --landable points and finds the home point. If there is map text, it reads it and checks that
 * the map is near home. It then selects points, checks them against the site's room, copies the
 * chosen points with home's new index, names them, builds the text and reads it back with the
 * parser. Any problem throws Failure. buildSiteNdb, the only entry point, turns that into an
 * NdbResult with empty text. Report lines are written as each step finishes, so a failing run may
 * already have written some.
 */
#include "ndbTarget.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>

#include "deviceText.h"
#include "ndbParse.h"
#include "siteCapacity.h"

namespace waypoints {
namespace {

// Thrown only inside this file and caught in buildSiteNdb. Exit code 3 is used when the map file
// holds no map data, and 2 for every other failure here.
struct Failure {
    int exitCode;
    std::string message;
};

bool sameText(const std::string& a, const std::string& b) {
    // Equal sizes are checked first. Bytes are compared after tolower, with the unsigned char cast
    // keeping negative chars out of tolower.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string lineOf(const Waypoint& p) {
    return "line " + std::to_string(p.line);
}

// Indices of the points whose CUP code is `wanted` (either case), else whose name is.
std::vector<std::size_t> pointsNamed(const std::vector<Waypoint>& points,
                                     const std::string& wanted) {
    // Codes take precedence: if any code matches, names are not searched. A point named "EDTG"
    // therefore never competes with one coded "EDTG".
    for (const bool byCode : {true, false}) {
        std::vector<std::size_t> found;
        for (std::size_t i = 0; i < points.size(); ++i)
            if (sameText(byCode ? points[i].code : points[i].name, wanted)) found.push_back(i);
        if (!found.empty()) return found;
    }
    return {};
}

// The points of --landable made landing places.
std::vector<Waypoint> withLandable(std::vector<Waypoint> points, const Options& options) {
    for (const std::string& wanted : options.landable) {
        const std::vector<std::size_t> found = pointsNamed(points, wanted);
        if (found.empty())
            throw Failure{
                2, "--landable: no point of " + options.input + " has the code or name " + wanted};
        // Every point matching the code or name is made landable, not only the first.
        for (std::size_t i : found) points[i].landable = true;
    }
    return points;
}

// The home point: the one whose CUP code is `wanted` (either case), else whose name is.
std::size_t findHome(const std::vector<Waypoint>& points, const Options& options) {
    const std::vector<std::size_t> found = pointsNamed(points, options.home);
    if (found.empty())
        throw Failure{2, "no point of " + options.input + " has the code or name " + options.home};
    // An ambiguous home is refused, listing the input line of each match.
    if (found.size() > 1) {
        std::string lines;
        for (std::size_t i : found) lines += (lines.empty() ? "" : ", ") + lineOf(points[i]);
        throw Failure{2, "--home " + options.home + " names " + std::to_string(found.size()) +
                             " points of " + options.input + " (" + lines +
                             "): give the code of one"};
    }
    const Waypoint& home = points[found[0]];
    // `landable` already includes the --landable marks, since withLandable runs before this.
    if (!home.landable)
        throw Failure{2, "the home point " + options.home + " (" + lineOf(home) + " of " +
                             options.input +
                             ") is not a landing place: the home point must be "
                             "landable (--landable " +
                             options.home + " if it is one)"};
    return found[0];
}

// The map data of a converter's output file, checked as the check program checks it.
struct MapData {
    std::uint32_t bytes = 0;
    std::int32_t homeLatitude = 0;  // the point the map is drawn around
    std::int32_t homeLongitude = 0;
};

MapData readMapData(const Options& options, const std::string& mapText) {
    std::vector<std::uint8_t> buffer(NAVmapHeaderT::kMaxImageBytes);
    std::istringstream in(mapText);
    // Parses the map data only, into this function's buffer. The parse leaves the image for
    // PF_MapDataAccessor to read.
    ParseDBfile parse(in, options.mapFile.c_str(), buffer.data(), buffer.size(),
                      ParseDBfile::MapDataOnly{});
    if (parse.errorCount > 0)
        throw Failure{2, options.mapFile + ", line " + std::to_string(parse.errors[0].lineNumber) +
                             ": " + parse.errors[0].text};
    // The map header is read through the accessor, which the parse above set.
    const NAVmapHeaderT* header = PF_MapDataAccessor::GetMapHdr();
    if (parse.mapBytesRead == 0 || header == nullptr)
        throw Failure{
            3, options.mapFile + " holds no map data: give the -O file of tnpconv or openairconv"};
    // The values are copied out before the blob address is cleared, since the header lives in
    // `buffer`.
    MapData map{parse.mapBytesRead, header->mapHomePoint.latitude, header->mapHomePoint.longitude};
    // The image lives in this function's buffer only.
    PF_MapDataAccessor::SetBlobAddress(nullptr, 0);
    return map;
}

// The map data must be drawn around the site's home, as the check program requires; said
// here before the points are chosen, in the program's words.
void checkMapHome(const MapData& map, const Waypoint& home, const Options& options) {
    const double km =
        MapHomeDistanceKm(map.homeLatitude, map.homeLongitude, home.latitudeLLS, home.longitudeLLS);
    // The message's "300 km" is fixed text. The test uses kMaxMapHomeDistanceKm.
    if (km <= kMaxMapHomeDistanceKm) return;
    throw Failure{2, "the map data of " + options.mapFile + " is drawn around a point " +
                         std::to_string(std::lround(km)) + " km from the home point " +
                         options.home +
                         " (at most 300 km): convert it with the home point's coordinates"};
}

void reportLeftOut(const Selection& s, const Options& options, std::ostream& report) {
    // Each count is non-zero only when its option was given, so the dereferenced optional has a
    // value.
    if (s.beyondRadius > 0)
        report << "Left out: " << s.beyondRadius << " points beyond " << *options.selection.radiusKm
               << " km of home\n";
    if (s.otherStyle > 0) report << "Left out: " << s.otherStyle << " points of other styles\n";
    if (s.beyondMax > 0)
        report << "Left out: " << s.beyondMax << " points farther from home than the "
               << *options.selection.maxPoints << " nearest\n";
}

void reportNames(const std::vector<Waypoint>& points, const std::vector<std::size_t>& chosen,
                 const ShortNames& names, std::ostream& report) {
    if (names.changes.empty()) return;
    report << "Short names changed, the name being taken:\n";
    for (const NameChange& c : names.changes)
        report << "  " << lineOf(points[chosen[c.index]]) << " " << points[chosen[c.index]].name
               << ": " << c.given << " (" << c.wanted << " is " << lineOf(points[chosen[c.takenBy]])
               << ")\n";
}

// The text read back as the check program reads it: any error stops the run.
void checkWithParser(const std::string& text, const Options& options) {
    // Room for the largest site's points plus a full map image.
    std::vector<std::uint8_t> buffer(std::size_t(siteCapacity::kMaxPoints) * kNAVdbPointBytes +
                                     NAVmapHeaderT::kMaxImageBytes);
    std::istringstream in(text);
    ParseDBfile parse(in, options.output.c_str(), buffer.data(), buffer.size(), true);
    // This is cleared before either return or throw, since the image lives in `buffer`.
    PF_MapDataAccessor::SetBlobAddress(nullptr, 0);  // the image dies with the buffer
    if (parse.errorCount == 0) return;
    std::string message = "the NDB text does not read back without errors:";
    for (int i = 0; i < parse.errorCount; ++i)
        message +=
            "\n  line " + std::to_string(parse.errors[i].lineNumber) + ": " + parse.errors[i].text;
    throw Failure{2, message};
}

NdbResult build(std::vector<Waypoint> given, const Options& options, const std::string& mapText,
                std::ostream& report) {
    // Landable marks come before findHome, which requires a landable home.
    const std::vector<Waypoint> all = withLandable(std::move(given), options);
    const std::size_t homeIndex = findHome(all, options);
    std::uint32_t mapBytes = 0;
    if (!mapText.empty()) {
        const MapData map = readMapData(options, mapText);
        checkMapHome(map, all[homeIndex], options);
        mapBytes = map.bytes;
    }
    // The home point is always in `chosen`, and `chosen` is in file order.
    const Selection selection = selectPoints(all, homeIndex, options.selection);
    reportLeftOut(selection, options, report);
    // The room check runs before names are assigned, so an oversized selection fails with advice
    // on --max and --radius.
    const std::string tooMany =
        capacityError(all, homeIndex, selection.chosen, options.site, mapBytes);
    if (!tooMany.empty()) throw Failure{2, tooMany};

    std::vector<Waypoint> points;
    std::size_t home = 0;
    for (std::size_t i : selection.chosen) {
        // This records where the home point lands in the reduced list, for the header and the
        // summary.
        if (i == homeIndex) home = points.size();
        points.push_back(all[i]);
    }
    const ShortNames names = assignShortNames(points);
    // `all` and `selection.chosen` let the report give each point's input line.
    reportNames(all, selection.chosen, names, report);

    NdbHeaderOptions header = options.header;
    // Without --description, the input's file name without directories is used.
    header.description = options.description
                             ? *options.description
                             : std::filesystem::path(options.input).filename().string();
    std::set<std::string> replaced;
    NdbText ndb = buildNdbText(points, names.names, home, header, mapText, replaced);
    // Any elevation beyond the record's range fails the run instead of writing an unknown
    // elevation.
    if (!ndb.errors.empty()) {
        std::string message = "points the database cannot hold:";
        for (const std::string& e : ndb.errors) message += "\n  " + e;
        throw Failure{2, message};
    }
    if (!replaced.empty()) {
        report << "Characters the VK40 does not show, replaced:";
        // `again` only catches the replacements made here, so each replaced character is shown
        // with its device form.
        std::set<std::string> again;
        const char* separator = " ";
        for (const std::string& c : replaced) {
            report << separator << c << " as " << toDeviceText(c, 8, again);
            separator = ", ";
        }
        report << "\n";
    }
    // The text is read back with the parser's full checks before any result is returned.
    checkWithParser(ndb.text, options);

    const int site = siteCapacity::siteThatHolds(int(points.size()), mapBytes);
    report << "Home point " << names.names[home] << "; " << points.size() << " points"
           << (mapBytes ? " and " + std::to_string(mapBytes) + " bytes of map data" : "") << ", "
           << siteCapacity::databaseBytes(int(points.size()), mapBytes)
           << " bytes: " << (site == 1 ? "site 1 or 2" : "site 2 only") << "\n";
    // Exit code 0 and an empty error mean success.
    return NdbResult{std::move(ndb.text), points.size(), 0, ""};
}

}  // namespace

NdbResult buildSiteNdb(std::vector<Waypoint> points, const Options& options,
                       const std::string& mapText, std::ostream& report) {
    try {
        return build(std::move(points), options, mapText, report);
    } catch (const Failure& f) {
        NdbResult r;
        r.exitCode = f.exitCode;
        r.error = f.message;
        return r;
    }
}

}  // namespace waypoints
