#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "files.h"

namespace platform {

namespace {

int fold(char c) {
    return std::tolower(static_cast<unsigned char>(c));
}

// Only a file: remove() would also take an empty folder that happens to bear the name.
void removeTemporary(const std::string& path) {
    std::error_code ignored;
    if (std::filesystem::is_regular_file(path, ignored)) std::filesystem::remove(path, ignored);
}

}  // namespace

bool wildcardMatch(const std::string& pattern, const std::string& name) {
    // Greedy matching with a single back-track point: the last "*" seen. Linear enough
    // for file names, and without recursion on hostile patterns.
    size_t p = 0, n = 0;
    size_t starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || fold(pattern[p]) == fold(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

PendingFile::PendingFile(std::string path) : path_(std::move(path)), tempPath_(path_ + ".part") {}

PendingFile::~PendingFile() {
    if (!committed_) removeTemporary(tempPath_);
}

void PendingFile::commit() {
    try {
        replaceFile(tempPath_, path_);
    } catch (const SystemError& e) {
        removeTemporary(tempPath_);
        throw SystemError("write " + path_, e.code(), e.osText());
    }
    committed_ = true;
}

// The C library sets errno, not the Windows error code, so its reasons come from strerror.
void writeWholeFile(const std::string& path, const std::string& bytes) {
    auto cLibraryError = [&path](int code) {
        return SystemError("write " + path, code, std::strerror(code));
    };
    PendingFile pending(path);
    std::FILE* f = std::fopen(pending.tempPath().c_str(), "wb");
    if (!f) throw cLibraryError(errno);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const int writeError = errno;
    const bool closed = std::fclose(f) == 0;
    if (!written) throw cLibraryError(writeError);
    if (!closed) throw cLibraryError(errno);
    pending.commit();
}

// Used by the per-system searches.
void sortByName(std::vector<FileInfo>& files) {
    std::sort(files.begin(), files.end(), [](const FileInfo& a, const FileInfo& b) {
        const bool lessFolded =
            std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                         [](char x, char y) { return fold(x) < fold(y); });
        const bool greaterFolded =
            std::lexicographical_compare(b.name.begin(), b.name.end(), a.name.begin(), a.name.end(),
                                         [](char x, char y) { return fold(x) < fold(y); });
        if (lessFolded != greaterFolded) return lessFolded;
        return a.name < b.name;
    });
}

}  // namespace platform
