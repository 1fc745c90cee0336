#include "asMain.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <system_error>

#include "ParsTool.h"
#include "mapBuild.h"

namespace {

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

const char* const kReportPrefix = "! ";
const char* const kDefaultOutputFile = "airspace.txt";

}  // namespace

#if defined(_WIN64) || (defined(__SIZEOF_POINTER__) && __SIZEOF_POINTER__ == 8)
#define VK_WORD_SIZE "64-bit"
#else
#define VK_WORD_SIZE "32-bit"
#endif

const char* const buildInfo =
    "Built with Compiler: " VK_COMPILER ", " VK_WORD_SIZE " (built " __DATE__ ")";

// ---- TeeStreambuf ------------------------------------------------------------------

void TeeStreambuf::AddTarget(std::ostream* pOs, const char* prefix) {
    targets.push_back(Target{pOs, prefix});
}

void TeeStreambuf::outputCharToAllStreams(char c) {
    for (const Target& t : targets) {
        if (t.pPrefix && atStartOfLine) *t.pOstream << t.pPrefix;
        t.pOstream->put(c);
    }
    atStartOfLine = (c == '\n');
}

TeeStreambuf::int_type TeeStreambuf::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return c;
    outputCharToAllStreams(traits_type::to_char_type(c));
    return c;
}

// Same result as one overflow() per character, but hands each target whole runs of a
// line: the map data report is written through here and is tens of kilobytes long.
std::streamsize TeeStreambuf::xsputn(const char* s, std::streamsize n) {
    std::streamsize done = 0;
    while (done < n) {
        std::streamsize run = 0;
        while (done + run < n && s[done + run] != '\n') ++run;
        if (done + run < n) ++run;  // the line end belongs to this run
        for (const Target& t : targets) {
            if (t.pPrefix && atStartOfLine) *t.pOstream << t.pPrefix;
            t.pOstream->write(s + done, run);
        }
        atStartOfLine = (s[done + run - 1] == '\n');
        done += run;
    }
    return n;
}

// ---- NdbOutputFile -------------------------------------------------------------------

void NdbOutputFile::open(const std::string& name) {
    if (!m_buf.file.open(name, std::ios::out | std::ios::trunc | std::ios::binary))
        setstate(std::ios::failbit);
    else
        clear();
}

NdbOutputFile::int_type NdbOutputFile::CrLfBuf::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (traits_type::to_char_type(c) == '\n' &&
        traits_type::eq_int_type(file.sputc('\r'), traits_type::eof()))
        return traits_type::eof();
    return file.sputc(traits_type::to_char_type(c));
}

std::streamsize NdbOutputFile::CrLfBuf::xsputn(const char* s, std::streamsize n) {
    std::streamsize done = 0;
    while (done < n) {
        std::streamsize run = 0;
        while (done + run < n && s[done + run] != '\n') ++run;
        if (file.sputn(s + done, run) != run) return done;
        done += run;
        if (done < n) {
            if (file.sputn("\r\n", 2) != 2) return done;
            ++done;
        }
    }
    return n;
}

// ---- asMain ------------------------------------------------------------------------

std::string ProgramNameFromPath(const std::string& argv0) {
    std::string name = argv0;
    std::string::size_type cut = name.find_last_of("\\:");
    if (cut != std::string::npos) name.erase(0, cut + 1);
    cut = name.find_last_of("/:");
    if (cut != std::string::npos) name.erase(0, cut + 1);
    return name;
}

asMain::asMain(int argc, char** argv, bool verbose, const ProgramTexts& texts_) : texts(texts_) {
    programName = ProgramNameFromPath(argc > 0 && argv[0] ? argv[0] : "");
    std::cout << (verbose ? "VERBOSE " : "") << programName << " " << texts.versionString << "\n"
              << buildInfo << "\n"
              << kMakerNotice << "\n\n"
              << std::flush;

    for (int i = 0; i < argc; ++i) {
        cmdLine += argv[i];
        if (i == 2) cmdLine += '"';
        cmdLine += ' ';
        if (i == 1) cmdLine += '"';
    }

    if (verbose) latLongTest();

    if (argc < 3) {
        cmdError("Insufficient Arguments");
        return;
    }

    inputFileName = argv[1];
    try {
        // The home point is always written degrees:minutes, whatever a reader set before.
        NavLatLongPoint::SetParseFormat(Standard);
        std::istringstream is(argv[2]);
        is >> mapReferencePoint;
    } catch (...) {
        cmdError("Fatal eror: Can't parse map reference point");
        return;
    }
    if (verbose) std::cout << "Origin: " << mapReferencePoint << "\n";

    outputFileName = kDefaultOutputFile;
    clipKM = 0;
    if (!ReadOptions(argc, argv)) return;
    if (!OpenFiles()) return;

    diagOut.AddTarget(&std::cout, nullptr);
    diagOut.AddTarget(&ndbDat, kReportPrefix);
}

bool asMain::ReadOptions(int argc, char** argv) {
    for (int i = 3; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-') {
            cmdError(arg);
            return false;
        }
        const bool hasValue = i + 1 < argc;
        switch (std::toupper(static_cast<unsigned char>(arg[1]))) {
            case 'C': {
                long km = 0;
                if (hasValue) {
                    // Leading decimal part, as atoi reads it, without its overflow.
                    errno = 0;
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
            case 'A':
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

bool isReadableFile(const std::string& name) {
    std::error_code ec;
    return std::filesystem::is_regular_file(name, ec) ||
           (!ec && std::filesystem::exists(name, ec) && !std::filesystem::is_directory(name, ec));
}

}  // namespace

bool asMain::OpenFiles() {
    // The input is looked for first only to make sure that creating the output cannot
    // empty it: the default output name is a plausible name for an input file too.
    std::string inputName = inputFileName;
    if (!isReadableFile(inputName) && isReadableFile(inputName + ".TXT")) inputName += ".TXT";
    std::error_code ec;
    if (isReadableFile(inputName) && std::filesystem::equivalent(inputName, outputFileName, ec)) {
        cmdError("Output file is the input file");
        return false;
    }

    // Created before the input is opened, so that every run that gets this far leaves
    // an output file, empty or partial.
    ndbDat.open(outputFileName);
    if (!ndbDat.is_open()) {
        cmdError("Can't create output file");
        return false;
    }

    if (isReadableFile(inputFileName)) ins.open(inputFileName);
    if (!ins.is_open()) {
        const std::string withExt = inputFileName + ".TXT";
        if (isReadableFile(withExt)) ins.open(withExt);
        if (!ins.is_open()) {
            cmdError("Can't open input file");
            return false;
        }
        inputFileName = withExt;
    }
    return true;
}

MapOutputContext asMain::OutputContext() {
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
    return c;
}

void asMain::cmdError(const char* errArg) {
    std::ostream& os = std::cerr;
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
          "                       be read by ShapeView.exe to verify airspace geometry.\n"
          "\n"
          "Argument List Examples:\n"
       << texts.usageExamples
       << "\n"
          "Return codes:\n"
          "  0 - No errors, output generated.\n"
          "  1 - Warnings, but output generated.\n"
          "  2 - Serious errors, but SOME LIMITED output generated.\n"
          "  3 - Fatal, no output generated (except dummy output file).\n";
    if (errArg) os << "\nCan't understand argument(s): " << errArg << "\n";
    os.flush();
    retCode = 3;
}
