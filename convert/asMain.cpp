/*
 * Reads a conversion program's command line into asMain, checks every file it names, creates the
 * output, and tees the run's report to the screen and into the output. The constructor works in
 * order: banner, help scan, home point, options, then OpenFiles; each failing step prints its own
 * message, sets retCode 3 and finished, and the constructor then just returns. TeeStreambuf keeps
 * one flag, whether the next character starts a line, shared by all targets, so each prefix goes
 * out once per line whether text arrives by overflow or by xsputn. CommitOutputs comes last, on
 * success.
 */
#include "asMain.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <system_error>

#include "ParsTool.h"
#include "files.h"
#include "mapBuild.h"
#include "ndbPoints.h"

namespace {

// Two levels so that the argument is expanded before it becomes a string: VK_STR(_MSC_VER) gives
// the compiler's number, not the text "_MSC_VER".
#define VK_STR2(x) #x
#define VK_STR(x) VK_STR2(x)
#if defined(__clang__)
#define VK_COMPILER "clang " __clang_version__
#elif defined(__MINGW32__)
#define VK_COMPILER "MinGW-w64 GCC " __VERSION__
#elif defined(__GNUC__)
#define VK_COMPILER "GCC " __VERSION__
#elif defined(_MSC_VER)
#define VK_COMPILER "MSVC " VK_STR(_MSC_VER)
#else
#define VK_COMPILER "unknown compiler"
#endif

const char* const kMakerNotice = "Copyright (c) VK40 tools developers. Free to use, no warranty.";

// Put before each report line written into the output file, which makes those lines comments
// there.
const char* const kReportPrefix = "! ";
const char* const kDefaultOutputFile = "airspace.txt";

}  // namespace

#if defined(_WIN64) || (defined(__SIZEOF_POINTER__) && __SIZEOF_POINTER__ == 8)
#define VK_WORD_SIZE "64-bit"
#else
#define VK_WORD_SIZE "32-bit"
#endif

// Assembled at compile time by joining adjacent string literals; __DATE__ is the day of the build.
const char* const buildInfo =
    "Built with Compiler: " VK_COMPILER ", " VK_WORD_SIZE " (built " __DATE__ ")";

// ---- TeeStreambuf ------------------------------------------------------------------

void TeeStreambuf::AddTarget(std::ostream* pOs, const char* prefix) {
    // Only the prefix pointer is kept, so the prefix text must outlive the tee.
    targets.push_back(Target{pOs, prefix});
}

// One flag serves every target because all of them receive the same characters. The prefix is
// written before the character that follows a '\n', not after the '\n' itself, so a report that
// ends with a newline leaves no stray prefix behind.
void TeeStreambuf::outputCharToAllStreams(char c) {
    for (const Target& t : targets) {
        if (t.pPrefix && atStartOfLine) *t.pOstream << t.pPrefix;
        t.pOstream->put(c);
    }
    atStartOfLine = (c == '\n');
}

TeeStreambuf::int_type TeeStreambuf::overflow(int_type c) {
    // An eof argument carries no character, so no target is touched.
    if (traits_type::eq_int_type(c, traits_type::eof())) return c;
    outputCharToAllStreams(traits_type::to_char_type(c));
    return c;
}

// Same result as one overflow() per character, but hands each target whole runs of a
// line: the map data report is written through here and is tens of kilobytes long.
std::streamsize TeeStreambuf::xsputn(const char* s, std::streamsize n) {
    // Example: "ab\ncd" is handed over as "ab\n", with the prefix first if a line was starting,
    // and then as "cd", again after the prefix, because the first run ended a line.
    std::streamsize done = 0;
    while (done < n) {
        std::streamsize run = 0;
        while (done + run < n && s[done + run] != '\n') ++run;
        // Since done < n, run is at least 1 here, even when s[done] is itself a '\n', so s[done +
        // run - 1] below is always a character of this call.
        if (done + run < n) ++run;  // the line end belongs to this run
        for (const Target& t : targets) {
            if (t.pPrefix && atStartOfLine) *t.pOstream << t.pPrefix;
            t.pOstream->write(s + done, run);
        }
        atStartOfLine = (s[done + run - 1] == '\n');
        done += run;
    }
    // Always claims all n characters; a target stream that fails is not reported to the writer.
    return n;
}

// ---- asMain ------------------------------------------------------------------------

std::string ProgramNameFromPath(const std::string& argv0) {
    // Cuts after the last backslash or colon, then after the last slash or colon. Example:
    // "C:\tools\conv.exe" gives "conv.exe" and "/usr/bin/conv" gives "conv"; an empty path stays
    // empty.
    std::string name = argv0;
    std::string::size_type cut = name.find_last_of("\\:");
    if (cut != std::string::npos) name.erase(0, cut + 1);
    cut = name.find_last_of("/:");
    if (cut != std::string::npos) name.erase(0, cut + 1);
    return name;
}

namespace {

// The match is exact: "-h" and "-H" count, "--HELP" does not.
bool isHelpArgument(const char* arg) {
    return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0 ||
           std::strcmp(arg, "-H") == 0;
}

}  // namespace

asMain::asMain(int argc, char** argv, bool verbose, const ProgramTexts& texts_) : texts(texts_) {
    // argv[0] may be missing or null; the name is then empty.
    programName = ProgramNameFromPath(argc > 0 && argv[0] ? argv[0] : "");
    std::cout << (verbose ? "VERBOSE " : "") << programName << " " << texts.versionString << "\n"
              << buildInfo << "\n"
              << kMakerNotice << "\n\n"
              << std::flush;

    // Quotes go around argv[2]. Example: arguments conv, in.txt and N48:10 E011:20 give `conv
    // in.txt "N48:10 E011:20" `.
    for (int i = 0; i < argc; ++i) {
        cmdLine += argv[i];
        if (i == 2) cmdLine += '"';
        cmdLine += ' ';
        if (i == 1) cmdLine += '"';
    }

    // Every argument is scanned for a help request before anything else is checked, so a help
    // request wins over missing or wrong arguments.
    for (int i = 1; i < argc; ++i)
        if (isHelpArgument(argv[i])) {
            PrintUsage(std::cout);
            std::cout.flush();
            finished = true;
            return;
        }

    // Comes before the argument count check, so in verbose mode it also runs when arguments are
    // missing.
    if (verbose) latLongTest();

    if (argc < 3) {
        cmdError("Insufficient Arguments");
        return;
    }

    inputFileName = argv[1];
    try {
        // The home point is always written degrees:minutes, whatever a reader set before.
        NavLatLongPoint::SetParseFormat(Standard);
        // The whole of argv[2] is the home point, so it must be quoted when it contains blanks.
        std::istringstream is(argv[2]);
        is >> mapReferencePoint;
    } catch (...) {
        cmdError("Fatal eror: Can't parse map reference point");
        return;
    }
    if (verbose) std::cout << "Origin: " << mapReferencePoint << "\n";

    // Defaults are set before the options are read, so -O and -C replace them.
    outputFileName = kDefaultOutputFile;
    clipKM = 0;
    if (!ReadOptions(argc, argv)) return;
    if (!OpenFiles()) return;

    // The tee gets its targets only once the output is open: the screen as written, and the output
    // file with each line prefixed.
    diagOut.AddTarget(&std::cout, nullptr);
    diagOut.AddTarget(&ndbDat, kReportPrefix);
}

bool asMain::ReadOptions(int argc, char** argv) {
    // Options begin at argv[3]. Only the second character of each one counts, in either case, so
    // "-out" is read as -O, and a bare "-" is refused.
    for (int i = 3; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-') {
            cmdError(arg);
            return false;
        }
        // Any following argument counts as the value, even one that begins with '-': "-O -A" names
        // the output "-A".
        const bool hasValue = i + 1 < argc;
        switch (std::toupper(static_cast<unsigned char>(arg[1]))) {
            case 'C': {
                long km = 0;
                if (hasValue) {
                    // Leading decimal part, as atoi reads it, without its overflow.
                    errno = 0;
                    // Example: "50km" gives 50, while "km" gives 0 and is refused, because 0 would
                    // mean no clipping.
                    km = std::strtol(argv[i + 1], nullptr, 10);
                    if (errno == ERANGE || km > INT_MAX || km < INT_MIN) km = 0;
                }
                if (km == 0) {
                    cmdError("Invalid or missing clip distance !");
                    return false;
                }
                clipKM = static_cast<int>(km);
                ++i;
                break;
            }
            case 'O':
                if (!hasValue) {
                    cmdError("Missing output file name after -O");
                    return false;
                }
                outputFileName = argv[++i];
                break;
            case 'P':
                if (!hasValue) {
                    cmdError("Missing NDB file name after -P");
                    return false;
                }
                ndbFileName = argv[++i];
                break;
            case 'A':
                // Takes no value; only sets the global flag.
                g_enableASPolygonOutput = true;
                break;
            default:
                cmdError(arg);
                return false;
        }
    }
    return true;
}

namespace {

// equivalent() reports an error when either name does not exist, and an error counts as different
// files, so an output that does not exist yet never clashes.
bool sameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

}  // namespace

// Example: "conv: Can't open input file area: No such file or directory".
std::string asMain::FileErrorText(const char* verb, const char* role, const std::string& name,
                                  const std::string& reason) const {
    return programName + ": Can't " + verb + " " + role + " file " + name + ": " + reason;
}

void asMain::FileError(const char* verb, const char* role, const std::string& name,
                       const std::string& reason) {
    // Standard output is flushed first, so on a shared terminal the error line follows everything
    // printed before it.
    std::cout.flush();
    std::cerr << FileErrorText(verb, role, name, reason) << "\n" << std::flush;
    retCode = 3;
    finished = true;
}

// Every file is checked before the output is created, so that a mistyped name leaves
// every file as it was.
bool asMain::OpenFiles() {
    // The input is checked first, then the name clashes and the NDB file; the output is created
    // last.
    if (!OpenInput()) return false;
    if (sameFile(inputFileName, outputFileName)) {
        cmdError("Output file is the input file");
        return false;
    }
    if (!ndbFileName.empty()) {
        if (sameFile(ndbFileName, outputFileName)) {
            cmdError("Output file is the NDB file");
            return false;
        }
        if (!CountNdbFilePoints()) return false;
    }
    return CreateOutput();
}

bool asMain::OpenInput() {
    // An empty reason means the file can be read; otherwise the name with ".TXT" added is tried,
    // e.g. "AREA" becomes "AREA.TXT".
    std::string reason = platform::unreadableReason(inputFileName);
    if (!reason.empty()) {
        const std::string withExt = inputFileName + ".TXT";
        const std::string reasonWithExt = platform::unreadableReason(withExt);
        if (reasonWithExt.empty()) {
            inputFileName = withExt;
        } else {
            // The name as typed, unless only the one with ".TXT" is there at all.
            const bool onlyWithExt =
                !platform::fileInfo(inputFileName) && platform::fileInfo(withExt);
            FileError("open", "input", onlyWithExt ? withExt : inputFileName,
                      onlyWithExt ? reasonWithExt : reason);
            return false;
        }
    }
    // errno is cleared so that a failed open never reports a stale value; EIO stands in when open
    // sets none.
    errno = 0;
    ins.open(inputFileName);
    if (!ins.is_open()) {
        FileError("open", "input", inputFileName, std::strerror(errno ? errno : EIO));
        return false;
    }
    return true;
}

bool asMain::CountNdbFilePoints() {
    const std::string reason = platform::unreadableReason(ndbFileName);
    std::ifstream in;
    // The file is opened only after the check found nothing, so when the check fails its own
    // reason is reported rather than a general one.
    if (reason.empty()) in.open(ndbFileName, std::ios::binary);
    if (!in.is_open()) {
        FileError("open", "NDB", ndbFileName, reason.empty() ? std::strerror(EIO) : reason);
        return false;
    }
    const NdbPointCount count = CountNdbPoints(in);
    std::string problem;
    // A file is refused when its first record is not the version record or when it holds no
    // points; otherwise its count replaces the default of 1.
    if (!count.versionRecord)
        problem = " is not an NDB file: it does not begin with \"V TORVEKNAV4\"";
    else if (count.points == 0)
        problem = " holds no points";
    if (!problem.empty()) {
        // Reported as one line on standard error, not in the "Can't" form, but it still ends the
        // run with 3.
        std::cout.flush();
        std::cerr << programName << ": " << ndbFileName << problem << "\n" << std::flush;
        retCode = 3;
        finished = true;
        return false;
    }
    ndbPoints = count.points;
    return true;
}

bool asMain::CreateOutput() {
    // A folder of that name would only be found when the finished file is renamed.
    std::error_code ec;
    // With an error code, a name that does not exist is simply not a folder, so a new output name
    // passes.
    if (std::filesystem::is_directory(outputFileName, ec)) {
        FileError("create", "output", outputFileName, platform::unreadableReason(outputFileName));
        return false;
    }
    ndbDat.open(outputFileName);
    if (!ndbDat.is_open()) {
        FileError("create", "output", outputFileName, ndbDat.reason());
        return false;
    }
    return true;
}

// Both files are complete before either takes its name: a run that fails here leaves
// both old files, unless the system refuses the second rename after the first.
void asMain::CommitOutputs() {
    // Buffered text is flushed before finishing, so that it reaches the files.
    ndbDat.flush();
    polygonFile.flush();
    // A system error from an action becomes ConversionFileError naming the file and its role; any
    // other exception passes through unchanged.
    const auto step = [this](const char* role, const std::string& name, auto&& action) {
        try {
            action();
        } catch (const platform::SystemError& e) {
            throw ConversionFileError(FileErrorText("write", role, name, e.osText()));
        }
    };
    step("output", outputFileName, [this] { ndbDat.finish(); });
    step("polygon", polygonFile.path(), [this] { polygonFile.finish(); });
    step("output", outputFileName, [this] { ndbDat.commit(); });
    step("polygon", polygonFile.path(), [this] { polygonFile.commit(); });
}

MapOutputContext asMain::OutputContext() {
    // The context holds the addresses of ndbDat, diagOut and polygonFile, so it is valid only
    // while this asMain lives; the other fields are copied.
    MapOutputContext c;
    c.mapReferencePoint = mapReferencePoint;
    c.clipKM = clipKM;
    c.ndbDat = &ndbDat;
    c.diagOut = &diagOut;
    c.programName = programName;
    c.cmdLine = cmdLine;
    c.inputFileName = inputFileName;
    c.versionString = texts.versionString;
    c.buildInfo = buildInfo;
    // Without -P this is 1, so the map data is checked with room for one point.
    c.ndbPoints = ndbPoints;
    c.ndbFileName = ndbFileName;
    c.polygonOut = &polygonFile;
    return c;
}

void asMain::PrintUsage(std::ostream& os) const {
    // -P and the help options are listed only after the return codes, and the program's own
    // examples go in the middle.
    os << "Usage: " << programName
       << " <input filename> <home coordinates> [-C <clip distance>] [-O <output filename>] "
          "[-A]\n"
          "\n"
          "Required arguments:\n"
          "  <input filename>     name of the input airspace definition file\n"
          "  <home coordinates>   home coordinates in quotes\n"
          "\n"
          "Optional arguments:\n"
          "  -C <clip distance>   clip distance in km (airspace farther away will be\n"
          "                       ignored)\n"
          "  -O <output filename> default is airspace.txt\n"
          "  -A                   generate output \"airspace_polygons.txt\" file, which can\n"
          "                       be used to check airway geometry: the centre lines and\n"
          "                       corridor polygons of the airways, in map units.\n"
          "\n"
          "Argument List Examples:\n"
       << texts.usageExamples
       << "\n"
          "Return codes:\n"
          "  0 - No errors, output generated.\n"
          "  1 - Warnings, but output generated.\n"
          "  2 - Serious errors, but SOME LIMITED output generated.\n"
          "  3 - Fatal, no output generated (except dummy output file).\n"
          "\n"
          "More optional arguments:\n"
          "  -P <NDB file>        the NDB file whose points go with this map data; its\n"
          "                       points are counted to check that points and map data\n"
          "                       fit a site of the VK40 (without -P: room for one point)\n"
          "  --help, -h, -H       print this text on standard output and exit\n";
}

void asMain::cmdError(const char* errArg) {
    // The usage text always goes to standard error here; with a null errArg nothing is added after
    // it.
    std::ostream& os = std::cerr;
    PrintUsage(os);
    if (errArg) os << "\nCan't understand argument(s): " << errArg << "\n";
    os.flush();
    retCode = 3;
    finished = true;
}
