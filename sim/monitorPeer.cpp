/*
 * Simulates the instrument's running software and its built-in monitor for the firmware loader.
 * Each byte from the PC goes through byte(). In running mode it gathers lines and watches for the
 * wake sentence. In command mode it echoes the byte and builds a command line. In load or compare
 * mode it silently gathers Intel HEX records. Every answer is queued by say() with its due time
 * and the rate in force at that moment, and takeOutput() releases queued bytes in order once due.
 * The mode, the rate, the line buffer and the load segment are shared by these paths, and an erase
 * shows its duration only as the later due time of its report and prompt.
 */
#include "monitorPeer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "strprintf.h"

namespace {

constexpr std::uint32_t kFlashStart = MonitorPeer::kFlashBase;
constexpr std::uint32_t kSoftwareEnd = MonitorPeer::kDatabaseStart;
constexpr std::uint32_t kMonitorStart = MonitorPeer::kDatabaseEnd;
constexpr std::uint32_t kSignatureAddress = 0x80100;
// Longest command line kept; a record line may be four times as long.
constexpr std::size_t kMaxLine = 128;

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A hexadecimal number of up to 8 digits; false for anything else.
bool parseHex(const std::string& s, std::uint32_t& value) {
    // At most 8 digits, so value * 16 never overflows 32 bits.
    if (s.empty() || s.size() > 8) return false;
    value = 0;
    for (char c : s) {
        const int d = hexValue(c);
        if (d < 0) return false;
        value = value * 16 + static_cast<std::uint32_t>(d);
    }
    return true;
}

// "seg:off" as a 20-bit address; the segment alone is also given back.
bool parseAddress(const std::string& s, std::uint32_t& address, std::uint32_t* segment = nullptr) {
    const auto colon = s.find(':');
    std::uint32_t seg = 0, off = 0;
    if (colon == std::string::npos || !parseHex(s.substr(0, colon), seg) ||
        !parseHex(s.substr(colon + 1), off) || seg > 0xFFFF || off > 0xFFFF)
        return false;
    // Wraps to 20 bits as the 8086 does: FFFF:0010 gives 100000, masked to 00000.
    address = (seg * 16 + off) & 0xFFFFF;
    if (segment) *segment = seg;
    return true;
}

// Splits on spaces only; runs of spaces give no empty words.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> w;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        if (i > start) w.push_back(line.substr(start, i - start));
    }
    return w;
}

// The NMEA body of a sentence with a good checksum, else empty.
std::string nmeaBody(const std::string& line) {
    // The last '$' in the line, so noise or a broken sentence before it is skipped.
    const auto dollar = line.rfind('$');
    if (dollar == std::string::npos) return "";
    const auto star = line.find('*', dollar);
    // Two checksum digits must follow the '*'; anything after them is ignored.
    if (star == std::string::npos || star + 3 > line.size()) return "";
    unsigned sum = 0;
    for (std::size_t i = dollar + 1; i < star; ++i) sum ^= static_cast<unsigned char>(line[i]);
    const int hi = hexValue(line[star + 1]), lo = hexValue(line[star + 2]);
    if (hi < 0 || lo < 0 || static_cast<unsigned>(hi * 16 + lo) != sum) return "";
    return line.substr(dollar + 1, star - dollar - 1);
}

}  // namespace

// All 1 MB starts at zero, which is the RAM below the flash.
MonitorPeer::MonitorPeer(const Options& options)
    : opt(options), mem(0x100000, 0), rate(options.softwareRate) {
    // The software of an earlier load, signed; the rest of its area erased.
    std::memset(&mem[kFlashStart], 0xFF, kSoftwareEnd - kFlashStart);
    // An earlier load: the software area erased, its first 0x100 bytes programmed to 00, and the
    // signature written without its terminating NUL.
    std::memset(&mem[kFlashStart], 0x00, 0x100);
    std::memcpy(&mem[kSignatureAddress], kSimSignatureText, sizeof(kSimSignatureText) - 1);
    for (std::uint32_t a = kSoftwareEnd; a < kMonitorStart; ++a)
        mem[a] = opt.databases ? databaseByte(a) : 0xFF;
    std::memset(&mem[kMonitorStart], 0xFF, 0x100000 - kMonitorStart);
    // The top 8 bytes of memory, FFFF8 to FFFFF, hold vkArea inside the monitor area.
    for (std::size_t i = 0; i < 8; ++i) mem[0xFFFF8 + i] = opt.vkArea[i];
}

std::uint8_t MonitorPeer::databaseByte(std::uint32_t address) {
    static const char kDescription[] = "SIMULATED AREA  ";
    const std::uint32_t inSite = address & 0xFFFF;
    // Offsets 0-15 of each 64 KB site take the description, 16-79 blanks, and the rest the
    // address's low byte: E1234 holds 34.
    if (inSite < 80) return inSite < 16 ? kDescription[inSite] : ' ';
    return static_cast<std::uint8_t>(address);
}

void MonitorPeer::say(const std::string& text, std::uint64_t due) {
    // Text due at the same time at the same rate joins the last chunk. A change of rate (po, the
    // wake, g) starts a new chunk, so each byte keeps the rate it was sent at.
    if (!out.empty() && out.back().due == due && out.back().rate == rate)
        out.back().bytes += text;
    else
        out.push_back({due, rate, text});
}

void MonitorPeer::receive(const char* data, std::size_t n, std::uint64_t now, long pcRate) {
    for (std::size_t i = 0; i < n; ++i) {
        // A byte sent at another rate arrives as noise.
        const bool garbled = pcRate != 0 && pcRate != rate;
        byte(garbled ? '\xFF' : data[i], now);
    }
}

std::string MonitorPeer::takeOutput(std::uint64_t now, std::size_t max, long pcRate) {
    std::string text;
    // Chunks leave strictly in queue order: one not yet due holds back those behind it, such as
    // echoes typed during an erase.
    while (!out.empty() && out.front().due <= now && text.size() < max) {
        Chunk& c = out.front();
        // Part of a chunk may be taken; the rest stays at the head of the queue.
        const std::size_t n = std::min(max - text.size(), c.bytes.size());
        if (pcRate != 0 && pcRate != c.rate)
            text.append(n, '\xFF');
        else
            text.append(c.bytes, 0, n);
        c.bytes.erase(0, n);
        if (c.bytes.empty()) out.pop_front();
    }
    return text;
}

std::size_t MonitorPeer::outputDue(std::uint64_t now) const {
    std::size_t n = 0;
    for (const Chunk& c : out) {
        // Stops at the first chunk not yet due, by the same rule takeOutput() uses.
        if (c.due > now) break;
        n += c.bytes.size();
    }
    return n;
}

std::uint64_t MonitorPeer::nextDueMs() const {
    return out.empty() ? UINT64_MAX : out.front().due;
}

std::string MonitorPeer::flash() const {
    return std::string(mem.begin() + kFlashStart, mem.end());
}

std::string MonitorPeer::takeTrace() {
    std::string lines;
    // `traced` marks how far earlier calls got, so each command is given out once.
    for (; traced < history.size(); ++traced) lines += history[traced] + "\n";
    return lines;
}

bool MonitorPeer::signatureValid() const {
    return std::memcmp(&mem[kSignatureAddress], kSimSignatureText, sizeof(kSimSignatureText) - 1) ==
           0;
}

std::uint32_t MonitorPeer::softwareSum() const {
    std::uint32_t sum = 0;
    // At most 0x50000 bytes of FF, so the sum stays below 0x5000000 and cannot overflow.
    for (std::uint32_t a = kFlashStart; a < kSoftwareEnd; ++a) sum += mem[a];
    return sum;
}

void MonitorPeer::byte(char c, std::uint64_t now) {
    if (mode == kRunning) return runningByte(c, now);
    // In the monitor only CR ends a line; NUL and LF are dropped.
    if (c == '\0' || c == '\n') return;
    if (mode == kLoad || mode == kCompare) {
        // Records are taken silently: any output means trouble or the end.
        if (c == '\r') {
            const std::string record = line;
            line.clear();
            recordLine(record, now);
        } else if (line.size() < kMaxLine * 4) {
            line.push_back(c);
        }
        return;
    }
    if (c == '\r') {
        // The line end is echoed before the answer, so the answer starts on a new line.
        say("\r\n", now);
        const std::string command = line;
        line.clear();
        commandLine(command, now);
        return;
    }
    // A byte past the limit is neither kept nor echoed, so the echo shows exactly the line that
    // will run.
    if (line.size() < kMaxLine) {
        line.push_back(c);
        say(std::string(1, c), now);
    }
}

void MonitorPeer::runningByte(char c, std::uint64_t now) {
    // CR or LF ends a sentence in running mode; nothing is echoed.
    if (c != '\r' && c != '\n') {
        if (line.size() < kMaxLine) line.push_back(c);
        return;
    }
    const std::string sentence = line;
    line.clear();
    if (opt.answerWake && nmeaBody(sentence) == "PRVO,Hello,Return to Monitor") {
        mode = kCommand;
        // The rate changes before the banner, so the banner and prompt go out at 19200, not at the
        // software's rate.
        rate = 19200;
        say("\r\nVK40 monitor\r\n", now);
        prompt(now);
    }
}

void MonitorPeer::commandLine(const std::string& text, std::uint64_t now) {
    history.push_back(text);
    // The line after "E" is the new value. A bad or empty value, or an address in flash, leaves
    // the byte alone, and either way the monitor returns to commands.
    if (mode == kEditByte) {
        std::uint32_t value;
        const auto w = words(text);
        if (!w.empty() && parseHex(w[0], value) && value <= 0xFF && editAddress < kFlashStart)
            mem[editAddress] = static_cast<std::uint8_t>(value);
        mode = kCommand;
        return prompt(now);
    }
    const auto w = words(text);
    if (w.empty()) return prompt(now);
    const std::string& cmd = w[0];
    std::uint32_t address = 0, value = 0, segment = 0;

    if (cmd == "po" && w.size() == 2) {
        const long r = std::strtol(w[1].c_str(), nullptr, 10);
        // Only these rates are taken; any other answers "? Bad rate" and keeps the current rate.
        for (long ok : {1200L, 2400L, 4800L, 9600L, 19200L, 38400L, 57600L, 115200L}) {
            if (r == ok) {
                rate = r;
                return prompt(now);
            }
        }
        say("? Bad rate\r\n", now);
    } else if (cmd == "iw" && w.size() == 2 && parseHex(w[1], address) && address <= 0xFFFF) {
        // Only port FFF4 answers with the low 16 bits of ioFFF4; every other port reads FFFF.
        say(strprintf("%04X: %04X\r\n", address, address == 0xFFF4 ? opt.ioFFF4 & 0xFFFF : 0xFFFF),
            now);
    } else if (cmd == "d" && w.size() == 2 && parseAddress(w[1], address, &segment)) {
        const std::uint32_t offset = address - ((segment * 16) & 0xFFFFF);
        std::string row = strprintf("%04X:%04X ", segment, offset & 0xFFFF);
        // Shows the row from the address to the end of its 16-byte line, with "-" before the ninth
        // byte. For 8000:0103 that is bytes 80103 to 8010F, thirteen of them.
        for (std::uint32_t i = address & 15; i < 16; ++i) {
            row += i == 8 ? "-" : " ";
            row += strprintf("%02X", mem[(address + i - (address & 15)) & 0xFFFFF]);
        }
        say(row + "\r\n", now);
    } else if (cmd == "e" && w.size() == 3 && parseAddress(w[1], address) &&
               parseHex(w[2], value) && value <= 0xFF) {
        // "e" writes RAM only.
        if (address >= kFlashStart)
            say("? Flash is written with zl\r\n", now);
        else
            mem[address] = static_cast<std::uint8_t>(value);
    } else if (cmd == "E" && w.size() == 2 && parseAddress(w[1], address, &segment)) {
        // No prompt: the next line received is taken as the new value for this byte.
        editAddress = address;
        mode = kEditByte;
        return say(strprintf("%04X:%04X  ", segment, (address - segment * 16) & 0xFFFF) +
                       strprintf("%02X.", mem[address]),
                   now);
    } else if (cmd == "ze" && w.size() == 3 && parseAddress(w[1], address) &&
               parseHex(w[2], value)) {
        // The report and prompt of every erase that runs fall due when the erase is done.
        const std::uint64_t done = now + opt.eraseMs;
        // The range must start in flash, be non-empty and end at or below F0000; it may cover the
        // database area.
        if (address < kFlashStart || value == 0 || address + value > kMonitorStart) {
            say("? Range outside the erasable flash\r\n", now);
            return prompt(now);
        }
        if (opt.eraseFails) {
            say(strprintf("Erase error at %05X\r\n", address), done);
        } else if (opt.eraseTakesDatabases) {
            // Erases from the address up to the monitor, whatever length was given.
            std::memset(&mem[address], 0xFF, kMonitorStart - address);
            programmed = 0;
            say("FLASHNOTE: \r\nAOK\r\n", done);
        } else {
            std::memset(&mem[address], 0xFF, value);
            // Stuck cells in the range read 00, so programming anything but 00 there fails the
            // erased check.
            for (std::uint32_t cell : opt.stuckCells)
                if (cell >= address && cell - address < value) mem[cell] = 0;
            // The byte count restarts at each erase and grows across the loads after it.
            programmed = 0;
            say(strprintf("FLASHNOTE: erased %05X-%05X", address, address + value - 1) +
                    (address + value <= kSoftwareEnd ? ", NDB area kept" : "") + "\r\nAOK\r\n",
                done);
        }
        return prompt(done);
    } else if ((cmd == "zl" && w.size() == 2 && parseAddress(w[1], address, &segment)) ||
               (cmd == "zc" && w.size() == 1)) {
        // No prompt: records follow until the end record. "zl" loads into the segment of its
        // address (the offset is not used); "zc" compares from segment 8000.
        mode = cmd == "zl" ? kLoad : kCompare;
        this->segment = cmd == "zl" ? segment : 0x8000;
        return;
    } else if (cmd == "g" && w.size() == 1) {
        return startSoftware(now);
    } else {
        say("? Unknown command\r\n", now);
    }
    prompt(now);
}

void MonitorPeer::endRecords(const std::string& report, std::uint64_t now) {
    mode = kCommand;
    say("\r\n" + report, now);
    prompt(now);
}

void MonitorPeer::recordLine(const std::string& text, std::uint64_t now) {
    // Empty lines, as between CR and a following record, are ignored.
    if (text.empty()) return;
    std::vector<std::uint8_t> b;
    // The colon plus an odd length gives whole hex pairs; 11 characters is the shortest record:
    // length, two offset bytes, type and checksum.
    bool ok = text[0] == ':' && text.size() % 2 == 1 && text.size() >= 11;
    for (std::size_t i = 1; ok && i + 1 < text.size(); i += 2) {
        const int hi = hexValue(text[i]), lo = hexValue(text[i + 1]);
        ok = hi >= 0 && lo >= 0;
        b.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    unsigned sum = 0;
    for (std::uint8_t x : b) sum += x;
    // All bytes, checksum included, must sum to 0 modulo 256, and the length byte must match. For
    // ":00000001FF" the bytes are 00 00 00 01 FF, which sum to 100, and 0 + 5 = 5.
    if (!ok || (sum & 0xFF) != 0 || b[0] + 5u != b.size()) return endRecords("Bad record\r\n", now);
    const std::uint32_t offset = b[1] * 256u + b[2];
    switch (b[3]) {
        case 0:
            for (std::size_t i = 0; i < b[0]; ++i) {
                // The offset wraps within the segment: with segment 8000, offset FFFF + 1 goes
                // back to 80000.
                const std::uint32_t a = (segment * 16 + ((offset + i) & 0xFFFF)) & 0xFFFFF;
                const std::uint8_t v = b[4 + i];
                // A difference is told at once, as a programming error is: the sender
                // can then send the record again or give up.
                if (mode == kCompare) {
                    if (mem[a] != v)
                        return endRecords(strprintf("Compare error at %05X: ", a) +
                                              strprintf("%02X, flash %02X\r\n", v, mem[a]),
                                          now);
                    continue;
                }
                if (a < kFlashStart || a >= kMonitorStart)
                    return endRecords(strprintf("Address %05X outside the flash\r\n", a), now);
                // Programming only clears bits: FF or F0 at the address takes 30, but 0F does not
                // (0F & 30 = 00).
                if ((mem[a] & v) != v)
                    return endRecords(strprintf("Program error at %05X, not erased\r\n", a), now);
                mem[a] = v;
                ++programmed;
            }
            return;
        case 1:
            if (mode == kCompare) return endRecords("Compare AOK\r\n", now);
            // Back to commands with neither a report nor a prompt.
            if (opt.silentAfterLoad) {
                mode = kCommand;
                return;
            }
            return endRecords(strprintf("Load %s, %lu bytes programmed\r\n",
                                        opt.loadReportsNoAok ? "done" : "AOK",
                                        static_cast<unsigned long>(programmed)),
                              now);
        case 2:
            // A two-byte type 2 record sets the segment: 90 00 gives segment 9000, base 90000.
            // Other record types are ignored.
            if (b[0] == 2) segment = b[4] * 256u + b[5];
            return;
        default:
            return;
    }
}

void MonitorPeer::startSoftware(std::uint64_t now) {
    // Without the signature the monitor stays in command mode.
    if (!signatureValid()) {
        say("No signature at 8000:0100\r\n", now);
        return prompt(now);
    }
    ++startCount;
    mode = kRunning;
    // The banner goes out at the software's rate, and later bytes go to runningByte() with no
    // prompt.
    rate = opt.softwareRate;
    say(std::string(kStartBanner) + strprintf("Software sum %08X\r\n", softwareSum()), now);
}
