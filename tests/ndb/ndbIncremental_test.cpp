/*
 * Tests the chunked reader, which reads the version and header in its constructor and then returns
 * one point record per ReadChunk call, then map data in pieces, with -1 marking the end. Errors
 * are thrown as C strings that name the line, instead of being collected in a list. Chunks drives
 * ReadChunk until it answers less than 1 or throws, appends every returned piece to one output
 * vector and captures any thrown text.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ndbParse.h"
#include "ndbTestText.h"

namespace {

using namespace ndbtest;

struct Incremental {
    // The stream is declared before db, so it is constructed first and already exists when db's
    // constructor reads the header from it.
    explicit Incremental(const std::string& text) : in(text), db(in, "TEST.NDB") {}
    std::istringstream in;
    ParseDBfile_incremental db;
};

// What ReadChunk answers, call after call, until it returns less than 1 or throws.
std::vector<int> Chunks(ParseDBfile_incremental& db, int room, std::vector<std::uint8_t>& out,
                        std::string& thrown) {
    std::vector<int> results;
    std::vector<std::uint8_t> chunk(room);
    try {
        for (;;) {
            const int n = db.ReadChunk(chunk.data(), room);
            results.push_back(n);
            // A zero or negative answer ends the loop, and nothing is appended for it.
            if (n < 1) break;
            out.insert(out.end(), chunk.begin(), chunk.begin() + n);
        }
    } catch (const char* text) {
        thrown = text;
    }
    return results;
}

TEST(ParseDBfile_incremental, OnePointPerCallThenMapBytes) {
    const auto image = PolygonMapImage(kHomeLat, kHomeLon, 94);
    ASSERT_EQ(image.size(), 500u);
    Incremental inc(File(PointLine("TP2") + PointLine("TP1") + MapLines(image)));
    // pointCount starts at 0 after construction and grows as ReadChunk hands out points.
    EXPECT_EQ(inc.db.site.pointCount, 0);
    EXPECT_EQ(std::string(inc.db.site.homeName, 7), "HOME   ");

    std::vector<std::uint8_t> out;
    std::string thrown;
    // Each point fills 103 of the 108 bytes of room. Map data comes out in eight 60-byte pieces
    // plus a final 20, making up the 500-byte image, so the output totals 3*103 + 500 = 809 bytes.
    EXPECT_EQ(Chunks(inc.db, 108, out, thrown),
              (std::vector<int>{103, 103, 103, 60, 60, 60, 60, 60, 60, 60, 60, 20, -1}));
    EXPECT_EQ(thrown, "");
    EXPECT_EQ(inc.db.site.pointCount, 3);
    EXPECT_EQ(inc.db.site.mapDataLength, 500u);
    ASSERT_EQ(out.size(), 809u);
    // Offset 1 + 103 is the short name of the second record, after the first 103-byte record and
    // one byte of attribute flags.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()) + 1 + 103, 3),
              "TP2");  // file order
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + 309, out.end()), image);
    EXPECT_EQ(inc.db.ReadChunk(out.data(), 108), -1);  // the end stays marked
}

TEST(ParseDBfile_incremental, TooLittleRoomForAPoint) {
    Incremental inc(File(""));
    std::vector<std::uint8_t> out(200);
    // With less than 103 bytes of room the call returns 0, and the point is not lost: the next
    // call, given enough room, returns it.
    EXPECT_EQ(inc.db.ReadChunk(out.data(), 102), 0);
    EXPECT_EQ(inc.db.ReadChunk(out.data(), 200), 103);
}

TEST(ParseDBfile_incremental, EveryErrorEndsTheReading) {
    const auto good = MapLines(EmptyMapImage(kHomeLat, kHomeLon));
    auto bad = EmptyMapImage(kHomeLat, kHomeLon);
    // Flipping one bit in the image makes the map data fail its check.
    bad[50] ^= 0x40;
    const struct {
        std::string body;
        std::string thrown;
    } cases[] = {
        {PointLine("TP1", "91:00.000N"), "Error @line 4: 'Degrees' out of range"},
        {"X nonsense\n", "Error @line 4: Illegal point record"},
        {good + PointLine("LATE"), "Error @line 9: Illegal non-A record in airspace section"},
        {"A 173,x\n", "Error @line 4: Invalid 'A' line"},
        {MapLines(bad), "Error @line 9: Incomplete or Erroneous Map Data"},
        {"A 173,222,3,\n", "Error @line 5: Incomplete or Erroneous Map Data"},
        {PointLine("TP1") + "\n", ""},
    };
    for (const auto& c : cases) {
        Incremental inc(File(c.body));
        std::vector<std::uint8_t> out;
        std::string thrown;
        Chunks(inc.db, 108, out, thrown);
        EXPECT_EQ(thrown, c.thrown) << c.body;
    }
}

TEST(ParseDBfile_incremental, MapDataClaimingMoreBytesThanReadIsIncomplete) {
    auto image = EmptyMapImage(kHomeLat, kHomeLon);
    auto* hdr = reinterpret_cast<NAVmapHeaderT*>(image.data());
    // The header claims one byte more than the 90 the lines supply, and the checksum is reset for
    // 90 bytes, so the claimed length is left as the fault.
    hdr->aggregateLength = 91;
    hdr->setCheckSum(90);
    Incremental inc(File(MapLines(image)));
    std::vector<std::uint8_t> out;
    std::string thrown;
    Chunks(inc.db, 108, out, thrown);
    EXPECT_EQ(thrown, "Error @line 9: Incomplete or Erroneous Map Data");
}

TEST(ParseDBfile_incremental, The901stPointEndsTheReading) {
    std::string body;
    for (int i = 1; i <= 900; ++i) body += PointLine("P" + std::to_string(i));
    Incremental inc(File(body));
    std::vector<std::uint8_t> out;
    std::string thrown;
    Chunks(inc.db, 108, out, thrown);
    EXPECT_EQ(thrown, "Error @line 903: Maximum number of parsable points [900] exceeded");
    EXPECT_EQ(inc.db.site.pointCount, 900);
}

TEST(ParseDBfile_incremental, HeaderErrorsThrowFromTheConstructor) {
    std::istringstream in(kVersion + "H \"S\", Timezone 1:00, Magvar 99, Home \"HOME\"\n");
    try {
        ParseDBfile_incremental db(in, "TEST.NDB");
        FAIL();
    } catch (const char* text) {
        // Header problems surface while the reader is being built, before any ReadChunk call.
        EXPECT_STREQ(text, "Error @line 2: invalid Magvar field");
    }
}

}  // namespace
