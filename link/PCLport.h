// Byte-level access to the serial line that leads to the instrument.
//
// The link layer (pclink) and the program driver do all their serial input and output
// through this interface, so that the protocol can run over a real COM port or, in
// tests, over an in-memory line. Every operation returns at once except where an
// implementation documents a wait; none of them throws for a line fault, they report
// it through their result. Operations on a port that is not open have no effect and
// return false or 0.
#pragma once

#include <cstdint>
#include <string>

class PCLport {
  public:
    virtual ~PCLport();

    // Opens the port with 0-based index `portIndex` (0 = COM1) at `baud` bit/s, 8 data
    // bits, no parity, 2 stop bits, no flow control. Closes first if open. False when
    // the rate is outside 300..115200 or the device cannot be had; prints nothing.
    virtual bool open(std::int32_t portIndex, std::uint32_t baud) = 0;
    virtual bool isOpen() = 0;
    // Diagnostic prints on standard output.
    virtual void printStatus() = 0;
    virtual void printLineErrors() = 0;
    // Queue bytes for transmission without waiting for them to leave; false when a
    // byte is refused (the rest are not sent).
    virtual bool sendByte(std::uint8_t byte) = 0;
    virtual bool send(const std::uint8_t* bytes, std::uint32_t count) = 0;
    // Discard what waits in the receive or the transmit queue.
    virtual void purgeReceive() = 0;
    virtual void purgeTransmit() = 0;
    // Takes one waiting byte; false when none is waiting.
    virtual bool getByte(std::uint8_t& byte) = 0;
    // Takes up to `count` waiting bytes; returns how many were stored.
    virtual std::uint32_t read(std::uint8_t* buffer, std::uint32_t count) = 0;
    // Stops using the port; an implementation may keep the device held.
    virtual void close() = 0;
};

// The port of the PC's side of the link: a PCLport that can also wait, for the host link
// (finding the instrument, waking it) and for the program's loop (sleeping between turns
// until something comes).
class PCLhostPort : public PCLport {
  public:
    using PCLport::read;

    // Waits until the bytes queued for sending have left the PC, or the time the line
    // needs for them (plus a second) has passed.
    virtual void waitForTXcomplete() = 0;
    // Takes up to `count` bytes, each allowed `timeoutMs` milliseconds to arrive; the
    // first one that does not arrive in time ends the call. With 0, only what is already
    // waiting is taken.
    virtual std::uint32_t read(std::uint8_t* buffer, std::uint32_t count,
                               std::uint32_t timeoutMs) = 0;
    // Blocks until bytes wait to be read, or (with `keys`) a key press waits on the
    // console, or `timeoutMs` milliseconds have passed; true when something came. A port
    // that is not open only waits for keys and time.
    virtual bool waitForInput(std::uint32_t timeoutMs, bool keys) = 0;
    // From now on every open() takes this device, whatever the index it is given
    // (a path on POSIX, a COM name on Windows); messages name it by `path`.
    virtual void nameDevice(const std::string& path) = 0;
    // How messages name the port of an index: "COM3", or the device it stands for.
    virtual std::string portLabel(std::int32_t portIndex) const;
    // Why the last open() failed, in words a user can act on ("" when not known).
    virtual std::string openFailure() const { return {}; }
    // Why the line of the open port was lost, in the system's words ("" while it holds):
    // the instrument's end hung up or the device went away (a USB adapter pulled out).
    // The port is closed then and stays so, every operation doing nothing, until an
    // open() succeeds again.
    virtual std::string lineLost() const { return {}; }
};
