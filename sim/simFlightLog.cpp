/*
 * Handles the instrument's flight logs on channel 1. One loggerFilePC buffer holds the log to
 * offer; it is built at construction and rebuilt for each new session. The DataLogTransfer xfer
 * moves a log to or from the PC, and logs received reach Store::LogReceived, which writes the
 * files the options name. While the link is up and nothing is under way, timeSlice offers the log
 * once, then asks once for the PC's log. The offered and requested flags record what has started,
 * and resumeSession clears the flag of a broken direction. Events collect in a string until
 * takeEvents.
 */
#include "simFlightLog.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "flightGenerator.h"
#include "igcdigest.h"
#include "simFiles.h"
#include "strprintf.h"

namespace {

// The lines of an IGC file in memory, each ending in CR LF as the PC's writer ends them,
// to be written whole.
class IgcText : public outputIGC_base {
  public:
    bool open() override { return true; }
    bool close() override { return true; }
    // Each line gets CR LF appended; writeBytes appends raw bytes with nothing added.
    bool writeLine(const char* line) override {
        text += line;
        text += "\r\n";
        return true;
    }
    bool writeBytes(const void* bytes, std::size_t n) override {
        text.append(static_cast<const char*>(bytes), n);
        return true;
    }
    std::string text;
};

// The B records of a log's fixes as they read back.
std::string bRecords(const loggerFile& log) {
    std::string text, line;
    loggerFixReader reader(log);
    while (const loggerBasicFix* f = reader.next()) {
        f->formatBRecord(line);
        text += line + "\r\n";
    }
    return text;
}

std::string binaryLog(const loggerFile& log) {
    // The bytes of the header struct, then the fix storage, then the event storage, in that order.
    std::string bytes(reinterpret_cast<const char*>(&log.header()), sizeof(loggerFile_header));
    bytes.append(reinterpret_cast<const char*>(log.fixStorage()), log.fixesLength());
    bytes.append(reinterpret_cast<const char*>(log.eventStorage()), log.eventsLength());
    return bytes;
}

}  // namespace

// Members initialise in declaration order: the zero-filled buffer, the log over it, the store,
// then xfer, which takes both.
SimFlightLog::SimFlightLog(PCLchannel& channel, const Options& options)
    : opt(options),
      buffer(new std::uint8_t[loggerFile::kLogBufferSize]()),
      logBuffer(new loggerFilePC(buffer.get(), loggerFile::kLogBufferSize)),
      store(*this),
      xfer(channel, *logBuffer, store) {
    xfer.setChunkSize(opt.chunkSize);
    buildOffer();
}

void SimFlightLog::buildOffer() {
    loggerFilePC& log = *logBuffer;
    haveOffer = true;
    if (opt.generateFixes > 0) {
        std::string records;
        for (const std::string& b : generateFlight(log, opt.generateType, opt.generateFixes))
            records += b + "\r\n";
        log.header().serialNumber = 42;
        log.header().startDate = 150723;
        setHeaderText(log.header().pilot, "Sim Pilot");
        setHeaderText(log.header().gliderType, "VK40 Sim");
        setHeaderText(log.header().competitionID, "SIM");
        if (!opt.saveFixes.empty()) writeSimFile("fixes", opt.saveFixes, records);
    } else if (!opt.loadIgc.empty() || !opt.loadBinary.empty()) {
        // With both options set, the IGC file is used; the binary file is read only when loadIgc
        // is empty.
        const bool binary = opt.loadIgc.empty();
        const std::string& path = binary ? opt.loadBinary : opt.loadIgc;
        const char* role = binary ? "binary log" : "IGC";
        checkSimFiles({{role, path, false, "flight log"}});
        // The loader's error is one line that names the file already. Its warnings (a
        // record it skipped) are no reason to refuse the log and stay off the screen.
        std::ostringstream warnings;
        try {
            log.read(path, binary, warnings);
        } catch (const LogFileError& e) {
            // Rethrown with the loader's own one-line text, so the caller sees a runtime_error
            // like the others.
            throw std::runtime_error(e.what());
        }
        if (log.numberOfFixes() == 0)
            throw std::runtime_error(path + " holds no flight log (no fixes)");
        if (!opt.saveFixes.empty()) writeSimFile("fixes", opt.saveFixes, bRecords(log));
    } else {
        // With no source, the log is emptied and nothing is offered or signed.
        log.reset();
        haveOffer = false;
        return;
    }
    sign();
}

// The PC writes its own manufacturer and model into the A record: the instrument signs
// what the PC will write.
void SimFlightLog::sign() {
    loggerFilePC& log = *logBuffer;
    setHeaderText(log.header().manufacturerId, "QRV");
    setHeaderText(log.header().modelName, "RAVO VK-40");
    // The code is zeroed before the digest is taken, then replaced by the digest's bytes.
    for (std::uint8_t& b : log.header().securityCode) b = 0;
    IGC_MD5_digest digest;
    // If writeIGC fails, the built log does not read back, and the offer is refused by throwing.
    if (!log.writeIGC(digest)) throw std::runtime_error("the log to offer does not read");
    std::copy(digest.digest().begin(), digest.digest().end(), log.header().securityCode);
}

void SimFlightLog::newSession() {
    // The flags clear and the offer is rebuilt from its source, so a file is read again and may
    // throw now.
    xfer.reset();
    offered = requested = false;
    if (haveOffer) buildOffer();
}

bool SimFlightLog::resumeSession() {
    const DataLogTransfer::StateT state = xfer.state();
    // Nothing is under way, so there is nothing to redo.
    if (state == DataLogTransfer::IDLE || state == DataLogTransfer::FINISHED) return false;
    // Only the broken direction's flag is cleared, so timeSlice starts that transfer again and a
    // finished one stays done.
    if (xfer.direction() == DataLogTransfer::SENDING)
        offered = false;
    else
        requested = false;
    xfer.reset();
    event("flight log transfer broken off by the link's restart: made again");
    return true;
}

bool SimFlightLog::idle() const {
    return xfer.state() == DataLogTransfer::IDLE && (offered || !haveOffer) &&
           (requested || !opt.requestLog);
}

void SimFlightLog::timeSlice(bool linkUp) {
    // A finished transfer counts whether it succeeded or not. The reset back to IDLE lets the
    // checks below start the next transfer in the same call.
    if (xfer.timeSlice() == DataLogTransfer::FINISHED) {
        ++completed;
        const std::string text = xfer.reportText();
        event(strprintf("flight log transfer finished (%s): %s", xfer.succeeded() ? "ok" : "failed",
                        text.empty() ? "(no report)" : text.c_str()));
        xfer.reset();
    }
    if (!linkUp || xfer.state() != DataLogTransfer::IDLE) return;
    // The offer comes first: while it is wanted and not yet started, the request waits. A refused
    // offerLog leaves offered false, so it is retried on the next slice.
    if (haveOffer && !offered) {
        if (xfer.offerLog()) {
            offered = true;
            const loggerFile_header& h = logBuffer->header();
            event(strprintf("offering its flight log: fix type %u, %u fixes, %u events, %lu bytes",
                            unsigned(h.fixType), unsigned(h.numberOfFixes),
                            unsigned(h.numberOfEvents),
                            static_cast<unsigned long>(h.fixesLength + h.eventsLength)));
        }
        return;
    }
    // A refused requestLog leaves requested false, so it is tried again on the next slice.
    if (opt.requestLog && !requested && xfer.requestLog()) {
        requested = true;
        event("asking the PC for its flight log");
    }
}

bool SimFlightLog::Store::LogReceived(loggerFilePC& log, const std::function<void()>& callback,
                                      std::string& report) {
    const loggerFile_header& h = log.header();
    owner.event(strprintf("flight log received: fix type %u, %u fixes, %u events",
                          unsigned(h.fixType), unsigned(log.numberOfFixes()),
                          unsigned(log.numberOfEvents())));
    // The binary log is written before the IGC file, and if it fails the IGC file is not tried. A
    // failure is reported both as an event and in the report.
    try {
        if (!owner.opt.saveBinary.empty())
            writeSimFile("binary log", owner.opt.saveBinary, binaryLog(log));
        if (!owner.opt.saveIgc.empty()) {
            IgcText igc;
            if (!log.writeIGC(igc, callback)) throw std::runtime_error("the log does not read");
            writeSimFile("IGC", owner.opt.saveIgc, igc.text);
        }
    } catch (const std::exception& e) {
        owner.event(e.what());
        report = "Flight log received, not saved";
        return false;
    }
    report = "Flight log received by the VK40";
    return true;
}

std::string SimFlightLog::takeEvents() {
    std::string e;
    // Swapping leaves events empty, so each line is returned only once.
    e.swap(events);
    return e;
}

void SimFlightLog::event(const std::string& text) {
    events += text;
    events += '\n';
}
