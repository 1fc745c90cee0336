#include "clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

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
