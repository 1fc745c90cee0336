// The PC's side of flight log reception: it checks the disk before a log comes and
// writes the complete log as an IGC file.
//
// The file is named by igcFileName(n) with the first flight number n (1..35) whose file
// does not exist in the folder; it is written under a partial name first and never
// replaces an existing file (see Write_DOS_IGC_File). When all 35 names of the day are
// taken, the log is refused with a report rather than written over one of them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "dlxfer.h"
#include "files.h"

// The size an IGC file of the log will have, from its header: a record of 36, 49 or 58
// characters and CR LF per fix, 35 per event, 300 for the rest.
std::uint64_t estimatedIGCFileSize(const loggerFile_header& header);

class PC_DLxferFuncs : public DLxferABT {
  public:
    static constexpr int kMaxFlightNumber = 35;

    // IGC files go to `folder` (empty: the current directory; else it ends in a
    // separator). `freeSpace` reports the room on its drive.
    explicit PC_DLxferFuncs(
        std::string folder = {},
        std::function<platform::DiskSpace()> freeSpace = platform::freeSpaceOfCurrentDrive);

    // Refuses with "Not enough disk space on current PC disk drive !" when the file
    // would not fit the free clusters.
    bool CheckRoom(const loggerFile_header& header, std::string& refusal) override;
    // Writes the IGC file. Report: "Flight Log is saved as file\n\n=NAME=\n\non the PC."
    bool LogReceived(loggerFilePC& log, const std::function<void()>& callback,
                     std::string& report) override;

    // The name of the last file written (without the folder); empty before the first.
    const std::string& lastFileName() const { return lastFile; }
    // The path of the last file written.
    std::string lastFilePath() const { return lastFile.empty() ? lastFile : folder + lastFile; }
    // The same as the user knows it, with its folder: "./37FQ0421.IGC".
    std::string lastFileShown() const;
    // The flight number in the last file's name (1..35), and how many files were written.
    int lastFlightNumber() const { return lastFlight; }
    unsigned filesSaved() const { return savedCount; }

  private:
    std::string folder;
    std::function<platform::DiskSpace()> freeSpace;
    std::string lastFile;
    int lastFlight = 0;
    unsigned savedCount = 0;
};
