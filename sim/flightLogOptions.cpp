/*
 * Parses the flight log options into SimFlightLog::Options, one option at a time, and holds their
 * usage lines. Every option but --log-request takes the next argument as its value. File names are
 * stored as given, while the generated type and fix count and the chunk size are checked.
 */
#include "flightLogOptions.h"

#include <cstdlib>
#include <string>

const char* const kFlightLogOptionsUsage =
    "  flight logs (with --link):\n"
    "    --log-generate TYPE:N  offer a generated flight of N fixes; TYPE is\n"
    "                           basic, engineering or compass\n"
    "    --log-igc FILE         offer the log of this IGC file (as xfer32 -i)\n"
    "    --log-binary FILE      offer the log of this binary log file (as xfer32 -b)\n"
    "    --log-fixes FILE       write the B records of the fixes offered to FILE\n"
    "    --log-request          then ask the PC for its flight log\n"
    "    --log-save-igc FILE    write each flight log received to FILE as IGC\n"
    "    --log-save-binary FILE ... and to FILE as a binary log file\n"
    "    --log-chunk N          send the log in chunks of N bytes (1..598, default\n"
    "                           598)\n";

namespace {

// Accepts only a whole decimal text within min..max: "12x" fails because strtol stops before the
// x, and an empty text fails even though strtol gives 0.
bool number(const std::string& text, long min, long max, long& value) {
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && value >= min && value <= max;
}

// Reads TYPE:N, where the type is its index in kTypes: "engineering:500" gives type 1 and 500
// fixes. An unknown type, or N outside 1..65535, fails.
bool generate(const std::string& text, SimFlightLog::Options& o) {
    static const char* const kTypes[] = {"basic", "engineering", "compass"};
    const auto colon = text.find(':');
    long n = 0;
    if (colon == std::string::npos || !number(text.substr(colon + 1), 1, 65535, n)) return false;
    for (std::uint8_t t = 0; t < 3; ++t) {
        if (text.compare(0, colon, kTypes[t]) != 0) continue;
        o.generateType = t;
        o.generateFixes = static_cast<std::size_t>(n);
        return true;
    }
    return false;
}

}  // namespace

bool parseFlightLogOption(int argc, char** argv, int& i, SimFlightLog::Options& o) {
    const std::string a = argv[i];
    // --log-request takes no value; the assignment yields true.
    if (a == "--log-request") return o.requestLog = true;
    // Every other option needs a value. A missing one, or an argument not starting with --log-,
    // returns false and leaves i where it is.
    if (a.compare(0, 6, "--log-") != 0 || i + 1 >= argc) return false;
    const std::string value = argv[i + 1];
    long n = 0;
    bool ok = true;
    if (a == "--log-generate")
        ok = generate(value, o);
    else if (a == "--log-igc")
        o.loadIgc = value;
    else if (a == "--log-binary")
        o.loadBinary = value;
    else if (a == "--log-fixes")
        o.saveFixes = value;
    else if (a == "--log-save-igc")
        o.saveIgc = value;
    else if (a == "--log-save-binary")
        o.saveBinary = value;
    else if (a == "--log-chunk" && (ok = number(value, 1, 598, n)))
        o.chunkSize = static_cast<std::size_t>(n);
    else if (a != "--log-chunk")
        return false;
    // i moves past the value only when it was accepted, so a bad --log-chunk value returns false
    // with i unchanged.
    if (ok) ++i;
    return ok;
}
