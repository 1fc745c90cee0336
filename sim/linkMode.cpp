/*
 * Joins vk40sim's command line to the link peer. parse() takes --link itself and offers any other
 * option first to the link-option reader, then to the flight-log reader; both fill the one
 * LinkPeer::Options kept behind the pointer. files() lists the paths those options named, and
 * makePeer() sets the NMEA rate and builds a LinkSimPeer from what was gathered.
 */
#include "linkMode.h"

#include <string>

#include "flightLogOptions.h"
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
    // Static, so the pointer handed out stays valid after the call; the text is joined once, on
    // first use.
    static const std::string text = std::string(kLinkOptionsUsage) + kFlightLogOptionsUsage;
    return text.c_str();
}

bool LinkModeArgs::parse(int argc, char** argv, int& i) {
    // The assignment yields true, so --link is taken without a value and i is not moved.
    if (std::string(argv[i]) == "--link") return linkWanted = true;
    return parseLinkOption(argc, argv, i, options->link) ||
           parseFlightLogOption(argc, argv, i, options->link.flightLog);
}

std::vector<SimFile> LinkModeArgs::files() const {
    const LinkPeer::Options& o = options->link;
    const SimFlightLog::Options& log = o.flightLog;
    return {
        {"NDB", o.sendNdb, false, "database"},
        {"IGC", log.loadIgc, false, "flight log"},
        {"binary log", log.loadBinary, false, "flight log"},
        {"NDB", o.saveNdb, true, ""},
        {"image", o.saveImage, true, ""},
        {"fixes", log.saveFixes, true, ""},
        {"IGC", log.saveIgc, true, ""},
        {"binary log", log.saveBinary, true, ""},
    };
}

std::unique_ptr<SimPeer> LinkModeArgs::makePeer(std::uint32_t nmeaRate) {
    options->link.nmeaRate = nmeaRate;
    return std::make_unique<LinkSimPeer>(options->link);
}
