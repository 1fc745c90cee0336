/*
 * Checks, reads and builds the text of Intel HEX records. HexRecordReader::next takes one line
 * through readLine and passes it to checkHexRecord, which parses the digit pairs, checks the
 * checksum and the length byte, and returns the type. makeHexRecord builds a record and appends
 * its checksum.
 */
#include "intelhex.h"

#include <cstdio>

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

int checkHexRecord(const std::string& record) {
    if (record.empty() || record[0] != ':') throw HexFileError(kHexMissingColon);
    for (std::size_t i = 1; i < record.size(); ++i)
        if (hexDigit(record[i]) < 0) throw HexFileError(kHexIllegalDigit);
    // Length, address (2), type and checksum: five bytes at least.
    const std::size_t digits = record.size() - 1;
    // Five bytes at least: the end record ":00000001FF" has exactly 10 digits.
    if (digits % 2 != 0 || digits < 10) throw HexFileError(kHexBadLength);
    unsigned sum = 0;
    unsigned bytes[4] = {};
    for (std::size_t i = 0; i < digits / 2; ++i) {
        const unsigned b = hexDigit(record[1 + 2 * i]) * 16 + hexDigit(record[2 + 2 * i]);
        // Only length, both address bytes and type are kept; every byte, checksum included, goes
        // into the sum.
        if (i < 4) bytes[i] = b;
        sum += b;
    }
    // For ":00000001FF": 00+00+00+01+FF = 0x100, whose low byte is 0.
    if ((sum & 0xFF) != 0) throw HexFileError(kHexFailedChecksum);
    if (bytes[0] != digits / 2 - 5) throw HexFileError(kHexBadLength);
    const int type = static_cast<int>(bytes[3]);
    if ((type == kHexExtendedSegment || type == kHexExtendedLinear) && bytes[0] != 2)
        throw HexFileError(kHexBadLength);
    if (type == kHexEnd && bytes[0] != 0) throw HexFileError(kHexBadLength);
    return type;
}

bool HexRecordReader::readLine(std::string& line) {
    line.clear();
    std::streambuf* buf = in_.rdbuf();
    // Peeks only: at the end of the file no line is counted and line_ stays as it was.
    if (buf->sgetc() == std::char_traits<char>::eof()) {
        endOfFile_ = true;
        return false;
    }
    ++line_;
    for (;;) {
        const int c = buf->sbumpc();
        if (c == std::char_traits<char>::eof()) break;
        if (c == '\r') {
            if (buf->sgetc() == '\n') buf->sbumpc();
            break;
        }
        if (c == '\n') break;
        // Checked before the append, so a 199-character line passes and the 200th character
        // throws.
        if (line.size() == kMaxRecordChars) throw HexFileError(kHexTooLong);
        line.push_back(static_cast<char>(c));
    }
    return true;
}

bool HexRecordReader::next(std::string& record) {
    endOfFile_ = false;
    // An empty line leaves endOfFile_ false, which tells it apart from the end of the file.
    if (!readLine(record) || record.empty()) {
        record.clear();
        return false;
    }
    type_ = checkHexRecord(record);
    return true;
}

std::string makeHexRecord(unsigned offset, int type, const unsigned char* bytes, std::size_t n) {
    std::string text = ":";
    unsigned sum = 0;
    auto put = [&](unsigned b) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", b & 0xFF);
        text += pair;
        sum += b;
    };
    put(static_cast<unsigned>(n));
    put(offset >> 8);
    put(offset);
    put(static_cast<unsigned>(type));
    for (std::size_t i = 0; i < n; ++i) put(bytes[i]);
    // With a sum whose low byte is 0 this is 0x100, which put masks to "00".
    put(0x100 - (sum & 0xFF));
    return text;
}
