// The OS serial device under the loader's port class: one opened COM port. The program
// adapts the platform's serial device to it; tests put a simulated instrument behind it.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

// A failed system call on the line: its code and the system's message text.
class SerialLineError : public std::runtime_error {
  public:
    SerialLineError(int code, const std::string& text, std::size_t done = 0, bool lost = false)
        : std::runtime_error(text), code_(code), done_(done), lost_(lost) {}
    int code() const { return code_; }
    // Bytes transferred before the failure (writes).
    std::size_t done() const { return done_; }
    // The line is gone (hung up, or the device removed): nothing more will pass on it.
    bool lineLost() const { return lost_; }

  private:
    int code_;
    std::size_t done_;
    bool lost_;
};

// Framing and error mode of the line; no parity, no flow control, no modem lines.
struct SerialLineState {
    long baud = 19200;
    int bits = 8;
    int stopBits = 1;
    // Abort-on-error: after a line error, reads and writes fail until the error state
    // is cleared.
    bool abortOnError = true;
};

class SerialLine {
  public:
    virtual ~SerialLine() = default;
    // Every operation throws SerialLineError when the system call fails.
    virtual void applyState(const SerialLineState& state) = 0;
    // Reads return at once with what has arrived.
    virtual void setReadsReturnAtOnce() = 0;
    // Clears the error state; returns the bytes waiting in the input queue.
    virtual std::size_t clearErrors() = 0;
    // Writes all of `n` bytes (a failure carries how many went).
    virtual void write(const char* data, std::size_t n) = 0;
    // Reads up to `n` bytes that have arrived; 0 when none has.
    virtual std::size_t read(char* data, std::size_t n) = 0;
    // Blocks until bytes have arrived or `ms` milliseconds have passed; true when bytes
    // wait. With 0 it only looks.
    virtual bool waitInput(unsigned ms) = 0;
    // Discards the input queue.
    virtual void purgeInput() = 0;
    // Discards what waits in the transmit queue, unsent.
    virtual void purgeOutput() = 0;
};
