/*
 * Runs mapview once. It parses the command line into Options, refuses an output that names the
 * input file, reads the input, and turns it into map data with ReadMapSource and then into a
 * picture with PictureOf. It can keep only the named airspaces, then writes the SVG and GeoJSON
 * files. Each step prints its problem on the error stream and returns kFailed at once, so later
 * steps only see input that passed.
 */
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "files.h"
#include "mapPicture.h"
#include "mapSource.h"
#include "mapview.h"

namespace {

const char* const kUsage =
    "Usage: mapview <input file> [--svg <file>] [--geojson <file>] [--name <name>]...\n"
    "               [--clip <km>]\n"
    "Shows the airspaces of VK40 map data as the instrument will draw them.\n"
    "  <input file>      an NDB file with map data, the output file of tnpconv or\n"
    "                    openairconv, or a database image written by ptchk32 -f\n"
    "  --svg <file>      write a picture of the airspaces (SVG)\n"
    "  --geojson <file>  write the airspaces as GeoJSON (WGS84 longitude, latitude)\n"
    "  --name <name>     only the airspaces of this name as stored (its first 12\n"
    "                    characters, any case); may be given more than once\n"
    "  --clip <km>       the clip distance to mark when the input does not state it\n"
    "                    (0: none)\n"
    "  -?, -h, --help    print this text\n"
    "At least one of --svg and --geojson must be given.\n";

// The exit status for every failure; mapviewMain returns 0 otherwise.
constexpr int kFailed = 2;

struct Options {
    std::string input;
    std::string svg;
    std::string geoJson;
    std::vector<std::string> names;
    int clipKm = -1;  // -1: as the input states it
    bool help = false;
};

// Accepts only 1 to 5 decimal digits, so std::stoi cannot throw or overflow: "99999" is the
// largest value, and "-3", "" or "1.5" return false with km left untouched.
bool readClip(const std::string& text, int& km) {
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    km = std::stoi(text);
    return true;
}

// Fills `options`; returns the problem, or an empty text when the command line is good.
std::string parseArguments(int argc, char** argv, Options& options) {
    // An option that takes a value consumes the next argument whatever it looks like, so "--svg
    // --name" writes the picture to a file named --name.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        // Parsing stops here with no problem, so later arguments are never checked and mapviewMain
        // prints only the usage.
        if (arg == "-?" || arg == "-h" || arg == "-H" || arg == "--help") {
            options.help = true;
            return "";
        }
        if (arg == "--svg" || arg == "--geojson" || arg == "--name") {
            if (!hasValue) return arg + " needs a value";
            std::string value = argv[++i];
            if (arg == "--svg")
                options.svg = value;
            else if (arg == "--geojson")
                options.geoJson = value;
            else
                options.names.push_back(value);
        } else if (arg == "--clip") {
            if (!hasValue || !readClip(argv[++i], options.clipKm))
                return "--clip needs a distance in whole km, 0 or more";
        } else if (arg.size() > 1 && arg[0] == '-') {
            return "unknown option: " + arg;
        } else if (!options.input.empty()) {
            return "one input file only, not also " + arg;
        } else {
            options.input = arg;
        }
    }
    if (options.input.empty()) return "no input file";
    if (options.svg.empty() && options.geoJson.empty())
        return "nothing to write: give --svg <file>, --geojson <file> or both";
    return "";
}

// A reason given by platform::unreadableReason is reported before any open is tried; an open that
// fails without one still gets a message.
bool readFile(const std::string& name, std::string& bytes, std::string& problem) {
    const std::string reason = platform::unreadableReason(name);
    std::ifstream in;
    if (reason.empty()) in.open(name, std::ios::binary);
    if (!reason.empty() || !in) {
        problem = "Can't open input file " + name + ": " +
                  (reason.empty() ? "the system gave no reason" : reason);
        return false;
    }
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) {
        problem = "Can't read input file " + name;
        return false;
    }
    bytes = content.str();
    return true;
}

bool sameFile(const std::string& a, const std::string& b) {
    // The error_code overload makes a missing path compare unequal instead of throwing, so an
    // output file that does not exist yet passes.
    std::error_code ec;
    return a == b || std::filesystem::equivalent(a, b, ec);
}

// The file appears whole or not at all: an old file of the name stays as it was when
// this one cannot be written. Returns the system's reason, empty on success.
std::string writeFile(const std::string& name, const std::function<void(std::ostream&)>& write) {
    // The whole text is produced in memory before platform::writeWholeFile is called, and only its
    // SystemError is caught.
    std::ostringstream content;
    write(content);
    try {
        platform::writeWholeFile(name, content.str());
    } catch (const platform::SystemError& e) {
        return e.osText();
    }
    return "";
}

// Example: 1 gives "1 airspace", while 0 and 2 give "0 airspaces" and "2 airspaces".
std::string countText(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " airspace" : " airspaces");
}

// Keeps the airspaces of the names asked for; returns the names that matched none.
std::vector<std::string> selectByName(MapPicture& picture, const std::vector<std::string>& names) {
    std::vector<AirspaceOutline> kept;
    std::vector<bool> used(names.size(), false);
    for (AirspaceOutline& a : picture.airspaces) {
        bool keep = false;
        // No break: each name is tried on every airspace, so every name that matches is marked
        // used, and an airspace matched by two names is still kept once.
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (NameMatches(a, names[i])) keep = used[i] = true;
        }
        if (keep) kept.push_back(std::move(a));
    }
    picture.airspaces = std::move(kept);
    // With this cleared, the SVG frame fits the kept outlines rather than always taking in home
    // and the clip box.
    picture.wholeMap = false;
    std::vector<std::string> missing;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (!used[i]) missing.push_back(names[i]);
    return missing;
}

int run(const Options& options, std::ostream& out, std::ostream& err) {
    // Checked before the input is read, so neither output can overwrite the file being shown.
    for (const std::string* output : {&options.svg, &options.geoJson}) {
        if (!output->empty() && sameFile(*output, options.input)) {
            err << "mapview: " << *output << " is the input file: not written\n";
            return kFailed;
        }
    }
    std::string bytes, problem;
    if (!readFile(options.input, bytes, problem)) {
        err << "mapview: " << problem << "\n";
        return kFailed;
    }
    MapSource source;
    try {
        source = ReadMapSource(bytes, options.input);
    } catch (const MapSourceError& e) {
        err << "mapview: " << e.what() << "\n";
        return kFailed;
    }
    for (const std::string& note : source.notes) err << "mapview: " << note << "\n";
    if (options.clipKm >= 0) source.clipKm = options.clipKm;

    MapPicture picture = PictureOf(source, options.input);
    if (!options.names.empty()) {
        const std::vector<std::string> missing = selectByName(picture, options.names);
        for (const std::string& name : missing)
            err << "mapview: no airspace named \"" << name << "\" in " << options.input << "\n";
        // Every unmatched name is reported before failing, and then nothing is written.
        if (!missing.empty()) return kFailed;
    }
    const std::string count = countText(picture.airspaces.size());
    // Members refer to options, and the lambdas capture picture by reference, so this table is
    // only valid inside run.
    const struct {
        const std::string& name;
        const char* what;
        std::function<void(std::ostream&)> write;
    } outputs[] = {
        {options.svg, "picture", [&](std::ostream& os) { WriteSvg(os, picture); }},
        {options.geoJson, "GeoJSON", [&](std::ostream& os) { WriteGeoJson(os, picture); }},
    };
    // SVG comes first; a failed write stops the run, leaves any file already written in place, and
    // gives kFailed.
    for (const auto& output : outputs) {
        if (output.name.empty()) continue;
        const std::string reason = writeFile(output.name, output.write);
        if (!reason.empty()) {
            err << "mapview: Can't write output file " << output.name << ": " << reason << "\n";
            return kFailed;
        }
        out << "mapview: " << output.what << " of " << count << " written to " << output.name
            << "\n";
    }
    return 0;
}

}  // namespace

int mapviewMain(int argc, char** argv, std::ostream& out, std::ostream& err) {
    Options options;
    const std::string problem = parseArguments(argc, argv, options);
    // Checked before the problem: parsing stops at a help option with an empty problem, so only
    // the usage goes to out, with status 0.
    if (options.help) {
        out << kUsage;
        return 0;
    }
    if (!problem.empty()) {
        err << "mapview: " << problem << "\n" << kUsage;
        return kFailed;
    }
    return run(options, out, err);
}
