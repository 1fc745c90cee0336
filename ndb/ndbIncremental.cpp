// The incremental parser: header first, then points and map data in chunks.
#include <cstdio>
#include <cstring>

#include "ndbFields.h"
#include "ndbParse.h"

namespace {

// The thrown text must outlive the parser that threw it: callers catch it outside.
char s_errorText[128];

constexpr std::uint8_t kChecksumSeed = NAVmapHeaderT::kChecksumSeed;
// A map-data record is read whole only with this much room: 24 values at most.
constexpr int kMapRecordRoom = 50;

}  // namespace

ParseDBfile_incremental::ParseDBfile_incremental(const char* name) : ParseDBfile_base(name) {
    Start();
}

ParseDBfile_incremental::ParseDBfile_incremental(std::istream& in, const char* name)
    : ParseDBfile_base(in, name) {
    Start();
}

// Seeds the checksum before any map byte can arrive. The version line must come before the header,
// and maxPoints is set only after both have been read. Any error thrown here leaves the
// constructor by exception.
void ParseDBfile_incremental::Start() {
    mapChecksum = kChecksumSeed;
    CheckVersion();
    ParseHeader();
    maxPoints = kMaxPoints;
}

// Every report throws, whether fatal or not, so code after a Report call runs only when the check
// passed. The text sits in one static buffer that every incremental parser shares.
bool ParseDBfile_incremental::ReportError(const char* message, bool) {
    std::snprintf(s_errorText, sizeof s_errorText, "Error @line %d: %s", lineNumber, message);
    throw static_cast<const char*>(s_errorText);
}

int ParseDBfile_incremental::ReadChunk(void* outBytes, int room) {
    std::uint8_t* out = static_cast<std::uint8_t*>(outBytes);
    int placed = 0;
    bool pendingA = false;
    while (!inMapData) {
        // A point is only written whole. With less room, the call returns what it has placed so
        // far, and the record is left unread.
        if (room < kNAVdbPointBytes) return placed;
        if (!GetRecord()) break;
        const char type = RecordType();
        if (type == 'T' || type == 'L') {
            NoticeTandL(s_tAndLNoticeGivenIncremental, "T and L records are ignored by this version");
            continue;
        }
        if (type == 'A') {
            // The fields already hold this "A" record, so pendingA tells the map loop to use it
            // before calling GetRecord.
            inMapData = pendingA = true;
            break;
        }
        if (type != 'P') Report("Illegal point record", false);
        NAVdbPoint pt;
        ParsePoint(pt);
        std::memcpy(out, &pt, sizeof pt);
        // Every point is still copied out; only the count stops at kMaxPoints, and the report
        // throws.
        if (site.pointCount < kMaxPoints) {
            site.pointCount = static_cast<std::uint16_t>(site.pointCount + 1);
        } else {
            char message[64];
            std::snprintf(message, sizeof message,
                          "Maximum number of parsable points [%d] exceeded", kMaxPoints);
            Report(message, true);
        }
        out += kNAVdbPointBytes;
        room -= kNAVdbPointBytes;
        placed += kNAVdbPointBytes;
    }

    // A record carries at most 24 values, since kMaxFields counts the type letter. With 50 bytes
    // of room, a whole record always fits.
    while (inMapData && room >= kMapRecordRoom) {
        if (pendingA)
            pendingA = false;
        else if (!GetRecord())
            break;
        if (RecordType() != 'A') Report("Illegal non-A record in airspace section", true);
        for (int i = 1; i < fieldCount; ++i) {
            std::uint8_t byte = 0;
            if (!ParseNdbByte(fields[i], byte)) Report("Invalid 'A' line", true);
            *out++ = byte;
            // Every map byte is XORed into the seeded checksum, which must come back to 0 at the
            // end.
            mapChecksum ^= byte;
            // The first bytes are copied into mapHeader so the end-of-file check can read its
            // magic number and length.
            if (mapBytesSeen < sizeof mapHeader)
                reinterpret_cast<std::uint8_t*>(&mapHeader)[mapBytesSeen] = byte;
            ++mapBytesSeen;
            site.mapDataLength += 1;
            ++placed;
            --room;
        }
    }
    // A call that placed bytes returns their count. Only a call that placed nothing can report the
    // end of the file, and it runs the map check first.
    if (placed > 0) return placed;
    if (atEndOfFile) {
        CheckMapDataAtEnd();
        return -1;
    }
    return 0;
}

void ParseDBfile_incremental::CheckMapDataAtEnd() {
    // A file without map data needs no check.
    if (mapBytesSeen == 0) return;
    const std::uint32_t length = mapHeader.aggregateLength;
    // An image that claims more bytes than the file held is as incomplete as a short one.
    if (mapBytesSeen < sizeof mapHeader || mapHeader.magicNumber != NAVmapHeaderT::kMagicNumber ||
        mapChecksum != 0 || length < sizeof mapHeader || length > mapBytesSeen)
        Report("Incomplete or Erroneous Map Data", true);
}
