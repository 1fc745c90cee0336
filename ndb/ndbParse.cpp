// The whole-file parser: reads, checks and sorts, collecting errors in a list.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "mapdata.h"
#include "ndbFields.h"
#include "ndbParse.h"
#include "safeSort.h"
#include "strserv.h"

namespace {

// Kilometres per degree of latitude; the map home check uses it for longitude too.
constexpr double kKmPerDegree = 111.1949266967614;

}  // namespace

// A flat estimate at the latitude scale. The inputs are in 1/100 arc-second, so 360000 units make
// one degree, about 111.19 km. Longitude is not scaled by latitude, so east-west gaps come out
// larger than on the ground. A limit of 300 km is about 2.7 degrees.
double MapHomeDistanceKm(std::int32_t mapLatitudeLLS, std::int32_t mapLongitudeLLS,
                         std::int32_t latitudeLLS, std::int32_t longitudeLLS) {
    const double dLat = (double(mapLatitudeLLS) - latitudeLLS) * kKmPerDegree / 360000.0;
    const double dLon = (double(mapLongitudeLLS) - longitudeLLS) * kKmPerDegree / 360000.0;
    return std::sqrt(dLat * dLat + dLon * dLon);
}

ParseDBfile::ParseDBfile(const char* name, void* buffer, std::size_t size, bool sort)
    : ParseDBfile_base(name),
      pointBuffer(static_cast<std::uint8_t*>(buffer)),
      bufferSize(size),
      sortPoints(sort) {
    Parse();
}

ParseDBfile::ParseDBfile(std::istream& in, const char* name, void* buffer, std::size_t size,
                         bool sort)
    : ParseDBfile_base(in, name),
      pointBuffer(static_cast<std::uint8_t*>(buffer)),
      bufferSize(size),
      sortPoints(sort) {
    Parse();
}

ParseDBfile::ParseDBfile(std::istream& in, const char* name, void* buffer, std::size_t size,
                         MapDataOnly)
    : ParseDBfile_base(in, name),
      pointBuffer(static_cast<std::uint8_t*>(buffer)),
      bufferSize(size),
      sortPoints(false) {
    // Clears any earlier image first. A text without records then leaves none current, and no
    // error is recorded.
    PF_MapDataAccessor::SetBlobAddress(nullptr, 0);
    if (GetRecord()) ParseMapData();
    CloseFile();
}

// Each stage runs only while no fatal error has been recorded, but the file is always closed.
// maxPoints is the smaller of buffer capacity and kMaxPoints: 10000 bytes hold 97 points of 103
// bytes. Sorting comes after the map data has been placed behind the points, so it moves points
// only.
void ParseDBfile::Parse() {
    PF_MapDataAccessor::SetBlobAddress(nullptr, 0);
    CheckVersion();
    if (fatalCount == 0) ParseHeader();
    maxPoints = static_cast<int>(std::min<std::size_t>(bufferSize / kNAVdbPointBytes, kMaxPoints));
    if (fatalCount == 0) ParsePoints();
    if (fatalCount == 0 && sortPoints) SortPoints();
    if (fatalCount == 0) CheckHome();
    CloseFile();
}

bool ParseDBfile::ReportError(const char* message, bool fatal) {
    // The list holds kMaxErrors entries. The last one always reads "Too many errors" and counts as
    // fatal, and later reports are dropped. Once the list is full, true is returned.
    if (errorCount >= kMaxErrors) return true;
    ErrorEntry& entry = errors[errorCount++];
    entry.lineNumber = lineNumber;
    if (errorCount == kMaxErrors) {
        std::snprintf(entry.text, sizeof entry.text, "%s", "Too many errors, processing stopped");
        ++fatalCount;
        return true;
    }
    std::snprintf(entry.text, sizeof entry.text, "%.79s", message);
    const int length = static_cast<int>(std::strlen(entry.text));
    // Room left: show the start of the offending line after the message.
    if (kErrorTextLength - length > 10)
        std::snprintf(entry.text + length, sizeof entry.text - length, ": %.*s", 74 - length,
                      lastLine);
    ++(fatal ? fatalCount : nonFatalCount);
    return false;
}

int ParseDBfile::FindPoint(const NAVcustomChar_T* name) const {
    for (int i = 0; i < site.pointCount; ++i)
        if (compareNAVname(Points()[i].shortName, name, NAVdbPoint::kShortNameLength) == 0)
            return i;
    return -1;
}

void ParseDBfile::ParsePoints() {
    while (GetRecord()) {
        const char type = RecordType();
        if (type == 'T' || type == 'L') {
            NoticeTandL(s_tAndLNoticeGiven, "T and L records are ignored by this version of PTCHK");
            continue;
        }
        if (type == 'A') {
            ParseMapData();
            return;
        }
        if (type != 'P') {
            Report("Illegal point record", false);
            continue;
        }
        // Past the limit, a point is parsed into scratchPoint so its field errors and duplicate
        // name are still reported. The limit itself is reported once, as fatal.
        const bool keep = site.pointCount < maxPoints;
        NAVdbPoint& pt = keep ? Points()[site.pointCount] : scratchPoint;
        ParsePoint(pt);
        // Checked only against kept points, and reported once for each earlier point with the same
        // name.
        for (int i = 0; i < site.pointCount; ++i) {
            if (compareNAVname(Points()[i].shortName, pt.shortName, NAVdbPoint::kShortNameLength) ==
                0) {
                char message[48];
                std::snprintf(message, sizeof message, "Duplicate point name '%7.7s'",
                              pt.shortName);
                Report(message, false);
            }
        }
        if (keep) {
            site.pointCount = static_cast<std::uint16_t>(site.pointCount + 1);
        } else if (!limitReported) {
            limitReported = true;
            char message[64];
            std::snprintf(message, sizeof message,
                          "Maximum number of parsable points [%d] exceeded", maxPoints);
            Report(message, true);
        }
    }
}

// Called with the first "A" record in the fields; reads to the end of the file.
void ParseDBfile::ParseMapData() {
    // The image goes into the buffer space after the points; with no space left, room is 0.
    const std::size_t used = std::size_t(kNAVdbPointBytes) * site.pointCount;
    const std::size_t room = bufferSize > used ? bufferSize - used : 0;
    std::uint8_t* image = MapData();
    do {
        if (RecordType() != 'A') {
            // `continue` in a do-while jumps to the condition, so the next record is still read.
            Report("Only 'A' airspace lines permitted here, line ignored", true);
            continue;
        }
        for (int i = 1; i < fieldCount; ++i) {
            std::uint8_t byte;
            if (!ParseNdbByte(fields[i], byte)) {
                Report("Invalid 'A' line", true);
                // A bad value ends only this record; later records are still read.
                break;
            }
            // Running out of space returns before the image check, so no image is made current.
            if (site.mapDataLength >= room) {
                Report("Out of space reading airspace data", true);
                return;
            }
            image[site.mapDataLength] = byte;
            site.mapDataLength += 1;
            mapBytesRead = site.mapDataLength;
        }
    } while (GetRecord());

    // The image is checked against the bytes read: a length it claims beyond them fails.
    if (!blob_AOK(image, site.mapDataLength)) {
        Report("Map data fails error-check", true);
        site.mapDataLength = 0;
        return;
    }
    PF_MapDataAccessor::SetBlobAddress(image, site.mapDataLength);
    // The image is known to start with a map header, and that header supplies the map's home
    // point.
    CheckMapHome(*reinterpret_cast<const NAVmapHeaderT*>(image));
}

void ParseDBfile::CheckMapHome(const NAVmapHeaderT& map) {
    const int home = FindPoint(site.homeName);
    // A missing home point is reported by CheckHome, not here.
    if (home < 0) return;
    const NAVdbPoint& pt = Points()[home];
    const double distance = MapHomeDistanceKm(map.mapHomePoint.latitude, map.mapHomePoint.longitude,
                                              pt.latitudeLLS, pt.longitudeLLS);
    if (distance > kMaxMapHomeDistanceKm) {
        char message[96];
        std::snprintf(message, sizeof message,
                      "Map \"home\" differs from NDB site Home by ~%.0f km (must be within 300km)",
                      distance);
        Report(message, true);
    }
}

void ParseDBfile::SortPoints() {
    // Points are ordered in place by short name, ascending by compareNAVname.
    SafeHeapSort(Points(), site.pointCount, [](const NAVdbPoint& a, const NAVdbPoint& b) {
        return compareNAVname(a.shortName, b.shortName, NAVdbPoint::kShortNameLength) < 0;
    });
}

void ParseDBfile::CheckHome() {
    const int home = FindPoint(site.homeName);
    char message[64];
    // Both a missing home point and one without the landable attribute are reported as non-fatal.
    if (home < 0) {
        std::snprintf(message, sizeof message, "The specified home point '%7.7s' was not defined",
                      site.homeName);
        Report(message, false);
    } else if (!Points()[home].IsLandable()) {
        std::snprintf(message, sizeof message, "The home point '%7.7s' is not 'Landable'",
                      site.homeName);
        Report(message, false);
    }
}
