// The frame codec: exact frames on the wire, escaping, CRC, and a decoder that
// resynchronises on any garbage without leaving its buffer.
#include <gtest/gtest.h>

#include <string>

#include "fakes.h"
#include "pclink.h"

using namespace linktest;

namespace {

// Tests the frame codec. encode and encodeFrame produce flag-delimited frames that carry a header,
// the escaped payload and a four-byte CRC. FrameDecoder rebuilds them one byte at a time into a
// buffer supplied by the caller. Expected wire bytes are written as spaced hex, which this
// function parses by reading two hex digits at each third character, so entries must be separated
// by exactly one character. The decoder tests feed a stream the way the link does and check three
// things: good frames survive any damage around them, bad ones are counted, and the decoder never
// writes past its capacity.
Bytes hex(const std::string& text) {
    Bytes out;
    for (std::size_t i = 0; i < text.size(); i += 3)
        out.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    return out;
}

// One row of the exact-encoding table: frame kind, sequence or control value, payload, and the
// expected wire bytes.
struct EncodeCase {
    const char* what;
    bool control;
    std::uint8_t value;
    Bytes payload;
    const char* wire;
};

TEST(PCLframe, EncodesExactBytes) {
    const EncodeCase cases[] = {
        {"start link", true, 0, {0x01}, "7E 80 01 F2 A2 45 DD 7E"},
        {"start link acknowledged", true, 0, {0x02}, "7E 80 02 6B AB 14 67 7E"},
        {"stop link", true, 0, {0x03}, "7E 80 03 1C AC 24 F1 7E"},
        {"keep-alive", true, 0, {0x05}, "7E 80 05 F5 CF 81 C4 7E"},
        {"keep-alive answer, CRC byte 7E escaped", true, 0, {0x06}, "7E 80 06 6C C6 D0 7D 5E 7E"},
        {"acknowledge 21, CRC byte 7D escaped", true, 21, {0x04}, "7E 95 04 B5 7D 5D 57 46 7E"},
        {"data 21", false, 21, {0x02, 0x09}, "7E 15 02 09 51 B9 9D 50 7E"},
        {"data with flag and escape in the payload",
         false,
         0,
         {0x7E, 0x7D, 0x20, 0x5E},
         "7E 00 7D 5E 7D 5D 20 5E F7 43 7C 1F 7E"},
        {"empty data frame, last sequence", false, 124, {}, "7E 7C 74 4E 2D 65 7E"},
    };
    for (const EncodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(encode(c.control, c.value, c.payload), hex(c.wire));
        // Each case is checked both ways: the decoder must turn the wire bytes back into exactly
        // one identical frame.
        EXPECT_EQ(decodeAll(hex(c.wire)), (std::vector<Frame>{{c.control, c.value, c.payload}}));
    }
}

TEST(PCLframe, CrcIsTheComplementOfStandardCrc32) {
    const std::uint8_t header80_01[] = {0x80, 0x01};
    // The CRC covers the header bytes too; this value is the tail of the start-link frame in the
    // table above.
    EXPECT_EQ(pclCrcUpdate(kPCLcrcStart, header80_01, 2), 0xF2A245DDu);
    // "123456789" has the standard CRC-32 0xCBF43926.
    const std::uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // So the link's CRC is the bitwise complement of standard CRC-32 over the same bytes.
    EXPECT_EQ(pclCrcUpdate(kPCLcrcStart, check, 9), ~0xCBF43926u);
}

TEST(PCLframe, EncodeRefusesWhatDoesNotFit) {
    std::uint8_t out[64];
    std::size_t n = 99;
    const std::uint8_t payload[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes flags(20, 0x7E);
    // A 6-byte buffer cannot hold even an empty frame.
    EXPECT_EQ(encodeFrame(false, 1, payload, 0, out, 6, n), PCLF_OVERFLOW);
    // A value of 125 is refused with the same status, for a data frame and for a control frame
    // alike.
    EXPECT_EQ(encodeFrame(false, 125, payload, 0, out, sizeof out, n), PCLF_OVERFLOW);
    EXPECT_EQ(encodeFrame(true, 125, payload, 1, out, sizeof out, n), PCLF_OVERFLOW);
    // Refused encodes leave the length output untouched.
    EXPECT_EQ(n, 99u);
    // The last two places stay free for the closing flag: an empty frame (7 bytes)
    // needs 8, 8 plain payload bytes (15) need 16, 10 flags (2 + 20 + 4 + 1) need 28.
    EXPECT_EQ(encodeFrame(false, 1, payload, 0, out, 7, n), PCLF_OVERFLOW);
    EXPECT_EQ(encodeFrame(false, 1, payload, 0, out, 8, n), PCLF_DONE);
    EXPECT_EQ(n, 7u);
    EXPECT_EQ(encodeFrame(false, 1, payload, 8, out, 15, n), PCLF_OVERFLOW);
    EXPECT_EQ(encodeFrame(false, 1, payload, 8, out, 16, n), PCLF_DONE);
    EXPECT_EQ(n, 15u);
    EXPECT_EQ(encodeFrame(false, 1, flags.data(), 10, out, 27, n), PCLF_OVERFLOW);
    EXPECT_EQ(encodeFrame(false, 1, flags.data(), 10, out, 28, n), PCLF_DONE);
    EXPECT_EQ(n, 27u);
}

TEST(PCLframe, LargestChannelMessageFitsTheSendBuffer) {
    // 601 bytes of nothing but flags is the worst a channel can hand the link.
    const Bytes worst(601, 0x7E);
    // The 601 flags escape to 1202 bytes. With the opening flag, header, CRC (possibly escaped)
    // and closing flag, the whole frame must still fit in kPCLframeBufferSize.
    Bytes out(kPCLframeBufferSize);
    std::size_t n = 0;
    ASSERT_EQ(encodeFrame(false, 5, worst.data(), worst.size(), out.data(), out.size(), n),
              PCLF_DONE);
    out.resize(n);
    EXPECT_EQ(decodeAll(out), (std::vector<Frame>{data(5, worst)}));
}

// Feeds a stream to one decoder the way the link does: a refused frame is counted and
// the decoder reset, a good one taken.
struct Decoded {
    std::vector<Frame> frames;
    int bad = 0;
};

Decoded feed(const Bytes& wire, std::size_t capacity = kPCLframeBufferSize) {
    Decoded r;
    // The buffer is sized to the requested capacity, so the decoder gets no more room than the
    // case allows.
    std::vector<std::uint8_t> buffer(capacity);
    FrameDecoder d(buffer.data(), capacity);
    for (std::uint8_t b : wire) {
        const PCLframeStatusT st = d.putByte(b);
        if (st == PCLF_DONE)
            r.frames.push_back(
                {d.isControlPacket, d.sequence, Bytes(d.buffer, d.buffer + d.length)});
        else if (st != PCLF_INPROGRESS)
            ++r.bad;
        // Every finished frame, good or bad, is followed by a reset. An overflowed decoder takes
        // no more bytes until it is reset, as DecoderStopsAtItsCapacity checks.
        if (st != PCLF_INPROGRESS) d.reset();
    }
    return r;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(PCLframe, DecoderResynchronisesAfterDamage) {
    const Bytes good = dataFrame(21, {0x02, 0x09});
    const Bytes ack = controlFrame(ControlMsg_Ack, 21);
    Bytes corrupted = good;
    // Flips the low bit of the second payload byte; the CRC must catch it.
    corrupted[3] ^= 0x01;
    Bytes truncated = good;
    truncated.erase(truncated.end() - 2);  // one CRC byte lost
    struct Case {
        const char* what;
        Bytes wire;
        int bad;
    } cases[] = {
        {"back-to-back flags are ignored", cat({{0x7E, 0x7E, 0x7E}, good, {0x7E, 0x7E}, ack}), 0},
        {"header and three bytes only", cat({{0x7E, 0x15, 0x01, 0x02, 0x03, 0x7E}, good, ack}), 1},
        {"header only", cat({{0x7E, 0x15, 0x7E}, good, ack}), 0},
        {"payload bit flipped", cat({corrupted, good, ack}), 1},
        {"byte lost", cat({truncated, good, ack}), 1},
        {"noise before the first flag", cat({{0x41, 0x7D, 0x00, 0xFF}, good, ack}), 1},
        {"escape right before a flag", cat({{0x7E, 0x15, 0x01, 0x02, 0x03, 0x04, 0x7D}, good, ack}),
         1},
        {"escape of a header", cat({{0x7E, 0x7D, 0x5F, 0x7E}, good, ack}), 0},
    };
    // Going by the table, a frame of one byte between flags, plain or escaped, is not counted,
    // while longer damaged input counts once before the good frames.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded r = feed(c.wire);
        // Whatever comes first, the good data frame and the acknowledgement after it must both
        // come out intact.
        EXPECT_EQ(r.frames, (std::vector<Frame>{data(21, {0x02, 0x09}), ctl(ControlMsg_Ack, 21)}));
        EXPECT_EQ(r.bad, c.bad);
    }
}

TEST(PCLframe, DecoderStopsAtItsCapacity) {
    // 1210 payload bytes and the CRC fill the 1214 bytes exactly; one more overflows.
    const Bytes fits(1210, 0x55);
    const Bytes tooLong(1211, 0x55);
    EXPECT_EQ(feed(dataFrame(3, fits)).frames, (std::vector<Frame>{data(3, fits)}));

    // The buffer is 8 bytes longer than the decoder is told and filled with 0xEE, so any write
    // past capacity would show at buffer[kPCLframeBufferSize].
    std::vector<std::uint8_t> buffer(kPCLframeBufferSize + 8, 0xEE);
    FrameDecoder d(buffer.data(), kPCLframeBufferSize);
    PCLframeStatusT st = PCLF_INPROGRESS;
    const Bytes wire = dataFrame(3, tooLong);
    std::size_t used = 0;
    // Stops at the first status other than in-progress. 1211 payload bytes plus a 4-byte CRC
    // exceed 1214, so that status comes before the closing flag.
    for (; used < wire.size() && st == PCLF_INPROGRESS; ++used) st = d.putByte(wire[used]);
    EXPECT_EQ(st, PCLF_OVERFLOW);
    EXPECT_EQ(buffer[kPCLframeBufferSize], 0xEE);
    // Further bytes are not taken until reset; then the next frame decodes.
    EXPECT_EQ(d.putByte(0x7E), PCLF_OVERFLOW);
    const Decoded r = feed(cat({wire, dataFrame(4, {0x01})}));
    EXPECT_EQ(r.frames, (std::vector<Frame>{data(4, {0x01})}));
    // The overflow is counted at least once; what follows it in the long frame may add more.
    EXPECT_GE(r.bad, 1);
}

TEST(PCLframe, DecoderSurvivesEveryByteValueAndTinyBuffers) {
    Bytes wire;
    // Because 131 is odd, each run of 256 steps visits every byte value once, flags and escapes
    // included, 16 times over.
    for (int i = 0; i < 4096; ++i) wire.push_back(static_cast<std::uint8_t>((i * 131 + 7) % 256));
    for (std::size_t capacity : {1u, 4u, 5u, 1214u}) {
        SCOPED_TRACE(capacity);
        // A clean empty frame follows the noise and must come out whatever state the noise left,
        // once the capacity is at least 4.
        const Decoded r = feed(cat({wire, dataFrame(9, {})}), capacity);
        // An empty frame still needs room for its CRC.
        if (capacity < 4) continue;
        ASSERT_FALSE(r.frames.empty());
        EXPECT_EQ(r.frames.back(), data(9, {}));
    }
}

}  // namespace
