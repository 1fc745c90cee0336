// A pseudo-terminal pair (POSIX only): the slave behaves as a serial port for
// SerialDevice (point VK40_COM<n> at slavePath()), the master is the far end of the
// line, played by a test or by the instrument simulator.
//
// The pair holds a descriptor of the slave itself, so that the master sees no hang-up
// while the program closes and reopens its port, and sets the slave raw at once, so that
// bytes written to the master before the program has opened the port are neither echoed
// nor translated. Throws SystemError when the system has no pseudo-terminal to give.
#pragma once

#include <cstddef>
#include <string>

#include "system_error.h"

namespace platform {

class PtyPair {
  public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    // The device path of the slave, e.g. "/dev/pts/5".
    const std::string& slavePath() const { return slavePath_; }
    // The master descriptor (non-blocking), for poll() in an event loop.
    int masterFd() const { return master_; }
    // The pair's own descriptor of the slave: tcgetattr() on it shows the line settings
    // the program made.
    int slaveFd() const { return slave_; }

    // Takes what the program has written, without waiting: 0 when nothing is there.
    size_t read(void* buffer, size_t maxBytes);
    // Waits up to timeoutMs milliseconds for something to read; true when there is.
    bool waitReadable(int timeoutMs);
    // Reads until count bytes have come or timeoutMs milliseconds have passed without a
    // byte; returns the bytes read.
    std::string readFor(size_t count, int timeoutMs);

    // Sends all the bytes to the program, waiting while its receive queue is full.
    void write(const void* bytes, size_t count);
    void write(const std::string& bytes) { write(bytes.data(), bytes.size()); }

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};

}  // namespace platform
