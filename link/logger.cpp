/*
 * Holds a flight log in one buffer supplied by the caller. Compressed fixes grow upward from the
 * start. Each new event goes just below the earlier ones, and the event reader starts from the
 * top, so events come back in the order they were added. Each fix is compressed against the
 * previously stored fix, so addFix must know the last one; when the storage was filled from
 * outside, it reads that fix back first. The header's counts and lengths are copied from the
 * counters after every change. writeIGC checks both storages, writes the header records, merges
 * fixes and events by time into B and E records, and ends with a security record when there is
 * one.
 */
#include "logger.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "igcdigest.h"
#include "strprintf.h"

namespace {

// Records are lines: a control character from a received header or event would split
// one, and the file would hold lines nobody wrote.
std::string lineSafe(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return text;
}

// Values 0 to 9 give digits and 10 to 35 give 'A' to 'Z'; anything larger gives '_'.
char base36(unsigned long v) {
    if (v < 10) return static_cast<char>('0' + v);
    if (v < 36) return static_cast<char>('A' + (v - 10));
    return '_';
}

// "E%02d%02d%02d%3.3s%s": the time with hours not wrapped at 24, the code, the text.
std::string eventRecord(const loggerEvent& e) {
    // The time is capped at 99:59:59 so the hours always take two digits; 90000 s becomes
    // "250000".
    const unsigned long s = std::min<unsigned long>(e.time, 99 * 3600 + 59 * 60 + 59);
    return strprintf("E%02lu%02lu%02lu%3.3s", s / 3600, s / 60 % 60, s % 60, eventCode(e.type)) +
           lineSafe(e.text);
}

}  // namespace

// Every type other than engineering and compass uses the basic fix.
loggerBasicFix& loggerFixSet::of(std::uint8_t type) {
    switch (type) {
        case kEngineeringFix:
            return engineering;
        case kCompassFix:
            return compass;
        default:
            return basic;
    }
}

loggerFile::loggerFile(std::uint8_t* buffer, std::size_t size)
    : logBuffer(buffer), bufferSize(size) {
    // The header takes the current counters from the start.
    syncHeader();
}

// The header holds the two counts as 16-bit values.
void loggerFile::syncHeader() {
    fileHeader.numberOfFixes = static_cast<std::uint16_t>(fixCount);
    fileHeader.numberOfEvents = static_cast<std::uint16_t>(eventCount);
    fileHeader.fixesLength = fixesLen;
    fileHeader.eventsLength = eventsLen;
}

void loggerFile::clearStorage() {
    fixesLen = eventsLen = fixCount = eventCount = 0;
    // Empty storage has no last fix to look for.
    lastStoredKnown = true;
    syncHeader();
}

bool loggerFile::setFixType(std::uint8_t type) {
    // The type can change only while no fix bytes exist, because stored fixes were compressed
    // under the old type.
    if (fixCount != 0 || fixesLen != 0 || type > kCompassFix) return false;
    fileHeader.fixType = type;
    return true;
}

bool loggerFile::describeFixes(std::uint8_t type, std::uint32_t count, std::uint32_t length) {
    // The sum is taken in 64 bits so that a huge length cannot wrap past the check.
    if (std::uint64_t(length) + eventsLen > bufferSize) return false;
    fileHeader.fixType = type;
    fixCount = count;
    fixesLen = length;
    // Non-empty fix storage filled from outside leaves the last fix unknown until addFix reads it
    // through.
    lastStoredKnown = length == 0;
    syncHeader();
    return true;
}

bool loggerFile::describeEvents(std::uint32_t count, std::uint32_t length) {
    if (std::uint64_t(length) + fixesLen > bufferSize) return false;
    eventCount = count;
    eventsLen = length;
    syncHeader();
    return true;
}

bool loggerFile::addFix(const loggerBasicFix& fix) {
    const std::uint8_t type = fileHeader.fixType;
    if (fix.loggerFixType() != type || fixCount >= kMaxFixes) return false;
    if (!lastStoredKnown && !findLastStored()) return false;
    // The first fix is compressed without a prior fix; each later one is compressed relative to
    // the last stored fix.
    const loggerBasicFix* prior = fixesLen > 0 ? &lastStored.of(type) : nullptr;
    std::uint8_t* dest = logBuffer + fixesLen;
    const std::size_t n = fix.compress(dest, remainingBufLen(), prior);
    if (n == 0) return false;
    // The stored bytes are decoded back, and the result becomes the next prior fix, so the next
    // fix is compressed against exactly what a reader will reconstruct rather than against the
    // caller's values.
    loggerBasicFix& stored = scratch.of(type);
    stored.decompress(dest, n, prior);
    lastStored.of(type).copyFrom(stored);
    fixesLen += static_cast<std::uint32_t>(n);
    ++fixCount;
    syncHeader();
    return true;
}

// Storage filled from outside: its last fix is found by reading it through.
bool loggerFile::findLastStored() {
    loggerFixReader reader(*this);
    const loggerBasicFix* last = nullptr;
    while (const loggerBasicFix* f = reader.next()) last = f;
    // Damaged storage refuses the fix. Empty storage copies nothing but still counts as known.
    if (reader.damaged()) return false;
    if (last) lastStored.of(fixType()).copyFrom(*last);
    lastStoredKnown = true;
    return true;
}

bool loggerFile::addEvent(std::uint32_t utcSeconds, std::uint8_t type, std::string_view text) {
    std::size_t n = 0;
    while (n < text.size() && n < kEventTextMax && text[n] != '\0') ++n;
    // Layout: the text, a type byte, four time bytes (least significant first), then a length
    // byte; 6 bytes plus the text.
    const std::size_t len = n + 6;
    if (eventCount >= kMaxEvents || len > remainingBufLen()) return false;
    std::uint8_t* p = eventStorage() - len;
    std::memcpy(p, text.data(), n);
    p[n] = type;
    for (int i = 0; i < 4; ++i) p[n + 1 + i] = static_cast<std::uint8_t>(utcSeconds >> (8 * i));
    // The length byte comes last so that a reader starting at the top finds it first.
    p[n + 5] = static_cast<std::uint8_t>(len);
    eventsLen += static_cast<std::uint32_t>(len);
    ++eventCount;
    syncHeader();
    return true;
}

// Returns an empty string when both storages read through, else a description of the first fault.
std::string loggerFile::checkStorage() const {
    if (fixType() > kCompassFix) return strprintf("unknown fix type %d", fixType());
    loggerFixReader fixes(*this);
    while (fixes.next()) {
    }
    if (fixes.damaged())
        return strprintf("fix storage damaged at byte %zu of %lu", fixes.offset(),
                         static_cast<unsigned long>(fixesLen));
    loggerEventReader events(*this);
    loggerEvent e;
    while (events.next(e)) {
    }
    if (events.damaged())
        return strprintf("event storage damaged %zu bytes below its top (of %lu)", events.offset(),
                         static_cast<unsigned long>(eventsLen));
    return {};
}

bool loggerFile::writeIGC(outputIGC_base& sink, const std::function<void()>& callback) {
    // Cut texts are counted anew on every write.
    textsCut = 0;
    // Damaged storage fails before the sink is opened, so nothing is written.
    if (!checkStorage().empty()) return false;
    if (!sink.open()) return false;
    const loggerFile_header& h = fileHeader;
    const unsigned long pressure = h.initialPressure;
    std::string iRecord;
    std::string lines[] = {
        strprintf("A%s%05lu%s", lineSafe(headerText(h.manufacturerId)).c_str(),
                  static_cast<unsigned long>(h.serialNumber),
                  lineSafe(headerText(h.modelName)).c_str()),
        strprintf("HFDTE%06lu", static_cast<unsigned long>(h.startDate)),
        "HFFXA050",
        "HFPLTPILOT: " + lineSafe(headerText(h.pilot)),
        "HFGTYGLIDERTYPE: " + lineSafe(headerText(h.gliderType)),
        "HFCID COMPETITIONID: " + lineSafe(headerText(h.competitionID)),
        strprintf("HFDTM%03dGPSDATUM: %s", int(h.datum),
                  h.datum == loggerFile_header::kDatumWGS84 ? "WGS-84" : "?"),
        strprintf("HFATS%06lu", pressure),
    };
    for (const std::string& line : lines)
        if (!sink.writeLine(line.c_str())) return false;
    loggerFixSet kind;
    if (kind.of(h.fixType).formatIRecord(iRecord) && !sink.writeLine(iRecord.c_str())) return false;

    loggerFixReader fixes(*this);
    loggerEventReader events(*this);
    const loggerBasicFix* fix = fixes.next();
    loggerEvent event;
    bool haveEvent = events.next(event);
    bool anyFixWritten = false;
    std::int64_t lastFixTime = 0;
    std::string line;
    for (unsigned turn = 1; fix != nullptr || haveEvent; ++turn) {
        // The callback runs on every 201st record.
        if (turn % 201 == 0 && callback) callback();
        // An event goes before the next fix when it is not later than that fix and later
        // than the fix written last; one older than that comes after the last fix.
        const bool eventNext =
            haveEvent && (fix == nullptr || (event.time <= std::int64_t(fix->UTCseconds) &&
                                             (!anyFixWritten || event.time > lastFixTime)));
        // Example: with the last fix at 100 and the next at 110, an event at 105 or 110 goes
        // first. An event at 95 waits until the fixes run out.
        if (eventNext) {
            if (event.cut) ++textsCut;
            // Type 0, which the reader gives to unknown types, is counted for cut text but writes
            // no record.
            if (event.type != 0 && !sink.writeLine(eventRecord(event).c_str())) return false;
            haveEvent = events.next(event);
        } else {
            fix->formatBRecord(line);
            if (!sink.writeLine(line.c_str())) return false;
            lastFixTime = fix->UTCseconds;
            anyFixWritten = true;
            fix = fixes.next();
        }
    }
    sink.endOfRecords();
    // The security record follows endOfRecords, and only when the header has a code.
    if (hasSecurityCode(h)) {
        const std::string g = igcSecurityRecord(std::span<const std::uint8_t, 16>(h.securityCode));
        if (!sink.writeLine(g.c_str())) return false;
    }
    return sink.close();
}

std::string loggerFile::igcFileName(int flightNumber) const {
    const unsigned long date = fileHeader.startDate;
    // Example: startDate 210437, serial 15 and flight 1 give "74LQ0151.IGC". A flight number of 0
    // or less takes the letter for 36, which is '_'.
    return strprintf("%c%c%cQ%03lu%c.IGC", base36(date % 10), base36(date / 100 % 100),
                     base36(date / 10000 % 100),
                     static_cast<unsigned long>(fileHeader.serialNumber),
                     base36(flightNumber > 0 ? static_cast<unsigned long>(flightNumber) : 36));
}

// --- readers -------------------------------------------------------------------------------

loggerFixReader::loggerFixReader(const loggerFile& log)
    : storage(log.fixStorage()), length(log.fixesLength()), type(log.fixType()) {
    // An unknown type marks the reader damaged before any read.
    if (type > kCompassFix) isDamaged = true;
}

const loggerBasicFix* loggerFixReader::next() {
    if (isDamaged || position >= length) return nullptr;
    // The two fix sets take turns: the new fix is decoded into the set that is not current, with
    // the current one as its prior. A returned fix therefore stays valid through one more call of
    // next().
    const loggerBasicFix* prior = any ? &fixes[current].of(type) : nullptr;
    loggerBasicFix& fix = fixes[1 - current].of(type);
    const std::size_t n = fix.decompress(storage + position, length - position, prior);
    // A failed decode stops all further reads and leaves position at the bad fix for offset().
    if (n == 0) {
        isDamaged = true;
        return nullptr;
    }
    position += n;
    current = 1 - current;
    any = true;
    return &fix;
}

loggerEventReader::loggerEventReader(const loggerFile& log)
    : storage(log.eventStorage()), length(log.eventsLength()), remaining(log.eventsLength()) {}

bool loggerEventReader::next(loggerEvent& event) {
    if (isDamaged || remaining == 0) return false;
    // The top byte of the remaining events is the length of the oldest event not yet read.
    const std::uint8_t len = storage[remaining - 1];
    // A length under 6 or beyond what remains means the bytes are not an event.
    if (len < 6 || len > remaining) {
        isDamaged = true;
        return false;
    }
    const std::uint8_t* p = storage + remaining - len;
    const std::size_t n = len - 6u;
    // An unknown type becomes 0.
    event.type = p[n] < kEventTypeCount ? p[n] : 0;
    // The time is stored least significant byte first.
    event.time = p[n + 1] | (p[n + 2] << 8) | (p[n + 3] << 16) | (std::uint32_t(p[n + 4]) << 24);
    // A text of more than 39 characters does not fit the instrument's event record: it
    // is cut, and the writer counts it.
    event.cut = n > kEventTextMax;
    std::size_t shown = std::min(n, kEventTextMax);
    // The text ends at its first zero byte, if any.
    const void* zero = std::memchr(p, 0, shown);
    if (zero) shown = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - p);
    event.text.assign(reinterpret_cast<const char*>(p), shown);
    remaining -= len;
    return true;
}
