// The NDB parser: an NDB text file becomes the instrument's database records.
//
// ParseDBfile reads a whole file in its constructor into the caller's buffer (points,
// then the map data image), collecting up to 25 errors; ParseDBfile_incremental reads
// the header and then hands out points and map-data bytes in chunks, and any error ends
// it. Neither prints anything.
//
// Thrown: ParseException when the file cannot be opened or has no valid version line;
// from the incremental form also a text (const char*, "Error @line %d: %s") for every
// other error, valid until the next such error of any incremental parser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "database.h"
#include "mapdata.h"

// How far the map data's home lies from a point, as the check measures it: flat, in
// degrees of latitude, since the map's own coordinates reach only about 1300 km and the
// check only has to catch map data of another area. More than kMaxMapHomeDistanceKm from
// the site's home point is an error.
constexpr double kMaxMapHomeDistanceKm = 300.0;
double MapHomeDistanceKm(std::int32_t mapLatitudeLLS, std::int32_t mapLongitudeLLS,
                         std::int32_t latitudeLLS, std::int32_t longitudeLLS);

struct ParseException {
    int lineNumber;
    bool hasLine;  // false for every exception the parser throws
    const char* message;

    // The message, then " on line N" when hasLine is set.
    std::string Text() const;
};

std::ostream& operator<<(std::ostream& os, const ParseException& e);

// The messages of the two exceptions that say the file is no NDB file at all (nothing
// but comments, or a first record that is no version line), for callers that say so in
// their own words beside them.
extern const char* const kEndBeforeVersionText;  // "End of file before version record"
extern const char* const kInvalidVersionText;    // "Invalid version record"

class ParseDBfile_base {
  public:
    static constexpr int kMaxPoints = 900;
    static constexpr int kMaxFields = 25;  // the type letter included
    static constexpr int kMaxLineLength = 198;
    static constexpr const char* kVersionKeyword = "TORVEKNAV4";

    virtual ~ParseDBfile_base();
    ParseDBfile_base(const ParseDBfile_base&) = delete;
    ParseDBfile_base& operator=(const ParseDBfile_base&) = delete;

    // Records an error against the current line. ParseDBfile returns true when its
    // list is full; ParseDBfile_incremental throws.
    virtual bool ReportError(const char* message, bool fatal) = 0;

    // The notices given once per process are given again, as in a new process: for a
    // program that parses many files in one run and must report on each alike.
    static void ResetProcessNotices() {
        s_tAndLNoticeGiven = s_tAndLNoticeGivenIncremental = false;
    }

    NAVdbHeader site;
    int maxPoints = kMaxPoints;
    const char* fileName;  // as given, not owned
    int lineNumber = 0;    // physical lines read, comments and empty lines included
    bool atEndOfFile = false;
    char lineBuffer[200];  // the logical line being assembled, split in place
    char lastLine[200];    // the last complete logical line, for error texts
    char* fields[kMaxFields];
    int fieldCount = 0;

  protected:
    // Opens `fileName` for reading; throws ParseException when it cannot.
    explicit ParseDBfile_base(const char* fileName);
    // Reads from `in`, which must outlive the parser; `name` stands for its file name.
    ParseDBfile_base(std::istream& in, const char* name);

    void CloseFile();
    // The next logical line into lineBuffer (and lastLine); false at the end of file.
    bool ReadLogicalLine();
    // The next record, split into fields; false at the end of the file, or when an
    // unrecognized line fills the error list.
    bool GetRecord();
    char RecordType() const { return fields[0][0]; }
    bool HasField(int i) const { return i < fieldCount; }

    void CheckVersion();
    void ParseHeader();
    // Fields of a "P" record into `pt`, which is set to defaults first.
    void ParsePoint(NAVdbPoint& pt);
    // The "T and L records are ignored" notice, once per process and parser form.
    void NoticeTandL(bool& given, const char* message);
    static inline bool s_tAndLNoticeGiven = false;             // by ParseDBfile
    static inline bool s_tAndLNoticeGivenIncremental = false;  // by ParseDBfile_incremental

    bool Report(const char* message, bool fatal) { return ReportError(message, fatal); }
    // A quoted field into a blank-padded device string; false without opening quote.
    bool ReadQuotedString(const char* field, NAVcustomChar_T* out, int width);

  private:
    int NextChar();
    void SplitRecord();
    void ParseHeaderFields();

    std::unique_ptr<std::istream> ownedInput;
    std::istream* input = nullptr;
};

class ParseDBfile : public ParseDBfile_base {
  public:
    static constexpr int kMaxErrors = 25;
    static constexpr int kErrorTextLength = 79;

    struct ErrorEntry {
        int lineNumber;
        char text[kErrorTextLength + 1];
    };

    // Reads and checks the whole file. Points go to `pointBuffer` (bufferSize bytes, at
    // most 900 points of 103 bytes), the map data right after the last point; sorted by
    // short name when `sortPoints`. Makes a good map data image the current one of
    // PF_MapDataAccessor (pointing into the buffer), and clears it otherwise.
    ParseDBfile(const char* fileName, void* pointBuffer, std::size_t bufferSize, bool sortPoints);
    ParseDBfile(std::istream& in, const char* name, void* pointBuffer, std::size_t bufferSize,
                bool sortPoints);

    // Reads a text of map-data lines alone, as the conversion programs write it: comments
    // and "A" records, without version, header or points. The image starts at the buffer
    // and is checked and made current as above; a text without records leaves no image
    // and no error.
    struct MapDataOnly {};
    ParseDBfile(std::istream& in, const char* name, void* buffer, std::size_t bufferSize,
                MapDataOnly);

    bool ReportError(const char* message, bool fatal) override;

    // Index of the first point whose short name equals `name` (7 characters, name
    // order of compareNAVname), or -1.
    int FindPoint(const NAVcustomChar_T* name) const;

    NAVdbPoint* Points() const { return reinterpret_cast<NAVdbPoint*>(pointBuffer); }
    std::uint8_t* MapData() const {
        return pointBuffer + std::size_t(kNAVdbPointBytes) * site.pointCount;
    }

    std::uint8_t* pointBuffer;
    std::size_t bufferSize;
    ErrorEntry errors[kMaxErrors];
    // Bytes of "A" records read: the image's length when it passed its check, and what
    // stands in MapData() when it did not (mapDataLength is then 0).
    std::uint32_t mapBytesRead = 0;
    int errorCount = 0;
    int nonFatalCount = 0;
    int fatalCount = 0;
    bool sortPoints;
    bool limitReported = false;

  private:
    void Parse();
    void ParsePoints();
    void ParseMapData();
    void CheckMapHome(const NAVmapHeaderT& map);
    void CheckHome();
    void SortPoints();

    NAVdbPoint scratchPoint;  // a point past the limit, parsed for its errors only
};

class ParseDBfile_incremental : public ParseDBfile_base {
  public:
    // Opens the file, checks the version line and reads the header into `site`.
    explicit ParseDBfile_incremental(const char* fileName);
    ParseDBfile_incremental(std::istream& in, const char* name);

    [[noreturn]] bool ReportError(const char* message, bool fatal) override;

    // Places the next whole points (103 bytes each) or map-data bytes at `out`, at most
    // `room` bytes; returns the bytes placed, 0 when nothing was placed and the file goes
    // on (fewer than 103 bytes of room for a point), or -1 at the end of the file. Map
    // data needs 50 bytes of room to go on, and then places fewer than `room` bytes.
    int ReadChunk(void* out, int room);

    bool inMapData = false;
    NAVmapHeaderT mapHeader;  // receives the first 90 map-data bytes
    std::uint32_t mapBytesSeen = 0;
    std::uint8_t mapChecksum;

  private:
    void Start();
    void CheckMapDataAtEnd();
};
