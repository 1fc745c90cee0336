// vk40sim: plays the VK40 on a serial line, for trying flash32 and the link program
// without an instrument: its monitor (the default) or, with --link, its NMEA port and PC
// link (options in linkOptions.cpp and flightLogOptions.cpp).
//
//   vk40sim [options]
//     --pty FILE          make a pseudo-terminal (POSIX) and write the device path of the
//                         PC's end into FILE; point VK40_COM<n> at it
//     --com N             use COM port N instead (a null-modem cable to the PC's port)
//     --seconds N         end after N seconds (default: run until killed)
//     --software-rate R   the running software's NMEA rate, 4800 or 19200 (default)
//     --link              play the link side instead of the monitor
//     --erase-ms N        how long the flash erase takes (default 400)
//     --no-monitor        never leave the running software
//     --erase-fails       the erase reports an error
//     --no-aok            the end of a load is reported without "AOK"
//     --silent-after-load the end of a load is not reported
//     --stuck-cell A      the flash byte at the hexadecimal address A stays 00 when
//                         erased (a worn cell: programming it fails)
//     --flash-out FILE    on exit, write the flash memory to FILE as raw bytes: byte N
//                         of the file is the one at address 80000 + N (base 80000)
//     --trace             what the instrument does (the commands the monitor executes,
//                         the link's events), on standard error
//   and the options of the line between PC and instrument (lineEmulation.h).
// Exit code 0 when the time is up, 2 for a bad command line or a line that cannot open.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "farEnd.h"
#include "lineEmulation.h"
#include "linkMode.h"
#include "monitorPeer.h"
#include "peerRun.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: vk40sim (--pty FILE | --com N) [--seconds N] [--software-rate R]\n"
                 "               [--erase-ms N] [--no-monitor] [--erase-fails] [--no-aok]\n"
                 "               [--silent-after-load] [--stuck-cell A] [--flash-out FILE]\n"
                 "               [--trace] [line options]\n"
                 "%s"
                 "  --pty FILE: make a pseudo-terminal and write the path of the PC's end to FILE\n"
                 "  --flash-out FILE      on exit, the flash memory as raw bytes from its base\n"
                 "                        address 80000 (byte N of FILE is at 80000 + N)\n"
                 "  --trace: what the instrument does, on standard error\n"
                 "line options:\n%s"
                 "%s",
                 LinkModeArgs::synopsis(), kLineEmulationUsage, LinkModeArgs::usage());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    MonitorPeer::Options options;
    LineEmulationOptions lineOptions;
    std::string flashFile;
    LinkModeArgs link;
    std::string ptyFile;
    int com = 0;
    unsigned seconds = 0;
    bool trace = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        try {
            if (takeLineOption(argc, argv, i, lineOptions)) continue;
        } catch (const std::invalid_argument& e) {
            std::fprintf(stderr, "vk40sim: %s\n", e.what());
            return usage();
        }
        if (a == "--pty" && hasValue) {
            ptyFile = argv[++i];
        } else if (a == "--com" && hasValue) {
            com = std::atoi(argv[++i]);
        } else if (a == "--seconds" && hasValue) {
            seconds = static_cast<unsigned>(std::atoi(argv[++i]));
        } else if (a == "--software-rate" && hasValue) {
            options.softwareRate = std::atol(argv[++i]);
        } else if (a == "--erase-ms" && hasValue) {
            options.eraseMs = static_cast<unsigned>(std::atoi(argv[++i]));
        } else if (a == "--no-monitor") {
            options.answerWake = false;
        } else if (a == "--erase-fails") {
            options.eraseFails = true;
        } else if (a == "--no-aok") {
            options.loadReportsNoAok = true;
        } else if (a == "--silent-after-load") {
            options.silentAfterLoad = true;
        } else if (a == "--stuck-cell" && hasValue) {
            options.stuckCells.push_back(std::strtoul(argv[++i], nullptr, 16));
        } else if (a == "--flash-out" && hasValue) {
            flashFile = argv[++i];
        } else if (a == "--trace") {
            trace = true;
        } else if (link.parse(argc, argv, i)) {
        } else {
            return usage();
        }
    }
    if (ptyFile.empty() == (com == 0) || com < 0 || com > 13) return usage();
    try {
        auto line = ptyFile.empty() ? openComFarEnd(com - 1) : openPtyFarEnd();
        if (!ptyFile.empty()) {
            // Written whole and then renamed, so that a reader never sees half a name.
            const std::string part = ptyFile + ".part";
            std::ofstream(part) << line->name() << "\n";
            if (std::rename(part.c_str(), ptyFile.c_str()) != 0) {
                std::fprintf(stderr, "vk40sim: cannot write %s\n", ptyFile.c_str());
                return 2;
            }
        }
        std::fprintf(stderr, "vk40sim: instrument on %s\n", line->name().c_str());
        if (lineOptions.active())
            line = std::make_unique<LineEmulation>(
                std::move(line), lineOptions, platform::systemClock(), trace ? stderr : nullptr);
        std::unique_ptr<SimPeer> peer;
        MonitorPeer* monitor = nullptr;
        if (link.wanted()) {
            peer = link.makePeer(static_cast<std::uint32_t>(options.softwareRate));
        } else {
            auto m = std::make_unique<MonitorPeer>(options);
            monitor = m.get();
            peer = std::move(m);
        }
        runPeer(*peer, *line, seconds, trace ? stderr : nullptr, stopOnSignal());
        if (monitor && !flashFile.empty() && !saveFlash(*monitor, flashFile)) {
            std::fprintf(stderr, "vk40sim: cannot write %s\n", flashFile.c_str());
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vk40sim: %s\n", e.what());
        return 2;
    }
    return 0;
}
