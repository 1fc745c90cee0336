#include "console.h"

#include <gtest/gtest.h>

// Test runs, scripts and pipes have no keyboard: nothing may wait for one.
TEST(Console, WithoutTerminalThereAreNoKeysAndNoWait) {
    if (platform::stdinIsTerminal()) GTEST_SKIP() << "standard input is a terminal";
    EXPECT_FALSE(platform::keyPressed());
    EXPECT_EQ(platform::readKey(), platform::kNoKey);
    EXPECT_EQ(platform::waitForKey(), platform::kNoKey);
    platform::restoreConsole();
}
