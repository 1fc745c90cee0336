/*
 * Writes output through a platform::PendingFile. The constructor opens the temporary path, and
 * refuses a target name that is a directory. commit closes the stream and then lets the pending
 * file take its name. Each failure is kept as text in problem_, and once problem_ is set, commit
 * returns false at once.
 */
#include "outputFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

// The C library's reason for the last failed stream operation; the streams set errno
// but say nothing themselves.
std::string streamReason(int code) {
    return code != 0 ? std::strerror(code) : "the system gave no reason";
}

}  // namespace

OutputFile::OutputFile(const std::string& name, std::ios::openmode mode) : pending_(name) {
    std::error_code ec;
    if (std::filesystem::is_directory(name, ec)) {
        problem_ = platform::unreadableReason(name);
        if (problem_.empty()) problem_ = "Is a directory";
        return;
    }
    // errno is cleared first, so that a value left by an earlier call is not reported as this
    // failure.
    errno = 0;
    out_.open(pending_.tempPath(), mode | std::ios::out | std::ios::trunc);
    if (!out_.is_open()) problem_ = streamReason(errno);
}

bool OutputFile::commit() {
    if (!problem_.empty()) return false;
    errno = 0;
    out_.close();
    if (out_.fail()) {
        problem_ = streamReason(errno);
        return false;
    }
    try {
        pending_.commit();
    } catch (const platform::SystemError& e) {
        problem_ = e.osText();
        return false;
    }
    return true;
}
