// POSIX only: the terminal settings of a serial line, apart from the device, so that
// the mapping can be checked where a pseudo-terminal would hide it (a pseudo-terminal
// always keeps 8 data bits without parity).
#pragma once

#include <termios.h>

#include <string>

#include "serial.h"

namespace platform {

// Makes t a raw line with the given rate and framing, no flow control, reads that return
// at once. Throws SystemError (EINVAL, with the context) for settings termios cannot
// express, leaving t unchanged.
void setLineTermios(const LineSettings& settings, termios& t, const std::string& context);

}  // namespace platform
