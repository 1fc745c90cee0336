// Byte-level access to one RS-232 COM port: the device under the link program's and the
// firmware loader's port classes.
//
// Ports are numbered by a 0-based index, as the programs count them: index 0 is COM1.
// Device of COM n (n = index + 1):
//   Windows  "\\.\COMn".
//   POSIX    the path in the environment variable VK40_COMn when it is set and not empty
//            (e.g. VK40_COM1=/dev/ttyUSB0, or the slave of a pseudo-terminal in tests),
//            else "/dev/ttyS<n-1>".
//
// Access is exclusive: while a SerialDevice holds a port, opening the same device again
// fails, from this process as well as from any other (share mode 0 on Windows; on POSIX
// TIOCEXCL against other programs plus an flock() lock, which also stops a second open
// in this process and which root cannot bypass).
//
// The line is binary and raw (no character translation, no echo, no special characters),
// with no flow control in either direction (neither RTS/CTS nor XON/XOFF). Reads never
// wait: they return what has arrived. Writes never wait for the bytes to leave the PC:
// they hand them to the transmit queue and return. Queue sizes: 4096 bytes receive,
// 2048 bytes transmit (on POSIX the driver's own sizes apply).
//
// Failures of the system throw platform::SystemError with the system's code and text.
// On a device that is not open every operation does nothing: reads and counts give 0,
// lineErrors() gives no errors. Single-threaded use only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "system_error.h"

namespace platform {

enum class Parity { kNone, kOdd, kEven };

struct LineSettings {
    uint32_t baud = 19200;  // bit/s; POSIX takes the standard rates 50..230400 only
    int dataBits = 8;       // 5..8
    Parity parity = Parity::kNone;
    int stopBits = 1;  // 1 or 2
    // Windows only: after a receive error, reads and writes fail (ERROR_OPERATION_ABORTED)
    // until the error is collected with lineErrors(), inputWaiting() or outputWaiting().
    bool abortOnError = false;
};

// Receive errors the driver reported since they were last collected. POSIX reports them
// where the driver counts them (Linux serial drivers); a pseudo-terminal never has any.
struct LineErrors {
    bool overrun = false;         // the UART lost a character (hardware overrun)
    bool framing = false;         // a character without its stop bit
    bool parity = false;          // a character with a wrong parity bit
    bool bufferOverflow = false;  // the receive queue was full and bytes were lost
    bool any() const { return overrun || framing || parity || bufferOverflow; }
};

class SerialDevice {
  public:
    SerialDevice();
    ~SerialDevice();  // close()
    SerialDevice(const SerialDevice&) = delete;
    SerialDevice& operator=(const SerialDevice&) = delete;

    // The device path of a port index (see above); "" for a negative index.
    static std::string deviceName(int portIndex);

    // Acquires the device of port portIndex: exclusive, raw, no flow control, reads that
    // return at once, DTR and RTS raised, the line as settings() (19200 bit/s 8N1 unless
    // configure() said otherwise). An open device is closed first. Throws SystemError (context
    // "open COM<n>") when the device is missing, in use or refuses the settings; the
    // object is then not open.
    void open(int portIndex);
    bool isOpen() const;
    int portIndex() const;  // -1 when not open

    // Applies rate, framing and the Windows error mode; DTR and RTS stay as they are.
    // On a device that is not open the settings are kept for the next open(). Throws
    // SystemError, keeping the former settings; a rate or framing the system does not
    // support is refused with invalidParameterCode().
    void configure(const LineSettings& settings);
    const LineSettings& settings() const;

    // Takes up to maxBytes bytes that have arrived, without waiting: 0 when none.
    size_t read(void* buffer, size_t maxBytes);

    // Queues bytes for sending without waiting for them to go out. Returns how many were
    // taken: fewer than count when the transmit queue is full. Throws on a line fault.
    size_t write(const void* bytes, size_t count);

    size_t inputWaiting();   // bytes received and not yet read
    size_t outputWaiting();  // bytes queued and not yet sent

    void purgeReceive();   // discards what waits in the receive queue
    void purgeTransmit();  // discards what waits in the transmit queue, unsent

    // Modem control lines. A device without them (a pseudo-terminal) ignores these.
    void setDTR(bool raised);
    void setRTS(bool raised);

    // Returns the receive errors since the last call, and forgets them.
    LineErrors lineErrors();

    // Discards both queues, drops DTR and RTS and gives the device back. Never throws.
    void close();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int portIndex_ = -1;
    LineSettings settings_;
};

}  // namespace platform
