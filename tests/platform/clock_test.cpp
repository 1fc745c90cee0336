#include "clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <vector>

using platform::ManualClock;

TEST(ManualClock, SleepAndYieldMoveTimeAtOnceSecondsFollowTicks) {
    ManualClock clock(5000, 1700000000);
    EXPECT_EQ(clock.ticks(), 5000u);
    EXPECT_EQ(clock.seconds(), 1700000000);
    clock.sleep(999);
    EXPECT_EQ(clock.ticks(), 5999u);
    EXPECT_EQ(clock.seconds(), 1700000000);
    clock.yield();
    EXPECT_EQ(clock.ticks(), 6000u);
    EXPECT_EQ(clock.seconds(), 1700000001);
    clock.setYieldStepMs(0);
    clock.yield();
    clock.advance(2500);
    EXPECT_EQ(clock.ticks(), 8500u);
    EXPECT_EQ(clock.seconds(), 1700000003);
    EXPECT_EQ(clock.sleepCount(), 1u);
    EXPECT_EQ(clock.yieldCount(), 2u);
}

TEST(ManualClock, WaitLooksAtTheSourceAsItsTimeGoesOn) {
    ManualClock clock(100);
    std::vector<uint32_t> asked;
    // Something that comes 30 ms after the wait began.
    auto comesAt130 = [&](uint32_t timeoutMs) {
        asked.push_back(timeoutMs);
        return clock.ticks() >= 130;
    };
    EXPECT_TRUE(clock.waitFor(1000, comesAt130));
    EXPECT_EQ(clock.ticks(), 130u);
    EXPECT_EQ(asked.size(), 31u);
    for (uint32_t t : asked) EXPECT_EQ(t, 0u);

    // Nothing comes: the whole time-out passes.
    EXPECT_FALSE(clock.waitFor(250, [](uint32_t) { return false; }));
    EXPECT_EQ(clock.ticks(), 380u);
    clock.setWaitStepMs(100);
    EXPECT_FALSE(clock.waitFor(250, [](uint32_t) { return false; }));
    EXPECT_EQ(clock.ticks(), 630u);
    EXPECT_EQ(clock.waitCount(), 3u);
    EXPECT_EQ(clock.sleepCount(), 0u);
}

TEST(SystemClock, WaitHandsTheWholeTimeOutToTheSource) {
    uint32_t given = 0;
    EXPECT_TRUE(platform::systemClock().waitFor(1234, [&](uint32_t ms) {
        given = ms;
        return true;
    }));
    EXPECT_EQ(given, 1234u);
}

TEST(ManualClock, PollingUntilDeadlineEndsAcrossTickWrap) {
    // A time-out that straddles the 32-bit wrap of the tick count, polled with yields,
    // as the serial layer waits for a byte.
    ManualClock clock(0xFFFFFF00u);
    const uint32_t deadline = clock.ticks() + 750;
    while (static_cast<int32_t>(clock.ticks() - deadline) < 0) clock.yield();
    EXPECT_EQ(clock.yieldCount(), 750u);
    EXPECT_EQ(clock.ticks(), 0xFFFFFF00u + 750u);
    EXPECT_LT(clock.ticks(), 0x1000u);
}

TEST(SystemClock, TicksCountMillisecondsWallClockIsTime) {
    platform::Clock& clock = platform::systemClock();
    EXPECT_EQ(&clock, &platform::systemClock());
    const uint32_t before = clock.ticks();
    clock.sleep(60);
    const uint32_t elapsed = clock.ticks() - before;
    // Only a lower bound: a loaded machine may sleep much longer. Coarse system ticks
    // (10-16 ms on Windows) allow some slack below 60.
    EXPECT_GE(elapsed, 40u);
    EXPECT_LT(elapsed, 60000u);
    clock.yield();
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    EXPECT_LE(std::abs(clock.seconds() - now), 2);
}
