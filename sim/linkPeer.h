// The instrument as the link program meets it: its NMEA port, which answers the
// greeting and goes into link mode on the start sentence, and its PC-link firmware,
// built from the same link code as the PC's side.
//
// Outside link mode the port runs at the NMEA rate (4800 or 19200 bit/s). The greeting
// "$PRVO,Hello,Are You There*02" gets "$PRVO,Hello There*1B" and CR LF; the start
// sentence "$PRVO,PCLink,Start*68" switches the port to 19200 bit/s and starts the link
// (or, the first time, waits for the PC to start it if the options say so). Sentences are
// found anywhere in the byte stream: the PC sends them without a line end, among other
// bytes. They are heard in link mode too, as far as the rate lets them through.
//
// In link mode the instrument sends its version record and one diagnostic text on
// channel 0, on channel 1 offers and asks for flight logs (SimFlightLog), and on channel
// 2 does what its options ask, in this order: ask for one file of the list the PC offers
// (upload), send the database of an NDB file (download). When all that is done it stops
// the link if asked to. A database received in full is kept and written where the
// options say.
//
// The first start of the link begins the session; later starts never begin it again
// (the transfers finished are not made again). A PC that comes back after the line failed
// (it stopped the link, sent the start sentence and waits for the instrument's start)
// finds the link resumed where it was, frames and transfers included. A PC that starts
// the link itself starts it afresh (both sides count their frames anew): a transfer under
// way, which may have lost a message with the frames dropped, is given up (the PC is
// told: a database reset, a flight log ABORT) and made again. The instrument goes back to NMEA
// mode when the PC stops the link, when it stops the link itself, when the link does not
// come up within 20 seconds, and after 20 seconds without a good frame while it has
// nothing of its own under way (a PC that only listens sends nothing while the
// instrument's frames fail to get through).
//
// Everything runs from timeSlice(), on the port and clock given: a MemoryLine end and a
// manual clock in tests, LinkSimPeer's queues and the real time in vk40sim.
#pragma once

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>

#include "IntervalTimer.h"
#include "PCLport.h"
#include "clock.h"
#include "dbxfer.h"
#include "pcldiag.h"
#include "pclmulti.h"
#include "simDatabase.h"
#include "simFlightLog.h"

class LinkPeer {
  public:
    struct Options {
        std::uint32_t nmeaRate = 19200;  // 4800 or 19200
        bool startsLink = true;          // false: only acknowledge the PC's start, always
        std::uint8_t majorVersion = 2;
        std::uint8_t minorVersion = 47;
        std::uint8_t experimentalRelease = 0;
        std::int16_t serialNumber = 1234;
        std::uint32_t sensorSerial = 5678;
        bool german = false;
        std::string diagnosticText = "VK40 simulator: PC link up";
        int requestFile = -1;    // ask for this file of the offered list; -1: none
        std::string sendNdb;     // send the database of this NDB file to the PC; "": none
        bool stopLink = false;   // stop the link when the transfers above are done
        int firstSequence = -1;  // number the first frame after a start so; -1: 21
        std::uint32_t silentAfterFrames = 0;  // fall silent once this many frames were sent
        std::uint32_t silentSeconds = 0;      // ... for this long, hearing nothing (0: never)
        std::string saveNdb;                  // write each database received here as NDB text
        std::string saveImage;                // ... and here as a binary image
        SimFlightLog::Options flightLog;      // channel 1, alongside the database transfers
    };

    static constexpr std::uint32_t kLinkRate = 19200;
    // Back to NMEA mode after this long without a good frame, or without the link
    // coming up.
    static constexpr std::uint32_t kSilenceMs = 20000;
    // After the last transfer, time for the last acknowledgements before the stop.
    static constexpr std::uint32_t kStopDelayMs = 500;

    // Throws std::runtime_error when the NDB file or the flight log to send cannot be used.
    LinkPeer(PCLport& port, platform::Clock& clock, const Options& options);
    LinkPeer(const LinkPeer&) = delete;
    LinkPeer& operator=(const LinkPeer&) = delete;

    void timeSlice();

    bool inLinkMode() const { return linkMode; }
    std::uint32_t lineRate() const { return rate; }
    PCLink& link() { return mux.link(); }
    DBxfer& transfer() { return xfer; }
    SimDatabase& database() { return db; }
    SimFlightLog& flightLog() { return logs; }
    // Transfers ended (both fins exchanged), and the last one's completion.
    int transfersDone() const { return completed; }
    const DBxferFinInfoT& lastCompletion() const { return lastFin; }
    // What happened since the last call, one line each.
    std::string takeEvents();

  private:
    // The port as the link reads it: every byte taken also goes to the sentence scanner.
    class TapPort : public PCLport {
      public:
        TapPort(PCLport& port, LinkPeer& peer) : port(port), peer(peer) {}
        bool open(std::int32_t i, std::uint32_t baud) override { return port.open(i, baud); }
        bool isOpen() override { return port.isOpen(); }
        void printStatus() override { port.printStatus(); }
        void printLineErrors() override { port.printLineErrors(); }
        bool sendByte(std::uint8_t byte) override { return port.sendByte(byte); }
        bool send(const std::uint8_t* b, std::uint32_t n) override { return port.send(b, n); }
        void purgeReceive() override { port.purgeReceive(); }
        void purgeTransmit() override { port.purgeTransmit(); }
        bool getByte(std::uint8_t& byte) override;
        std::uint32_t read(std::uint8_t* buffer, std::uint32_t count) override;
        void close() override { port.close(); }

      private:
        PCLport& port;
        LinkPeer& peer;
    };

    void nmeaByte(std::uint8_t c);
    void sentence(const std::string& body);
    void enterLinkMode();
    void startLink();
    void leaveLinkMode(const char* why);
    void newSession();
    void resumeSession();
    bool fallsSilent();
    void linkSlice();
    void transferDone();
    void nextTransfer();
    bool allSent();
    void event(const std::string& text);
    void setRate(std::uint32_t baud);

    PCLport& port;
    TapPort tap;
    Options opt;
    std::uint32_t rate;
    bool linkMode = false;
    std::string nmeaText;

    PCLmultiplexer mux;
    SimFlightLog logs;
    std::optional<DiagnosticChannel> diag;
    SimDatabase db;
    std::ostringstream xferMessages;
    DBxfer xfer;
    IntervalTimer modeTimer;  // link mode without a link
    IntervalTimer stopTimer;
    IntervalTimer silenceTimer;
    bool silent = false;
    bool silenceDone = false;
    bool linkWasUp = false;
    bool everStarted = false;
    bool restartWanted = false;
    std::uint32_t peerStartsSeen = 0;
    bool textSent = false;
    bool haveList = false;
    bool requested = false;
    bool offered = false;
    bool stopping = false;
    // A one-byte message the PC must have before a transfer broken off by a restart is
    // made again: written once the link is up, owed until its frame is acknowledged, and
    // written again should a restart drop it.
    struct Notice {
        std::uint8_t channel;
        std::uint8_t type;
        bool owed = false;
        bool written = false;
    };
    void deliver(Notice& notice);
    Notice dbReset{2, kDbReset};
    Notice logAbort{1, DataLogTransfer::ABORT};
    int completed = 0;
    DBxferFinInfoT lastFin{};
    std::string events;
};
