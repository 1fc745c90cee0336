/*
 * Checks, checksums and walks the map data image, and dumps it as text. The header's XOR checksum
 * is set so that the whole image XORs to 0, which is what MapImageProblem tests. ShapeRecordCursor
 * steps through one airspace's shape records with bounds checks. MapImageProblem uses it on every
 * airspace after checking the header. PF_MapDataAccessor keeps one image address and size in
 * static fields that all its users share.
 */
#include "mapdata.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
std::uint8_t xorChecksum(const std::uint8_t* p, std::size_t n) {
    std::uint8_t sum = NAVmapHeaderT::kChecksumSeed;
    for (std::size_t i = 0; i < n; ++i) sum ^= p[i];
    return sum;
}
}  // namespace

NAVmapHeaderT::NAVmapHeaderT() {
    // Zeroing the whole header first leaves every field not set later, padding included, at 0, so
    // its checksum bytes are always the same.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    magicNumber = kMagicNumber;
}

std::uint8_t NAVmapHeaderT::blockChecksum(std::size_t bytesPresent) const {
    return xorChecksum(reinterpret_cast<const std::uint8_t*>(this),
                       std::min<std::size_t>(aggregateLength, bytesPresent));
}

void NAVmapHeaderT::setCheckSum(std::size_t bytesPresent) {
    checkSum = 0;
    // checkSum is cleared before the sum so its old value does not count. The result is the seed
    // XOR all other bytes, so a later XOR from the seed over the whole image gives 0.
    checkSum = blockChecksum(bytesPresent);
}

bool NAVmapHeaderT::blob_AOK(std::size_t bytesPresent) const {
    return ::blob_AOK(this, bytesPresent);
}

AirSpaceSummary::AirSpaceSummary() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
}

const char* const kTooManyShapesText = "Too many shapes in one airspace (more than 255) !";

void countShapeRecord(std::uint8_t& shapeCnt) {
    // Throws the text instead of letting the 8-bit count wrap from 255 to 0.
    if (shapeCnt == 255) throw kTooManyShapesText;
    ++shapeCnt;
}

MapXYpointBASE PolygonStorage::GetPoint(std::size_t i) const {
    MapXYpointBASE p;
    // The points start 2 bytes into the record, 4 bytes each. memcpy reads them at any alignment.
    std::memcpy(&p, reinterpret_cast<const std::uint8_t*>(this) + 2 + 4 * i, sizeof p);
    return p;
}

void PolygonStorage::SetPoint(std::size_t i, const MapXYpointBASE& p) {
    std::memcpy(reinterpret_cast<std::uint8_t*>(this) + 2 + 4 * i, &p, sizeof p);
}

ShapeRecordCursor::ShapeRecordCursor(const std::uint8_t* image, std::size_t limit,
                                     std::uint32_t shapeArrayOffset, const AirSpaceSummary& summary)
    : m_image(image),
      m_limit(limit),
      m_pos(std::size_t{shapeArrayOffset} + summary.shapeStorageHandle),
      m_left(summary.shapeCnt) {}

bool ShapeRecordCursor::next(const BaseShapeStorage*& record) {
    // A failure sticks: after one bad record the cursor yields nothing more.
    if (m_left == 0 || m_failed) return false;
    // m_pos is compared with m_limit first so that m_limit - m_pos cannot wrap below zero.
    if (m_pos > m_limit || m_limit - m_pos < sizeof(BaseShapeStorage)) {
        m_failed = true;
        return false;
    }
    const auto* r = reinterpret_cast<const BaseShapeStorage*>(m_image + m_pos);
    const std::size_t len = r->GetLength();
    // A length under 2 is refused, so a zero length cannot keep the cursor in place forever. A
    // conic spline must cover its whole struct.
    const std::size_t minLen =
        r->GetType() == BaseShapeStorage::ConicSpline ? sizeof(ConicSplineStorage) : 2;
    if (len < minLen || m_limit - m_pos < len) {
        m_failed = true;
        return false;
    }
    m_pos += len;
    --m_left;
    record = r;
    return true;
}

const char* MapImageProblem(const void* image, std::size_t bytesPresent) {
    // Each check below relies on the ones before it: the header is copied only once it is known to
    // be present, and the checksum runs only over a length that is both plausible and present.
    if (image == nullptr || bytesPresent < sizeof(NAVmapHeaderT))
        return "the map data is shorter than its 90-byte header";
    const auto* bytes = static_cast<const std::uint8_t*>(image);
    NAVmapHeaderT hdr;
    std::memcpy(static_cast<void*>(&hdr), bytes, sizeof hdr);

    const std::uint32_t length = hdr.aggregateLength;
    if (hdr.magicNumber != NAVmapHeaderT::kMagicNumber)
        return "the map data does not start with its mark (0xDEAD)";
    if (length < sizeof(NAVmapHeaderT))
        return "the length in the map data header is less than the header itself";
    if (length > NAVmapHeaderT::kMaxImageBytes)
        return "the length in the map data header is more than 65536 bytes";
    if (length > bytesPresent)
        return "the map data is cut short: its header counts more bytes than there are";
    if (xorChecksum(bytes, length) != 0) return "the map data fails its checksum";

    // Computed in size_t so a large AScnt cannot wrap the end back inside the image.
    const std::size_t summaryEnd =
        std::size_t{hdr.ASarrayOffset} + sizeof(AirSpaceSummary) * hdr.AScnt;
    if (summaryEnd > length) return "the list of airspaces runs past the end of the map data";
    if (hdr.shapeArrayOffset > length)
        return "the shape records start past the end of the map data";

    for (unsigned i = 0; i < hdr.AScnt; ++i) {
        AirSpaceSummary s;
        // Within bounds, as summaryEnd was checked against length above.
        std::memcpy(static_cast<void*>(&s), bytes + hdr.ASarrayOffset + sizeof s * i, sizeof s);
        ShapeRecordCursor cursor(bytes, length, hdr.shapeArrayOffset, s);
        const BaseShapeStorage* rec;
        // The loop only drains the cursor. Whether it ended by running out of records or by
        // failing is asked next.
        while (cursor.next(rec)) {
        }
        if (cursor.failed())
            return "the shape records of an airspace run past the end of the map data";
    }
    return nullptr;
}

bool blob_AOK(const void* image, std::size_t bytesPresent) {
    return MapImageProblem(image, bytesPresent) == nullptr;
}

NAVmapHeaderT* PF_MapDataAccessor::pMapHdr = nullptr;
std::size_t PF_MapDataAccessor::s_bytesPresent = 0;

void PF_MapDataAccessor::SetBlobAddress(void* image, std::size_t bytesPresent) {
    // Only null and size are checked here; a short image leaves the accessor empty.
    if (image == nullptr || bytesPresent < sizeof(NAVmapHeaderT)) {
        pMapHdr = nullptr;
        s_bytesPresent = 0;
        return;
    }
    pMapHdr = static_cast<NAVmapHeaderT*>(image);
    s_bytesPresent = bytesPresent;
}

std::size_t PF_MapDataAccessor::readableBytes() {
    if (pMapHdr == nullptr) return 0;
    // Never more than the caller supplied, even when the header claims a larger length.
    return std::min<std::size_t>(pMapHdr->aggregateLength, s_bytesPresent);
}

std::string MapDataLines(const std::uint8_t* image, std::size_t n) {
    constexpr std::size_t kValuesPerLine = 20;
    std::string lines;
    lines.reserve(n * 4 + n / kValuesPerLine * 3 + 8);
    for (std::size_t i = 0; i < n; ++i) {
        // Each line of 20 values starts with "\nA ". A byte prints in decimal without leading
        // zeros, then a comma: 7 gives "7,", 205 gives "205,".
        if (i % kValuesPerLine == 0) lines += "\nA ";
        const unsigned v = image[i];
        if (v >= 100) lines += static_cast<char>('0' + v / 100);
        if (v >= 10) lines += static_cast<char>('0' + v / 10 % 10);
        lines += static_cast<char>('0' + v % 10);
        lines += ',';
    }
    lines += "\n";
    return lines;
}
