// Byte-level access to one RS-232 COM port: the device under the link program's and the
// firmware loader's port classes.
//
// Ports are numbered by a 0-based index, as the programs count them: index 0 is COM1.
// Device of COM n (n = index + 1):
//   Windows  "\\.\COMn".
//   POSIX    the path in the environment variable VK40_COMn when it is set and not empty
//            (e.g. VK40_COM1=/dev/ttyUSB0, or the slave of a pseudo-terminal in tests),
//            else the n-th entry of serialPortTable(): the serial devices present.
// A device can also be opened by its path (openDevice), for ports the numbering does not
// reach.
//
// Access is exclusive: while a SerialDevice holds a port, opening the same device again
// fails, from this process as well as from any other (share mode 0 on Windows; on POSIX
// TIOCEXCL against other programs plus an flock() lock, which also stops a second open
// in this process and which root cannot bypass).
//
// The line is binary and raw (no character translation, no echo, no special characters),
// with no flow control in either direction (neither RTS/CTS nor XON/XOFF). Reads never
// wait: they return what has arrived. Writes never wait for the bytes to leave the PC:
// they hand them to the transmit queue and return. Waiting is done apart, by
// waitReadable() and waitWritable(), which block in the system (poll on POSIX, the Win32
// wait functions on Windows) instead of polling. Queue sizes: 4096 bytes receive, 2048
// bytes transmit (on POSIX the driver's own sizes apply).
//
// Failures of the system throw platform::SystemError with the system's code and text;
// a device that cannot be opened throws its subclass SerialOpenError, which also says why
// in words a user can act on. A line that is gone throws the subclass LineLostError. On a device
// that is not open every operation does nothing: reads and counts give 0, waits give false at once,
// lineErrors() gives no errors. Single-threaded use only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "system_error.h"

namespace platform {

// The serial devices of this machine that COM1, COM2, ... stand for, in that order.
// POSIX: those present of /dev/ttyUSB*, then /dev/ttyACM*, then the /dev/ttyS* that have a
// UART behind them (as /sys/class/tty/ttyS<n>/type tells), each group in the order of its
// numbers, at most eight. Windows: empty, COMn being the system's own name.
std::vector<std::string> serialPortTable();
// The same, looking in other folders than /dev and /sys/class/tty (for tests).
std::vector<std::string> serialPortTable(const std::string& devDir, const std::string& sysTtyDir);

// An example of a device path for a usage text ("/dev/ttyUSB0", "COM12").
const char* serialDeviceExample();

// The reason a device could not be opened, in words a user can act on: "no such device",
// "in use by another program", "permission denied: join the group dialout" (the group
// that owns devicePath), else the system's own text for the code.
std::string openFailureReason(int code, const std::string& devicePath);

class SerialOpenError : public SystemError {
  public:
    // what() stays "<context>: <osText>", as for any SystemError.
    SerialOpenError(const std::string& context, int code, const std::string& device);
    // The device that was tried ("" when the port number has none).
    const std::string& device() const { return device_; }
    // openFailureReason() of the code and device.
    const std::string& reason() const { return reason_; }

  private:
    std::string device_;
    std::string reason_;
};

// The line is gone: the far end hung up (the instrument's side of a pseudo-terminal
// closed) or the device went away (a USB adapter pulled out). Nothing will come from it
// again until it is opened anew, so waits throw this at once instead of timing out.
// Thrown by read, write, the waits, the queue counts and the purges when
//   POSIX    poll() reports POLLHUP, POLLERR or POLLNVAL on the port, or a call fails with
//            EIO, ENXIO or ENODEV;
//   Windows  a call on the open handle fails with ERROR_BAD_COMMAND, ERROR_DEVICE_REMOVED,
//            ERROR_GEN_FAILURE, ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED or
//            ERROR_INVALID_HANDLE (what the drivers of USB adapters give once the
//            adapter is pulled out), or ERROR_NOT_READY (Wine, on a port whose
//            pseudo-terminal has hung up).
// Other failures stay plain SystemErrors.
class LineLostError : public SystemError {
  public:
    using SystemError::SystemError;
};

// Whether a failure code of a call on an open port means the line is gone (see above).
bool isLineLostCode(int code);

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

    // The device path of a port index (see above); "" for a negative index or a number
    // the machine has no device for.
    static std::string deviceName(int portIndex);
    // How messages name a port: "COM2 (/dev/ttyUSB1)" on POSIX, "COM2" on Windows and for a
    // number without device.
    static std::string portLabel(int portIndex);

    // Acquires the device of port portIndex: exclusive, raw, no flow control, reads that
    // return at once, DTR and RTS raised, the line as settings() (19200 bit/s 8N1 unless
    // configure() said otherwise). An open device is closed first. Throws SerialOpenError
    // (context "open COM<n>", with the device path on POSIX) when the device is missing, in
    // use or refuses the settings; the object is then not open.
    void open(int portIndex);
    // The same for a device given by its path (POSIX "/dev/ttyUSB0"; Windows "COM12" or
    // "\\.\COM12"); portIndex() is then -1. Context "open <path>".
    void openDevice(const std::string& path);
    bool isOpen() const;
    int portIndex() const;  // -1 when not open or opened by path
    // What messages call the open device: "COM<n>" or the path it was opened by.
    const std::string& name() const { return name_; }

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

    // Blocks until bytes have arrived or timeoutMs milliseconds have passed; true when
    // bytes wait to be read. With 0 it only looks. A line that has hung up (the far end
    // of a pseudo-terminal closed) throws LineLostError at once; bytes that came before
    // the hang-up are still given first.
    bool waitReadable(uint32_t timeoutMs);
    // The same, and with `keys` also until a key press waits on the console (standard input
    // being a terminal or console): the wait of a program that serves a port and the
    // keyboard together. On a device that is not open it waits for a key, or the time-out.
    bool waitReadableOrKey(uint32_t timeoutMs, bool keys);
    // Blocks until the transmit queue takes bytes again or timeoutMs milliseconds have
    // passed; true when write() can take at least one byte.
    bool waitWritable(uint32_t timeoutMs);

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
    void acquire(const std::string& path, const std::string& context);

    struct Impl;
    std::unique_ptr<Impl> impl_;
    int portIndex_ = -1;
    std::string name_;
    LineSettings settings_;
};

}  // namespace platform
