// Runs a simulated instrument in real time on the far end of a serial line.
#pragma once

#include <csignal>
#include <cstdio>
#include <string>

#include "farEnd.h"
#include "monitorPeer.h"
#include "simPeer.h"

// Serves the PC until `seconds` have passed (0: without end) or *stop becomes non-zero.
// With `trace`, writes what the peer reports of its doings there, each line behind
// "vk40sim: ".
void runPeer(SimPeer& peer, SimFarEnd& line, unsigned seconds, std::FILE* trace,
             const volatile std::sig_atomic_t* stop = nullptr);

// A flag that SIGINT and SIGTERM set (from the first call on), so that a run can end
// in order and leave its results behind.
const volatile std::sig_atomic_t* stopOnSignal();

// Writes the peer's flash memory (MonitorPeer::kFlashBase to FFFFF) to a file, raw,
// whole or not at all; throws std::runtime_error when the file cannot be written.
void saveFlash(const MonitorPeer& peer, const std::string& path);
