/*
 * Carries out the PC's side of log reception. CheckRoom compares a size estimated from the log
 * header with the free clusters reported by the injected freeSpace function. LogReceived tries
 * flight numbers 1 to kMaxFlightNumber in turn and writes to the first name not present in the
 * folder. Each successful write records the name, the number and a running count, which the
 * header's accessors return. Paths are built by plain concatenation, so folder must be empty or
 * end in its separator.
 */
#include "dlxferpc.h"

#include <filesystem>
#include <utility>

#include "strprintf.h"

namespace {

const char* const kNoDiskSpace = "Not enough disk space on current PC disk drive !";

std::uint64_t recordLength(std::uint8_t fixType) {
    static const std::uint64_t kLengths[] = {36, 49, 58};
    // A fix type above kCompassFix gives 0, so each such fix is counted by its CR LF alone.
    return fixType <= kCompassFix ? kLengths[fixType] : 0;
}

}  // namespace

std::uint64_t estimatedIGCFileSize(const loggerFile_header& h) {
    // Example: fix type 0, 1000 fixes and 10 events give 38 * 1000 + 350 + 300 = 38650 bytes. The
    // sum is built in 64 bits from the start.
    return (recordLength(h.fixType) + 2) * h.numberOfFixes + 35ull * h.numberOfEvents + 300;
}

PC_DLxferFuncs::PC_DLxferFuncs(std::string folder, std::function<platform::DiskSpace()> freeSpace)
    : folder(std::move(folder)), freeSpace(std::move(freeSpace)) {}

bool PC_DLxferFuncs::CheckRoom(const loggerFile_header& header, std::string& refusal) {
    const platform::DiskSpace space = freeSpace();
    // A zero cluster size is taken as 1 so that the division below cannot fail.
    const std::uint64_t cluster = space.clusterBytes ? space.clusterBytes : 1;
    // This is size / cluster rounded down plus one. For example, 38650 bytes on 4096-byte clusters
    // need 10 free clusters, and exactly 8192 bytes would ask for 3.
    if (space.freeClusters < (estimatedIGCFileSize(header) + cluster) / cluster) {
        refusal = kNoDiskSpace;
        return false;
    }
    return true;
}

bool PC_DLxferFuncs::LogReceived(loggerFilePC& log, const std::function<void()>& callback,
                                 std::string& report) {
    for (int n = 1; n <= kMaxFlightNumber; ++n) {
        const std::string name = log.igcFileName(n);
        // An existing name is skipped, so no file is ever replaced.
        if (platform::fileInfo(folder + name)) continue;
        Write_DOS_IGC_File file(folder + name);
        if (log.writeIGC(file, callback)) {
            lastFile = name;
            lastFlight = n;
            ++savedCount;
            report = strprintf("Flight Log is saved as file\n\n=%s=\n\non the PC.", name.c_str());
            // A non-zero count of cut event texts is appended in singular or plural form.
            if (const unsigned cut = log.eventTextsCut())
                report +=
                    cut == 1 ? strprintf("\n1 event text was cut to %zu characters.", kEventTextMax)
                             : strprintf("\n%u event texts were cut to %zu characters.", cut,
                                         kEventTextMax);
            return true;
        }
        // Another program took the name meanwhile: the next number.
        if (platform::fileInfo(folder + name)) continue;
        // The report is limited to 128 characters, however long the writer's error is.
        report = ("Flight Log could not be saved on the PC: " + file.error()).substr(0, 128);
        return false;
    }
    // Reached only when every name from 1 to kMaxFlightNumber already exists.
    report = strprintf("No free IGC file name on the PC: %s to %s exist !",
                       log.igcFileName(1).c_str(), log.igcFileName(kMaxFlightNumber).c_str());
    return false;
}

std::string PC_DLxferFuncs::lastFileShown() const {
    if (lastFile.empty()) return lastFile;
    // The folder ends in its separator already; the current one is named as ".".
    return folder.empty() ? (std::filesystem::path(".") / lastFile).string() : folder + lastFile;
}
