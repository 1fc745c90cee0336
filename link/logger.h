// A flight log in its compact form, and the IGC file it makes.
//
// loggerFile keeps a log in one caller-owned buffer: the compressed fixes grow upwards
// from its start, the events downwards from its end. An event is stored as its text
// (n bytes, no terminator), its type (1 byte), its time (UTC seconds, 32-bit) and a length
// byte n + 6 at its highest address; the first event lies at the top of the buffer, and
// the event storage travels and is filed as the region lies, lowest address first.
//
// writeIGC emits the log's IGC records into an outputIGC_base sink: the A and H records,
// the I record of the fix type, the B and E records in time order, and the G record that
// carries the security code the instrument computed over exactly these lines. The file
// writer is one sink and the digest another, so both see the same lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "loggerFix.h"
#include "outputIGC_base.h"

// One fix object of each type, so that code can hold "the fix of the log's type".
struct loggerFixSet {
    loggerBasicFix basic;
    loggerEngineeringFix engineering;
    loggerCompassEngineeringFix compass;

    // The fix of `type`; the basic fix for a type outside 0..2.
    loggerBasicFix& of(std::uint8_t type);
};

// An event as read from the storage. Texts longer than kEventTextMax are cut (`cut`).
struct loggerEvent {
    std::uint32_t time = 0;  // UTC seconds
    std::uint8_t type = 0;   // unknown codes read as 0
    std::string text;
    bool cut = false;
};

class loggerFile {
  public:
    // The buffer of the link program's transfers.
    static constexpr std::size_t kLogBufferSize = 368640;
    // The header counts fixes in 16 bits.
    static constexpr std::uint32_t kMaxFixes = 65535;
    static constexpr std::uint32_t kMaxEvents = 65535;

    // An empty log of basic fixes, header all zero. The buffer belongs to the caller and
    // must outlive the log.
    loggerFile(std::uint8_t* buffer, std::size_t size);
    loggerFile(const loggerFile&) = delete;
    loggerFile& operator=(const loggerFile&) = delete;
    virtual ~loggerFile() = default;

    const loggerFile_header& header() const { return fileHeader; }
    // For the fields that do not describe the storage (serial number, pilot, code, ...).
    loggerFile_header& header() { return fileHeader; }
    std::uint8_t fixType() const { return fileHeader.fixType; }
    // Sets the type of the fixes to come; false when fixes are stored already or the type
    // is not 0, 1 or 2.
    bool setFixType(std::uint8_t type);

    // Stores the fix behind the previous one, in delta forms where the changes fit. The
    // changes are taken from the previous fix as it reads back from the storage, so a
    // value cut to its stored bits does not spoil the fixes after it. False, and nothing
    // stored, when the buffer is full, the fix count is at kMaxFixes, the fix is not of
    // the log's type or the stored fixes cannot be read.
    bool addFix(const loggerBasicFix& fix);
    // Stores an event below the previous one; the text is cut to kEventTextMax characters
    // (and at a zero byte). False, and nothing stored, when the buffer is full or the
    // event count is at kMaxEvents.
    bool addEvent(std::uint32_t utcSeconds, std::uint8_t type, std::string_view text);

    std::uint8_t* fixStorage() { return logBuffer; }
    const std::uint8_t* fixStorage() const { return logBuffer; }
    std::uint8_t* eventStorage() { return logBuffer + bufferSize - eventsLen; }
    const std::uint8_t* eventStorage() const { return logBuffer + bufferSize - eventsLen; }
    std::uint32_t fixesLength() const { return fixesLen; }
    std::uint32_t eventsLength() const { return eventsLen; }
    std::uint32_t numberOfFixes() const { return fixCount; }
    std::uint32_t numberOfEvents() const { return eventCount; }
    std::size_t capacity() const { return bufferSize; }
    std::size_t remainingBufLen() const { return bufferSize - eventsLen - fixesLen; }

    // Why the storage cannot be read (a fix or event cut off or without its prior fix, an
    // unknown fix type); empty when it reads to its end.
    std::string checkStorage() const;

    // Emits the IGC file of the log into `sink`; `callback` runs every 201 records so
    // that a caller can keep a link alive meanwhile. False when the storage cannot be read
    // (nothing is emitted then), when the sink does not open or refuses a line (the sink
    // is then left unclosed), or when its close() fails.
    bool writeIGC(outputIGC_base& sink, const std::function<void()>& callback = {});
    // How many event texts of more than kEventTextMax characters the last writeIGC cut.
    unsigned eventTextsCut() const { return textsCut; }

    // "%c%c%cQ%03ld%c.IGC": year digit, month and day of startDate and the flight number
    // (1..35) as base-36 characters, the serial number. A month, day or flight number
    // beyond 35 shows as "_".
    std::string igcFileName(int flightNumber) const;

  protected:
    // Empties the storage; the header's storage fields follow.
    void clearStorage();
    // Describe storage that was filled from outside (received, read from a file). False,
    // and nothing changed, when it does not fit the buffer beside the other storage.
    bool describeFixes(std::uint8_t type, std::uint32_t count, std::uint32_t length);
    bool describeEvents(std::uint32_t count, std::uint32_t length);

    loggerFile_header fileHeader{};

  private:
    void syncHeader();
    bool findLastStored();

    std::uint8_t* logBuffer;
    std::size_t bufferSize;
    std::uint32_t fixesLen = 0;
    std::uint32_t eventsLen = 0;
    std::uint32_t fixCount = 0;
    std::uint32_t eventCount = 0;
    // The last fix stored, as it reads back: the reference of the next delta.
    loggerFixSet lastStored;
    bool lastStoredKnown = true;
    loggerFixSet scratch;
    unsigned textsCut = 0;
};

// Reads the fixes of a log from the start of its storage.
class loggerFixReader {
  public:
    explicit loggerFixReader(const loggerFile& log);
    // The next fix, or null at the end of the storage or where it cannot be read
    // (damaged() then says so).
    const loggerBasicFix* next();
    bool damaged() const { return isDamaged; }
    std::size_t offset() const { return position; }

  private:
    const std::uint8_t* storage;
    std::size_t length;
    std::uint8_t type;
    std::size_t position = 0;
    loggerFixSet fixes[2];
    int current = 0;
    bool any = false;
    bool isDamaged = false;
};

// Reads the events of a log from the top of its storage down.
class loggerEventReader {
  public:
    explicit loggerEventReader(const loggerFile& log);
    // False at the end of the storage or where a length byte does not fit it (damaged()).
    bool next(loggerEvent& event);
    bool damaged() const { return isDamaged; }
    // Bytes read so far from the top.
    std::size_t offset() const { return length - remaining; }

  private:
    const std::uint8_t* storage;
    std::size_t length;
    std::size_t remaining;
    bool isDamaged = false;
};
