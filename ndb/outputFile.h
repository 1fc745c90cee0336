// A file the check program writes (the binary dump, "CHK.bat", "TMP.STX"). It is written
// under a temporary name beside it and takes its name only when complete
// (platform::PendingFile), so that a run that fails or is stopped leaves the old file as
// it was.
#pragma once

#include <fstream>
#include <ostream>
#include <string>

#include "files.h"

class OutputFile {
  public:
    // Opens the temporary file at once, so that a name that cannot be written is found
    // before any work is done: problem() then says why. A directory of that name is
    // such a problem too, although the temporary name beside it could be created.
    OutputFile(const std::string& name, std::ios::openmode mode);

    const std::string& name() const { return pending_.path(); }
    // Why the file could not be opened or written, in the system's words; empty while
    // all is well.
    const std::string& problem() const { return problem_; }
    std::ostream& stream() { return out_; }

    // Closes the file and gives it its name. False, with problem() set, when a write or
    // the renaming failed; the old file then stays as it was and the temporary file is
    // removed.
    bool commit();

  private:
    platform::PendingFile pending_;
    std::ofstream out_;
    std::string problem_;
};
