// The simulated instrument's flight logs on channel 1: the log it offers to the PC, and
// the logs it receives.
//
// The log offered is generated (a fix type and a number of fixes) or loaded from an IGC
// or binary log file, as the link program loads one. The instrument signs it as it does
// when it stores a flight: the digest of the lines writeIGC emits, computed with the
// PC's own manufacturer code and model name, since those are what the PC writes into the
// file. A log received is kept; options write it as an IGC file or a binary log file.
//
// Once the link is up, it offers its log (once), then asks the PC for the PC's log if the
// options say so.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dlxfer.h"
#include "pclbuf.h"

class SimFlightLog {
  public:
    struct Options {
        std::uint8_t generateType = 0;  // fix type of a generated log
        std::size_t generateFixes = 0;  // 0: no generated log
        std::string loadIgc;            // offer the log of this IGC file
        std::string loadBinary;         // ... or of this binary log file
        std::string saveFixes;          // write the B records of the fixes offered, as built
        std::string saveIgc;            // write each log received as this IGC file
        std::string saveBinary;         // ... and as this binary log file
        bool requestLog = false;        // ask the PC for its log
        std::size_t chunkSize = DataLogTransfer::kChunkSize;
    };

    // Builds the log to offer; throws std::runtime_error when a file cannot be loaded or
    // written ("Can't open IGC file x.igc: No such file or directory", "x.igc holds no
    // flight log (no fixes)"). Every file is written whole or not at all.
    SimFlightLog(PCLchannel& channel, const Options& options);
    SimFlightLog(const SimFlightLog&) = delete;
    SimFlightLog& operator=(const SimFlightLog&) = delete;

    // Runs the transfer; starts what the options ask once `linkUp`.
    void timeSlice(bool linkUp);
    // A new link session: what was under way is forgotten, the offer and request are
    // made again.
    void newSession();
    // The link was started again: a transfer under way may have lost a message with the
    // frames dropped at the start, so it is given up, to be made again (true; the caller
    // tells the other side with ABORT before the next timeSlice that may start it); what
    // was finished is not repeated.
    bool resumeSession();
    // Nothing left to do: offer and request done (or none asked), no transfer under way.
    bool idle() const;
    int transfersDone() const { return completed; }
    // What happened since the last call, one line each.
    std::string takeEvents();

    loggerFilePC& log() { return *logBuffer; }

  private:
    class Store : public DLxferABT {
      public:
        explicit Store(SimFlightLog& owner) : owner(owner) {}
        bool CheckRoom(const loggerFile_header&, std::string&) override { return true; }
        bool LogReceived(loggerFilePC& log, const std::function<void()>& callback,
                         std::string& report) override;

      private:
        SimFlightLog& owner;
    };

    void buildOffer();
    void sign();
    void event(const std::string& text);

    Options opt;
    std::unique_ptr<std::uint8_t[]> buffer;
    std::unique_ptr<loggerFilePC> logBuffer;
    Store store;
    DataLogTransfer xfer;
    bool haveOffer = false;
    bool offered = false;
    bool requested = false;
    int completed = 0;
    std::string events;
};
