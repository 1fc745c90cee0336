// The instrument's end of a serial line: a pseudo-terminal whose other end a program
// opens as its COM port (POSIX), or a real COM port cabled to the PC's.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

class SimFarEnd {
  public:
    virtual ~SimFarEnd() = default;
    // What the PC has sent, without waiting: 0 when nothing has come.
    virtual std::size_t read(char* data, std::size_t n) = 0;
    virtual void write(const std::string& bytes) = 0;
    // The bit rate the PC's port is set to; 0 when this end cannot see it.
    virtual long pcRate() = 0;
    // Waits up to `ms` milliseconds for bytes from the PC. A line that has gone away (a
    // COM port whose adapter was pulled out) is waited for without spinning and taken
    // again once it is back; what is written meanwhile is lost, as on a cut cable.
    virtual void wait(unsigned ms) = 0;
    // Where the PC finds this line: a device path, or "COM<n>".
    virtual std::string name() const = 0;
};

// A pseudo-terminal pair; throws std::runtime_error where the system has none.
std::unique_ptr<SimFarEnd> openPtyFarEnd();
// COM<portIndex + 1> through the platform's serial device, at 19200 bit/s; the monitor's
// rate changes are not followed (the PC's rate is not visible). Throws on failure.
std::unique_ptr<SimFarEnd> openComFarEnd(int portIndex);
