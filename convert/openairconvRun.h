// The run of openairconv once its driver stands: read the OpenAir file, report its
// errors, write the map data, and grade the result.
#pragma once

#include "asMain.h"

// With consoleReport the screen also shows the reader's trace, the airspaces as read
// and rulers between the steps; without it (the 32-bit Windows program) the screen
// gets what tnpconv shows. Returns the exit code; never throws.
int RunOpenAirConversion(asMain& driver, bool consoleReport);
