// A made-up flight for the simulated instrument's log: a tow, thermals and glides with
// fixes every few seconds, now and then a pause in the recording, and a few events.
//
// The same seed gives the same flight on every system. Every value fits the bits the log
// stores and the column of its IGC record, so the fixes read back exactly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "loggerpc.h"

// Empties `log`, sets its fix type and fills it with `count` fixes and a few events.
// Returns the B records of the fixes as generated, before compression. Throws
// std::runtime_error when they do not fit the buffer.
std::vector<std::string> generateFlight(loggerFilePC& log, std::uint8_t fixType, std::size_t count,
                                        std::uint32_t seed = 1);
