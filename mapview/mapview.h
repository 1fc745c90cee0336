// mapview, the program: reads map data from a file and writes its picture and GeoJSON.
#pragma once

#include <iosfwd>

// Runs the program with its command line; reports go to `out`, problems to `err`.
// Returns 0 when every file asked for was written or the usage text was asked for, 2
// otherwise (a command line not understood, unreadable or unsound input, no airspace of a
// name asked for, a file that could not be written).
int mapviewMain(int argc, char** argv, std::ostream& out, std::ostream& err);
