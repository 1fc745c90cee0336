// The link state machine against a scripted instrument on an in-memory line: start and
// stop, acknowledgement by sequence number, retransmission, duplicates, keep-alive,
// and a peer that misbehaves.
#include <gtest/gtest.h>

#include <sstream>

#include "fakes.h"
#include "pclink.h"

using namespace linktest;

namespace {

// Tests PCLink by stepping it with timesSlice against a connected pair of MemoryPorts and a manual
// clock. Each test therefore controls exactly what the instrument sends and when time passes. The
// instrument's side is scripted by injecting encoded frames into pc, and what the link sends is
// read back with takeSent, decoded by wire(). Tests drive startLink, listen, resumeLink or
// stopLink, then sendMsg and receiveMsg. They check the link state, the exact frames on the line,
// the port's purge counts and the statistics counters.
class PCLinkTest : public ::testing::Test {
  protected:
    PCLinkTest() { MemoryPort::connect(pc, instrument); }

    // Each call is one turn of the link; time moves only through clock.advance.
    void slice(int n = 1) {
        for (int i = 0; i < n; ++i) link.timesSlice();
    }
    // The frames the PC put on the line since the last call.
    std::vector<Frame> wire() {
        instrument.received.clear();
        return decodeAll(pc.takeSent());
    }
    // Places the bytes in pc as if the instrument had sent them; the link reads them on a later
    // slice.
    void fromInstrument(const Bytes& bytes) { pc.inject(bytes); }
    // Starts the link, answers with the start acknowledgement and runs one slice so the link is
    // up. The final wire() discards the start frame, so checks see only later traffic.
    void bringUp() {
        link.startLink(pc);
        fromInstrument(controlFrame(ControlMsg_StartLinkAcq));
        slice();
        ASSERT_EQ(link.linkState(), LinkUp);
        wire();
    }
    int send(const Bytes& message) { return link.sendMsg(message.data(), message.size()); }
    // Takes one message if the link holds one; nullopt-like empty vector with result.
    int receive(Bytes& out, std::size_t size = 600) {
        out.assign(size, 0);
        std::size_t n = 0;
        const int r = link.receiveMsg(out.data(), size, n);
        // Only kTaken and kTakenCut carry a message; on kTakenCut the length is cut to the buffer
        // size.
        out.resize(r == PCLink::kTaken || r == PCLink::kTakenCut ? n : 0);
        return r;
    }

    ManualClock clock;
    MemoryPort pc, instrument;
    // Built from clock, which is declared earlier and so already exists.
    PCLink link{clock};
};

TEST_F(PCLinkTest, StartIsRepeatedUntilThePeerAnswers) {
    link.startLink(pc);
    // startLink purges both directions of the port before its first start frame.
    EXPECT_EQ(pc.transmitPurges, 1);
    EXPECT_EQ(pc.receivePurges, 1);
    EXPECT_EQ(pc.takeSent(), (Bytes{0x7E, 0x80, 0x01, 0xF2, 0xA2, 0x45, 0xDD, 0x7E}));
    EXPECT_EQ(link.linkState(), LinkStarting);

    // Start frames repeat every 2000 ms: none at 1999, one at 2000.
    clock.advance(1999);
    slice();
    EXPECT_TRUE(wire().empty());
    clock.advance(1);
    slice();
    EXPECT_EQ(wire(), (std::vector<Frame>{ctl(ControlMsg_StartLink)}));
    // No keep-alive while starting, however long it takes.
    clock.advance(1500);
    slice();
    EXPECT_TRUE(wire().empty());

    // The acknowledgement brings the link up without any frame in reply.
    fromInstrument(controlFrame(ControlMsg_StartLinkAcq));
    slice();
    EXPECT_EQ(link.linkState(), LinkUp);
    EXPECT_TRUE(wire().empty());
}

TEST_F(PCLinkTest, PeerStartIsAnsweredAlsoAfterAStop) {
    link.startLink(pc);
    wire();
    // A peer start while the PC is itself starting gets a start acknowledgement after a second
    // transmit purge, and the link comes up.
    fromInstrument(controlFrame(ControlMsg_StartLink));
    slice();
    EXPECT_EQ(link.linkState(), LinkUp);
    EXPECT_EQ(pc.transmitPurges, 2);
    EXPECT_EQ(wire(), (std::vector<Frame>{ctl(ControlMsg_StartLinkAcq)}));

    // A peer stop drops the link without a reply; a later peer start brings it straight back up.
    fromInstrument(controlFrame(ControlMsg_StopLink));
    slice();
    EXPECT_EQ(link.linkState(), LinkDown);
    EXPECT_TRUE(wire().empty());
    fromInstrument(controlFrame(ControlMsg_StartLink));
    slice();
    EXPECT_EQ(link.linkState(), LinkUp);
    EXPECT_EQ(wire(), (std::vector<Frame>{ctl(ControlMsg_StartLinkAcq)}));
}

TEST_F(PCLinkTest, StopLinkTellsThePeerOnlyWhenUp) {
    link.startLink(pc);
    wire();
    // Stopped while still starting, the link sends no stop frame.
    link.stopLink();
    EXPECT_EQ(link.linkState(), LinkDown);
    EXPECT_TRUE(wire().empty());

    link.startLink(pc);
    fromInstrument(controlFrame(ControlMsg_StartLinkAcq));
    slice();
    wire();
    const int purges = pc.transmitPurges;
    // Stopped while up, it purges transmit once more and sends a stop frame.
    link.stopLink();
    EXPECT_EQ(pc.transmitPurges, purges + 1);
    EXPECT_EQ(pc.takeSent(), (Bytes{0x7E, 0x80, 0x03, 0x1C, 0xAC, 0x24, 0xF1, 0x7E}));
    EXPECT_EQ(link.linkState(), LinkDown);
    Bytes got;
    EXPECT_EQ(send({0x02}), PCLink::kNotUp);
    EXPECT_EQ(receive(got), PCLink::kNotUp);
}

TEST_F(PCLinkTest, DataFrameWaitsForItsAcknowledgement) {
    bringUp();
    // The first data frame after a start carries sequence 21.
    EXPECT_EQ(send({0x02, 0x09}), PCLink::kSent);
    const Bytes first = pc.takeSent();
    EXPECT_EQ(first, (Bytes{0x7E, 0x15, 0x02, 0x09, 0x51, 0xB9, 0x9D, 0x50, 0x7E}));
    // Only one data frame may be outstanding, so a second send is busy.
    EXPECT_EQ(send({0x03}), PCLink::kBusy);

    // An acknowledgement of another sequence does not free the link.
    fromInstrument(controlFrame(ControlMsg_Ack, 20));
    // The retransmission time is 888 ms, so nothing is resent at 887.
    clock.advance(887);
    slice();
    EXPECT_TRUE(wire().empty());
    EXPECT_EQ(send({0x03}), PCLink::kBusy);

    // Nothing was ever acknowledged by the PC, so the frame goes out alone.
    clock.advance(1);
    slice();
    EXPECT_EQ(pc.takeSent(), first);
    // Every further 888 ms without the right acknowledgement sends the same bytes again.
    clock.advance(888);
    slice();
    EXPECT_EQ(pc.takeSent(), first);

    // Only the acknowledgement for 21 frees the link; the next frame takes 22.
    fromInstrument(controlFrame(ControlMsg_Ack, 21));
    slice();
    EXPECT_TRUE(link.readyToSend());
    EXPECT_EQ(send({0x03}), PCLink::kSent);
    EXPECT_EQ(wire(), (std::vector<Frame>{data(22, {0x03})}));
    // Two retransmissions: at 888 and at 1776 ms.
    EXPECT_EQ(link.statistics().retransmissions, 2u);
    EXPECT_EQ(link.statistics().acksReceived, 1u);
}

TEST_F(PCLinkTest, SequenceNumbersRunFrom21To124ThenWrapToZero) {
    bringUp();
    std::vector<int> sequences;
    // Each frame is acknowledged at once. Sequences 21 to 124 fill the first 104 sends, then the
    // number wraps to 0 and 1.
    for (int i = 0; i < 106; ++i) {
        ASSERT_EQ(send({static_cast<std::uint8_t>(i)}), PCLink::kSent);
        const std::vector<Frame> frames = wire();
        ASSERT_EQ(frames.size(), 1u);
        sequences.push_back(frames[0].value);
        fromInstrument(controlFrame(ControlMsg_Ack, frames[0].value));
        slice();
    }
    EXPECT_EQ(sequences.front(), 21);
    EXPECT_EQ(sequences[103], 124);
    EXPECT_EQ(sequences[104], 0);
    EXPECT_EQ(sequences[105], 1);
}

TEST_F(PCLinkTest, MessageTooLargeForTheSendBufferUsesUpItsSequence) {
    bringUp();
    const Bytes huge(1300, 0x11);
    // 1300 bytes cannot be encoded into the send buffer: nothing goes out and the link stays
    // ready, yet sequence 21 is used up, as the next frame carries 22.
    EXPECT_EQ(send(huge), PCLink::kTooLarge);
    EXPECT_TRUE(wire().empty());
    EXPECT_TRUE(link.readyToSend());
    EXPECT_EQ(send({0x01}), PCLink::kSent);
    EXPECT_EQ(wire(), (std::vector<Frame>{data(22, {0x01})}));
}

TEST_F(PCLinkTest, ReceivedFrameIsDeliveredOnceAndAcknowledgedEachTime) {
    bringUp();
    const Bytes frame = dataFrame(5, {0x02, 0x01, 0x7E});
    fromInstrument(frame);
    slice();
    Bytes got;
    EXPECT_EQ(receive(got), PCLink::kTaken);
    EXPECT_EQ(got, (Bytes{0x02, 0x01, 0x7E}));
    // By the time the message is taken, its acknowledgement is on the line.
    EXPECT_EQ(wire(), (std::vector<Frame>{ctl(ControlMsg_Ack, 5)}));
    EXPECT_EQ(receive(got), PCLink::kNothing);

    // The acknowledgement was lost: the instrument sends the frame again.
    const int purges = pc.transmitPurges;
    // A repeat of the taken sequence is not delivered again, but is acknowledged again after a
    // transmit purge.
    fromInstrument(frame);
    slice();
    EXPECT_EQ(receive(got), PCLink::kNothing);
    EXPECT_EQ(pc.transmitPurges, purges + 1);
    EXPECT_EQ(pc.takeSent(), (Bytes{0x7E, 0x85, 0x04, 0xFF, 0xBF, 0x45, 0x17, 0x7E}));
    EXPECT_EQ(link.statistics().duplicateFrames, 1u);
}

TEST_F(PCLinkTest, UntakenFrameHoldsBackTheLine) {
    bringUp();
    fromInstrument(dataFrame(5, {0x01}));
    fromInstrument(dataFrame(6, {0x02, 0x03, 0x04}));
    // Frame 5 is held until taken, so after three slices frame 6 still waits unread in the port.
    slice(3);
    EXPECT_FALSE(pc.received.empty());
    Bytes got;
    // A 2-byte buffer takes the 1-byte message whole.
    EXPECT_EQ(receive(got, 2), PCLink::kTaken);
    EXPECT_EQ(got, Bytes{0x01});
    slice();
    EXPECT_TRUE(pc.received.empty());
    // The 3-byte message is cut to the 2-byte buffer and reported as kTakenCut.
    EXPECT_EQ(receive(got, 2), PCLink::kTakenCut);
    EXPECT_EQ(got, (Bytes{0x02, 0x03}));
    EXPECT_EQ(wire(), (std::vector<Frame>{ctl(ControlMsg_Ack, 5), ctl(ControlMsg_Ack, 6)}));
}

TEST_F(PCLinkTest, RetransmissionRepeatsTheLastAcknowledgementOnceOneWasSent) {
    bringUp();
    fromInstrument(dataFrame(5, {0x01}));
    slice();
    Bytes got;
    ASSERT_EQ(receive(got), PCLink::kTaken);
    ASSERT_EQ(send({0x09}), PCLink::kSent);
    EXPECT_EQ(wire(), (std::vector<Frame>{ctl(ControlMsg_Ack, 5), data(21, {0x09})}));
    const int purges = pc.transmitPurges;
    // At 888 ms the retransmission purges transmit and sends the acknowledgement of 5 again, ahead
    // of the data frame, as the first time.
    clock.advance(888);
    slice();
    EXPECT_EQ(pc.transmitPurges, purges + 1);
    EXPECT_EQ(wire(), (std::vector<Frame>{ctl(ControlMsg_Ack, 5), data(21, {0x09})}));
}

TEST_F(PCLinkTest, KeepAliveOnAQuietLine) {
    bringUp();
    // Keep-alive comes after 1000 ms without traffic: none at 999, one at 1000.
    clock.advance(999);
    slice();
    EXPECT_TRUE(wire().empty());
    clock.advance(1);
    slice();
    EXPECT_EQ(pc.takeSent(), (Bytes{0x7E, 0x80, 0x05, 0xF5, 0xCF, 0x81, 0xC4, 0x7E}));
    // A good frame received also counts as traffic.
    clock.advance(600);
    // A good frame received 600 ms after the keep-alive restarts the count, so the next one is due
    // 1000 ms after it.
    fromInstrument(controlFrame(ControlMsg_KeepAliveAck));
    slice();
    clock.advance(999);
    slice();
    EXPECT_TRUE(wire().empty());
    clock.advance(1);
    slice();
    EXPECT_EQ(wire(), (std::vector<Frame>{ctl(ControlMsg_KeepAlive)}));

    // A keep-alive from the peer is answered at once.
    fromInstrument(controlFrame(ControlMsg_KeepAlive));
    slice();
    EXPECT_EQ(pc.takeSent(), (Bytes{0x7E, 0x80, 0x06, 0x6C, 0xC6, 0xD0, 0x7D, 0x5E, 0x7E}));
}

TEST_F(PCLinkTest, ReceiveSilenceTimerFollowsGoodFramesOnly) {
    bringUp();
    // Receive silence expires after 20000 ms without a good frame. Garbage at 19999 does not
    // restart it, but it is counted as bad.
    clock.advance(19999);
    fromInstrument({0x7E, 0x01, 0x02, 0x7E});  // not a frame
    slice();
    EXPECT_FALSE(link.receiveSilenceExpired());
    clock.advance(1);
    EXPECT_TRUE(link.receiveSilenceExpired());
    fromInstrument(controlFrame(ControlMsg_KeepAliveAck));
    slice();
    EXPECT_FALSE(link.receiveSilenceExpired());
    EXPECT_EQ(link.statistics().badFrames, 1u);
}

// Whatever arrives, in whatever state, is handled without an assertion and leaves the
// link able to start.
TEST_F(PCLinkTest, MisbehavingPeerCannotBreakTheLink) {
    const Bytes hostile[] = {
        dataFrame(37, {0x00}),                                   // data before the link is up
        dataFrame(5, {0x00}),                                    // data before the link is up
        controlFrame(ControlMsg_KeepAlive),                      // keep-alive before the link is up
        controlFrame(ControlMsg_Ack, 21),                        // acknowledgement of nothing
        {0x7E, 0x7D, 0x5D, 0x00, 0x24, 0xB7, 0xEA, 0xBB, 0x7E},  // sequence 125
        encode(true, 0, {}),                                     // control frame without a code
        controlFrame(0),
        controlFrame(7),
        controlFrame(0xFF),
    };
    link.startLink(pc);
    wire();
    // While the link is starting, none of these draws a reply or changes the state.
    for (const Bytes& b : hostile) fromInstrument(b);
    slice(20);
    EXPECT_EQ(link.linkState(), LinkStarting);
    EXPECT_EQ(wire(), std::vector<Frame>{});

    // The acknowledgement comes ahead of the same frames, so this time they meet a link that is
    // up.
    fromInstrument(controlFrame(ControlMsg_StartLinkAcq));
    for (const Bytes& b : hostile) fromInstrument(b);
    slice(20);
    EXPECT_EQ(link.linkState(), LinkUp);
    Bytes got;
    int delivered = 0;
    for (int i = 0; i < 20; ++i) {
        slice();
        // Taking inside the loop releases the held frames one after another.
        if (receive(got) == PCLink::kTaken) ++delivered;
    }
    // Nothing was taken before: 37 is new, and so is 5.
    EXPECT_EQ(delivered, 2);
    // A held frame keeps what comes behind it until it is taken.
    EXPECT_EQ(wire(), (std::vector<Frame>{ctl(ControlMsg_Ack, 37), ctl(ControlMsg_Ack, 5),
                                          ctl(ControlMsg_KeepAliveAck)}));
}

// Whatever number the peer gives its first frame after a start (its own start, the
// PC's, or the PC's again after a silence), the frame is new: taken and acknowledged.
// Its repeat, and only that, is dropped.
TEST_F(PCLinkTest, FirstFrameAfterAStartIsNeverARepeat) {
    enum How { kPcStarts, kPeerStarts, kPcStartsAgain };
    for (const How how : {kPcStarts, kPeerStarts, kPcStartsAgain}) {
        for (const std::uint8_t first : {std::uint8_t{37}, std::uint8_t{0}, std::uint8_t{20},
                                         std::uint8_t{21}, kPCLmaxSequence}) {
            SCOPED_TRACE(testing::Message() << "start " << how << ", first frame " << int(first));
            PCLink l(clock);
            l.setResetOnPeerStart(true);
            if (how == kPcStartsAgain) {
                // A session that took frames 36 and 37 before the silence.
                l.startLink(pc);
                pc.inject(controlFrame(ControlMsg_StartLinkAcq));
                l.timesSlice();
                std::uint8_t got[8];
                std::size_t n = 0;
                // With kPcStartsAgain, the earlier session ends on the very number the new first
                // frame will carry. That frame would pass for a repeat if the number survived the
                // stop.
                for (std::uint8_t seq : {std::uint8_t{36}, first}) {
                    pc.inject(dataFrame(seq, {0x01}));
                    l.timesSlice();
                    ASSERT_EQ(l.receiveMsg(got, sizeof got, n), PCLink::kTaken);
                }
                l.stopLink();
            }
            if (how == kPeerStarts) {
                l.listen(pc);
                pc.inject(controlFrame(ControlMsg_StartLink));
            } else {
                l.startLink(pc);
                pc.inject(controlFrame(ControlMsg_StartLinkAcq));
            }
            l.timesSlice();
            ASSERT_EQ(l.linkState(), LinkUp);
            pc.takeSent();
            // Whatever its number, including 21 and kPCLmaxSequence, the first frame is taken and
            // acknowledged.
            pc.inject(dataFrame(first, {0x42}));
            l.timesSlice();
            std::uint8_t got[8];
            std::size_t n = 0;
            ASSERT_EQ(l.receiveMsg(got, sizeof got, n), PCLink::kTaken);
            EXPECT_EQ(got[0], 0x42);
            EXPECT_EQ(decodeAll(pc.takeSent()), (std::vector<Frame>{ctl(ControlMsg_Ack, first)}));
            // Its immediate repeat is the one frame counted as a duplicate.
            pc.inject(dataFrame(first, {0x42}));
            l.timesSlice();
            EXPECT_EQ(l.receiveMsg(got, sizeof got, n), PCLink::kNothing);
            EXPECT_EQ(l.statistics().duplicateFrames, 1u);
            pc.takeSent();
        }
    }
}

TEST_F(PCLinkTest, DataFromAPeerThatThinksTheLinkIsUpDoesNotBlockTheStart) {
    bringUp();
    link.stopLink();
    link.startLink(pc);
    wire();
    // The instrument keeps repeating its frame, then answers the start.
    fromInstrument(dataFrame(9, {0x01}));
    fromInstrument(controlFrame(ControlMsg_StartLink));
    // The stale data frame ahead of the start does not stop the link coming up.
    slice(2);
    EXPECT_EQ(link.linkState(), LinkUp);
    // After the start the same sequence 9 is new and taken.
    fromInstrument(dataFrame(9, {0x01}));
    slice();
    Bytes got;
    EXPECT_EQ(receive(got), PCLink::kTaken);
}

TEST_F(PCLinkTest, ListeningSendsNothingUntilThePeerStarts) {
    link.listen(pc);
    // Listening sends nothing even after 5000 ms, and the link stays down.
    clock.advance(5000);
    slice();
    EXPECT_TRUE(wire().empty());
    EXPECT_EQ(link.linkState(), LinkDown);
    fromInstrument(controlFrame(ControlMsg_StartLink));
    slice();
    EXPECT_EQ(link.linkState(), LinkUp);
    EXPECT_EQ(wire(), (std::vector<Frame>{ctl(ControlMsg_StartLinkAcq)}));
    // peerStarts counts the accepted start.
    EXPECT_EQ(link.peerStarts(), 1u);
}

TEST_F(PCLinkTest, AResumedLinkSendsItsUnacknowledgedFrameAgain) {
    bringUp();
    ASSERT_EQ(send({0x02, 0x09}), PCLink::kSent);
    link.stopLink();
    wire();
    // resumeLink sends a start frame but keeps the unacknowledged frame 21.
    link.resumeLink(pc);
    EXPECT_EQ(wire(), (std::vector<Frame>{ctl(ControlMsg_StartLink)}));
    fromInstrument(controlFrame(ControlMsg_StartLinkAcq));
    // Once the link is up, frame 21 goes out again when its 888 ms come, and the link stays busy.
    clock.advance(888);
    slice();
    EXPECT_EQ(wire(), (std::vector<Frame>{data(21, {0x02, 0x09})}));
    EXPECT_EQ(send({0x03}), PCLink::kBusy);
}

TEST_F(PCLinkTest, APeerStartingAfreshResetsTheFrameStateWhenAsked) {
    for (bool reset : {false, true}) {
        PCLink l(clock);
        l.setResetOnPeerStart(reset);
        l.startLink(pc);
        pc.inject(controlFrame(ControlMsg_StartLinkAcq));
        l.timesSlice();
        // Frame 21 is received and taken, and the reply is sent as 21 too.
        pc.inject(dataFrame(21, {0x01}));
        l.timesSlice();
        std::uint8_t got[8];
        std::size_t n = 0;
        ASSERT_EQ(l.receiveMsg(got, sizeof got, n), PCLink::kTaken);
        ASSERT_EQ(l.sendMsg(got, 1), PCLink::kSent);
        // The peer's program starts again: its first frame is 21 once more.
        pc.inject(controlFrame(ControlMsg_StartLink));
        l.timesSlice();
        pc.inject(dataFrame(21, {0x02}));
        l.timesSlice();
        // Without reset, the new 21 is a duplicate and the sent frame still waits for its
        // acknowledgement. With reset, the new 21 is taken and the link is ready to send again.
        EXPECT_EQ(l.receiveMsg(got, sizeof got, n), reset ? PCLink::kTaken : PCLink::kNothing)
            << reset;
        EXPECT_EQ(l.readyToSend(), reset);
        pc.takeSent();
    }
}

TEST(IntervalTimer, ExpiresAtItsDeadlineAlsoAcrossTheWrap) {
    // The clock starts 256 ms before the 32-bit wrap, so the 888 ms interval crosses it.
    ManualClock clock(0xFFFFFF00u);
    IntervalTimer t(clock, 888);
    // A timer that was never restarted reports expired.
    EXPECT_TRUE(t.expired());
    t.restart();
    clock.advance(887);
    EXPECT_FALSE(t.expired());
    std::ostringstream running;
    t.print(running);
    EXPECT_EQ(running.str(), "timer status: timeInterval=888 running (1) left\n");
    clock.advance(1);
    EXPECT_TRUE(t.expired());
    std::ostringstream expired;
    t.print(expired);
    EXPECT_EQ(expired.str(), "timer status: timeInterval=888 expired\n");

    // Changing the interval leaves the timer expired until it is restarted.
    t.setInterval(100);
    EXPECT_TRUE(t.expired());
    t.restart();
    EXPECT_FALSE(t.expired());
}

// Two links back to back over a line that drops and corrupts bytes: every message
// arrives once, in order.
TEST(PCLinkPair, NoisyLineDeliversEveryMessageOnceInOrder) {
    ManualClock clock;
    MemoryPort a, b;
    MemoryPort::connect(a, b);
    std::uint32_t seed = 12345;
    // One shared generator serves both directions. Of each 1000 values, r below 4 drops the byte
    // and 4 to 7 flips one of its upper four bits, so about 0.4% of bytes are lost and 0.4%
    // damaged.
    auto noise = [&seed](std::uint8_t& byte) {
        seed = seed * 1103515245u + 12345u;
        const std::uint32_t r = (seed >> 16) % 1000;
        if (r < 4) return false;
        if (r < 8) byte ^= static_cast<std::uint8_t>(1u << (r % 8));
        return true;
    };
    a.fault = noise;
    b.fault = noise;
    PCLink left(clock), right(clock);
    left.startLink(a);
    right.startLink(b);

    std::vector<Bytes> toRight, toLeft, gotRight, gotLeft;
    for (int i = 0; i < 150; ++i) {
        // Sizes run from 1 to 300 bytes, and each message toward left ends with an extra 0x7E
        // byte.
        Bytes m(static_cast<std::size_t>(1 + (i * 37) % 300));
        for (std::size_t k = 0; k < m.size(); ++k) m[k] = static_cast<std::uint8_t>(i + k * 3);
        toRight.push_back(m);
        m.push_back(0x7E);
        toLeft.push_back(m);
    }
    std::size_t sentRight = 0, sentLeft = 0;
    // 1300 bytes is larger than any message here, so receiveMsg never has to cut one.
    Bytes buffer(1300);
    // Up to 200000 steps of 5 ms; in each step both links get one slice, one send attempt and one
    // take attempt.
    for (int step = 0; step < 200000 && (gotRight.size() < 150 || gotLeft.size() < 150); ++step) {
        clock.advance(5);
        left.timesSlice();
        right.timesSlice();
        if (sentRight < toRight.size() &&
            left.sendMsg(toRight[sentRight].data(), toRight[sentRight].size()) == PCLink::kSent)
            ++sentRight;
        if (sentLeft < toLeft.size() &&
            right.sendMsg(toLeft[sentLeft].data(), toLeft[sentLeft].size()) == PCLink::kSent)
            ++sentLeft;
        std::size_t n = 0;
        if (right.receiveMsg(buffer.data(), buffer.size(), n) == PCLink::kTaken)
            gotRight.emplace_back(buffer.begin(), buffer.begin() + n);
        if (left.receiveMsg(buffer.data(), buffer.size(), n) == PCLink::kTaken)
            gotLeft.emplace_back(buffer.begin(), buffer.begin() + n);
    }
    EXPECT_EQ(gotRight, toRight);
    EXPECT_EQ(gotLeft, toLeft);
    // The noise must really have struck: some bad frames and some retransmissions.
    EXPECT_GT(left.statistics().badFrames + right.statistics().badFrames, 0u);
    EXPECT_GT(left.statistics().retransmissions + right.statistics().retransmissions, 0u);
}

}  // namespace
