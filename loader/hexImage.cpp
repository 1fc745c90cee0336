/*
 * Turns an Intel HEX stream into the records the monitor takes. Each record's hex text is decoded
 * back into bytes. A Conversion keeps the segment or linear base in force, checks every data
 * byte's address, and emits records tagged with the segment each leaves in force. read feeds it
 * record by record and adds the file line to any error; forEachByte replays the stored records to
 * give each byte's 20-bit address.
 */
#include "hexImage.h"

#include "strprintf.h"

namespace {

// Skips the leading ':' and takes pairs of hex digits: byte 0 is the count, 1-2 the offset (high
// first), 3 the type, and data starts at 4.
std::vector<std::uint8_t> recordBytes(const std::string& text) {
    // Lowercases letters with | 0x20, so 'A' and 'a' both give 10.
    auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 1; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(digit(text[i]) * 16 + digit(text[i + 1])));
    return bytes;
}

std::string segmentRecord(unsigned segment) {
    const unsigned char value[2] = {static_cast<unsigned char>(segment >> 8),
                                    static_cast<unsigned char>(segment)};
    return makeHexRecord(0, kHexExtendedSegment, value, 2);
}

// Where the records read so far leave the monitor, and the records to send.
class Conversion {
  public:
    Conversion(std::vector<HexImage::Record>& out, HexImage::Content content)
        : out(out), signatureAreaFree(content == HexImage::Content::kSoftware) {}

    void setSegment(unsigned value, const std::string& text) {
        linear = false;
        // A segment base is value * 16: segment 8000 gives 0x80000.
        base = value * 16;
        segment = value;
        out.push_back({text, kHexExtendedSegment, line, segment});
    }
    // A base at or above 1 MB has no segment; the data after it fails the address check.
    void setLinear(unsigned upper) {
        linear = true;
        base = upper << 16;
        // Example: upper 0008 gives base 0x80000 and a segment record 8000; upper 0010 gives base
        // 0x100000 and no record, and its data fails checkAddress.
        if (upper > 0xF) return;
        addSegment(upper * 0x1000);
    }
    void data(const std::vector<std::uint8_t>& bytes, const std::string& text) {
        const unsigned n = bytes[0];
        const unsigned offset = bytes[1] * 256u + bytes[2];
        // In a segment the offset wraps: segment 8000, offset FFFF plus one byte is 0x80000 again.
        for (unsigned i = 0; i < n; ++i)
            checkAddress(linear ? base + offset + i : base + ((offset + i) & 0xFFFF));
        if (!linear || offset + n <= 0x10000) {
            out.push_back({text, kHexData, line, segment});
            return;
        }
        // Under a linear address the bytes go on into the next 64 KB; in a segment they
        // would wrap round to its start.
        const unsigned first = 0x10000 - offset;
        const unsigned home = segment;
        out.push_back({makeHexRecord(offset, kHexData, &bytes[4], first), kHexData, line, segment});
        addSegment(home + 0x1000);
        out.push_back(
            {makeHexRecord(0, kHexData, &bytes[4 + first], n - first), kHexData, line, segment});
        addSegment(home);
    }

    int line = 0;

  private:
    void addSegment(unsigned value) {
        segment = value;
        out.push_back({segmentRecord(value), kHexExtendedSegment, line, value});
    }
    void checkAddress(std::uint32_t a) const {
        if (a < HexImage::kFlashStart || a >= HexImage::kFlashEnd)
            throw HexFileError(
                strprintf("Illegal Input File (address %05X outside the flash %05X-%05X)", a,
                          HexImage::kFlashStart, HexImage::kFlashEnd - 1));
        // Only software images are kept out of the signature area; a signature image may write
        // there.
        if (signatureAreaFree && a >= HexImage::kSignatureStart && a < HexImage::kSignatureEnd)
            throw HexFileError(
                strprintf("Illegal Input File (address %05X in the signature area %05X-%05X)", a,
                          HexImage::kSignatureStart, HexImage::kSignatureEnd - 1));
    }

    std::vector<HexImage::Record>& out;
    const bool signatureAreaFree;
    bool linear = false;
    // Data before any address record goes to segment 8000, base 0x80000.
    std::uint32_t base = HexImage::kLoadSegment * 16;
    unsigned segment = HexImage::kLoadSegment;
};

}  // namespace

HexImage HexImage::read(std::istream& in, Content content) {
    HexImage image;
    Conversion conversion(image.records_, content);
    HexRecordReader reader(in);
    std::string text;
    bool ended = false;
    bool data = false;
    try {
        while (!ended && reader.next(text)) {
            conversion.line = reader.line();
            const std::vector<std::uint8_t> bytes = recordBytes(text);
            switch (reader.type()) {
                case kHexData:
                    conversion.data(bytes, text);
                    data = true;
                    break;
                case kHexEnd:
                    ended = true;
                    break;
                case kHexExtendedSegment:
                    // Bytes 4-5 of a type 02 or 04 record hold its 16-bit value, high byte first.
                    conversion.setSegment(bytes[4] * 256u + bytes[5], text);
                    break;
                case kHexExtendedLinear:
                    conversion.setLinear(bytes[4] * 256u + bytes[5]);
                    break;
                case kHexStartSegment:
                case kHexStartLinear:
                    break;
                default:
                    throw HexFileError(kHexUnknownType);
            }
        }
        // When the reader stops before the end of the file with no end record seen, the error is
        // the empty line.
        if (!ended && !reader.endOfFile()) throw HexFileError(kHexEmptyLine);
    } catch (const HexFileError& e) {
        // Each error raised inside the loop gets the reader's current line; the two checks after
        // the loop name no line.
        throw HexFileError(std::string(e.what()) + " in line " + std::to_string(reader.line()));
    }
    if (!ended) throw HexFileError(kHexNoEndRecord);
    if (!data) throw HexFileError(kHexNoData);
    return image;
}

void HexImage::forEachByte(
    const std::function<void(std::uint32_t address, std::uint8_t value)>& f) const {
    unsigned segment = kLoadSegment;
    for (const Record& r : records_) {
        const std::vector<std::uint8_t> bytes = recordBytes(r.text);
        if (r.type == kHexExtendedSegment) {
            segment = bytes[4] * 256u + bytes[5];
            continue;
        }
        const unsigned offset = bytes[1] * 256u + bytes[2];
        for (unsigned i = 0; i < bytes[0]; ++i)
            f((segment * 16 + ((offset + i) & 0xFFFF)) & 0xFFFFF, bytes[4 + i]);
    }
}
