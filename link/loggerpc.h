// The PC's flight log buffer, and the IGC file writer.
//
// loggerFilePC is the log the link program holds: the one it receives from the
// instrument, or one it loads from a file to send back. Loading reads a binary log file
// (the header, the fix storage, the event storage, as they travel on the link) or an IGC
// file of the form writeIGC writes. Warnings about lines it passes over go to a stream
// (standard error in the programs); a file that cannot be taken whole fails the load,
// with one line that names the file and says why, and leaves the log empty.
//
// Write_DOS_IGC_File writes the lines of writeIGC to a file, each ending in CR LF. The
// lines go to "<name>.part" first; the file gets its name only when it is complete, and
// never in place of an existing file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>

#include "logger.h"
#include "outputIGC_base.h"

// A log file that cannot be loaded. what() is one line that names the file as it was
// given: "Can't open flight log file x.igc: No such file or directory", "x.igc holds no
// flight log: the file is empty", "Can't load flight log file x.igc: line 5: ...".
class LogFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class loggerFilePC : public loggerFile {
  public:
    // An empty log, header all zero (see reset() for the defaults).
    loggerFilePC(std::uint8_t* buffer, std::size_t size);

    // An empty log of basic fixes with the header's defaults: magic 9713, version 1,
    // "QRV", "RAVO VK-40", datum 100 (WGS-84), initial pressure 101324, all else 0.
    void reset();
    // Describe storage put into the buffer from outside: the fixes from its start, the
    // events in its last eventsLength bytes. False, and nothing changed, when the fix
    // type is not 0, 1 or 2 or the storage would not fit the buffer.
    bool setFixes(std::uint8_t fixType, std::uint32_t numberOfFixes, std::uint32_t fixesLength);
    bool setEvents(std::uint32_t numberOfEvents, std::uint32_t eventsLength);

    // Loads a binary log file (binary) or an IGC file; warnings go to `messages`. Throws
    // LogFileError when the file cannot be opened, is empty, is not a log of that kind
    // (an IGC file starts with its A record), or holds a log this buffer cannot take
    // whole; the log is then empty.
    void read(const std::string& path, bool binary, std::ostream& messages = std::cerr);
    // The same, with the error's line written to `messages` and false instead of the
    // exception.
    bool load(const std::string& path, bool binary, std::ostream& messages = std::cerr);

  private:
    void loadBinary(std::FILE* file, const std::string& path);
    void loadIGC(std::FILE* file, const std::string& path, std::ostream& messages);
};

class Write_DOS_IGC_File : public outputIGC_base {
  public:
    explicit Write_DOS_IGC_File(std::string fileName);
    // Removes the partial file unless close() completed the file.
    ~Write_DOS_IGC_File() override;

    // Creates the partial file; false when it cannot be created (error() says why).
    bool open() override;
    // Completes the file under its name. False, and the partial file removed, when a
    // write failed, a file of that name exists meanwhile, or the rename fails.
    bool close() override;
    // The line and CR LF; false once a write has failed.
    bool writeLine(const char* text) override;
    bool writeBytes(const void* bytes, std::size_t n) override;

    const std::string& fileName() const { return name; }
    const std::string& error() const { return failure; }

  private:
    bool fail(const std::string& why);

    std::string name;
    std::string partName;
    std::FILE* file = nullptr;
    bool completed = false;
    std::string failure;
};
