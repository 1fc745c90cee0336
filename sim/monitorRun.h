// Runs the monitor peer in real time on a far end of a serial line.
#pragma once

#include <cstdint>
#include <cstdio>

#include "farEnd.h"
#include "monitorPeer.h"

// Serves the PC until `seconds` have passed (0: without end). With `trace`, writes each
// command line the monitor executes there.
void runMonitor(MonitorPeer& peer, SimFarEnd& line, unsigned seconds, std::FILE* trace);
