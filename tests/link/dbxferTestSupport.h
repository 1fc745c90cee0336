// Test doubles for the database transfer: channel 2 of one side without the link below
// it, a store that records what the transfer does with it, and databases made up in
// memory.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dbxfer.h"
#include "pclbuf.h"

namespace dbtest {

using Bytes = std::vector<std::uint8_t>;

// Channel 2 of one side: the test puts the peer's messages into `in` and takes what the
// side sends from `out`, as the multiplexer would.
struct Channel2 {
    std::array<std::uint8_t, 601> inStorage{};
    std::array<std::uint8_t, 601> outStorage{};
    PCLbuffer in{inStorage.data(), 601, 2};
    PCLbuffer out{outStorage.data(), 601, 2};
    PCLchannel channel{in, out};

    void deliver(const Bytes& message) { in.append(message.data(), message.size()); }
    // The message waiting in `out` (empty when none), taken away.
    Bytes take() {
        Bytes m(out.data() + 1, out.data() + out.size());
        out.clear();
        return m;
    }
};

inline NAVdbPoint makePoint(int i) {
    NAVdbPoint p;
    p.Init();
    char name[16];
    std::snprintf(name, sizeof name, "PT%05d", i % 100000);
    std::memcpy(p.shortName, name, 7);
    p.latitudeLLS = 18000000 + i * 100;
    p.longitudeLLS = 3600000 + i * 37;
    p.elevationMeters = static_cast<std::int16_t>(100 + i);
    p.attributeFlags = static_cast<std::uint8_t>(i & 0x3F);
    return p;
}

struct Database {
    NAVdbHeader header;
    std::vector<NAVdbPoint> points;
    Bytes map;

    Database(int pointCount, std::size_t mapBytes) {
        header.Init();
        std::memcpy(header.longDescription, "Made up", 7);
        header.pointCount = static_cast<std::uint16_t>(pointCount);
        header.mapDataLength = static_cast<std::uint32_t>(mapBytes);
        for (int i = 0; i < pointCount; ++i) points.push_back(makePoint(i));
        for (std::size_t i = 0; i < mapBytes; ++i) map.push_back(static_cast<std::uint8_t>(i * 13));
    }
};

// Holds a database to send and records what arrives.
class RecordingStore : public DBxferABT {
  public:
    explicit RecordingStore(const Database& db) : db(db) {}

    const NAVdbHeader* GetHeader(std::uint16_t fileIndex, DBxferFinInfoT& fin) override {
        calls.push_back("GetHeader " + std::to_string(fileIndex));
        if (!headerAvailable) {
            fin.set(kFinFileError, "No such file");
            return nullptr;
        }
        return &db.header;
    }
    const NAVdbPoint* GetPoint(std::uint16_t index) override {
        return index < db.points.size() ? &db.points[index] : nullptr;
    }
    const std::uint8_t* GetMapData() override { return db.map.empty() ? nullptr : db.map.data(); }
    bool SetHeader(const NAVdbHeader& header, DBxferFinInfoT& fin) override {
        calls.push_back("SetHeader");
        received = Database(0, 0);
        received.header = header;
        if (!acceptHeader) fin.set(kFinStoreFailed, "Refused");
        return acceptHeader;
    }
    bool SetPoints(const NAVdbPoint* points, int n) override {
        calls.push_back("SetPoints " + std::to_string(n));
        received.points.insert(received.points.end(), points, points + n);
        return acceptPoints;
    }
    bool SetMapData(const std::uint8_t* bytes, int n) override {
        calls.push_back("SetMapData " + std::to_string(n));
        received.map.insert(received.map.end(), bytes, bytes + n);
        return true;
    }
    void Finish(bool deleteFile) override {
        calls.push_back(deleteFile ? "Finish delete" : "Finish keep");
    }
    bool Keep(DBxferFinInfoT& fin) override {
        if (!keepFails) return DBxferABT::Keep(fin);
        calls.push_back("Keep failed");
        fin.set(kFinStoreFailed, "Can't save Update01.NDB: No space left on device");
        return false;
    }

    Database db;
    Database received{0, 0};
    bool headerAvailable = true;
    bool acceptHeader = true;
    bool acceptPoints = true;
    bool keepFails = false;
    std::vector<std::string> calls;
};

inline bool samePoints(const std::vector<NAVdbPoint>& a, const std::vector<NAVdbPoint>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

}  // namespace dbtest
