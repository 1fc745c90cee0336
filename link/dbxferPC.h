// The PC's side of the database transfer: the NDB files it offers, and its storage
// operations, which read an NDB file to send and write a received database as an NDB
// file of its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iosfwd>
#include <memory>
#include <string>

#include "dbxfer.h"
#include "files.h"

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
    // The map data is not kept: the update file holds the header and the points.
    bool SetMapData(const std::uint8_t* bytes, int n) override;
    void Finish(bool deleteFile) override;
    // Gives the update file its name; until then it is "UpdateNN.NDB.part", removed when
    // the database is abandoned (or this object goes) before it is complete.
    bool Keep(DBxferFinInfoT& fin) override;

    // The file the last received database went to ("Update01.NDB", ...), empty before.
    const std::string& outputFileName() const { return outputName; }

    // What was received into the file last kept.
    struct SavedDatabase {
        std::string path;  // in the form the user knows it by: "./Update01.NDB"
        unsigned points = 0;
        unsigned long mapBytes = 0;  // received, and not kept
    };
    // How many received databases have been kept as files, and the last of them.
    unsigned filesSaved() const { return savedCount; }
    const SavedDatabase& lastSaved() const { return saved; }

    // Received databases go to the first of Update01.NDB .. Update97.NDB that does not
    // exist when the header arrives; when all exist, the database is refused.
    static constexpr int kMaxUpdateFiles = 97;

  private:
    bool writeText(const char* text);
    void closeOutput();

    const std::array<std::string, NAVfileList::kMaxFiles>* m_PClist = nullptr;
    int listCount = 0;
    bool validSiteParsed = false;
    std::uint8_t* pointBuffer;
    std::size_t bufferSize;
    NAVdbHeader header;
    std::string outputName;
    // The update file while it is written: olf writes its temporary name.
    std::unique_ptr<platform::PendingFile> pending;
    std::ofstream olf;
    NAVdbHeader received;
    unsigned savedCount = 0;
    SavedDatabase saved;
    std::ostream& out;
    std::string directory;
};
