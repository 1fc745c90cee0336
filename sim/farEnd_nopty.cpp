/*
 * Where pseudo-terminals are unavailable, opening one always throws and points to a COM port.
 */
#include <stdexcept>

#include "farEnd.h"

std::unique_ptr<SimFarEnd> openPtyFarEnd() {
    throw std::runtime_error("this system has no pseudo-terminals: use a COM port");
}
