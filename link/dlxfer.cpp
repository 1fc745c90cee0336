/*
 * Runs one side of the flight log transfer as a state machine. Each timeSlice takes at most one
 * message and dispatches it through handleMessage, then either drives the closing FIN exchange or
 * lets sendNext send the next DATA chunk. Sending walks the header, fixes and events sections in
 * order, keeping at most one unacknowledged DATA message out at a time. Receiving checks each DATA
 * against the expected section and the bytes remaining, copies it into the log buffer, and once
 * the last byte arrives checks the log and hands it to the store. Failures go through broken,
 * abort and refuse, which set outcome and report; the report then travels in this side's FIN.
 */
#include "dlxfer.h"

#include <algorithm>
#include <cstring>

#include "strprintf.h"

namespace {

// Indexed by MessageT value, so the order must match the enum; handleMessage uses it only after
// checking that type <= FIN.
const char* const kMessageNames[] = {"SEND_REQUEST", "RECEIVE_REQUEST", "ABORT", "ACK", "DATA",
                                     "FIN"};

}  // namespace

DataLogTransfer::DataLogTransfer(PCLchannel& channel, loggerFilePC& log, DLxferABT& store,
                                 std::function<void()> callback)
    : log(&log), channel(&channel), store(&store), callback(std::move(callback)) {}

// Clears only the per-transfer state; outcome, direction and progress survive it, and only reset
// clears them too.
void DataLogTransfer::resetTransfer() {
    transferState = IDLE;
    currentSection = kSectionHeader;
    bytesTransfered = 0;
    lastSendAcked = true;
    finSent = finReceived = false;
    allSent = false;
    report.clear();
}

void DataLogTransfer::reset() {
    resetTransfer();
    outcome = kNone;
    transferDirection = IDLE;
    progressTotal = progressDone = 0;
}

unsigned DataLogTransfer::progress() const {
    if (transferState == FINISHED) return 100;
    if (progressTotal == 0) return 0;
    // With 1121 bytes in all and 561 done, 56100 / 1121 gives 50; the 64-bit product cannot
    // overflow, and min caps the result at 100.
    return static_cast<unsigned>(
        std::min<std::uint64_t>(100, std::uint64_t(progressDone) * 100 / progressTotal));
}

bool DataLogTransfer::okToSend() const {
    // Both the room for a whole message and the acknowledgement of the previous one are needed
    // before any DATA or FIN goes out.
    return channel->out().space() >= kMessageSize && lastSendAcked;
}

DataLogTransfer::StateT DataLogTransfer::timeSlice() {
    // Bytes beyond one message mean two messages ran together: nothing can be trusted.
    const bool overflowed = channel->in().overflowed();
    std::size_t length = 0;
    channel->read(receiveBuffer.data(), kMessageSize, length);
    if (overflowed)
        broken("more than one message arrived at once");
    else if (length > 0)
        handleMessage(length);

    // FINISHED needs both FINs, this side's sent and the other side's received, in either order.
    if (transferState == FINISHING) {
        if (finSent && finReceived)
            transferState = FINISHED;
        else if (!finSent && okToSend())
            sendFin();
    } else if (transferState == SENDING) {
        sendNext();
    }
    return transferState;
}

void DataLogTransfer::handleMessage(std::size_t length) {
    const std::uint8_t type = receiveBuffer[0];
    if (type > FIN) return broken(strprintf("unknown message type %d", type));
    // Only DATA and FIN carry a payload; a malformed request of type 0 or 1 still gets an ABORT
    // answer when no transfer is under way.
    if (type != DATA && type != FIN && length != 1)
        return broken(strprintf("%s message of %zu bytes", kMessageNames[type], length),
                      type <= RECEIVE_REQUEST);
    switch (type) {
        case SEND_REQUEST:
            // A new request during a transfer aborts the one under way.
            if (transferState != IDLE) return broken("SEND_REQUEST during a transfer", true);
            resetTransfer();
            transferState = transferDirection = SENDING;
            if (!sendControl(ACK)) return broken("no room for the acknowledgement");
            // Nothing worth sending: say so instead of sending a header the other side
            // must refuse.
            if (!haveLogToSend()) refuse("No flight log to send !");
            return;
        case RECEIVE_REQUEST:
            if (transferState != IDLE) return broken("RECEIVE_REQUEST during a transfer", true);
            // Any earlier partial log is dropped before receiving starts.
            log->reset();
            resetTransfer();
            transferState = transferDirection = RECEIVING;
            progressTotal = progressDone = 0;
            if (!sendControl(ACK)) return broken("no room for the acknowledgement");
            return;
        case ABORT:
            // An ABORT outside a transfer is ignored and gets no answer.
            if (transferState == IDLE || transferState == FINISHED) return;
            if (transferState == RECEIVING) log->reset();
            // A log already stored here keeps its success even when an ABORT follows.
            if (outcome != kSucceeded) {
                outcome = kFailed;
                report = "Flight log transfer aborted by the other side";
            }
            transferState = FINISHED;
            return;
        case ACK:
            lastSendAcked = true;
            return;
        case DATA:
            // DATA arriving after this side has moved on to FINISHING is dropped rather than
            // treated as broken.
            if (transferState == FINISHING) return;
            // At least 3 bytes are needed: the type, the section and one byte of data.
            if (transferState != RECEIVING || length < 3)
                return broken(strprintf("DATA message of %zu bytes out of turn", length));
            return receiveData(receiveBuffer[1], receiveBuffer.data() + 2, length - 2);
        case FIN:
            return handleFin(length);
    }
}

void DataLogTransfer::handleFin(std::size_t length) {
    // A fin with no transfer under way (one sent again after the end) ends nothing, and
    // answering it would have the other side answer ours, without end.
    if (transferState == IDLE) return;
    // A FIN before this side reached FINISHING means the other side ended early; if data was still
    // moving, the transfer fails.
    if (transferState != FINISHING) {
        const StateT was = transferState;
        if (was == RECEIVING) log->reset();
        resetTransfer();
        lastSendAcked = true;
        transferState = FINISHING;
        if (was == SENDING || was == RECEIVING) {
            outcome = kFailed;
            report = "Flight log transfer ended by the other side";
        }
    } else if (allSent && lastSendAcked && outcome == kNone) {
        outcome = kSucceeded;
    }
    finReceived = true;
    const auto* text = reinterpret_cast<const char*>(receiveBuffer.data() + 1);
    // A FIN of "OK\0" is 4 bytes long: n = 3, the terminator is found at 2, and the report becomes
    // "OK". An empty text keeps this side's own report.
    const std::size_t n = std::min(length - 1, kReportMax);
    const std::size_t used = static_cast<std::size_t>(std::find(text, text + n, '\0') - text);
    if (used > 0) report.assign(text, used);
}

void DataLogTransfer::receiveData(std::uint8_t section, const std::uint8_t* bytes, std::size_t n) {
    if (section != currentSection)
        return broken(
            strprintf("DATA for section %d while section %d was due", section, currentSection));
    if (section == kSectionHeader) return receiveHeader(bytes, n);
    const bool fixes = section == kSectionFixes;
    const std::uint32_t sectionLength = fixes ? log->fixesLength() : log->eventsLength();
    // A chunk larger than what the section still lacks aborts: with 1000 fix bytes and 900 already
    // received, a 200-byte chunk is refused.
    if (n > sectionLength - bytesTransfered)
        return broken(strprintf("DATA of %zu bytes where %lu were missing", n,
                                static_cast<unsigned long>(sectionLength - bytesTransfered)));
    std::uint8_t* dest = (fixes ? log->fixStorage() : log->eventStorage()) + bytesTransfered;
    std::memcpy(dest, bytes, n);
    bytesTransfered += static_cast<std::uint32_t>(n);
    progressDone += static_cast<std::uint32_t>(n);
    // This may move on to the events section or complete the log before the ACK goes out, so the
    // ACK of the last chunk finds this side FINISHING.
    finishSectionsReceived();
    if (!sendControl(ACK)) broken("no room for the acknowledgement");
}

void DataLogTransfer::receiveHeader(const std::uint8_t* bytes, std::size_t n) {
    // The header is taken only as the first DATA of a transfer and only at its exact size.
    if (bytesTransfered != 0 || n != sizeof(loggerFile_header))
        return broken(strprintf("log header of %zu bytes", n));
    std::memcpy(&receivedHeader, bytes, sizeof receivedHeader);
    const loggerFile_header& h = receivedHeader;
    // A header in a format this side cannot read aborts the transfer instead of refusing it.
    if (h.magicNumber != loggerFile_header::kMagicNumber ||
        h.versionNumber != loggerFile_header::kVersionNumber || h.fixType > kCompassFix)
        return abort(
            strprintf("Flight log transfer aborted: not a log header this side reads "
                      "(magic %u, version %u, fix type %u)",
                      unsigned(h.magicNumber), unsigned(h.versionNumber), unsigned(h.fixType)));
    // The sum is taken in 64 bits, so two large lengths cannot wrap around the capacity check.
    const std::uint64_t storage = std::uint64_t(h.fixesLength) + h.eventsLength;
    if (storage > log->capacity())
        return refuse(strprintf("Flight log of %llu bytes does not fit the buffer of %zu bytes !",
                                static_cast<unsigned long long>(storage), log->capacity()));
    std::string refusal;
    if (!store->CheckRoom(h, refusal)) return refuse(refusal);
    currentSection = kSectionFixes;
    bytesTransfered = 0;
    // The header counts as already done: with 1000 fix bytes, no events and a 121-byte header,
    // progress starts at 121 of 1121.
    progressTotal = h.fixesLength + h.eventsLength + sizeof(loggerFile_header);
    progressDone = sizeof(loggerFile_header);
    // The lengths are set here because finishSectionsReceived and receiveData read them back
    // through fixesLength and eventsLength.
    log->setEvents(h.numberOfEvents, h.eventsLength);
    log->setFixes(h.fixType, h.numberOfFixes, h.fixesLength);
    // Empty sections are passed at once: a log with no fixes and no events completes on its header
    // alone.
    finishSectionsReceived();
    if (!sendControl(ACK)) broken("no room for the acknowledgement");
}

// Moves on past complete sections; empty ones are complete at once.
void DataLogTransfer::finishSectionsReceived() {
    if (currentSection == kSectionFixes && bytesTransfered >= log->fixesLength()) {
        currentSection = kSectionEvents;
        bytesTransfered = 0;
    }
    if (currentSection == kSectionEvents && bytesTransfered >= log->eventsLength()) logComplete();
}

void DataLogTransfer::logComplete() {
    loggerFile_header& mine = log->header();
    const loggerFile_header& h = receivedHeader;
    // The buffer keeps its own manufacturer and model name.
    mine.serialNumber = h.serialNumber;
    mine.datum = h.datum;
    mine.startDate = h.startDate;
    std::memcpy(mine.pilot, h.pilot, sizeof mine.pilot);
    std::memcpy(mine.gliderType, h.gliderType, sizeof mine.gliderType);
    std::memcpy(mine.competitionID, h.competitionID, sizeof mine.competitionID);
    mine.initialPressure = h.initialPressure;
    std::memcpy(mine.securityCode, h.securityCode, sizeof mine.securityCode);
    // Back at the header section, so a DATA arriving after completion no longer matches
    // currentSection.
    currentSection = kSectionHeader;
    bytesTransfered = 0;
    transferState = FINISHING;

    // The log is checked before the store sees it; a damaged log is dropped and never stored.
    const std::string problem = log->checkStorage();
    if (!problem.empty()) {
        log->reset();
        outcome = kFailed;
        report = ("Flight log damaged: " + problem).substr(0, kReportMax);
        return;
    }
    std::string text;
    // The store's text, on success or failure, becomes the report sent in the FIN.
    outcome = store->LogReceived(*log, callback, text) ? kSucceeded : kFailed;
    report = text.substr(0, kReportMax);
}

bool DataLogTransfer::haveLogToSend() const {
    const loggerFile_header& h = log->header();
    // offerLog and an incoming SEND_REQUEST both rely on this check before anything is sent.
    return h.magicNumber == loggerFile_header::kMagicNumber &&
           h.versionNumber == loggerFile_header::kVersionNumber && log->checkStorage().empty();
}

// Finished and empty sections are passed in the same turn: the acknowledgement of the
// last chunk then finds this side FINISHING, so that a FIN the receiver sends right after
// it cannot be taken for an interruption.
void DataLogTransfer::sendNext() {
    for (;;) {
        switch (currentSection) {
            case kSectionHeader:
                // The header goes in one message of its own, whatever the chunk size.
                if (bytesTransfered >= sizeof(loggerFile_header)) break;
                if (okToSend()) {
                    // Totals are fixed when the header is sent; progress counts from 0 here,
                    // unlike on the receiving side.
                    progressTotal =
                        log->fixesLength() + log->eventsLength() + sizeof(loggerFile_header);
                    progressDone = 0;
                    sendData(kSectionHeader, reinterpret_cast<const std::uint8_t*>(&log->header()),
                             sizeof(loggerFile_header));
                }
                return;
            case kSectionFixes:
                if (bytesTransfered >= log->fixesLength()) break;
                if (okToSend())
                    sendData(
                        kSectionFixes, log->fixStorage() + bytesTransfered,
                        std::min<std::size_t>(chunkSize, log->fixesLength() - bytesTransfered));
                return;
            default:
                // After the events, FINISHING begins, and timeSlice sends the FIN once the last
                // chunk has been acknowledged.
                if (bytesTransfered >= log->eventsLength()) {
                    transferState = FINISHING;
                    currentSection = kSectionHeader;
                    bytesTransfered = 0;
                    allSent = true;
                } else if (okToSend()) {
                    sendData(
                        kSectionEvents, log->eventStorage() + bytesTransfered,
                        std::min<std::size_t>(chunkSize, log->eventsLength() - bytesTransfered));
                }
                return;
        }
        // Reached only through a break: the next section starts at offset 0 and is tried in this
        // same call.
        ++currentSection;
        bytesTransfered = 0;
    }
}

void DataLogTransfer::sendData(std::uint8_t section, const std::uint8_t* bytes, std::size_t n) {
    sendBuffer[0] = DATA;
    sendBuffer[1] = section;
    std::memcpy(sendBuffer.data() + 2, bytes, n);
    // A failed write changes nothing, so the same chunk is tried again on the next slice.
    if (!channel->write(sendBuffer.data(), n + 2)) return;
    bytesTransfered += static_cast<std::uint32_t>(n);
    progressDone += static_cast<std::uint32_t>(n);
    lastSendAcked = false;
}

// Control messages go out alone: one that finds the output still holding a message
// would run together with it.
bool DataLogTransfer::sendControl(MessageT type) {
    if (!channel->out().isEmpty()) return false;
    const std::uint8_t b = type;
    channel->write(&b, 1);
    // Requests expect an ACK, so sending waits for it just as it waits after DATA.
    if (type == SEND_REQUEST || type == RECEIVE_REQUEST) lastSendAcked = false;
    return true;
}

void DataLogTransfer::sendFin() {
    sendBuffer[0] = FIN;
    const std::size_t n = std::min(report.size(), kReportMax);
    std::memcpy(sendBuffer.data() + 1, report.data(), n);
    // A 5-character report makes a 7-byte message: the type, 5 bytes and the terminator.
    sendBuffer[1 + n] = 0;
    // An unsent FIN leaves finSent false, so timeSlice tries it again once okToSend holds.
    if (channel->write(sendBuffer.data(), n + 2)) finSent = true;
}

void DataLogTransfer::setChunkSize(std::size_t bytes) {
    // A size of 0 becomes 1, and anything above 598 becomes 598.
    chunkSize = std::clamp<std::size_t>(bytes, 1, kChunkSize);
}

bool DataLogTransfer::offerLog() {
    if (transferState != IDLE || !channel->out().isEmpty() || !haveLogToSend()) return false;
    // Clears the previous outcome, report and progress before the new transfer starts.
    reset();
    transferState = transferDirection = SENDING;
    return sendControl(RECEIVE_REQUEST);
}

bool DataLogTransfer::requestLog() {
    if (transferState != IDLE || !channel->out().isEmpty()) return false;
    reset();
    // The buffer is emptied before asking, so only the other side's log can fill it.
    log->reset();
    transferState = transferDirection = RECEIVING;
    progressTotal = progressDone = 0;
    return sendControl(SEND_REQUEST);
}

void DataLogTransfer::broken(const std::string& what, bool wasRequest) {
    // With no transfer under way there is nothing to end.
    if (transferState == IDLE || transferState == FINISHED) {
        // A request must get an answer, or the other side would wait for ever.
        if (wasRequest) sendControl(ABORT);
        return;
    }
    abort("Flight log transfer aborted: " + what);
}

void DataLogTransfer::abort(const std::string& reason) {
    if (transferState == RECEIVING) log->reset();
    // The output is emptied so that sendControl finds room and the ABORT goes out alone.
    channel->out().clear();
    sendControl(ABORT);
    resetTransfer();
    // FINISHED at once: no FIN exchange follows an abort.
    transferState = FINISHED;
    outcome = kFailed;
    report = reason.substr(0, kReportMax);
}

// The refusal reaches the other side in the FIN, so that its user learns why.
void DataLogTransfer::refuse(const std::string& reason) {
    if (transferState == RECEIVING) log->reset();
    currentSection = kSectionHeader;
    bytesTransfered = 0;
    // FINISHING rather than FINISHED, so the FIN exchange carries the reason; the outcome set to
    // kFailed keeps handleFin from turning it into success.
    transferState = FINISHING;
    outcome = kFailed;
    report = reason.substr(0, kReportMax);
}
