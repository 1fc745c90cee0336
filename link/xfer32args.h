// The command line of xfer32, and its usage text.
//
//   -1 .. -8      use COM1 .. COM8 instead of searching for the instrument
//   -p<device>    use this serial device (a path, or a Windows COM name)
//   -d<letter>    make that drive current (for the NDB and IGC files)
//   -i<path>      load this IGC file as the flight log the PC holds
//   -b<path>      load this binary log file as the flight log the PC holds
//   -z            debug output
//   -? or ?       the usage text (as the first or second character of the first argument
//                 it is shown before anything else is looked at), then a wait for a key
//   --help, -h    the same text without the wait, as the whole of any argument
// Option letters are read in either case; the rest of an argument (a path) as it stands.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

struct Xfer32Options {
    std::int32_t portIndex = -1;  // -1: search
    std::string devicePath;       // -p; "" for none
    std::string logPath;          // -i or -b; "" for none
    bool logBinary = false;
    bool debug = false;
};

// Whether the first argument asks for the usage text before anything else.
bool xfer32AsksHelp(const std::vector<std::string>& args);
// Whether an argument is "--help", "-h" or "-H": the usage text, and nothing else is done.
bool xfer32AsksFullHelp(const std::vector<std::string>& args);

// Reads the command line into `options`, changing the drive on -d. False when the usage
// text is to be shown; a bad argument has then been reported on `out`
// ("XFER32: Unknown Option:  -9  -------").
bool parseXfer32Args(const std::vector<std::string>& args, Xfer32Options& options,
                     std::ostream& out);

// The usage text, one line each, without the closing "Press any key to exit...": the
// program's documented lines first, as they always were, then the options they leave out.
void printXfer32Usage(std::ostream& out);
