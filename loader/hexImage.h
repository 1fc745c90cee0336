// A firmware image read whole and checked before anything is erased or sent, and put in
// the form the monitor takes.
//
// Checks: every record's form and checksum (intelhex.h), its type (data 00, end 01,
// extended segment address 02, extended linear address 04; the start addresses 03 and
// 05 are accepted and left out, the flash has no use for them), a final end record
// before the end of the file or an empty line, at least one data record, and every data
// byte inside the flash the monitor programs (kFlashStart to kFlashEnd - 1) and outside
// the signature area, which the loader writes last: a software image that fills it
// would leave the signature nowhere to go. Records after the end record are not read.
//
// Addresses as the monitor takes them: data records before any address record are at
// segment 8000 (where "zl 8000:0" puts them); a segment record sets the segment and
// offsets wrap within it, as on the 8086. The monitor knows no linear address records:
// each one becomes the segment record of the same base (0008 -> segment 8000), and a data
// record that runs over a 64 KB boundary under a linear address is split there, with the
// segment records it needs.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <vector>

#include "intelhex.h"

class HexImage {
  public:
    static constexpr std::uint32_t kFlashStart = 0x80000;
    static constexpr std::uint32_t kFlashEnd = 0xD0000;  // the databases begin here
    static constexpr unsigned kLoadSegment = 0x8000;     // "zl 8000:0"
    // The 15 bytes of the signature record (signature.h), 80100-8010E.
    static constexpr std::uint32_t kSignatureStart = 0x80100;
    static constexpr std::uint32_t kSignatureEnd = 0x8010F;

    // What an image is for: the software, kept out of the signature area, or the
    // signature itself.
    enum class Content { kSoftware, kSignature };

    // One record as it goes to the monitor.
    struct Record {
        std::string text;
        int type;          // kHexData or kHexExtendedSegment
        int line;          // the line of the file it comes from
        unsigned segment;  // the segment in force after this record
    };

    // Reads and checks the whole image. Throws HexFileError whose what() is the reason
    // and the line: "Illegal Input File (failed checksum) in line 2".
    static HexImage read(std::istream& in, Content content = Content::kSoftware);

    // Data and segment records in the order they are sent; the end record is not
    // among them.
    const std::vector<Record>& records() const { return records_; }
    // The segment in force before records()[i] is sent.
    unsigned segmentBefore(std::size_t i) const {
        return i == 0 ? kLoadSegment : records_[i - 1].segment;
    }
    // Every data byte with the 20-bit address the monitor puts it at, in record order.
    void forEachByte(const std::function<void(std::uint32_t address, std::uint8_t value)>& f) const;

  private:
    std::vector<Record> records_;
};

// The reason texts of the checks beyond the form of a record; a byte outside the flash
// gives "Illegal Input File (address D0000 outside the flash 80000-CFFFF)", one in the
// signature area "Illegal Input File (address 80100 in the signature area 80100-8010E)".
inline constexpr const char* kHexUnknownType = "Illegal Input File (unknown record type)";
inline constexpr const char* kHexNoEndRecord = "Illegal Input File (no end record)";
inline constexpr const char* kHexEmptyLine =
    "Illegal Input File (empty line before the end record)";
inline constexpr const char* kHexNoData = "Illegal Input File (no data records)";
