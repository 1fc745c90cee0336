#include "ptcheck.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "ParsTool.h"
#include "files.h"
#include "mapdata.h"
#include "mapdataD.h"
#include "n_assert.h"
#include "ndbFormat.h"
#include "ndbParse.h"
#include "outputFile.h"
#include "ptcheckText.h"

namespace {

constexpr const char* kVersionText = "Version 2.47d  NDB File Check Utility";
constexpr const char* kNoticeText = "Checks VK40 navigation database files before loading";

// Room for the points and map data of the whole-file parse (at most 900 points).
constexpr std::size_t kParseBytes = 98203;
// The database image as the instrument holds it: header, points, map data.
std::uint8_t buffalo[kNAVdbHeaderBytes + kParseBytes];

constexpr int kIncrementalRoom = 108;

// Where main's frame starts, for the stack estimate of the verbose report.
const char* s_stackTop = nullptr;
// The default stack reserve of the 32-bit Windows build; on Linux the limit is larger,
// so this is an estimate on the low side.
constexpr long kAssumedStackBytes = 1024 * 1024;

[[gnu::noinline]] long FreeStackEstimate() {
    const char here = 0;
    return kAssumedStackBytes - long(s_stackTop - &here);
}

void PrintUsage(std::ostream& out) {
    out << "ptchk32: Accepts command-line arguments as follows:\n"
           "   -?            display this help text.\n"
           "   -v[-]         verbose information (default off).\n"
           "   -u[-]         warn on airspaces with type 'unknown'\n"
           "   -k[-]         warn on airspaces with type of bad/unrecognized keyword\n"
           "   filename.typ  required, name of the database file to check\n"
           "For example, to check the file UVALDE.NDB, type:\n"
           "    ptchk32 UVALDE.NDB\n"
           "*** WARNING: for 16-bit PTCHK or XFER (PClink), the filename must\n"
           "             be no more than 8 characters long, plus .NDB !\n"
           "             ptchk32 and XFER32 do support long filenames.\n"
           "Result code returned depends on errors detected:\n";
    Printf(out, " %2d: no errors\n", 0);
    Printf(out, " %2d: non-fatal errors detected\n", 1);
    Printf(out, " %2d: fatal error(s) detected\n", 2);
    out << "Further options:\n"
           "   -v- -u- -k-   switch -v, -u or -k off again.\n"
           "   -d            print the map data of the file.\n"
           "   -f dumpfile   write the database as the instrument holds it to dumpfile.\n"
           "   -i            incremental mode: read the file in pieces, as XFER32 sends it.\n"
           "   -a            write CHK.bat: a tnpconv32 command line for the area.\n"
           "   -s            write TMP.STX, a tab-separated list of the points.\n";
    Printf(out, "   -h, --help    display this help text (result code %d).\n", 0);
}

// The sizes the instrument's records must have; fixed at build time, but a build with
// other packing would write images the instrument cannot read.
bool BuildCheck(std::ostream& out) {
    const struct {
        bool ok;
        const char* condition;
    } checks[] = {
        {sizeof(NAVLatLongT) == 4, "sizeof(NAVLatLongT) == 4"},
        {sizeof(MapLatLongPointBASE) == 8 && !std::is_polymorphic_v<MapLatLongPointBASE>,
         "sizeof(MapLatLongPoint) == 8"},
        {sizeof(MapXY_T) == 2, "sizeof(MapXY_T) == 2"},
        {sizeof(MapXYpoint) == 4 && !std::is_polymorphic_v<MapXYpoint>, "sizeof(MapXYpoint) == 4"},
        {sizeof(MapAltitudeT) == 4, "sizeof(MapAltitudeT) == 4"},
        {sizeof(AirSpaceSummary) == 32, "sizeof(AirSpaceSummary) == 32"},
        {sizeof(BaseShapeStorage) == 2, "sizeof(BaseShapeStorage) == 2"},
        {sizeof(PolygonStorage) == 6, "sizeof(PolygonStorage) == 6"},
        {sizeof(ConicSplineStorage) == 14, "sizeof(ConicSplineStorage) == 14"},
        {sizeof(NAVmapHeaderT) == 90, "sizeof(NAVmapHeaderT) == 90"},
        {sizeof(NAVdbHeader_v1) == 96, "sizeof(NAVdbHeader_v1) == 96"},
        {sizeof(NAVdbHeader) == 100, "sizeof(NAVdbHeader) == 100"},
        {sizeof(NAVdbPoint) == 103, "sizeof(NAVdbPoint) == 103"},
    };
    for (const auto& c : checks) {
        if (!c.ok) {
            Printf(out, "Build check failed: %s\n", c.condition);
            return false;
        }
    }
    return true;
}

bool IsHelpArgument(const char* arg) {
    return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0 ||
           std::strcmp(arg, "-H") == 0;
}

// Reads the command line; false after printing what is wrong (the caller adds usage).
// Stops at a request for help, which leaves o.help set.
bool ParseArguments(int argc, char** argv, PtcheckOptions& o, std::ostream& out) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (IsHelpArgument(arg)) {
            o.help = true;
            return true;
        }
        if (arg[0] != '-') {
            if (o.fileName) {
                Printf(out, "ptchk32: Unrecognized Argument:  %s  -------\n", arg);
                return false;
            }
            o.fileName = arg;
            continue;
        }
        const bool on = arg[1] != '\0' && arg[2] != '-';
        switch (arg[1]) {
            case 'v':
            case 'V':
                o.verbose = on;
                break;
            case 'u':
            case 'U':
                o.warnUnknownTypes = on;
                break;
            case 'k':
            case 'K':
                o.warnBadKeywordTypes = on;
                break;
            case 'd':
            case 'D':
                o.dumpMap = true;
                break;
            case 'i':
            case 'I':
                o.incremental = true;
                break;
            case 'a':
            case 'A':
                o.batchLine = true;
                break;
            case 's':
            case 'S':
                o.pointList = true;
                break;
            case 'f':
            case 'F':
                if (i + 1 >= argc) {
                    out << "ptchk32: Option -f needs the name of the binary dump file after it\n";
                    return false;
                }
                o.dumpFileName = argv[++i];
                break;
            case 'b':
            case 'B':
                out << "ptchk32: -B option is not implemented\n";
                return false;
            default:
                Printf(out, "ptchk32: Unknown Option:  %s  -------\n", arg);
                return false;
        }
    }
    return true;
}

void PrintDescriptionBox(const NAVdbHeader& site, std::ostream& out) {
    out << "!  + - - - -- - - - +\n";
    for (int i = 0; i < NAVdbHeader::kDescriptionLength; i += 16)
        Printf(out, "!  |%16.16s|\n", site.longDescription + i);
    out << "!  +================+\n\n";
}

void PrintWriteProblem(const OutputFile& file, std::ostream& out) {
    Printf(out, "ptchk32: file %s could not be written: %s\n", file.name().c_str(),
           file.problem().c_str());
}

bool WriteDump(OutputFile& dump, const ParseDBfile& db) {
    std::ostream& os = dump.stream();
    os.write(reinterpret_cast<const char*>(&db.site), sizeof db.site);
    os.write(reinterpret_cast<const char*>(db.Points()),
             std::streamsize(kNAVdbPointBytes) * db.site.pointCount);
    os.write(reinterpret_cast<const char*>(db.MapData()), db.site.mapDataLength);
    return dump.commit();
}

void PrintNotes(const NAVdbHeader& site, std::ostream& out) {
    const long pointBytes = kNAVdbHeaderBytes + long(kNAVdbPointBytes) * site.pointCount;
    out << "Note: Total bytes for points = " << pointBytes << "\n";
    if (site.mapDataLength != 0)
        out << "Note: Map data bytes used = " << site.mapDataLength << "\n";
    else
        out << "Note: No map data was included in this file\n";
    out << "Note: Total bytes for map data and points = " << pointBytes + long(site.mapDataLength)
        << "\n";
    out << "Note: Site 1 holds 65,500 bytes; site 2 holds 98,300 bytes.\n";
}

// Room for measuring a file whose map data did not fit the parse: every point and four
// times the largest image the instrument takes.
constexpr std::size_t kMeasureBytes =
    std::size_t(ParseDBfile::kMaxPoints) * kNAVdbPointBytes + 4 * NAVmapHeaderT::kMaxImageBytes;

// The map data bytes the database holds, for the site check. The parse stops storing
// when its room is full ("Out of space reading airspace data"); the file's own count then
// comes from a second parse with room to spare, so that the report says how far over the
// sites the file really is. `atLeast` is set when even that room was filled.
std::uint64_t MapBytesOfFile(const ParseDBfile& db, const char* fileName, bool& atLeast) {
    atLeast = false;
    const std::size_t used =
        std::size_t(kNAVdbPointBytes) * db.site.pointCount + db.site.mapDataLength;
    if (used < kParseBytes) return db.site.mapDataLength;
    std::vector<std::uint8_t> room(kMeasureBytes);
    const ParseDBfile whole(fileName, room.data(), room.size(), false);
    // A sound image would stay the current one, inside a buffer about to go.
    PF_MapDataAccessor::SetBlobAddress(nullptr, 0);
    atLeast =
        std::size_t(kNAVdbPointBytes) * whole.site.pointCount + whole.mapBytesRead >= room.size();
    return std::max<std::uint64_t>(whole.mapBytesRead, db.site.mapDataLength);
}

int RunNormal(const PtcheckOptions& o, OutputFile* dump, std::ostream& out) {
    const ParseDBfile db(o.fileName, buffalo + kNAVdbHeaderBytes, kParseBytes, true);
    const NAVdbHeader& site = db.site;
    Printf(out, "\nptchk32: file %s contained %d points (%d errors found):\n", o.fileName,
           int(site.pointCount), db.errorCount);
    PrintDescriptionBox(site, out);
    // A file that could not be written fails the run like an error.
    bool filesOk = true;
    if (dump) {
        const bool written = WriteDump(*dump, db);
        Printf(out, "Binary dump file %s written %s\n", o.dumpFileName, written ? "AOK" : "NFG");
        if (!written) PrintWriteProblem(*dump, out);
        filesOk = written;
    }
    if (o.dumpMap) DumpCompleteMapData(out);
    for (int i = 0; i < db.errorCount; ++i)
        Printf(out, "Error %s %d: %s\n", o.fileName, db.errors[i].lineNumber, db.errors[i].text);

    int warnings = PrintDuplicateTextWarnings(db, out);
    if (o.warnUnknownTypes) warnings += DumpWarnOnUnknownAirspaceTypes(out);
    if (o.warnBadKeywordTypes) warnings += DumpWarnOnBadKeywordAirspaceTypes(out);
    out << "timezoneOffsetMinutes = " << site.timezoneOffsetMinutes << "\n";
    out << "magVarDegTenths = " << site.magVarDegTenths << "\n\n";
    PrintNotes(site, out);
    bool atLeast = false;
    const std::uint64_t mapBytes = MapBytesOfFile(db, o.fileName, atLeast);
    const SiteCheck fit = PrintSiteCapacity(o.fileName, site.pointCount, mapBytes, atLeast, out);
    warnings += fit.warnings;
    const int errors = db.errorCount + fit.errors;
    if (o.verbose) PrintTrialOutput(db, out);
    if (o.batchLine) filesOk = WriteBatchLine(db, o.fileName, out) && filesOk;
    if (o.pointList) filesOk = WritePointList(db, out) && filesOk;

    out << "\nTotal warnings detected: " << warnings << "\n";
    out << "Total errors detected: " << errors << "\n";
    if (errors > 0 || !filesOk) return 2;
    return warnings > 0 ? 1 : 0;
}

// Reads the file as the link program does; returns the bytes of the database image in
// `buffalo`, header included. Each piece is taken aside first, so that the image may
// fill `buffalo` to its last byte, as the whole-file parse may.
std::size_t ReadIncrementally(ParseDBfile_incremental& inc) {
    std::size_t used = kNAVdbHeaderBytes;
    for (;;) {
        std::uint8_t piece[kIncrementalRoom];
        const int n = inc.ReadChunk(piece, kIncrementalRoom);
        if (n < 1) break;
        if (std::size_t(n) > sizeof buffalo - used) throw "Out of space reading airspace data";
        std::memcpy(buffalo + used, piece, std::size_t(n));
        used += std::size_t(n);
    }
    std::memcpy(buffalo, &inc.site, kNAVdbHeaderBytes);
    return used;
}

// The link program sends what this mode reads, so a database the instrument cannot take
// is reported here too, with the result of the normal mode.
int RunIncremental(const PtcheckOptions& o, OutputFile* dump, std::ostream& out) {
    ParseDBfile_incremental inc(o.fileName);
    char text[kNdbTextBufferSize];
    FormatHeader(inc.site, text, sizeof text);
    out << "Before reading points and map data, Site....\n" << text << "\n";
    const std::size_t used = ReadIncrementally(inc);

    Printf(out, "pdb_inc.site.pointCount=%d, pdb_inc.site.mapDataLength=%ld, ",
           int(inc.site.pointCount), long(inc.site.mapDataLength));
    bool written = true;
    if (dump) {
        dump->stream().write(reinterpret_cast<const char*>(buffalo), std::streamsize(used));
        written = dump->commit();
        if (!written) out << "Error writing binary dump file...\n";
        Printf(out, "Binary dump file %s written, total bytes =%ld\n", o.dumpFileName, long(used));
        if (!written) PrintWriteProblem(*dump, out);
    } else {
        Printf(out, "total bytes =%ld\n", long(used));
    }
    const SiteCheck fit =
        PrintSiteCapacity(o.fileName, inc.site.pointCount, inc.site.mapDataLength, false, out);
    if (fit.errors > 0 || !written) return 2;
    return fit.warnings > 0 ? 1 : 0;
}

// The parser's exceptions. Those that mean the file is no NDB file at all say so beside
// the parser's text, naming the file.
void PrintParseException(const ParseException& e, const char* fileName, std::ostream& out) {
    out << "Parse error: " << e;
    if (e.message && std::strcmp(e.message, kEndBeforeVersionText) == 0)
        Printf(out, ": %s holds no NDB records", fileName);
    else if (e.message && std::strcmp(e.message, kInvalidVersionText) == 0)
        Printf(out, ": %s is not an NDB file (an NDB file begins with \"V %s\")", fileName,
               ParseDBfile_base::kVersionKeyword);
    out << "\n";
}

bool IsHelpRequest(int argc, char** argv) {
    return argc > 1 && (argv[1][0] == '?' || (argv[1][0] != '\0' && argv[1][1] == '?'));
}

// The dump file is opened before the parse, so that a name that cannot be written is
// reported at once; a dump file of the same name as the file to check would replace it.
std::unique_ptr<OutputFile> OpenDumpFile(const PtcheckOptions& o, std::ostream& out) {
    std::error_code ec;
    if (std::strcmp(o.dumpFileName, o.fileName) == 0 ||
        std::filesystem::equivalent(o.dumpFileName, o.fileName, ec)) {
        Printf(out, "ptchk32: file %s could not be opened: it is the file to check\n",
               o.dumpFileName);
        return nullptr;
    }
    auto dump = std::make_unique<OutputFile>(o.dumpFileName, std::ios::binary);
    if (!dump->problem().empty()) {
        Printf(out, "ptchk32: file %s could not be opened: %s\n", o.dumpFileName,
               dump->problem().c_str());
        return nullptr;
    }
    return dump;
}

int Check(const PtcheckOptions& o, std::ostream& out) {
    const std::string unreadable = platform::unreadableReason(o.fileName);
    if (!unreadable.empty()) {
        Printf(out, "ptchk32: file '%s' could not be opened: %s\n", o.fileName, unreadable.c_str());
        return 2;
    }
    std::unique_ptr<OutputFile> dump;
    if (o.dumpFileName && !(dump = OpenDumpFile(o, out))) return 2;
    try {
        return o.incremental ? RunIncremental(o, dump.get(), out) : RunNormal(o, dump.get(), out);
    } catch (const ParseException& e) {
        PrintParseException(e, o.fileName, out);
    } catch (const char* text) {
        Printf(out, "Fatal error: %s\n", text);
    } catch (const std::string& text) {
        Printf(out, "Fatal error: %s\n", text.c_str());
    } catch (...) {
        out << "Unknown fatal exception, program terminated\n";
    }
    return 2;
}

}  // namespace

int ptcheckMain(int argc, char** argv, std::ostream& out) {
    const char top = 0;
    s_stackTop = &top;
    Printf(out, "ptchk32: %s\n", kVersionText);
    Printf(out, "ptchk32: %s\n", kNoticeText);
    if (!BuildCheck(out)) return -2;
    n_assert(argc > 0);
    if (IsHelpRequest(argc, argv)) {
        PrintUsage(out);
        return 2;
    }
    PtcheckOptions o;
    std::ostringstream problem;
    const bool argumentsOk = ParseArguments(argc, argv, o, problem);
    if (o.help) {
        PrintUsage(out);
        return 0;
    }
    out << "ptchk32: For help, start this program by typing:     ptchk32 -?\n";
    if (!argumentsOk) {
        out << problem.str();
        PrintUsage(out);
        return 2;
    }
    if (o.verbose) out << "! Note: stack available = " << FreeStackEstimate() << "\n";
    if (!o.fileName) {
        out << "ptchk32: You must specify the name of the file to check...\n";
        PrintUsage(out);
        return 2;
    }
    return Check(o, out);
}
