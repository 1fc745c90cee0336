// The program wptconv: turnpoint files (CUP, GPX) to an NDB file, and the points of an
// NDB file to CUP or GPX. Its command line, report and exit codes.
#pragma once

#include <ostream>

namespace waypoints {

// Exit codes: 0 written; 2 a serious error, nothing written (home point, room in the
// site, points the database cannot hold); 3 a file that cannot be read or written, or a
// command line that cannot be understood, nothing written.
int runWptconv(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace waypoints
