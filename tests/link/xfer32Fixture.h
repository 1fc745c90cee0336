// The link program's test fixture: the program in a scratch directory on the world of
// xfer32World.h, with the texts every test of its screen expects.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "clock.h"
#include "linkPeer.h"
#include "memoryLine.h"
#include "scratchDir.h"
#include "xfer32World.h"
#include "xfer32run.h"

namespace linktest {

inline const char* const kBanner =
    "XFER32: Version 2.10\n"
    "XFER32: Copyright (C) RAVO. All rights reserved.\n";
inline const char* const kStopHint =
    "XFER32: To stop this program, press the 'Esc' key\n"
    "XFER32: For help, start this program by typing:     XFER32 -?\n";
inline const char* const kWarnings =
    "XFER32: ** Warning **  GPS option must be selected with GPS mode 'NMEA' !\n"
    "XFER32: ** Warning **  NMEA baud rate must be set to 4800 or 19200 !\n";

inline int countOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The program in a scratch directory (its current directory while it runs), on the
// world of xfer32World.h.
class Xfer32Test : public ::testing::Test {
  protected:
    // `lineSeed` draws the line's faults.
    explicit Xfer32Test(std::uint64_t lineSeed = 1)
        : home(std::filesystem::current_path()), line(clock, lineSeed) {
        std::filesystem::current_path(dir.path());
    }
    ~Xfer32Test() override { std::filesystem::current_path(home); }

    // The instrument on port `index` (-1: no port at all), played by a LinkPeer.
    void world(std::int32_t index, const LinkPeer::Options& o, bool othersSilent = false) {
        if (index >= 0) peer = std::make_unique<LinkPeer>(line.b(), clock, o);
        ports = std::make_unique<PeerPorts>(
            clock, line.a(),
            [this] {
                if (peer) peer->timeSlice();
            },
            index, othersSilent);
        ports->keyDue = [this] { return console.due(); };
    }
    int run(const std::vector<std::string>& args) {
        if (!ports) world(-1, {});
        Xfer32Env env{*ports, console, clock, out, err};
        return runXfer32(args, env);
    }

    std::filesystem::path home;
    memline::ScratchDir dir{"xfer32-test"};
    platform::ManualClock clock;
    memline::MemoryLine line;
    std::unique_ptr<LinkPeer> peer;
    std::unique_ptr<PeerPorts> ports;
    ScriptedConsole console{clock};
    std::ostringstream out, err;
};

}  // namespace linktest
