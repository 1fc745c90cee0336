// Files and drives: directory search by a wildcard pattern, file size and times, free
// space and the current drive.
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

// Makes drive letter ("E" or "e") the current drive. False for a character that is not
// a letter or a drive that cannot be made current. POSIX has no drives: true for any
// letter, and nothing changes.
bool changeDrive(char letter);

}  // namespace platform
