// GPX 1.0 and 1.1 waypoints, the <wpt> elements under <gpx>:
//
//   <wpt lat="47.634" lon="7.937"><ele>873</ele><name>Hotzenwald</name>
//     <desc>Start 130.340</desc><sym>Airport</sym></wpt>
//
// GPX has no style of its own; a point's <type> or <sym> gives one:
// - a CUP style's name, as our writer and other CUP-aware programs put it ("Gliding
//   airfield", "Outlanding", "Mountain top", ... in any case), in <type>, else in <sym>;
// - else a word of <sym>, else of <type>: "glider"/"gliding" a gliding airfield,
//   "airport" a paved one, "airfield"/"aerodrome"/"airstrip" a grass one,
//   "landing"/"outlanding" an outlanding (all four landing places, so landable);
//   "summit"/"peak" a mountain top, "pass" a mountain pass, "bridge", "dam", "tunnel",
//   "castle", "tower" (a mast), "vor", "ndb" their styles;
// - else the style is unknown.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "coordinateText.h"
#include "textEncoding.h"
#include "waypointFiles.h"
#include "xmlScanner.h"

namespace waypoints {

namespace {

// Heights beyond this are on no map: the file is not what it claims.
constexpr double kMaxHeight = 99999;

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = lower(c);
    return out;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string trimmed(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return std::string(s);
}

std::string linePrefix(std::size_t line) {
    return "line " + std::to_string(line) + ": ";
}

std::string quoted(std::string_view s) {
    return "\"" + shortened(s) + "\"";
}

// The CUP styles by their names, index = style number.
constexpr std::array<std::string_view, 22> kStyleNames = {"unknown",
                                                          "waypoint",
                                                          "grass airfield",
                                                          "outlanding",
                                                          "gliding airfield",
                                                          "paved airfield",
                                                          "mountain pass",
                                                          "mountain top",
                                                          "transmitter mast",
                                                          "vor",
                                                          "ndb",
                                                          "cooling tower",
                                                          "dam",
                                                          "tunnel",
                                                          "bridge",
                                                          "power plant",
                                                          "castle",
                                                          "intersection",
                                                          "marker",
                                                          "control point",
                                                          "pg take off",
                                                          "pg landing zone"};

struct StyleWord {
    std::string_view word;
    Style style;
};
// First match wins: "Glider landing" is a gliding airfield.
constexpr StyleWord kStyleWords[] = {
    {"glider", Style::kGlidingAirfield},
    {"gliding", Style::kGlidingAirfield},
    {"airport", Style::kPavedAirfield},
    {"airfield", Style::kGrassAirfield},
    {"aerodrome", Style::kGrassAirfield},
    {"airstrip", Style::kGrassAirfield},
    {"outlanding", Style::kOutlanding},
    {"landing", Style::kOutlanding},
    {"summit", Style::kMountainTop},
    {"peak", Style::kMountainTop},
    {"pass", Style::kMountainPass},
    {"bridge", Style::kBridge},
    {"dam", Style::kDam},
    {"tunnel", Style::kTunnel},
    {"castle", Style::kCastle},
    {"tower", Style::kTransmitterMast},
    {"vor", Style::kVor},
    {"ndb", Style::kNdb},
};

std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : text + ' ') {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            word += c;
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    return words;
}

Style styleNamed(std::string_view text) {
    const std::string name = lowered(trimmed(text));
    for (std::size_t i = 1; i < kStyleNames.size(); ++i)
        if (name == kStyleNames[i]) return static_cast<Style>(i);
    return Style::kUnknown;
}

Style styleOfWords(std::string_view text) {
    const std::vector<std::string> words = wordsOf(lowered(text));
    for (const StyleWord& w : kStyleWords)
        for (const std::string& word : words)
            if (word == w.word) return w.style;
    return Style::kUnknown;
}

// A style's own name wins over a word, the type's over the symbol's: a symbol is often
// chosen for the map ("Airport" for any airfield), the type says what the place is.
Style styleOf(std::string_view symbol, std::string_view type) {
    for (const Style s :
         {styleNamed(type), styleNamed(symbol), styleOfWords(symbol), styleOfWords(type)})
        if (s != Style::kUnknown) return s;
    return Style::kUnknown;
}

// The encoding the XML declaration names, "" when there is none.
std::string declaredEncoding(std::string_view text) {
    if (text.substr(0, 5) != "<?xml") return "";
    const std::string_view declaration = text.substr(0, text.find("?>"));
    const std::size_t at = declaration.find("encoding");
    if (at == std::string_view::npos) return "";
    const std::size_t open = declaration.find_first_of("\"'", at);
    if (open == std::string_view::npos) return "";
    const std::size_t close = declaration.find(declaration[open], open + 1);
    if (close == std::string_view::npos) return "";
    // Only the letters of an encoding's name: the bytes are not yet known to be text.
    std::string name;
    for (const char c : declaration.substr(open + 1, close - open - 1))
        if (c > ' ' && c < 0x7F) name += lower(c);
    return name;
}

// The file's text as UTF-8: as it is when it is UTF-8 (declared or not), converted from
// Windows-1252 when it says ISO-8859-1 or windows-1252 or is not UTF-8 after all.
std::string utf8Text(std::string_view bytes, std::vector<std::string>& notes) {
    const std::string encoding = declaredEncoding(bytes);
    const bool eightBit = encoding == "iso-8859-1" || encoding == "latin1" ||
                          encoding == "windows-1252" || encoding == "cp1252" ||
                          encoding == "latin-1";
    if (!eightBit && !encoding.empty() && encoding != "utf-8" && encoding != "utf8" &&
        encoding != "us-ascii" && encoding != "ascii")
        throw WaypointFileError(
            "the file's encoding " + quoted(encoding) + " is not read: save it as UTF-8", 1);
    if (!eightBit && isUtf8(bytes)) return std::string(bytes);
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 8);
    appendWindows1252(text, bytes);
    if (text.size() != bytes.size()) notes.push_back(kWindows1252Note);
    return text;
}

class GpxReader {
  public:
    explicit GpxReader(std::string_view text) : xml_(text) {}
    void read(WaypointFile& file);

  private:
    void root(const XmlEvent& e, std::vector<std::string>& notes);
    void startPoint(const XmlEvent& e);
    std::int32_t coordinate(const XmlEvent& e, const char* attribute, Axis axis) const;
    void endChild(std::string_view name, std::size_t line);
    Waypoint finishPoint();

    XmlScanner xml_;
    bool inPoint_ = false;
    Waypoint point_;
    std::string text_, comment_, symbol_, type_;
};

void GpxReader::read(WaypointFile& file) {
    bool otherPoints = false;
    const XmlEvent* e = &xml_.next();
    while (e->kind == XmlEvent::kText) e = &xml_.next();
    root(*e, file.notes);
    for (e = &xml_.next(); e->kind != XmlEvent::kDone; e = &xml_.next()) {
        const std::size_t depth = xml_.depth();
        if (e->kind == XmlEvent::kStart && depth == 2) {
            if (e->name == "wpt") startPoint(*e);
            otherPoints = otherPoints || e->name == "rte" || e->name == "trk";
        } else if (e->kind == XmlEvent::kStart && depth == 3) {
            text_.clear();
        } else if (e->kind == XmlEvent::kText && depth == 3) {
            text_ += e->text;
        } else if (e->kind == XmlEvent::kEnd && depth == 2) {
            endChild(e->name, e->line);
        } else if (e->kind == XmlEvent::kEnd && depth == 1 && inPoint_) {
            file.points.push_back(finishPoint());
        }
    }
    if (otherPoints) file.notes.push_back("the routes and tracks of the file are not read");
    if (file.points.empty()) throw WaypointFileError("the file holds no waypoint (<wpt>)", 0);
}

void GpxReader::root(const XmlEvent& e, std::vector<std::string>& notes) {
    if (e.kind != XmlEvent::kStart || e.name != "gpx")
        throw WaypointFileError(
            linePrefix(e.line) + "not a GPX file: its first element is <" + shortened(e.name) + ">",
            e.line);
    const std::string* version = e.attribute("version");
    if (version && *version != "1.0" && *version != "1.1")
        notes.push_back("GPX version " + quoted(*version) + ": read as GPX 1.1");
}

void GpxReader::startPoint(const XmlEvent& e) {
    inPoint_ = true;
    point_ = Waypoint();
    point_.line = e.line;
    point_.latitudeLLS = coordinate(e, "lat", Axis::kLatitude);
    point_.longitudeLLS = coordinate(e, "lon", Axis::kLongitude);
    comment_.clear();
    symbol_.clear();
    type_.clear();
}

std::int32_t GpxReader::coordinate(const XmlEvent& e, const char* attribute, Axis axis) const {
    const bool lat = axis == Axis::kLatitude;
    const std::string* value = e.attribute(attribute);
    if (!value)
        throw WaypointFileError(
            linePrefix(e.line) + "the waypoint has no " + attribute + " attribute", e.line);
    const CoordinateReading r = readDecimalDegrees(trimmed(*value), axis);
    const std::string what = (lat ? "the latitude " : "the longitude ") + quoted(*value);
    if (r.status == CoordinateReading::kNotCoordinate)
        throw WaypointFileError(
            linePrefix(e.line) + what + " is not a number of degrees (such as 48.1234)", e.line);
    if (r.status == CoordinateReading::kOutOfRange)
        throw WaypointFileError(
            linePrefix(e.line) + what + " is beyond " + (lat ? "90" : "180") + " degrees", e.line);
    return r.units;
}

void GpxReader::endChild(std::string_view name, std::size_t line) {
    if (!inPoint_) return;
    std::string value = trimmed(text_);
    if (name == "ele") {
        if (value.empty()) return;
        const std::optional<double> metres = readDecimal(value, kMaxHeight);
        if (!metres)
            throw WaypointFileError(
                linePrefix(line) + "the elevation " + quoted(value) + " is not a number of metres",
                line);
        point_.elevation = Elevation{*metres, false};
    } else if (name == "name") {
        point_.name = std::move(value);
    } else if (name == "desc") {
        point_.description = std::move(value);
    } else if (name == "cmt") {
        comment_ = std::move(value);
    } else if (name == "sym") {
        symbol_ = std::move(value);
    } else if (name == "type") {
        type_ = std::move(value);
    }
}

Waypoint GpxReader::finishPoint() {
    inPoint_ = false;
    if (point_.description.empty()) point_.description = std::move(comment_);
    point_.style = styleOf(symbol_, type_);
    point_.landable = isLandingPlace(point_.style);
    return std::move(point_);
}

}  // namespace

WaypointFile readGpx(std::string_view bytes) {
    WaypointFile file;
    if (bytes.substr(0, 2) != "\xFF\xFE" && bytes.substr(0, 2) != "\xFE\xFF")
        bytes = withoutByteOrderMark(bytes);
    requireText(bytes, "GPX");
    const std::size_t start = bytes.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) throw WaypointFileError("the file is empty", 0);
    if (bytes[start] != '<')
        throw WaypointFileError("not a GPX file: it does not begin with XML markup", 0);
    const std::string text = utf8Text(bytes, file.notes);
    GpxReader reader(text);
    reader.read(file);
    return file;
}

}  // namespace waypoints
