// The PC's side of one connection to the instrument: finding the port it is on, waking
// its link mode, and holding the link while the channel services run.
//
// Outside link mode the instrument's port is an NMEA port at 4800 or 19200 bit/s. The
// search tries COM1 to COM8 at both rates with the greeting
//   "$$$PRVO,Hello,Are You There*02123456789abcdef01" and a zero byte
// and takes the port whose answer holds "Hello There". The start sentence
//   "$$$$$PRVO,PCLink,Start*680123456789abcdef01" and a zero byte
// goes out at that NMEA rate, at least 4 s apart, until the link (always at 19200 bit/s)
// comes up. With the port named instead of searched, the rate is unknown: the start
// sentence goes out at 19200 and at 4800 bit/s in turn.
//
// States and their texts: 0 "Searching", 1 "Trying to Connect", 2 "Link is Active",
// 3 "Link is Disconnected" (the end: the instrument stopped the link, or the user asked to
// stop). 20 s without a good frame from the instrument take an active link back to
// "Trying to Connect". An instrument that has started the link itself before is left to
// start it again (it resumes what was under way); for one that only ever answered the
// PC's start, the PC starts the link afresh as at the first start. The search tells
// each port and rate it tries, one line each
// ("Searching COM3 at 4800 bit/s: no answer"). A stop sends the link's stop frame (when
// up) and the trailer "0123456789abcdef" with a zero byte, so that an instrument still
// listening for a sentence is not left waiting in the middle of one.
//
// The port, the multiplexer and the channel services belong to the caller. Failures that
// end the program throw HostLinkError with its text; messages go to the given stream.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>

#include "PCLport.h"
#include "clock.h"
#include "pclmulti.h"

// A failure that ends the link program: "No available COM ports located in this
// computer", "Can't open COM port specified ...".
class HostLinkError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The two hexadecimal digits of an NMEA 0183 checksum: the XOR of the characters between
// the "$" and the "*" (`body`), upper case.
std::string nmeaChecksum(std::string_view body);

class HostLink {
  public:
    enum StateT : std::uint8_t {
        kSearching = 0,
        kTryingToConnect = 1,
        kLinkActive = 2,
        kLinkDisconnected = 3,
    };
    // Never a state: what was last shown at the start, so that "Searching" is reported.
    static constexpr std::uint8_t kInvalidState = 4;

    static constexpr std::int32_t kSearchPorts = 8;
    static constexpr std::array<std::uint32_t, 2> kNmeaRates{4800, 19200};
    static constexpr std::uint32_t kLinkRate = 19200;
    // The greeting's answer is read byte by byte, each allowed this long.
    static constexpr std::uint32_t kReplyByteMs = 750;
    static constexpr std::uint32_t kReplyMax = 100;
    static constexpr std::int64_t kStartSentenceGapSeconds = 4;
    // The program's loop wakes at least this often while it waits for input.
    static constexpr std::uint32_t kMaxIdleWaitMs = 1000;

    // The wake-up texts, byte for byte, each with its final zero byte.
    static const std::string& greeting();       // 48 bytes
    static const std::string& startSentence();  // 44 bytes
    static const std::string& stopTrailer();    // 17 bytes
    static const char* stateText(std::uint8_t state);

    // `portIndex` -1 searches; 0..7 (or any index the port can open) names the port.
    // `channelServices` gives the channel services their turn while the link is active
    // (the link program: flight log transfer, diagnostics, database transfer, in this
    // order). Starts the link on the port, which opens only once the instrument is found.
    HostLink(PCLhostPort& port, PCLmultiplexer& mux, std::function<void()> channelServices,
             std::int32_t portIndex, platform::Clock& clock, std::ostream& out, bool debug = false);
    // Stops the link and closes the port.
    ~HostLink();
    HostLink(const HostLink&) = delete;
    HostLink& operator=(const HostLink&) = delete;

    // One turn of the program's loop; false once the host link has ended. Throws
    // HostLinkError when no port can be opened.
    bool timeSlice(bool stopRequested);
    // The state's text when it changed since the last call (the first call: "Searching"),
    // else null.
    const char* stateChangeText();
    bool linkActive() const { return state == kLinkActive; }
    StateT currentState() const { return static_cast<StateT>(state); }
    // The port in use (-1 while searching) and the NMEA rate the instrument answered at
    // (0 for a named port).
    std::int32_t port() const { return portIndex; }
    std::uint32_t nmeaRate() const { return nmeaBaud; }

    // The port's line was lost (PCLhostPort::lineLost()): the link is down, what waited in
    // the channels is dropped, and the port stays closed until portBack().
    void portLost();
    // The port could be opened again: back to "Trying to Connect", the link started as at
    // the first start and the start sentence due at once.
    void portBack();

    // How long the program's loop may wait for input before its next turn: 0 while the
    // last turns still changed something (a frame came or went, a message was queued or
    // taken), else until the next timer of the link or the next start sentence is due, at
    // most kMaxIdleWaitMs.
    std::uint32_t idleWaitMs() const;

  private:
    bool FindNAV();
    bool greetPort(std::int32_t p);
    void sendStartSentence();
    void sendText(const std::string& text);
    void activeSlice();
    void startAfresh();
    void stop();
    void noteActivity();
    std::uint64_t activityStamp();

    PCLhostPort& portRef;
    PCLmultiplexer& mux;
    std::function<void()> services;
    platform::Clock& clock;
    std::ostream& out;
    bool debug;

    std::int32_t portIndex;
    const bool portNamed;
    std::uint8_t state = kSearching;
    std::uint8_t lastShownState = kInvalidState;
    std::uint32_t nmeaBaud = 0;
    std::int32_t scanIndex = 0;
    bool anyPortOpened = false;
    std::uint32_t searchRounds = 0;  // rounds of all eight ports finished
    std::int64_t lastStartTime = 0;
    std::uint32_t startSentences = 0;

    std::uint64_t lastStamp = 0;
    std::uint32_t quietTurns = 0;
};
