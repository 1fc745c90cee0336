#include "openairReader.h"

#include "convertRun.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <utility>

namespace {

const int kMaxListPoints = 1023;

const char* const kFeatureExpectedText = "New feature command (AC,TO,TC) expected, ignored";

std::string tooManyPointsText() {
    return "Exceeded maximum number of points (" + std::to_string(kMaxListPoints) +
           ") listed sequentially in one airspace";
}

std::string tooLongText() {
    return "Line longer than " + std::to_string(kMaxOaLineLength) + " characters, ignored";
}

bool isFeatureStart(const std::string& command) {
    return command == "AC" || command == "TO" || command == "TC";
}

// Cuts out the first of the words found, in the order given.
bool eatFirstOf(std::string& text, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (ContainedAndEaten(text, w)) return true;
    return false;
}

// The digits at the start of the text (after blanks); none gives 0. A height beyond the
// 16-bit field is kept at its largest value rather than wrapped to a low one.
std::uint16_t leadingNumber(const std::string& text) {
    std::string::size_type pos = 0;
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    long value = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos)
        value = std::min(value * 10 + (text[pos] - '0'), 65535L);
    return static_cast<std::uint16_t>(value);
}

// Whole degrees of an angle, truncated. An angle beyond any int is unreadable and counts
// as 0, like any number that cannot be read.
int wholeDegrees(double deg) {
    return std::fabs(deg) < static_cast<double>(INT_MAX) ? static_cast<int>(deg) : 0;
}

// An arc or circle needs a radius above zero: zero (also what an unreadable number
// counts as) drew four empty conics and a negative one drew the circle inside out, both
// without a word. NaN fails the comparison too.
double positiveRadius(double radius) {
    if (!(radius > 0)) throw "Radius must be greater than zero";
    return radius;
}

}  // namespace

// ---- Line reader -------------------------------------------------------------------

bool OaLine::ReadPhysicalLine() {
    std::streambuf* sb = fileIS.rdbuf();
    inputLine.clear();
    tooLong = false;
    if (!sb) return false;
    int c = sb->sbumpc();
    if (c == EOF) return false;
    // Old Macintosh files end their lines with CR alone.
    while (c != EOF && c != '\n' && c != '\r') {
        if (inputLine.size() < static_cast<std::size_t>(kMaxOaLineLength))
            inputLine.push_back(static_cast<char>(c));
        else
            tooLong = true;
        c = sb->sbumpc();
    }
    if (c == '\r' && sb->sgetc() == '\n') sb->sbumpc();
    return true;
}

void OaLine::ReadNextLine(int& linesRead) {
    for (;;) {
        eof = false;
        if (!ReadPhysicalLine()) {
            eof = true;
            if (pTrace) *pTrace << "EOF \n";
            return;
        }
        ++linesRead;
        for (char& c : inputLine)
            if (c == 0 || c == 9 || c == 10 || c == 13 || c == 16) c = ' ';
        TrimStringSpace(inputLine);
        const bool comment = !inputLine.empty() && inputLine[0] == '*';
        if (tooLong && !comment) {
            command.clear();
            body.clear();
            return;
        }
        if (inputLine.empty() || comment) continue;

        const std::string::size_type end = inputLine.find_first_of(" \v\f");
        command = inputLine.substr(0, end);
        body = end == std::string::npos ? std::string() : inputLine.substr(end);
        TrimStringSpace(body);
        UppercaseString(command);
        return;
    }
}

// ---- Altitudes and classes -----------------------------------------------------------

MapAltitudeT OaAltitude(const std::string& bodyText) {
    std::string t = bodyText;
    UppercaseString(t);
    MapAltitudeT alt;

    // "GND" alone is the surface; "1000ft GND" and "1500FT ASFC" are heights above it.
    const bool hasNumber = t.find_first_of("0123456789") != std::string::npos;
    if (!hasNumber && eatFirstOf(t, {"SFC", "SURFACE", "GND", "GROUND"})) {
        alt.altUnits = MapAltitudeT::AGL;
        return alt;
    }
    if (eatFirstOf(t, {"UNLIMITED", "UNLIM", "UNLTD", "UNL"})) {
        alt.altUnits = MapAltitudeT::UNLIMITED;
        return alt;
    }
    // A flight level stays one whatever reference follows it ("FL195 AMSL"); otherwise
    // the last reference found wins.
    const bool flightLevel = ContainedAndEaten(t, "FL");
    if (flightLevel) alt.altUnits = MapAltitudeT::FL;
    if (eatFirstOf(t, {"AMSL", "MSL", "STD", "ALT", "ASL"}) && !flightLevel)
        alt.altUnits = MapAltitudeT::MSL;
    if (eatFirstOf(t, {"AGL", "ASFC", "SFC", "SURFACE", "GND", "GROUND"}) && !flightLevel)
        alt.altUnits = MapAltitudeT::AGL;

    for (const char* feet : {"FEET", "FT.", "FT", "F.", "F"}) ContainedAndEaten(t, feet);
    if (eatFirstOf(t, {"METERS", "METER", "METRES", "M.", "M"})) alt.u.setMeters(true);

    alt.altitude = leadingNumber(t);
    if (alt.altUnits == MapAltitudeT::notSpecified) alt.altUnits = MapAltitudeT::MSL;
    return alt;
}

AirspaceTypeT OaAirspaceType(const std::string& bodyText) {
    static const struct {
        const char* keyword;
        AirspaceTypeT type;
    } kTable[] = {
        {"R", R_restricted}, {"Q", Q_danger},
        {"P", P_prohibited}, {"A", Class_A},
        {"B", Class_B},      {"C", Class_C},
        {"D", Class_D},      {"GP", GP_glider_prohibited},
        {"CTR", CTR_CTR},    {"W", W_Wave_Window},
    };
    std::string b = bodyText;
    UppercaseString(b);
    for (const auto& e : kTable)
        if (b == e.keyword) return e.type;
    return BadKeyword;
}

// ---- File reader -------------------------------------------------------------------

OAfileParse::OAfileParse(std::istream& ins_, AirSpaceSite& site_, std::ostream* pTrace_)
    : site(site_), pTrace(pTrace_), oaLine(ins_) {
    oaLine.pTrace = pTrace_;
}

void OAfileParse::ReportError(const std::string& errorText, KindOfErrorT kind) {
    errReport.Add(std::make_unique<const ParseError>(kind, lineCnt, oaLine.inputLine, errorText));
}

std::istream& OAfileParse::BodyStream() {
    // One stream for all bodies: constructing one per line costs more than the parsing.
    bodyStream.clear();
    bodyStream.flags(std::ios::dec | std::ios::skipws);
    bodyStream.str(oaLine.body);
    return bodyStream;
}

double OAfileParse::ReadNumber(std::istream& is) {
    double v = 0;
    if (is >> v) return v;
    // Unreadable counts as 0; the stream stays usable for the separators that follow.
    is.clear(is.rdstate() & ~std::ios::failbit);
    return 0;
}

bool OAfileParse::GetNextInputLine() {
    if (oaLine.eof) return false;
    for (;;) {
        oaLine.ReadNextLine(lineCnt);
        if (oaLine.eof) return false;
        if (pTrace)
            *pTrace << "oaLine.command: " << oaLine.command << ", .body: " << oaLine.body << '\n';
        isStartNewFeature = isFeatureStart(oaLine.command);
        if (oaLine.tooLong) {
            if (!skippingAbandoned) ReportError(tooLongText(), kErr_Serious);
            continue;
        }
        if (oaLine.command != "V") return true;
        if (!skippingAbandoned) {
            ProcessVRecord();
            continue;
        }
        // A V record of an abandoned airspace still sets the centre and direction that
        // later airspaces rely on; only its errors are not reported again.
        try {
            ProcessVRecord();
        } catch (const std::overflow_error&) {
            throw;
        } catch (...) {
        }
    }
}

void OAfileParse::ProcessVRecord() {
    std::istream& is = BodyStream();
    char c = 0;
    is >> c;
    switch (std::toupper(static_cast<unsigned char>(c))) {
        case 'X': {
            EatCharacter(is, '=', false);
            NavLatLongPoint center;
            is >> center;
            V_center = center;
            if (pTrace) *pTrace << "V X center point = " << V_center << '\n';
            break;
        }
        case 'D': {
            EatCharacter(is, '=', false);
            char sign = 0;
            is >> sign;
            if (sign != '+' && sign != '-') throw "V D= missing '+' or '-'";
            V_clockwise = sign == '+';
            if (pTrace) *pTrace << (V_clockwise ? "V clockwise\n" : "V counter-clockwise\n");
            break;
        }
        case 'W':  // airway width and
        case 'Z':  // display zoom: nothing the map data holds
            break;
        default:
            if (!skippingAbandoned) ReportError("Unknown 'V' line", kErr_Warning);
    }
}

MapAltitudeT OAfileParse::GetAltitude() {
    const MapAltitudeT alt = OaAltitude(oaLine.body);
    if (pTrace) *pTrace << "Altitude = " << alt << '\n';
    return alt;
}

void OAfileParse::Process() {
    // The format every OpenAir file uses; stated here because the setting is program-wide
    // and another reader in the same process may have changed it.
    NavLatLongPoint::SetParseFormat(Standard);
    while (!oaLine.eof) {
        if (!isStartNewFeature) {
            if (!GetNextInputLine()) return;
            if (!isStartNewFeature) {
                if (!skippingAbandoned) ReportError(kFeatureExpectedText, kErr_Serious);
                continue;
            }
        }
        skippingAbandoned = false;
        if (oaLine.command != "AC") {
            // TO and TC features are not converted: skip them with all their lines.
            do {
                if (!GetNextInputLine()) return;
            } while (!isStartNewFeature);
            continue;
        }
        try {
            ProcessAirspaceComponent();
            continue;
        } catch (...) {
            const AbandonedAirspaceError error = CaughtAirspaceError(ReaderFormat::kOpenAir);
            ReportError(error.text, error.kind);
        }
        skippingAbandoned = true;
        isStartNewFeature = false;
    }
}

OAfileParse::RecordHandler OAfileParse::HandlerOf(const std::string& command) {
    static const struct {
        const char* command;
        RecordHandler handler;
    } kHandlers[] = {
        {"AN", &OAfileParse::OnName},
        {"AH", &OAfileParse::OnCeiling},
        {"AL", &OAfileParse::OnFloor},
        // Frequency, station and how the map is drawn: nothing the map data holds.
        {"AF", &OAfileParse::OnIgnored},
        {"AG", &OAfileParse::OnIgnored},
        {"SP", &OAfileParse::OnIgnored},
        {"SB", &OAfileParse::OnIgnored},
        {"AT", &OAfileParse::OnIgnored},
        {"DP", &OAfileParse::OnPoint},
        {"DA", &OAfileParse::OnArcAngle},
        {"DB", &OAfileParse::OnArcEndpoint},
        {"DC", &OAfileParse::OnCircle},
    };
    for (const auto& h : kHandlers)
        if (command == h.command) return h.handler;
    return nullptr;
}

void OAfileParse::ProcessAirspaceComponent() {
    auto def = std::make_unique<AirSpaceDef>();
    def->type = OaAirspaceType(oaLine.body);
    state = AirspaceState();
    state.pAs = site.AddAirspace(std::move(def));
    V_clockwise = true;

    while (GetNextInputLine() && !isStartNewFeature) {
        if (const RecordHandler handler = HandlerOf(oaLine.command)) {
            (this->*handler)();
        } else {
            ReportError("Unknown feature command ignored", kErr_Serious);
            state.pAsPtList = nullptr;
        }
    }
}

void OAfileParse::OnName() {
    state.pAs->name = oaLine.body;
}

void OAfileParse::OnCeiling() {
    state.pAs->ceiling = GetAltitude();
}

void OAfileParse::OnFloor() {
    state.pAs->floor = GetAltitude();
}

void OAfileParse::OnIgnored() {}

void OAfileParse::OnPoint() {
    NavLatLongPoint pt;
    BodyStream() >> pt;
    AirspacePointList*& list = state.pAsPtList;
    if (!list) list = state.pAs->AddComponent(std::make_unique<AirspacePointList>(8));
    if (static_cast<int>(list->ptList.size()) >= kMaxListPoints) throw tooManyPointsText();
    list->AddPoint(pt);
    if (pTrace) *pTrace << "Added (DP) point " << pt << '\n';
}

// DA radius, start angle, end angle: an arc about the V X= centre.
void OAfileParse::OnArcAngle() {
    std::istream& is = BodyStream();
    auto arc = std::make_unique<AirspaceArcAngle>();
    arc->radiusNM = positiveRadius(ReadNumber(is));
    EatCharacter(is, ',', false);
    arc->startAngleDeg = wholeDegrees(ReadNumber(is));
    EatCharacter(is, ',', false);
    arc->endAngleDeg = wholeDegrees(ReadNumber(is));
    arc->clockwise = V_clockwise;
    arc->center = V_center;
    const AirspaceArcAngle* p = state.pAs->AddComponent(std::move(arc));
    if (pTrace) *pTrace << "Added (DA) arc " << *p << '\n';
    state.pAsPtList = nullptr;
}

// DB point, point: an arc about the V X= centre from the first point to the second.
void OAfileParse::OnArcEndpoint() {
    std::istream& is = BodyStream();
    auto arc = std::make_unique<AirspaceArcEndpoint>();
    arc->clockwise = V_clockwise;
    arc->center = V_center;
    is >> arc->start;
    EatCharacter(is, ',', false);
    is >> arc->end;
    const AirspaceArcEndpoint* p = state.pAs->AddComponent(std::move(arc));
    if (pTrace) *pTrace << "Added (DB) arc " << *p << '\n';
    state.pAsPtList = nullptr;
}

void OAfileParse::OnCircle() {
    const double radius = positiveRadius(ReadNumber(BodyStream()));
    const AirspaceArcAngle* p = state.pAs->AddComponent(
        std::make_unique<AirspaceArcAngle>(true, -90, 270, radius, V_center));
    if (pTrace) *pTrace << "Added (DC) circle " << *p << '\n';
    state.pAsPtList = nullptr;
}
