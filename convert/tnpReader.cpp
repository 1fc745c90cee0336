#include "tnpReader.h"

#include "convertRun.h"

#include <memory>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace {

// ---- Site building -------------------------------------------------------------------

AirSpaceDef* appendDef(AirSpaceSite& site, const std::string& name, AirspaceTypeT type,
                       int lineNumber) {
    auto def = std::make_unique<AirSpaceDef>();
    def->name = name;
    def->type = type;
    def->lineNumber = lineNumber;
    AirSpaceDef* p = def.get();
    site.airspaceList.push_back(std::move(def));
    return p;
}

template <class T>
T* appendComponent(AirSpaceDef* pAs, std::unique_ptr<T> comp) {
    T* p = comp.get();
    pAs->airspaceComponentBaseList.push_back(std::move(comp));
    return p;
}

// The list at the front or back of the outline, when it is a plain point list with points.
AirspacePointList* pointListAt(AirSpaceDef* pAs, bool last) {
    auto& comps = pAs->airspaceComponentBaseList;
    if (comps.empty()) return nullptr;
    auto* p = dynamic_cast<AirspacePointList*>((last ? comps.back() : comps.front()).get());
    return (p && !p->ptList.empty()) ? p : nullptr;
}

void readPoint(std::istream& is, NavLatLongPoint& pt) {
    is >> pt;
}

// RADIUS=r CENTRE=point (TO=point follows for an arc).
NavLatLongPoint readRadiusAndCentre(std::istream& is, double& radius) {
    EatString(is, "RADIUS", " =");
    EatCharacter(is, '=', false);
    if (!(is >> radius)) throw "Didn't find value of radius";
    EatString(is, "CENTRE", " =");
    EatCharacter(is, '=', false);
    NavLatLongPoint centre;
    readPoint(is, centre);
    return centre;
}

}  // namespace

// ---- Line reader -------------------------------------------------------------------

bool AirLine::ReadPhysicalLine(std::string& line) {
    char buf[kMaxTnpLineLength + 1];
    line.clear();
    tooLong = false;
    fileIS.getline(buf, sizeof buf);
    std::streamsize got = fileIS.gcount();
    if (got == 0 && fileIS.eof()) return false;
    if (fileIS.fail() && !fileIS.eof()) {
        // The limit was reached before the line end: the rest of the line goes too, so
        // that its tail never poses as a line of its own.
        tooLong = true;
        line.assign(buf, static_cast<std::size_t>(got));
        utf8.Feed(buf, static_cast<std::size_t>(got));
        do {
            fileIS.clear();
            fileIS.getline(buf, sizeof buf);
            got = fileIS.gcount();
            utf8.Feed(buf, static_cast<std::size_t>(got));
        } while (fileIS.fail() && !fileIS.eof() && got > 0);
        return true;
    }
    // gcount counts the line end when there was one; the characters may include NULs.
    const bool hadLineEnd = !fileIS.eof();
    line.assign(buf, static_cast<std::size_t>(got - (hadLineEnd ? 1 : 0)));
    utf8.Feed(line.data(), line.size());
    return true;
}

void AirLine::ReadNextLine(int& linesRead) {
    for (;;) {
        eof = false;
        inputLine.clear();
        std::string line;
        if (!ReadPhysicalLine(line)) {
            eof = true;
            return;
        }
        ++linesRead;
        for (char& c : line)
            if (c == 0 || c == 9 || c == 10 || c == 13 || c == 16) c = ' ';
        TrimStringSpace(line);
        inputLine = line;
        if (tooLong) {
            command.clear();
            body.clear();
            return;
        }
        if (inputLine.empty() || inputLine[0] == '#') continue;

        // "TITLE = Lake Zone # club area": the command ends at a blank or '='.
        const std::string text = inputLine.substr(0, inputLine.find('#'));
        std::string::size_type pos = text.find_first_not_of(' ');
        if (pos == std::string::npos) pos = text.size();
        std::string::size_type end = text.find_first_of(" =", pos);
        if (end == std::string::npos) end = text.size();
        command = text.substr(pos, end - pos);
        pos = text.find_first_not_of(' ', end);
        if (pos != std::string::npos && text[pos] == '=')
            pos = text.find_first_not_of(' ', pos + 1);
        body = pos == std::string::npos ? std::string() : text.substr(pos);
        TrimStringSpace(body);
        TrimStringSpace(command);
        UppercaseString(command);
        if (command == "END") eof = true;
        return;
    }
}

// ---- Airspace classes and altitudes ----------------------------------------------------

AirspaceTypeT TnpAirspaceType(const std::string& b) {
    static const struct {
        const char* keyword;
        AirspaceTypeT type;
    } kTable[] = {
        {"AIRWAYS", AWY_segment},
        {"A", AWY_segment},
        {"RESTRICTED", R_restricted},
        {"R", R_restricted},
        {"DANGER", Q_danger},
        {"D", Q_danger},
        {"PROHIBITED", P_prohibited},
        {"P", P_prohibited},
        {"MATZ", MOA},
        {"M", MOA},
        {"GSEC", UnknownAirspace},
        {"G", UnknownAirspace},
        {"TMZ", UnknownAirspace},
        {"T", UnknownAirspace},
        {"BOUNDARY", Border},
        {"B", Border},
        {"BORDER", Border},
        {"ALERT", Q_danger},
        {"MOA", MOA},
        {"CLASS B", Class_B},
        {"CLASS C", Class_C},
        {"CLASS D", Class_D},
        {"CLASS E", Class_E},
        {"CLASS E2", Class_E},
        {"ADVISORY", UnknownAirspace},
        {"CLASS A", UnknownAirspace},
        {"CLASS F", UnknownAirspace},
        {"CYA", UnknownAirspace},
        {"CYR", UnknownAirspace},
        {"I", UnknownAirspace},
        {"TMA", UnknownAirspace},
        {"OTHER", UnknownAirspace},
        {"O", UnknownAirspace},
        {"TRAINING ZONE", UnknownAirspace},
        {"Z", UnknownAirspace},
        {"TRAFFIC INFO", UnknownAirspace},
        {"UNKNOWN", UnknownAirspace},
    };
    for (const auto& e : kTable)
        if (b == e.keyword) return e.type;
    if (!b.empty() && b[0] == 'C') return CTR_CTR;
    return BadKeyword;
}

namespace {

// "-500", "+12", "3500": the whole text must be one decimal integer of 0 to 65535.
std::uint16_t altitudeNumber(const std::string& t) {
    std::string::size_type pos = 0;
    bool negative = false;
    if (pos < t.size() && (t[pos] == '+' || t[pos] == '-')) negative = t[pos++] == '-';
    const std::string::size_type digits = pos;
    long value = 0;
    bool outOfRange = false;
    for (; pos < t.size() && t[pos] >= '0' && t[pos] <= '9'; ++pos) {
        value = value * 10 + (t[pos] - '0');
        if (value > 65535) {
            outOfRange = true;
            value = 65535;
        }
    }
    if (pos == digits) throw "No altitude number found";
    if (pos != t.size()) throw "Extraneous characters found in altitude string: " + t;
    // The field has 16 bits: a height outside them would come back as another height.
    if (outOfRange || (negative && value != 0))
        throw "Altitude number out of range (0 to 65535): " + t;
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::istream& operator>>(std::istream& ins, MapAltitudeT& alt) {
    alt.clear();
    std::string t;
    std::getline(ins, t);
    if (t.size() > 255) t.resize(255);
    std::string::size_type cut = t.find('#');
    if (cut == std::string::npos) cut = t.find('*');
    if (cut != std::string::npos) t.erase(cut);
    UppercaseString(t);
    TrimStringSpace(t);

    if (t.empty()) return ins;
    if (ContainedAndEaten(t, "UNL")) {
        alt.altUnits = MapAltitudeT::UNLIMITED;
        return ins;
    }
    if (t == "NOTAM") return ins;
    if (t == "SFC" || t == "SURFACE" || t == "GROUND" || t == "GND") {
        alt.altUnits = MapAltitudeT::AGL;
        return ins;
    }

    MapAltitudeT::altUnitsT units;
    if (ContainedAndEaten(t, "FL")) {
        units = MapAltitudeT::FL;
    } else if (ContainedAndEaten(t, "AMSL") || ContainedAndEaten(t, "MSL") ||
               ContainedAndEaten(t, "ASL") || ContainedAndEaten(t, "ALT")) {
        units = MapAltitudeT::MSL;
        ContainedAndEaten(t, "ALT");  // "ALT 3500 MSL"
    } else if (ContainedAndEaten(t, "AGL") || ContainedAndEaten(t, "ASFC") ||
               ContainedAndEaten(t, "SFC") || ContainedAndEaten(t, "GND")) {
        units = MapAltitudeT::AGL;
    } else {
        throw "Altitude must be qualified by AGL or ALT/MSL";
    }

    bool meters = false;
    if (!ContainedAndEaten(t, "FT") && !ContainedAndEaten(t, "F"))
        meters = ContainedAndEaten(t, "M");
    TrimStringSpace(t);
    const std::uint16_t value = altitudeNumber(t);

    alt.altUnits = units;
    alt.u.setMeters(meters);
    alt.altitude = value;
    return ins;
}

// ---- File reader -------------------------------------------------------------------

AirFileParse::AirFileParse(std::istream& is_, AirSpaceSite& site_) : site(site_), airLine(is_) {}

void AirFileParse::ReportError(const std::string& errorText, KindOfErrorT kind) {
    errReport.Add(std::make_unique<const ParseError>(kind, lineCnt, airLine.inputLine, errorText));
}

bool AirFileParse::GetNextInputLine() {
    if (airLine.eof) return false;
    bool includeIsOff = false;
    for (;;) {
        airLine.ReadNextLine(lineCnt);
        if (airLine.eof) return false;
        const std::string& cmd = airLine.command;
        if (airLine.tooLong) {
            if (!includeIsOff)
                ReportError("Line longer than " + std::to_string(kMaxTnpLineLength) +
                                " characters, ignored",
                            kErr_Serious);
            continue;
        }
        if (cmd == "INCLUDE") {
            IStringStream body(airLine.body);
            std::string word;
            static_cast<std::istream&>(body) >> word;
            if (word == "NO")
                includeIsOff = true;
            else if (word == "YES")
                includeIsOff = false;
            else
                throw "Illegal 'INCLUDE' parameter";
            continue;
        }
        if (includeIsOff) continue;
        if (cmd == "TYPE") {
            std::string b = airLine.body;
            UppercaseString(b);
            airspaceType = TnpAirspaceType(b);
            if (airspaceType == BadKeyword) ReportError("Unrecognized airspace TYPE", kErr_Warning);
            continue;
        }
        if (cmd == "CLASS" || cmd == "ACTIVE" || cmd == "RADIO") continue;
        isStartNewFeature = (cmd == "TITLE");
        return true;
    }
}

void AirFileParse::Process() {
    ProcessLines();
    if (airLine.utf8.Valid() && airLine.utf8.SawNonAscii())
        for (auto& def : site.airspaceList) def->name = Utf8ToPcText(def->name);
}

void AirFileParse::ProcessLines() {
    NavLatLongPoint::SetParseFormat(TimNP);
    // After an error has abandoned an airspace, its remaining lines are skipped without
    // further messages: one fault, one error.
    bool skippingAbandoned = false;
    while (!airLine.eof && !eofReported) {
        if (!isStartNewFeature) {
            if (!GetNextInputLine()) {
                eofReported = true;
                return;
            }
            if (!isStartNewFeature) {
                if (!skippingAbandoned)
                    ReportError("TITLE command expected, ignored", kErr_Serious);
                continue;
            }
        }
        skippingAbandoned = false;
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

AirFileParse::CommandHandler AirFileParse::HandlerOf(const std::string& command) {
    static const struct {
        const char* command;
        CommandHandler handler;
    } kHandlers[] = {
        {"WIDTH", &AirFileParse::OnWidth},        {"TOPS", &AirFileParse::OnTops},
        {"BASE", &AirFileParse::OnBase},          {"POINT", &AirFileParse::OnPoint},
        {"AWY", &AirFileParse::OnAirwayPoint},    {"CLOCKWISE", &AirFileParse::OnArc},
        {"ANTI-CLOCKWISE", &AirFileParse::OnArc}, {"ANTICLOCKWISE", &AirFileParse::OnArc},
        {"CIRCLE", &AirFileParse::OnCircle},
    };
    for (const auto& h : kHandlers)
        if (command == h.command) return h.handler;
    return nullptr;
}

void AirFileParse::ProcessAirspaceComponent() {
    state = AirspaceState();
    state.pAs = appendDef(site, airLine.body, airspaceType, lineCnt);
    try {
        while (GetNextInputLine() && !isStartNewFeature) {
            state.pAs->type = airspaceType;
            // One stream for all bodies: a stream constructed per line costs more than
            // the parsing itself (locale set-up).
            bodyStream.clear();
            bodyStream.flags(std::ios::dec | std::ios::skipws);
            bodyStream.str(airLine.body);
            if (const CommandHandler handler = HandlerOf(airLine.command)) {
                (this->*handler)(bodyStream);
            } else {
                ReportError("Unknown feature command ignored", kErr_Serious);
                state.pAsPtList = nullptr;
            }
        }
    } catch (...) {
        // An abandoned airway still ends here: its points must not run on into the
        // next airway's corridor.
        if (state.pASPoints) state.pASPoints->isLastPt = true;
        throw;
    }
    FinishAirspace();
}

void AirFileParse::FinishAirspace() {
    AirSpaceDef* pAs = state.pAs;
    if (state.isAirwayCrossingCorridor) pAs->type = AWY_crossing_corridor;
    if (state.firstPtRecorded) {
        if (state.mostRecentPt == state.firstPt) {
            // Closed by repeating the first point: the repeat is dropped. Only a point
            // that really is the repeat goes; lines read after an airway point may have
            // put other points at either end.
            if (AirspacePointList* last = pointListAt(pAs, true)) {
                if (last->ptList.back() == state.firstPt) last->EraseLastPoint();
            } else if (AirspacePointList* first = pointListAt(pAs, false)) {
                if (first->ptList.front() == state.firstPt) first->EraseFirstPoint();
            }
        } else {
            pAs->openFigure = true;
        }
    }
    if (state.pASPoints) state.pASPoints->isLastPt = true;
}

void AirFileParse::OnWidth(std::istream& body) {
    // A width that is not a number used to leave the previous one in force without a
    // word, and a negative one turned the corridor inside out.
    float w = 0;
    if (!(body >> w) || !(w > 0)) throw "Width must be a number greater than zero";
    state.width = w;
}

void AirFileParse::OnTops(std::istream& body) {
    ReadLimit(body, state.pAs->ceiling);
}

void AirFileParse::OnBase(std::istream& body) {
    MapAltitudeT& floor = state.pAs->floor;
    ReadLimit(body, floor);
    if (floor.altUnits == MapAltitudeT::UNLIMITED) floor = MapAltitudeT(MapAltitudeT::AGL, 0);
}

// An altitude the reader does not understand is only a warning: the limit becomes
// unknown and the airspace goes on.
void AirFileParse::ReadLimit(std::istream& body, MapAltitudeT& limit) {
    try {
        body >> limit;
    } catch (const char* text) {
        limit.clear();
        ReportError(std::string(text) + " - Altitude taken as 'unknown'", kErr_Warning);
    } catch (const std::string& text) {
        limit.clear();
        ReportError(text + " - Altitude taken as 'unknown'", kErr_Warning);
    }
}

void AirFileParse::OnPoint(std::istream& body) {
    if (state.pAs->type == AWY_segment) state.isAirwayCrossingCorridor = true;
    NavLatLongPoint pt;
    readPoint(body, pt);
    if (!(state.mostRecentPtAvail && pt == state.mostRecentPt)) {
        if (!state.pAsPtList)
            state.pAsPtList = appendComponent(state.pAs, std::make_unique<AirspacePointList>());
        state.pAsPtList->AddOutlinePoint(pt);
        state.mostRecentPt = pt;
        if (!state.firstPtRecorded) {
            state.firstPt = pt;
            state.firstPtRecorded = true;
        }
    }
    state.mostRecentPtAvail = true;
}

void AirFileParse::OnAirwayPoint(std::istream& body) {
    NavLatLongPoint pt;
    readPoint(body, pt);
    if (!(state.mostRecentPtAvail && pt == state.mostRecentPt)) {
        AirSpaceDef* pAs = state.pAs;
        state.pASPoints =
            appendComponent(pAs, std::make_unique<AirwaySegmentPoints>(
                                     pAs->floor, pAs->ceiling, static_cast<double>(state.width)));
        state.pASPoints->AddPoint(pt);
        state.mostRecentPt = pt;
        // Every airway point stands alone in a definition: limits read from here on
        // belong to the following points only.
        state.pAs = appendDef(site, pAs->name, pAs->type, lineCnt);
    }
    state.mostRecentPtAvail = true;
}

// CLOCKWISE, ANTI-CLOCKWISE or ANTICLOCKWISE RADIUS=r CENTRE=point TO=point.
void AirFileParse::OnArc(std::istream& body) {
    if (!state.mostRecentPtAvail) throw "CLOCKWISE only allowed after a POINT";
    auto arc = std::make_unique<AirspaceArcEndpoint>();
    arc->clockwise = airLine.command == "CLOCKWISE";
    arc->start = state.mostRecentPt;
    double radius;  // the end point fixes the radius; the value is not kept
    arc->center = readRadiusAndCentre(body, radius);
    // The arc starts at the last vertex of the list before it.
    if (AirspacePointList* pl = pointListAt(state.pAs, true)) pl->EraseLastPoint();
    EatString(body, "TO", " =");
    EatCharacter(body, '=', false);
    readPoint(body, arc->end);
    state.mostRecentPt = arc->end;
    appendComponent(state.pAs, std::move(arc));
    state.pAsPtList = nullptr;
}

void AirFileParse::OnCircle(std::istream& body) {
    auto circle = std::make_unique<AirspaceArcAngle>();
    double radius = 0;
    circle->center = readRadiusAndCentre(body, radius);
    // A negative radius would be drawn as a circle with its arc controls on the wrong
    // side, and a zero one as a point: neither is what was meant.
    if (!(radius > 0)) throw "Radius must be greater than zero";
    circle->clockwise = true;
    circle->startAngleDeg = -90;
    circle->endAngleDeg = 270;
    circle->radiusNM = radius;
    appendComponent(state.pAs, std::move(circle));
    state.pAsPtList = nullptr;
}
