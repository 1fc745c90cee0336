#include "linkMode.h"

#include <string>

#include "linkOptions.h"
#include "linkSimPeer.h"

struct LinkModeArgs::Options {
    LinkPeer::Options link;
};

LinkModeArgs::LinkModeArgs() : options(std::make_unique<Options>()) {}

LinkModeArgs::~LinkModeArgs() = default;

const char* LinkModeArgs::synopsis() {
    return "       vk40sim (--pty FILE | --com N) --link [--seconds N] [--software-rate R]\n"
           "               [link options] [--trace] [line options]\n";
}

const char* LinkModeArgs::usage() {
    return kLinkOptionsUsage;
}

bool LinkModeArgs::parse(int argc, char** argv, int& i) {
    if (std::string(argv[i]) == "--link") return linkWanted = true;
    return parseLinkOption(argc, argv, i, options->link);
}

std::unique_ptr<SimPeer> LinkModeArgs::makePeer(std::uint32_t nmeaRate) {
    options->link.nmeaRate = nmeaRate;
    return std::make_unique<LinkSimPeer>(options->link);
}
