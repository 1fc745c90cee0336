// The simulated instrument's database memory: the database it sends when the PC is to
// receive one, and the last database it received from the PC.
//
// Both are images as the check program writes them with -f: the 100-byte header, the
// points (103 bytes each) and the map data, at most kDatabaseBufferSize bytes. A
// database being received is kept apart and becomes the received one only when it is
// complete.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dbxfer.h"

class SimDatabase : public DBxferABT {
  public:
    SimDatabase() = default;

    // The database to send: an NDB file read with the NDB parser, points sorted by name
    // as the PC sends them. Throws std::runtime_error naming the file with the system's
    // reason when it cannot be read or is empty (checkSimFiles), else with the parser's
    // message or the first error it listed, when the file cannot be used.
    void load(const std::string& ndbFile);
    bool hasOutgoing() const { return !outgoing.empty(); }
    NAVdbHeader outgoingHeader() const;

    // The last database received in full: header, points, map data (empty before).
    bool hasDatabase() const { return !held.empty(); }
    NAVdbHeader header() const;
    const std::vector<std::uint8_t>& image() const { return held; }
    // True once after each database received in full.
    bool takeReceived();

    // The received database as an NDB file: version line, header, points, and the map
    // data as "A" lines, lines ending in CR LF. Written whole under a temporary name,
    // then renamed, so that a reader never sees half a file and a failed write leaves the
    // old one. Throws std::runtime_error (writeSimFile).
    void writeNdb(const std::string& path) const;
    // The received image as a binary file (the layout of the check program's dump).
    void writeImage(const std::string& path) const;

    const NAVdbHeader* GetHeader(std::uint16_t fileIndex, DBxferFinInfoT& fin) override;
    const NAVdbPoint* GetPoint(std::uint16_t index) override;
    const std::uint8_t* GetMapData() override;
    bool SetHeader(const NAVdbHeader& header, DBxferFinInfoT& fin) override;
    bool SetPoints(const NAVdbPoint* points, int n) override;
    bool SetMapData(const std::uint8_t* bytes, int n) override;
    void Finish(bool deleteFile) override;

  private:
    std::vector<std::uint8_t> outgoing;
    std::vector<std::uint8_t> held;
    std::vector<std::uint8_t> incoming;
    NAVdbHeader sending;
    bool received = false;
};
