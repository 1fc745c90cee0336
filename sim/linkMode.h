// vk40sim's link side as the program's command line sees it: where this build has the
// PC link, linkMode.cpp; elsewhere (a build without the IGC digest) linkMode_none.cpp,
// which refuses --link.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "simFiles.h"
#include "simPeer.h"

class LinkModeArgs {
  public:
    LinkModeArgs();
    ~LinkModeArgs();
    LinkModeArgs(const LinkModeArgs&) = delete;
    LinkModeArgs& operator=(const LinkModeArgs&) = delete;

    // The usage text's line for link mode, and its lines of the link side's options
    // (both "" where the build has no link side).
    static const char* synopsis();
    static const char* usage();
    // Reads --link or an option of the link side at argv[i] (and its value, moving i past
    // it). False when argv[i] is none of them, or its value is missing or bad.
    bool parse(int argc, char** argv, int& i);
    // --link was given.
    bool wanted() const { return linkWanted; }
    // The files the link side's options name, to be read or written.
    std::vector<SimFile> files() const;
    // The link peer the options ask for, its NMEA port at `nmeaRate`. Throws
    // std::runtime_error when a file it is to send cannot be used, or the build has no
    // PC link.
    std::unique_ptr<SimPeer> makePeer(std::uint32_t nmeaRate);

  private:
    struct Options;
    std::unique_ptr<Options> options;
    bool linkWanted = false;
};
