// Reader of OpenAir airspace files: fills an AirSpaceSite with one AirSpaceDef per AC
// record, each holding its outline components in drawing order; DY records make an
// airway, one AWY_segment definition per point, as the TNP reader's AWY lines do.
//
// Errors in the file become entries of errReport (at most 25). An unknown record skips
// only its line; an error thrown while an airspace is built abandons the rest of it, and
// its remaining lines are skipped without further messages up to the next AC, TO or TC.
// What escapes Process() ends the run: a bad V record between airspaces (a message text
// or std::invalid_argument) and std::overflow_error("Too Many Errors !") from the report.
//
// A file that is valid UTF-8 has its names read as UTF-8 (Utf8ToPcText); any other file
// is read as 8-bit text.
//
// With a trace stream the reader also writes what it reads and builds, line by line.
#pragma once

#include <cstring>
#include <istream>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "LLSpoint.h"
#include "ParsTool.h"
#include "mapBuild.h"
#include "utf8Text.h"

// The longest physical line the reader takes; a longer one is reported and skipped
// (silently when it is a comment).
constexpr int kMaxOaLineLength = 255;

// One logical line of an OpenAir file: "COMMAND body".
class OaLine {
  public:
    explicit OaLine(std::istream& _is) : fileIS(_is) {}
    OaLine(const OaLine&) = delete;
    OaLine& operator=(const OaLine&) = delete;

    // Reads up to the next line that is neither empty nor a comment, counting every
    // physical line in linesRead. A line ends at LF, CR LF or a lone CR. At end of
    // input sets eof (and writes "EOF " to the trace); command and body then keep the
    // values of the previous line. The input is read in large blocks.
    void ReadNextLine(int& linesRead);

    bool eof = false;
    bool tooLong = false;      // more than kMaxOaLineLength characters; command and body empty
    std::string_view command;  // first blank-delimited word, uppercased
    // The rest of the line, trimmed, and the line after control characters became
    // blanks, trimmed: both valid until the next line is read.
    std::string_view body;
    std::string_view inputLine;
    std::istream& fileIS;
    std::ostream* pTrace = nullptr;
    Utf8Check utf8;  // every byte read so far

  private:
    // The next physical line [b, e); plain when it holds no byte below 17 or above 127.
    bool ReadPhysicalLine(const char*& b, const char*& e, bool& plain);
    // The rest of ReadPhysicalLine: a line with other bytes, or one that runs past the
    // block or the longest length. Out of line, so that the plain line's road is short.
    [[gnu::noinline]] void ReadOtherLine(const char*& b, const char*& e);
    void EndLine(char lineEndChar);
    bool Refill();
    bool InBlock(const char* p) const;
    void Detach();
    void Keep(const char*& b, const char*& e);

    char commandText[kMaxOaLineLength];  // where command lies
    std::string text;                    // the current line when it is not in the block
    std::string scratch;       // a line read across blocks, too long, or with control characters
    bool lfMayFollow = false;  // the last line ended with CR at the end of the block

    std::vector<char> block;
    std::size_t pos = 0, end = 0;
};

// The altitude of an AH or AL body ("5000ft MSL", "FL65", "GND", "1000ft GND", "500m",
// "UNLTD"). Never fails: text it does not understand is ignored. A bare number is MSL;
// a surface word (SFC, ASFC, SURFACE, GND, GROUND) alone is the surface, with a number
// it is a height above ground.
MapAltitudeT OaAltitude(std::string_view body);

// The airspace class of an AC body; BadKeyword when it is not one the map data knows.
AirspaceTypeT OaAirspaceType(std::string_view body);

// The type an AY record of the extended format names: the AC classes and RESTRICTED,
// DANGER, PROHIBITED, MOA; BadKeyword for any other (RMZ, TMZ, ...).
AirspaceTypeT OaExtendedType(std::string_view body);

// A trace kept in memory and handed to its stream in large blocks: it holds a line or
// two for every line of a file. Text goes in through the stream interface or, faster,
// through Put and PutLine. Flush() before anything else writes to the same stream; the
// destructor flushes too.
class TraceBuffer : public std::streambuf {
  public:
    explicit TraceBuffer(std::ostream& target_);
    TraceBuffer(const TraceBuffer&) = delete;
    TraceBuffer& operator=(const TraceBuffer&) = delete;
    ~TraceBuffer() override { Flush(); }

    void Put(std::string_view text) {
        if (text.size() > kBlockBytes - used) Flush();
        if (text.size() > kBlockBytes) {
            target.write(text.data(), static_cast<std::streamsize>(text.size()));
            return;
        }
        // An empty view may have no address at all, which memcpy must not see.
        if (text.empty()) return;
        std::memcpy(block.get() + used, text.data(), text.size());
        used += text.size();
    }
    // The pieces one after another and a line end. A piece is a string literal, any other
    // text (a string_view or what converts to one), or a point, written as the point
    // printer writes it (AppendPointText). The line goes in as a whole, each piece
    // copied in place: a file's trace is several times the file.
    template <class... Pieces>
    void PutLine(const Pieces&... pieces) {
        const std::size_t most = (MostLength(pieces) + ... + 1);
        if (most > kBlockBytes - used) {
            Flush();
            if (most > kBlockBytes) {
                (PutPiece(pieces), ...);
                Put("\n");
                return;
            }
        }
        char* p = block.get() + used;
        ((p = Copy(p, pieces)), ...);
        *p++ = '\n';
        used = static_cast<std::size_t>(p - block.get());
    }
    // The point printer's text (AppendPointText).
    void PutPoint(const NavLatLongPoint& pt);
    void Flush();

  protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

  private:
    static constexpr std::size_t kBlockBytes = 16384;
    static constexpr std::size_t kMostPointText = 2 * kMaxLatLongText + 1;

    template <std::size_t N>
    static constexpr std::size_t MostLength(const char (&)[N]) {
        return N - 1;
    }
    static std::size_t MostLength(std::string_view text) { return text.size(); }
    static constexpr std::size_t MostLength(const NavLatLongPoint&) { return kMostPointText; }

    // A literal's length is known here, and its copy becomes a few moves.
    template <std::size_t N>
    static char* Copy(char* p, const char (&text)[N]) {
        std::memcpy(p, text, N - 1);
        return p + N - 1;
    }
    static char* Copy(char* p, std::string_view text);
    static char* Copy(char* p, const NavLatLongPoint& pt);

    void PutPiece(std::string_view text) { Put(text); }
    void PutPiece(const NavLatLongPoint& pt) { PutPoint(pt); }

    std::ostream& target;
    std::unique_ptr<char[]> block;
    std::size_t used = 0;
};

// The pieces of a trace line are mostly short: two moves of a fixed size, which may
// overlap, copy one of up to 32 characters without a call to the library.
inline char* TraceBuffer::Copy(char* p, std::string_view text) {
    const std::size_t n = text.size();
    const char* const s = text.data();
    if (n > 32) {
        std::memcpy(p, s, n);
    } else if (n >= 16) {
        std::memcpy(p, s, 16);
        std::memcpy(p + n - 16, s + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(p, s, 8);
        std::memcpy(p + n - 8, s + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(p, s, 4);
        std::memcpy(p + n - 4, s + n - 4, 4);
    } else if (n > 0) {
        p[0] = s[0];
        p[n / 2] = s[n / 2];
        p[n - 1] = s[n - 1];
    }
    return p + n;
}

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
        AirspacePointList* pAsPtList = nullptr;  // the list DP records extend, if any,
                                                 // whose points are in outlinePoints
        bool classKnown = false;                 // the AC class is one the map data knows
        std::vector<AirSpaceDef*> airwayPoints;  // one definition per DY point, in order
        int firstAirwayLine = 0;                 // the line of the first DY point, and
        std::string firstAirwayText;             // its text
    };
    // One per record of an airspace; reads the body of the current line.
    typedef void (OAfileParse::*RecordHandler)();

    void ProcessLines();
    bool GetNextInputLine();
    void ProcessVRecord();
    MapAltitudeT GetAltitude();
    void ProcessAirspaceComponent();
    void FinishAirspace(bool abandoned);
    void EndOutline();
    void RemoveDefinition(const AirSpaceDef* def);
    void OnName();
    void OnType();
    void OnCeiling();
    void OnFloor();
    void OnIgnored();
    void OnPoint();
    void OnAirwayPoint();
    void OnArcAngle();
    void OnArcEndpoint();
    void OnCircle();
    static RecordHandler HandlerOf(std::string_view command);
    void Trace(std::string_view what, const AirspaceComponentBase& component);
    void NamesFromUtf8();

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
    double V_width = 10;  // nautical miles, set by V W=; not reset between airspaces
    AirspaceState state;
    TraceBuffer* pTraceBuffer = nullptr;
    std::unique_ptr<TraceBuffer> traceBuffer;
    std::unique_ptr<std::ostream> traceStream;
    std::string componentText;                   // room for the text of one component of the trace
    std::vector<NavLatLongPoint> outlinePoints;  // of the list being read (state.pAsPtList)
    const std::size_t maxOutlinePoints = MaxOutlinePoints();  // asked at every point
};
