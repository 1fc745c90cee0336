#include "openairReader.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "convertRun.h"

namespace {

const char* const kFeatureExpectedText = "New feature command (AC,TO,TC) expected, ignored";

std::string tooLongText() {
    return "Line longer than " + std::to_string(kMaxOaLineLength) + " characters, ignored";
}

// Whether the command is `word` (a compare without measuring the word each time).
template <std::size_t N>
bool is(std::string_view command, const char (&word)[N]) {
    return command.size() == N - 1 && std::memcmp(command.data(), word, N - 1) == 0;
}

bool isFeatureStart(std::string_view command) {
    return is(command, "AC") || is(command, "TO") || is(command, "TC");
}

// A number of a DA or DC body; one that cannot be read counts as 0.
double readNumber(TextCursor& in) {
    double v = 0;
    return ReadDouble(in, v) ? v : 0;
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

// The point of a definition that OnAirwayPoint made.
AirwaySegmentPoints& airwayPointOf(AirSpaceDef& def) {
    return static_cast<AirwaySegmentPoints&>(*def.airspaceComponentBaseList.front());
}

// A record name of two letters as one number, for a quick look-up.
constexpr std::uint16_t recordKey(const char* name) {
    return static_cast<std::uint16_t>((static_cast<unsigned char>(name[0]) << 8) |
                                      static_cast<unsigned char>(name[1]));
}

}  // namespace

OAfileParse::OAfileParse(std::istream& ins_, AirSpaceSite& site_, std::ostream* pTrace_)
    : site(site_), pTrace(pTrace_), oaLine(ins_) {
    if (pTrace) {
        traceBuffer = std::make_unique<TraceBuffer>(*pTrace);
        traceStream = std::make_unique<std::ostream>(traceBuffer.get());
        pTraceBuffer = traceBuffer.get();
        oaLine.pTrace = traceStream.get();
    }
}

void OAfileParse::ReportError(const std::string& errorText, KindOfErrorT kind) {
    errReport.Add(std::make_unique<const ParseError>(kind, lineCnt, std::string(oaLine.inputLine),
                                                     errorText));
}

bool OAfileParse::GetNextInputLine() {
    if (oaLine.eof) return false;
    for (;;) {
        oaLine.ReadNextLine(lineCnt);
        if (oaLine.eof) return false;
        if (pTraceBuffer)
            pTraceBuffer->PutLine("oaLine.command: ", oaLine.command, ", .body: ", oaLine.body);
        isStartNewFeature = isFeatureStart(oaLine.command);
        if (oaLine.tooLong) {
            if (!skippingAbandoned) ReportError(tooLongText(), kErr_Serious);
            continue;
        }
        if (!is(oaLine.command, "V")) return true;
        if (!skippingAbandoned) {
            ProcessVRecord();
            continue;
        }
        // A V record of an abandoned airspace still sets the centre, direction and width
        // that later airspaces rely on; only its errors are not reported again.
        try {
            ProcessVRecord();
        } catch (const std::overflow_error&) {
            throw;
        } catch (...) {
        }
    }
}

void OAfileParse::ProcessVRecord() {
    TextCursor in(oaLine.body);
    in.SkipBlanks();
    switch (std::toupper(in.Get())) {
        case 'X': {
            EatCharacter(in, '=', false);
            NavLatLongPoint center;
            ReadStandardPoint(in, center);
            V_center = center;
            if (pTraceBuffer) pTraceBuffer->PutLine("V X center point = ", V_center);
            break;
        }
        case 'D': {
            EatCharacter(in, '=', false);
            in.SkipBlanks();
            const int sign = in.Get();
            if (sign != '+' && sign != '-') throw "V D= missing '+' or '-'";
            V_clockwise = sign == '+';
            if (pTraceBuffer)
                pTraceBuffer->Put(V_clockwise ? "V clockwise\n" : "V counter-clockwise\n");
            break;
        }
        case 'W': {
            // The full width of the airway that the following DY points draw, in
            // nautical miles, as TNP's WIDTH line gives it.
            EatCharacter(in, '=', false);
            double width = 0;
            if (!ReadDouble(in, width) || !(width > 0))
                throw "Width must be a number greater than zero";
            V_width = width;
            break;
        }
        case 'Z':  // display zoom: nothing the map data holds
            break;
        default:
            if (!skippingAbandoned) ReportError("Unknown 'V' line", kErr_Warning);
    }
}

MapAltitudeT OAfileParse::GetAltitude() {
    const MapAltitudeT alt = OaAltitude(oaLine.body);
    if (pTraceBuffer) {
        pTraceBuffer->PutLine("Altitude = ", FormatMapAltitude(alt).c_str());
    }
    return alt;
}

void OAfileParse::Trace(std::string_view what, const AirspaceComponentBase& component) {
    if (!pTraceBuffer) return;
    componentText.clear();
    component.AppendText(componentText);
    pTraceBuffer->PutLine(what, componentText);
}

void OAfileParse::Process() {
    // The trace goes out before anything else can write to its stream, also when an
    // exception ends the run.
    struct FlushAtEnd {
        TraceBuffer* p;
        ~FlushAtEnd() {
            if (p) p->Flush();
        }
    } flushAtEnd{pTraceBuffer};
    ProcessLines();
    if (oaLine.utf8.Valid() && oaLine.utf8.SawNonAscii()) NamesFromUtf8();
}

void OAfileParse::NamesFromUtf8() {
    for (auto& def : site.airspaceList) def->name = Utf8ToPcText(def->name);
}

void OAfileParse::ProcessLines() {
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
        if (!is(oaLine.command, "AC")) {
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
            const AbandonedAirspaceError error = CaughtAirspaceError();
            ReportError(error.text, error.kind);
        }
        skippingAbandoned = true;
        isStartNewFeature = false;
    }
}

OAfileParse::RecordHandler OAfileParse::HandlerOf(std::string_view command) {
    if (command.size() != 2) return nullptr;
    // A switch, which the compiler turns into a few comparisons: every line of an
    // airspace comes here.
    switch (recordKey(command.data())) {
        case recordKey("DP"):
            return &OAfileParse::OnPoint;
        case recordKey("AN"):
            return &OAfileParse::OnName;
        case recordKey("AH"):
            return &OAfileParse::OnCeiling;
        case recordKey("AL"):
            return &OAfileParse::OnFloor;
        case recordKey("DB"):
            return &OAfileParse::OnArcEndpoint;
        case recordKey("DC"):
            return &OAfileParse::OnCircle;
        case recordKey("DA"):
            return &OAfileParse::OnArcAngle;
        case recordKey("DY"):
            return &OAfileParse::OnAirwayPoint;
        case recordKey("AY"):
            return &OAfileParse::OnType;
        // Frequency, station, identifier, transponder code, activation times and how the
        // map is drawn: nothing the map data holds.
        case recordKey("AF"):
        case recordKey("AG"):
        case recordKey("AI"):
        case recordKey("AX"):
        case recordKey("AA"):
        case recordKey("SP"):
        case recordKey("SB"):
        case recordKey("AT"):
            return &OAfileParse::OnIgnored;
        default:
            return nullptr;
    }
}

void OAfileParse::ProcessAirspaceComponent() {
    auto def = std::make_unique<AirSpaceDef>();
    def->type = OaAirspaceType(oaLine.body);
    def->lineNumber = lineCnt;
    state = AirspaceState();
    state.classKnown = def->type != BadKeyword;
    state.pAs = site.AddAirspace(std::move(def));
    V_clockwise = true;

    try {
        while (GetNextInputLine() && !isStartNewFeature) {
            if (const RecordHandler handler = HandlerOf(oaLine.command)) {
                (this->*handler)();
            } else {
                ReportError("Unknown feature command ignored", kErr_Serious);
                EndOutline();
            }
        }
    } catch (...) {
        // An abandoned airway still ends here: its points must not run on into the
        // next airway's corridor.
        FinishAirspace(true);
        throw;
    }
    FinishAirspace(false);
}

// The airway points take the name and limits of their airspace, whatever the order of
// the records, and the last one ends the airway. An airspace that is nothing but an
// airway leaves only its points. An airway of a single point has no corridor: it goes,
// with a serious error at its line unless its airspace was abandoned anyway.
void OAfileParse::FinishAirspace(bool abandoned) {
    EndOutline();
    if (state.airwayPoints.empty()) return;
    const AirSpaceDef& as = *state.pAs;
    if (state.airwayPoints.size() == 1) {
        RemoveDefinition(state.airwayPoints.front());
        state.airwayPoints.clear();
        if (!abandoned)
            errReport.Add(std::make_unique<const ParseError>(kErr_Serious, state.firstAirwayLine,
                                                             state.firstAirwayText,
                                                             "Airway of a single point ignored"));
    } else {
        for (AirSpaceDef* def : state.airwayPoints) {
            def->name = as.name;
            airwayPointOf(*def).floor = as.floor;
            airwayPointOf(*def).ceiling = as.ceiling;
        }
        airwayPointOf(*state.airwayPoints.back()).isLastPt = true;
    }
    if (!as.airspaceComponentBaseList.empty()) return;
    RemoveDefinition(state.pAs);
    state = AirspaceState();
}

// The points of a list are gathered apart and stored when the list ends, at their exact
// number: a file holds thousands of lists, and memory the system has to hand out fresh
// costs more here than anything else the reader does.
void OAfileParse::EndOutline() {
    if (!state.pAsPtList) return;
    state.pAsPtList->ptList.assign(outlinePoints.begin(), outlinePoints.end());
    outlinePoints.clear();
    state.pAsPtList = nullptr;
}

void OAfileParse::RemoveDefinition(const AirSpaceDef* def) {
    auto& list = site.airspaceList;
    for (auto it = list.end(); it != list.begin();) {
        if ((--it)->get() == def) {
            list.erase(it);
            return;
        }
    }
}

void OAfileParse::OnName() {
    state.pAs->name = oaLine.body;
}

// AY of the extended format: where the AC class is not one the map data knows, a type
// it knows sets the airspace's.
void OAfileParse::OnType() {
    if (state.classKnown) return;
    const AirspaceTypeT type = OaExtendedType(oaLine.body);
    if (type != BadKeyword) state.pAs->type = type;
}

void OAfileParse::OnCeiling() {
    state.pAs->ceiling = GetAltitude();
}

void OAfileParse::OnFloor() {
    state.pAs->floor = GetAltitude();
}

void OAfileParse::OnIgnored() {}

void OAfileParse::OnPoint() {
    TextCursor in(oaLine.body);
    NavLatLongPoint pt;
    ReadStandardPoint(in, pt);
    if (outlinePoints.size() >= maxOutlinePoints) throw TooManyPointsText();
    if (!state.pAsPtList)
        state.pAsPtList = state.pAs->AddComponent(std::make_unique<AirspacePointList>(0));
    outlinePoints.push_back(pt);
    if (pTraceBuffer) pTraceBuffer->PutLine("Added (DP) point ", pt);
}

// DY point: the next point of an airway, in a definition of its own, with the width of
// the last V W= record.
void OAfileParse::OnAirwayPoint() {
    TextCursor in(oaLine.body);
    NavLatLongPoint pt;
    ReadStandardPoint(in, pt);
    EndOutline();
    // A point repeated would make a leg of no length.
    if (!state.airwayPoints.empty() && airwayPointOf(*state.airwayPoints.back()).ptList[0] == pt)
        return;
    if (state.airwayPoints.empty()) {
        state.firstAirwayLine = lineCnt;
        state.firstAirwayText = oaLine.inputLine;
    }
    auto def = std::make_unique<AirSpaceDef>();
    def->type = AWY_segment;
    def->lineNumber = lineCnt;
    auto* point = def->AddComponent(
        std::make_unique<AirwaySegmentPoints>(MapAltitudeT(), MapAltitudeT(), V_width));
    point->AddPoint(pt);
    state.airwayPoints.push_back(site.AddAirspace(std::move(def)));
    Trace("Added (DY) airway point ", *point);
}

// DA radius, start angle, end angle: an arc about the V X= centre.
void OAfileParse::OnArcAngle() {
    TextCursor in(oaLine.body);
    auto arc = std::make_unique<AirspaceArcAngle>();
    arc->radiusNM = positiveRadius(readNumber(in));
    EatCharacter(in, ',', false);
    arc->startAngleDeg = wholeDegrees(readNumber(in));
    EatCharacter(in, ',', false);
    arc->endAngleDeg = wholeDegrees(readNumber(in));
    arc->clockwise = V_clockwise;
    arc->center = V_center;
    Trace("Added (DA) arc ", *state.pAs->AddComponent(std::move(arc)));
    EndOutline();
}

// DB point, point: an arc about the V X= centre from the first point to the second.
void OAfileParse::OnArcEndpoint() {
    TextCursor in(oaLine.body);
    auto arc = std::make_unique<AirspaceArcEndpoint>();
    arc->clockwise = V_clockwise;
    arc->center = V_center;
    ReadStandardPoint(in, arc->start);
    EatCharacter(in, ',', false);
    ReadStandardPoint(in, arc->end);
    // Such an arc has no radius: the map data could not be written at all.
    if (arc->start == arc->center || arc->end == arc->center) throw "Arc ends at its centre";
    Trace("Added (DB) arc ", *state.pAs->AddComponent(std::move(arc)));
    EndOutline();
}

void OAfileParse::OnCircle() {
    TextCursor in(oaLine.body);
    const double radius = positiveRadius(readNumber(in));
    Trace("Added (DC) circle ", *state.pAs->AddComponent(std::make_unique<AirspaceArcAngle>(
                                    true, -90, 270, radius, V_center)));
    EndOutline();
}
