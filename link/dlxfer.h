// Flight log transfer on channel 1 of the PC link: the same machine on both sides.
//
// Messages (byte 0 is the type):
//   0 SEND_REQUEST     1 byte   the other side asks this side to send its log
//   1 RECEIVE_REQUEST  1 byte   the other side is about to send a log
//   2 ABORT            1 byte   the sender of it gives the transfer up
//   3 ACK              1 byte   a request or a DATA message has been taken
//   4 DATA             2 + n    byte 1 the section (0 header, 1 fixes, 2 events), then n
//                               bytes of it: the 121-byte header in one message, then the
//                               fix storage and the event storage in chunks of at most 598
//   5 FIN              2 + n    a zero-terminated report text of n <= 128 characters
// The sender sends a DATA message only when the one before has been acknowledged. Both
// sides end a transfer by exchanging FINs; the receiver's FIN carries the report of what
// became of the log ("Flight Log is saved as file ..." on the PC).
//
// Whoever holds the log can be asked for it (SEND_REQUEST) or can offer it
// (RECEIVE_REQUEST): the instrument does both, the PC answers (offerLog and requestLog
// start a transfer from this side). What a receiving side does with a complete log is
// its DLxferABT's business: the PC writes an IGC file (PC_DLxferFuncs, dlxferpc.h).
//
// How a driver uses it, once per turn of its loop after the multiplexer's time slice:
//   timeSlice();
//   if (state() == FINISHED) { print reportText() (succeeded() tells success); reset(); }
//   else if progress() changed, print it.
// A transfer never stops the program: a message that breaks the exchange (a wrong length,
// state or section, a chunk larger than its section, a message sent before the previous
// one was acknowledged) aborts it: ABORT goes to the other side, a received partial log
// is dropped, and the transfer ends FINISHED with the reason in reportText(). A log that
// cannot be taken (larger than the buffer, no room on the disk) is refused before any
// storage arrives: the refusal goes to the other side in the FIN.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "loggerpc.h"
#include "pclbuf.h"

// What a receiving side does with logs: the PC checks its disk and writes IGC files.
class DLxferABT {
  public:
    virtual ~DLxferABT() = default;
    // Whether a log described by `header` can be taken; false with the reason in
    // `refusal` (at most 128 characters; it goes to the other side).
    virtual bool CheckRoom(const loggerFile_header& header, std::string& refusal) = 0;
    // A log has arrived whole and reads to its end. Stores it; `report` (at most 128
    // characters) goes to the other side in the FIN. `callback` is to be run now and
    // then during long work, to keep the link alive. False when it could not be stored.
    virtual bool LogReceived(loggerFilePC& log, const std::function<void()>& callback,
                             std::string& report) = 0;
};

class DataLogTransfer {
  public:
    enum StateT : std::uint8_t {
        IDLE = 0,
        SENDING = 1,
        RECEIVING = 2,
        FINISHING = 3,
        FINISHED = 4
    };
    enum MessageT : std::uint8_t {
        SEND_REQUEST = 0,
        RECEIVE_REQUEST = 1,
        ABORT = 2,
        ACK = 3,
        DATA = 4,
        FIN = 5,
    };
    enum SectionT : std::uint8_t { kSectionHeader = 0, kSectionFixes = 1, kSectionEvents = 2 };
    static constexpr std::size_t kMessageSize = 600;
    static constexpr std::size_t kChunkSize = 598;
    static constexpr std::size_t kReportMax = 128;

    // `log`, `store` and the channel belong to the caller. `callback` runs while a
    // received log is being stored (the link program passes the multiplexer's time slice).
    DataLogTransfer(PCLchannel& channel, loggerFilePC& log, DLxferABT& store,
                    std::function<void()> callback = {});
    DataLogTransfer(const DataLogTransfer&) = delete;
    DataLogTransfer& operator=(const DataLogTransfer&) = delete;

    // Takes at most one message from the channel and sends at most one. Returns state().
    StateT timeSlice();
    StateT state() const { return transferState; }
    // Percent: 100 in FINISHED, 0 while nothing is known of the size.
    unsigned progress() const;
    // What became of the transfer, once it is FINISHED; may hold line ends.
    const char* reportText() const { return report.c_str(); }
    // Whether the log arrived and was stored here, or went whole to the other side and
    // was acknowledged there. Meaningful in FINISHED.
    bool succeeded() const { return outcome == kSucceeded; }
    // Which way the transfer under way goes: SENDING (this side's log goes to the other
    // side) or RECEIVING, from the request to reset(); IDLE when there is none.
    StateT direction() const { return transferDirection; }
    // Back to IDLE for the next transfer (the driver calls it after FINISHED); progress()
    // starts again from 0.
    void reset();
    // Channel 1's output is empty and the last message sent has been acknowledged.
    bool okToSend() const;

    // Starting from this side, in IDLE: announce the log of the buffer and send it
    // (RECEIVE_REQUEST), or ask the other side for its log (SEND_REQUEST). False when not
    // IDLE, the channel is busy, or (offerLog) the buffer holds no readable log.
    bool offerLog();
    bool requestLog();

    // The largest chunk of storage this side sends in one DATA message: 598 unless set
    // (1..598). Smaller chunks get through a noisy line in fewer tries.
    void setChunkSize(std::size_t bytes);

  private:
    enum OutcomeT : std::uint8_t { kNone, kSucceeded, kFailed };

    void handleMessage(std::size_t length);
    void handleFin(std::size_t length);
    void receiveData(std::uint8_t section, const std::uint8_t* bytes, std::size_t n);
    void receiveHeader(const std::uint8_t* bytes, std::size_t n);
    void finishSectionsReceived();
    void logComplete();
    void sendNext();
    void sendData(std::uint8_t section, const std::uint8_t* bytes, std::size_t n);
    bool sendControl(MessageT type);
    void sendFin();
    // The other side broke the rules of the exchange.
    void broken(const std::string& what, bool wasRequest = false);
    void abort(const std::string& reason);
    void refuse(const std::string& reason);
    void resetTransfer();
    bool haveLogToSend() const;

    loggerFilePC* log;
    PCLchannel* channel;
    DLxferABT* store;
    std::array<std::uint8_t, kMessageSize + 1> receiveBuffer{};
    std::array<std::uint8_t, kMessageSize + 1> sendBuffer{};
    StateT transferState = IDLE;
    bool lastSendAcked = true;
    bool finSent = false;
    bool finReceived = false;
    std::uint8_t currentSection = kSectionHeader;
    std::uint32_t bytesTransfered = 0;
    loggerFile_header receivedHeader{};
    std::string report;
    std::uint32_t progressTotal = 0;
    std::uint32_t progressDone = 0;
    std::function<void()> callback;
    std::size_t chunkSize = kChunkSize;
    OutcomeT outcome = kNone;
    StateT transferDirection = IDLE;
    // This side has sent its whole log (the last chunk may await its acknowledgement).
    bool allSent = false;
};
