// Reader of OpenAir airspace files: fills an AirSpaceSite with one AirSpaceDef per AC
// record, each holding its outline components in drawing order.
//
// Errors in the file become entries of errReport (at most 25). An unknown record skips
// only its line; an error thrown while an airspace is built abandons the rest of it, and
// its remaining lines are skipped without further messages up to the next AC, TO or TC.
// What escapes Process() ends the run: a bad V record between airspaces (a message text
// or std::invalid_argument) and std::overflow_error("Too Many Errors !") from the report.
//
// With a trace stream the reader also writes what it reads and builds, line by line.
#pragma once

#include <istream>
#include <ostream>
#include <sstream>
#include <string>

#include "LLSpoint.h"
#include "ParsTool.h"
#include "mapBuild.h"

// The longest physical line the reader takes; a longer one is reported and skipped
// (silently when it is a comment).
constexpr int kMaxOaLineLength = 255;

// One logical line of an OpenAir file: "COMMAND body".
class OaLine {
  public:
    explicit OaLine(std::istream& _is) : fileIS(_is) {}

    // Reads up to the next line that is neither empty nor a comment, counting every
    // physical line in linesRead. A line ends at LF, CR LF or a lone CR. At end of
    // input sets eof (and writes "EOF " to the trace); command and body then keep the
    // values of the previous line.
    void ReadNextLine(int& linesRead);

    bool eof = false;
    bool tooLong = false;   // more than kMaxOaLineLength characters; command and body empty
    std::string command;    // first blank-delimited word, uppercased
    std::string body;       // the rest of the line, trimmed
    std::string inputLine;  // the line after control characters became blanks, trimmed
    std::istream& fileIS;
    std::ostream* pTrace = nullptr;

  private:
    bool ReadPhysicalLine();
};

// The altitude of an AH or AL body ("5000ft MSL", "FL65", "GND", "1000ft GND", "500m",
// "UNLTD"). Never fails: text it does not understand is ignored. A bare number is MSL;
// a surface word (SFC, ASFC, SURFACE, GND, GROUND) alone is the surface, with a number
// it is a height above ground.
MapAltitudeT OaAltitude(const std::string& body);

// The airspace class of an AC body; BadKeyword when it is not one the map data knows.
AirspaceTypeT OaAirspaceType(const std::string& body);

class OAfileParse {
  public:
    // pTrace_: where the trace goes; null writes none.
    OAfileParse(std::istream& ins_, AirSpaceSite& site_, std::ostream* pTrace_ = nullptr);

    void Process();
    void ReportError(const std::string& errorText, KindOfErrorT kind);

    ErrorReport errReport{25};

  private:
    // What is known of the airspace being built, from its AC record on.
    struct AirspaceState {
        AirSpaceDef* pAs = nullptr;              // the definition being filled
        AirspacePointList* pAsPtList = nullptr;  // the list DP records extend, if any
    };
    // One per record of an airspace; reads the body of the current line.
    typedef void (OAfileParse::*RecordHandler)();

    bool GetNextInputLine();
    void ProcessVRecord();
    MapAltitudeT GetAltitude();
    void ProcessAirspaceComponent();
    void OnName();
    void OnCeiling();
    void OnFloor();
    void OnIgnored();
    void OnPoint();
    void OnArcAngle();
    void OnArcEndpoint();
    void OnCircle();
    static RecordHandler HandlerOf(const std::string& command);
    std::istream& BodyStream();
    double ReadNumber(std::istream& is);

    AirSpaceSite& site;
    std::ostream* pTrace;
    int lineCnt = 0;
    OaLine oaLine;
    bool isStartNewFeature = false;
    // Set after an error has abandoned an airspace, until the next AC, TO or TC: the
    // rest of that airspace is skipped without further messages.
    bool skippingAbandoned = false;
    NavLatLongPoint V_center;  // not reset between airspaces
    bool V_clockwise = false;
    std::istringstream bodyStream;  // parses the body of the current line
    AirspaceState state;
};
