// Text parsing primitives shared by the airspace readers, the reader and printer of
// latitude/longitude text, and the error report of one input file.
//
// Errors: a primitive that finds something other than what it expects throws
// std::invalid_argument whose what() is a fixed text (quoted at each function). A
// primitive never asserts on its input; only a caller's programming error (an empty
// search target) stops the program through navASSERTfail.
#pragma once

#include <cstdint>
#include <cstdio>
#include <istream>
#include <list>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

// An angle in 1/100 arc-second: 360000 per degree, 6000 per minute, 100 per second;
// north and east positive.
typedef int32_t NAVLatLongT;

// The three text forms of an angle.
enum LatLongParseFormatT : uint8_t {
    Standard = 0,  // 49:59.067 N, 52:51:41 N, 002:14:35 W
    TimNP = 1,     // N495959, E0113819 (letter, then DDMMSS or DDDMMSS)
    StrePla = 2,   // -2:14:35 (signed degrees:minutes:seconds, no letter)
};

// ---- String helpers ------------------------------------------------------------

// Every character through the standard toupper (bytes above 0x7F stay as they are).
void UppercaseString(std::string& s);

// Removes leading, then trailing ' ' characters; tabs and other white space stay.
void TrimStringSpace(std::string& s);

// When target occurs in `in`, removes its first occurrence (joining the text before
// and after it) and returns true; else returns false and leaves `in` unchanged.
// target must not be empty (checked by assertion "target.length()").
bool ContainedAndEaten(std::string& in, const std::string& target);

// ---- Stream token readers --------------------------------------------------------

// Skips white space and consumes c_wanted. When the next character differs: if
// optional, it is left unread (the skipped white space stays consumed); else throws
// "Expecting '<c_wanted>'". At end of input an optional character does nothing (the
// stream keeps only its end-of-file state); a required one throws.
void EatCharacter(std::istream& ins, char c_wanted, bool optional);

// Skips leading white space and returns the characters up to end of input or one of
// delimiters, which is left unread. White space inside the token is dropped unless it
// is itself a delimiter.
std::string GetString(std::istream& ins, const std::string& delimiters);

// Reads a token with GetString; when it is not exactly s_wanted (case matters) throws
// "Expecting '<s_wanted>', but found '<token>'".
void EatString(std::istream& ins, const std::string& s_wanted, const std::string& delimiters);

// Reads one non-blank character; +1 for plusTag, -1 for minusTag (either case), else
// throws "Expecting '<plusTag>' or '<minusTag>'".
int LatLongSign(std::istream& ins, char plusTag, char minusTag);

// ---- Latitude/longitude text ------------------------------------------------------

// Reads one angle in parseFormat (latitude: 'N', 'S', 90; longitude: 'E', 'W', 180).
// Replaces the stream's format flags by decimal numbers and skipping of white space.
// The Standard form takes whole or decimal seconds ("41:49:57.79 N": hundredths of a
// second are the unit, further digits are dropped) or decimal minutes ("50:12.4 N").
// Throws std::invalid_argument: "'Degrees' not found", "Expected ':'",
// "'Minutes' not found", "'Seconds' not found", "'Fraction of Minutes' not found",
// "Expected ':' or '.' after deg:min", "Unknown lat/long parsing format", the messages
// of LatLongSign and EatCharacter, and for a field out of range its name and value:
// "Degrees out of range (90)", "Minutes out of range (60)", "Seconds out of range (60.5)".
// Degrees whose magnitude reaches maxDegrees, and minutes or seconds below 0 or from
// 60 on, are out of range. On a throw ll may hold a partial result.
std::istream& ParseLatLong(std::istream& ins, NAVLatLongT& ll, const char plusTag,
                           const char minusTag, const int maxDegrees,
                           const LatLongParseFormatT parseFormat);

// "DD:MM.mmm L" (degrees in 3 digits when maxDegrees > 100): thousandths of a minute
// truncated, letter minusTag for negative values, plusTag otherwise.
std::string LatLongText(NAVLatLongT ll, char plusTag, char minusTag, int maxDegrees);
// The same text appended to `out`.
void AppendLatLongText(std::string& out, NAVLatLongT ll, char plusTag, char minusTag,
                       int maxDegrees);
// The same text written at p, which has room for kMaxLatLongText characters; returns the
// end of the text (no terminator). Written by hand: the OpenAir reader's trace and
// listing print every point of a file.
constexpr int kMaxLatLongText = 16;
char* PutLatLongText(char* p, NAVLatLongT ll, char plusTag, char minusTag, int maxDegrees);

// A double as a text stream writes it by default ("%g": six significant digits, no
// trailing zeros), appended to `out`.
void AppendNumberText(std::string& out, double v);

// ---- Text cursor -------------------------------------------------------------------

// A read position in one line of text: what a reader uses instead of a string stream
// where speed counts. Blanks are the C locale's white space. The text must outlive it.
class TextCursor {
  public:
    TextCursor(const char* begin, const char* end) : p(begin), e(end) {}
    explicit TextCursor(std::string_view s) : p(s.data()), e(s.data() + s.size()) {}

    int Peek() const { return p == e ? EOF : static_cast<unsigned char>(*p); }
    int Get() { return p == e ? EOF : static_cast<unsigned char>(*p++); }
    void SkipBlanks() {
        // Most characters lie above the blank: one comparison tells them.
        while (p != e && static_cast<unsigned char>(*p) <= ' ' &&
               (*p == ' ' || (*p >= '\t' && *p <= '\r')))
            ++p;
    }
    // Skips blanks and reads c when it comes next; whether it did.
    bool TakeAfterBlanks(char c) {
        SkipBlanks();
        if (p == e || *p != c) return false;
        ++p;
        return true;
    }
    bool AtEnd() const { return p == e; }
    // What is left, from the read position on.
    std::string Rest() const { return std::string(p, e); }
    const char* Position() const { return p; }
    const char* End() const { return e; }
    void MoveTo(const char* to) { p = to; }

  private:
    const char* p;
    const char* e;
};

// EatCharacter, LatLongSign and ParseLatLong on a cursor, with the same messages; the
// angle is read in the Standard form.
void EatCharacter(TextCursor& in, char c_wanted, bool optional);
int LatLongSign(TextCursor& in, char plusTag, char minusTag);
NAVLatLongT ParseStandardLatLong(TextCursor& in, char plusTag, char minusTag, int maxDegrees);

// A decimal number as an input stream reads a double ("12", "-4.5", ".5", "1e3"),
// after blanks. Returns false, having read the blanks and any sign, when there is none.
bool ReadDouble(TextCursor& in, double& value);

// Self-test of lat/long parsing and printing in the current formats, on standard
// output (the converters run it in verbose mode).
void latLongTest();

// ---- String-backed input stream -------------------------------------------------------

// An input stream over a private copy of a string; used to parse the body of one line.
class IStringStream {
  public:
    explicit IStringStream(const std::string& s) : is(s) {}
    IStringStream(const IStringStream&) = delete;
    IStringStream& operator=(const IStringStream&) = delete;
    virtual ~IStringStream() = default;

    operator std::istream&() { return is; }

    std::istringstream is;
};

// ---- Error report ------------------------------------------------------------------

enum KindOfErrorT : uint8_t {
    kErr_Fatal = 0,
    kErr_Serious = 1,
    kErr_Warning = 2,
};

struct ParseError {
    ParseError(KindOfErrorT kind_, int lineNumber_, const std::string& bogusLine_,
               const std::string& errorText_)
        : kind(kind_), lineNumber(lineNumber_), bogusLine(bogusLine_), errorText(errorText_) {}

    KindOfErrorT kind;
    int lineNumber;         // input line, counted from 1
    std::string bogusLine;  // the offending line as read
    std::string errorText;
};

// The errors of one input file, in the order reported, with counts by kind.
class ErrorReport {
  public:
    explicit ErrorReport(int maxErrors_) : maxErrors(maxErrors_) {}

    // Takes ownership of pPE in every case: accepted errors live as long as the report;
    // a dropped or rejected one is deleted before Add returns or throws.
    // - A warning offered while totalErrorCnt >= maxErrors - 1 is dropped uncounted.
    // - Otherwise totalErrorCnt grows by one; past maxErrors, throws
    //   std::overflow_error("Too Many Errors !") and the error is not kept.
    // - Otherwise the error is appended and counted by kind.
    void Add(const ParseError* pPE);
    void Add(std::unique_ptr<const ParseError> pPE);

    std::list<std::unique_ptr<const ParseError>> errorList;
    const int maxErrors;
    int totalErrorCnt = 0;    // errors offered and not dropped
    int seriousErrorCnt = 0;  // accepted, by kind
    int fatalErrorCnt = 0;
    int warningCnt = 0;
};

// The report text: "No Syntax Errors or Warnings", or the counts followed by each error
// with its line; every line ends with '\n'.
std::ostream& operator<<(std::ostream& os, const ErrorReport& er);
