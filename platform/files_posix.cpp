#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iterator>

#include "files.h"

namespace platform {

void sortByName(std::vector<FileInfo>& files);
void removeRegisteredTemporaryFiles();

void removeFileNow(const char* path) {
    unlink(path);
}

namespace {

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction s_previous[std::size(kCleanupSignals)];

// Runs in the signal's context: unlink() and sigaction() are async-signal-safe, and the
// registry is read through lock-free atomics.
extern "C" void removeTemporariesOnSignal(int signal) {
    removeRegisteredTemporaryFiles();
    for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i) {
        if (kCleanupSignals[i] != signal) continue;
        const struct sigaction& before = s_previous[i];
        // A handler of the program's own (the terminal's restorer, a stop flag) goes on
        // from here and decides how the program ends.
        const bool ownHandler = !(before.sa_flags & SA_SIGINFO) && before.sa_handler != SIG_DFL &&
                                before.sa_handler != SIG_IGN;
        if (ownHandler) return before.sa_handler(signal);
    }
    struct sigaction usual {};
    usual.sa_handler = SIG_DFL;
    sigemptyset(&usual.sa_mask);
    sigaction(signal, &usual, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
}

}  // namespace

void removeTemporaryFilesOnSignal() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i) {
        struct sigaction current {};
        if (sigaction(kCleanupSignals[i], nullptr, &current) != 0) continue;
        // nohup and the like: an ignored signal ends nothing, so nothing is to be removed.
        if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) continue;
        s_previous[i] = current;
        struct sigaction cleanup {};
        cleanup.sa_handler = removeTemporariesOnSignal;
        sigemptyset(&cleanup.sa_mask);
        sigaction(kCleanupSignals[i], &cleanup, nullptr);
    }
}

namespace {

FileInfo infoOf(const std::string& name, const struct stat& st) {
    FileInfo info;
    info.name = name;
    info.size = static_cast<uint64_t>(st.st_size);
    info.modified = static_cast<int64_t>(st.st_mtime);
    info.created = info.modified;
    return info;
}

}  // namespace

std::vector<FileInfo> findFiles(const std::string& pattern) {
    const size_t slash = pattern.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : pattern.substr(0, slash + 1);
    const std::string namePattern =
        slash == std::string::npos ? pattern : pattern.substr(slash + 1);

    std::vector<FileInfo> files;
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) {
        if (errno == ENOENT || errno == ENOTDIR) return files;
        throw systemError("search " + pattern);
    }
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat st;
        if (wildcardMatch(namePattern, name) && stat((directory + "/" + name).c_str(), &st) == 0 &&
            S_ISREG(st.st_mode))
            files.push_back(infoOf(name, st));
        errno = 0;
    }
    const int readError = errno;
    closedir(dir);
    if (readError != 0) throw systemError("search " + pattern, readError);
    sortByName(files);
    return files;
}

std::optional<FileInfo> fileInfo(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return std::nullopt;
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const size_t slash = trimmed.rfind('/');
    return infoOf(
        slash == std::string::npos || trimmed.size() == 1 ? trimmed : trimmed.substr(slash + 1),
        st);
}

DiskSpace freeSpaceOfCurrentDrive() {
    struct statvfs vfs;
    if (statvfs(".", &vfs) != 0) throw systemError("free space");
    DiskSpace space;
    space.clusterBytes = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
    space.freeClusters = vfs.f_bavail;
    space.freeBytes = space.freeClusters * space.clusterBytes;
    return space;
}

bool changeDrive(char letter) {
    return std::isalpha(static_cast<unsigned char>(letter)) != 0;
}

// rename() replaces an existing file; link() does not, and the partial name is then
// dropped. File systems without hard links get a check before the rename, which leaves a
// short race with another program creating the same name.
bool renameNoReplace(const std::string& from, const std::string& to) {
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    const int code = errno;
    if (code == EEXIST) return false;
    if (code != EPERM && code != ENOTSUP && code != EOPNOTSUPP && code != EXDEV && code != ENOSYS)
        throw systemError("rename " + from + " to " + to, code);
    struct stat st;
    if (lstat(to.c_str(), &st) == 0) return false;
    if (std::rename(from.c_str(), to.c_str()) != 0)
        throw systemError("rename " + from + " to " + to);
    return true;
}

void replaceFile(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0)
        throw systemError("rename " + from + " to " + to);
}

std::string unreadableReason(const std::string& path) {
    // Opening a directory for reading succeeds on POSIX; its first read fails.
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return errorText(errno);
    struct stat st;
    const bool isDirectory = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    ::close(fd);
    return isDirectory ? errorText(EISDIR) : std::string();
}

}  // namespace platform
