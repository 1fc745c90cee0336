/*
 * Reads the link side's command-line options into LinkPeer::Options. Flags without a value set
 * their field and return at once. Every other option takes argv[i+1] and checks it, with number()
 * against a range, or with version() or silentAfter() for the dotted and colon forms. i moves past
 * the value only when the value reads.
 */
#include "linkOptions.h"

#include <cstdlib>
#include <string>

const char* const kLinkOptionsUsage =
    "  link side (with --link; the NMEA rate is --software-rate):\n"
    "    --version M.N        software version in the version record (default 2.47;\n"
    "                         2.00 to 2.03 send and expect the 96-byte header, no\n"
    "                         map data)\n"
    "    --serial N           instrument serial number (default 1234)\n"
    "    --german             language German in the version record\n"
    "    --text TEXT          the diagnostic text sent once the link is up\n"
    "    --wait-for-start     leave the link start to the PC (default: start it too)\n"
    "    --request N          ask for file N (from 0) of the list the PC offers\n"
    "    --send-ndb FILE      then send the database of this NDB file to the PC\n"
    "    --save-ndb FILE      write each database received to FILE as NDB text\n"
    "    --save-image FILE    ... and to FILE as a binary image (as ptchk32 -f)\n"
    "    --stop-link          stop the link when the transfers above are done\n"
    "    --first-sequence N   number the first frame after a link start N (0..124)\n"
    "    --silent-after N:S   once N frames were sent, hear and send nothing for S seconds\n";

namespace {

// Base 10. The text must be non-empty and read to its end, so "12x" and "" fail, and the result
// must lie in [min, max].
bool number(const char* text, long min, long max, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value >= min && value <= max;
}

// "2.47" splits at the first dot into 2 and 47, and minor must be 0..99. With "2.4.7", "4.7" fails
// number(). Neither field is written unless both parts pass.
bool version(const std::string& text, LinkPeer::Options& o) {
    const auto dot = text.find('.');
    long major = 0, minor = 0;
    if (dot == std::string::npos || !number(text.substr(0, dot).c_str(), 0, 255, major) ||
        !number(text.substr(dot + 1).c_str(), 0, 99, minor))
        return false;
    o.majorVersion = static_cast<std::uint8_t>(major);
    o.minorVersion = static_cast<std::uint8_t>(minor);
    return true;
}

}  // namespace

// "N:S": N frames, S seconds (1..3600).
static bool silentAfter(const std::string& value, LinkPeer::Options& o) {
    const std::size_t colon = value.find(':');
    long frames = 0, seconds = 0;
    if (colon == std::string::npos || !number(value.substr(0, colon).c_str(), 0, 1000000, frames) ||
        !number(value.substr(colon + 1).c_str(), 1, 3600, seconds))
        return false;
    o.silentAfterFrames = static_cast<std::uint32_t>(frames);
    o.silentSeconds = static_cast<std::uint32_t>(seconds);
    return true;
}

bool parseLinkOption(int argc, char** argv, int& i, LinkPeer::Options& o) {
    const std::string a = argv[i];
    if (a == "--german") return o.german = true;
    if (a == "--wait-for-start") {
        o.startsLink = false;
        return true;
    }
    if (a == "--stop-link") return o.stopLink = true;
    // Everything below takes a value. With none left the option is refused, unknown options
    // included.
    if (i + 1 >= argc) return false;
    const char* value = argv[i + 1];
    long n = 0;
    bool ok = true;
    if (a == "--version")
        ok = version(value, o);
    else if (a == "--serial" && (ok = number(value, -32768, 32767, n)))
        o.serialNumber = static_cast<std::int16_t>(n);
    else if (a == "--text")
        o.diagnosticText = value;
    else if (a == "--request" && (ok = number(value, 0, 65535, n)))
        o.requestFile = static_cast<int>(n);
    else if (a == "--send-ndb")
        o.sendNdb = value;
    else if (a == "--save-ndb")
        o.saveNdb = value;
    else if (a == "--save-image")
        o.saveImage = value;
    else if (a == "--first-sequence" && (ok = number(value, 0, 124, n)))
        o.firstSequence = static_cast<int>(n);
    else if (a == "--silent-after")
        ok = silentAfter(value, o);
    else if (a != "--serial" && a != "--request" && a != "--first-sequence")
        return false;
    if (ok) ++i;
    return ok;
}
