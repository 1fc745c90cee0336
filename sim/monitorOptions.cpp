/*
 * Reads the monitor side's command-line options into MonitorPeer::Options, one option per call,
 * and holds their lines of the usage text. A flag sets its field and succeeds. The two options
 * with a value read the next argument and move i past it only when that value parses, so the
 * caller gets false alike for an unknown option, a missing value and a bad one.
 */
#include "monitorOptions.h"

#include <cstdlib>
#include <string>

const char* const kMonitorOptionsUsage =
    "  monitor (without --link; the wake sentence comes at --software-rate):\n"
    "    --erase-ms N         how long the flash erase takes (default 400)\n"
    "    --no-monitor         never leave the running software for the monitor\n"
    "    --erase-fails        the erase reports an error\n"
    "    --no-aok             the end of a load is reported without \"AOK\"\n"
    "    --silent-after-load  the end of a load is not reported\n"
    "    --stuck-cell A       the flash byte at the hexadecimal address A stays 00\n"
    "                         when erased (a worn cell: programming it fails); may\n"
    "                         be given more than once\n"
    "    --erase-takes-databases\n"
    "                         the erase runs on over the database area, whatever\n"
    "                         its range, and reports an empty note\n"
    "    --no-databases       the database area D0000-EFFFF starts erased (by\n"
    "                         default both sites hold a database)\n"
    "    --flash-out FILE     on exit, the flash memory as raw bytes from its base\n"
    "                         address 80000 (byte N of FILE is at 80000 + N)\n";

namespace {

bool number(const char* text, int base, unsigned long max, unsigned long& value) {
    char* end = nullptr;
    value = std::strtoul(text, &end, base);
    // strtoul takes leading blanks and a minus sign, so "-1" would wrap to a huge value. The
    // first-character test rejects that, end != text rejects an empty value, and *end rejects
    // trailing text: "400" passes, "40x" and "-1" fail.
    return end != text && *end == '\0' && text[0] != '-' && value <= max;
}

}  // namespace

bool parseMonitorOption(int argc, char** argv, int& i, MonitorPeer::Options& o) {
    const std::string a = argv[i];
    if (a == "--no-monitor") {
        o.answerWake = false;
        return true;
    }
    // An assignment yields the value assigned, so each of these flags returns true.
    if (a == "--erase-fails") return o.eraseFails = true;
    if (a == "--no-aok") return o.loadReportsNoAok = true;
    if (a == "--silent-after-load") return o.silentAfterLoad = true;
    if (a == "--erase-takes-databases") return o.eraseTakesDatabases = true;
    if (a == "--no-databases") {
        o.databases = false;
        return true;
    }
    // Only after the flags, which need no value: any other option must have argv[i + 1].
    if (i + 1 >= argc) return false;
    unsigned long n = 0;
    if (a == "--erase-ms" && number(argv[i + 1], 10, 600000, n)) {
        o.eraseMs = static_cast<unsigned>(n);
    } else if (a == "--stuck-cell" && number(argv[i + 1], 16, 0xFFFFF, n)) {
        o.stuckCells.push_back(static_cast<std::uint32_t>(n));
    } else {
        return false;
    }
    // Skips the value just used, so the caller's next step lands on the following option.
    ++i;
    return true;
}
