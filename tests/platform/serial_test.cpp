// What holds for serial devices on every system, without a device to talk to.
#include "serial.h"

#include <gtest/gtest.h>

using platform::LineSettings;
using platform::Parity;
using platform::SerialDevice;
using platform::SystemError;

// Index 250 is labelled COM251. The context only has to start with that label, and the device is
// left closed with no port index.
TEST(SerialDevice, PortThatDoesNotExistFailsAndLeavesDeviceClosed) {
    SerialDevice device;
    // COM251: no test machine has it (nor VK40_COM251 set).
    try {
        device.open(250);
        FAIL() << "open of COM251 succeeded";
    } catch (const platform::SerialOpenError& error) {
        EXPECT_EQ(error.context().rfind("open COM251", 0), 0u) << error.context();
        EXPECT_NE(error.code(), 0);
        EXPECT_EQ(error.reason(), "no such device");
    }
    EXPECT_FALSE(device.isOpen());
    EXPECT_EQ(device.portIndex(), -1);
}

// A negative index has no device name, and opening it throws instead of reaching the system.
TEST(SerialDevice, NegativeIndexIsRefused) {
    SerialDevice device;
    EXPECT_EQ(SerialDevice::deviceName(-1), "");
    EXPECT_THROW(device.open(-1), SystemError);
    EXPECT_FALSE(device.isOpen());
}

// A bare name that is not an existing path reports the same reason as a missing port, with the
// name as its context.
TEST(SerialDevice, ADevicePathThatDoesNotExistIsNoSuchDevice) {
    SerialDevice device;
    try {
        device.openDevice("COM250");
        FAIL() << "open of COM250 succeeded";
    } catch (const platform::SerialOpenError& error) {
        EXPECT_EQ(error.context(), "open COM250");
        EXPECT_EQ(error.reason(), "no such device");
    }
    EXPECT_FALSE(device.isOpen());
}

// On a device never opened, every call does nothing and reports zero or false. Two closes in a row
// do not throw.
TEST(SerialDevice, ClosedDeviceDoesNothing) {
    SerialDevice device;
    unsigned char buffer[8] = {1, 2, 3};
    EXPECT_EQ(device.read(buffer, sizeof buffer), 0u);
    EXPECT_EQ(device.write(buffer, 3), 0u);
    EXPECT_EQ(device.inputWaiting(), 0u);
    EXPECT_EQ(device.outputWaiting(), 0u);
    EXPECT_NO_THROW(device.purgeReceive());
    EXPECT_NO_THROW(device.purgeTransmit());
    EXPECT_NO_THROW(device.setDTR(true));
    EXPECT_NO_THROW(device.setRTS(false));
    EXPECT_FALSE(device.waitReadable(0));
    EXPECT_FALSE(device.waitWritable(0));
    EXPECT_FALSE(device.lineErrors().any());
    EXPECT_NO_THROW(device.close());
    EXPECT_NO_THROW(device.close());
}

// A closed device still checks and stores settings. Each bad set (9 or 4 data bits, 3 stop bits,
// rate 0) throws, and the 4800 2-stop-bit settings stay as they were.
TEST(SerialDevice, SettingsOfClosedDeviceAreKeptWhenValid) {
    SerialDevice device;
    LineSettings settings;
    settings.baud = 4800;
    settings.stopBits = 2;
    settings.parity = Parity::kEven;
    device.configure(settings);
    EXPECT_EQ(device.settings().baud, 4800u);
    EXPECT_EQ(device.settings().stopBits, 2);
    EXPECT_EQ(device.settings().parity, Parity::kEven);

    const LineSettings bad[] = {
        {4800, 9, Parity::kNone, 1, false},
        {4800, 4, Parity::kNone, 1, false},
        {4800, 8, Parity::kNone, 3, false},
        {0, 8, Parity::kNone, 1, false},
    };
    for (const LineSettings& b : bad) {
        EXPECT_THROW(device.configure(b), SystemError) << b.dataBits << " " << b.stopBits;
        EXPECT_EQ(device.settings().baud, 4800u);
        EXPECT_EQ(device.settings().dataBits, 8);
        EXPECT_EQ(device.settings().stopBits, 2);
    }
}
