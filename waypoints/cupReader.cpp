// CUP waypoint files as SeeYou writes them and as clubs and contests publish them:
//
//   name,code,country,lat,lon,elev,style,rwdir,rwlen,rwwidth,freq,desc,userdata,pics
//   "Hotzenwald",HOT,DE,4738.033N,00756.233E,873.0m,2,108,670.0m,,125.815,"Start, 130.340",,
//   -----Related Tasks-----
//
// A file states its columns in a header line; one without is read in the oldest order,
// the 11 fields up to desc (the 14-field order for a line of 14 fields or more).
#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "coordinateText.h"
#include "textEncoding.h"
#include "waypointFiles.h"

namespace waypoints {

namespace {

// The longest waypoint line of the published files is some 700 bytes; a longer line is
// no waypoint, and is refused before it is read.
constexpr std::size_t kMaxLineBytes = 4096;
// Heights beyond this (metres or feet) are on no map: the file is not what it claims.
constexpr double kMaxHeight = 99999;
// Styles 0 to this value map straight onto Style; any other style text becomes kUnknown with a
// note.
constexpr int kLastStyle = 21;

// Column roles in the 14-field order; kColumns counts them and sizes ColumnMap.
enum Column : int {
    kName,
    kCode,
    kCountry,
    kLat,
    kLon,
    kElev,
    kStyle,
    kRwdir,
    kRwlen,
    kRwwidth,
    kFreq,
    kDesc,
    kUserdata,
    kPics,
    kColumns
};

// The field index of each column, -1 where the file has none.
using ColumnMap = std::array<int, kColumns>;

// Gives the listed columns the field indexes 0, 1, 2 and so on in list order; unlisted columns
// stay -1.
ColumnMap inOrder(std::initializer_list<Column> columns) {
    ColumnMap map;
    map.fill(-1);
    int index = 0;
    for (const Column c : columns) map[c] = index++;
    return map;
}

// This order has no rwwidth, so kRwwidth stays -1, freq is field 9 and desc is field 10.
const ColumnMap kElevenFields =
    inOrder({kName, kCode, kCountry, kLat, kLon, kElev, kStyle, kRwdir, kRwlen, kFreq, kDesc});
const ColumnMap kFourteenFields =
    inOrder({kName, kCode, kCountry, kLat, kLon, kElev, kStyle, kRwdir, kRwlen, kRwwidth, kFreq,
             kDesc, kUserdata, kPics});

// Header names, SeeYou's short ones and the long ones of its older versions.
struct ColumnName {
    std::string_view name;
    Column column;
};
// All names are lowercase because equalNoCase lowers only the field side of a comparison.
constexpr ColumnName kColumnNames[] = {
    {"name", kName},        {"title", kName},        {"code", kCode},      {"country", kCountry},
    {"lat", kLat},          {"latitude", kLat},      {"lon", kLon},        {"longitude", kLon},
    {"elev", kElev},        {"elevation", kElev},    {"style", kStyle},    {"rwdir", kRwdir},
    {"direction", kRwdir},  {"rwlen", kRwlen},       {"length", kRwlen},   {"rwwidth", kRwwidth},
    {"width", kRwwidth},    {"freq", kFreq},         {"frequency", kFreq}, {"desc", kDesc},
    {"description", kDesc}, {"userdata", kUserdata}, {"pics", kPics},
};

// Lowercase for the same reason; matched against the start of a trimmed line, so "-----Related
// Tasks-----" is recognised.
constexpr std::string_view kTaskMarker = "-----related tasks";

// 0x1A, the DOS end-of-file byte, counts as a blank, so one at the end of a line or file is
// trimmed away.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\x1A';
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// Only a is lowered: b must already be lowercase.
bool equalNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == y; });
}

std::string linePrefix(std::size_t number) {
    return "line " + std::to_string(number) + ": ";
}

// The physical lines of a text: CR LF, LF or CR ends each, the last may have none.
class Lines {
  public:
    explicit Lines(std::string_view text) : text_(text) {}

    bool next(std::string_view& line) {
        if (pos_ >= text_.size()) return false;
        ++number_;
        // At most kMaxLineBytes + 1 bytes are scanned, so an overlong line is detected without
        // walking to its end.
        const std::size_t limit = std::min(text_.size(), pos_ + kMaxLineBytes + 1);
        std::size_t end = pos_;
        while (end < limit && text_[end] != '\n' && text_[end] != '\r') ++end;
        if (end - pos_ > kMaxLineBytes)
            throw WaypointFileError(linePrefix(number_) + "longer than " +
                                        std::to_string(kMaxLineBytes) +
                                        " bytes, which no CUP waypoint line is",
                                    number_);
        line = text_.substr(pos_, end - pos_);
        // CR LF counts as a single ending; a lone CR or LF also ends a line, so "a\r\rb" reads as
        // "a", "" and "b".
        if (end < text_.size() && text_[end] == '\r' && end + 1 < text_.size() &&
            text_[end + 1] == '\n')
            ++end;
        pos_ = end + 1;
        return true;
    }
    std::size_t number() const { return number_; }
    bool atEnd() const { return pos_ >= text_.size(); }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t number_ = 0;
};

// The fields of one line, their quotes taken off ("" inside a quoted field is one quote)
// and blanks around them dropped. The strings are kept from line to line.
struct Fields {
    // Grows to the largest field count seen and is reused from line to line; count, not
    // items.size(), is the field count of the current line.
    std::vector<std::string> items;
    std::size_t count = 0;

    const std::string& at(int index) const {
        static const std::string none;
        // An index of -1 or past this line's fields gives an empty string, so a short line simply
        // leaves the later columns empty.
        return index >= 0 && static_cast<std::size_t>(index) < count ? items[index] : none;
    }
    void split(std::string_view line, std::size_t number);
};

void Fields::split(std::string_view line, std::size_t number) {
    count = 0;
    std::size_t i = 0;
    for (;;) {
        if (count == items.size()) items.emplace_back();
        std::string& field = items[count++];
        field.clear();
        while (i < line.size() && isBlank(line[i])) ++i;
        if (i < line.size() && line[i] == '"') {
            ++i;
            for (;;) {
                // Each quote closes a run of text; a second quote right after it is a doubled
                // quote, kept as one, so "a""b" gives a"b.
                const std::size_t quote = line.find('"', i);
                if (quote == std::string_view::npos)
                    throw WaypointFileError(linePrefix(number) + "the quote that opens field " +
                                                std::to_string(count) + " is not closed",
                                            number);
                field.append(line.substr(i, quote - i));
                i = quote + 1;
                if (i >= line.size() || line[i] != '"') break;
                field += '"';
                ++i;
            }
        }
        // An unquoted field, or what follows a closing quote before the comma: as
        // written ("tires laid "X" on rwy" is a description with quotes in it).
        const std::size_t comma = line.find(',', i);
        // With no comma the substr takes the rest of the line; a trailing comma yields one more,
        // empty, field.
        field.append(line.substr(i, comma == std::string_view::npos ? comma : comma - i));
        // Trimming runs after unquoting, so blanks at the edges inside quotes are dropped as well.
        const std::string_view kept = trimmed(field);
        if (kept.size() != field.size()) field = std::string(kept);
        if (comma == std::string_view::npos) return;
        i = comma + 1;
    }
}

std::string quoted(const std::string& utf8) {
    return "\"" + shortened(utf8) + "\"";
}

// A note given once for the first line it concerns, with the number of lines in all.
struct RepeatedNote {
    std::string first;
    std::size_t count = 0;
    // Only the first text is kept and later ones are just counted; three unknown styles give the
    // first note followed by "(3 such styles in all)".
    void add(std::string text) {
        if (count++ == 0) first = std::move(text);
    }
    void addTo(std::vector<std::string>& notes, const char* what) const {
        if (count == 0) return;
        notes.push_back(count == 1 ? first
                                   : first + " (" + std::to_string(count) + " " + what + ")");
    }
};

class CupReader {
  public:
    CupReader(std::string_view text, bool windows1252) : lines_(text), windows1252_(windows1252) {}
    WaypointFile read();

  private:
    bool readHeader();
    bool isTaskMarker(std::string_view line) const;
    Waypoint point(const ColumnMap& columns);
    std::int32_t coordinate(const std::string& field, Axis axis);
    std::optional<Elevation> elevation(const std::string& field);
    Style style(const std::string& field);
    std::string text(const std::string& field) const;

    Lines lines_;
    bool windows1252_;
    Fields fields_;
    // Meaningful only when hasHeader_ is set.
    ColumnMap header_{};
    bool hasHeader_ = false;
    WaypointFile file_;
    RepeatedNote withoutPoint_, unknownStyle_;
};

WaypointFile CupReader::read() {
    // Goes first in the notes so that it comes before every line note.
    if (windows1252_) file_.notes.push_back(kWindows1252Note);
    std::string_view line;
    bool first = true;
    while (lines_.next(line)) {
        line = trimmed(line);
        // Blank lines leave first set, so a header may follow leading blank lines.
        if (line.empty()) continue;
        if (isTaskMarker(line)) {
            // Clearing first makes a file whose marker comes before any waypoint report "holds no
            // waypoint line" instead of "empty".
            first = false;
            file_.notes.push_back(linePrefix(lines_.number()) +
                                  "the task section from here on is not read");
            break;
        }
        fields_.split(line, lines_.number());
        // Only the first non-blank line may be a header; readHeader is never called afterwards.
        const bool header = first && readHeader();
        first = false;
        if (header) continue;
        // Without a header the field count of each line picks the order: 14 fields or more use the
        // fourteen-field map, fewer use the eleven-field map.
        const ColumnMap& columns = hasHeader_                   ? header_
                                   : fields_.count >= kPics + 1 ? kFourteenFields
                                                                : kElevenFields;
        file_.points.push_back(point(columns));
    }
    if (file_.points.empty())
        throw WaypointFileError(first ? "the file is empty" : "the file holds no waypoint line", 0);
    withoutPoint_.addTo(file_.notes, "such coordinates in all");
    unknownStyle_.addTo(file_.notes, "such styles in all");
    return std::move(file_);
}

// A header names at least the latitude and the longitude column; a data line never does.
bool CupReader::readHeader() {
    ColumnMap map;
    map.fill(-1);
    // Every field is tried against every name; the condition on map keeps the earliest matching
    // field, so a header with both "name" and "title" uses whichever comes first.
    for (std::size_t i = 0; i < fields_.count; ++i) {
        for (const ColumnName& c : kColumnNames)
            if (map[c.column] < 0 && equalNoCase(fields_.items[i], c.name))
                map[c.column] = static_cast<int>(i);
    }
    if (map[kLat] < 0 || map[kLon] < 0) return false;
    // A line naming lat and lon but no name is refused, not read as data.
    if (map[kName] < 0)
        throw WaypointFileError(
            linePrefix(lines_.number()) + "the header line has no \"name\" column",
            lines_.number());
    header_ = map;
    hasHeader_ = true;
    return true;
}

bool CupReader::isTaskMarker(std::string_view line) const {
    return line.size() >= kTaskMarker.size() &&
           equalNoCase(line.substr(0, kTaskMarker.size()), kTaskMarker);
}

Waypoint CupReader::point(const ColumnMap& columns) {
    const std::size_t number = lines_.number();
    // Only the latitude and longitude fields must exist on the line; other columns past its end
    // are read as empty.
    if (static_cast<std::size_t>(std::max(columns[kLat], columns[kLon])) >= fields_.count)
        throw WaypointFileError(linePrefix(number) + "only " + std::to_string(fields_.count) +
                                    (fields_.count == 1 ? " field" : " fields") +
                                    ": a waypoint line has a name, code, country, latitude "
                                    "and longitude at least",
                                number);
    Waypoint p;
    p.line = number;
    p.name = text(fields_.at(columns[kName]));
    p.code = text(fields_.at(columns[kCode]));
    p.country = text(fields_.at(columns[kCountry]));
    p.latitudeLLS = coordinate(fields_.at(columns[kLat]), Axis::kLatitude);
    p.longitudeLLS = coordinate(fields_.at(columns[kLon]), Axis::kLongitude);
    p.elevation = elevation(fields_.at(columns[kElev]));
    p.style = style(fields_.at(columns[kStyle]));
    p.landable = isLandingPlace(p.style);
    p.runwayDirection = text(fields_.at(columns[kRwdir]));
    p.runwayLength = text(fields_.at(columns[kRwlen]));
    p.frequency = text(fields_.at(columns[kFreq]));
    p.description = text(fields_.at(columns[kDesc]));
    return p;
}

std::int32_t CupReader::coordinate(const std::string& field, Axis axis) {
    const bool lat = axis == Axis::kLatitude;
    const CoordinateReading r = readCupCoordinate(field, axis);
    const std::size_t number = lines_.number();
    // The message text is built before the status is known, and shows the field converted to
    // UTF-8.
    const std::string what = (lat ? "the latitude " : "the longitude ") + quoted(text(field));
    if (r.status == CoordinateReading::kNotCoordinate)
        throw WaypointFileError(linePrefix(number) + what + " is not a CUP " +
                                    (lat ? "latitude (DDMM.mmmN)" : "longitude (DDDMM.mmmE)"),
                                number);
    if (r.status == CoordinateReading::kOutOfRange)
        throw WaypointFileError(
            linePrefix(number) + what + " is beyond " + (lat ? "90" : "180") + " degrees", number);
    if (r.withoutPoint) {
        // The no-point form always has three fraction digits before the hemisphere letter, so
        // "4738033N" is shown as 4738.033N.
        const std::size_t split = field.size() - 4;
        withoutPoint_.add(linePrefix(number) + what + " has no decimal point: read as " +
                          field.substr(0, split) + "." + field.substr(split));
    }
    return r.units;
}

// "504.0m", "1654ft", "372" (metres), or nothing.
std::optional<Elevation> CupReader::elevation(const std::string& field) {
    // A missing elevation is no height at all, whereas a malformed one is an error.
    if (field.empty()) return std::nullopt;
    std::string_view number = field;
    Elevation e;
    // The size tests keep a bare "ft" or "m" from being stripped to nothing, so such a field is
    // refused as not a height.
    if (number.size() > 2 && equalNoCase(number.substr(number.size() - 2), "ft")) {
        e.feet = true;
        number.remove_suffix(2);
    } else if (number.size() > 1 && lower(number.back()) == 'm') {
        number.remove_suffix(1);
    }
    // Trimming after the unit is removed accepts a blank before it, as in "504.0 m"; the sign is
    // allowed, and kMaxHeight bounds the magnitude.
    const std::optional<double> value = readDecimal(trimmed(number), kMaxHeight);
    if (!value) {
        const std::size_t line = lines_.number();
        throw WaypointFileError(linePrefix(line) + "the elevation " + quoted(text(field)) +
                                    " is not a height (such as 504.0m or 1654ft)",
                                line);
    }
    e.value = *value;
    return e;
}

Style CupReader::style(const std::string& field) {
    if (field.empty()) return Style::kUnknown;
    // One or two digits only, so stoi cannot throw or overflow; "05" reads as 5, and 22 to 99 fall
    // through to the note.
    if (field.size() <= 2 &&
        std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        const int value = std::stoi(field);
        if (value <= kLastStyle) return static_cast<Style>(value);
    }
    unknownStyle_.add(linePrefix(lines_.number()) + "the style " + quoted(text(field)) +
                      " is not a CUP style (0 to 21): read as unknown");
    return Style::kUnknown;
}

std::string CupReader::text(const std::string& field) const {
    // A UTF-8 file's fields are returned as they are; otherwise each field is converted from
    // Windows-1252 into UTF-8.
    if (!windows1252_) return field;
    std::string utf8;
    utf8.reserve(field.size());
    appendWindows1252(utf8, field);
    return utf8;
}

}  // namespace

WaypointFile readCup(std::string_view bytes) {
    bytes = withoutByteOrderMark(bytes);
    requireText(bytes, "CUP");
    // The encoding is decided once for the whole file: when isUtf8 rejects the bytes, every text
    // field is read as Windows-1252.
    CupReader reader(bytes, !isUtf8(bytes));
    return reader.read();
}

}  // namespace waypoints
