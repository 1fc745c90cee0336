// The instrument as the firmware loader meets it: its running software, which leaves for
// the built-in monitor on the wake sentence, and the monitor with its flash memory.
//
// The peer is fed the bytes the PC sends and queues its answers with the time they are
// due, so that a driver can run it in real time over a serial line or in simulated time
// in memory. Line rates are modelled: bytes sent at a rate the other side does not use
// arrive garbled.
//
// Memory: one megabyte of 8086 address space. RAM below 80000; flash from 80000 to
// FFFFF, of which 80000-CFFFF is the software, D0000-EFFFF the navigation databases
// (site 1 from D0000, site 2 from E0000) and F0000-FFFFF the monitor itself (never erased
// or programmed).
//
// The monitor echoes each byte of a command line as it receives it and executes the line
// it received: a command the line changed is echoed and carried out changed, as the
// instrument does.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "simPeer.h"

// The 15 bytes the loaded software looks for at 8000:0100.
inline constexpr char kSimSignatureText[] = "RAVO VK40 FLASH";

class MonitorPeer : public SimPeer {
  public:
    struct Options {
        long softwareRate = 19200;  // the running software's NMEA port
        unsigned ioFFF4 = 0x2A5C;   // the word at I/O FFF4: PRL and PID
        std::array<std::uint8_t, 8> vkArea{0x56, 0x4B, 0x34, 0x30, 0x02, 0x25, 0x00, 0x01};
        unsigned eraseMs = 400;         // how long an erase takes
        bool answerWake = true;         // false: the instrument never enters its monitor
        bool eraseFails = false;        // the erase reports an error
        bool loadReportsNoAok = false;  // the end of a load is reported without "AOK"
        bool silentAfterLoad = false;   // the end of a load is not reported at all
        // Both database sites hold a database at the start (its bytes: see databaseByte);
        // false: the database area is erased.
        bool databases = true;
        // The erase runs on over the database area whatever range it was given, and its
        // note is empty: a monitor whose idea of the memory is not the loader's.
        bool eraseTakesDatabases = false;
        // Flash bytes that an erase leaves at 00 (worn cells): programming them fails.
        std::vector<std::uint32_t> stuckCells;
    };

    // The flash memory as saveFlash() writes it: kFlashBase up to the end of memory.
    static constexpr std::uint32_t kFlashBase = 0x80000;
    // The database area, kDatabaseStart to kDatabaseEnd - 1.
    static constexpr std::uint32_t kDatabaseStart = 0xD0000;
    static constexpr std::uint32_t kDatabaseEnd = 0xF0000;

    // The byte the database area holds at `address` at the start: each site begins with
    // a blank-padded description, as a stored database does; the rest is a pattern that
    // a check of the area can tell from erased flash.
    static std::uint8_t databaseByte(std::uint32_t address);

    // What the running software prints when it finds the signature.
    static constexpr const char* kStartBanner = "VK40 software starting\r\n";

    explicit MonitorPeer(const Options& options);

    // Bytes from the PC arriving at `nowMs`, sent at `pcRate` bit/s (0: not known, taken
    // to match).
    void receive(const char* data, std::size_t n, std::uint64_t nowMs, long pcRate = 0) override;
    // Up to `max` bytes of output due by `nowMs`, removed from the queue, as read by a PC
    // at `pcRate` bit/s (0: not known).
    std::string takeOutput(std::uint64_t nowMs, std::size_t max, long pcRate = 0) override;
    std::size_t outputDue(std::uint64_t nowMs) const;
    // When the next queued byte is due; UINT64_MAX when nothing is queued.
    std::uint64_t nextDueMs() const override;
    // The command lines executed since the last call.
    std::string takeTrace() override;

    long lineRate() const { return rate; }
    bool inMonitor() const { return mode != kRunning; }
    // Times the loaded software was started (by "g") with a good signature.
    int starts() const { return startCount; }
    // The byte at a 20-bit address.
    std::uint8_t memory(std::uint32_t address) const { return mem[address & 0xFFFFF]; }
    bool signatureValid() const;
    // A 32-bit sum over the software area 80000-CFFFF, as the startup text shows it.
    std::uint32_t softwareSum() const;
    // The flash memory, kFlashBase to FFFFF.
    std::string flash() const;
    // Every command line the monitor executed, in order (for tests).
    const std::vector<std::string>& commands() const { return history; }

  private:
    enum Mode { kRunning, kCommand, kEditByte, kLoad, kCompare };
    struct Chunk {
        std::uint64_t due;
        long rate;
        std::string bytes;
    };

    void byte(char c, std::uint64_t now);
    void runningByte(char c, std::uint64_t now);
    void commandLine(const std::string& line, std::uint64_t now);
    void recordLine(const std::string& line, std::uint64_t now);
    void say(const std::string& text, std::uint64_t due);
    void prompt(std::uint64_t due) { say("N>", due); }
    void endRecords(const std::string& report, std::uint64_t now);
    void startSoftware(std::uint64_t now);

    Options opt;
    std::vector<std::uint8_t> mem;
    Mode mode = kRunning;
    long rate;
    std::string line;
    std::deque<Chunk> out;
    std::vector<std::string> history;
    std::size_t traced = 0;
    // Load or compare state.
    std::uint32_t segment = 0x8000;
    std::uint32_t editAddress = 0;
    unsigned long programmed = 0;
    int startCount = 0;
};
