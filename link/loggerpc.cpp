/*
 * Loads a flight log into the PC's log buffer from either a binary image or an IGC text file, and
 * writes IGC text through a partial file that gets its final name only when complete. read()
 * clears the log, opens the file and passes it to loadBinary or loadIGC. Either one throws
 * LogFileError for a file it cannot take whole, and read() then clears the log again. loadIGC
 * reads line by line and dispatches on the first character to the record loaders. Each loader
 * returns an empty string on success or a problem text that ends the load; lines that are only
 * unusual are skipped with a warning on the messages stream. IgcLoadState carries what one line
 * needs from earlier ones.
 */
#include "loggerpc.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "files.h"
#include "strprintf.h"

namespace {

// Longest IGC line accepted, counted without its line end; loadIGC fails the whole load on a
// longer one.
constexpr std::size_t kMaxLine = 99;
// An initial pressure in pascal must be above this.
constexpr long kMinInitialPressure = 60000;

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// One line without its line end (LF or CR LF); false at the end of the file.
bool readLine(std::FILE* file, std::string& line) {
    line.clear();
    int c;
    while ((c = std::fgetc(file)) != EOF && c != '\n') line += static_cast<char>(c);
    // A last line without a line end still counts; only an EOF with nothing read ends the file.
    if (c == EOF && line.empty()) return false;
    // Only a CR at the very end is stripped, so a CR inside the line stays part of it.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

bool allDigits(const std::string& s, std::size_t from, std::size_t n) {
    // A range that runs past the end of s gives false, so callers need no length check of their
    // own.
    if (from + n > s.size()) return false;
    for (std::size_t i = from; i < from + n; ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

// A fixed-width number field: an optional sign in its first position, digits in the rest.
bool numberField(const std::string& s, std::size_t from, std::size_t width, long& value) {
    if (from + width > s.size() || width == 0) return false;
    std::size_t i = from;
    // The sign uses up one of the width's positions, so "-0123" in width 5 gives -123, and a field
    // holding only "+" or "-" fails.
    const bool negative = s[i] == '-';
    if (s[i] == '-' || s[i] == '+') ++i;
    if (i == from + width || !allDigits(s, i, from + width - i)) return false;
    value = std::strtol(s.substr(i, from + width - i).c_str(), nullptr, 10);
    if (negative) value = -value;
    return true;
}

// Digits after an optional label of letters, ':' and blanks ("HFATS101324",
// "HFATSPRESSURE:101324"); false when none follow.
bool numberAfterLabel(const std::string& s, std::size_t from, long& value) {
    std::size_t i = from;
    // Letters, ':' and blanks are skipped in any mix, so "HFATS101324" and "HFATSPRESSURE:101324"
    // both reach the digits at once.
    while (i < s.size() &&
           (std::isalpha(static_cast<unsigned char>(s[i])) || s[i] == ':' || s[i] == ' '))
        ++i;
    std::size_t j = i;
    while (j < s.size() && j - i < 9 && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
    if (j == i) return false;
    value = std::strtol(s.substr(i, j - i).c_str(), nullptr, 10);
    return true;
}

std::string textFromColumn(const std::string& line, std::size_t column) {
    // column is 1-based: column 13 starts at index 12, and a line that ends before it gives an
    // empty string.
    return line.size() >= column ? line.substr(column - 1) : std::string();
}

// The B record's columns (see loggerBasicFix::formatBRecord); false when they do not
// read as a fix of the fix's class.
bool parseBRecord(const std::string& s, loggerBasicFix& fix) {
    // Indexes are 0-based: time 1-6, latitude 7-13 with N or S at 14, longitude 15-22 with E or W
    // at 23, A or V at 24, altitudes 25-29 and 30-34. For example
    // "B1234564807038N01152032EA0050000520" gives UTCseconds 12*3600+34*60+56 = 45296, lat_TofM
    // 48*60000+7038 = 2887038 and long_TofM 11*60000+52032 = 712032.
    long hh, mm, ss, latDeg, latMin, longDeg, longMin, palt, galt;
    // The allDigits checks keep a sign out of the latitude and longitude, which numberField alone
    // would accept; the altitudes and time fields may carry one.
    if (!numberField(s, 1, 2, hh) || !numberField(s, 3, 2, mm) || !numberField(s, 5, 2, ss) ||
        !allDigits(s, 7, 7) || !allDigits(s, 15, 8) || !numberField(s, 7, 2, latDeg) ||
        !numberField(s, 9, 5, latMin) || !numberField(s, 15, 3, longDeg) ||
        !numberField(s, 18, 5, longMin) || !numberField(s, 25, 5, palt) ||
        !numberField(s, 30, 5, galt))
        return false;
    // Minutes of angle are in thousandths, so a value of 60000 or more would be a whole degree.
    if (hh < 0 || mm < 0 || mm > 59 || ss < 0 || ss > 59 || latMin >= 60000 || longMin >= 60000)
        return false;
    if ((s[14] != 'N' && s[14] != 'S') || (s[23] != 'E' && s[23] != 'W') ||
        (s[24] != 'A' && s[24] != 'V'))
        return false;
    fix.UTCseconds = static_cast<std::int32_t>(hh * 3600 + mm * 60 + ss);
    fix.lat_TofM = static_cast<std::int32_t>((latDeg * 60000 + latMin) * (s[14] == 'S' ? -1 : 1));
    fix.long_TofM =
        static_cast<std::int32_t>((longDeg * 60000 + longMin) * (s[23] == 'W' ? -1 : 1));
    // A 'V' fix is kept, marked invalid, rather than rejected.
    fix.valid = s[24] == 'A';
    fix.Palt_M = static_cast<std::int16_t>(palt);
    fix.Galt_M = static_cast<std::int16_t>(galt);
    long a, b, c, d;
    // The engineering columns 35-47 are read only when fix is a loggerEngineeringFix or derives
    // from one; a basic fix ignores them.
    if (auto* e = dynamic_cast<loggerEngineeringFix*>(&fix)) {
        if (!numberField(s, 35, 4, a) || !numberField(s, 39, 3, b) || !numberField(s, 42, 3, c) ||
            !numberField(s, 45, 3, d))
            return false;
        e->g_H = static_cast<std::int16_t>(a);
        e->tas_kph = static_cast<std::int16_t>(b);
        e->trackSpeed_kph = static_cast<std::int16_t>(c);
        e->trackDirectionTrue = static_cast<std::int16_t>(d);
    }
    // The compass columns 48-56 are read only for a loggerCompassEngineeringFix; pitch and roll
    // are narrowed to 8 bits.
    if (auto* k = dynamic_cast<loggerCompassEngineeringFix*>(&fix)) {
        if (!numberField(s, 48, 3, a) || !numberField(s, 51, 3, b) || !numberField(s, 54, 3, c))
            return false;
        k->compassTrueHeading = static_cast<std::int16_t>(a);
        k->compassPitchUp = static_cast<std::int8_t>(b);
        k->compassRollLeft = static_cast<std::int8_t>(c);
    }
    return true;
}

bool hexPairs(const std::string& s, std::size_t from, std::uint8_t* out, std::size_t n) {
    // Each byte is two hex digits from index from on; a short line or a non-hex character gives
    // false, with out possibly filled in part.
    for (std::size_t i = 0; i < n; ++i) {
        if (from + 2 * i + 2 > s.size()) return false;
        const std::string pair = s.substr(from + 2 * i, 2);
        if (!std::isxdigit(static_cast<unsigned char>(pair[0])) ||
            !std::isxdigit(static_cast<unsigned char>(pair[1])))
            return false;
        out[i] = static_cast<std::uint8_t>(std::strtoul(pair.c_str(), nullptr, 16));
    }
    return true;
}

// What reading an IGC file keeps between lines.
struct IgcLoadState {
    bool foreign = false;
    // Keeps the ignored-extensions warning to one per load.
    bool extensionsIgnoredShown = false;
    // A scratch fix reused for every B record, of the class that the log's current fix type
    // selects.
    loggerFixSet fix;
};

[[noreturn]] void noLog(const std::string& path, const std::string& why) {
    // For a file that is no log at all, as opposed to cannotLoad below, which is for a log that
    // cannot be taken.
    throw LogFileError(path + " holds no flight log: " + why);
}

[[noreturn]] void cannotLoad(const std::string& path, const std::string& why) {
    throw LogFileError("Can't load flight log file " + path + ": " + why);
}

std::string noRoom(const loggerFile& log) {
    // The problem text when addFix or addEvent refuses a record for lack of room.
    return strprintf("the log does not fit the buffer of %zu bytes", log.capacity());
}

// "A%s%05ld%s": manufacturer (3 characters), serial number, model name from column 10.
void loadARecord(const std::string& line, loggerFile_header& h) {
    // The manufacturer is up to three characters after the 'A', stopping at a blank; the serial is
    // up to five digits after it, 0 when there are none. "AQRV01234RAVO VK-40" gives "QRV", 1234
    // and the model "RAVO VK-40".
    std::size_t n = 1;
    while (n < 4 && n < line.size() && line[n] != ' ') ++n;
    setHeaderText(h.manufacturerId, line.substr(1, n - 1));
    std::size_t d = n;
    while (d < line.size() && d < n + 5 && std::isdigit(static_cast<unsigned char>(line[d]))) ++d;
    h.serialNumber = d > n ? std::strtoul(line.substr(n, d - n).c_str(), nullptr, 10) : 0;
    setHeaderText(h.modelName, textFromColumn(line, 10));
}

// The HF and HP lines the writer emits; other H lines carry nothing the log keeps.
std::string loadHRecord(const std::string& line, loggerFile_header& h) {
    // The three-letter code is at indexes 2-4; the text fields start at fixed columns, without
    // regard to any label in between.
    if (line.size() < 5 || (line[1] != 'F' && line[1] != 'P')) return {};
    const std::string code = line.substr(2, 3);
    long value = 0;
    if (code == "DTE") {
        if (numberAfterLabel(line, 5, value)) h.startDate = static_cast<std::uint32_t>(value);
    } else if (code == "PLT") {
        setHeaderText(h.pilot, textFromColumn(line, 13));
    } else if (code == "GTY") {
        setHeaderText(h.gliderType, textFromColumn(line, 18));
    } else if (code == "CID") {
        setHeaderText(h.competitionID, textFromColumn(line, 22));
    } else if (code == "DTM") {
        if (numberAfterLabel(line, 5, value)) h.datum = static_cast<std::uint16_t>(value);
    } else if (code == "ATS") {
        // The writer puts the digits right after the code; other files put a label first.
        if (!numberAfterLabel(line, 5, value) || value <= kMinInitialPressure)
            return "initial pressure missing or not above 60000: " + line;
        // Unlike every other H code, a missing or too low pressure fails the whole load instead of
        // leaving the default.
        h.initialPressure = static_cast<std::uint32_t>(value);
    }
    return {};
}

std::string loadIRecord(const std::string& line, loggerFile& log, IgcLoadState& st,
                        std::ostream& messages) {
    std::string record = line;
    if (record.size() >= 10 && record.compare(7, 3, "ggH") == 0) record.replace(7, 3, "GGH");
    const std::uint8_t type = record == kEngineeringIRecord ? kEngineeringFix
                              : record == kCompassIRecord   ? kCompassFix
                                                            : kBasicFix;
    if (type == kBasicFix) {
        messages << "loggerFile: unrecognized 'I' extension record: \n  " << line << "\n"
                 << "loggerFile: WARNING: Non-VK40 IGC file!\n";
        st.foreign = true;
        return {};
    }
    // setFixType refuses once a fix is stored, and that ends the load.
    if (!log.setFixType(type)) return "I record after the first fix: " + line;
    return {};
}

std::string loadBRecord(const std::string& line, loggerFile& log, IgcLoadState& st,
                        std::ostream& messages) {
    static const char* const kKind[] = {"basic", "engineering", "compass"};
    // Both tables are indexed by fix type 0-2; a B line is parsed only up to its type's length, so
    // later columns are ignored.
    static const std::size_t kLength[] = {35, 48, 57};
    const std::uint8_t type = log.fixType();
    loggerBasicFix& fix = st.fix.of(type);
    // A short or malformed B line is reported and skipped; it does not end the load.
    if (line.size() < kLength[type] || !parseBRecord(line.substr(0, kLength[type]), fix)) {
        messages << "loggerFile: unrecognized " << kKind[type] << " fix: " << line << "\n";
        return {};
    }
    // Extra columns on a basic fix draw the warning only for the first such line.
    if (type == kBasicFix && line.size() > kLength[type] && !st.extensionsIgnoredShown) {
        messages << "loggerFile: All I extensions to basic fix ignored: " << line << "\n";
        st.extensionsIgnoredShown = true;
    }
    // Only a full buffer ends the load here.
    return log.addFix(fix) ? std::string() : noRoom(log);
}

// "E%02d%02d%02d%3.3s%s": time, code, text from column 11.
std::string loadERecord(const std::string& line, loggerFile& log, std::ostream& messages) {
    // Requires six time digits at 1-6 and no blank among the code columns 7-9; "E123456XYZ" gives
    // time 45296 and code "XYZ".
    if (!allDigits(line, 1, 6) || line.size() < 10 || line.find(' ', 7) < 10)
        return "E record without time and code: " + line;
    const auto two = [&](std::size_t at) { return (line[at] - '0') * 10 + (line[at + 1] - '0'); };
    const std::uint32_t time = two(1) * 3600u + two(3) * 60u + two(5);
    const std::uint8_t type = eventTypeOfCode(line.substr(7, 3));
    // An unknown code is warned about but still stored, with type 0.
    if (type == 0) messages << "loggerFile: unknown event code ignored: " << line << "\n";
    const std::string text = textFromColumn(line, 11);
    // Only the warning depends on the length here; addEvent receives the whole text.
    if (text.size() > kEventTextMax)
        messages << "loggerFile: event text cut to 39 characters: " << line << "\n";
    return log.addEvent(time, type, text) ? std::string() : noRoom(log);
}

std::string loadGRecord(const std::string& line, loggerFile_header& h, bool foreign,
                        std::ostream& messages) {
    std::uint8_t code[16];
    // 'G' plus 32 hex digits makes 33 characters and 16 bytes; a later valid G line replaces an
    // earlier one.
    if (line.size() == 33 && hexPairs(line, 1, code, 16)) {
        std::memcpy(h.securityCode, code, sizeof code);
        return {};
    }
    if (foreign) {
        messages << "loggerFile: Warning, non-VK40 G-record ignored.\n";
        return {};
    }
    return "G record is not 32 hexadecimal digits: " + line;
}

}  // namespace

loggerFilePC::loggerFilePC(std::uint8_t* buffer, std::size_t size) : loggerFile(buffer, size) {}

void loggerFilePC::reset() {
    // The header is zeroed before the defaults are set, so every field not named below is 0.
    fileHeader = loggerFile_header{};
    clearStorage();
    fileHeader.magicNumber = loggerFile_header::kMagicNumber;
    fileHeader.versionNumber = loggerFile_header::kVersionNumber;
    fileHeader.fixType = kBasicFix;
    setHeaderText(fileHeader.manufacturerId, "QRV");
    setHeaderText(fileHeader.modelName, "RAVO VK-40");
    fileHeader.datum = loggerFile_header::kDatumWGS84;
    fileHeader.initialPressure = loggerFile_header::kDefaultInitialPressure;
}

bool loggerFilePC::setFixes(std::uint8_t fixType, std::uint32_t numberOfFixes,
                            std::uint32_t fixesLength) {
    // The fix type is checked here, before describeFixes is asked.
    if (fixType > kCompassFix) return false;
    return describeFixes(fixType, numberOfFixes, fixesLength);
}

bool loggerFilePC::setEvents(std::uint32_t numberOfEvents, std::uint32_t eventsLength) {
    return describeEvents(numberOfEvents, eventsLength);
}

bool loggerFilePC::load(const std::string& path, bool binary, std::ostream& messages) {
    // Turns read's exception into a line on messages and a false result.
    try {
        read(path, binary, messages);
        return true;
    } catch (const LogFileError& e) {
        messages << e.what() << "\n";
        return false;
    }
}

void loggerFilePC::read(const std::string& path, bool binary, std::ostream& messages) {
    // Cleared before opening, so a file that cannot even be opened also leaves the log empty.
    fileHeader = loggerFile_header{};
    clearStorage();
    // The platform's reason comes first; strerror(errno) covers an fopen that fails all the same.
    const std::string unreadable = platform::unreadableReason(path);
    if (!unreadable.empty())
        throw LogFileError("Can't open flight log file " + path + ": " + unreadable);
    // The unique_ptr closes the file on every path out, exceptions included.
    FilePtr file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        throw LogFileError("Can't open flight log file " + path + ": " + std::strerror(errno));
    try {
        if (binary)
            loadBinary(file.get(), path);
        else
            loadIGC(file.get(), path, messages);
    } catch (const LogFileError&) {
        // A load that fails midway discards what it had taken, then rethrows the same error.
        fileHeader = loggerFile_header{};
        clearStorage();
        throw;
    }
}

// A binary log file is exactly the header, the fix storage and the event storage.
void loggerFilePC::loadBinary(std::FILE* file, const std::string& path) {
    loggerFile_header h;
    // Reads the header raw; a zero count tells an empty file apart from a truncated header.
    const std::size_t got = std::fread(&h, 1, sizeof h, file);
    if (got == 0) noLog(path, "the file is empty");
    if (got != sizeof h) noLog(path, "the file is too short for a log header");
    if (h.magicNumber != loggerFile_header::kMagicNumber)
        noLog(path, strprintf("it is not a binary log file (magic number %u, not %u)",
                              unsigned(h.magicNumber), unsigned(loggerFile_header::kMagicNumber)));
    if (h.versionNumber != loggerFile_header::kVersionNumber)
        cannotLoad(path, strprintf("log format version %u, where this program reads version %u",
                                   unsigned(h.versionNumber),
                                   unsigned(loggerFile_header::kVersionNumber)));
    if (h.fixType > kCompassFix) cannotLoad(path, strprintf("fix type %u unknown", h.fixType));
    // The sum is taken in 64 bits, so two 32-bit lengths cannot wrap around before the comparison.
    const std::uint64_t total = std::uint64_t(h.fixesLength) + h.eventsLength;
    if (total > capacity())
        cannotLoad(path, strprintf("fix and event storage of %llu bytes do not fit the buffer of "
                                   "%zu bytes",
                                   static_cast<unsigned long long>(total), capacity()));
    // The header is adopted before the storage is described.
    fileHeader = h;
    // The fix type and count are set first with length 0, then the events, and only then the fix
    // length.
    if (!setFixes(h.fixType, h.numberOfFixes, 0) || !setEvents(h.numberOfEvents, h.eventsLength) ||
        !setFixes(h.fixType, h.numberOfFixes, h.fixesLength))
        cannotLoad(path, "the header's storage lengths do not fit the buffer");
    // Fixes, then events, are read in file order straight into the buffer.
    if (std::fread(fixStorage(), 1, h.fixesLength, file) != h.fixesLength ||
        std::fread(eventStorage(), 1, h.eventsLength, file) != h.eventsLength)
        cannotLoad(path, "the file ends inside the fix and event storage");
    // checkStorage has the last word; its text becomes the error.
    const std::string problem = checkStorage();
    if (!problem.empty()) cannotLoad(path, problem);
}

void loggerFilePC::loadIGC(std::FILE* file, const std::string& path, std::ostream& messages) {
    // An IGC load sets the same magic and version that a binary header carries.
    fileHeader.magicNumber = loggerFile_header::kMagicNumber;
    fileHeader.versionNumber = loggerFile_header::kVersionNumber;
    IgcLoadState st;
    std::string line;
    bool anyLine = false;
    // Counts every line read, blank ones too, so error messages name the line in the file.
    unsigned number = 1;
    for (; readLine(file, line); ++number) {
        if (line.size() > kMaxLine)
            cannotLoad(path, strprintf("line %u is longer than 99 characters", number));
        if (line.empty()) continue;
        // Every IGC file starts with its A record: a file that does not is another kind
        // of file, whose lines would only give a warning each.
        if (!anyLine && line[0] != 'A')
            noLog(path, "it is not an IGC file (it starts with no A record)");
        anyLine = true;
        // L lines are skipped without a warning.
        if (line[0] == 'L') continue;
        // Every record loader yields a problem string, so one check below ends the load for all of
        // them.
        const std::string problem = [&]() -> std::string {
            switch (line[0]) {
                case 'A':
                    loadARecord(line, fileHeader);
                    return {};
                case 'H':
                    return loadHRecord(line, fileHeader);
                case 'I':
                    return loadIRecord(line, *this, st, messages);
                case 'B':
                    return loadBRecord(line, *this, st, messages);
                case 'E':
                    return loadERecord(line, *this, messages);
                case 'G':
                    return loadGRecord(line, fileHeader, st.foreign, messages);
                default:
                    messages << "loggerFile: unrecognized line: " << line << "\n";
                    return {};
            }
        }();
        if (!problem.empty()) cannotLoad(path, strprintf("line %u: ", number) + problem);
    }
    // Tells a read error apart from the end of the file.
    if (std::ferror(file)) cannotLoad(path, std::strerror(errno));
    // number stays 1 only when no line was read; otherwise every line was blank.
    if (!anyLine) noLog(path, number == 1 ? "the file is empty" : "it has no IGC records");
}

// --- IGC file ------------------------------------------------------------------------------

Write_DOS_IGC_File::Write_DOS_IGC_File(std::string fileName)
    : name(std::move(fileName)), partName(name + ".part") {}

Write_DOS_IGC_File::~Write_DOS_IGC_File() {
    if (file) std::fclose(file);
    // Without a completed close(), the partial file is removed, and the final name is never
    // created.
    if (!completed) std::remove(partName.c_str());
}

bool Write_DOS_IGC_File::fail(const std::string& why) {
    // Keeps the first failure; later ones do not overwrite it, so error() names the first cause.
    if (failure.empty()) failure = why;
    return false;
}

bool Write_DOS_IGC_File::open() {
    // Calling open() again on an open file changes nothing.
    if (file) return true;
    // Binary, so that the line ends are CR LF on every system, as IGC files need them.
    file = std::fopen(partName.c_str(), "wb");
    if (!file) return fail("cannot create " + partName + ": " + std::strerror(errno));
    return true;
}

bool Write_DOS_IGC_File::writeLine(const char* text) {
    // Once anything has failed, no further bytes go to the file.
    if (!file || !failure.empty()) return false;
    if (std::fputs(text, file) < 0 || std::fputs("\r\n", file) < 0)
        return fail("cannot write " + partName + ": " + std::strerror(errno));
    return true;
}

bool Write_DOS_IGC_File::writeBytes(const void* bytes, std::size_t n) {
    if (!file || !failure.empty()) return false;
    if (std::fwrite(bytes, 1, n, file) != n)
        return fail("cannot write " + partName + ": " + std::strerror(errno));
    return true;
}

bool Write_DOS_IGC_File::close() {
    if (!file) return fail("the file was not opened");
    // errno is saved right after the flush because fclose may change it; the message uses the
    // errno of the step that failed.
    const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
    const int flushError = errno;
    const bool closed = std::fclose(file) == 0;
    file = nullptr;
    // An earlier write failure is reported as it was; the file is closed but not renamed.
    if (!failure.empty()) return false;
    if (!flushed || !closed)
        return fail("cannot write " + partName + ": " +
                    std::strerror(flushed ? errno : flushError));
    try {
        // The rename will not replace an existing file; a false result or a SystemError leaves
        // completed false, so the destructor removes the partial file.
        if (!platform::renameNoReplace(partName, name)) return fail(name + " exists already");
    } catch (const platform::SystemError& e) {
        return fail(e.what());
    }
    completed = true;
    return true;
}
