#include "flash32run.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

constexpr int kVersionMajor = 2;
constexpr int kVersionMinor = 37;
constexpr int kPortCount = 8;

const char* const kUsage[] = {
    "VK40LOAD:  Accepts optional command-line arguments as follows:",
    "   -?    display this help text.",
    "   -S    Slow mode.  Use this only after loading fails twice.",
    "   -L    Lethargic (REALLY Slow) mode.  Use this only if -s fails.",
    "   -1    use serial port COM1 (default is auto-detect)",
    "   -n    use serial port COMn, for example -5 for COM5",
    "         WARNING! WARNING! Only supports COM1 - COM8",
    "   -I    ignore Win32 communications errors",
    "   -X    Suppress verification after load (default)",
    "   -V    Perform verification after load",
    "   -D    write debug log (SLOW!)",
    "  XYZ.HEX  name of hex file to load (default is VK40.HEX)",
    "For example, to load file XYZ.HEX using serial port 2, type:",
    "    FLASH32 -2 XYZ.HEX",
};

int pressAnyKey(LoaderConsole& console, int result) {
    console.print("Press any key to exit...");
    console.waitKey();
    console.print("\n");
    return result;
}

int usage(LoaderConsole& console) {
    for (const char* line : kUsage) console.print(std::string(line) + "\n");
    return pressAnyKey(console, 0);
}

// Applies one option; false when it is not one of ours.
bool takeOption(const std::string& arg, LoaderSettings& s) {
    if (arg.size() != 2) return false;
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(arg[1])));
    if (c >= '1' && c <= '8') {
        s.autoSearch = false;
        s.fixedPort = c - '1';
        return true;
    }
    switch (c) {
        case 'S':
            s.loadRate = 19200;
            return true;
        case 'L':
            s.loadRate = 9600;
            return true;
        case 'V':
            s.verify = true;
            return true;
        case 'X':
            s.verify = false;
            return true;
        case 'I':
            s.ignoreErrors = true;
            return true;
        case 'D':
            s.debugLog = true;
            return true;
        case 'Z':
            s.signatureOnly = true;
            return true;
        default:
            return false;
    }
}

}  // namespace

Flash32CommandLine parseFlash32CommandLine(const std::vector<std::string>& args) {
    Flash32CommandLine cmd;
    if (!args.empty() && !args[0].empty() &&
        (args[0][0] == '?' || (args[0].size() > 1 && args[0][1] == '?'))) {
        cmd.action = Flash32CommandLine::kUsage;
        return cmd;
    }
    for (const std::string& arg : args) {
        if (arg.empty() || arg[0] != '-') {
            cmd.settings.imageFile = arg;
        } else if (!takeOption(arg, cmd.settings)) {
            cmd.action = Flash32CommandLine::kUnknownOption;
            cmd.badOption = arg;
            return cmd;
        }
    }
    return cmd;
}

int runFlash32(const std::vector<std::string>& args, Flash32Services& services) {
    LoaderConsole& console = services.serial.console;
    LoaderClock& clock = services.serial.clock;
    const std::uint64_t totalStart = clock.nowMs();
    auto say = [&](const std::string& text) { console.print(text); };

    say(strprintf("VK40LOAD:  Version %d.%d\n", kVersionMajor, kVersionMinor));
    say("VK40LOAD:  Copyright (C) RAVO. All rights reserved.\n");
    const Flash32CommandLine cmd = parseFlash32CommandLine(args);
    if (cmd.action == Flash32CommandLine::kUsage) return usage(console);
    say("VK40LOAD:  For help, start this program by typing:     FLASH32 -?\n");
    if (cmd.action == Flash32CommandLine::kUnknownOption) {
        say("VK40LOAD:  Unknown Option:  " + cmd.badOption + "  -------\n");
        return usage(console);
    }
    const LoaderSettings& settings = cmd.settings;

    std::error_code ec;
    const bool regular = std::filesystem::is_regular_file(settings.imageFile, ec);
    const auto size = regular ? std::filesystem::file_size(settings.imageFile, ec) : 0;
    std::ifstream image;
    if (regular && !ec) image.open(settings.imageFile, std::ios::binary);
    if (!regular || ec || !image) {
        say("VK40LOAD:  Can't open file " + settings.imageFile + "\n");
        return 1;
    }
    const long fileSize = static_cast<long>(size);
    say("VK40LOAD:  Starting VK40 software update using file:  " + settings.imageFile + "\n");
    say(strprintf("VK40LOAD:  File size is %ld,  created %s", fileSize,
                  services.fileCreated(settings.imageFile).c_str()));
    const double l = static_cast<double>(fileSize) * 3.1 * 1.5268317782551672e-6;
    const double estimate = (0.5 + l + (settings.verify ? l : 0.0)) * 38400 / settings.loadRate;
    say(strprintf("VK40LOAD:  Estimated Time To Reload VK40 is %5.1f minutes\n\n", estimate));
    say("VK40LOAD:  Attempting to Connect to the VK40...\n");

    FirmwareLoader loader(settings, console, clock);
    bool loaded = false;
    for (int next = 0;; next = (next + 1) % kPortCount) {
        const int portIndex = settings.autoSearch ? next : settings.fixedPort;
        serial port(services.serial, portIndex, 19200, pcs_NO_PARITY, 8, 2, 0, settings.debugLog);
        if (!port.usable()) {
            if (!settings.autoSearch) {
                say(strprintf("\nVK40LOAD:  Error - Can't open COM%d\n", portIndex + 1));
                return pressAnyKey(console, -1);
            }
            // No port to wake: do not spin while waiting for the next one or Escape.
            clock.sleepMs(10);
        } else {
            if (settings.ignoreErrors) port.IgnoreErrors();
            loader.wake(port, 4800, 19200);
            loader.wake(port, 19200, 19200);
            if (loader.promptCheck(port)) {
                say(strprintf("VK40LOAD:  Connected to the VK40 on COM%d (%s UART)\n",
                              portIndex + 1, "Unknown"));
                loaded = loader.load(port, image, fileSize);
                break;
            }
        }
        if (loader.escapePressed()) break;
    }

    if (loader.escapeSeen()) return -1;
    if (!loaded) return pressAnyKey(console, -1);
    say("\n\n");
    loader.printElapsed("Total processing took", totalStart);
    return 0;
}
