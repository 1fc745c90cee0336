// The PC's side of the link for tests and benchmarks, as the link program runs it once
// the instrument has been found: multiplexer, diagnostics, flight logs and database
// transfer on one port, each turn in the program's order, the file list offered once the
// link is up, and each finished transfer recorded and reset. No search, no start
// sentence, no printing.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "PCLport.h"
#include "clock.h"
#include "dbxfer.h"
#include "dbxferPC.h"
#include "dlxfer.h"
#include "dlxferpc.h"
#include "pcldiag.h"
#include "pclmulti.h"

namespace memline {

class PcHost {
  public:
    // Offers the NDB files of `directory` and writes received databases and flight logs
    // (IGC files) there; the database transfer's messages go to `out`.
    PcHost(platform::Clock& clock, const std::string& directory, std::ostream& out);
    PcHost(const PcHost&) = delete;
    PcHost& operator=(const PcHost&) = delete;

    // Starts the link on `port` (the link program does so before the port is open).
    void start(PCLport& port);
    // One turn of the program's loop.
    void step();

    PCLmultiplexer mux;
    DiagnosticChannel diag;
    std::vector<std::uint8_t> buffer;
    NDBfileList files;
    PC_DBxferFuncs funcs;
    DBxfer xfer;
    // Channel 1: the log received last is the one sent when the instrument asks for one.
    std::vector<std::uint8_t> logStorage;
    loggerFilePC log;
    PC_DLxferFuncs logFuncs;
    DataLogTransfer logs;
    struct LogTransfer {
        bool succeeded;
        std::string report;
    };
    // Every flight log transfer that finished, in order.
    std::vector<LogTransfer> logTransfers;
    bool listSent = false;
    // The instrument's version has been seen (software before 2.04 then gets the 96-byte
    // header for the next upload).
    bool versionSeen = false;
    // The completion of every transfer that reached kDone, in order.
    std::vector<DBxferFinInfoT> completions;
    // The diagnostic texts the instrument sent.
    std::vector<std::string> texts;
};

}  // namespace memline
