// The parts shared by both parser forms: file, logical lines, record splitting, and the
// version, header and point records.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <istream>
#include <ostream>

#include "ndbFields.h"
#include "ndbParse.h"

namespace {

constexpr char kDLE = 0x10;
constexpr char kSUB = 0x1A;

// Editors and file transfers leave these behind: CR of CR LF line ends, the SUB that
// marks the end of a DOS text file, and DLE.
bool IsDropped(int c) {
    return c == '\r' || c == kDLE || c == kSUB;
}
// Only space and tab count as blank; they are trimmed from line ends and around fields, and
// skipped around the version letter.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

// Named texts, so that a caller can tell these two fatal cases apart by comparing an exception's
// message with them.
const char* const kEndBeforeVersionText = "End of file before version record";
const char* const kInvalidVersionText = "Invalid version record";

std::string ParseException::Text() const {
    std::string text = message ? message : "";
    if (hasLine) text += " on line " + std::to_string(lineNumber);
    return text;
}

std::ostream& operator<<(std::ostream& os, const ParseException& e) {
    return os << e.Text();
}

// Binary mode keeps CR bytes, which ReadLogicalLine drops itself. A file that does not open throws
// with no line number before any other member is set up.
ParseDBfile_base::ParseDBfile_base(const char* name) : fileName(name) {
    auto file = std::make_unique<std::ifstream>(name, std::ios::in | std::ios::binary);
    if (!file->is_open())
        throw ParseException{0, false, "Input file not found (unique 8-char name?)"};
    ownedInput = std::move(file);
    input = ownedInput.get();
    site.Init();
    lineBuffer[0] = lastLine[0] = '\0';
}

ParseDBfile_base::ParseDBfile_base(std::istream& in, const char* name)
    : fileName(name), input(&in) {
    site.Init();
    lineBuffer[0] = lastLine[0] = '\0';
}

ParseDBfile_base::~ParseDBfile_base() = default;

void ParseDBfile_base::CloseFile() {
    ownedInput.reset();
    input = nullptr;
}

int ParseDBfile_base::NextChar() {
    if (!input || !input->rdbuf()) return EOF;
    // Reads the stream buffer directly; the unsigned conversion keeps bytes above 0x7F positive,
    // so no byte is taken for EOF.
    const auto c = input->rdbuf()->sbumpc();
    return c == std::char_traits<char>::eof() ? EOF : static_cast<unsigned char>(c);
}

// A final line without a line end is read like any other: it is most often the last
// point of a hand-edited file, and dropping it would lose it without a word. A pending
// continuation at the end of the file likewise ends the line.
bool ParseDBfile_base::ReadLogicalLine() {
    if (atEndOfFile) return false;
    int len = 0;
    bool tooLong = false;
    for (;;) {
        // Counts physical lines, so a line continued over several is reported by the number of its
        // last one.
        ++lineNumber;
        // Where this physical line's text begins, so that trimming and dropping a comment touch
        // only it and not the text already continued.
        const int start = len;
        bool first = true, comment = false;
        for (;;) {
            const int c = NextChar();
            if (c == EOF) {
                atEndOfFile = true;
                break;
            }
            if (IsDropped(c)) continue;
            if (c == '\n') break;
            // Only '!' as the very first kept character marks a comment; a blank before it makes
            // an ordinary line.
            if (first) comment = c == '!';
            first = false;
            if (len < kMaxLineLength) {
                lineBuffer[len++] = static_cast<char>(c);
            } else {
                // The rest of the physical line is read; each character takes the last place.
                tooLong = tooLong || !comment;
                lineBuffer[kMaxLineLength - 1] = static_cast<char>(c);
            }
        }
        while (len > start && IsBlank(lineBuffer[len - 1])) --len;
        // Blank and comment lines are skipped wherever they fall, even inside a continuation,
        // which then goes on with the next physical line.
        if (comment || len == start) {
            len = start;
        } else if (lineBuffer[len - 1] == '\\') {
            // Blanks were trimmed first, so a backslash followed by spaces still continues; the
            // blank before the backslash stays in the joined line.
            --len;
        } else {
            break;
        }
        // At the end of the file any collected text is returned as a line; only when nothing was
        // collected is false returned.
        if (atEndOfFile) {
            if (len == 0) return false;
            break;
        }
    }
    lineBuffer[len] = '\0';
    // SplitRecord writes terminators into lineBuffer, so this copy keeps the whole line.
    std::memcpy(lastLine, lineBuffer, std::size_t(len) + 1);
    // Reported once the line is complete, so that the message shows the line itself.
    if (tooLong) Report("Line too long", true);
    return true;
}

bool ParseDBfile_base::GetRecord() {
    for (;;) {
        if (!ReadLogicalLine()) return false;
        // A record needs a type letter, a separator and at least one more character. If Report
        // returns true for a shorter line, reading stops as at the end of the file.
        if (std::strlen(lineBuffer) >= 3) break;
        if (Report("Unrecognized record", false)) return false;
    }
    SplitRecord();
    return true;
}

void ParseDBfile_base::SplitRecord() {
    // Character 2 separates the type letter from the fields, whatever it is.
    lineBuffer[1] = '\0';
    fields[0] = lineBuffer;
    fieldCount = 1;
    char* p = lineBuffer + 2;
    while (fieldCount < kMaxFields) {
        while (IsBlank(*p)) ++p;
        if (*p == '\0') break;
        char* start = p;
        while (*p != '\0' && *p != ',') {
            // A comma inside quotes does not end a field, and the quotes stay in it: `"A,B", 12`
            // gives `"A,B"` and `12`. An unclosed quote runs to the end of the line.
            if (*p == '"') {
                ++p;
                while (*p != '\0' && *p != '"') ++p;
                if (*p == '\0') break;
            }
            ++p;
        }
        char* end = p;
        if (*p == ',') *p++ = '\0';
        while (end > start && IsBlank(end[-1])) --end;
        *end = '\0';
        fields[fieldCount++] = start;
    }
}

// Fills exactly width characters, padded with spaces and not terminated: width 4 with `"AB"` gives
// A, B, space, space. Text that stops other than at a closing quote is reported, but the copied
// part is kept and true is returned.
bool ParseDBfile_base::ReadQuotedString(const char* field, NAVcustomChar_T* out, int width) {
    if (field[0] != '"') {
        Report("missing opening quote character", true);
        return false;
    }
    std::memset(out, ' ', std::size_t(width));
    const char* p = field + 1;
    for (int n = 0; *p != '\0' && *p != '"' && n < width; ++p, ++n) {
        const unsigned char c = static_cast<unsigned char>(*p);
        NAVcustomChar_T d = convertIBMtoNAVarray[c];
        // A byte that the table maps to 0 is reported and stored as '.'.
        if (d == 0) {
            char message[40];
            std::snprintf(message, sizeof message, "Character '%c' not allowed", c);
            Report(message, false);
            d = '.';
        }
        out[n] = d;
    }
    if (*p != '"') Report("name or description too long", false);
    return true;
}

// The first logical line must hold "V" and an alphanumeric keyword, with optional blanks around
// the V. The keyword is cut at 12 characters or at the first other character before it is
// compared.
void ParseDBfile_base::CheckVersion() {
    if (!ReadLogicalLine()) throw ParseException{lineNumber, false, kEndBeforeVersionText};
    const char* p = lineBuffer;
    while (IsBlank(*p)) ++p;
    const bool hasV = *p == 'V';
    if (hasV) ++p;
    while (IsBlank(*p)) ++p;
    char keyword[13];
    int n = 0;
    auto isAlnum = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    };
    while (n < 12 && isAlnum(p[n])) keyword[n] = p[n], ++n;
    keyword[n] = '\0';
    // No V or no keyword is fatal; a different keyword is only reported, and reading goes on.
    if (!hasV || n == 0) {
        Report(kInvalidVersionText, true);
        throw ParseException{lineNumber, false, kInvalidVersionText};
    }
    if (std::strcmp(keyword, kVersionKeyword) != 0) {
        char message[80];
        std::snprintf(message, sizeof message, "Incorrect file version, required version is %s",
                      kVersionKeyword);
        Report(message, true);
    }
}

void ParseDBfile_base::ParseHeader() {
    // The header must be the first record after the version line; otherwise site keeps the values
    // Init gave it.
    if (!GetRecord() || RecordType() != 'H') {
        Report("No header record found", true);
        return;
    }
    ParseHeaderFields();
}

void ParseDBfile_base::ParseHeaderFields() {
    if (!HasField(1) ||
        !ReadQuotedString(fields[1], site.longDescription, NAVdbHeader::kDescriptionLength)) {
        Report("Invalid description in header record", true);
        return;
    }

    // Fields 2 to 4 are each checked on their own: a missing or empty value is reported, and the
    // next field is still read. An unknown timezone leaves site as Init set it.
    const char* v = HasField(2) ? NdbAfterKeyword(fields[2], "Timezone") : nullptr;
    if (v == nullptr || *v == '\0') {
        Report("invalid Timezone field", false);
    } else if (!NdbIsUnknownValue(v)) {
        std::int16_t minutes;
        if (const char* message = ParseNdbTimezone(v, minutes)) {
            Report(message, false);
        } else {
            site.timezoneOffsetMinutes = minutes;
            site.setTimezoneIsUnknown(false);
        }
    }

    v = HasField(3) ? NdbAfterKeyword(fields[3], "Magvar") : nullptr;
    if (v == nullptr || *v == '\0') {
        Report("missing Magvar field", false);
    } else {
        site.setVariationIsUnknown(NdbIsUnknownValue(v));
        if (!site.variationIsUnknown()) {
            std::int16_t tenths;
            const char* message = ParseNdbMagVar(v, tenths);
            site.magVarDegTenths = tenths;
            if (message) Report(message, false);
        }
    }

    v = HasField(4) ? NdbAfterKeyword(fields[4], "Home") : nullptr;
    if (v == nullptr || *v == '\0') {
        site.homeName[0] = '\0';
        site.setHomeIsUnknown(true);
        Report("missing Home field", false);
    } else if (NdbIsUnknownValue(v)) {
        site.setHomeIsUnknown(true);
    } else if (ReadQuotedString(v, site.homeName, NAVdbHeader::kHomeNameLength)) {
        site.setHomeIsUnknown(false);
    } else {
        Report("invalid Home field", false);
    }
}

void ParseDBfile_base::ParsePoint(NAVdbPoint& pt) {
    // Init runs first, so any field not reached keeps its initial value. Name, latitude and
    // longitude are required. A missing later field ends the record, and the first field that
    // fails stops the rest.
    pt.Init();
    if (!HasField(1) || !ReadQuotedString(fields[1], pt.shortName, NAVdbPoint::kShortNameLength)) {
        Report("Illegal short point name", false);
        return;
    }
    std::int32_t angle;
    const char* message;
    // The assignment in the condition keeps the parser's message, so a field that is present but
    // bad reports it before the general text.
    if (!HasField(2) || (message = ParseNdbLatLong(fields[2], NdbAngleKind::kLatitude, angle))) {
        if (HasField(2)) Report(message, false);
        Report("Illegal latitude", false);
        return;
    }
    pt.latitudeLLS = angle;
    if (!HasField(3) || (message = ParseNdbLatLong(fields[3], NdbAngleKind::kLongitude, angle))) {
        if (HasField(3)) Report(message, false);
        Report("Illegal longitude", false);
        return;
    }
    pt.longitudeLLS = angle;

    if (!HasField(4)) return;
    std::int16_t meters;
    if ((message = ParseNdbElevation(fields[4], meters))) {
        Report(message, false);
        return;
    }
    pt.elevationMeters = meters;

    if (!HasField(5)) return;
    std::uint8_t flags;
    if ((message = ParseNdbAttributes(fields[5], flags))) {
        Report(message, false);
        return;
    }
    pt.attributeFlags = flags;

    if (!HasField(6)) return;
    if ((message = ParseNdbICAO(fields[6], pt.ICAO))) {
        Report(message, false);
        return;
    }
    if (!HasField(7) ||
        !ReadQuotedString(fields[7], pt.longDescription, NAVdbPoint::kDescriptionLength))
        Report("Illegal long description", false);
}

// Reports each notice once: the caller keeps the flag, and the first call sets it.
void ParseDBfile_base::NoticeTandL(bool& given, const char* message) {
    if (given) return;
    given = true;
    Report(message, false);
}
