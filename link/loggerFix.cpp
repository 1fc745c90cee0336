#include "loggerFix.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "strprintf.h"

namespace {

// Indexed by event type; entry 0 is the fallback of eventCode for unknown types and is skipped by
// eventTypeOfCode.
const char* const kEventCodes[kEventTypeCount] = {
    "NUL", "ATS", "CCN", "CDC", "CGD", "EDN", "EOF", "EON", "EUP", "FLG",
    "FIN", "GCN", "GDC", "ONT", "PEV", "PHO", "STA", "SUP", "TPC", "TPL",
};

// Masks to `bits`, flips the sign bit and subtracts its weight: with bits 9, 0x1FF gives 0xFF -
// 256 = -1 and 0x0FF gives 0x1FF - 256 = 255. `bits` must be 1..31, since a shift by 32 is
// undefined.
std::int32_t signExtend(std::uint32_t v, int bits) {
    const std::uint32_t sign = 1u << (bits - 1);
    v &= (1u << bits) - 1;
    return static_cast<std::int32_t>(v ^ sign) - static_cast<std::int32_t>(sign);
}

// Both bounds inclusive.
bool within(std::int64_t v, std::int64_t lo, std::int64_t hi) {
    return v >= lo && v <= hi;
}

// Sums of a stored value and a change, wrapping as the instrument's 32-bit arithmetic
// does instead of overflowing (a damaged log may hold any bits).
std::int32_t addWrapping(std::int32_t a, std::int32_t b) {
    // The unsigned sum wraps modulo 2^32 and is cast back, so a change added to an extreme stored
    // value cannot trigger signed overflow.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int16_t add16(std::int16_t a, std::int32_t b) {
    // The sum is taken in int and cut to 16 bits, so 32767 + 1 becomes -32768 rather than some
    // out-of-range value.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(a + b));
}

std::uint32_t get32(const std::uint8_t* b) {
    // Little-endian; the top byte is widened first because shifting a byte of 0x80 or more left by
    // 24 in int would overflow.
    return b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t(b[3]) << 24);
}
void put32(std::uint8_t* b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The 13 bits of a full-form pressure altitude: a signed 13-bit number, where -500 and
// below stand for 7692 and below, so the range is -499..7692 m.
std::int16_t pressureAltitudeOf13Bits(std::uint32_t bits) {
    // A 13-bit signed value covers -4096..4095; values -4096..-500 are moved up by 8192 to
    // 4096..7692. Example: 0x1000 sign-extends to -4096 and reads as 4096, while 0x1FFF reads as
    // -1.
    std::int32_t v = signExtend(bits, 13);
    if (v <= -500) v += 8192;
    return static_cast<std::int16_t>(v);
}

// Values are kept to the width of their B record column, so that every record has its
// fixed length and its columns stay where the I record says, whatever a damaged log holds.
long clampTo(long v, long lo, long hi) {
    // Every caller passes lo <= hi, which std::clamp requires.
    return std::clamp(v, lo, hi);
}

std::string altitudeText(std::int16_t metres) {
    // Negative altitudes keep five characters as a sign and four digits: -12 gives "-0012", -32768
    // clamps to "-9999". Non-negative int16 values fit %05d since the largest is 32767.
    if (metres < 0) return strprintf("-%04ld", clampTo(-long(metres), 0, 9999));
    return strprintf("%05d", metres);
}

// "DDMMmmmN" or "DDDMMmmmE": degrees, then minutes and thousandths as five digits.
std::string angleText(std::int32_t thousandthsOfMinute, int degreeDigits, char positive,
                      char negative) {
    // Clamping to the largest value the degree digits can show keeps the field width fixed.
    // Example: 3000500 thousandths with two digits gives 50 degrees and 500, so "5000500N".
    const std::int64_t maxDegrees = degreeDigits == 2 ? 99 : 999;
    // In 64 bits: the magnitude of the most negative 32-bit value does not fit 32 bits.
    const long a = static_cast<long>(
        std::min<std::int64_t>(std::llabs(thousandthsOfMinute), maxDegrees * 60000 + 59999));
    return strprintf("%0*ld%05ld%c", degreeDigits, a / 60000, a % 60000,
                     thousandthsOfMinute < 0 ? negative : positive);
}

// Column numbers of the engineering extensions from column `first`: GGH (4), TAS, GSP,
// TRT (3 each). Extension codes are upper-case letters in an IGC file: readers that keep
// to the format refuse an I record with "ggH".
std::string engineeringColumns(int first) {
    // With first = 36 this yields "3639GGH4042TAS4345GSP4648TRT", the column part of
    // kEngineeringIRecord.
    return strprintf("%02d%02dGGH%02d%02dTAS%02d%02dGSP%02d%02dTRT", first, first + 3, first + 4,
                     first + 6, first + 7, first + 9, first + 10, first + 12);
}

}  // namespace

bool hasSecurityCode(const loggerFile_header& header) {
    return std::any_of(std::begin(header.securityCode), std::end(header.securityCode),
                       [](std::uint8_t b) { return b != 0; });
}

const char* eventCode(std::uint8_t type) {
    // Any type at or beyond kEventTypeCount reads as index 0.
    return kEventCodes[type < kEventTypeCount ? type : 0];
}

std::uint8_t eventTypeOfCode(std::string_view code) {
    // Starting at 1 means "NUL" and codes not in the table both give 0.
    for (std::size_t t = 1; t < kEventTypeCount; ++t)
        if (code == kEventCodes[t]) return static_cast<std::uint8_t>(t);
    return 0;
}

// --- basic fix ---------------------------------------------------------------------------

bool loggerBasicFix::copyFrom(const loggerBasicFix& other) {
    // The virtual type check rejects a derived fix, so the plain assignment below never has to
    // copy fields this class lacks.
    if (other.loggerFixType() != loggerFixType()) return false;
    *this = other;
    return true;
}

bool loggerBasicFix::sameAs(const loggerBasicFix& other) const {
    // Comparing the type first is what lets the derived sameFields overrides static_cast `other`
    // to their own class.
    return loggerFixType() == other.loggerFixType() && sameFields(other);
}

bool loggerBasicFix::sameFields(const loggerBasicFix& o) const {
    return UTCseconds == o.UTCseconds && lat_TofM == o.lat_TofM && long_TofM == o.long_TofM &&
           valid == o.valid && Palt_M == o.Palt_M && Galt_M == o.Galt_M;
}

std::size_t loggerBasicFix::decompress(const std::uint8_t* bytes, std::size_t available,
                                       const loggerBasicFix* prior) {
    return decompressBasic(bytes, available, prior);
}

std::size_t loggerBasicFix::compress(std::uint8_t* bytes, std::size_t room,
                                     const loggerBasicFix* prior) const {
    // compressBasic has no room check, so it writes to a local buffer sized for the largest fix
    // and the copy happens only when `room` allows.
    std::uint8_t b[kMaxStoredBytes];
    const std::size_t n = compressBasic(b, prior);
    if (n > room) return 0;
    std::memcpy(bytes, b, n);
    return n;
}

// Delta form: byte 0 bit 0 = 1, bit 1 valid, bits 2-5 seconds - 1; bits 6-14 latitude
// and 15-23 longitude change (signed 9-bit) over bytes 0-2; byte 3 and 4 the altitude
// changes. Full form: bit 0 = 0, bit 1 valid, bits 2-18 time, bits 19-31 pressure
// altitude over bytes 0-3; then GNSS altitude (16-bit), latitude, longitude (32-bit).
std::size_t loggerBasicFix::decompressBasic(const std::uint8_t* bytes, std::size_t available,
                                            const loggerBasicFix* prior) {
    if (available < 1) return 0;
    if (bytes[0] & 1) {
        // A delta part is only meaningful added to a prior fix; no prior, or fewer than 5 bytes,
        // is reported as 0 bytes consumed.
        if (prior == nullptr || available < 5) return 0;
        const std::uint32_t v = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16);
        valid = (v >> 1) & 1;
        // The 4-bit field stores seconds minus one, so a stored 0 means one second later and 15
        // means 16.
        UTCseconds = addWrapping(prior->UTCseconds, static_cast<std::int32_t>((v >> 2) & 0xF) + 1);
        lat_TofM = addWrapping(prior->lat_TofM, signExtend(v >> 6, 9));
        long_TofM = addWrapping(prior->long_TofM, signExtend(v >> 15, 9));
        // The altitude changes are signed bytes, -128..127 m.
        Palt_M = add16(prior->Palt_M, static_cast<std::int8_t>(bytes[3]));
        Galt_M = add16(prior->Galt_M, static_cast<std::int8_t>(bytes[4]));
        return 5;
    }
    // The full form is 14 bytes: a 32-bit word of flags, time and pressure altitude, 16-bit GNSS
    // altitude, then 32-bit latitude and longitude.
    if (available < 14) return 0;
    const std::uint32_t w = get32(bytes);
    valid = (w >> 1) & 1;
    // 17 bits hold 0..131071 seconds.
    UTCseconds = static_cast<std::int32_t>((w >> 2) & 0x1FFFF);
    Palt_M = pressureAltitudeOf13Bits(w >> 19);
    Galt_M = static_cast<std::int16_t>(bytes[4] | (bytes[5] << 8));
    lat_TofM = static_cast<std::int32_t>(get32(bytes + 6));
    long_TofM = static_cast<std::int32_t>(get32(bytes + 10));
    return 14;
}

std::size_t loggerBasicFix::compressBasic(std::uint8_t* bytes, const loggerBasicFix* prior) const {
    if (prior != nullptr) {
        // Differences are taken in 64 bits so extreme 32-bit values cannot overflow.
        const std::int64_t dt = std::int64_t(UTCseconds) - prior->UTCseconds;
        const std::int64_t dlat = std::int64_t(lat_TofM) - prior->lat_TofM;
        const std::int64_t dlong = std::int64_t(long_TofM) - prior->long_TofM;
        const int dp = Palt_M - prior->Palt_M, dg = Galt_M - prior->Galt_M;
        // All five changes must fit their delta fields; a repeated second (dt 0) or a gap of 17 s
        // forces the full form.
        if (within(dt, 1, 16) && within(dlat, -256, 255) && within(dlong, -256, 255) &&
            within(dp, -128, 127) && within(dg, -128, 127)) {
            // Changes are masked to 9 bits in two's complement, which decompressBasic sign-extends
            // back.
            const std::uint32_t v = 1u | (valid ? 2u : 0u) | std::uint32_t(dt - 1) << 2 |
                                    (std::uint32_t(dlat) & 0x1FF) << 6 |
                                    (std::uint32_t(dlong) & 0x1FF) << 15;
            bytes[0] = static_cast<std::uint8_t>(v);
            bytes[1] = static_cast<std::uint8_t>(v >> 8);
            bytes[2] = static_cast<std::uint8_t>(v >> 16);
            bytes[3] = static_cast<std::uint8_t>(dp);
            bytes[4] = static_cast<std::uint8_t>(dg);
            return 5;
        }
    }
    // Bit 0 stays clear for the full form. Time and pressure altitude keep only their low bits:
    // -600 m is stored as 7592 and reads back as 7592, which is why addFix takes the next delta
    // from the read-back fix.
    const std::uint32_t w = (valid ? 2u : 0u) | (std::uint32_t(UTCseconds) & 0x1FFFF) << 2 |
                            (std::uint32_t(Palt_M) & 0x1FFF) << 19;
    put32(bytes, w);
    bytes[4] = static_cast<std::uint8_t>(Galt_M);
    bytes[5] = static_cast<std::uint8_t>(std::uint16_t(Galt_M) >> 8);
    put32(bytes + 6, static_cast<std::uint32_t>(lat_TofM));
    put32(bytes + 10, static_cast<std::uint32_t>(long_TofM));
    return 14;
}

bool loggerBasicFix::formatIRecord(std::string& text) const {
    // Empty text and false mean the basic fix has no extension columns.
    text.clear();
    return false;
}

// "B%02d%02d%02d%02d%05ld%c%03d%05ld%c%c%s%s": time (hours not wrapped at 24), latitude,
// longitude, validity, pressure and GNSS altitude; 35 characters.
void loggerBasicFix::formatBRecord(std::string& text) const {
    // Hours go up to 99 to stay two digits and negative times clamp to 0; 3723 s gives "B010203".
    const long s = clampTo(UTCseconds, 0, 99 * 3600 + 59 * 60 + 59);
    text = strprintf("B%02ld%02ld%02ld", s / 3600, s / 60 % 60, s % 60);
    // The 35 characters are B, 6 of time, 8 of latitude, 9 of longitude, validity and two
    // 5-character altitudes, hence nextColumn 36.
    text += angleText(lat_TofM, 2, 'N', 'S');
    text += angleText(long_TofM, 3, 'E', 'W');
    text += valid ? 'A' : 'V';
    text += altitudeText(Palt_M);
    text += altitudeText(Galt_M);
}

void loggerBasicFix::print(std::FILE* out) const {
    // The 32-bit fields are cast to long to match %ld whatever type int32_t is; the 16-bit fields
    // promote to int for %d.
    std::fprintf(out, " UTCseconds=%ld lat_TofM=%ld long_TofM=%ld Palt_M=%d Galt_M=%d %s\n",
                 long(UTCseconds), long(lat_TofM), long(long_TofM), Palt_M, Galt_M,
                 valid ? "VALID" : "INVALID");
}

// --- engineering fix ---------------------------------------------------------------------

bool loggerEngineeringFix::copyFrom(const loggerBasicFix& other) {
    if (other.loggerFixType() != loggerFixType()) return false;
    *this = static_cast<const loggerEngineeringFix&>(other);
    return true;
}

bool loggerEngineeringFix::sameFields(const loggerBasicFix& other) const {
    // Relies on sameAs having matched the fix type before calling this.
    const auto& o = static_cast<const loggerEngineeringFix&>(other);
    return loggerBasicFix::sameFields(o) && g_H == o.g_H && tas_kph == o.tas_kph &&
           trackSpeed_kph == o.trackSpeed_kph && trackDirectionTrue == o.trackDirectionTrue;
}

std::size_t loggerEngineeringFix::decompress(const std::uint8_t* bytes, std::size_t available,
                                             const loggerBasicFix* prior) {
    const std::size_t n = decompressBasic(bytes, available, prior);
    if (n == 0) return 0;
    // The engineering part starts right behind the basic part, whichever form that took.
    const std::size_t e = decompressEngineering(bytes + n, available - n, prior);
    return e == 0 ? 0 : n + e;
}

std::size_t loggerEngineeringFix::compress(std::uint8_t* bytes, std::size_t room,
                                           const loggerBasicFix* prior) const {
    std::uint8_t b[kMaxStoredBytes];
    std::size_t n = compressBasic(b, prior);
    // Both parts are measured against the same prior, each choosing its own form independently.
    n += compressEngineering(b + n, prior);
    if (n > room) return 0;
    std::memcpy(bytes, b, n);
    return n;
}

// Delta form, 24 bits: bit 0 = 1, bits 1-5 airspeed change (signed 5-bit), 6-11 ground
// speed, 12-17 track, 18-23 g_H change (signed 6-bit each). Full form, 40 bits: bit 0 = 0,
// bits 1-9 airspeed, 10-18 ground speed, 19-27 track (9 bits unsigned each), 28-38 g_H
// (signed 11-bit), bit 39 unused.
std::size_t loggerEngineeringFix::decompressEngineering(const std::uint8_t* bytes,
                                                        std::size_t available,
                                                        const loggerBasicFix* prior) {
    if (available < 1) return 0;
    if (bytes[0] & 1) {
        // A delta engineering part with no engineering prior cannot be applied and yields 0.
        const auto* p = dynamic_cast<const loggerEngineeringFix*>(prior);
        if (p == nullptr || available < 3) return 0;
        const std::uint32_t v = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16);
        tas_kph = add16(p->tas_kph, signExtend(v >> 1, 5));
        trackSpeed_kph = add16(p->trackSpeed_kph, signExtend(v >> 6, 6));
        trackDirectionTrue = add16(p->trackDirectionTrue, signExtend(v >> 12, 6));
        g_H = add16(p->g_H, signExtend(v >> 18, 6));
        return 3;
    }
    if (available < 5) return 0;
    // Five bytes make a 40-bit word; bit 39 is ignored.
    const std::uint64_t v = get32(bytes) | std::uint64_t(bytes[4]) << 32;
    // The speeds and track are unsigned 9-bit, 0..511; g_H alone is signed, -1024..1023.
    tas_kph = static_cast<std::int16_t>((v >> 1) & 0x1FF);
    trackSpeed_kph = static_cast<std::int16_t>((v >> 10) & 0x1FF);
    trackDirectionTrue = static_cast<std::int16_t>((v >> 19) & 0x1FF);
    g_H = static_cast<std::int16_t>(signExtend(static_cast<std::uint32_t>(v >> 28), 11));
    return 5;
}

std::size_t loggerEngineeringFix::compressEngineering(std::uint8_t* bytes,
                                                      const loggerBasicFix* prior) const {
    // A prior that is not an engineering fix falls through to the full form, even when the basic
    // part above went delta.
    if (const auto* p = dynamic_cast<const loggerEngineeringFix*>(prior)) {
        // The ranges follow the field widths: airspeed has 5 bits, so a rise of 16 km/h already
        // forces the full form.
        const int da = tas_kph - p->tas_kph, ds = trackSpeed_kph - p->trackSpeed_kph;
        const int dd = trackDirectionTrue - p->trackDirectionTrue, dg = g_H - p->g_H;
        if (within(da, -16, 15) && within(ds, -32, 31) && within(dd, -32, 31) &&
            within(dg, -32, 31)) {
            const std::uint32_t v =
                1u | (std::uint32_t(da) & 0x1F) << 1 | (std::uint32_t(ds) & 0x3F) << 6 |
                (std::uint32_t(dd) & 0x3F) << 12 | (std::uint32_t(dg) & 0x3F) << 18;
            bytes[0] = static_cast<std::uint8_t>(v);
            bytes[1] = static_cast<std::uint8_t>(v >> 8);
            bytes[2] = static_cast<std::uint8_t>(v >> 16);
            return 3;
        }
    }
    // Casting to uint16 first keeps the low bits of negative values; the 9-bit masks truncate, so
    // an airspeed of 600 is stored and read back as 88.
    const std::uint64_t v = (std::uint64_t(std::uint16_t(tas_kph)) & 0x1FF) << 1 |
                            (std::uint64_t(std::uint16_t(trackSpeed_kph)) & 0x1FF) << 10 |
                            (std::uint64_t(std::uint16_t(trackDirectionTrue)) & 0x1FF) << 19 |
                            (std::uint64_t(std::uint16_t(g_H)) & 0x7FF) << 28;
    put32(bytes, static_cast<std::uint32_t>(v));
    bytes[4] = static_cast<std::uint8_t>(v >> 32);
    return 5;
}

bool loggerEngineeringFix::formatIRecord(std::string& text) const {
    // Produces "I04" and the columns from 36, the same text as kEngineeringIRecord.
    text = strprintf("I%02d", extensionCount()) + engineeringColumns(loggerBasicFix::nextColumn());
    return true;
}

// The basic record and "%+04d%03d%03d%03d": g_H, airspeed, ground speed, track; 48
// characters.
void loggerEngineeringFix::formatBRecord(std::string& text) const {
    loggerBasicFix::formatBRecord(text);
    // "%+04ld" is a sign and three digits, so g_H clamps to ±999; the others clamp to -99..999 to
    // stay three characters. 35 + 13 = 48 characters, hence nextColumn 49.
    text += strprintf("%+04ld%03ld%03ld%03ld", clampTo(g_H, -999, 999), clampTo(tas_kph, -99, 999),
                      clampTo(trackSpeed_kph, -99, 999), clampTo(trackDirectionTrue, -99, 999));
}

void loggerEngineeringFix::print(std::FILE* out) const {
    std::fprintf(out,
                 " UTCseconds=%ld lat_TofM=%ld long_TofM=%ld Palt_M=%d Galt_M=%d %s"
                 " g_H=%d tas_kph=%d trackSpeed_kph=%d trackDirectionTrue=%d\n",
                 long(UTCseconds), long(lat_TofM), long(long_TofM), Palt_M, Galt_M,
                 valid ? "VALID" : "INVALID", g_H, tas_kph, trackSpeed_kph, trackDirectionTrue);
}

// --- compass fix -------------------------------------------------------------------------

bool loggerCompassEngineeringFix::copyFrom(const loggerBasicFix& other) {
    if (other.loggerFixType() != loggerFixType()) return false;
    *this = static_cast<const loggerCompassEngineeringFix&>(other);
    return true;
}

bool loggerCompassEngineeringFix::sameFields(const loggerBasicFix& other) const {
    const auto& o = static_cast<const loggerCompassEngineeringFix&>(other);
    return loggerEngineeringFix::sameFields(o) && compassTrueHeading == o.compassTrueHeading &&
           compassPitchUp == o.compassPitchUp && compassRollLeft == o.compassRollLeft;
}

// The compass part is always full: heading (signed 16-bit), pitch and roll (signed 8-bit).
std::size_t loggerCompassEngineeringFix::decompress(const std::uint8_t* bytes,
                                                    std::size_t available,
                                                    const loggerBasicFix* prior) {
    const std::size_t n = loggerEngineeringFix::decompress(bytes, available, prior);
    // The compass part needs four more bytes behind whatever the engineering decompress consumed.
    if (n == 0 || available - n < 4) return 0;
    compassTrueHeading = static_cast<std::int16_t>(bytes[n] | (bytes[n + 1] << 8));
    compassPitchUp = static_cast<std::int8_t>(bytes[n + 2]);
    compassRollLeft = static_cast<std::int8_t>(bytes[n + 3]);
    return n + 4;
}

std::size_t loggerCompassEngineeringFix::compress(std::uint8_t* bytes, std::size_t room,
                                                  const loggerBasicFix* prior) const {
    std::uint8_t b[kMaxStoredBytes];
    std::size_t n = compressBasic(b, prior);
    n += compressEngineering(b + n, prior);
    // The compass part is always written in full: heading little-endian, then pitch and roll
    // bytes, totalling at most 14 + 5 + 4 bytes.
    b[n++] = static_cast<std::uint8_t>(compassTrueHeading);
    b[n++] = static_cast<std::uint8_t>(std::uint16_t(compassTrueHeading) >> 8);
    b[n++] = static_cast<std::uint8_t>(compassPitchUp);
    b[n++] = static_cast<std::uint8_t>(compassRollLeft);
    if (n > room) return 0;
    std::memcpy(bytes, b, n);
    return n;
}

bool loggerCompassEngineeringFix::formatIRecord(std::string& text) const {
    loggerEngineeringFix::formatIRecord(text);
    const int c = loggerEngineeringFix::nextColumn();
    // With c = 49 and extensionCount 7 the whole record equals kCompassIRecord.
    text += strprintf("%02d%02dCMT%02d%02dCMP%02d%02dCMR", c, c + 2, c + 3, c + 5, c + 6, c + 8);
    return true;
}

// The engineering record and "%03d%+03d%+03d": heading, pitch, roll; 57 characters.
void loggerCompassEngineeringFix::formatBRecord(std::string& text) const {
    loggerEngineeringFix::formatBRecord(text);
    // Pitch and roll print as a sign and two digits, hence ±99; heading clamps to three
    // characters. 48 + 9 = 57 characters, hence nextColumn 58.
    text += strprintf("%03ld%+03ld%+03ld", clampTo(compassTrueHeading, -99, 999),
                      clampTo(compassPitchUp, -99, 99), clampTo(compassRollLeft, -99, 99));
}

void loggerCompassEngineeringFix::print(std::FILE* out) const {
    // Same line as the engineering print with the three compass fields appended; the 8-bit fields
    // promote to int for %d.
    std::fprintf(out,
                 " UTCseconds=%ld lat_TofM=%ld long_TofM=%ld Palt_M=%d Galt_M=%d %s"
                 " g_H=%d tas_kph=%d trackSpeed_kph=%d trackDirectionTrue=%d"
                 " compassTrueHeading=%d compassPitchUp=%d compassRollLeft=%d\n",
                 long(UTCseconds), long(lat_TofM), long(long_TofM), Palt_M, Galt_M,
                 valid ? "VALID" : "INVALID", g_H, tas_kph, trackSpeed_kph, trackDirectionTrue,
                 compassTrueHeading, compassPitchUp, compassRollLeft);
}
