// Test doubles for the link layers: an in-memory serial line with fault injection and
// the frames a scripted instrument sends and reads on its far end.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "IntervalTimer.h"
#include "PCLport.h"
#include "clock.h"
#include "pclink.h"

inline void PrintTo(PCLframeStatusT s, std::ostream* os) {
    *os << "PCLF_" << int(s);
}

namespace linktest {

using Bytes = std::vector<std::uint8_t>;

using platform::ManualClock;

// One end of an in-memory line. What one end sends arrives at once in the receive
// queue of its peer, after passing `fault`, which may change a byte or return false to
// drop it. Every byte handed to send() is also kept in `sent`, the wire as this end
// wrote it. Unlike a real device, the port works before open(): the link sends its
// first start frame before the driver opens the port.
class MemoryPort : public PCLport {
  public:
    static void connect(MemoryPort& a, MemoryPort& b) {
        a.peer = &b;
        b.peer = &a;
    }

    bool open(std::int32_t, std::uint32_t) override { return opened = true; }
    bool isOpen() override { return opened; }
    void printStatus() override {}
    void printLineErrors() override {}
    bool sendByte(std::uint8_t byte) override { return send(&byte, 1); }
    bool send(const std::uint8_t* bytes, std::uint32_t count) override {
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint8_t b = bytes[i];
            sent.push_back(b);
            if (peer == nullptr) continue;
            if (fault && !fault(b)) continue;
            peer->received.push_back(b);
        }
        return true;
    }
    void purgeReceive() override {
        received.clear();
        ++receivePurges;
    }
    void purgeTransmit() override { ++transmitPurges; }
    bool getByte(std::uint8_t& byte) override {
        if (received.empty()) return false;
        byte = received.front();
        received.pop_front();
        return true;
    }
    std::uint32_t read(std::uint8_t* buffer, std::uint32_t count) override {
        std::uint32_t n = 0;
        while (n < count && getByte(buffer[n])) ++n;
        return n;
    }
    void close() override { opened = false; }

    // Bytes put on the line towards this end, as if the peer had sent them.
    void inject(const Bytes& bytes) { received.insert(received.end(), bytes.begin(), bytes.end()); }
    Bytes takeSent() {
        Bytes out;
        out.swap(sent);
        return out;
    }

    std::deque<std::uint8_t> received;
    Bytes sent;
    std::function<bool(std::uint8_t&)> fault;
    int transmitPurges = 0;
    int receivePurges = 0;

  private:
    MemoryPort* peer = nullptr;
    bool opened = false;
};

struct Frame {
    bool control;
    std::uint8_t value;  // sequence of a data frame, header value of a control frame
    Bytes payload;

    bool operator==(const Frame&) const = default;
};

inline Bytes encode(bool control, std::uint8_t value, const Bytes& payload) {
    Bytes out(2 * payload.size() + 16);
    std::size_t n = 0;
    if (encodeFrame(control, value, payload.data(), payload.size(), out.data(), out.size(), n) !=
        PCLF_DONE)
        throw std::string("encode failed");
    out.resize(n);
    return out;
}

inline Bytes controlFrame(std::uint8_t code, std::uint8_t value = 0) {
    return encode(true, value, Bytes{code});
}
inline Bytes dataFrame(std::uint8_t sequence, const Bytes& payload) {
    return encode(false, sequence, payload);
}

// Every good frame in a stream of bytes, in order; bad ones are skipped.
inline std::vector<Frame> decodeAll(const Bytes& wire) {
    std::vector<Frame> frames;
    std::vector<std::uint8_t> buffer(kPCLframeBufferSize);
    FrameDecoder d(buffer.data(), buffer.size());
    for (std::uint8_t b : wire) {
        const PCLframeStatusT st = d.putByte(b);
        if (st == PCLF_DONE)
            frames.push_back({d.isControlPacket, d.sequence, Bytes(d.buffer, d.buffer + d.length)});
        if (st != PCLF_INPROGRESS) d.reset();
    }
    return frames;
}

inline void PrintTo(const Frame& f, std::ostream* os) {
    *os << (f.control ? "control " : "data ") << int(f.value) << " [";
    for (std::uint8_t b : f.payload) *os << ' ' << std::hex << int(b) << std::dec;
    *os << " ]";
}

inline Frame ctl(std::uint8_t code, std::uint8_t value = 0) {
    return {true, value, Bytes{code}};
}
inline Frame data(std::uint8_t sequence, const Bytes& payload) {
    return {false, sequence, payload};
}

}  // namespace linktest
