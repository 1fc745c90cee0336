/*
 * Checks the files a run names before it starts, and writes files whole. checkSimFiles skips paths
 * left empty and throws for the first file that cannot be used. writeSimFile turns the platform's
 * SystemError into a runtime_error that names the role, the path and the system's reason.
 */
#include "simFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "files.h"

namespace {

std::string role(const SimFile& f) {
    return std::string(f.role) + " file " + f.path;
}

void checkInput(const SimFile& f) {
    const std::string reason = platform::unreadableReason(f.path);
    if (!reason.empty()) throw std::runtime_error("Can't open " + role(f) + ": " + reason);
    const auto info = platform::fileInfo(f.path);
    // When the size cannot be read, the empty-file check is skipped.
    if (info && info->size == 0)
        throw std::runtime_error(f.path + " holds no " + f.holds + " (the file is empty)");
}

// The file is written under a temporary name beside it: that name must be creatable, and
// the file's own name must not be a folder.
void checkOutput(const SimFile& f) {
    std::error_code ec;
    // Errors go into ec, so a path that cannot be examined counts as no folder and is left to the
    // fopen below.
    if (std::filesystem::is_directory(f.path, ec))
        throw std::runtime_error("Can't write " + role(f) + ": " +
                                 platform::unreadableReason(f.path));
    const platform::PendingFile trial(f.path);
    // Opening with wb creates the temporary name, which shows that the folder takes files; the
    // target itself is not touched.
    std::FILE* file = std::fopen(trial.tempPath().c_str(), "wb");
    if (!file) throw std::runtime_error("Can't write " + role(f) + ": " + std::strerror(errno));
    std::fclose(file);
}

}  // namespace

void checkSimFiles(const std::vector<SimFile>& files) {
    for (const SimFile& f : files) {
        if (f.path.empty()) continue;
        if (f.output)
            checkOutput(f);
        else
            checkInput(f);
    }
}

void writeSimFile(const char* role, const std::string& path, const std::string& bytes) {
    try {
        platform::writeWholeFile(path, bytes);
    } catch (const platform::SystemError& e) {
        throw std::runtime_error(std::string("Can't write ") + role + " file " + path + ": " +
                                 e.osText());
    }
}
