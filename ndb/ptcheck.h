// ptchk32, the NDB file check program: options, the two modes and their reports.
#pragma once

#include <iosfwd>

// Runs the program with its command line, reporting on `out`; returns the result code:
// 0 clean, 1 warnings only, 2 errors (or usage, options, files, exceptions), -2 when the
// build check fails.
int ptcheckMain(int argc, char** argv, std::ostream& out);
