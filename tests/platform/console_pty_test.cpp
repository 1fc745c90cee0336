// Key reading on a terminal: a pseudo-terminal stands in as standard input and the test
// types on its master side.
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "console.h"
#include "pty.h"

namespace {

// Puts the slave side of a pseudo-terminal in cooked mode with echo, signals and output
// processing, then makes it standard input; the original standard input is saved with dup for
// TearDown.
class ConsoleOnTerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        termios t;
        ASSERT_EQ(tcgetattr(pty.slaveFd(), &t), 0);
        t.c_lflag |= ICANON | ECHO | ISIG;
        t.c_oflag |= OPOST;
        ASSERT_EQ(tcsetattr(pty.slaveFd(), TCSANOW, &t), 0);
        savedStdin = dup(STDIN_FILENO);
        ASSERT_EQ(dup2(pty.slaveFd(), STDIN_FILENO), STDIN_FILENO);
    }
    // The console is restored before standard input is put back, so the saved terminal settings go
    // to the pseudo-terminal and not to the real input.
    void TearDown() override {
        platform::restoreConsole();
        dup2(savedStdin, STDIN_FILENO);
        close(savedStdin);
    }

    // Reads the local mode flags the slave side has at the moment, to see what the console code
    // changed.
    tcflag_t localFlags() {
        termios t;
        EXPECT_EQ(tcgetattr(pty.slaveFd(), &t), 0);
        return t.c_lflag;
    }

    platform::PtyPair pty;
    int savedStdin = -1;
};

}  // namespace

// The first console call is expected to turn off line mode and echo but keep ISIG.
TEST_F(ConsoleOnTerminal, KeysComeOneByOneWithoutEnterOrEcho) {
    EXPECT_TRUE(platform::stdinIsTerminal());
    EXPECT_FALSE(platform::keyPressed());
    EXPECT_EQ(platform::readKey(), platform::kNoKey);
    EXPECT_EQ(localFlags() & (ICANON | ECHO), 0u);
    EXPECT_NE(localFlags() & ISIG, 0u) << "Ctrl-C must still interrupt";

    pty.write("s\x1b");
    // Polls for up to about two seconds until the typed bytes reach the slave side.
    for (int i = 0; i < 2000 && !platform::keyPressed(); ++i) usleep(1000);
    EXPECT_EQ(platform::readKey(), 's');
    // waitForKey returns the escape byte written after 's' as 27, and nothing is left after it.
    EXPECT_EQ(platform::waitForKey(), 27);
    EXPECT_EQ(platform::readKey(), platform::kNoKey);
    // Nothing was echoed back to the screen.
    EXPECT_EQ(pty.readFor(1, 100), "");
}

// Restoring after keyPressed has changed the mode brings line mode and echo back.
TEST_F(ConsoleOnTerminal, RestoreGivesTheTerminalItsSettingsBack) {
    EXPECT_FALSE(platform::keyPressed());
    EXPECT_EQ(localFlags() & ICANON, 0u);
    platform::restoreConsole();
    EXPECT_EQ(localFlags() & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
}
