// The points of an NDB file as turnpoints, read through the database's own parser so that
// a file is taken exactly as ptchk32 and the upload take it.
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "custutil.h"
#include "mapdata.h"
#include "ndbParse.h"
#include "waypointFiles.h"

namespace waypoints {
namespace {

// Room for every point the parser keeps and map data far beyond any site: a file whose
// map data overflows this is refused by the parser as it is by ptchk32.
constexpr std::size_t kParseRoom =
    std::size_t(ParseDBfile::kMaxPoints) * kNAVdbPointBytes + 4 * NAVmapHeaderT::kMaxImageBytes;

void appendUtf8(std::string& out, unsigned codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// A PC character as the device's table gives it back: the table returns the umlauts at
// their code page 437 places (0x84 a-umlaut, 0x94 o-umlaut, 0x81 u-umlaut, 0x86 a-ring),
// although it reads PC text's upper half as Latin-1 on the way in. Any other upper code
// is taken as Latin-1, which is what that way in makes of it.
unsigned pcToCodePoint(unsigned char c) {
    switch (c) {
        case 0x81:
            return 0xFC;
        case 0x84:
            return 0xE4;
        case 0x86:
            return 0xE5;
        case 0x94:
            return 0xF6;
        default:
            return c < 0x80 || c >= 0xA0 ? c : '.';
    }
}

std::string trimBlanks(const std::string& s) {
    const std::size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// A blank-padded device text as trimmed UTF-8. A device glyph without a PC form ends the
// text, as it ends it in the files the programs write.
std::string deviceTextToUtf8(const NAVcustomChar_T* text, int width) {
    std::string pc(std::size_t(width) + 1, '\0');
    cu_cvtStringNAVtoIBMPC(pc.data(), text, static_cast<std::uint16_t>(width));
    pc.resize(pc.find('\0'));
    std::string utf8;
    for (const char c : pc) appendUtf8(utf8, pcToCodePoint(static_cast<unsigned char>(c)));
    return trimBlanks(utf8);
}

// The NDB file says nothing of a point's surface or kind, only whether it is landable:
// a landable point becomes a grass airfield, the common glider field, so that every
// reader still shows a landing place; any other point is a plain waypoint.
Waypoint toWaypoint(const NAVdbPoint& pt) {
    Waypoint w;
    w.code = deviceTextToUtf8(pt.shortName, NAVdbPoint::kShortNameLength);
    w.name = deviceTextToUtf8(pt.longDescription, NAVdbPoint::kDescriptionLength);
    if (w.name.empty()) w.name = w.code;
    w.latitudeLLS = pt.latitudeLLS;
    w.longitudeLLS = pt.longitudeLLS;
    if (!pt.ElevationIsUnknown()) w.elevation = Elevation{double(pt.elevationMeters), false};
    w.landable = pt.IsLandable();
    w.style = w.landable ? Style::kGrassAirfield : Style::kWaypoint;
    std::size_t icaoLength = 0;
    while (icaoLength < std::size_t(NAVdbPoint::kICAOLength) && pt.ICAO[icaoLength] != 0)
        ++icaoLength;
    w.icao.assign(pt.ICAO, icaoLength);
    return w;
}

void noteHeader(const NAVdbHeader& site, std::vector<std::string>& notes) {
    const std::string description =
        deviceTextToUtf8(site.longDescription, NAVdbHeader_v1::kDescriptionLength);
    if (!description.empty()) notes.push_back("NDB file: " + description);
    if (!site.homeIsUnknown())
        notes.push_back("home point: " +
                        deviceTextToUtf8(site.homeName, NAVdbHeader_v1::kHomeNameLength));
}

std::string errorText(const ParseDBfile::ErrorEntry& e) {
    return "line " + std::to_string(e.lineNumber) + ": " + e.text;
}

// The parser's messages that leave every point as the file meant it: a character shown
// as '.', a text cut short, a record skipped that holds no point, a doubtful header. Any
// other message of a point record means a field that was not stored and the fields after
// it lost, a point at 0:00N 0:00E or without its name: such a file is refused, as the
// upload refuses it.
bool leavesPointsWhole(const char* text) {
    static const char* const kPrefixes[] = {
        "T and L records are ignored",  "Character '",
        "name or description too long", "Duplicate point name",
        "The specified home point",     "The home point",
        "invalid Timezone field",       "missing Magvar field",
        "invalid Magvar field",         "missing Home field",
        "invalid Home field",           "Unrecognized record",
        "Illegal point record",
    };
    for (const char* prefix : kPrefixes)
        if (std::strncmp(text, prefix, std::strlen(prefix)) == 0) return true;
    return false;
}

// The first error that makes the points unusable, or null.
const ParseDBfile::ErrorEntry* refusingError(const ParseDBfile& db) {
    for (int i = 0; i < db.errorCount; ++i)
        if (!leavesPointsWhole(db.errors[i].text)) return &db.errors[i];
    return nullptr;
}

}  // namespace

WaypointFile readNdbPoints(std::string_view bytes) {
    std::istringstream in{std::string(bytes)};
    auto room = std::make_unique<std::uint8_t[]>(kParseRoom);
    // Each file reports its own "T and L records" notice, however many came before it.
    ParseDBfile_base::ResetProcessNotices();
    std::unique_ptr<ParseDBfile> db;
    try {
        db = std::make_unique<ParseDBfile>(in, "NDB", room.get(), kParseRoom, false);
    } catch (const ParseException& e) {
        throw WaypointFileError(std::string("not an NDB file: ") + e.message, 0);
    }
    // A good map data image stays the current one; it must not point into a buffer that
    // is about to go.
    PF_MapDataAccessor::SetBlobAddress(nullptr, 0);
    if (const ParseDBfile::ErrorEntry* e = refusingError(*db))
        throw WaypointFileError(
            std::string("the NDB file has errors (ptchk32 lists them): ") + e->text,
            std::size_t(e->lineNumber));
    WaypointFile file;
    noteHeader(db->site, file.notes);
    // A header without a home point names none; the parser still looks for a blank name.
    const char* const kNoSuchHome = "The specified home point";
    for (int i = 0; i < db->errorCount; ++i)
        if (!db->site.homeIsUnknown() ||
            std::strncmp(db->errors[i].text, kNoSuchHome, std::strlen(kNoSuchHome)) != 0)
            file.notes.push_back(errorText(db->errors[i]));
    file.points.reserve(db->site.pointCount);
    for (int i = 0; i < db->site.pointCount; ++i)
        file.points.push_back(toWaypoint(db->Points()[i]));
    return file;
}

}  // namespace waypoints
