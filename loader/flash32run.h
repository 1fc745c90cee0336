// The flash32 program without its main: command line, image file, port search and the
// exit code. The main gives the real console, clock, serial ports and file times.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "loader.h"
#include "serial32.h"

struct Flash32CommandLine {
    // kHelp: "--help" or "-h" (either case), the usage text without waiting for a key.
    enum Action { kLoad, kHelp, kUsage, kUnknownOption };
    Action action = kLoad;
    LoaderSettings settings;
    std::string badOption;
};

// Options and the image file name in any order (see the usage text).
Flash32CommandLine parseFlash32CommandLine(const std::vector<std::string>& args);

struct Flash32Services {
    SerialServices& serial;
    // The file's creation time as ctime() shows it ("Sun Dec 13 01:02:03 2026\n").
    std::function<std::string(const std::string& path)> fileCreated;
    // How messages name a numbered port ("COM2 (/dev/ttyUSB1)"); "COM<n>" when not given.
    std::function<std::string(int port)> portLabel{};
    // The device path the usage text shows with -p ("/dev/ttyUSB0").
    std::string devicePathExample = "/dev/ttyUSB0";
};

// Without a keyboard nobody can press Escape: a port search that finds no instrument
// ends after this many rounds (a fixed port after this many tries).
inline constexpr int kSearchRoundsWithoutKeyboard = 2;

// The whole run; returns the exit code: 0 success or usage text, 1 the image file cannot
// be opened or is not a good image (nothing is sent then), -1 load failed, Escape
// pressed, the fixed port cannot be opened, or no instrument answered. With the debug
// log, the log of the run takes its name when the run ends, before any wait for a key.
int runFlash32(const std::vector<std::string>& args, Flash32Services& services);
