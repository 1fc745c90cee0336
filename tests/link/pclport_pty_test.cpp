// The PC's port class against pseudo-terminals standing in for COM1 and COM2: the test
// plays the far end of the line on the master side, and a manual clock takes the
// pauses and time-outs.
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "PCLportPC.h"
#include "clock.h"
#include "pty.h"
#include "serial.h"

using platform::ManualClock;
using platform::PtyPair;
using platform::SerialDevice;
using platform::SystemError;

namespace {

// Indices count from 0, so index n names COM(n+1) through the VK40_COM variables set in SetUp.
constexpr std::int32_t kCom1 = 0;
constexpr std::int32_t kCom2 = 1;
constexpr std::int32_t kCom3 = 2;  // names a device that does not exist

class PCLportPty : public ::testing::Test {
  protected:
    void SetUp() override {
        // The port looks up each COM device through these variables, so COM1 and COM2 reach the
        // pty slaves and COM3 reaches a path that does not exist.
        setenv("VK40_COM1", com1.slavePath().c_str(), 1);
        setenv("VK40_COM2", com2.slavePath().c_str(), 1);
        setenv("VK40_COM3", "/nonexistent/vk40-com3", 1);
    }
    void TearDown() override {
        // Unset so later tests, including the hang-up test that sets its own COM4, start from a
        // known environment.
        unsetenv("VK40_COM1");
        unsetenv("VK40_COM2");
        unsetenv("VK40_COM3");
    }

    // Waits (in real time) until the port's receive queue holds count bytes.
    static void waitForInput(PtyPair& pty, int count) {
        // Polls at most 2000 times with a real 1 ms sleep each; FIONREAD on the slave reports how
        // many bytes wait for the port to read.
        for (int i = 0; i < 2000; ++i) {
            int n = 0;
            if (ioctl(pty.slaveFd(), FIONREAD, &n) == 0 && n >= count) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        FAIL() << "bytes did not arrive";
    }

    // True when another user could take the device of the port now.
    static bool deviceFree(std::int32_t index) {
        // A second open of the same index fails with SystemError while the port holds the device,
        // so success means the device is free.
        SerialDevice other;
        try {
            other.open(index);
            return true;
        } catch (const SystemError&) {
            return false;
        }
    }

    std::string status() {
        // Clears the stream first so the result holds only this printStatus output.
        out.str("");
        port.printStatus();
        return out.str();
    }

    PtyPair com1;
    PtyPair com2;
    ManualClock clock;
    std::ostringstream out;
    // The port writes its reports to out and waits on the manual clock, so its pauses move the
    // clock and not real time.
    PCLportPC port{clock, out};
};

TEST_F(PCLportPty, OpenSetsRateEightDataBitsNoParityTwoStopBitsNoFlowControl) {
    ASSERT_TRUE(port.open(kCom1, 9600));
    EXPECT_TRUE(port.isOpen());
    termios t{};
    ASSERT_EQ(0, tcgetattr(com1.slaveFd(), &t));
    EXPECT_EQ(speed_t(B9600), cfgetospeed(&t));
    EXPECT_EQ(tcflag_t(CS8), t.c_cflag & CSIZE);
    // CSTOPB set means two stop bits; a first open involves no pause, so the sleep count stays 0.
    EXPECT_NE(0u, t.c_cflag & CSTOPB);
    EXPECT_EQ(0u, t.c_cflag & (PARENB | CRTSCTS));
    EXPECT_EQ(0u, t.c_iflag & (IXON | IXOFF));
    EXPECT_EQ(0u, clock.sleepCount());
    EXPECT_FALSE(deviceFree(kCom1));
    EXPECT_EQ("CONNECTED COM1,9600\n", status());
}

TEST_F(PCLportPty, StatusNamesCom1Com2AndOtherPortsByIndex) {
    EXPECT_EQ("DISCONNECTED\n", status());
    ASSERT_TRUE(port.open(kCom2, 115200));
    EXPECT_EQ("CONNECTED COM2,115200\n", status());
    // Pointing COM3 at com1's slave lets index 2 open. Indices past COM2 are reported as "port=2"
    // rather than by a COM name.
    setenv("VK40_COM3", com1.slavePath().c_str(), 1);
    ASSERT_TRUE(port.open(kCom3, 300));
    EXPECT_EQ("CONNECTED port=2,300\n", status());
    out.str("");
    port.printLineErrors();
    EXPECT_EQ("serial port: buffer overflow=0 framing error=0 hardware overrun=0 parity error=0\n",
              out.str());
}

// Reopening the held index pauses once for 1000 ms on the clock and changes the rate in place; the
// "xyz" still queued shows the device was kept.
TEST_F(PCLportPty, ReopeningTheHeldIndexPausesAndKeepsTheDevice) {
    ASSERT_TRUE(port.open(kCom1, 9600));
    // Bytes already received survive only if the device is not given back and taken
    // again (giving it back discards the queues).
    com1.write(std::string("xyz"));
    waitForInput(com1, 3);
    ASSERT_TRUE(port.open(kCom1, 19200));
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(1u, clock.sleepCount());
    EXPECT_EQ(1000u, clock.elapsedMs());
    termios t{};
    ASSERT_EQ(0, tcgetattr(com1.slaveFd(), &t));
    EXPECT_EQ(speed_t(B19200), cfgetospeed(&t));
    std::uint8_t buffer[8] = {};
    ASSERT_EQ(3u, port.read(buffer, sizeof buffer));
    EXPECT_EQ("xyz", std::string(reinterpret_cast<char*>(buffer), 3));
}

// Accepted rates run from 300 to 115200 inclusive. Each case starts from an open port, and a
// refused rate only marks it closed. The last case, 0, leaves the port closed, hence DISCONNECTED.
TEST_F(PCLportPty, RateOutsideRangeIsRefusedAndLeavesThePortClosed) {
    struct Case {
        std::uint32_t baud;
        bool opens;
    };
    for (const Case c : {Case{299, false}, Case{300, true}, Case{115200, true}, Case{115201, false},
                         Case{0, false}}) {
        SCOPED_TRACE(c.baud);
        ASSERT_TRUE(port.open(kCom1, 9600));
        EXPECT_EQ(c.opens, port.open(kCom1, c.baud));
        EXPECT_EQ(c.opens, port.isOpen());
        // A refused rate touches nothing: the device stays held.
        EXPECT_EQ(kCom1, port.heldPortIndex());
        EXPECT_FALSE(deviceFree(kCom1));
    }
    EXPECT_EQ("DISCONNECTED\n", status());
}

// Moving to another index frees COM1 at once, without the reopen pause.
TEST_F(PCLportPty, OpeningAnotherIndexReleasesTheHeldDevice) {
    ASSERT_TRUE(port.open(kCom1, 19200));
    ASSERT_TRUE(port.open(kCom2, 19200));
    EXPECT_EQ(kCom2, port.heldPortIndex());
    EXPECT_TRUE(deviceFree(kCom1));
    EXPECT_FALSE(deviceFree(kCom2));
    EXPECT_EQ(0u, clock.sleepCount());
}

TEST_F(PCLportPty, FailedAcquisitionHoldsNoDevice) {
    ASSERT_TRUE(port.open(kCom1, 19200));
    // A failed open of another index still gives up COM1, leaving heldPortIndex -1.
    EXPECT_FALSE(port.open(kCom3, 19200));
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(-1, port.heldPortIndex());
    EXPECT_TRUE(deviceFree(kCom1));
    EXPECT_FALSE(port.open(-1, 19200));
    EXPECT_EQ("", out.str());  // open fails quietly

    // A device in use elsewhere cannot be had either.
    SerialDevice other;
    other.open(kCom2);
    EXPECT_FALSE(port.open(kCom2, 19200));
    EXPECT_EQ(-1, port.heldPortIndex());
}

TEST_F(PCLportPty, SendQueuesTheBytes) {
    ASSERT_TRUE(port.open(kCom1, 19200));
    // A zero-length send with no buffer succeeds. Bytes such as 0x11, 0x13, 0x0D and 0x0A pass
    // through unchanged, and the empty readFor shows nothing extra was sent.
    EXPECT_TRUE(port.send(nullptr, 0));
    const std::uint8_t bytes[] = {0x00, 0x0d, 0x0a, 0x11, 0x13, 0xff};
    EXPECT_TRUE(port.send(bytes, sizeof bytes));
    EXPECT_TRUE(port.sendByte(0x7e));
    port.waitForTXcomplete();
    EXPECT_EQ(std::string("\x00\x0d\x0a\x11\x13\xff\x7e", 7), com1.readFor(7, 1000));
    EXPECT_EQ("", com1.readFor(1, 20));
    EXPECT_EQ("", out.str());
}

TEST_F(PCLportPty, SendReportsARefusedByte) {
    ASSERT_TRUE(port.open(kCom1, 19200));
    // Nobody reads the far end: the line's queues fill up.
    std::vector<std::uint8_t> chunk(65536, 0x55);
    bool sent = true;
    // Up to 256 chunks of 64 KiB are sent, at most 16 MiB, until one send fails; the failure is
    // printed once with its code.
    for (int i = 0; i < 256 && sent; ++i)
        sent = port.send(chunk.data(), static_cast<std::uint32_t>(chunk.size()));
    EXPECT_FALSE(sent);
    EXPECT_EQ("PCLportPC::send failure code -1\n", out.str());
}

TEST_F(PCLportPty, ReadTakesWhatWaitsAndGivesEachByteItsTimeout) {
    ASSERT_TRUE(port.open(kCom1, 19200));
    std::uint8_t buffer[100] = {};
    // A read with a 0 ms time-out returns at once and leaves the clock untouched.
    EXPECT_EQ(0u, port.read(buffer, 100, 0));
    EXPECT_EQ(0u, clock.elapsedMs());
    std::uint8_t byte = 0;
    EXPECT_FALSE(port.getByte(byte));

    com1.write(std::string("12345"));
    waitForInput(com1, 5);
    // Five bytes are taken, then the sixth slot waits out the full 750 ms, so the clock shows 750.
    EXPECT_EQ(5u, port.read(buffer, 100, 750));
    EXPECT_EQ("12345", std::string(reinterpret_cast<char*>(buffer), 5));
    EXPECT_EQ(750u, clock.elapsedMs());

    com1.write(std::string("ab"));
    waitForInput(com1, 2);
    // A read without a time-out takes only the count asked for, leaving 'b' for getByte.
    EXPECT_EQ(1u, port.read(buffer, 1));
    EXPECT_EQ('a', buffer[0]);
    ASSERT_TRUE(port.getByte(byte));
    EXPECT_EQ('b', byte);
    EXPECT_FALSE(port.getByte(byte));
}

TEST_F(PCLportPty, PurgeReceiveDiscardsWhatWaits) {
    ASSERT_TRUE(port.open(kCom1, 19200));
    com1.write(std::string("stale"));
    waitForInput(com1, 5);
    port.purgeReceive();
    port.purgeTransmit();
    std::uint8_t buffer[8];
    EXPECT_EQ(0u, port.read(buffer, sizeof buffer));
}

TEST_F(PCLportPty, CloseStopsUsingThePortButKeepsTheDeviceHeld) {
    ASSERT_TRUE(port.open(kCom1, 19200));
    com1.write(std::string("q"));
    waitForInput(com1, 1);
    // After close, every call does nothing and prints nothing: a 500 ms read returns 0 without
    // moving the clock, and nothing reaches the far end.
    port.close();
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(deviceFree(kCom1));

    std::uint8_t byte = 0;
    std::uint8_t buffer[4];
    EXPECT_FALSE(port.sendByte('x'));
    EXPECT_FALSE(port.getByte(byte));
    EXPECT_EQ(0u, port.read(buffer, sizeof buffer, 500));
    EXPECT_EQ(0u, clock.elapsedMs());
    port.printLineErrors();
    port.waitForTXcomplete();
    EXPECT_EQ("", out.str());
    EXPECT_EQ("", com1.readFor(1, 20));
}

TEST_F(PCLportPty, DestructionReleasesTheDevice) {
    {
        // Destroying a port object frees its device, whether or not close was called first.
        PCLportPC other(clock, out);
        ASSERT_TRUE(other.open(kCom1, 19200));
        EXPECT_FALSE(port.open(kCom1, 19200));
    }
    EXPECT_TRUE(deviceFree(kCom1));
    {
        PCLportPC other(clock, out);
        ASSERT_TRUE(other.open(kCom1, 19200));
        other.close();
    }
    EXPECT_TRUE(port.open(kCom1, 19200));
}

}  // namespace

namespace {

TEST_F(PCLportPty, WaitForInputEndsWhenBytesWaitAndOtherwiseTakesItsTime) {
    // With no port open the full time-out still passes; once a byte waits, the call returns true
    // without moving the clock.
    EXPECT_FALSE(port.waitForInput(200, false)) << "no port open: only the time passes";
    EXPECT_EQ(200u, clock.elapsedMs());
    ASSERT_TRUE(port.open(kCom1, 19200));
    EXPECT_FALSE(port.waitForInput(300, false));
    EXPECT_EQ(500u, clock.elapsedMs());
    com1.write(std::string("x"));
    waitForInput(com1, 1);
    EXPECT_TRUE(port.waitForInput(300, false));
    EXPECT_EQ(500u, clock.elapsedMs());
    std::uint8_t byte = 0;
    ASSERT_TRUE(port.getByte(byte));
    EXPECT_EQ('x', byte);
}

TEST_F(PCLportPty, ADeviceNamedByPathAndWhyAnOpenFailed) {
    EXPECT_FALSE(port.open(kCom3, 19200));
    // The failure text gives the label, the path from the environment, and the reason.
    EXPECT_EQ("COM3 (/nonexistent/vk40-com3): no such device", port.openFailure());
    EXPECT_EQ("COM3", port.portLabel(kCom3));

    // A named path replaces index 0's device, and the path becomes its label. Naming another path
    // gives the held device back, and later failures cite the path alone.
    port.nameDevice(com2.slavePath());
    ASSERT_TRUE(port.open(0, 19200));
    EXPECT_EQ(com2.slavePath(), port.portLabel(0));
    EXPECT_TRUE(port.send(reinterpret_cast<const std::uint8_t*>("hi"), 2));
    port.waitForTXcomplete();
    EXPECT_EQ("hi", com2.readFor(2, 1000));
    EXPECT_FALSE(deviceFree(kCom2));

    port.nameDevice("/nonexistent/vk40-other");
    EXPECT_TRUE(deviceFree(kCom2)) << "naming another device lets the held one go";
    EXPECT_FALSE(port.open(0, 19200));
    EXPECT_EQ("/nonexistent/vk40-other: no such device", port.openFailure());
}

}  // namespace

// The far end goes away mid-session: the port says so through lineLost() (not through
// every call), gives the device back, and takes it again by its name once a new far end
// stands behind that name.
TEST(PCLportHangUp, LostLineIsReportedGivenBackAndTakenAgainByName) {
    // Index 3 maps to VK40_COM4. Resetting the pair closes the far end, so the 5000 ms read ends
    // with the line reported lost and the device released; a new pair under the same name can then
    // be opened again.
    auto far = std::make_unique<PtyPair>();
    setenv("VK40_COM4", far->slavePath().c_str(), 1);
    ManualClock clock;
    std::ostringstream out;
    PCLportPC port{clock, out};
    ASSERT_TRUE(port.open(3, 19200));
    EXPECT_EQ(port.lineLost(), "");
    far.reset();

    std::uint8_t buffer[4];
    EXPECT_EQ(port.read(buffer, sizeof buffer, 5000), 0u);
    EXPECT_NE(port.lineLost(), "");
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.heldPortIndex(), -1);
    // Nothing is said per call: the program says it once.
    EXPECT_FALSE(port.send(buffer, 1));
    EXPECT_EQ(out.str(), "");

    far = std::make_unique<PtyPair>();
    setenv("VK40_COM4", far->slavePath().c_str(), 1);
    ASSERT_TRUE(port.open(3, 19200));
    EXPECT_EQ(port.lineLost(), "");
    ASSERT_TRUE(port.send(reinterpret_cast<const std::uint8_t*>("ok"), 2));
    EXPECT_EQ(far->readFor(2, 2000), "ok");
    unsetenv("VK40_COM4");
}
