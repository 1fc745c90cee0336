#include "flash32run.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "files.h"

namespace {

constexpr int kVersionMajor = 2;
constexpr int kVersionMinor = 37;
constexpr int kPortCount = 8;

// The original program's usage text, unchanged; printUsage adds the options it leaves out.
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

// Before the program ends on a key: the traffic log of the run is complete now, and must
// not wait for the key to take its name.
int pressAnyKey(SerialServices& serial, int result) {
    serial.closeLog();
    serial.console.print("Press any key to exit...");
    serial.console.waitKey();
    serial.console.print("\n");
    return result;
}

void printUsage(LoaderConsole& console, const std::string& devicePathExample) {
    for (const char* line : kUsage) console.print(std::string(line) + "\n");
    console.print("   -Z    Signature only.  Skip erase, load and verification.\n");
    console.print("   -1 .. -8  use only this one port, COM1 .. COM8\n");
    console.print("   -p<device>  use this serial device, for example -p" + devicePathExample +
                  "\n");
    console.print("   -h    display this help text and exit (also --help)\n");
}

// Applies one option; false when it is not one of ours.
bool takeOption(const std::string& arg, LoaderSettings& s) {
    if (arg.size() > 2 && (arg[1] == 'p' || arg[1] == 'P')) {
        s.autoSearch = false;
        s.devicePath = arg.substr(2);
        return true;
    }
    if (arg.size() != 2) return false;
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(arg[1])));
    if (c >= '1' && c <= '8') {
        s.autoSearch = false;
        s.fixedPort = c - '1';
        s.devicePath.clear();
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
        } else if (arg == "--help" || arg == "-h" || arg == "-H") {
            cmd.action = Flash32CommandLine::kHelp;
            return cmd;
        } else if (!takeOption(arg, cmd.settings)) {
            cmd.action = Flash32CommandLine::kUnknownOption;
            cmd.badOption = arg;
            return cmd;
        }
    }
    return cmd;
}

namespace {

// The instrument search over the ports: the fixed one, or COM1 to COM8 round and round.
class PortSearch {
  public:
    PortSearch(const LoaderSettings& settings, Flash32Services& services, FirmwareLoader& loader)
        : settings(settings), services(services), loader(loader) {}

    // Tries the ports until the monitor answers on one and runs the loading there.
    // Returns the exit code when the run ends here, or kLoaded / kNotLoaded.
    int run(const HexImage& image, long fileSize);

    static constexpr int kLoaded = 0x10000, kNotLoaded = 0x10001, kNoAnswer = 0x10002;

  private:
    std::string label(int portIndex) const {
        if (!settings.devicePath.empty()) return settings.devicePath;
        return services.portLabel ? services.portLabel(portIndex)
                                  : strprintf("COM%d", portIndex + 1);
    }
    // Shows what a try found, once for each port until it changes; ports that do not
    // exist are not worth a line.
    void show(int portIndex, const std::string& outcome) {
        std::string& last = shown[portIndex];
        if (outcome != last && outcome != "no such device")
            services.serial.console.print("VK40LOAD:  " + label(portIndex) + ": " + outcome + "\n");
        last = outcome;
    }
    // Waits a second between rounds in which no port could be opened; Escape ends it.
    void pause() {
        for (int i = 0; i < 10 && !loader.escapePressed(); ++i) services.serial.clock.sleep(100);
    }

    int tryPort(serial& port, int portIndex, const HexImage& image, long fileSize);

    const LoaderSettings& settings;
    Flash32Services& services;
    FirmwareLoader& loader;
    std::string shown[kPortCount];
    bool waitingForPort = false;  // a fixed port's line was lost: it is waited for
};

int PortSearch::run(const HexImage& image, long fileSize) {
    LoaderConsole& console = services.serial.console;
    services.serial.devicePath = settings.devicePath;
    bool anyOpened = false;
    for (int next = 0, rounds = 0;;) {
        const int portIndex = settings.autoSearch ? next : settings.fixedPort;
        serial port(services.serial, portIndex, 19200, pcs_NO_PARITY, 8, 2, 0, settings.debugLog);
        if (!port.usable()) {
            if (!settings.autoSearch && !waitingForPort) {
                console.print("\nVK40LOAD:  Error - Can't open " + label(portIndex) + ": " +
                              port.OpenFailure() + "\n");
                return pressAnyKey(services.serial, -1);
            }
            show(portIndex, port.OpenFailure());
        } else {
            anyOpened = true;
            const int result = tryPort(port, portIndex, image, fileSize);
            if (result != kNoAnswer) return result;
        }
        if (loader.escapePressed()) return kNotLoaded;
        next = (next + 1) % kPortCount;
        if (settings.autoSearch && next != 0) continue;
        // A round is over.
        if (!console.hasKeyboard() && ++rounds == kSearchRoundsWithoutKeyboard) {
            console.print(settings.autoSearch ? "\nVK40LOAD:  No VK40 answered on COM1 - COM8\n"
                                              : "\nVK40LOAD:  No answer from the VK40 on " +
                                                    label(portIndex) + "\n");
            return pressAnyKey(services.serial, -1);
        }
        if (!anyOpened) pause();
        anyOpened = false;
    }
}

// Looks for the monitor on an opened port and loads there when it answers: the exit
// code, kLoaded or kNotLoaded then, else kNoAnswer. A fixed port whose line is lost here
// is said once and then waited for, the search going on round by round until it opens
// and answers again (or Escape).
int PortSearch::tryPort(serial& port, int portIndex, const HexImage& image, long fileSize) {
    LoaderConsole& console = services.serial.console;
    try {
        if (waitingForPort) {
            console.print("VK40LOAD:  " + label(portIndex) + " is back.\n");
            waitingForPort = false;
        }
        if (settings.ignoreErrors) port.IgnoreErrors();
        if (loader.findMonitor(port)) {
            console.print(strprintf("VK40LOAD:  Connected to the VK40 on %s (%s UART)\n",
                                    settings.devicePath.empty()
                                        ? strprintf("COM%d", portIndex + 1).c_str()
                                        : settings.devicePath.c_str(),
                                    "Unknown"));
            return loader.load(port, image, fileSize) ? kLoaded : kNotLoaded;
        }
        show(portIndex, "no answer");
    } catch (const SerialLineLost& e) {
        if (settings.autoSearch) {
            show(portIndex, "the line hung up");
        } else {
            console.print(std::string("VK40LOAD:  ") + e.what() + "\n" +
                          "VK40LOAD:  Waiting for it to come back (press Esc to end)...\n");
            waitingForPort = true;
        }
    }
    return kNoAnswer;
}

// Why the image file gives no image to load, in one line after "VK40LOAD:  "; "" when
// `image` holds it, read and checked whole before anything goes to the instrument.
std::string readImage(const std::string& name, std::istream& file, long fileSize, HexImage& image) {
    if (fileSize == 0) return name + " holds no firmware image (the file is empty)";
    const int first = file.peek();
    if (first != ':' && first != '\r' && first != '\n')
        return name + " holds no firmware image (not an Intel HEX file)";
    try {
        image = HexImage::read(file);
        return "";
    } catch (const HexFileError& e) {
        return "Can't load " + name + ": " + e.what() + "; nothing was sent to the VK40";
    }
}

// Opens the image file; the reason in the system's words when it cannot be read.
std::string openImage(const std::string& name, std::ifstream& file, long& fileSize) {
    std::string reason = platform::unreadableReason(name);
    if (!reason.empty()) return reason;
    file.open(name, std::ios::binary);
    if (!file) return std::strerror(errno);
    file.seekg(0, std::ios::end);
    fileSize = static_cast<long>(file.tellg());
    file.seekg(0);
    return "";
}

}  // namespace

int runFlash32(const std::vector<std::string>& args, Flash32Services& services) {
    LoaderConsole& console = services.serial.console;
    platform::Clock& clock = services.serial.clock;
    const std::uint32_t totalStart = clock.ticks();
    auto say = [&](const std::string& text) { console.print(text); };

    say(strprintf("VK40LOAD:  Version %d.%d\n", kVersionMajor, kVersionMinor));
    say("VK40LOAD:  Copyright (C) RAVO. All rights reserved.\n");
    const Flash32CommandLine cmd = parseFlash32CommandLine(args);
    if (cmd.action == Flash32CommandLine::kHelp) {
        printUsage(console, services.devicePathExample);
        return 0;
    }
    if (cmd.action == Flash32CommandLine::kUsage) {
        printUsage(console, services.devicePathExample);
        return pressAnyKey(services.serial, 0);
    }
    say("VK40LOAD:  For help, start this program by typing:     FLASH32 -?\n");
    if (cmd.action == Flash32CommandLine::kUnknownOption) {
        say("VK40LOAD:  Unknown Option:  " + cmd.badOption + "  -------\n");
        printUsage(console, services.devicePathExample);
        return pressAnyKey(services.serial, 0);
    }
    const LoaderSettings& settings = cmd.settings;

    std::ifstream file;
    long fileSize = 0;
    const std::string reason = openImage(settings.imageFile, file, fileSize);
    if (!reason.empty()) {
        say("VK40LOAD:  Can't open file " + settings.imageFile + ": " + reason + "\n");
        return 1;
    }
    HexImage image;
    if (!settings.signatureOnly) {
        const std::string problem = readImage(settings.imageFile, file, fileSize, image);
        if (!problem.empty()) {
            say("VK40LOAD:  " + problem + "\n");
            return 1;
        }
    }
    say("VK40LOAD:  Starting VK40 software update using file:  " + settings.imageFile + "\n");
    say(strprintf("VK40LOAD:  File size is %ld,  created %s", fileSize,
                  services.fileCreated(settings.imageFile).c_str()));
    const double l = static_cast<double>(fileSize) * 3.1 * 1.5268317782551672e-6;
    const double estimate = (0.5 + l + (settings.verify ? l : 0.0)) * 38400 / settings.loadRate;
    say(strprintf("VK40LOAD:  Estimated Time To Reload VK40 is %5.1f minutes\n\n", estimate));
    say("VK40LOAD:  Attempting to Connect to the VK40...\n");

    FirmwareLoader loader(settings, console, clock);
    const int result = PortSearch(settings, services, loader).run(image, fileSize);
    if (result != PortSearch::kLoaded && result != PortSearch::kNotLoaded) return result;
    services.serial.closeLog();
    if (loader.escapeSeen()) return -1;
    if (result == PortSearch::kNotLoaded) return pressAnyKey(services.serial, -1);
    say("\n\n");
    loader.printElapsed("Total processing took", totalStart);
    return 0;
}
