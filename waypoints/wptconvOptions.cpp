/*
 * Turns wptconv's arguments into Options. A first pass looks only for --help or -h, so help wins
 * over any error. A second pass reads the arguments left to right: each known option takes the
 * next argument as its value, and the single non-option argument is the input file. takeOption
 * checks and stores each value, returning an error text that stops the loop at the first problem.
 * After the loop, a missing input or output is reported.
 */
#include "wptconvOptions.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace waypoints {
namespace {

bool isHelp(const char* arg) {
    return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0;
}

// A whole decimal integer, nothing after it.
std::optional<long> wholeNumber(const std::string& text) {
    long value = 0;
    const char* end = text.data() + text.size();
    // Refuses values out of range for long (ec), trailing characters such as "5x" (p != end) and
    // empty text. A leading minus is accepted, so callers check the sign themselves.
    const auto [p, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || p != end || text.empty()) return std::nullopt;
    return value;
}

// "1:00", "-5:30": minutes east of UTC; "U" unknown.
bool parseTimezone(const std::string& text, std::optional<int>& minutes) {
    // The comma expression resets the value to unknown and reports success in one statement.
    if (text == "U" || text == "u") return minutes.reset(), true;
    const bool negative = !text.empty() && text[0] == '-';
    const std::size_t colon = text.find(':');
    // Exactly two characters must follow the colon: "1:00" passes, while "1:0" and "1:000" are
    // refused.
    if (colon == std::string::npos || text.size() - colon != 3) return false;
    // The sign is taken off before the hours are read, so "-5:30" reads 5 and 30 and stores -330.
    // A second minus, as in "--5:30", leaves a negative hour and is refused.
    const auto hours = wholeNumber(text.substr(negative ? 1 : 0, colon - (negative ? 1 : 0)));
    const auto mins = wholeNumber(text.substr(colon + 1));
    if (!hours || !mins || *hours < 0 || *mins < 0 || *mins > 59) return false;
    const long total = *hours * 60 + *mins;
    // The total must stay below a day: "23:59" (1439 minutes) passes, "24:00" (1440) does not.
    if (total >= 1440) return false;
    minutes = static_cast<int>(negative ? -total : total);
    return true;
}

// Degrees east, strictly between -40 and 40, kept in tenths (cut off, as the parser
// does); "U" unknown.
bool parseVariation(const std::string& text, std::optional<int>& tenths) {
    if (text == "U" || text == "u") return tenths.reset(), true;
    char* end = nullptr;
    const double degrees = std::strtod(text.c_str(), &end);
    // Writing !(fabs < 40) also refuses NaN, because every comparison with NaN is false; exactly
    // 40 and -40 are refused too.
    if (text.empty() || *end != '\0' || !(std::fabs(degrees) < 40)) return false;
    // The cast truncates toward zero: 2.57 gives 25 and -2.57 gives -25.
    tenths = static_cast<int>(degrees * 10);
    return true;
}

// "landing" or style numbers separated by commas.
bool parseStyles(const std::string& text, std::vector<Style>& styles) {
    // "landing" sets the same four styles as isLandingPlace and replaces any earlier --styles,
    // whereas numbered lists append to what is there.
    if (text == "landing") {
        styles = {Style::kGrassAirfield, Style::kOutlanding, Style::kGlidingAirfield,
                  Style::kPavedAirfield};
        return true;
    }
    // The loop also runs when at equals the size, so an empty item (from "", "2," or ",,") reaches
    // wholeNumber and is refused. For example, "2,4" reads 2, then 4, and ends with at = 4, past
    // the size of 3.
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t comma = text.find(',', at);
        if (comma == std::string::npos) comma = text.size();
        const auto n = wholeNumber(text.substr(at, comma - at));
        if (!n || *n < 0 || *n > static_cast<long>(Style::kPgLandingZone)) return false;
        styles.push_back(static_cast<Style>(*n));
        at = comma + 1;
    }
    return true;
}

// Items separated by commas, empty ones left out.
void addList(const std::string& text, std::vector<std::string>& items) {
    // Splits the same way as parseStyles, but empty items are skipped, and repeated --landable
    // options add to one list.
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t comma = text.find(',', at);
        if (comma == std::string::npos) comma = text.size();
        if (comma > at) items.push_back(text.substr(at, comma - at));
        at = comma + 1;
    }
}

// One option with its value; an error text when the value is not what it should be.
std::string takeOption(Options& o, const std::string& name, const std::string& value) {
    // String options take their value unchecked. A repeated option overwrites the earlier value,
    // except --landable and numbered --styles, which add to their lists.
    if (name == "-O")
        o.output = value;
    else if (name == "--home")
        o.home = value;
    else if (name == "--description")
        o.description = value;
    else if (name == "--map")
        o.mapFile = value;
    else if (name == "--landable")
        addList(value, o.landable);
    else if (name == "--timezone") {
        if (!parseTimezone(value, o.header.timezoneMinutes))
            return "--timezone " + value + ": give hours and minutes, e.g. 1:00 or -5:30, or U";
    } else if (name == "--magvar") {
        if (!parseVariation(value, o.header.variationTenths))
            return "--magvar " + value + ": give degrees east between -40 and 40, or U";
    } else if (name == "--radius") {
        char* end = nullptr;
        const double km = std::strtod(value.c_str(), &end);
        // *end refuses trailing text, and !(km > 0) refuses zero, negative values and NaN.
        if (value.empty() || *end != '\0' || !(km > 0))
            return "--radius " + value + ": give km above 0";
        o.selection.radiusKm = km;
    } else if (name == "--styles") {
        if (!parseStyles(value, o.selection.styles))
            return "--styles " + value +
                   ": give \"landing\" or style numbers 0 to 21 such as 2,4,5";
    } else if (name == "--max") {
        const auto n = wholeNumber(value);
        if (!n || *n < 1 || *n > 900) return "--max " + value + ": give a count from 1 to 900";
        o.selection.maxPoints = static_cast<int>(*n);
    } else if (name == "--site") {
        // Only the exact texts "1" and "2" are accepted, so "01" or " 2" are refused.
        if (value != "1" && value != "2") return "--site " + value + ": give 1 or 2";
        o.site = value == "1" ? 1 : 2;
    } else {
        // Reached only for a name that takesValue lists but this chain does not handle, so both
        // lists must name the same options.
        return "unknown option " + name;
    }
    return "";
}

bool takesValue(const std::string& arg) {
    // Every option listed here takes a value. parseOptions uses this list to refuse unknown names
    // before consuming a value, so a new option belongs here and in takeOption.
    static const char* const kOptions[] = {"-O",         "--home",     "--description", "--map",
                                           "--landable", "--timezone", "--magvar",      "--radius",
                                           "--styles",   "--max",      "--site"};
    for (const char* o : kOptions)
        if (arg == o) return true;
    return false;
}

}  // namespace

ParsedOptions parseOptions(int argc, char** argv) {
    ParsedOptions p;
    // Help is searched across all arguments first, so "wptconv x --bad -h" prints the usage rather
    // than an error; a value position such as "-O -h" also counts as help.
    for (int i = 1; i < argc; ++i)
        if (isHelp(argv[i])) return p.help = true, p;
    Options& o = p.options;
    for (int i = 1; i < argc && p.error.empty(); ++i) {
        const std::string arg = argv[i];
        // A lone "-" is not an option and is taken as a file name.
        if (arg.size() > 1 && arg[0] == '-') {
            if (!takesValue(arg))
                p.error = "unknown option " + arg;
            else if (i + 1 >= argc)
                p.error = arg + " needs a value";
            else
                p.error = takeOption(o, arg, argv[++i]);
        } else if (o.input.empty()) {
            o.input = arg;
        } else {
            p.error = "one input file only: " + arg;
        }
    }
    // Input and output are required only when every argument was understood, so the first error
    // found is the one reported.
    if (!p.error.empty()) return p;
    if (o.input.empty())
        p.error = "no input file: name a CUP, GPX or NDB file";
    else if (o.output.empty())
        p.error = "no output file: name it with -O (.ndb, .cup or .gpx)";
    return p;
}

const char* usageText() {
    return "Usage: wptconv <input file> -O <output file> [options]\n"
           "\n"
           "Turnpoints from a CUP or GPX file into an NDB file for the VK40, or the points\n"
           "of an NDB file (the instrument's UpdateNN.NDB) into a CUP or GPX file. The\n"
           "output file's extension chooses what is written: .ndb, .cup or .gpx.\n"
           "\n"
           "Required arguments:\n"
           "  <input file>          a CUP, GPX or NDB file\n"
           "  -O <output file>      the file to write; it appears only when complete\n"
           "\n"
           "NDB output:\n"
           "  --home <point>        the site's home point, a landing place of the input\n"
           "                        named by its CUP code or its name (required)\n"
           "  --description <text>  the header's description (default: the input's name)\n"
           "  --timezone <h:mm>     the time zone, e.g. 1:00 or -5:30 (default U, unknown)\n"
           "  --magvar <degrees>    magnetic variation, east positive (default U, unknown)\n"
           "  --radius <km>         only the points within this distance of home\n"
           "  --styles <list>       only the points of these CUP styles: \"landing\"\n"
           "                        (2 to 5, the landing places) or numbers, e.g. 1,2,4,5\n"
           "  --max <count>         at most this many points, nearest home first\n"
           "  --site <1|2>          the site the database must fit (default 2)\n"
           "  --map <file>          append the map data of a converter's output file\n"
           "                        (tnpconv or openairconv -O); points and map data\n"
           "                        must fit the site together\n"
           "  --landable <list>     take these points as landing places too: codes or\n"
           "                        names separated by commas (for files that do not\n"
           "                        mark them)\n"
           "  --help, -h            print this text on standard output and exit\n"
           "\n"
           "Return codes:\n"
           "  0 - The output file was written.\n"
           "  2 - Serious error (home point, room in the site, a point the database\n"
           "      cannot hold): nothing written.\n"
           "  3 - A file that cannot be read or written, or a wrong command line:\n"
           "      nothing written.\n";
}

}  // namespace waypoints
