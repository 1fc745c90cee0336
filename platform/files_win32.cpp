/*
 * Windows versions of the platform file helpers: wildcard listing, single-file info, free space of
 * the current drive, drive change, renames with and without replacing, the reason a file cannot be
 * read, and cleanup of registered temporary files on console events. findFiles and fileInfo both
 * build FileInfo through infoOf, which turns FILETIME values into Unix seconds. Failures throw
 * systemError with the Win32 code, except where absence is an ordinary answer: an empty list,
 * nullopt or false.
 */
#include <direct.h>
#include <windows.h>

#include <cctype>

#include "files.h"

namespace platform {

void sortByName(std::vector<FileInfo>& files);
void removeRegisteredTemporaryFiles();

// The result of DeleteFileA is not looked at; the caller learns nothing either way.
void removeFileNow(const char* path) {
    DeleteFileA(path);
}

namespace {

// Runs in a thread of its own that the system starts for the event. FALSE passes the event
// on: the program's own handlers, then the system's, which ends the program.
BOOL WINAPI removeTemporariesOnEvent(DWORD event) {
    // Each of the five console events removes the files before the event is passed on; any other
    // event is passed on untouched.
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            removeRegisteredTemporaryFiles();
            break;
        default:
            break;
    }
    return FALSE;
}

}  // namespace

void removeTemporaryFilesOnSignal() {
    static bool installed = false;
    if (installed) return;
    // The flag is set before registering, so a second call does not add the handler again, which
    // would run the cleanup twice per event.
    installed = true;
    SetConsoleCtrlHandler(removeTemporariesOnEvent, TRUE);
}

namespace {

int64_t unixSeconds(const FILETIME& time) {
    // FILETIME counts 100 ns intervals since 1601-01-01 UTC.
    const uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    // 11644473600 is the seconds from 1601 to 1970: ticks of 116444736000000000 give 11644473600 -
    // 11644473600 = 0. The division drops the part below a second.
    return static_cast<int64_t>(ticks / 10000000u) - 11644473600LL;
}

FileInfo infoOf(const std::string& name, uint32_t sizeHigh, uint32_t sizeLow,
                const FILETIME& created, const FILETIME& modified) {
    FileInfo info;
    info.name = name;
    // The two 32-bit halves make one size: high 1, low 0 gives 4294967296.
    info.size = (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow;
    info.modified = unixSeconds(modified);
    info.created = unixSeconds(created);
    return info;
}

}  // namespace

// The whole directory is listed and matched here: FindFirstFile's own matching also
// tries the short 8.3 names, so that "*.NDB" would find "points.ndbx" as "POINTS~1.NDB".
std::vector<FileInfo> findFiles(const std::string& pattern) {
    // Both separators count: "C:\data\*.ndb" gives directory "C:\data\" and name pattern "*.ndb";
    // with no separator, "*" is searched in the current directory.
    const size_t slash = pattern.find_last_of("/\\");
    const std::string directory = slash == std::string::npos ? "" : pattern.substr(0, slash + 1);
    const std::string namePattern =
        slash == std::string::npos ? pattern : pattern.substr(slash + 1);

    std::vector<FileInfo> files;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((directory + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A missing folder, or nothing to list, is an empty result, not an error.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return files;
        throw systemError("search " + pattern, static_cast<int>(error));
    }
    do {
        // Directories, "." and ".." among them, are left out.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
            wildcardMatch(namePattern, found.cFileName))
            files.push_back(infoOf(found.cFileName, found.nFileSizeHigh, found.nFileSizeLow,
                                   found.ftCreationTime, found.ftLastWriteTime));
    } while (FindNextFileA(search, &found));
    // The error is read before FindClose, which could replace it; a listing that ran to its end
    // leaves ERROR_NO_MORE_FILES.
    const DWORD error = GetLastError();
    FindClose(search);
    if (error != ERROR_NO_MORE_FILES)
        throw systemError("search " + pattern, static_cast<int>(error));
    sortByName(files);
    return files;
}

std::optional<FileInfo> fileInfo(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    std::string trimmed = path;
    // Trailing separators are dropped but one character is kept, so "C:\data\" names the folder
    // "data".
    while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\'))
        trimmed.pop_back();
    const size_t slash = trimmed.find_last_of("/\\");
    return infoOf(slash == std::string::npos ? trimmed : trimmed.substr(slash + 1),
                  data.nFileSizeHigh, data.nFileSizeLow, data.ftCreationTime, data.ftLastWriteTime);
}

DiskSpace freeSpaceOfCurrentDrive() {
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
    ULARGE_INTEGER available, total, totalFree;
    // Null: the root of the current drive. The Ex call counts past 2^32 clusters and
    // heeds disk quotas.
    if (!GetDiskFreeSpaceA(nullptr, &sectorsPerCluster, &bytesPerSector, &freeClusters,
                           &totalClusters) ||
        !GetDiskFreeSpaceExA(nullptr, &available, &total, &totalFree))
        throw systemError("free space");
    DiskSpace space;
    // For example 8 sectors of 512 bytes make a 4096-byte cluster.
    space.clusterBytes = static_cast<uint64_t>(sectorsPerCluster) * bytesPerSector;
    // A zero cluster size would divide by zero below.
    if (space.clusterBytes == 0) space.clusterBytes = 1;
    space.freeBytes = available.QuadPart;
    // Free clusters come from the quota-aware available bytes, not from GetDiskFreeSpaceA's own
    // count: 8192000 bytes over 4096 give 2000.
    space.freeClusters = space.freeBytes / space.clusterBytes;
    return space;
}

bool changeDrive(char letter) {
    if (!std::isalpha(static_cast<unsigned char>(letter))) return false;
    // _chdrive counts drives from 1: 'c' becomes 'C' - 'A' + 1 = 3.
    return _chdrive(std::toupper(static_cast<unsigned char>(letter)) - 'A' + 1) == 0;
}

bool renameNoReplace(const std::string& from, const std::string& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists;
    // MOVEFILE_COPY_ALLOWED lets it go to another volume by copy and delete.
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_COPY_ALLOWED)) return true;
    const DWORD code = GetLastError();
    // Either code means the target is there, which is an answer, not a failure.
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return false;
    throw systemError("rename " + from + " to " + to, static_cast<int>(code));
}

void replaceFile(const std::string& from, const std::string& to) {
    // MOVEFILE_WRITE_THROUGH makes the call return only once the move has reached the disk.
    if (!MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw systemError("rename " + from + " to " + to);
}

std::string unreadableReason(const std::string& path) {
    // CreateFile refuses a folder with "Access is denied", which would send the user
    // looking at permissions.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // A path whose attributes cannot be read goes on to CreateFile, which gives the system's own
    // reason.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return "Is a folder";
    // The sharing flags let a file that another program holds open still count as readable; an
    // empty string means it opened.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return errorText(static_cast<int>(GetLastError()));
    CloseHandle(file);
    return std::string();
}

}  // namespace platform
