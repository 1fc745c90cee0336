// Channel buffers, the multiplexer over a link to a scripted instrument, and the
// diagnostics channel with its version record and texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "assert_failure.h"
#include "fakes.h"
#include "pclbuf.h"
#include "pcldiag.h"
#include "pclmulti.h"

using namespace linktest;

namespace {

// Skips byte 0, which holds the channel number, so only message bytes are compared; a channel-2
// buffer holding 10..13 has size 5 and yields {10, 11, 12, 13}.
Bytes message(const PCLbuffer& b) {
    return Bytes(b.data() + 1, b.data() + b.size());
}

// The constructor writes the channel number into storage[0], so an empty buffer already has size 1
// and its room is 5 - 1 = 4 message bytes.
TEST(PCLbuffer, HoldsItsChannelByteAndCutsAtItsEnd) {
    std::uint8_t storage[6];
    PCLbuffer b(storage, 5, 2);
    EXPECT_TRUE(b.isEmpty());
    EXPECT_EQ(b.size(), 1);
    EXPECT_EQ(storage[0], 2);
    EXPECT_EQ(b.space(), 4);

    const std::uint8_t bytes[] = {10, 11, 12, 13, 14, 15};
    b.append(bytes, 3);
    EXPECT_FALSE(b.overflowed());
    // Three bytes are held and one slot is left, so only 13 goes in; 14 and 15 are dropped and the
    // overflow flag is set.
    b.append(bytes + 3, 3);
    EXPECT_TRUE(b.overflowed());
    EXPECT_EQ(message(b), (Bytes{10, 11, 12, 13}));

    // take empties the buffer even of what did not fit the caller's room.
    std::uint8_t out[2];
    // taken is preset to 9 so the check proves take writes it; out receives 10 and 11, and the
    // overflow flag is cleared along with the contents.
    std::size_t taken = 9;
    b.take(out, 2, taken);
    EXPECT_EQ(taken, 2u);
    EXPECT_EQ(out[1], 11);
    EXPECT_TRUE(b.isEmpty());
    EXPECT_FALSE(b.overflowed());
    b.take(out, 2, taken);
    EXPECT_EQ(taken, 0u);

    *b.writePointer() = 42;
    // The byte written through writePointer lands just after the channel byte; setMessageLength(1)
    // makes it the whole message.
    b.setMessageLength(1);
    EXPECT_EQ(message(b), Bytes{42});
}

// Each buffer has 4 bytes, so 3 message bytes fit: a 4-byte write returns 0 and stores nothing, a
// 3-byte write returns 1, and after that no room is left even for 1 byte.
TEST(PCLbuffer, ChannelWriteIsWholeOrNothing) {
    std::uint8_t in[4], out[4];
    PCLbuffer input(in, 4, 1), output(out, 4, 1);
    PCLchannel c(input, output);
    const std::uint8_t bytes[] = {1, 2, 3, 4};
    EXPECT_EQ(c.write(bytes, 4), 0);
    EXPECT_TRUE(output.isEmpty());
    EXPECT_EQ(c.write(bytes, 3), 1);
    EXPECT_EQ(message(output), (Bytes{1, 2, 3}));
    EXPECT_EQ(c.write(bytes, 1), 0);
}

TEST(PCLbufferDeathTest, NeedsRoomForAMessageByte) {
    std::uint8_t storage[1];
    // With bufferMax 1 nothing fits beside the channel byte; the check matches the failed
    // condition text and the source name.
    EXPECT_ASSERT_FAILS(PCLbuffer(storage, 1, 0), "bufferMax > 1", "pclbuf");
}

class PCLmultiplexerTest : public ::testing::Test {
  protected:
    // Brings the link up before every test by starting it and feeding the acquisition reply; the
    // final wire() drains the start-up frames so tests see only their own traffic.
    PCLmultiplexerTest() {
        MemoryPort::connect(pc, instrument);
        mux.link().startLink(pc);
        pc.inject(controlFrame(ControlMsg_StartLinkAcq));
        mux.timeSlice();
        wire();
    }
    // Drains what the pc port has sent since the last call, so repeated calls never return the
    // same frame twice.
    std::vector<Frame> wire() { return decodeAll(pc.takeSent()); }
    // Runs one slice after the Ack, so a frame waiting on that ack goes out within the same step.
    void ack(std::uint8_t sequence) {
        pc.inject(controlFrame(ControlMsg_Ack, sequence));
        mux.timeSlice();
    }
    void write(std::uint8_t channel, const Bytes& m) {
        ASSERT_EQ(mux.channel(channel).write(m.data(), m.size()), 1);
    }

    ManualClock clock;
    MemoryPort pc, instrument;
    PCLmultiplexer mux{clock};
};

// The first payload byte picks the channel. Every frame is acked, even one with no such channel or
// an empty payload, and channel 1 gathers both of its messages in order: AA BB, then CC.
TEST_F(PCLmultiplexerTest, ReceivedMessagesGoToTheirChannel) {
    pc.inject(dataFrame(5, {1, 0xAA, 0xBB}));
    pc.inject(dataFrame(6, {3, 0x01}));  // no such channel
    pc.inject(dataFrame(7, {}));         // no channel byte
    pc.inject(dataFrame(8, {0, 0x02}));
    pc.inject(dataFrame(9, {1, 0xCC}));
    for (int i = 0; i < 6; ++i) mux.timeSlice();
    EXPECT_EQ(message(mux.channel(1).in()), (Bytes{0xAA, 0xBB, 0xCC}));
    EXPECT_EQ(message(mux.channel(0).in()), Bytes{0x02});
    EXPECT_TRUE(mux.channel(2).in().isEmpty());
    EXPECT_EQ(wire(), (std::vector<Frame>{ctl(ControlMsg_Ack, 5), ctl(ControlMsg_Ack, 6),
                                          ctl(ControlMsg_Ack, 7), ctl(ControlMsg_Ack, 8),
                                          ctl(ControlMsg_Ack, 9)}));
    mux.clearAll();
    EXPECT_TRUE(mux.channel(1).in().isEmpty());
}

// The 699 message bytes are cut to the 600 that channel 2's receive buffer holds. The cut itself
// sets no mark; the overflow flag is set only when the next message finds the buffer full, and the
// size stays 601.
TEST_F(PCLmultiplexerTest, OversizedMessagesAreCutAndMarked) {
    Bytes big(700);
    big[0] = 2;
    for (std::size_t i = 1; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i);
    pc.inject(dataFrame(5, big));
    mux.timeSlice();
    // The receive buffer keeps 601 bytes: channel byte and 600 message bytes.
    PCLbuffer& in = mux.channel(2).in();
    EXPECT_EQ(message(in), Bytes(big.begin() + 1, big.begin() + 601));
    EXPECT_FALSE(in.overflowed());
    pc.inject(dataFrame(6, {2, 0x55}));
    mux.timeSlice();
    EXPECT_TRUE(in.overflowed());
    EXPECT_EQ(in.size(), 601);
    EXPECT_EQ(wire(), (std::vector<Frame>{ctl(ControlMsg_Ack, 5), ctl(ControlMsg_Ack, 6)}));
}

// Channel 0 is sent first, with sequence 21, the first after start-up. No second frame goes out
// until 21 is acked, and each ack releases the next pending channel in ascending order.
TEST_F(PCLmultiplexerTest, LowerChannelGoesFirstOneFrameAtATime) {
    write(2, {0x20});
    write(1, {0x10, 0x11});
    write(0, {0x00});
    mux.timeSlice();
    EXPECT_EQ(wire(), (std::vector<Frame>{data(21, {0, 0x00})}));
    EXPECT_FALSE(mux.channel(1).out().isEmpty());
    mux.timeSlice();
    EXPECT_TRUE(wire().empty());
    ack(21);
    EXPECT_EQ(wire(), (std::vector<Frame>{data(22, {1, 0x10, 0x11})}));
    ack(22);
    EXPECT_EQ(wire(), (std::vector<Frame>{data(23, {2, 0x20})}));
    EXPECT_TRUE(mux.channel(2).out().isEmpty());
}

// The wire() call drops what stopping sent. The message stays in channel 1's output until the peer
// restarts the link; the reply goes out first and the message follows as sequence 21.
TEST_F(PCLmultiplexerTest, OutputWaitsWhileTheLinkIsDown) {
    mux.link().stopLink();
    wire();
    write(1, {0x10});
    mux.timeSlice();
    EXPECT_TRUE(wire().empty());
    EXPECT_FALSE(mux.channel(1).out().isEmpty());
    pc.inject(controlFrame(ControlMsg_StartLink));
    mux.timeSlice();
    EXPECT_EQ(wire(), (std::vector<Frame>{ctl(ControlMsg_StartLinkAcq), data(21, {1, 0x10})}));
}

class DiagnosticChannelTest : public PCLmultiplexerTest {
  protected:
    // The diagnostics channel runs on both sides of the mux slice, so its own output is sent and
    // newly received input is handled in one call.
    void slice() {
        diag.timeSlice();
        mux.timeSlice();
        diag.timeSlice();
    }
    // Prefixes channel byte 0. In these tests the body's first byte selects the kind: 0 for texts
    // read by takePrintf, 1 for message boxes, 2 for version records.
    void fromInstrument(std::uint8_t sequence, const Bytes& body) {
        Bytes m{0};
        m.insert(m.end(), body.begin(), body.end());
        pc.inject(dataFrame(sequence, m));
        slice();
    }
    // Fills the buffer with '#' and presets n to 99, so the check shows that takePrintf writes
    // both n and a terminator at out[n]; a false return becomes "(none)".
    std::string takePrintf(std::size_t size = 700) {
        std::string out(size, '#');
        std::size_t n = 99;
        if (!diag.takePrintf(out.data(), size, n)) return "(none)";
        EXPECT_EQ(out[n], '\0');
        return out.substr(0, n);
    }

    DiagnosticChannel diag{mux.channel(0)};
};

TEST_F(DiagnosticChannelTest, SendsThePcVersionOnceExactly) {
    slice();
    // The first slice sends the PC version record as a single frame; after its ack, further slices
    // and 500 ms on the clock send nothing more.
    EXPECT_EQ(pc.takeSent(), (Bytes{0x7E, 0x15, 0x00, 0x02, 0x01, 0x00, 0x02, 0x0A, 0x00, 0x00,
                                    0x00, 0x00, 0x00, 0x00, 0x00, 0x5E, 0xD6, 0xA1, 0x28, 0x7E}));
    ack(21);
    slice();
    clock.advance(500);
    slice();
    EXPECT_TRUE(wire().empty());
}

TEST_F(DiagnosticChannelTest, KeepsTheInstrumentVersion) {
    EXPECT_FALSE(diag.instrumentVersionReceived());
    // Serials arrive low byte first: 0x39, 0x30 give 0x3039 = 12345, and 0x78 56 34 12 gives
    // 0x12345678.
    fromInstrument(5, {2, 0x03, 0x55, 3, 7, 1, 0x39, 0x30, 0x78, 0x56, 0x34, 0x12});
    const DiagVersionRecordT& v = diag.instrumentVersion();
    EXPECT_TRUE(diag.instrumentVersionReceived());
    EXPECT_TRUE(v.isValid());
    EXPECT_TRUE(v.isGerman());
    EXPECT_EQ(v.majorVersion, 3);
    EXPECT_EQ(v.minorVersion, 7);
    EXPECT_EQ(v.experimentalRelease, 1);
    EXPECT_EQ(v.instrumentSerial, 12345);
    EXPECT_EQ(v.sensorSerial, 0x12345678u);

    // Not marked valid, English, negative serial: stored as it came.
    fromInstrument(6, {2, 0x04, 0, 2, 1, 0, 0xFF, 0xFF, 0, 0, 0, 0});
    EXPECT_FALSE(v.isValid());
    EXPECT_FALSE(v.isGerman());
    EXPECT_EQ(v.language(), 2);
    // The bytes 0xFF, 0xFF are read as a signed 16-bit value, giving -1.
    EXPECT_EQ(v.instrumentSerial, -1);
    // A record cut short is not taken.
    fromInstrument(7, {2, 0x01, 0, 9, 9});
    // Only four bytes follow the kind byte, fewer than a full record, so the fields from message 6
    // remain.
    EXPECT_EQ(v.majorVersion, 2);
}

TEST_F(DiagnosticChannelTest, HandsOverTextsAndNotesOverruns) {
    EXPECT_EQ(takePrintf(), "(none)");
    fromInstrument(5, {0, 'H', 'e', 'l', 'l', 'o', 0});
    EXPECT_TRUE(diag.hasPrintf());
    EXPECT_EQ(takePrintf(), "Hello");
    EXPECT_EQ(takePrintf(), "(none)");
    EXPECT_FALSE(diag.overrun());

    fromInstrument(6, {0, 'a', 'b', 0});
    fromInstrument(7, {1, 'B', 'o', 'x', 0});
    // "ab" is still untaken when the box arrives, which sets overrun and leaves no text pending.
    EXPECT_TRUE(diag.overrun());
    EXPECT_FALSE(diag.hasPrintf());
    std::string box(10, '#');
    std::size_t n = 0;
    ASSERT_TRUE(diag.takeMessageBox(box.data(), box.size(), n));
    // n + 1 also covers the terminator: "Box" plus '\0' is 4 characters.
    EXPECT_EQ(box.substr(0, n + 1), std::string("Box", 4));

    // No terminator from the line, and a caller's buffer smaller than the text.
    fromInstrument(8, {0, 'x', 'y', 'z'});
    // With room for 3 characters, the unterminated "xyz" comes back as "xy" with the terminator in
    // the third slot.
    EXPECT_EQ(takePrintf(3), "xy");
    // A version message after a text leaves the pending text alone.
    fromInstrument(9, {0, 'k', 0});
    fromInstrument(10, {2, 1, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(takePrintf(), "k");
}

TEST_F(DiagnosticChannelTest, QueuesTextsOnlyOnAnEmptyOutput) {
    // The second call fails because channel 0's output still holds "Hi"; the payload reads channel
    // 0, kind 0, the text and a terminator.
    EXPECT_TRUE(diag.sendPrintf("Hi"));
    EXPECT_FALSE(diag.sendPrintf("again"));
    mux.timeSlice();
    EXPECT_EQ(wire(), (std::vector<Frame>{data(21, {0, 0, 'H', 'i', 0})}));
    ack(21);

    EXPECT_TRUE(diag.sendPrintf(std::string(700, 'p')));
    mux.timeSlice();
    std::vector<Frame> frames = wire();
    ASSERT_EQ(frames.size(), 1u);
    Bytes expected{0, 0};
    // A 700-character text is cut to 598 characters, so the payload is 2 + 598 + 1 = 601 bytes,
    // the size of the buffer.
    expected.insert(expected.end(), 598, 'p');
    expected.push_back(0);
    EXPECT_EQ(frames[0].payload, expected);
    ack(22);

    EXPECT_TRUE(diag.sendMessageBox("Stop"));
    mux.timeSlice();
    frames = wire();
    ASSERT_EQ(frames.size(), 1u);
    expected = {0, 1, 'S', 't', 'o', 'p'};
    // Message boxes are zero-padded to a fixed 131 bytes: 2 header bytes, "Stop", then 125 zeros.
    expected.resize(131, 0);
    EXPECT_EQ(frames[0].payload, expected);
}

}  // namespace
