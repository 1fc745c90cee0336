#include "hostlink.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace {

constexpr const char* kStateTexts[] = {
    "Searching",          "Trying to Connect", "Link is Active", "Link is Disconnected",
    "Invalid Link State",
};

constexpr std::string_view kGreetingBody = "PRVO,Hello,Are You There";
constexpr std::string_view kStartBody = "PRVO,PCLink,Start";
constexpr std::string_view kReplyMark = "Hello There";

// Turns without a change before the loop may wait: a transfer can take a step or two of
// its own (a section finished, a fin due) after the turn that brought its message.
constexpr std::uint32_t kSettleTurns = 3;

// The sentence with its checksum, the padding the instrument's receiver expects around
// it, and a zero byte.
std::string wakeText(std::string_view dollars, std::string_view body, std::string_view tail) {
    std::string text;
    text.append(dollars).append(body).append("*").append(nmeaChecksum(body)).append(tail);
    text.push_back('\0');
    return text;
}

// The answer as a line of text: bytes that a terminal would act on are shown as ".".
std::string printable(const std::uint8_t* bytes, std::uint32_t n) {
    std::string text;
    for (std::uint32_t i = 0; i < n; ++i)
        text.push_back(bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '.');
    return text;
}

}  // namespace

std::string nmeaChecksum(std::string_view body) {
    unsigned sum = 0;
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", sum & 0xFF);
    return digits;
}

const std::string& HostLink::greeting() {
    static const std::string text = wakeText("$$$", kGreetingBody, "123456789abcdef01");
    return text;
}

const std::string& HostLink::startSentence() {
    static const std::string text = wakeText("$$$$$", kStartBody, "0123456789abcdef01");
    return text;
}

const std::string& HostLink::stopTrailer() {
    static const std::string text = std::string("0123456789abcdef") + '\0';
    return text;
}

const char* HostLink::stateText(std::uint8_t s) {
    return kStateTexts[std::min<std::uint8_t>(s, kInvalidState)];
}

HostLink::HostLink(PCLhostPort& port, PCLmultiplexer& mux, std::function<void()> channelServices,
                   std::int32_t portIndex, platform::Clock& clock, std::ostream& out, bool debug)
    : portRef(port),
      mux(mux),
      services(std::move(channelServices)),
      clock(clock),
      out(out),
      debug(debug),
      portIndex(portIndex),
      portNamed(portIndex >= 0) {
    mux.link().startLink(portRef);
}

HostLink::~HostLink() {
    mux.link().stopLink();
    portRef.close();
    state = kSearching;
    lastShownState = kInvalidState;
}

bool HostLink::timeSlice(bool stopRequested) {
    if (stopRequested && state != kLinkDisconnected) stop();
    switch (state) {
        case kSearching:
            if (FindNAV()) state = kTryingToConnect;
            break;
        case kTryingToConnect:
            sendStartSentence();
            mux.link().timesSlice();
            if (mux.link().linkState() == LinkUp) {
                out << "VK40 PClink is active on " << portRef.portLabel(portIndex) << ".\n";
                state = kLinkActive;
            }
            break;
        case kLinkActive:
            activeSlice();
            break;
        default:
            return false;
    }
    noteActivity();
    return true;
}

void HostLink::activeSlice() {
    PCLink& link = mux.link();
    if (link.linkState() == LinkDown) {
        // The instrument stopped the link: what is left in the channels goes nowhere.
        mux.clearAll();
        state = kLinkDisconnected;
    } else if (link.receiveSilenceExpired()) {
        link.stopLink();
        state = kTryingToConnect;
        // An instrument that started the link itself before does so again and resumes
        // what was under way, frames included: the PC waits for it. One that only ever
        // answered the PC's start is started again, as at the first start.
        if (link.peerStarts() == 0) startAfresh();
    } else {
        mux.timeSlice();
        if (services) services();
    }
}

// Both sides count their frames afresh, and a message that waited for its frame may be
// lost with the frames dropped: the instrument makes again (or gives up) what was under
// way, so what is left in the channels goes nowhere. The transfers keep their state until
// the instrument says so.
void HostLink::startAfresh() {
    mux.clearAll();
    mux.link().startLink(portRef);
}

void HostLink::portLost() {
    mux.link().stopLink();
    mux.clearAll();
    portRef.close();
    if (state != kSearching) state = kTryingToConnect;
}

void HostLink::portBack() {
    if (state == kLinkDisconnected) return;
    state = portIndex >= 0 ? kTryingToConnect : kSearching;
    lastStartTime = clock.seconds() - kStartSentenceGapSeconds;
    mux.link().startLink(portRef);
}

void HostLink::stop() {
    mux.link().stopLink();
    sendText(stopTrailer());
    portRef.waitForTXcomplete();
    state = kLinkDisconnected;
}

const char* HostLink::stateChangeText() {
    if (state == lastShownState) return nullptr;
    lastShownState = state;
    return stateText(state);
}

bool HostLink::FindNAV() {
    if (portNamed) {
        if (portRef.open(portIndex, kLinkRate)) return true;
        std::string text = "Can't open COM port specified";
        const std::string why = portRef.openFailure();
        if (!why.empty()) text += ": " + why;
        throw HostLinkError(text);
    }
    const std::int32_t p = scanIndex++;
    if (greetPort(p)) return true;
    if (scanIndex < kSearchPorts) return false;
    if (!anyPortOpened) throw HostLinkError("No available COM ports located in this computer");
    // Something is there but did not answer: the search starts over until the user stops it.
    scanIndex = 0;
    ++searchRounds;
    return false;
}

// Greets port p at each NMEA rate; true, with the port left open at that rate, when the
// instrument answers. Each rate tried is one line, so that a search of ports that do not
// answer (up to 100 x 750 ms each) shows what it is doing; a port that cannot be opened is
// named once, in the first round.
bool HostLink::greetPort(std::int32_t p) {
    for (std::uint32_t rate : kNmeaRates) {
        nmeaBaud = rate;
        if (!portRef.open(p, rate)) {
            if (searchRounds == 0 && rate == kNmeaRates[0]) {
                const std::string why = portRef.openFailure();
                out << "Searching "
                    << (why.empty() ? portRef.portLabel(p) + ": cannot be opened" : why) << "\n";
            }
            continue;
        }
        anyPortOpened = true;
        out << "Searching " << portRef.portLabel(p) << " at " << rate << " bit/s: " << std::flush;
        sendText(greeting());
        portRef.waitForTXcomplete();
        std::uint8_t reply[kReplyMax];
        const std::uint32_t n = portRef.read(reply, kReplyMax, kReplyByteMs);
        const std::string_view text(reinterpret_cast<const char*>(reply), n);
        if (text.find(kReplyMark) != std::string_view::npos) {
            portIndex = p;
            out << "the VK40 answered\n";
            out << "Found VK40 connected to " << portRef.portLabel(p) << ".\n";
            return true;
        }
        out << (n > 0 ? "an answer, but not from a VK40\n" : "no answer\n");
        if (debug) {
            if (n > 0)
                out << "HostLink::FindNAV: " << portRef.portLabel(p)
                    << " response: " << printable(reply, n) << "\n";
            else
                out << "HostLink::FindNAV: no response on " << portRef.portLabel(p) << "\n";
        }
        portRef.close();
    }
    nmeaBaud = 0;
    return false;
}

void HostLink::sendStartSentence() {
    const std::int64_t now = clock.seconds();
    if (now - lastStartTime < kStartSentenceGapSeconds) return;
    lastStartTime = now;
    // A named port's instrument may listen at either rate: the sentences take turns.
    const std::uint32_t rate =
        portNamed ? (startSentences % 2 == 0 ? kNmeaRates[1] : kNmeaRates[0]) : nmeaBaud;
    ++startSentences;
    portRef.close();
    if (portRef.open(portIndex, rate)) {
        sendText(startSentence());
        portRef.waitForTXcomplete();
        portRef.close();
    }
    portRef.open(portIndex, kLinkRate);
}

void HostLink::sendText(const std::string& text) {
    portRef.send(reinterpret_cast<const std::uint8_t*>(text.data()),
                 static_cast<std::uint32_t>(text.size()));
}

std::uint32_t HostLink::idleWaitMs() const {
    if (quietTurns < kSettleTurns) return 0;
    const PCLink& link = mux.link();
    switch (state) {
        case kTryingToConnect:
            return std::min(link.msUntilTimer(), kMaxIdleWaitMs);
        case kLinkActive:
            if (link.linkState() != LinkUp) return 0;
            return std::min(link.msUntilTimer(), kMaxIdleWaitMs);
        default:
            // Searching blocks in its reads; at the end there is nothing to wait for.
            return 0;
    }
}

void HostLink::noteActivity() {
    const std::uint64_t stamp = activityStamp();
    if (stamp != lastStamp) {
        lastStamp = stamp;
        quietTurns = 0;
    } else if (quietTurns < kSettleTurns) {
        ++quietTurns;
    }
}

// Changes whenever a frame came or went, a channel buffer was filled or emptied, or the
// state moved.
std::uint64_t HostLink::activityStamp() {
    const PCLinkStatisticsT& s = mux.link().statistics();
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    for (std::uint32_t v : {s.bytesSent, s.bytesReceived, s.framesSent, s.acksReceived,
                            s.retransmissions, s.goodFrames, s.duplicateFrames, s.badFrames})
        mix(v);
    for (std::uint8_t c = 0; c < PCLmultiplexer::kChannelCount; ++c) {
        mix(mux.channel(c).in().size());
        mix(mux.channel(c).out().size());
    }
    mix(state);
    mix(mux.link().linkState());
    return h;
}
