// The instrument's flight log formats: the log header, the three kinds of position fix
// with their compressed storage and IGC records, and the event codes.
//
// A log is a header, a stream of compressed fixes and a list of events. Each fix is
// stored relative to the fix before it where the changes fit a short delta form, and in
// full otherwise:
//   basic part        full 14 bytes, delta 5 bytes (1..16 s later, position change
//                     -256..255 thousandths of a minute, altitude change -128..127 m)
//   engineering part  full 5 bytes, delta 3 bytes
//   compass part      always 4 bytes
// The first bit of each part says which form follows (0 full, 1 delta). A full basic part
// keeps the pressure altitude in 13 bits, read as -499..7692 m, and the time in 17 bits.
//
// The IGC records a fix formats are what the instrument digests when it signs a log, so
// every character counts; see logger.h for the whole file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "le_types.h"

enum loggerFixTypeT : std::uint8_t {
    kBasicFix = 0,
    kEngineeringFix = 1,
    kCompassFix = 2,
};

#pragma pack(push, 1)
// Starts a binary log file and travels on the link as the first DATA message. Text
// fields are zero-terminated within their width; a received header is not trusted to
// terminate them (see headerText).
struct loggerFile_header {
    static constexpr std::uint16_t kMagicNumber = 9713;
    static constexpr std::uint16_t kVersionNumber = 1;
    static constexpr std::uint16_t kDatumWGS84 = 100;
    static constexpr std::uint32_t kDefaultInitialPressure = 101324;

    le16 magicNumber;
    le16 versionNumber;
    std::uint8_t fixType;  // loggerFixTypeT
    le16 numberOfFixes;
    le16 numberOfEvents;
    le32 fixesLength;   // bytes of compressed fix storage
    le32 eventsLength;  // bytes of event storage
    std::uint8_t reserved1[8];
    char manufacturerId[4];
    le32 serialNumber;
    char modelName[16];
    le16 datum;
    le32 startDate;  // ddmmyy as a decimal number
    char pilot[16];
    char gliderType[16];
    char competitionID[4];
    le32 initialPressure;
    std::uint8_t reserved2[2];
    std::uint8_t securityCode[16];  // all zero: the log is not signed
    std::uint8_t reserved3[8];
};
#pragma pack(pop)
static_assert(sizeof(loggerFile_header) == 121);

// The text of a header field: up to its first zero byte and never beyond width - 1
// characters, whatever the bytes hold.
template <std::size_t N>
std::string headerText(const char (&field)[N]) {
    std::size_t n = 0;
    while (n + 1 < N && field[n] != '\0') ++n;
    return std::string(field, n);
}
// Stores text cut to width - 1 characters, zero-filled behind it.
template <std::size_t N>
void setHeaderText(char (&field)[N], std::string_view text) {
    std::size_t n = 0;
    for (; n + 1 < N && n < text.size() && text[n] != '\0'; ++n) field[n] = text[n];
    for (; n < N; ++n) field[n] = '\0';
}

// Whether the security code holds anything (all zero: no G record is written).
bool hasSecurityCode(const loggerFile_header& header);

// Event codes, indexed by event type; 0 "NUL" is no event and is never written.
inline constexpr std::size_t kEventTypeCount = 20;
inline constexpr std::size_t kEventTextMax = 39;
// The 3-letter IGC code of an event type; an unknown type reads as 0 ("NUL").
const char* eventCode(std::uint8_t type);
// The event type of a 3-letter code; 0 when the code is not in the table.
std::uint8_t eventTypeOfCode(std::string_view code);

// A position fix. The virtual operations work on a fix of the same class: a log holds
// fixes of one type only, and `prior` (the fix before, or null for the first fix of a
// log) is of the same class as the fix or is ignored.
class loggerBasicFix {
  public:
    static constexpr std::size_t kMaxStoredBytes = 14 + 5 + 4;

    std::int32_t UTCseconds = 0;
    std::int32_t lat_TofM = 0;   // thousandths of a minute of arc, north positive
    std::int32_t long_TofM = 0;  // thousandths of a minute of arc, east positive
    bool valid = false;
    std::int16_t Palt_M = 0;  // pressure altitude, metres
    std::int16_t Galt_M = 0;  // GNSS altitude, metres

    loggerBasicFix() = default;
    loggerBasicFix(const loggerBasicFix&) = default;
    loggerBasicFix& operator=(const loggerBasicFix&) = default;
    virtual ~loggerBasicFix() = default;

    virtual std::uint8_t loggerFixType() const { return kBasicFix; }
    // Copies every field of `other`, which must be of this class (else nothing changes
    // and the result is false).
    virtual bool copyFrom(const loggerBasicFix& other);
    // Reads one fix from bytes[0..available). Returns the bytes consumed, or 0 when the
    // bytes end inside the fix or a delta form has no prior fix to apply to.
    virtual std::size_t decompress(const std::uint8_t* bytes, std::size_t available,
                                   const loggerBasicFix* prior);
    // Writes this fix (delta forms where the changes from `prior` fit). Returns the bytes
    // produced, 0 when `room` is too small. Values beyond a field's bits are stored
    // truncated, as the instrument stores them.
    virtual std::size_t compress(std::uint8_t* bytes, std::size_t room,
                                 const loggerBasicFix* prior) const;
    // The I record of the class; false when it has none.
    virtual bool formatIRecord(std::string& text) const;
    virtual void formatBRecord(std::string& text) const;
    virtual int extensionCount() const { return 0; }
    // The first column after this class's part of a B record.
    virtual int nextColumn() const { return 36; }
    virtual void print(std::FILE* out) const;

    // Fields equal, class included.
    bool sameAs(const loggerBasicFix& other) const;

  protected:
    virtual bool sameFields(const loggerBasicFix& other) const;
    std::size_t decompressBasic(const std::uint8_t* bytes, std::size_t available,
                                const loggerBasicFix* prior);
    std::size_t compressBasic(std::uint8_t* bytes, const loggerBasicFix* prior) const;
};

class loggerEngineeringFix : public loggerBasicFix {
  public:
    std::int16_t g_H = 0;
    std::int16_t tas_kph = 0;             // true airspeed
    std::int16_t trackSpeed_kph = 0;      // ground speed
    std::int16_t trackDirectionTrue = 0;  // degrees

    std::uint8_t loggerFixType() const override { return kEngineeringFix; }
    bool copyFrom(const loggerBasicFix& other) override;
    std::size_t decompress(const std::uint8_t* bytes, std::size_t available,
                           const loggerBasicFix* prior) override;
    std::size_t compress(std::uint8_t* bytes, std::size_t room,
                         const loggerBasicFix* prior) const override;
    bool formatIRecord(std::string& text) const override;
    void formatBRecord(std::string& text) const override;
    int extensionCount() const override { return 4; }
    int nextColumn() const override { return 49; }
    void print(std::FILE* out) const override;

  protected:
    bool sameFields(const loggerBasicFix& other) const override;
    std::size_t decompressEngineering(const std::uint8_t* bytes, std::size_t available,
                                      const loggerBasicFix* prior);
    std::size_t compressEngineering(std::uint8_t* bytes, const loggerBasicFix* prior) const;
};

class loggerCompassEngineeringFix : public loggerEngineeringFix {
  public:
    std::int16_t compassTrueHeading = 0;
    std::int8_t compassPitchUp = 0;
    std::int8_t compassRollLeft = 0;

    std::uint8_t loggerFixType() const override { return kCompassFix; }
    bool copyFrom(const loggerBasicFix& other) override;
    std::size_t decompress(const std::uint8_t* bytes, std::size_t available,
                           const loggerBasicFix* prior) override;
    std::size_t compress(std::uint8_t* bytes, std::size_t room,
                         const loggerBasicFix* prior) const override;
    bool formatIRecord(std::string& text) const override;
    void formatBRecord(std::string& text) const override;
    int extensionCount() const override { return 7; }
    int nextColumn() const override { return 58; }
    void print(std::FILE* out) const override;

  protected:
    bool sameFields(const loggerBasicFix& other) const override;
};

// The I records of the two extended fix types, as the writer emits them. The instrument
// writes the first code "ggH" and signs it so; the digest reads "GGH" as "ggH" (see
// igcdigest.h), and the IGC loader takes the instrument's form as well.
inline constexpr const char* kEngineeringIRecord = "I043639GGH4042TAS4345GSP4648TRT";
inline constexpr const char* kCompassIRecord =
    "I073639GGH4042TAS4345GSP4648TRT4951CMT5254CMP5557CMR";
