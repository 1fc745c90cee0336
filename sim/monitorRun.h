// Runs the monitor peer in real time on a far end of a serial line.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>

#include "farEnd.h"
#include "monitorPeer.h"

// Serves the PC until `seconds` have passed (0: without end) or *stop becomes non-zero.
// With `trace`, writes each command line the monitor executes there.
void runMonitor(MonitorPeer& peer, SimFarEnd& line, unsigned seconds, std::FILE* trace,
                const volatile std::sig_atomic_t* stop = nullptr);

// A flag that SIGINT and SIGTERM set (from the first call on), so that a run can end
// in order and leave its results behind.
const volatile std::sig_atomic_t* stopOnSignal();

// Writes the peer's flash memory (MonitorPeer::kFlashBase to FFFFF) to a file, raw;
// false when the file cannot be written.
bool saveFlash(const MonitorPeer& peer, const std::string& path);
