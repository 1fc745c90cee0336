// PCLport over a real COM port of the PC (platform::SerialDevice).
//
// The device, once acquired for a port index, stays held until an open() names another
// index or the object is destroyed: close() only stops using it, so that no other
// program can take the port between two sessions of the link program. Reopening the
// held index pauses one second instead, which gives the instrument time to notice the
// line going quiet before the rate changes.
//
// A line that is lost (platform::LineLostError from any call) gives the device back at
// once and is reported through lineLost(), not through the result of each call: the next
// open() takes the device anew, by its name, and works once it has come back.
//
// Every open() sets the line to the requested rate, 8 data bits, no parity, 2 stop bits
// and no flow control. Messages go to the stream given at construction (standard output
// in the program); waits and pauses take their time from the given clock.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "PCLport.h"
#include "clock.h"
#include "serial.h"

class PCLportPC : public PCLhostPort {
  public:
    // Error codes printed after "PCLportPC::send failure code ".
    static constexpr int kSendQueueFull = -1;  // the transmit queue took no more
    static constexpr int kSendLineFault = -2;  // the system refused the write

    explicit PCLportPC(platform::Clock& clock = platform::systemClock());
    PCLportPC(platform::Clock& clock, std::ostream& out);
    ~PCLportPC() override;
    PCLportPC(const PCLportPC&) = delete;
    PCLportPC& operator=(const PCLportPC&) = delete;

    bool open(std::int32_t portIndex, std::uint32_t baud) override;
    bool isOpen() override;
    void printStatus() override;
    void printLineErrors() override;
    bool sendByte(std::uint8_t byte) override;
    bool send(const std::uint8_t* bytes, std::uint32_t count) override;
    void purgeReceive() override;
    void purgeTransmit() override;
    bool getByte(std::uint8_t& byte) override;
    std::uint32_t read(std::uint8_t* buffer, std::uint32_t count) override;
    void close() override;

    // Waits until the transmit queue has drained: 11 bit times per queued byte at the
    // current rate, in whole seconds, plus one second. Prints a message when bytes are
    // still waiting after that.
    void waitForTXcomplete() override;

    // Takes up to `count` bytes, each allowed `timeoutMs` milliseconds to arrive (a
    // blocking wait on the port, through the clock); the first one that does not arrive
    // in time ends the call. With 0, only what is already waiting is taken.
    std::uint32_t read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t timeoutMs) override;

    // Waits on the port (and the keyboard) in the system, through the clock.
    bool waitForInput(std::uint32_t timeoutMs, bool keys) override;
    // From now on open() takes this device (a path on POSIX, "COM12" on Windows).
    void nameDevice(const std::string& path) override;
    std::string portLabel(std::int32_t portIndex) const override;
    // The device and the reason of the last failed open: "COM4 (/dev/ttyUSB3): no such
    // device".
    std::string openFailure() const override { return failure; }
    std::string lineLost() const override { return lost; }

    // The 0-based index of the held device, -1 when none is held.
    std::int32_t heldPortIndex() const { return portIndex; }

  private:
    void releaseDevice();
    bool acquire(std::int32_t index);
    bool takeByte(std::uint8_t& byte);
    void refreshLineStatus();
    void noteLost(const platform::LineLostError& e);

    bool connected = false;
    std::int32_t portIndex = -1;
    std::uint32_t baud = 0;
    platform::SerialDevice device;
    platform::LineErrors lineStatus;
    std::string devicePath;  // nameDevice(); "" for the numbered ports
    std::string failure;
    std::string lost;
    platform::Clock& clock;
    std::ostream& out;
};
