// The PC's side of the database transfer: the NDB files it offers, and its storage
// operations, which read an NDB file to send and write a received database as an NDB
// file of its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iosfwd>
#include <string>

#include "dbxfer.h"

// The NDB files of a directory: first those matching "*.NDB", then those matching
// "*NDB.TXT" (ordinary files, letters in either case, each group in the order the
// directory search gives), at most 40 in all. Each entry's instrument-side name is its
// file name up to the first "." cut to 11 characters ("SWITZERLAND2020NDB.TXT" is offered
// as "SWITZERLAND").
class NDBfileList : public NAVfileList {
  public:
    // Lists `directory`, the current directory when empty. m_PClist holds the names to
    // open: the file names, behind the directory when one was given.
    explicit NDBfileList(const std::string& directory = "");

    std::array<std::string, kMaxFiles> m_PClist;

  private:
    void add(const std::string& directory, const std::string& fileName);
};

class PC_DBxferFuncs : public DBxferABT {
  public:
    // The database goes through `buffer` (`bufferSize` bytes, not owned; the program gives
    // it kDatabaseBufferSize bytes). Messages go to `out`; received databases are written
    // into `directory` (the current directory when empty).
    PC_DBxferFuncs(std::uint8_t* buffer, std::size_t bufferSize, std::ostream& out,
                   const std::string& directory = "");
    ~PC_DBxferFuncs() override;

    // The files that may be asked for, by their index; not owned, must outlive this object.
    void setFileList(const std::array<std::string, NAVfileList::kMaxFiles>& pcList, int count);

    const NAVdbHeader* GetHeader(std::uint16_t fileIndex, DBxferFinInfoT& fin) override;
    const NAVdbPoint* GetPoint(std::uint16_t index) override;
    const std::uint8_t* GetMapData() override;
    bool SetHeader(const NAVdbHeader& header, DBxferFinInfoT& fin) override;
    bool SetPoints(const NAVdbPoint* points, int n) override;
    bool SetMapData(const std::uint8_t* bytes, int n) override;
    void Finish(bool deleteFile) override;

    // The file the last received database went to ("Update01.NDB", ...), empty before.
    const std::string& outputFileName() const { return outputName; }

    // Received databases go to the first of Update01.NDB .. Update97.NDB that does not
    // exist; an existing file is never overwritten.
    static constexpr int kMaxUpdateFiles = 97;

  private:
    bool writeText(const char* text);

    const std::array<std::string, NAVfileList::kMaxFiles>* m_PClist = nullptr;
    int listCount = 0;
    bool validSiteParsed = false;
    std::uint8_t* pointBuffer;
    std::size_t bufferSize;
    NAVdbHeader header;
    std::string outputName;
    std::ofstream olf;
    std::ostream& out;
    std::string directory;
};
