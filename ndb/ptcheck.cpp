#include "ptcheck.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <type_traits>

#include "ParsTool.h"
#include "mapdata.h"
#include "mapdataD.h"
#include "n_assert.h"
#include "ndbFormat.h"
#include "ndbParse.h"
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

// Reads the command line; false after printing what is wrong (the caller adds usage).
bool ParseArguments(int argc, char** argv, PtcheckOptions& o, std::ostream& out) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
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

bool WriteDump(std::ofstream& dump, const ParseDBfile& db) {
    const bool ok = dump.write(reinterpret_cast<const char*>(&db.site), sizeof db.site) &&
                    dump.write(reinterpret_cast<const char*>(db.Points()),
                               std::streamsize(kNAVdbPointBytes) * db.site.pointCount) &&
                    dump.write(reinterpret_cast<const char*>(db.MapData()), db.site.mapDataLength);
    dump.close();
    return ok && !dump.fail();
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

int RunNormal(const PtcheckOptions& o, std::ofstream* dump, std::ostream& out) {
    const ParseDBfile db(o.fileName, buffalo + kNAVdbHeaderBytes, kParseBytes, true);
    const NAVdbHeader& site = db.site;
    Printf(out, "\nptchk32: file %s contained %d points (%d errors found):\n", o.fileName,
           int(site.pointCount), db.errorCount);
    PrintDescriptionBox(site, out);
    if (dump)
        Printf(out, "Binary dump file %s written %s\n", o.dumpFileName,
               WriteDump(*dump, db) ? "AOK" : "NFG");
    if (o.dumpMap) DumpCompleteMapData(out);
    for (int i = 0; i < db.errorCount; ++i)
        Printf(out, "Error %s %d: %s\n", o.fileName, db.errors[i].lineNumber, db.errors[i].text);

    int warnings = PrintDuplicateTextWarnings(db, out);
    if (o.warnUnknownTypes) warnings += DumpWarnOnUnknownAirspaceTypes(out);
    if (o.warnBadKeywordTypes) warnings += DumpWarnOnBadKeywordAirspaceTypes(out);
    out << "timezoneOffsetMinutes = " << site.timezoneOffsetMinutes << "\n";
    out << "magVarDegTenths = " << site.magVarDegTenths << "\n\n";
    PrintNotes(site, out);
    if (o.verbose) PrintTrialOutput(db, out);
    // A batch line or point list that could not be written fails the run like an error.
    bool filesOk = true;
    if (o.batchLine) filesOk = WriteBatchLine(db, o.fileName, out) && filesOk;
    if (o.pointList) filesOk = WritePointList(db, out) && filesOk;

    out << "\nTotal warnings detected: " << warnings << "\n";
    out << "Total errors detected: " << db.errorCount << "\n";
    if (db.errorCount > 0 || !filesOk) return 2;
    return warnings > 0 ? 1 : 0;
}

int RunIncremental(const PtcheckOptions& o, std::ofstream* dump, std::ostream& out) {
    ParseDBfile_incremental inc(o.fileName);
    char text[kNdbTextBufferSize];
    FormatHeader(inc.site, text, sizeof text);
    out << "Before reading points and map data, Site....\n" << text << "\n";

    std::size_t used = kNAVdbHeaderBytes;
    for (;;) {
        const std::size_t left = sizeof buffalo - used;
        if (left < std::size_t(kIncrementalRoom)) {
            // Full: only the end of the file may follow.
            std::uint8_t probe[kIncrementalRoom];
            if (inc.ReadChunk(probe, kIncrementalRoom) > 0)
                throw "Out of space reading airspace data";
            break;
        }
        const int n = inc.ReadChunk(buffalo + used, kIncrementalRoom);
        if (n < 1) break;
        used += std::size_t(n);
    }
    std::memcpy(buffalo, &inc.site, kNAVdbHeaderBytes);

    Printf(out, "pdb_inc.site.pointCount=%d, pdb_inc.site.mapDataLength=%ld, ",
           int(inc.site.pointCount), long(inc.site.mapDataLength));
    if (dump) {
        if (!dump->write(reinterpret_cast<const char*>(buffalo), std::streamsize(used)))
            out << "Error writing binary dump file...\n";
        dump->close();
        Printf(out, "Binary dump file %s written, total bytes =%ld\n", o.dumpFileName, long(used));
    } else {
        Printf(out, "total bytes =%ld\n", long(used));
    }
    return 0;
}

}  // namespace

int ptcheckMain(int argc, char** argv, std::ostream& out) {
    const char top = 0;
    s_stackTop = &top;
    Printf(out, "ptchk32: %s\n", kVersionText);
    Printf(out, "ptchk32: %s\n", kNoticeText);
    if (!BuildCheck(out)) return -2;
    n_assert(argc > 0);
    if (argc > 1 && (argv[1][0] == '?' || (argv[1][0] != '\0' && argv[1][1] == '?'))) {
        PrintUsage(out);
        return 2;
    }
    out << "ptchk32: For help, start this program by typing:     ptchk32 -?\n";

    PtcheckOptions o;
    if (!ParseArguments(argc, argv, o, out)) {
        PrintUsage(out);
        return 2;
    }
    if (o.verbose) out << "! Note: stack available = " << FreeStackEstimate() << "\n";
    if (!o.fileName) {
        out << "ptchk32: You must specify the name of the file to check...\n";
        PrintUsage(out);
        return 2;
    }
    if (!std::ifstream(o.fileName).is_open()) {
        Printf(out, "ptchk32: file '%s' could not be opened.\n", o.fileName);
        PrintUsage(out);
        return 2;
    }
    std::ofstream dumpFile;
    if (o.dumpFileName) {
        dumpFile.open(o.dumpFileName, std::ios::out | std::ios::binary | std::ios::trunc);
        if (!dumpFile.is_open()) {
            Printf(out, "ptchk32: file %s could not be opened.\n", o.dumpFileName);
            PrintUsage(out);
            return 2;
        }
    }
    std::ofstream* dump = o.dumpFileName ? &dumpFile : nullptr;

    try {
        return o.incremental ? RunIncremental(o, dump, out) : RunNormal(o, dump, out);
    } catch (const ParseException& e) {
        out << "Parse error: " << e << "\n";
    } catch (const char* text) {
        Printf(out, "Fatal error: %s\n", text);
    } catch (const std::string& text) {
        Printf(out, "Fatal error: %s\n", text.c_str());
    } catch (...) {
        out << "Unknown fatal exception, program terminated\n";
    }
    return 2;
}
