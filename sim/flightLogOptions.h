// The command-line options of the simulated instrument's flight logs.
#pragma once

#include "simFlightLog.h"

// Their lines of the usage text.
extern const char* const kFlightLogOptionsUsage;

// Reads the option at argv[i] (and its value, moving i past it) into `options`. False
// when argv[i] is not a flight log option or its value is missing or bad.
bool parseFlightLogOption(int argc, char** argv, int& i, SimFlightLog::Options& options);
