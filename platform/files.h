// Files and drives: directory search by a wildcard pattern, file size and times, free
// space and the current drive, and files that appear whole or not at all.
//
// Times are seconds since 1970-01-01 00:00 UTC. Failures of the system throw
// SystemError unless a function says otherwise.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "system_error.h"

namespace platform {

struct FileInfo {
    std::string name;  // without its directory
    uint64_t size = 0;
    int64_t modified = 0;
    // Windows: when the file was created. POSIX keeps no such time: the modification time.
    int64_t created = 0;
};

// The ordinary files (no directories) whose names match pattern, as FindFirstFile("*.IGC")
// finds them: "*" stands for any characters, "?" for one, letters match in either case.
// The pattern may start with a directory ("logs/*.IGC"; on Windows "\" separates too);
// without one the current directory is searched. Sorted by name, case-insensitively, so
// that every system lists the same files in the same order. A directory that does not
// exist gives an empty list.
std::vector<FileInfo> findFiles(const std::string& pattern);

// Whether name matches pattern by the rules of findFiles (no directory part).
bool wildcardMatch(const std::string& pattern, const std::string& name);

// Size and times of a file (or directory); nothing when it does not exist or cannot be
// examined.
std::optional<FileInfo> fileInfo(const std::string& path);

// Free space of the current drive (POSIX: of the file system of the current directory),
// as far as this program may use it.
struct DiskSpace {
    uint64_t freeBytes = 0;
    uint64_t clusterBytes = 0;  // allocation unit; a file takes whole clusters
    uint64_t freeClusters = 0;  // freeBytes / clusterBytes
};
DiskSpace freeSpaceOfCurrentDrive();

// Gives file `from` the name `to`, unless a file of that name exists: then false, and
// nothing changes. Throws SystemError when the system refuses for another reason.
bool renameNoReplace(const std::string& from, const std::string& to);

// Gives file `from` the name `to`, replacing a file of that name in one step where the
// system can (POSIX rename, MoveFileEx on Windows). Throws SystemError when the system
// refuses; `to` is then as it was.
void replaceFile(const std::string& from, const std::string& to);

// Why path cannot be read as a file, in the system's words ("No such file or directory",
// "Permission denied"); a directory reads "Is a directory" (Windows: "Is a folder").
// Empty when the file can be opened for reading.
std::string unreadableReason(const std::string& path);

// An output file written under a temporary name in the same folder (path + ".part") and
// given its name only by commit(), so that a run stopped or failed half-way leaves the
// old file, or none, never a partial one. The writer opens, writes and closes
// tempPath() itself, checking its own writes, then calls commit(). Unless committed, the
// destructor removes the temporary file, and so does a program ended by a signal (see
// removeTemporaryFilesOnSignal, which the first PendingFile installs).
class PendingFile {
  public:
    explicit PendingFile(std::string path);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const std::string& path() const { return path_; }
    const std::string& tempPath() const { return tempPath_; }
    bool committed() const { return committed_; }

    // Puts the finished file in place of path(). Throws SystemError naming path() when
    // the system refuses; the temporary file is then removed and path() is as it was.
    void commit();

  private:
    std::string path_;
    std::string tempPath_;
    bool committed_ = false;
    int registration_ = -1;  // its place among the temporary files removed on a signal
};

// The temporary files of uncommitted PendingFiles are removed when the program is ended by
// SIGINT, SIGTERM or SIGHUP (Windows: Ctrl-C, Ctrl-Break, the console closed, the user
// logging off or the system shutting down); the signal then has its usual effect, after
// any handler the program had installed before (a terminal restored). A signal the program
// ignores stays ignored. Idempotent; PendingFile calls it. At most 16 temporary files of
// at most 1023 bytes of path are known at a time; others are removed only by their
// PendingFile.
void removeTemporaryFilesOnSignal();

// Writes bytes to path through a PendingFile. Throws SystemError naming path when the
// file cannot be written; the old file then stays as it was.
void writeWholeFile(const std::string& path, const std::string& bytes);

// Makes drive letter ("E" or "e") the current drive. False for a character that is not
// a letter or a drive that cannot be made current. POSIX has no drives: true for any
// letter, and nothing changes.
bool changeDrive(char letter);

}  // namespace platform
