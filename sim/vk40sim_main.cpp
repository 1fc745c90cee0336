// vk40sim: plays the VK40 on a serial line, for trying flash32 and the link program
// without an instrument: its monitor (the default) or, with --link, its NMEA port and PC
// link. The options are in the usage text: its general part here, the rest beside their
// parsers (monitorOptions.cpp, lineEmulation.cpp, linkOptions.cpp, flightLogOptions.cpp).
//
// Every file named on the command line is checked before anything starts (simFiles.h),
// and every file written appears whole or not at all. The --pty port file is removed
// again at the end, so that a script waiting for it never finds a stale one.
//
// Exit code 0 when the time is up or a signal stopped the run, and for --help; 2 for a
// bad command line, a file that cannot be used, or a line that cannot open.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "farEnd.h"
#include "lineEmulation.h"
#include "linkMode.h"
#include "monitorOptions.h"
#include "monitorPeer.h"
#include "peerRun.h"
#include "simFiles.h"

namespace {

const char* const kSynopsis =
    "usage: vk40sim (--pty FILE | --com N) [--seconds N] [--software-rate R]\n"
    "               [monitor options] [--trace] [line options]\n";

const char* const kGeneralOptions =
    "       vk40sim -h | --help\n"
    "    --pty FILE           make a pseudo-terminal (POSIX) and write the device\n"
    "                         path of the PC's end into FILE; point VK40_COM<n> at it\n"
    "    --com N              use COM port N instead (a null-modem cable to the PC)\n"
    "    --seconds N          end after N seconds (default: run until stopped)\n"
    "    --software-rate R    the running software's NMEA rate, 4800 or 19200\n"
    "                         (default)\n"
    "    --link               play the NMEA port and the PC link, not the monitor\n"
    "    --trace              what the instrument does (the commands the monitor\n"
    "                         executes, the link's events), on standard error\n"
    "    -h, --help           this text\n";

void printUsage(std::FILE* to) {
    std::fprintf(to, "%s%s%s%s  the line between PC and instrument:\n%s%s", kSynopsis,
                 LinkModeArgs::synopsis(), kGeneralOptions, kMonitorOptionsUsage,
                 kLineEmulationUsage, LinkModeArgs::usage());
}

int usageError() {
    printUsage(stderr);
    return 2;
}

struct Settings {
    MonitorPeer::Options monitor;
    LineEmulationOptions line;
    std::string flashFile;
    std::string ptyFile;
    int com = 0;
    unsigned seconds = 0;
    bool trace = false;
};

enum class Parsed { kRun, kHelp, kBad };

Parsed parse(int argc, char** argv, Settings& s, LinkModeArgs& link) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        try {
            if (takeLineOption(argc, argv, i, s.line)) continue;
        } catch (const std::invalid_argument& e) {
            std::fprintf(stderr, "vk40sim: %s\n", e.what());
            return Parsed::kBad;
        }
        if (a == "--help" || a == "-h") return Parsed::kHelp;
        if (a == "--pty" && hasValue) {
            s.ptyFile = argv[++i];
        } else if (a == "--com" && hasValue) {
            s.com = std::atoi(argv[++i]);
        } else if (a == "--seconds" && hasValue) {
            s.seconds = static_cast<unsigned>(std::atoi(argv[++i]));
        } else if (a == "--software-rate" && hasValue) {
            s.monitor.softwareRate = std::atol(argv[++i]);
        } else if (a == "--flash-out" && hasValue) {
            s.flashFile = argv[++i];
        } else if (a == "--trace") {
            s.trace = true;
        } else if (!parseMonitorOption(argc, argv, i, s.monitor) && !link.parse(argc, argv, i)) {
            std::fprintf(stderr, "vk40sim: unknown option or bad value: %s\n", a.c_str());
            return Parsed::kBad;
        }
    }
    if (s.ptyFile.empty() == (s.com == 0) || s.com < 0 || s.com > 13) {
        std::fprintf(stderr, "vk40sim: give either --pty FILE or --com N (1 to 13)\n");
        return Parsed::kBad;
    }
    return Parsed::kRun;
}

// The --pty file with the device path, there while the instrument is.
class PortFile {
  public:
    PortFile(std::string path, const std::string& device)
        : path(std::move(path)), text(device + "\n") {
        if (!this->path.empty()) writeSimFile("port", this->path, text);
    }
    // Only the file as written here: another run may have taken the name meanwhile.
    ~PortFile() {
        if (path.empty()) return;
        std::ifstream in(path, std::ios::binary);
        const std::string now{std::istreambuf_iterator<char>(in), {}};
        in.close();
        if (now == text) std::remove(path.c_str());
    }
    PortFile(const PortFile&) = delete;
    PortFile& operator=(const PortFile&) = delete;

  private:
    std::string path;
    std::string text;
};

int run(const Settings& s, LinkModeArgs& link) {
    const volatile std::sig_atomic_t* stop = stopOnSignal();
    std::vector<SimFile> files = link.files();
    files.push_back({"port", s.ptyFile, true, ""});
    if (!link.wanted()) files.push_back({"flash", s.flashFile, true, ""});
    checkSimFiles(files);

    // The peer reads its files before the line opens or the port file is written.
    std::unique_ptr<SimPeer> peer;
    MonitorPeer* monitor = nullptr;
    if (link.wanted()) {
        peer = link.makePeer(static_cast<std::uint32_t>(s.monitor.softwareRate));
    } else {
        auto m = std::make_unique<MonitorPeer>(s.monitor);
        monitor = m.get();
        peer = std::move(m);
    }
    auto line = s.ptyFile.empty() ? openComFarEnd(s.com - 1) : openPtyFarEnd();
    const PortFile portFile(s.ptyFile, line->name());
    std::fprintf(stderr, "vk40sim: instrument on %s\n", line->name().c_str());
    if (s.line.active())
        line = std::make_unique<LineEmulation>(std::move(line), s.line, platform::systemClock(),
                                               s.trace ? stderr : nullptr);
    runPeer(*peer, *line, s.seconds, s.trace ? stderr : nullptr, stop);
    if (monitor && !s.flashFile.empty()) saveFlash(*monitor, s.flashFile);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    LinkModeArgs link;
    switch (parse(argc, argv, settings, link)) {
        case Parsed::kHelp:
            printUsage(stdout);
            return 0;
        case Parsed::kBad:
            return usageError();
        case Parsed::kRun:
            break;
    }
    try {
        return run(settings, link);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vk40sim: %s\n", e.what());
        return 2;
    }
}
