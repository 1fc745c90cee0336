/*
 * Turns waypoints into the text of an NDB file. assignShortNames picks names that are unique even
 * when leading digits are ignored. buildNdbText then fills one NAVdbPoint per point, formats it
 * with FormatPoint and rewrites its angles so they read back exactly. The output is a fixed first
 * line, the formatted header (description, timezone, variation, home name), one block per point in
 * the order given, then any map text with CR LF line ends. `names` must come from assignShortNames
 * for the same points, `home` must index both, and elevations beyond 16 bits come back as error
 * lines.
 */
#include "ndbBuild.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "deviceText.h"
#include "ndbFormat.h"

namespace waypoints {
namespace {

constexpr std::size_t kShortName = NAVdbPoint::kShortNameLength;

bool isAsciiAlnum(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool isAirfield(Style style) {
    return style == Style::kGrassAirfield || style == Style::kGlidingAirfield ||
           style == Style::kPavedAirfield;
}

// `text` in a blank-padded device field of `width` characters.
void putField(NAVcustomChar_T* field, std::size_t width, const std::string& text) {
    // Blank-fill first, then copy at most `width` bytes. Longer text is cut, shorter text stays
    // blank-padded, and no terminator is written.
    std::memset(field, ' ', width);
    std::memcpy(field, text.data(), std::min(width, text.size()));
}

// The text FormatPoint or FormatHeader wrote, with LF line ends made CR LF.
template <typename Record>
std::string formatted(int (*format)(const Record&, char*, std::size_t), const Record& record) {
    char buf[kNdbTextBufferSize];
    // The loop below stops at the first NUL the formatter leaves in `buf`. It puts a CR before
    // each LF it copies.
    format(record, buf, sizeof buf);
    std::string out;
    for (const char* p = buf; *p; ++p) {
        if (*p == '\n') out += '\r';
        out += *p;
    }
    return out;
}

// The point block with both angles written exactly (FormatPoint cuts them to thousandths
// of a minute): the angles follow the quoted short name on the "P" line.
std::string pointBlock(const NAVdbPoint& record) {
    std::string block = formatted(FormatPoint, record);
    const std::size_t start = block.find("\nP \"");
    // `start` is the newline. Adding 4 passes the newline, the P, the blank and the opening quote.
    // The name then fills kShortName characters, since putField pads it. Adding 2 passes the two
    // characters after the name, so `lat` is the first character of the latitude.
    const std::size_t lat = start + 4 + kShortName + 2;
    const std::size_t lon = block.find(',', lat) + 1;
    const std::size_t end = block.find(',', lon);
    // Everything from the latitude up to the comma after the longitude is replaced, so fields
    // after the longitude are kept as formatted.
    block.replace(lat, end - lat,
                  ndbAngle(record.latitudeLLS, true) + "," + ndbAngle(record.longitudeLLS, false));
    return block;
}

// A short name without its leading digits.
std::string textPart(const std::string& name) {
    // Examples: "13AZ" gives "AZ", and "123" gives "", which callers treat as a name with no
    // usable text.
    std::size_t i = 0;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
    return name.substr(i);
}

}  // namespace

std::string preferredShortName(const Waypoint& point) {
    const std::string& code = point.code;
    // The code is kept only if it has a non-digit, fits kShortName and is all ASCII letters and
    // digits. An empty code fails the first test.
    bool codeFits = !textPart(code).empty() && code.size() <= kShortName;
    for (char c : code) codeFits = codeFits && isAsciiAlnum(c);
    if (codeFits) return code;
    std::string name = asciiNameLetters(point.name, kShortName);
    // A digits-only or empty result gets "WP" in front and is cut back to kShortName, e.g. "123"
    // becomes "WP123".
    if (textPart(name).empty()) name = ("WP" + name).substr(0, kShortName);
    return name;
}

ShortNames assignShortNames(const std::vector<Waypoint>& points) {
    ShortNames result;
    result.names.resize(points.size());
    // Keyed by the text part: names that differ in their leading digits only are one
    // name to the instrument's search, and the check program warns of them.
    std::unordered_map<std::string, std::size_t> holder;
    std::vector<std::size_t> leftOver;
    for (std::size_t i = 0; i < points.size(); ++i) {
        std::string wanted = preferredShortName(points[i]);
        // `holder` maps each text part to the first point that claimed it. Later points with the
        // same text part wait for the second pass, so earlier points always keep their names.
        if (holder.emplace(textPart(wanted), i).second)
            result.names[i] = std::move(wanted);
        else
            leftOver.push_back(i);
    }
    // The next number to try for each text, so that many equal names stay linear.
    std::unordered_map<std::string, int> nextNumber;
    for (std::size_t i : leftOver) {
        const std::string wanted = preferredShortName(points[i]);
        const std::string text = textPart(wanted);
        // One counter per text part, starting at 2. It persists across left-over points, so the
        // third "AZ" tries 3 directly.
        int& n = nextNumber.try_emplace(text, 2).first->second;
        std::string given;
        do {
            const std::string digits = std::to_string(n++);
            // The number replaces trailing characters to stay within kShortName. For example,
            // "HAHNWEI" with n = 2 gives "HAHNWE" + "2".
            given = text.substr(0, kShortName - digits.size()) + digits;
        } while (!holder.emplace(textPart(given), i).second);
        result.names[i] = given;
        // `holder.at(text)` is the point that holds the wanted text part.
        result.changes.push_back({i, wanted, given, holder.at(text)});
    }
    return result;
}

std::string icaoOf(const Waypoint& point) {
    const auto valid = [](const std::string& id, std::size_t least, std::size_t most, bool digits) {
        if (id.size() < least || id.size() > most) return false;
        for (char c : id)
            if (!((c >= 'A' && c <= 'Z') || (digits && c >= '0' && c <= '9'))) return false;
        return true;
    };
    // 3 to 5 characters of A-Z or 0-9 are taken as given. An airfield's code must be exactly four
    // letters A-Z.
    if (valid(point.icao, 3, 5, true)) return point.icao;
    if (isAirfield(point.style) && valid(point.code, 4, 4, false)) return point.code;
    return "";
}

std::string pointDescription(const Waypoint& point) {
    std::string text = point.name;
    const auto add = [&text](const std::string& part) {
        if (part.empty()) return;
        if (!text.empty()) text += ' ';
        text += part;
    };
    add(point.frequency);
    if (!point.runwayDirection.empty() || !point.runwayLength.empty()) {
        add("RW");
        add(point.runwayDirection);
        add(point.runwayLength);
    }
    // GPX files often name a point by a code and say where it is in the description.
    if (point.description != point.name) add(point.description);
    return text;
}

std::string ndbAngle(std::int32_t lls, bool latitude) {
    // Widening before llabs gives the most negative int32 a magnitude. The units are 1/360000
    // degree, so 6000 make a minute.
    const std::int64_t v = std::llabs(std::int64_t{lls});
    const int degrees = static_cast<int>(v / 360000);
    const int minutes = static_cast<int>(v / 6000 % 60);
    const int rest = static_cast<int>(v % 6000);
    const char hemisphere = latitude ? (lls < 0 ? 'S' : 'N') : (lls < 0 ? 'W' : 'E');
    char buf[32];
    // Worked example: lls 4852345 gives 13 degrees, 28 minutes and rest 4345. Since 4345 % 6 is 1,
    // the value is (43450 + 3) / 6 = 7242, giving "13:28.7242N". That reads back as 7242 × 0.6 =
    // 4345.2, which rounds to 4345.
    if (rest % 6 == 0)
        std::snprintf(buf, sizeof buf, "%d:%02d.%03d%c", degrees, minutes, rest / 6, hemisphere);
    else  // rest / 0.6 to the nearest: never a half, as rest * 10 / 6 is n, n+1/3 or n+2/3
        std::snprintf(buf, sizeof buf, "%d:%02d.%04d%c", degrees, minutes, (rest * 10 + 3) / 6,
                      hemisphere);
    return buf;
}

std::uint8_t attributeFlags(const Waypoint& point) {
    // T is set on every point, L and A only as the tests below find.
    std::uint8_t flags = NAVdbPoint::kAttrT;
    if (point.landable) flags |= NAVdbPoint::kAttrL;
    if (isAirfield(point.style)) flags |= NAVdbPoint::kAttrA;
    return flags;
}

NdbText buildNdbText(const std::vector<Waypoint>& points, const std::vector<std::string>& names,
                     std::size_t home, const NdbHeaderOptions& options, const std::string& mapText,
                     std::set<std::string>& replaced) {
    NdbText out;
    out.text = "V TORVEKNAV4\r\n";
    NAVdbHeader header;
    header.Init();
    putField(header.longDescription, NAVdbHeader::kDescriptionLength,
             toDeviceText(options.description, NAVdbHeader::kDescriptionLength, replaced));
    // An empty optional sets the unknown flag, and the value field keeps what Init gave it.
    header.setTimezoneIsUnknown(!options.timezoneMinutes);
    if (options.timezoneMinutes) header.timezoneOffsetMinutes = *options.timezoneMinutes;
    header.setVariationIsUnknown(!options.variationTenths);
    if (options.variationTenths) header.magVarDegTenths = *options.variationTenths;
    // The home is always known. Its name is the short name chosen for points[home].
    header.setHomeIsUnknown(false);
    putField(header.homeName, NAVdbHeader::kHomeNameLength, names[home]);
    out.text += formatted<NAVdbHeader_v1>(FormatHeader, header);

    for (std::size_t i = 0; i < points.size(); ++i) {
        const Waypoint& p = points[i];
        NAVdbPoint record;
        record.Init();
        record.attributeFlags = attributeFlags(p);
        putField(record.shortName, kShortName, names[i]);
        record.latitudeLLS = p.latitudeLLS;
        record.longitudeLLS = p.longitudeLLS;
        // An elevation that is out of range is reported and not stored, so the record keeps Init's
        // elevation.
        if (p.elevation) {
            const long metres = p.elevation->metres();
            if (metres < std::numeric_limits<std::int16_t>::min() ||
                metres > std::numeric_limits<std::int16_t>::max())
                out.errors.push_back("line " + std::to_string(p.line) + ": " + names[i] +
                                     ": elevation " + std::to_string(metres) +
                                     " m is beyond what the database holds");
            else  // sea level is 1 m: 0 stands for an unknown elevation
                record.elevationMeters = static_cast<std::int16_t>(metres == 0 ? 1 : metres);
        }
        const std::string icao = icaoOf(p);
        // Up to 5 bytes are copied unpadded. The rest of the field stays as Init left it.
        std::memcpy(record.ICAO, icao.data(), std::min<std::size_t>(icao.size(), 5));
        putField(record.longDescription, NAVdbPoint::kDescriptionLength,
                 toDeviceText(pointDescription(p), NAVdbPoint::kDescriptionLength, replaced));
        out.text += pointBlock(record);
    }
    if (!mapText.empty()) {
        // A blank line separates the point blocks from the map text.
        out.text += "\r\n";
        // Each LF-ended line loses trailing CRs and gets CR LF. A last line without LF still gets
        // one, and text ending in LF adds no extra empty line.
        for (std::size_t at = 0; at < mapText.size();) {
            std::size_t end = mapText.find('\n', at);
            if (end == std::string::npos) end = mapText.size();
            std::size_t cut = end;
            while (cut > at && mapText[cut - 1] == '\r') --cut;
            out.text.append(mapText, at, cut - at).append("\r\n");
            at = end + 1;
        }
    }
    return out;
}

}  // namespace waypoints
