// The in-memory line the link tests and benchmarks run over: its timing and its faults
// must be what they claim, or every test built on it proves less than it says.
#include "memoryLine.h"

#include <gtest/gtest.h>

namespace {

using memline::Bytes;
using memline::MemoryLine;

// Tests a simulated two-ended line driven by a manual clock. Bytes sent at one end can be read at
// the other only once the clock passes their arrival time. That time comes from a per-direction
// delay and, once a rate is set, from each byte's wire time. Each test sends through line.a() or
// line.b(), moves the clock with advance, and drains the far end with readAll. Fault settings and
// counters are kept per direction (kAtoB, kBtoA), and nextArrivalMs reports when the next byte is
// due.
Bytes count(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i);
    return b;
}

// Reads until getByte reports nothing, so the result holds only bytes that have already arrived by
// the clock's current time.
Bytes readAll(PCLport& port) {
    Bytes got;
    for (std::uint8_t b; port.getByte(b);) got.push_back(b);
    return got;
}

class MemoryLineTest : public ::testing::Test {
  protected:
    // Always sends from end a, so the A-to-B faults and counters are the ones that apply.
    void send(const Bytes& b) { line.a().send(b.data(), static_cast<std::uint32_t>(b.size())); }

    platform::ManualClock clock;
    MemoryLine line{clock};
};

// With no rate, bytes are readable at once; a 5 ms delay on B-to-A holds them until the clock
// reaches 5, and nextArrivalMs names that time in advance.
TEST_F(MemoryLineTest, WithoutARateBytesArriveAfterTheDelayOnly) {
    send(count(5));
    EXPECT_EQ(readAll(line.b()), count(5));
    line.faults(memline::kBtoA).delayMs = 5;
    line.b().send(count(3).data(), 3);
    clock.advance(4);
    EXPECT_TRUE(readAll(line.a()).empty());
    EXPECT_EQ(line.nextArrivalMs(), 5u);
    clock.advance(1);
    EXPECT_EQ(readAll(line.a()), count(3));
}

TEST_F(MemoryLineTest, ARateSpreadsABurstOverItsBitTimes) {
    line.setRate(19200);  // 11 bits: 573 microseconds a byte
    send(count(100));
    // Even the first byte needs its 573 microseconds of wire time, so nothing is readable at time
    // zero.
    EXPECT_TRUE(readAll(line.b()).empty());
    clock.advance(1);
    EXPECT_EQ(readAll(line.b()).size(), 1u);
    // Byte k arrives at k times 0.573 ms: at 57 ms that is 99 bytes (99 x 0.573 = 56.7), and one
    // was already read at 1 ms, leaving 98.
    clock.advance(56);  // 57 ms: 99 bytes have arrived
    EXPECT_EQ(line.b().waiting(), 98u);
    clock.advance(1);
    EXPECT_EQ(readAll(line.b()).size(), 99u);
    // The wire is free again: the next byte takes one byte time from now.
    send(count(1));
    // By 58 ms all 100 had landed (the last at 57.3), so this byte starts at once and lands at
    // 58.573, reported rounded up as 59.
    EXPECT_EQ(line.nextArrivalMs(), 59u);
}

TEST_F(MemoryLineTest, PurgingDropsWhatHasNotGoneOutYet) {
    line.setRate(19200);
    send(count(100));
    clock.advance(10);
    line.a().purgeTransmit();
    clock.advance(100);
    EXPECT_EQ(readAll(line.b()).size(), 18u);  // 17 gone out and the one on the wire
    // Purged is 100 minus the 18 already started by 10 ms (the 18th began at 9.74 ms); a byte on
    // the wire is finished, not purged.
    EXPECT_EQ(line.counters(memline::kAtoB).purged, 82u);
    send(count(1));
    // The wire went idle long before 110 ms, so the byte lands at 110.573, reported as 111.
    EXPECT_EQ(line.nextArrivalMs(), 111u);
}

TEST_F(MemoryLineTest, EndsAtDifferentRatesHearNoise) {
    send(count(3));
    EXPECT_EQ(readAll(line.b()), count(3)) << "before open() any rate matches";
    line.a().open(0, 4800);
    line.b().open(0, 19200);
    send(count(3));
    EXPECT_EQ(readAll(line.b()), (Bytes{0xFF, 0xFF, 0xFF}));
    // What went out before a rate change keeps the rate it went at.
    send(count(3));
    line.a().open(0, 19200);
    EXPECT_EQ(readAll(line.b()), (Bytes{0xFF, 0xFF, 0xFF}));
    // open refuses a rate of 299.
    EXPECT_FALSE(line.a().open(0, 299));
}

TEST_F(MemoryLineTest, RandomFaultsHaveTheirRatesAndRepeat) {
    // Runs a fresh line with the given seed: 2000 frames of 100 bytes A-to-B, 1% byte corruption
    // and 5% frame drop, collecting everything delivered.
    auto run = [](std::uint64_t seed) {
        platform::ManualClock clock;
        MemoryLine line(clock, seed);
        line.faults(memline::kAtoB).corruptRate = 0.01;
        line.faults(memline::kAtoB).dropFrameRate = 0.05;
        const Bytes frame = count(100);
        Bytes got;
        for (int i = 0; i < 2000; ++i) {
            line.a().send(frame.data(), 100);
            const Bytes r = readAll(line.b());
            got.insert(got.end(), r.begin(), r.end());
        }
        return std::make_pair(got, line.counters(memline::kAtoB));
    };
    const auto [got, counters] = run(7);
    // Expected 1900 is 1% of the 190000 bytes in the roughly 95% of frames not dropped; 100 drops
    // is 5% of 2000.
    EXPECT_NEAR(double(counters.corrupted), 1900, 200);
    EXPECT_NEAR(double(counters.framesDropped), 100, 40);
    EXPECT_EQ(got.size(), 100 * (2000 - counters.framesDropped));
    std::size_t changed = 0;
    for (std::size_t i = 0; i < got.size(); ++i)
        changed += got[i] != static_cast<std::uint8_t>(i % 100);
    // Each counted corruption changed exactly one delivered byte.
    EXPECT_EQ(changed, counters.corrupted);
    // The same seed repeats the output byte for byte, and a different seed gives a different one.
    EXPECT_EQ(run(7).first, got);
    EXPECT_NE(run(8).first, got);
}

TEST_F(MemoryLineTest, AFaultFunctionAndACutSeeTheirBytes) {
    // The fault sees each byte's index from 0 and may change it; returning false drops it, so byte
    // 3 never arrives.
    line.faults(memline::kAtoB).fault = [](std::uint64_t index, std::uint8_t& b) {
        if (index == 1) b = 0x7E;
        return index != 3;
    };
    send(count(5));
    EXPECT_EQ(readAll(line.b()), (Bytes{0, 0x7E, 2, 4}));

    // Bytes sent in both directions at 10 ms are lost, and a byte sent at 20 ms gets through.
    line.cut(10, 20);
    clock.advance(10);
    send(count(2));
    line.b().send(count(2).data(), 2);
    clock.advance(10);
    send(count(1));
    EXPECT_EQ(readAll(line.b()), count(1));
    EXPECT_TRUE(readAll(line.a()).empty());
}

TEST_F(MemoryLineTest, AFullTransmitQueueRefusesTheRest) {
    line.setRate(19200);
    line.setTransmitCapacity(2048);
    const Bytes big = count(3000);
    EXPECT_FALSE(line.a().send(big.data(), 3000));
    // 2049 bytes are taken and the remaining 951 are counted as refused; send returns false when
    // any byte is refused.
    EXPECT_EQ(line.counters(memline::kAtoB).refused, 3000u - 2049u);
    clock.advance(10);
    // 10 ms frees 17 places (17 x 0.573 = 9.74 ms), exactly the 17 bytes now accepted.
    EXPECT_TRUE(line.a().send(big.data(), 17));
}

TEST_F(MemoryLineTest, RunUntilMovesTimeToTheNextByteOrByTheIdleStep) {
    // Ten bytes at 11 bits and 1200 baud take 91.7 ms in all.
    line.setRate(1200);  // 9.2 ms a byte
    send(count(10));
    std::size_t got = 0;
    int turns = 0;
    ASSERT_TRUE(memline::runUntil(
        clock, line,
        [&] {
            ++turns;
            got += readAll(line.b()).size();
        },
        [&] { return got == 10; }, 1000));
    // runUntil stops at the tenth arrival, 91.7 rounded up to 92.
    EXPECT_EQ(clock.elapsedMs(), 92u);
    // Jumping to each next arrival needs far fewer turns than stepping 1 ms at a time would.
    EXPECT_LT(turns, 40);
    EXPECT_FALSE(memline::runUntil(
        clock, line, [] {}, [] { return false; }, 1000));
    // With nothing left to arrive, runUntil moves by its idle step until its 1000 ms limit has
    // passed, then returns false.
    EXPECT_EQ(clock.elapsedMs(), 1092u);
}

}  // namespace
