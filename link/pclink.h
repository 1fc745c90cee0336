// PC-link frame protocol: the frame codec and the link state machine.
//
// A frame on the line is
//   7E, header, payload (escaped), CRC over header and payload (4 bytes, most
//   significant first, escaped), 7E
// where the header's bit 7 marks a control frame and bits 6-0 carry the data frame's
// sequence number (0..124) or the control frame's value. Escaping sends 7E and 7D as
// 7D followed by the byte XOR 0x20. The CRC is the IEEE 802.3 CRC-32 without its final
// inversion.
//
// PCLink keeps one data frame outstanding at a time, sends it again every 888 ms until
// the peer acknowledges its sequence number, acknowledges and filters repeated frames
// from the peer, and sends keep-alives while the line is quiet. Everything runs from
// timesSlice(), which does a bounded amount of work and returns; nothing is allocated
// after construction. Bytes from the line never reach an assertion: malformed frames
// are counted and dropped.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "IntervalTimer.h"
#include "PCLport.h"

enum PCLframeStatusT : std::uint8_t {
    PCLF_INPROGRESS = 0,
    PCLF_DONE = 1,
    PCLF_OVERFLOW = 2,
    PCLF_BADFRAME = 3,
};

enum PCLcontrolCodeT : std::uint8_t {
    ControlMsg_StartLink = 1,
    ControlMsg_StartLinkAcq = 2,
    ControlMsg_StopLink = 3,
    ControlMsg_Ack = 4,
    ControlMsg_KeepAlive = 5,
    ControlMsg_KeepAliveAck = 6,
};

enum PCLlinkStateT : std::uint8_t {
    LinkDown = 0,
    LinkStarting = 1,
    LinkUp = 2,
};

constexpr std::uint8_t kPCLflag = 0x7E;
constexpr std::uint8_t kPCLescape = 0x7D;
constexpr std::uint8_t kPCLescapeXor = 0x20;
constexpr std::uint8_t kPCLmaxSequence = 124;
constexpr std::uint32_t kPCLcrcStart = 0xFFFFFFFF;
// Flag, header, CRC and flag around an empty payload.
constexpr std::size_t kPCLminFrameBuffer = 7;
constexpr std::size_t kPCLcontrolFrameBuffer = 16;
constexpr std::size_t kPCLframeBufferSize = 1214;

// Adds bytes to a running CRC (start with kPCLcrcStart; no final inversion).
std::uint32_t pclCrcUpdate(std::uint32_t crc, const std::uint8_t* bytes, std::size_t n);

// Encodes one frame into out[0..outSize). PCLF_OVERFLOW when outSize is below 7, when
// headerValue is above 124, or when the escaped frame would not leave room for its
// closing flag; otherwise PCLF_DONE with outLength set.
PCLframeStatusT encodeFrame(bool isControl, std::uint8_t headerValue, const std::uint8_t* payload,
                            std::size_t payloadLength, std::uint8_t* out, std::size_t outSize,
                            std::size_t& outLength);

// Receives one frame a byte at a time into a caller's buffer of `capacity` bytes,
// which holds the unescaped payload and CRC. Once a frame is complete (PCLF_DONE) or
// refused (PCLF_OVERFLOW, PCLF_BADFRAME) the status stays until reset().
class FrameDecoder {
  public:
    FrameDecoder(std::uint8_t* buffer, std::size_t capacity);

    PCLframeStatusT putByte(std::uint8_t byte);
    void reset();

    PCLframeStatusT status = PCLF_INPROGRESS;
    bool isControlPacket = false;
    std::uint8_t sequence = 0;
    // The payload of a complete frame, CRC excluded.
    std::uint8_t* buffer;
    std::uint16_t length = 0;

  private:
    void frameEnd();

    std::uint32_t crc = kPCLcrcStart;
    std::int32_t count = 0;
    bool headerSeen = false;
    std::int32_t capacity;
    bool escapePending = false;
};

// Counters for diagnosis, zeroed at link start.
struct PCLinkStatisticsT {
    std::uint32_t bytesSent = 0;
    std::uint32_t bytesReceived = 0;
    std::uint32_t framesSent = 0;
    std::uint32_t acksReceived = 0;
    std::uint32_t retransmissions = 0;
    std::uint32_t goodFrames = 0;
    std::uint32_t duplicateFrames = 0;
    std::uint32_t badFrames = 0;
};

class PCLink {
  public:
    // Results of sendMsg.
    enum : int { kSent = 0, kBusy = 1, kTooLarge = 2, kNotUp = 3 };
    // Results of receiveMsg.
    enum : int { kTaken = 0, kNothing = 1, kTakenCut = 2 };

    static constexpr std::uint32_t kRetransmitMs = 888;
    static constexpr std::uint32_t kStartLinkMs = 2000;
    static constexpr std::uint32_t kReceiveSilenceMs = 20000;
    static constexpr std::uint32_t kKeepAliveMs = 1000;
    static constexpr std::uint8_t kFirstSendSequence = 20;
    // What the receiver holds as the last sequence taken until a frame has been taken: no
    // frame carries it (sequences stop at 124), so the first frame after a start is never
    // taken for a repeat, whatever its number.
    static constexpr std::uint8_t kNothingReceivedYet = 0xFF;
    static_assert(kNothingReceivedYet > kPCLmaxSequence);

    explicit PCLink(platform::Clock& clock);
    PCLink(const PCLink&) = delete;
    PCLink& operator=(const PCLink&) = delete;

    // From LinkDown only: discards both port queues, sends a start and repeats it every
    // 2000 ms until the peer answers. The port need not be open yet.
    void startLink(PCLport& port);
    // The instrument's side of a connection, which must tell a PC that starts afresh from
    // one that comes back after the line failed:
    // From LinkDown only: takes the port and waits for the peer to start the link. Sends
    // nothing.
    void listen(PCLport& port);
    // From LinkDown only: starts the link again on the port used before (startLink when
    // there is none), keeping the frame that waits for its acknowledgement and both
    // sequence numbers, so that an exchange the line interrupted goes on.
    void resumeLink(PCLport& port);
    // With `on`, a start received from the peer (a peer that begins anew, its numbering
    // from the start) also resets this side's frame state, as startLink does. The PC keeps
    // its state, as the instrument resumes.
    void setResetOnPeerStart(bool on) { resetOnPeerStart = on; }
    // The sequence number of the first data frame after a start (0..124; 21 unless set).
    void setFirstSendSequence(std::uint8_t first) {
        firstSendSequence =
            first == 0 ? kPCLmaxSequence : static_cast<std::uint8_t>(std::min<int>(first, 124) - 1);
    }
    // Starts received from the peer so far.
    std::uint32_t peerStarts() const { return peerStartCount; }
    void stopLink();
    // Down without a word to the peer, which has lost the link already (its start sentence
    // says so): a stop frame could reach a peer whose new link is up by then, and end it.
    void dropLink() { enterLinkDown(); }
    void timesSlice();
    int sendMsg(const std::uint8_t* bytes, std::size_t length);
    int receiveMsg(std::uint8_t* out, std::size_t size, std::size_t& length);

    PCLlinkStateT linkState() const { return state; }
    bool receiveSilenceExpired() const { return receiveSilenceTimer.expired(); }
    // Milliseconds until a timer of the link falls due (the start repeat while starting;
    // keep-alive, retransmission and receive silence while up), 0 when one is due now,
    // UINT32_MAX while the link is down. A program may sleep that long when no byte comes.
    std::uint32_t msUntilTimer() const;
    bool readyToSend() const { return okToSend; }
    const PCLinkStatisticsT& statistics() const { return stats; }

  private:
    // A fresh start on port p: queues discarded, sequences and counters as at link start.
    void takePort(PCLport& p);
    void sendStart();
    void resetFrameState();
    bool receiveBytes();
    void handleFrame();
    void handleControl(std::uint8_t code, std::uint8_t value);
    void sendControl(std::uint8_t code, std::uint8_t value);
    void retransmitFrame();
    void enterLinkDown();

    PCLinkStatisticsT stats;
    PCLport* port = nullptr;
    PCLlinkStateT state = LinkDown;
    std::array<std::uint8_t, kPCLframeBufferSize> sendBuffer{};
    std::uint16_t sendLength = 0;
    bool ackSent = false;
    bool okToSend = true;
    std::uint8_t sendSequence = kFirstSendSequence;
    IntervalTimer retransmitTimer;
    std::uint8_t lastReceivedSequence = kNothingReceivedYet;
    std::array<std::uint8_t, kPCLframeBufferSize> receiveBuffer{};
    FrameDecoder dataPacket;
    IntervalTimer startLinkTimer;
    IntervalTimer receiveSilenceTimer;
    IntervalTimer keepAliveTimer;
    bool resetOnPeerStart = false;
    std::uint32_t peerStartCount = 0;
    std::uint8_t firstSendSequence = kFirstSendSequence;
};
