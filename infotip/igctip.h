// The info tip of an IGC flight log: competition or glider identifier, pilot and flight
// date from the file's header records, and a greeting for logs written by the VK40.
//
// Portable: the shell extension and the Linux command both build their tip here. The
// file content is outside input read inside the shell's process, so every routine
// copes with lines of any length, binary bytes and missing line ends in bounded memory,
// and none of them ends the process. They throw only std::bad_alloc.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace infotip {

// Where the file's bytes come from.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Up to `size` bytes into `buffer`; 0 at the end of the data or on a read error.
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
};

// A file opened with std::fopen; a file that cannot be opened reads as nothing.
class StdioByteSource : public ByteSource {
  public:
    explicit StdioByteSource(const char* path);
    ~StdioByteSource() override;
    StdioByteSource(const StdioByteSource&) = delete;
    StdioByteSource& operator=(const StdioByteSource&) = delete;

    bool isOpen() const { return file != nullptr; }
    std::size_t read(char* buffer, std::size_t size) override;

  private:
    std::FILE* file;
};

extern const char kFileError[];  // "File Error"

// The values the tip is made of, narrow text as the file holds it.
struct IgcTipValuesT {
    std::string competitionId;
    std::string gliderId;
    std::string pilot;
    std::string dateText = kFileError;
    std::string greeting;
    // A record the tip is made of was read (CID, GID, PLT, DTE, or the A record of the
    // greeting): false for an empty file or a file of another format.
    bool anyRecordFound = false;
};

// Reads header records up to the first B record, or until the pilot, the competition
// identifier and the date are all found.
IgcTipValuesT readIgcTipValues(ByteSource& source);

// The values of a file that could not be opened: "File Error" as pilot and as date.
IgcTipValuesT unreadableFileTipValues();

// A date as "%A, %d-%B-%Y" with English names ("Saturday, 01-February-2003"), after
// normalising it as a calendar date: day 0 is the last day of the month before, month
// 13 the January after.
std::string formatIgcDate(int day, int month, int year);

// "<identifier>  <pilot>  <date><greeting>", the identifier being the competition
// identifier padded to 3 characters or, without one, the glider identifier.
std::string formatIgcTip(const IgcTipValuesT& values);

// Most UTF-16 units of a tip, without the terminator.
constexpr std::size_t kTipMaxUnits = 771;

// The tip as UTF-16 for the shell: read as UTF-8 when it is valid UTF-8 (up to the
// limit), else byte by byte as Latin-1; cut to at most `maxUnits` units, never inside
// a surrogate pair.
std::u16string widenTip(std::string_view tip, std::size_t maxUnits = kTipMaxUnits);

}  // namespace infotip
