/*
 * Turns the xfer32 command line into Xfer32Options and prints its usage text. parseXfer32Args
 * takes arguments left to right, so a later port choice replaces an earlier one: -p clears
 * portIndex, and -1 to -8 clear devicePath. It stops with false at the first bad argument after
 * printing one complaint line, and at -? without one. The -d option changes the current drive
 * during parsing, before later arguments are checked. The two help checks look only at the
 * argument list, so a caller can run them before parsing.
 */
#include "xfer32args.h"

#include <cctype>
#include <ostream>

#include "files.h"
#include "serial.h"

namespace {

constexpr int kPortCount = 8;

// tolower needs a value representable as unsigned char, hence the cast for chars above 0x7F.
char lowerCase(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

void complain(std::ostream& out, const char* what, const std::string& arg) {
    out << "XFER32: " << what << ":  " << arg << "  -------\n";
}

// Applies one "-x" argument; false, with the complaint printed, when it is not one.
bool takeOption(const std::string& arg, Xfer32Options& o, std::ostream& out) {
    const char letter = arg.size() > 1 ? lowerCase(arg[1]) : '\0';
    const std::string rest = arg.size() > 2 ? arg.substr(2) : std::string();
    // Only a bare digit from 1 to 8 names a port, counted from 0: "-3" gives portIndex 2, while
    // "-9" and "-12" end as unknown options.
    if (arg.size() == 2 && letter >= '1' && letter < '1' + kPortCount) {
        o.portIndex = letter - '1';
        o.devicePath.clear();
        return true;
    }
    switch (letter) {
        case 'd':
            // Exactly one letter must follow -d and the drive change must succeed; for example,
            // "-dE" passes 'E'.
            if (rest.size() == 1 && platform::changeDrive(rest[0])) return true;
            complain(out, "Bad drive letter", rest);
            return false;
        case 'i':
        case 'b':
            // An empty path falls through to the unknown-option complaint, as does any text after
            // -z.
            if (rest.empty()) break;
            o.logPath = rest;
            o.logBinary = letter == 'b';
            return true;
        case 'p':
            if (rest.empty()) break;
            o.devicePath = rest;
            o.portIndex = -1;
            return true;
        case 'z':
            if (!rest.empty()) break;
            o.debug = true;
            return true;
        default:
            break;
    }
    complain(out, "Unknown Option", arg);
    return false;
}

}  // namespace

bool xfer32AsksHelp(const std::vector<std::string>& args) {
    if (args.empty()) return false;
    const std::string& first = args[0];
    // The second-character test accepts "-?" and "/?" alike.
    return (!first.empty() && first[0] == '?') || (first.size() > 1 && first[1] == '?');
}

bool xfer32AsksFullHelp(const std::vector<std::string>& args) {
    for (const std::string& arg : args)
        if (arg == "--help" || arg == "-h" || arg == "-H") return true;
    return false;
}

bool parseXfer32Args(const std::vector<std::string>& args, Xfer32Options& options,
                     std::ostream& out) {
    for (const std::string& arg : args) {
        if (arg.empty() || arg[0] != '-') {
            complain(out, "Unknown Command Argument", arg);
            return false;
        }
        // Help asked for anywhere is help, not an unknown option.
        if (arg == "-?") return false;
        if (!takeOption(arg, options, out)) return false;
    }
    return true;
}

void printXfer32Usage(std::ostream& out) {
    out << "XFER32: Accepts optional command-line arguments as follows:\n"
           "   -?    display this help text.\n"
           "   -1    use serial port COM1 (default is auto-detect COM port)\n"
           "   -n    use serial port COMn...\n"
           "   -dE   change to drive E (for NDB and IGC files).\n"
           "For example, to use COM2, type:\n"
           "    XFER32 -2\n"
           "More options:\n"
           "   -1 .. -8    use COM1 .. COM8 instead of searching them all for the VK40\n"
           "   -p<device>  use this serial device, for example -p"
        << platform::serialDeviceExample()
        << "\n"
           "   -iFILE      load this IGC file as the flight log the PC holds, and show its header\n"
           "   -bFILE      the same for a binary log file\n"
           "   -z          debug output: the NDB files found, what other ports answered,\n"
           "               the VK40's diagnostic texts\n"
           "   -h, --help  display this help text and exit\n";
}
