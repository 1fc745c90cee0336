// What a file holds, told from its first line: the bytes decide, the name only where
// they do not (an empty file, binary garbage, a CUP file whose first line is broken).
#include <algorithm>
#include <string_view>
#include <vector>

#include "coordinateText.h"
#include "textEncoding.h"
#include "waypointFiles.h"

namespace waypoints {

namespace {

// The first line of a CUP or NDB file is short; what is not decided within this many
// bytes is not decided by the bytes.
constexpr std::size_t kSniffBytes = 4096;

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool endsWithNoCase(std::string_view s, std::string_view end) {
    return s.size() >= end.size() &&
           std::equal(end.begin(), end.end(), s.end() - static_cast<std::ptrdiff_t>(end.size()),
                      [](char e, char c) { return e == lower(c); });
}

std::string_view trimmed(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\x1A'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// The NDB version line, as the NDB parser reads it: "V", blanks, "TORVEKNAV4".
bool isNdbVersionLine(std::string_view line) {
    if (line.empty() || line.front() != 'V') return false;
    line.remove_prefix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    return line.substr(0, 10) == "TORVEKNAV4";
}

// The fields of a line, quotes taken off without their doubling (enough to tell a
// coordinate or a column name).
std::vector<std::string_view> roughFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    for (;;) {
        std::size_t end = i;
        bool quoted = false;
        while (end < line.size() && (quoted || line[end] != ',')) {
            if (line[end] == '"') quoted = !quoted;
            ++end;
        }
        std::string_view f = trimmed(line.substr(i, end - i));
        if (f.size() >= 2 && f.front() == '"' && f.back() == '"') f = f.substr(1, f.size() - 2);
        fields.push_back(f);
        if (end >= line.size()) return fields;
        i = end + 1;
    }
}

bool equalNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && endsWithNoCase(b, a);
}

// A header naming the latitude and longitude columns, or a line with CUP coordinates
// where the 11- and 14-field forms have them.
bool isCupLine(std::string_view line) {
    const std::vector<std::string_view> fields = roughFields(line);
    const auto names = [&](std::string_view a, std::string_view b) {
        return std::any_of(fields.begin(), fields.end(), [&](std::string_view f) {
            return equalNoCase(a, f) || equalNoCase(b, f);
        });
    };
    if (names("lat", "latitude") && names("lon", "longitude")) return true;
    return fields.size() >= 5 &&
           readCupCoordinate(fields[3], Axis::kLatitude).status == CoordinateReading::kOk &&
           readCupCoordinate(fields[4], Axis::kLongitude).status == CoordinateReading::kOk;
}

FileKind kindOfName(std::string_view fileName) {
    if (endsWithNoCase(fileName, ".cup")) return FileKind::kCup;
    if (endsWithNoCase(fileName, ".gpx")) return FileKind::kGpx;
    if (endsWithNoCase(fileName, ".ndb")) return FileKind::kNdb;
    return FileKind::kUnknown;
}

}  // namespace

FileKind sniffKind(std::string_view bytes, std::string_view fileName) {
    bytes = withoutByteOrderMark(bytes);
    const bool whole = bytes.size() <= kSniffBytes;
    bytes = bytes.substr(0, kSniffBytes);
    const std::size_t start = bytes.find_first_not_of(" \t\r\n");
    if (start != std::string_view::npos && bytes[start] == '<') return FileKind::kGpx;
    // The first line that is neither empty nor an NDB comment.
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view line = trimmed(bytes.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line.front() == '!') continue;
        if (isNdbVersionLine(line)) return FileKind::kNdb;
        // A first line cut off by the limit is not judged.
        if ((end < bytes.size() || whole) && isCupLine(line)) return FileKind::kCup;
        break;
    }
    return kindOfName(fileName);
}

}  // namespace waypoints
