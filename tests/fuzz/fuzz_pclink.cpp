// The PC side of the serial link against whatever the line delivers: the frame
// decoder alone, then the link, multiplexer and diagnostics channel as the link program
// runs them, with time passing and the PC sending messages of its own.
//
// Input: byte 0 chooses whether the instrument has started the link already; then
// records of one control byte and (control & 0x1F) + 1 line bytes, after which the
// clock moves on by (control >> 5) * 250 ms and the layers get a time slice.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <vector>

#include "PCLport.h"
#include "clock.h"
#include "pcldiag.h"
#include "pclink.h"
#include "pclmulti.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// Takes what the line delivers; keeps what the PC sends, which must always be good frames.
class Port : public PCLport {
  public:
    bool open(std::int32_t, std::uint32_t) override { return true; }
    bool isOpen() override { return true; }
    void printStatus() override {}
    void printLineErrors() override {}
    bool sendByte(std::uint8_t b) override { return send(&b, 1); }
    bool send(const std::uint8_t* bytes, std::uint32_t n) override {
        for (std::uint32_t i = 0; i < n; ++i) checkSent(bytes[i]);
        return true;
    }
    void purgeReceive() override { line.clear(); }
    void purgeTransmit() override {}
    bool getByte(std::uint8_t& b) override {
        if (line.empty()) return false;
        b = line.front();
        line.pop_front();
        return true;
    }
    std::uint32_t read(std::uint8_t* out, std::uint32_t n) override {
        std::uint32_t k = 0;
        while (k < n && getByte(out[k])) ++k;
        return k;
    }
    void close() override {}

    std::deque<std::uint8_t> line;

  private:
    void checkSent(std::uint8_t b) {
        const PCLframeStatusT st = sent.putByte(b);
        check(st == PCLF_INPROGRESS || st == PCLF_DONE);
        if (st == PCLF_DONE) {
            check(sent.isControlPacket || sent.sequence <= kPCLmaxSequence);
            sent.reset();
        }
    }
    std::vector<std::uint8_t> sentBuffer = std::vector<std::uint8_t>(kPCLframeBufferSize);
    FrameDecoder sent{sentBuffer.data(), sentBuffer.size()};
};

void decoderAlone(const std::uint8_t* data, std::size_t size) {
    // A small buffer, exactly sized, so that any write past it is caught.
    std::vector<std::uint8_t> buffer(24);
    FrameDecoder d(buffer.data(), buffer.size());
    for (std::size_t i = 0; i < size; ++i) {
        const PCLframeStatusT st = d.putByte(data[i]);
        if (st == PCLF_DONE) check(d.length + 4u <= buffer.size());
        if (st != PCLF_INPROGRESS) d.reset();
    }
}

void wholeLink(const std::uint8_t* data, std::size_t size) {
    // Close to the signed wrap of the tick count.
    platform::ManualClock clock(0x7FFFF000);
    Port port;
    PCLmultiplexer mux(clock);
    DiagnosticChannel diag(mux.channel(0));
    mux.link().startLink(port);
    if (size > 0 && (data[0] & 1)) {
        static const std::uint8_t acq[] = {0x7E, 0x80, 0x02, 0x6B, 0xAB, 0x14, 0x67, 0x7E};
        port.line.insert(port.line.end(), acq, acq + sizeof acq);
    }
    std::uint8_t outgoing = 0;
    std::size_t i = size > 0 ? 1 : 0;
    while (i < size) {
        const std::uint8_t control = data[i++];
        for (std::size_t n = (control & 0x1Fu) + 1; n > 0 && i < size; --n)
            port.line.push_back(data[i++]);
        clock.advance((control >> 5) * 250u);
        diag.timeSlice();
        mux.timeSlice();
        diag.timeSlice();
        // The PC has a log request and database records of its own to send.
        const std::uint8_t message[] = {++outgoing, 0x7E, 0x7D, 0x00};
        mux.channel(1 + outgoing % 2).write(message, sizeof message);
        for (std::uint8_t c = 0; c < PCLmultiplexer::kChannelCount; ++c) {
            PCLbuffer& in = mux.channel(c).in();
            check(in.size() >= 1 && in.size() <= in.capacity());
            if (c != 0 && (outgoing & 3) == 0) {
                std::uint8_t sink[PCLmultiplexer::kChannelBufferSize];
                std::size_t taken = 0;
                mux.channel(c).read(sink, sizeof sink, taken);
                check(taken < PCLmultiplexer::kChannelBufferSize);
            }
        }
        char text[64];
        std::size_t length = 0;
        if (diag.takePrintf(text, sizeof text, length)) check(length < sizeof text);
        if (diag.takeMessageBox(text, sizeof text, length)) check(length < sizeof text);
    }
    mux.link().stopLink();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    decoderAlone(data, size);
    wholeLink(data, size);
    return 0;
}
