/*
 * Builds and checks the link's frames (byte-stuffed, with a CRC-32 over header and payload) and
 * runs the link state machine over them. Outgoing data goes from sendMsg through encodeFrame into
 * sendBuffer and out through retransmitFrame, which timesSlice repeats until an Ack with the
 * matching sequence sets okToSend again. Incoming bytes pass from the port through receiveBytes
 * into the FrameDecoder dataPacket. handleFrame consumes control frames at once but leaves a new
 * data frame held with status PCLF_DONE, which halts reading until receiveMsg copies it out,
 * acknowledges it and resets the decoder. A start, listen or resume call must give the link its
 * port before timesSlice does anything.
 */
#include "pclink.h"

#include <algorithm>
#include <cstring>

#include "n_assert.h"

namespace {

// Entry i is the CRC of byte i alone after eight shift-and-XOR steps with the reflected polynomial
// 0xEDB88320, computed at compile time.
constexpr std::array<std::uint32_t, 256> makeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> s_crcTable = makeCrcTable();

std::uint32_t crcByte(std::uint32_t crc, std::uint8_t b) {
    return (crc >> 8) ^ s_crcTable[(crc ^ b) & 0xFF];
}

bool needsEscape(std::uint8_t b) {
    return b == kPCLflag || b == kPCLescape;
}

}  // namespace

std::uint32_t pclCrcUpdate(std::uint32_t crc, const std::uint8_t* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) crc = crcByte(crc, bytes[i]);
    return crc;
}

PCLframeStatusT encodeFrame(bool isControl, std::uint8_t headerValue, const std::uint8_t* payload,
                            std::size_t payloadLength, std::uint8_t* out, std::size_t outSize,
                            std::size_t& outLength) {
    // Capping the header at 124 means the unescaped header byte written below can never be 7D or
    // 7E: a data header is at most 0x7C, and a control header has bit 7 set.
    if (outSize < kPCLminFrameBuffer || headerValue > kPCLmaxSequence) return PCLF_OVERFLOW;
    std::size_t pos = 0;
    // The last two places are kept for the second byte of an escape and the closing flag.
    const std::size_t limit = outSize - 2;
    // put refuses only a byte that would start at or past limit, so an escape pair begun at limit
    // - 1 ends at limit and the closing flag still fits. Example: a 601-byte payload escaped
    // throughout needs 2 + 1202 + 8 + 1 = 1213 bytes, within sendBuffer's 1214.
    auto put = [&](std::uint8_t b) {
        if (pos >= limit) return false;
        if (needsEscape(b)) {
            out[pos++] = kPCLescape;
            b ^= kPCLescapeXor;
        }
        out[pos++] = b;
        return true;
    };

    const std::uint8_t header =
        isControl ? static_cast<std::uint8_t>(0x80 | headerValue) : headerValue;
    out[pos++] = kPCLflag;
    out[pos++] = header;
    // The CRC covers the unescaped header and payload, so the decoder checks it after undoing the
    // escapes.
    std::uint32_t crc = crcByte(kPCLcrcStart, header);
    for (std::size_t i = 0; i < payloadLength; ++i) {
        crc = crcByte(crc, payload[i]);
        if (!put(payload[i])) return PCLF_OVERFLOW;
    }
    for (int shift = 24; shift >= 0; shift -= 8)
        if (!put(static_cast<std::uint8_t>(crc >> shift))) return PCLF_OVERFLOW;
    out[pos++] = kPCLflag;
    outLength = pos;
    return PCLF_DONE;
}

FrameDecoder::FrameDecoder(std::uint8_t* buffer, std::size_t capacity)
    : buffer(buffer), capacity(static_cast<std::int32_t>(capacity)) {}

// Needed after every finished or refused frame, since putByte only returns the status until then.
void FrameDecoder::reset() {
    status = PCLF_INPROGRESS;
    headerSeen = false;
    count = 0;
    crc = kPCLcrcStart;
    escapePending = false;
    length = 0;
}

PCLframeStatusT FrameDecoder::putByte(std::uint8_t byte) {
    if (status != PCLF_INPROGRESS) return status;
    if (byte == kPCLflag) {
        escapePending = false;
        if (count == 0) {
            // A lone byte between two flags (line noise) must not become the header of
            // the frame that follows, or that good frame would be lost too.
            headerSeen = false;
            crc = kPCLcrcStart;
            return status;
        }
        frameEnd();
        return status;
    }
    if (escapePending) {
        escapePending = false;
        byte ^= kPCLescapeXor;
    } else if (byte == kPCLescape) {
        escapePending = true;
        return status;
    }
    // buffer holds the CRC along with the payload, so a capacity of 1214 admits payloads of up to
    // 1210 bytes.
    if (count >= capacity) {
        status = PCLF_OVERFLOW;
    } else if (!headerSeen) {
        crc = crcByte(crc, byte);
        sequence = byte & 0x7F;
        isControlPacket = (byte & 0x80) != 0;
        headerSeen = true;
    } else {
        buffer[count++] = byte;
    }
    return status;
}

void FrameDecoder::frameEnd() {
    // Fewer than 4 stored bytes cannot hold a CRC. Example: a control frame stores 5 bytes, with
    // its code in buffer[0] and the CRC in buffer[1..4].
    if (count < 4) {
        status = PCLF_BADFRAME;
        return;
    }
    const std::int32_t payload = count - 4;
    crc = pclCrcUpdate(crc, buffer, static_cast<std::size_t>(payload));
    std::uint32_t received = 0;
    for (int i = 0; i < 4; ++i) received = (received << 8) | buffer[payload + i];
    length = static_cast<std::uint16_t>(payload);
    status = received == crc ? PCLF_DONE : PCLF_BADFRAME;
}

PCLink::PCLink(platform::Clock& clock)
    : retransmitTimer(clock, kRetransmitMs),
      dataPacket(receiveBuffer.data(), receiveBuffer.size()),
      startLinkTimer(clock, kStartLinkMs),
      receiveSilenceTimer(clock, kReceiveSilenceMs),
      keepAliveTimer(clock, kKeepAliveMs) {}

void PCLink::startLink(PCLport& p) {
    if (state != LinkDown) return;
    takePort(p);
    sendStart();
}

void PCLink::listen(PCLport& p) {
    if (state != LinkDown) return;
    takePort(p);
}

void PCLink::resumeLink(PCLport& p) {
    if (state != LinkDown) return;
    // On the same port the unacknowledged frame and both sequence numbers survive and only partial
    // input is dropped; timesSlice resends the frame once the link is up.
    if (port != &p) return startLink(p);
    dataPacket.reset();
    sendStart();
}

void PCLink::sendStart() {
    state = LinkStarting;
    sendControl(ControlMsg_StartLink, 0);
    startLinkTimer.setInterval(kStartLinkMs);
    startLinkTimer.restart();
}

void PCLink::takePort(PCLport& p) {
    port = &p;
    port->purgeTransmit();
    port->purgeReceive();
    resetFrameState();
    stats = PCLinkStatisticsT{};
}

void PCLink::resetFrameState() {
    okToSend = true;
    // sendMsg advances sendSequence before using it, so the first frame carries firstSendSequence
    // + 1, which is 21 by default.
    sendSequence = firstSendSequence;
    lastReceivedSequence = kNothingReceivedYet;
    ackSent = false;
    dataPacket.reset();
}

void PCLink::stopLink() {
    if (state == LinkUp) {
        // Dropping queued output lets the stop go out at once. A link that is not up sends
        // nothing, because sendControl then allows only start codes.
        port->purgeTransmit();
        sendControl(ControlMsg_StopLink, 0);
    }
    enterLinkDown();
}

void PCLink::enterLinkDown() {
    state = LinkDown;
    // A frame held for receiveMsg would stop the reading of the line, and with it the
    // peer's start of a new link.
    dataPacket.reset();
}

void PCLink::timesSlice() {
    if (port == nullptr) return;
    // Input is handled first, so an Ack that has just arrived sets okToSend before the
    // retransmission check.
    if (receiveBytes()) handleFrame();
    if (state == LinkStarting && startLinkTimer.expired()) {
        sendControl(ControlMsg_StartLink, 0);
        startLinkTimer.setInterval(kStartLinkMs);
        startLinkTimer.restart();
    }
    if (state == LinkUp) {
        if (!okToSend && retransmitTimer.expired()) {
            ++stats.retransmissions;
            // ackSent: a frame was taken, so lastReceivedSequence holds a real number.
            if (ackSent) {
                // Should our last acknowledgement have been lost, the peer is still repeating
                // its own frame: it hears the acknowledgement again before our frame.
                port->purgeTransmit();
                sendControl(ControlMsg_Ack, lastReceivedSequence);
            }
            retransmitFrame();
        }
        // Every frame sent and every good frame received restarts keepAliveTimer, so this fires
        // only after kKeepAliveMs of neither.
        if (keepAliveTimer.expired()) sendControl(ControlMsg_KeepAlive, 0);
    }
}

std::uint32_t PCLink::msUntilTimer() const {
    switch (state) {
        case LinkStarting:
            return startLinkTimer.remaining();
        case LinkUp: {
            std::uint32_t ms =
                std::min(keepAliveTimer.remaining(), receiveSilenceTimer.remaining());
            if (!okToSend) ms = std::min(ms, retransmitTimer.remaining());
            return ms;
        }
        default:
            return UINT32_MAX;
    }
}

// Reads the line until one frame is complete; true when a new frame is held.
bool PCLink::receiveBytes() {
    std::uint8_t byte;
    bool completed = false;
    // Stops at the first finished frame, so one call takes at most one frame. While a data frame
    // is held for receiveMsg the loop never runs, and that frame is not handled twice.
    while (dataPacket.status == PCLF_INPROGRESS && port->getByte(byte)) {
        const PCLframeStatusT st = dataPacket.putByte(byte);
        if (st == PCLF_DONE) {
            completed = true;
        } else if (st != PCLF_INPROGRESS) {
            ++stats.badFrames;
            dataPacket.reset();
        }
    }
    const PCLframeStatusT st = dataPacket.status;
    n_assert((st == PCLF_DONE) || (st == PCLF_INPROGRESS));
    return completed;
}

void PCLink::handleFrame() {
    if (!dataPacket.isControlPacket && dataPacket.sequence > kPCLmaxSequence) {
        // No sender numbers beyond 124, and acknowledging it could not be encoded.
        ++stats.badFrames;
        dataPacket.reset();
        return;
    }
    ++stats.goodFrames;
    receiveSilenceTimer.restart();
    keepAliveTimer.restart();
    if (dataPacket.isControlPacket) {
        // A control frame without its code byte carries no code and is ignored.
        if (dataPacket.length >= 1) handleControl(dataPacket.buffer[0], dataPacket.sequence);
        dataPacket.reset();
    } else if (state != LinkUp) {
        // Data before the link is up cannot be acknowledged, and holding it would block
        // the start frames behind it.
        dataPacket.reset();
    } else if (dataPacket.sequence == lastReceivedSequence) {
        // A repeat of the frame last taken means the peer has not had its Ack, so the Ack is sent
        // again ahead of queued output and the repeat is dropped. A new data frame matches no
        // branch and stays held, with status PCLF_DONE, for receiveMsg.
        port->purgeTransmit();
        sendControl(ControlMsg_Ack, lastReceivedSequence);
        dataPacket.reset();
        ++stats.duplicateFrames;
    }
}

void PCLink::handleControl(std::uint8_t code, std::uint8_t value) {
    switch (code) {
        case ControlMsg_StartLink:
            // The link comes up from any state, including LinkDown after listen. Queued output is
            // dropped so that the StartLinkAcq goes out first.
            ++peerStartCount;
            if (resetOnPeerStart) resetFrameState();
            port->purgeTransmit();
            sendControl(ControlMsg_StartLinkAcq, 0);
            state = LinkUp;
            break;
        case ControlMsg_StartLinkAcq:
            state = LinkUp;
            break;
        case ControlMsg_StopLink:
            enterLinkDown();
            break;
        case ControlMsg_Ack:
            // Stale or repeated Acks leave okToSend unchanged.
            if (!okToSend && value == sendSequence) {
                okToSend = true;
                ++stats.acksReceived;
            }
            break;
        case ControlMsg_KeepAlive:
            // Only a link that is up may answer; before that the peer's start follows.
            if (state == LinkUp) sendControl(ControlMsg_KeepAliveAck, 0);
            break;
        default:
            break;
    }
}

void PCLink::sendControl(std::uint8_t controlCode, std::uint8_t value) {
    n_assert(state == LinkUp ||
             (controlCode == ControlMsg_StartLink || controlCode == ControlMsg_StartLinkAcq));
    std::uint8_t frame[kPCLcontrolFrameBuffer];
    std::size_t frameLength = 0;
    const PCLframeStatusT controlMsgStatus =
        encodeFrame(true, value, &controlCode, 1, frame, sizeof frame, frameLength);
    n_assert(controlMsgStatus == PCLF_DONE);
    port->send(frame, static_cast<std::uint32_t>(frameLength));
    if (controlCode == ControlMsg_Ack) ackSent = true;
    keepAliveTimer.restart();
}

int PCLink::sendMsg(const std::uint8_t* bytes, std::size_t length) {
    if (state != LinkUp) return kNotUp;
    if (!okToSend) return kBusy;
    sendSequence =
        sendSequence >= kPCLmaxSequence ? 0 : static_cast<std::uint8_t>(sendSequence + 1);
    std::size_t encoded = 0;
    const PCLframeStatusT sendMsgStatus = encodeFrame(
        false, sendSequence, bytes, length, sendBuffer.data(), sendBuffer.size(), encoded);
    if (sendMsgStatus == PCLF_OVERFLOW) return kTooLarge;
    n_assert(sendMsgStatus == PCLF_DONE);
    sendLength = static_cast<std::uint16_t>(encoded);
    okToSend = false;
    retransmitFrame();
    stats.bytesSent += static_cast<std::uint32_t>(length);
    ++stats.framesSent;
    return kSent;
}

void PCLink::retransmitFrame() {
    n_assert(state == LinkUp);
    port->send(sendBuffer.data(), sendLength);
    retransmitTimer.setInterval(kRetransmitMs);
    retransmitTimer.restart();
    keepAliveTimer.restart();
}

int PCLink::receiveMsg(std::uint8_t* out, std::size_t size, std::size_t& length) {
    if (state != LinkUp) return kNotUp;
    if (dataPacket.status != PCLF_DONE) return kNothing;
    n_assert(!dataPacket.isControlPacket);
    const std::size_t frameLength = dataPacket.length;
    // A longer frame is cut to the caller's size, and kTakenCut reports the loss.
    length = std::min(size, frameLength);
    if (length > 0) std::memcpy(out, dataPacket.buffer, length);
    stats.bytesReceived += static_cast<std::uint32_t>(length);
    // Recording the sequence lets handleFrame re-acknowledge a repeat of this frame. The Ack goes
    // out only when the program takes the frame, so the peer keeps repeating it until then.
    lastReceivedSequence = dataPacket.sequence;
    sendControl(ControlMsg_Ack, lastReceivedSequence);
    dataPacket.reset();
    return frameLength > size ? kTakenCut : kTaken;
}
