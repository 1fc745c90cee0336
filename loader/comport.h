// The loader's serial line on a real COM port: the platform's serial device.
#pragma once

#include <memory>
#include <string>

#include "serialline.h"

// Opens COM<portIndex + 1>, or the device at devicePath when that is not empty, with DTR
// and RTS held off. Throws SerialLineError when the device cannot be opened; its what()
// says why in words a user can act on ("in use by another program").
std::unique_ptr<SerialLine> openComPort(int portIndex, const std::string& devicePath);
