// The POSIX serial device against a pseudo-terminal: the test plays the far end of the
// line on the master side.
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pty.h"
#include "serial.h"
#include "serial_termios.h"

using platform::LineSettings;
using platform::Parity;
using platform::PtyPair;
using platform::SerialDevice;
using platform::SystemError;

namespace {

// Port indexes start at zero, so index 6 is the port labelled COM7 and read from VK40_COM7.
constexpr int kPort = 6;  // COM7

// Each test gets a fresh pseudo-terminal pair. SetUp points VK40_COM7 at its slave, so open(kPort)
// reaches the pair. TearDown clears both variables so that no later test inherits a path that no
// longer exists.
class SerialPty : public ::testing::Test {
  protected:
    void SetUp() override { setenv("VK40_COM7", pty.slavePath().c_str(), 1); }
    void TearDown() override {
        unsetenv("VK40_COM7");
        unsetenv("VK40_COM8");
    }

    // Reads from the device until count bytes have come; gives up after two seconds
    // without progress (a broken line, not a slow one).
    std::string readDevice(SerialDevice& device, size_t count) {
        // The device's read returns 0 at once when nothing has come, so this loop polls with 1 ms
        // sleeps.
        std::string bytes;
        auto lastProgress = std::chrono::steady_clock::now();
        char buffer[300];
        while (bytes.size() < count &&
               std::chrono::steady_clock::now() - lastProgress < std::chrono::seconds(2)) {
            size_t n = device.read(buffer, sizeof buffer);
            if (n == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            bytes.append(buffer, n);
            // The two-second limit restarts with each chunk, so a long transfer that keeps moving
            // is never cut off.
            lastProgress = std::chrono::steady_clock::now();
        }
        return bytes;
    }

    // Polls for about two seconds at most and reports nothing itself. The caller's next
    // expectation shows a shortfall.
    void waitForInput(SerialDevice& device, size_t count) {
        for (int i = 0; i < 2000 && device.inputWaiting() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Reads the line settings from the slave side of the pair, which shows what configure and open
    // set on the line.
    termios slaveTermios() {
        termios t{};
        EXPECT_EQ(tcgetattr(pty.slaveFd(), &t), 0);
        return t;
    }

    PtyPair pty;
};

// The 256 byte values 0 to 255, in ascending order.
std::string allByteValues() {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    return bytes;
}

}  // namespace

// The environment variable wins over the table. An empty VK40_COM8 counts the same as an unset
// one: both fall back to table entry 7, or to "" when the table has eight or fewer entries.
TEST_F(SerialPty, DeviceNameComesFromEnvironmentElseTheTable) {
    EXPECT_EQ(SerialDevice::deviceName(kPort), pty.slavePath());
    EXPECT_EQ(SerialDevice::portLabel(kPort), "COM7 (" + pty.slavePath() + ")");
    const std::vector<std::string> table = platform::serialPortTable();
    const std::string fromTable = table.size() > 7 ? table[7] : "";
    setenv("VK40_COM8", "", 1);
    EXPECT_EQ(SerialDevice::deviceName(7), fromTable);
    unsetenv("VK40_COM8");
    EXPECT_EQ(SerialDevice::deviceName(7), fromTable);
}

// A device opened by path has no port index, so its name is the path. After close the name is
// empty, and open by index names the port by its label alone.
TEST_F(SerialPty, OpenByPathNamesThePath) {
    SerialDevice device;
    device.openDevice(pty.slavePath());
    EXPECT_TRUE(device.isOpen());
    EXPECT_EQ(device.portIndex(), -1);
    EXPECT_EQ(device.name(), pty.slavePath());
    ASSERT_EQ(device.write("ok", 2), 2u);
    EXPECT_EQ(pty.readFor(2, 2000), "ok");
    device.close();
    EXPECT_EQ(device.name(), "");
    device.open(kPort);
    EXPECT_EQ(device.name(), "COM7");
}

// A zero wait only polls. The 120 ms wait is checked against 100 ms to leave slack for the clock.
// The writer thread sends a byte after 50 ms, so the ten-second wait must end far sooner, well
// under five seconds.
TEST_F(SerialPty, WaitReadableBlocksUntilBytesComeOrTimeOut) {
    SerialDevice device;
    device.open(kPort);
    EXPECT_FALSE(device.waitReadable(0));
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(device.waitReadable(120));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));

    std::thread writer([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pty.write("x");
    });
    start = std::chrono::steady_clock::now();
    EXPECT_TRUE(device.waitReadable(10000));
    writer.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(device.waitReadable(0));
    EXPECT_EQ(readDevice(device, 1), "x");

    // A device that was never opened answers both waits with false at once.
    SerialDevice closed;
    EXPECT_FALSE(closed.waitReadable(1000));
    EXPECT_FALSE(closed.waitWritable(1000));
}

TEST_F(SerialPty, WaitWritableTellsWhenTheQueueTakesBytesAgain) {
    SerialDevice device;
    device.open(kPort);
    EXPECT_TRUE(device.waitWritable(0));
    // Nobody reads the far end. A pseudo-terminal moves bytes on into the far end's
    // buffers for a while after a write came short, making room again: fill it until
    // a wait finds no room.
    std::vector<char> big(1 << 20, 'z');
    // Each round writes until write takes nothing, then sees whether a 50 ms wait still finds
    // room. It stops after 200 rounds so a pty that never fills fails the assertion instead of
    // hanging.
    bool full = false;
    for (int i = 0; i < 200 && !full; ++i) {
        while (device.write(big.data(), big.size()) > 0) {
        }
        full = !device.waitWritable(50);
    }
    ASSERT_TRUE(full);
    // The far end reads everything: there is room again.
    while (pty.readFor(65536, 100).size() > 0) {
    }
    EXPECT_TRUE(device.waitWritable(2000));
    EXPECT_GT(device.write(big.data(), 16), 0u);
}

// The second open fails with EBUSY. Going through VK40_COM8 to the same path fails too, so the
// hold is on the device and not on the port number. After the first closes, the roles swap.
TEST_F(SerialPty, SecondOpenOfHeldDeviceFailsUntilClosed) {
    SerialDevice first;
    first.open(kPort);
    EXPECT_TRUE(first.isOpen());
    EXPECT_EQ(first.portIndex(), kPort);

    SerialDevice second;
    try {
        second.open(kPort);
        FAIL() << "second open succeeded";
    } catch (const SystemError& error) {
        EXPECT_EQ(error.code(), EBUSY) << error.what();
    }
    // The same device under another port number is still the same device.
    setenv("VK40_COM8", pty.slavePath().c_str(), 1);
    EXPECT_THROW(second.open(7), SystemError);
    EXPECT_FALSE(second.isOpen());

    first.close();
    EXPECT_FALSE(first.isOpen());
    EXPECT_EQ(first.portIndex(), -1);
    second.open(kPort);
    EXPECT_TRUE(second.isOpen());
    EXPECT_THROW(first.open(kPort), SystemError);
}

// SerialOpenError carries the errno, the context "open COM7 (path)", the path and a reason a user
// can act on. /dev/null opens, but it is not a terminal, so it is refused with ENOTTY.
TEST_F(SerialPty, MissingDeviceOrNoTerminalIsRefusedWithTheReason) {
    struct Case {
        const char* path;
        int code;
        const char* reason;
    } cases[] = {{"/nonexistent/ttyX", ENOENT, "no such device"},
                 {"/dev/null", ENOTTY, "not a serial device"}};
    for (const Case& c : cases) {
        setenv("VK40_COM7", c.path, 1);
        SerialDevice device;
        try {
            device.open(kPort);
            ADD_FAILURE() << c.path << " opened";
        } catch (const platform::SerialOpenError& error) {
            EXPECT_EQ(error.code(), c.code) << error.what();
            EXPECT_EQ(error.context(), std::string("open COM7 (") + c.path + ")");
            EXPECT_EQ(error.device(), c.path);
            EXPECT_EQ(error.reason(), c.reason);
        }
        EXPECT_FALSE(device.isOpen());
    }
    // A port in use says so.
    setenv("VK40_COM7", pty.slavePath().c_str(), 1);
    SerialDevice holder;
    holder.open(kPort);
    SerialDevice second;
    try {
        second.openDevice(pty.slavePath());
        ADD_FAILURE() << "opened twice";
    } catch (const platform::SerialOpenError& error) {
        EXPECT_EQ(error.reason(), "in use by another program");
        EXPECT_EQ(error.context(), "open " + pty.slavePath());
    }
}

// Two stop bits are set before any bytes pass, so the line is configured raw before the transfer.
// Then 512 bytes go each way.
TEST_F(SerialPty, EveryByteValuePassesUnchangedBothWays) {
    SerialDevice device;
    device.open(kPort);
    LineSettings settings;
    settings.stopBits = 2;
    device.configure(settings);

    // CR, LF, XON, XOFF, DEL, NUL and the 8th bit are where a cooked line would differ.
    const std::string bytes = allByteValues() + allByteValues();
    ASSERT_EQ(device.write(bytes.data(), bytes.size()), bytes.size());
    EXPECT_EQ(pty.readFor(bytes.size(), 2000), bytes);

    pty.write(bytes);
    EXPECT_EQ(readDevice(device, bytes.size()), bytes);
    // After reading exactly the bytes sent, nothing is left queued, so no byte was doubled or
    // added.
    EXPECT_EQ(device.inputWaiting(), 0u);
}

// A read with nothing waiting returns 0 instead of blocking. A second read after the two bytes are
// taken returns 0 again.
TEST_F(SerialPty, ReadOfEmptyLineReturnsZeroAtOnce) {
    SerialDevice device;
    device.open(kPort);
    char buffer[100];
    EXPECT_EQ(device.read(buffer, sizeof buffer), 0u);
    EXPECT_EQ(device.inputWaiting(), 0u);
    pty.write("ab");
    waitForInput(device, 2);
    EXPECT_EQ(device.read(buffer, sizeof buffer), 2u);
    EXPECT_EQ(device.read(buffer, sizeof buffer), 0u);
}

// Six bytes are made to arrive and are counted before the purge, so the later zero shows a discard
// and not bytes that never came.
TEST_F(SerialPty, PurgeReceiveDiscardsWhatArrived) {
    SerialDevice device;
    device.open(kPort);
    pty.write("abcdef");
    waitForInput(device, 6);
    EXPECT_EQ(device.inputWaiting(), 6u);
    device.purgeReceive();
    EXPECT_EQ(device.inputWaiting(), 0u);
    char buffer[16];
    EXPECT_EQ(device.read(buffer, sizeof buffer), 0u);
    // The line still works after the purge.
    pty.write("x");
    EXPECT_EQ(readDevice(device, 1), "x");
    EXPECT_NO_THROW(device.purgeTransmit());
}

// The 20 ms pause lets the stale bytes reach the slave before the open, which must then discard
// them.
TEST_F(SerialPty, OpenStartsWithEmptyReceiveQueue) {
    // Bytes that came while nobody held the port are not handed to the new holder.
    pty.write("stale");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SerialDevice device;
    device.open(kPort);
    EXPECT_EQ(device.inputWaiting(), 0u);
    pty.write("new");
    EXPECT_EQ(readDevice(device, 3), "new");
}

// A megabyte cannot fit in the pty's buffers. A write that neither blocks nor fails takes a
// nonzero part less than all of it.
TEST_F(SerialPty, WriteNeverWaitsForTheFarEnd) {
    SerialDevice device;
    device.open(kPort);
    // Nobody reads the master: the line fills up and write() takes what fits.
    std::vector<char> big(1 << 20, 'z');
    size_t taken = device.write(big.data(), big.size());
    EXPECT_GT(taken, 0u);
    EXPECT_LT(taken, big.size());
}

// Each case starts from a cooked line with flow control, odd parity and six data bits. Every one
// of those bits must end up cleared or replaced by the case's own rate, size, parity and stop
// bits. VMIN and VTIME of 0 make a read return at once with whatever is there.
TEST(SerialTermios, RateFramingAndRawLine) {
    struct Case {
        LineSettings settings;
        speed_t speed;
        tcflag_t size;
    } cases[] = {
        {{300, 7, Parity::kEven, 1, false}, B300, CS7},
        {{4800, 8, Parity::kNone, 2, false}, B4800, CS8},
        {{19200, 8, Parity::kNone, 2, false}, B19200, CS8},
        {{38400, 8, Parity::kOdd, 1, false}, B38400, CS8},
        {{115200, 5, Parity::kNone, 1, false}, B115200, CS5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings.baud);
        // A cooked terminal with flow control, as a port may be left by another program.
        termios t{};
        t.c_iflag = ICRNL | IXON | IXOFF | ISTRIP | INLCR | IGNCR | PARMRK | BRKINT;
        t.c_oflag = OPOST | ONLCR;
        t.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
        t.c_cflag = CS6 | PARENB | PARODD | CSTOPB | CRTSCTS;
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 5;
        platform::setLineTermios(c.settings, t, "test");
        EXPECT_EQ(cfgetospeed(&t), c.speed);
        EXPECT_EQ(cfgetispeed(&t), c.speed);
        EXPECT_EQ(t.c_cflag & CSIZE, c.size);
        EXPECT_EQ((t.c_cflag & PARENB) != 0, c.settings.parity != Parity::kNone);
        EXPECT_EQ((t.c_cflag & PARODD) != 0, c.settings.parity == Parity::kOdd);
        EXPECT_EQ((t.c_iflag & INPCK) != 0, c.settings.parity != Parity::kNone);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.settings.stopBits == 2);
        EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
        EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | PARMRK | BRKINT),
                  0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        EXPECT_EQ(t.c_cc[VMIN], 0);
        EXPECT_EQ(t.c_cc[VTIME], 0);
    }
}

// These settings cannot be expressed: 14400 has no termios rate, 0 is no rate at all, and neither
// 9 data bits nor 0 stop bits can be set. Each throws EINVAL with the caller's context. The
// untouched c_lflag shows the checks come before any field is written.
TEST(SerialTermios, UnexpressibleSettingsLeaveTermiosUnchanged) {
    const LineSettings bad[] = {
        {14400, 8, Parity::kNone, 1, false},
        {0, 8, Parity::kNone, 1, false},
        {9600, 9, Parity::kNone, 1, false},
        {9600, 8, Parity::kNone, 0, false},
    };
    for (const LineSettings& b : bad) {
        termios t{};
        t.c_lflag = ICANON;
        try {
            platform::setLineTermios(b, t, "configure COM2");
            ADD_FAILURE() << b.baud << " accepted";
        } catch (const SystemError& error) {
            EXPECT_EQ(error.code(), EINVAL);
            EXPECT_EQ(error.context(), "configure COM2");
        }
        EXPECT_EQ(t.c_lflag, static_cast<tcflag_t>(ICANON));
    }
}

// A freshly opened port runs at 19200 with one stop bit until configure changes it.
TEST_F(SerialPty, ConfigureReachesTheLine) {
    SerialDevice device;
    device.open(kPort);
    termios t = slaveTermios();
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B19200));
    EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
    device.configure({38400, 8, Parity::kNone, 2, false});
    t = slaveTermios();
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B38400));
    EXPECT_NE(t.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
}

// A refused configure keeps both the stored settings and the rate on the line.
TEST_F(SerialPty, UnsupportedRateIsRefusedAndLineKeepsItsSettings) {
    SerialDevice device;
    device.open(kPort);
    device.configure({9600, 8, Parity::kNone, 2, false});
    try {
        device.configure({14400, 8, Parity::kNone, 2, false});
        FAIL() << "14400 accepted";
    } catch (const SystemError& error) {
        EXPECT_EQ(error.code(), EINVAL);
    }
    EXPECT_EQ(device.settings().baud, 9600u);
    termios t = slaveTermios();
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
}

// Settings given to a closed device are stored and written to the line by open.
TEST_F(SerialPty, SettingsMadeBeforeOpenApplyAtOpen) {
    SerialDevice device;
    device.configure({4800, 8, Parity::kNone, 2, false});
    device.open(kPort);
    termios t = slaveTermios();
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B4800));
    EXPECT_NE(t.c_cflag & CSTOPB, 0u);
}

// A pty has no modem lines, so setting DTR and RTS must not throw, and no line errors are
// reported.
TEST_F(SerialPty, ModemLinesAndLineErrorsOnLineWithoutThem) {
    SerialDevice device;
    device.open(kPort);
    EXPECT_NO_THROW(device.setDTR(false));
    EXPECT_NO_THROW(device.setRTS(false));
    EXPECT_NO_THROW(device.setDTR(true));
    EXPECT_FALSE(device.lineErrors().any());
}

// A second close is harmless, a read on the closed device returns 0, and reopening the same port
// works.
TEST_F(SerialPty, ReopenAfterCloseTalksAgain) {
    SerialDevice device;
    device.open(kPort);
    device.close();
    device.close();
    char buffer[4];
    EXPECT_EQ(device.read(buffer, sizeof buffer), 0u);
    device.open(kPort);
    ASSERT_EQ(device.write("ok", 2), 2u);
    EXPECT_EQ(pty.readFor(2, 2000), "ok");
}

// The instrument's side goes away (a killed simulator, a pulled adapter): every wait and
// write says so at once instead of timing out, again on every later call, so that no
// caller's loop can turn on a wait that returns without waiting.
TEST(SerialPtyHangUp, EveryWaitAndWriteThrowsLineLostAtOnce) {
    struct Case {
        const char* name;
        void (*call)(SerialDevice&);
    };
    // Each call is given a ten-second time-out, so a call that truly waits would stand out against
    // the five-second check.
    static const Case kCases[] = {
        {"waitReadable", [](SerialDevice& d) { d.waitReadable(10000); }},
        {"waitReadableOrKey", [](SerialDevice& d) { d.waitReadableOrKey(10000, true); }},
        {"waitWritable", [](SerialDevice& d) { d.waitWritable(10000); }},
        {"write", [](SerialDevice& d) { d.write("x", 1); }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Destroying the PtyPair takes the far end away while the device stays open on the slave
        // path.
        auto far = std::make_unique<PtyPair>();
        SerialDevice device;
        device.openDevice(far->slavePath());
        far.reset();
        // Two calls per case check that the device keeps reporting the lost line on a later call
        // as well as the first.
        for (int call = 0; call < 2; ++call) {
            const auto start = std::chrono::steady_clock::now();
            EXPECT_THROW(c.call(device), platform::LineLostError);
            // The time-out is ten seconds: half of it would be a wait that was waited out.
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        }
    }
}

// EIO, ENXIO and ENODEV count as a lost line. EAGAIN, EINVAL and EBUSY remain ordinary failures.
TEST(SerialPtyHangUp, OtherFailuresAreNotALostLine) {
    EXPECT_TRUE(platform::isLineLostCode(EIO));
    EXPECT_TRUE(platform::isLineLostCode(ENXIO));
    EXPECT_TRUE(platform::isLineLostCode(ENODEV));
    EXPECT_FALSE(platform::isLineLostCode(EAGAIN));
    EXPECT_FALSE(platform::isLineLostCode(EINVAL));
    EXPECT_FALSE(platform::isLineLostCode(EBUSY));
}
