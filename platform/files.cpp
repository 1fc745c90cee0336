#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "files.h"

namespace platform {

// In the per-system files: removes a file from a signal handler (or the console's control
// thread): a system call and nothing else.
void removeFileNow(const char* path);
int registerTemporaryFile(const std::string& path);
void unregisterTemporaryFile(int registration);
void removeRegisteredTemporaryFiles();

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

PendingFile::PendingFile(std::string path) : path_(std::move(path)), tempPath_(path_ + ".part") {
    removeTemporaryFilesOnSignal();
    registration_ = registerTemporaryFile(tempPath_);
}

PendingFile::~PendingFile() {
    if (!committed_) removeTemporary(tempPath_);
    unregisterTemporaryFile(registration_);
}

void PendingFile::commit() {
    try {
        replaceFile(tempPath_, path_);
    } catch (const SystemError& e) {
        removeTemporary(tempPath_);
        throw SystemError("write " + path_, e.code(), e.osText());
    }
    committed_ = true;
    unregisterTemporaryFile(registration_);
    registration_ = -1;
}

// The registry a signal handler reads: fixed slots, each claimed and released through an
// atomic state, so that the handler neither allocates nor takes a lock.
namespace {

constexpr int kTemporarySlots = 16;
constexpr std::size_t kTemporaryPathMax = 1024;
enum : int { kSlotFree = 0, kSlotFilling = 1, kSlotHeld = 2 };

struct TemporarySlot {
    std::atomic<int> state{kSlotFree};
    char path[kTemporaryPathMax];
};

TemporarySlot s_temporaries[kTemporarySlots];
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

int registerTemporaryFile(const std::string& path) {
    if (path.size() >= kTemporaryPathMax) return -1;
    for (int i = 0; i < kTemporarySlots; ++i) {
        int expected = kSlotFree;
        if (!s_temporaries[i].state.compare_exchange_strong(expected, kSlotFilling)) continue;
        std::memcpy(s_temporaries[i].path, path.c_str(), path.size() + 1);
        s_temporaries[i].state.store(kSlotHeld);
        return i;
    }
    return -1;
}

void unregisterTemporaryFile(int registration) {
    if (registration >= 0 && registration < kTemporarySlots)
        s_temporaries[registration].state.store(kSlotFree);
}

void removeRegisteredTemporaryFiles() {
    for (TemporarySlot& slot : s_temporaries)
        if (slot.state.load() == kSlotHeld) removeFileNow(slot.path);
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
