/*
 * Runs wptconv from start to finish. runWptconv parses the command line. run then checks the
 * output name and home point before reading anything, reads and sniffs the input, prints the
 * readers' notes, and either builds an NDB site file or writes CUP or GPX, writing the output file
 * last. Each failure inside run is thrown as a RunError carrying the exit code and the full
 * message. runWptconv catches it and prints it on the error stream, and out of memory also becomes
 * exit 3.
 */
#include "wptconvRun.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "files.h"
#include "ndbTarget.h"
#include "waypointFiles.h"
#include "wptconvOptions.h"

namespace waypoints {
namespace {

constexpr const char* kProgram = "wptconv";

class RunError {
  public:
    RunError(int exitCode, std::string message) : exitCode(exitCode), message(std::move(message)) {}
    int exitCode;
    std::string message;
};

// The whole of a file the user named, or a RunError naming it with the system's reason.
std::string readNamedFile(const std::string& role, const std::string& name) {
    // When platform::unreadableReason returns text, the file is not opened and that text is the
    // reason given. Otherwise the failed open's errno is reported, or EIO when errno is zero.
    const std::string reason = platform::unreadableReason(name);
    std::ifstream in;
    if (reason.empty()) in.open(name, std::ios::binary);
    if (!in.is_open())
        throw RunError(3, std::string(kProgram) + ": Can't open " + role + " file " + name + ": " +
                              (reason.empty() ? std::strerror(errno ? errno : EIO) : reason));
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad())
        throw RunError(3, std::string(kProgram) + ": Can't read " + role + " file " + name + ": " +
                              std::strerror(errno ? errno : EIO));
    // An empty file is refused here, both as input and as map data, before any reader sees it.
    if (bytes.str().empty())
        throw RunError(3, std::string(kProgram) + ": " + role + " file " + name + " is empty");
    return bytes.str();
}

FileKind outputKind(const std::string& name) {
    std::string ext = std::filesystem::path(name).extension().string();
    // The extension is compared without case, so "OUT.CUP" writes CUP; a name with no extension
    // gives kUnknown.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".ndb") return FileKind::kNdb;
    if (ext == ".cup") return FileKind::kCup;
    if (ext == ".gpx") return FileKind::kGpx;
    return FileKind::kUnknown;
}

// ", line N" unless the reader's message starts with its line already.
std::string lineOfError(const WaypointFileError& e) {
    if (e.line() == 0 || std::string_view(e.what()).substr(0, 5) == "line ") return "";
    return ", line " + std::to_string(e.line());
}

WaypointFile readInput(const Options& options, const std::string& bytes) {
    // The kind comes from the bytes first and from the input name only where they leave it open.
    // kUnknown leaves the switch and reaches the error below.
    const FileKind kind = sniffKind(bytes, options.input);
    try {
        switch (kind) {
            case FileKind::kCup:
                return readCup(bytes);
            case FileKind::kGpx:
                return readGpx(bytes);
            case FileKind::kNdb:
                return readNdbPoints(bytes);
            case FileKind::kUnknown:
                break;
        }
    } catch (const WaypointFileError& e) {
        throw RunError(
            3, std::string(kProgram) + ": " + options.input + lineOfError(e) + ": " + e.what());
    }
    throw RunError(3, std::string(kProgram) + ": " + options.input +
                          " is no CUP, GPX or NDB file of turnpoints");
}

void writeOutput(const std::string& name, const std::string& bytes) {
    try {
        platform::writeWholeFile(name, bytes);
    } catch (const platform::SystemError& e) {
        throw RunError(
            3, std::string(kProgram) + ": Can't write output file " + name + ": " + e.osText());
    }
}

int run(const Options& options, std::ostream& out) {
    // The output-name and home-point checks run before any file is read, so a wrong command line
    // fails without reading the input.
    const FileKind target = outputKind(options.output);
    if (target == FileKind::kUnknown)
        throw RunError(3, std::string(kProgram) + ": output file " + options.output +
                              ": the name must end in .ndb, .cup or .gpx");
    if (target == FileKind::kNdb && options.home.empty())
        throw RunError(3, std::string(kProgram) +
                              ": an NDB file needs its home point: name a landing place of " +
                              options.input + " with --home");
    std::error_code ec;
    // equivalent sets ec when a path does not exist yet, as a new output usually does, and that
    // case counts as a different file.
    if (std::filesystem::equivalent(options.input, options.output, ec) && !ec)
        throw RunError(3, std::string(kProgram) + ": the output file is the input file");
    const std::string bytes = readNamedFile("input", options.input);
    WaypointFile file = readInput(options, bytes);
    // Notes are printed on the normal output, each prefixed with the input name, even when the run
    // fails later.
    for (const std::string& note : file.notes) out << options.input << ": " << note << "\n";
    if (file.points.empty())
        throw RunError(3, std::string(kProgram) + ": " + options.input + " holds no turnpoints");

    std::string written;
    // For CUP or GPX every point read is written. For NDB the count becomes the number
    // buildSiteNdb reports.
    std::size_t count = file.points.size();
    if (target == FileKind::kNdb) {
        std::string mapText;
        if (!options.mapFile.empty()) mapText = readNamedFile("map data", options.mapFile);
        // file.points is moved into buildSiteNdb and is not used after this call.
        NdbResult ndb = buildSiteNdb(std::move(file.points), options, mapText, out);
        if (!ndb.error.empty())
            throw RunError(ndb.exitCode, std::string(kProgram) + ": " + ndb.error);
        written = std::move(ndb.text);
        count = ndb.points;
    } else {
        written = target == FileKind::kCup ? writeCup(file.points) : writeGpx(file.points);
    }
    // Every check and conversion has already succeeded here, so any earlier error returns before
    // the output file is touched.
    writeOutput(options.output, written);
    out << kProgram << ": " << count << (count == 1 ? " point" : " points") << " written to "
        << options.output << "\n";
    return 0;
}

}  // namespace

int runWptconv(int argc, char** argv, std::ostream& out, std::ostream& err) {
    ParsedOptions parsed = parseOptions(argc, argv);
    if (parsed.help) {
        out << usageText();
        return 0;
    }
    // Command-line errors print a hint on err and exit with 3 without calling run.
    if (!parsed.error.empty()) {
        err << kProgram << ": " << parsed.error << "\n"
            << "Try '" << kProgram << " --help' for the options.\n";
        return 3;
    }
    try {
        return run(parsed.options, out);
    } catch (const RunError& e) {
        // out is flushed first so that notes already printed come before the error message when
        // both streams go to one terminal.
        out.flush();
        err << e.message << "\n";
        return e.exitCode;
    } catch (const std::bad_alloc&) {
        out.flush();
        err << kProgram << ": out of memory\n";
        return 3;
    }
}

}  // namespace waypoints
