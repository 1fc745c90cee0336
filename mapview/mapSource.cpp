/*
 * Sorts a file's bytes into one of three kinds of source and returns the map data image, checked
 * and copied. ReadMapSource sends binary bytes without the image mark to fromDatabaseImage, which
 * cuts the map data out of a database image. Bytes that start with the mark go straight to
 * fromImage, and all other bytes go to fromText, which runs the NDB reader and takes the image
 * that PF_MapDataAccessor then offers. Every path ends in fromImage, where checkImage throws
 * MapSourceError for a failing image or a home point off the earth. Text sources also keep the
 * reader's error lines as notes and a clip distance read from the text.
 */
#include "mapSource.h"

#include <cstring>
#include <sstream>

#include "database.h"
#include "mapOutput.h"
#include "mapdata.h"
#include "ndbParse.h"

namespace {

// Room for the most points an NDB file may hold, and the largest image after them.
constexpr std::size_t kTextBufferBytes =
    std::size_t(ParseDBfile::kMaxPoints) * kNAVdbPointBytes + NAVmapHeaderT::kMaxImageBytes;

// NDB text holds no zero byte; a database image always has some in its header (the
// unused dip field, the high bytes of the map length).
bool looksBinary(const std::string& bytes) {
    // find gives npos when there is no zero byte, and npos is never below the header size, so only
    // a zero within the first kNAVdbHeaderBytes counts.
    return bytes.find('\0') < std::size_t(kNAVdbHeaderBytes);
}

bool startsWithMagic(const std::string& bytes) {
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xAD &&
           static_cast<unsigned char>(bytes[1]) == 0xDE;
}

// Where the first record starts, as the NDB reader finds it: comment lines begin with
// "!", blank lines are skipped; npos when there is no record. `line` gets its number.
std::size_t firstRecord(const std::string& text, int& line) {
    line = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        ++line;
        bool first = true;
        for (std::size_t i = pos; i < end; ++i) {
            const char c = text[i];
            // Carriage returns and the bytes 0x10 and 0x1A are passed over anywhere in a line.
            if (c == '\r' || c == 0x10 || c == 0x1A) continue;
            // A "!" marks a comment only as the first byte not passed over; after a blank it
            // starts a record.
            if (first && c == '!') break;
            first = false;
            if (c != ' ' && c != '\t') return i;
        }
        // Lines are counted from 1, and a last line without a line end is read too.
        pos = end + 1;
    }
    return std::string::npos;
}

// Whether the record at `at`, an "A" record, holds map data: a number first. Other files
// have lines that start with an "A" too (the A record of an IGC file: "AXXX001").
bool isMapDataRecord(const std::string& text, std::size_t at) {
    std::size_t i = at + 1;  // the separator, which may be any character but a line end
    if (i >= text.size() || text[i] == '\n' || text[i] == '\r') return false;
    ++i;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    // "A,-5" and "A 12" pass, while "AXXX001" fails: its separator "X" is followed by another "X",
    // not by a digit.
    return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

// "<name>: <what is wrong>", with the byte counts when the image is cut short; the
// image must fail MapImageProblem.
std::string imageProblemText(const std::uint8_t* image, std::size_t size, const std::string& name) {
    const char* problem = MapImageProblem(image, size);
    std::string message = name + ": " + (problem ? problem : "the map data fails its check");
    if (size >= sizeof(NAVmapHeaderT)) {
        NAVmapHeaderT hdr;
        std::memcpy(static_cast<void*>(&hdr), image, sizeof hdr);
        // The counts are added only when the header has the mark and counts more bytes than are
        // present, within the largest image, giving for example " (5000 counted, 4000 present)".
        if (hdr.magicNumber == NAVmapHeaderT::kMagicNumber && hdr.aggregateLength > size &&
            hdr.aggregateLength <= NAVmapHeaderT::kMaxImageBytes)
            message += " (" + std::to_string(hdr.aggregateLength) + " counted, " +
                       std::to_string(size) + " present)";
    }
    return message;
}

void checkImage(const std::uint8_t* image, std::size_t size, const std::string& name) {
    if (MapImageProblem(image, size)) throw MapSourceError(imageProblemText(image, size, name));
    NAVmapHeaderT hdr;
    std::memcpy(static_cast<void*>(&hdr), image, sizeof hdr);
    const std::int32_t lat = hdr.mapHomePoint.latitude, lon = hdr.mapHomePoint.longitude;
    // The home point is in 1/100 arc-second, so the bounds are 90 and 180 degrees times 360000.
    if (lat < -90 * 360000 || lat > 90 * 360000 || lon < -180 * 360000 || lon > 180 * 360000)
        throw MapSourceError(name + ": the home point of the map data lies off the earth");
}

MapSource fromImage(const std::uint8_t* image, std::size_t size, MapSourceKind kind,
                    const std::string& name) {
    checkImage(image, size, name);
    MapSource source;
    source.kind = kind;
    source.image.assign(image, image + size);
    return source;
}

MapSource fromDatabaseImage(const std::string& bytes, const std::string& name) {
    if (bytes.size() < std::size_t(kNAVdbHeaderBytes))
        throw MapSourceError(name + ": neither an NDB file nor map data: a binary file of " +
                             std::to_string(bytes.size()) +
                             " bytes, too short for a database image (its header takes 100)");
    NAVdbHeader hdr;
    std::memcpy(static_cast<void*>(&hdr), bytes.data(), sizeof hdr);
    // Summed in 64 bits, so large counts in a damaged header cannot wrap around into a false
    // match.
    const std::uint64_t pointBytes = std::uint64_t(kNAVdbPointBytes) * hdr.pointCount;
    // A database image is its header, then pointCount points, then the map data, with nothing
    // after them.
    const std::uint64_t expected = kNAVdbHeaderBytes + pointBytes + hdr.mapDataLength;
    if (expected != bytes.size())
        throw MapSourceError(name +
                             ": neither an NDB file nor map data, nor a whole database image: "
                             "its header counts " +
                             std::to_string(hdr.pointCount) + " points and " +
                             std::to_string(hdr.mapDataLength) + " bytes of map data, " +
                             std::to_string(expected) + " bytes in all, but the file has " +
                             std::to_string(bytes.size()));
    if (hdr.mapDataLength == 0) throw MapSourceError(name + ": the database image has no map data");
    const auto* image =
        reinterpret_cast<const std::uint8_t*>(bytes.data()) + kNAVdbHeaderBytes + pointBytes;
    return fromImage(image, hdr.mapDataLength, MapSourceKind::kDatabaseImage, name);
}

std::string errorText(const std::string& name, const ParseDBfile::ErrorEntry& e) {
    return name + " line " + std::to_string(e.lineNumber) + ": " + e.text;
}

MapSource fromText(const std::string& bytes, const std::string& name) {
    if (bytes.empty()) throw MapSourceError(name + ": empty: neither an NDB file nor map data");
    int line = 0;
    const std::size_t at = firstRecord(bytes, line);
    if (at == std::string::npos)
        throw MapSourceError(name + ": no records: neither an NDB file nor map data");
    const char letter = bytes[at];
    if (letter != 'V' && !(letter == 'A' && isMapDataRecord(bytes, at)))
        throw MapSourceError(name + ": neither an NDB file nor map data: its first record (line " +
                             std::to_string(line) +
                             ") is no version line and no \"A\" line of map data");

    const MapSourceKind kind =
        letter == 'V' ? MapSourceKind::kNdbFile : MapSourceKind::kConverterOutput;
    // The reader writes into this local buffer, which is freed when the function returns.
    std::vector<std::uint8_t> buffer(kTextBufferBytes);
    std::istringstream in(bytes);
    MapSource source;
    try {
        // A "V" first record is read as a whole NDB file, an "A" first record as map data alone.
        ParseDBfile db = kind == MapSourceKind::kNdbFile
                             ? ParseDBfile(in, name.c_str(), buffer.data(), buffer.size(), false)
                             : ParseDBfile(in, name.c_str(), buffer.data(), buffer.size(),
                                           ParseDBfile::MapDataOnly{});
        for (int i = 0; i < db.errorCount; ++i)
            source.notes.push_back(errorText(name, db.errors[i]));
        if (!PF_MapDataAccessor::airspaceDataAvailable()) {
            std::string message = name + ": no map data to show";
            if (db.mapBytesRead == 0 && source.notes.empty()) message += " (no \"A\" lines)";
            // When some map bytes were read, the message instead says what is wrong with them; the
            // notes follow on indented lines.
            if (db.mapBytesRead > 0)
                message = imageProblemText(db.MapData(), db.mapBytesRead, name);
            for (const auto& note : source.notes) message += "\n  " + note;
            throw MapSourceError(message);
        }
        // The address and size are taken before the accessor is cleared, and fromImage copies the
        // bytes before the buffer is freed.
        const auto* image = reinterpret_cast<const std::uint8_t*>(PF_MapDataAccessor::GetMapHdr());
        const std::size_t size = PF_MapDataAccessor::readableBytes();
        PF_MapDataAccessor::SetBlobAddress(nullptr, 0);
        MapSource checked = fromImage(image, size, kind, name);
        source.image = std::move(checked.image);
    } catch (const ParseException& e) {
        // The accessor is cleared on every way out of the try, whether the image was taken or not.
        PF_MapDataAccessor::SetBlobAddress(nullptr, 0);
        throw MapSourceError(name + ": " + e.Text());
    } catch (const MapSourceError&) {
        PF_MapDataAccessor::SetBlobAddress(nullptr, 0);
        throw;
    }
    // Only the image comes from the checked source; the kind, notes and clip distance are set
    // here.
    source.kind = kind;
    source.clipKm = ClipDistanceStated(bytes);
    return source;
}

}  // namespace

MapSource ReadMapSource(const std::string& bytes, const std::string& name) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    // An image of a database is the exact sum of its parts; a bare image starts with its
    // mark, which no database description does.
    if (looksBinary(bytes) && !startsWithMagic(bytes)) return fromDatabaseImage(bytes, name);
    if (startsWithMagic(bytes))
        return fromImage(data, bytes.size(), MapSourceKind::kMapImage, name);
    return fromText(bytes, name);
}

int ClipDistanceStated(const std::string& text) {
    // When the text states a distance more than once, the last statement counts.
    const std::size_t at = text.rfind(kClipSentenceStart);
    if (at == std::string::npos) return 0;
    std::size_t pos = at + std::strlen(kClipSentenceStart);
    long km = 0;
    int digits = 0;
    // At most nine digits are read, so km stays below 10^9 and fits the int returned.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 9) {
        km = km * 10 + (text[pos++] - '0');
        ++digits;
    }
    // Digits must follow the start directly and the end must follow the digits; anything else
    // gives 0, the same as no clip box.
    if (digits == 0 || text.compare(pos, std::strlen(kClipSentenceEnd), kClipSentenceEnd) != 0)
        return 0;
    return static_cast<int>(km);
}
