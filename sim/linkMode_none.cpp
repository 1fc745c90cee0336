/*
 * Gives the command line of a build without the PC link. --link is still taken, so makePeer() can
 * refuse it with an error rather than it being an unknown option; there are no other options,
 * usage lines or files.
 */
#include <stdexcept>
#include <string>

#include "linkMode.h"

struct LinkModeArgs::Options {};

LinkModeArgs::LinkModeArgs() = default;

LinkModeArgs::~LinkModeArgs() = default;

const char* LinkModeArgs::synopsis() {
    return "";
}

const char* LinkModeArgs::usage() {
    return "";
}

bool LinkModeArgs::parse(int, char** argv, int& i) {
    if (std::string(argv[i]) == "--link") return linkWanted = true;
    return false;
}

std::vector<SimFile> LinkModeArgs::files() const {
    return {};
}

std::unique_ptr<SimPeer> LinkModeArgs::makePeer(std::uint32_t) {
    throw std::runtime_error("this build has no PC link (--link)");
}
