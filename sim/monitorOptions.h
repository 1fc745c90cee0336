// The command-line options of vk40sim's monitor side (the default, without --link).
#pragma once

#include "monitorPeer.h"

// Their lines of the usage text.
extern const char* const kMonitorOptionsUsage;

// Reads the option at argv[i] (and its value, moving i past it) into `options`. False
// when argv[i] is not a monitor option or its value is missing or bad.
bool parseMonitorOption(int argc, char** argv, int& i, MonitorPeer::Options& options);
