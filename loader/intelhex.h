// Reading the records of an Intel HEX firmware image, one line at a time, as the loader
// sends them to the instrument's monitor.
//
// A record is ":" followed by hexadecimal digit pairs (either case): length, 16-bit
// address, type, data, checksum; the 8-bit sum of its bytes is 0. A record ends at a CR,
// an LF or a CR LF pair, or at the end of the file. An empty line ends the image.
//
// Every malformed record throws HexFileError, whose what() is the reason the loader
// prints after "Load failed, because: ".
#pragma once

#include <istream>
#include <stdexcept>
#include <string>

class HexFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The reason texts of HexFileError.
inline constexpr const char* kHexMissingColon = "Illegal Input File (missing :)";
inline constexpr const char* kHexIllegalDigit = "Illegal Input File (illegal hex digit)";
inline constexpr const char* kHexFailedChecksum = "Illegal Input File (failed checksum)";
// A record whose length byte disagrees with its digits, or which is too short to hold
// length, address, type and checksum.
inline constexpr const char* kHexBadLength = "Illegal Input File (bad record length)";
inline constexpr const char* kHexTooLong = "Illegal Input File (record too long)";

// The end record, recognised by its exact text.
inline constexpr const char* kHexEndRecord = ":00000001FF";

enum HexRecordTypeT {
    kHexData = 0,
    kHexEnd = 1,
    kHexExtendedSegment = 2,
    kHexStartSegment = 3,
    kHexExtendedLinear = 4,
    kHexStartLinear = 5,
};

class HexRecordReader {
  public:
    // Characters of one record at most, the ":" included; a longer line is an error.
    static constexpr std::size_t kMaxRecordChars = 199;

    // Reads from `in`, which must stay alive while the reader is used.
    explicit HexRecordReader(std::istream& in) : in_(in) {}

    // The next record's text without line end. False at the end of the image: the end of
    // the file, or an empty line. Throws HexFileError for a malformed record.
    bool next(std::string& record);

    // The record type of the last record returned (HexRecordTypeT or any other value).
    int type() const { return type_; }
    // The line number (from 1) of the last line read, also when it threw.
    int line() const { return line_; }
    // After next() gave false: true at the end of the file, false at an empty line.
    bool endOfFile() const { return endOfFile_; }

  private:
    bool readLine(std::string& line);

    std::istream& in_;
    int type_ = -1;
    int line_ = 0;
    bool endOfFile_ = false;
};

// Checks one record's text (without line end); returns its type. The length of an end
// record (0) and of an address record (2) is checked too. Throws HexFileError.
int checkHexRecord(const std::string& record);

// The record text of `bytes` data bytes at `offset` of type `type`, with its checksum,
// upper-case digits.
std::string makeHexRecord(unsigned offset, int type, const unsigned char* bytes, std::size_t n);
