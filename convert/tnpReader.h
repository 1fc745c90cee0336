// Reader of TNP airspace files: fills an AirSpaceSite with one AirSpaceDef per TITLE,
// each holding its outline components in drawing order.
//
// Errors in the file become entries of errReport (at most 25); most skip only their
// line, an error inside an airspace abandons the rest of that airspace. A file that is
// valid UTF-8 has its names read as UTF-8 (Utf8ToPcText); any other file is read as
// 8-bit text. What escapes Process() ends the run: "Illegal 'INCLUDE' parameter"
// between airspaces, and std::overflow_error("Too Many Errors !") from the report.
#pragma once

#include <istream>
#include <sstream>
#include <string>

#include "ParsTool.h"
#include "mapBuild.h"
#include "utf8Text.h"

// The longest physical line the reader takes; a longer one is reported and skipped.
constexpr int kMaxTnpLineLength = 2047;

// One logical line of a TNP file: "COMMAND = body # comment".
class AirLine {
  public:
    explicit AirLine(std::istream& _is) : fileIS(_is) {}

    // Reads up to the next line that is neither empty nor a comment, and counts every
    // physical line in linesRead. At end of input sets eof and keeps command and body of
    // the previous line; an END line sets eof too.
    void ReadNextLine(int& linesRead);

    bool eof = false;
    bool tooLong = false;   // the line had more than kMaxTnpLineLength characters
    std::string command;    // trimmed, uppercased
    std::string body;       // after the command and an optional '=', trimmed
    std::string inputLine;  // the whole line after control characters became blanks
    std::istream& fileIS;
    Utf8Check utf8;  // every byte read so far

  private:
    bool ReadPhysicalLine(std::string& line);
};

class AirFileParse {
  public:
    AirFileParse(std::istream& is_, AirSpaceSite& site_);

    void Process();
    void ReportError(const std::string& errorText, KindOfErrorT kind);

    ErrorReport errReport{25};

  private:
    // What is known of the airspace being built, from its TITLE line on.
    struct AirspaceState {
        AirSpaceDef* pAs = nullptr;                // the definition being filled
        AirspacePointList* pAsPtList = nullptr;    // the list POINT lines extend, if any
        AirwaySegmentPoints* pASPoints = nullptr;  // the airway point made last, if any
        bool isAirwayCrossingCorridor = false;
        float width = 10;  // nautical miles, for the following AWY lines
        NavLatLongPoint mostRecentPt;
        bool mostRecentPtAvail = false;
        NavLatLongPoint firstPt;
        bool firstPtRecorded = false;
    };
    // One per command of an airspace; reads the body of the current line.
    typedef void (AirFileParse::*CommandHandler)(std::istream& body);

    void ProcessLines();
    bool GetNextInputLine();
    void ProcessAirspaceComponent();
    void FinishAirspace();
    void OnWidth(std::istream& body);
    void OnTops(std::istream& body);
    void OnBase(std::istream& body);
    void ReadLimit(std::istream& body, MapAltitudeT& limit);
    void OnPoint(std::istream& body);
    void OnAirwayPoint(std::istream& body);
    void OnArc(std::istream& body);
    void OnCircle(std::istream& body);
    static CommandHandler HandlerOf(const std::string& command);

    AirSpaceSite& site;
    int lineCnt = 0;
    bool eofReported = false;
    AirLine airLine;
    bool isStartNewFeature = false;
    AirspaceTypeT airspaceType = UnknownAirspace;
    std::istringstream bodyStream;  // parses the body of the current line
    AirspaceState state;
};

// The TNP altitude text ("3500ft MSL", "FL95", "SFC", "UNLIMITED", "1000 m AGL") from
// the rest of the current line. Throws a message text (const char* or std::string)
// when the text is not understood; alt is then cleared.
std::istream& operator>>(std::istream& ins, MapAltitudeT& alt);

// The airspace class of a TNP TYPE body (already uppercased); BadKeyword when unknown.
AirspaceTypeT TnpAirspaceType(const std::string& upperBody);
