/*
 * Tests the PC side of a navigation database transfer. NDBfileList picks the NDB files of a
 * folder, and PC_DBxferFuncs both serves their header, points and map data and stores received
 * databases in new update files. The fixture gives PC_DBxferFuncs a buffer, an output stream for
 * its messages and a scratch folder. A sending test lists files with setFileList and calls
 * GetHeader before GetPoint and GetMapData; a receiving test calls SetHeader, then SetPoints, then
 * Finish or Keep. ParseDBfile is the reference reader: it checks the points served and re-reads
 * the files written.
 */
#include "dbxferPC.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "ndbParse.h"
#include "scratchDir.h"
#include "testNdb.h"

namespace {

using memline::ScratchDir;

// The stream is a temporary, so the file is flushed and closed before the call returns.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Collects the m_cnt names in list order.
std::vector<std::string> listed(const NDBfileList& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.m_cnt; ++i) names.emplace_back(list.name(i));
    return names;
}

TEST(NDBfileList, NdbFilesFirstThenNdbTextFilesByTheirNamesUpToTheDot) {
    ScratchDir dir;
    for (const char* name : {"SWITZERLAND2020NDB.TXT", "ZETA.NDB", "alps.ndb", "notes.txt",
                             "points.ndbx", "Lindhof.ndb.txt", "A.B.C.NDB"})
        writeFile(dir / name, "x");
    std::filesystem::create_directory(dir / "folder.NDB");
    // Per this case, files ending in .NDB in any letter case come first, then files ending in
    // NDB.TXT. Each group is in case-insensitive name order, and SWITZERLAND2020NDB.TXT is listed
    // as SWITZERLAND. The directory folder.NDB, as well as notes.txt and points.ndbx, are left
    // out.
    const NDBfileList list(dir.path());
    EXPECT_EQ(listed(list),
              (std::vector<std::string>{"A", "alps", "ZETA", "Lindhof", "SWITZERLAND"}));
    EXPECT_EQ(list.m_PClist[1], dir / "alps.ndb");
    EXPECT_EQ(list.m_PClist[4], dir / "SWITZERLAND2020NDB.TXT");
    // An empty string follows the last path.
    EXPECT_EQ(list.m_PClist[5], "");
}

TEST(NDBfileList, FortyFilesAtMost) {
    ScratchDir dir;
    for (int i = 0; i < 45; ++i) writeFile(dir / ("F" + std::to_string(100 + i) + ".NDB"), "x");
    writeFile(dir / "LASTNDB.TXT", "x");
    const NDBfileList list(dir.path());
    // Of 45 NDB files and one NDB.TXT file, only the first 40 are kept: F100 to F139. The text
    // file is dropped because NDB files come first.
    ASSERT_EQ(list.m_cnt, 40);
    EXPECT_EQ(list.name(39), "F139");
    EXPECT_EQ(list.m_PClist[39], dir / "F139.NDB");
}

class PCDBxferFuncs : public ::testing::Test {
  protected:
    void list(const std::vector<std::string>& names) {
        // Appends full paths, then hands the whole list to funcs again on every call.
        for (const std::string& n : names) pcList[pcCount++] = dir / n;
        funcs.setFileList(pcList, pcCount);
    }

    ScratchDir dir;
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(kDatabaseBufferSize);
    std::ostringstream out;
    // funcs is declared after dir, buffer and out, and members initialise in declaration order, so
    // all three are built before its constructor runs.
    PC_DBxferFuncs funcs{buffer.data(), buffer.size(), out, dir.path()};
    std::array<std::string, NAVfileList::kMaxFiles> pcList;
    int pcCount = 0;
    DBxferFinInfoT fin{};
};

TEST_F(PCDBxferFuncs, AGoodFileGivesItsSortedPointsAndMapData) {
    testndb::writeNdb(dir / "AREA.NDB", 12, 1000);
    list({"AREA.NDB"});
    const NAVdbHeader* h = funcs.GetHeader(0, fin);
    // On failure, fin carries the reason.
    ASSERT_NE(h, nullptr) << fin.textView();
    EXPECT_EQ(h->pointCount, 12);
    EXPECT_EQ(h->mapDataLength, 1000u);
    // Exactly one message line comes before the read and one after a good read.
    EXPECT_EQ(out.str(), "Try to read NDB file " + (dir / "AREA.NDB") + "\n...NDB file read OK\n");

    std::vector<std::uint8_t> parsed(kDatabaseBufferSize);
    ParseDBfile reference((dir / "AREA.NDB").c_str(), parsed.data(), parsed.size(), true);
    for (std::uint16_t i = 0; i < 12; ++i)
        EXPECT_EQ(0, std::memcmp(funcs.GetPoint(i), &reference.Points()[i], 103)) << i;
    EXPECT_EQ(funcs.GetPoint(12), nullptr);
    EXPECT_EQ(0, std::memcmp(funcs.GetMapData(), reference.MapData(), 1000));
}

TEST_F(PCDBxferFuncs, UnreadableFilesAndIndexesOutsideTheListEndWithCodeFour) {
    writeFile(dir / "BAD.NDB",
              "V TORVEKNAV4\r\nH \"Bad\", Timezone U, Magvar U, Home U\r\nP \"X\",bad\r\n");
    list({"MISSING.NDB", "BAD.NDB"});
    struct {
        std::uint16_t index;
        const char* text;
    } cases[] = {{0, "Input file not found (unique 8-char name?)"},
                 {1, "\nNDB file error !\nCheck with PTCHK !"},
                 {2, "File #2 was asked for, but only 2 NDB files were offered"},
                 {65535, "File #65535 was asked for, but only 2 NDB files were offered"}};
    for (const auto& c : cases) {
        // Clearing fin keeps a previous case's message out of this one's text.
        fin.clear();
        EXPECT_EQ(funcs.GetHeader(c.index, fin), nullptr);
        // A missing file, a file that fails to parse and any index from 2 upward all end with
        // kFinFileError. No points or map data remain from an earlier try.
        EXPECT_EQ(fin.code, kFinFileError);
        EXPECT_EQ(fin.textView(), c.text);
        EXPECT_EQ(funcs.GetPoint(0), nullptr);
        EXPECT_EQ(funcs.GetMapData(), nullptr);
    }
    // No attempt reported a good read.
    EXPECT_EQ(out.str().find("read OK"), std::string::npos);
}

// A received header and three points, as the instrument would send them.
struct Received {
    NAVdbHeader header;
    std::vector<NAVdbPoint> points;
};

// The points are built from text through ParseDBfile, so they are in the binary form the transfer
// uses. The third point has no altitude, no code and an empty description.
Received receivedDatabase(const ScratchDir& dir) {
    writeFile(dir / "src.ndb",
              "V TORVEKNAV4\r\n"
              "H \"Points edited on the instrument\", Timezone 1:00, Magvar 2.5, Home \"HOME\"\r\n"
              "P \"HOME\",50:12.400N,010:48.600E,312M,LAT,EDQL,\"Home field\"\r\n"
              "P \"TOWER\",50:15.100N,011:02.450E,380M,T,,\"Church tower\"\r\n"
              "P \"FARM\",50:08.900S,010:38.750W,U,L,,\"\"\r\n");
    std::vector<std::uint8_t> buffer(10000);
    ParseDBfile parsed((dir / "src.ndb").c_str(), buffer.data(), buffer.size(), false);
    Received r{parsed.site, {}};
    for (int i = 0; i < 3; ++i) r.points.push_back(parsed.Points()[i]);
    return r;
}

// These are the exact bytes of an update file. It uses CR LF line ends and starts with a comment
// line. The header and each point are boxed in comments, and names, codes, descriptions and the
// header title are padded to fixed widths. The flags LAT come back as ALT, and longitudes lose
// their leading zero.
const char* const kExpectedUpdate =
    "! Points updated on VK40 are listed below:\r\n"
    "V TORVEKNAV4\r\n"
    "\r\n"
    "!  + - - - -- - - - +\r\n"
    "!  |Points edited on|\r\n"
    "!  | the instrument |\r\n"
    "!  |                |\r\n"
    "!  |                |\r\n"
    "!  |                |\r\n"
    "!  +================+\r\n"
    "!\r\n"
    "H \"Points edited on the instrument                                                 \", \\\r\n"
    "  Timezone 1:00, Magvar  2.5, Home \"HOME   \"\r\n"
    "! end header\r\n"
    "!\r\n"
    "!  | - - - -- - - - |\r\n"
    "!  |Home field      |\r\n"
    "!  |                |\r\n"
    "!  |                |\r\n"
    "!  |                |\r\n"
    "!  |                |\r\n"
    "!  +================+\r\n"
    "P \"HOME   \",50:12.400N,10:48.600E,312M,ALT, EDQL, \\\r\n"
    "  \"Home field                                                                      \"\r\n"
    "\r\n"
    "!  | - - - -- - - - |\r\n"
    "!  |Church tower    |\r\n"
    "!  |                |\r\n"
    "!  |                |\r\n"
    "!  |                |\r\n"
    "!  |                |\r\n"
    "!  +================+\r\n"
    "P \"TOWER  \",50:15.100N,11:02.450E,380M,T,     , \\\r\n"
    "  \"Church tower                                                                    \"\r\n"
    "\r\n"
    "!  | - - - -- - - - |\r\n"
    "!  |                |\r\n"
    "!  |                |\r\n"
    "!  |                |\r\n"
    "!  |                |\r\n"
    "!  |                |\r\n"
    "!  +================+\r\n"
    "P \"FARM   \",50:08.900S,10:38.750W,U,L,     , \\\r\n"
    "  \"                                                                                \"\r\n"
    "\r\n";

TEST_F(PCDBxferFuncs, ReceivedPointsGoToTheFirstFreeUpdateFileInOrder) {
    const Received r = receivedDatabase(dir);
    writeFile(dir / "Update01.NDB", "one");
    writeFile(dir / "Update02.NDB", "two");
    // Update01 and Update02 already exist, so SetHeader chooses Update03. Points may arrive across
    // several SetPoints calls and are written in the order they arrive.
    ASSERT_TRUE(funcs.SetHeader(r.header, fin));
    EXPECT_EQ(funcs.outputFileName(), "Update03.NDB");
    ASSERT_TRUE(funcs.SetPoints(r.points.data(), 2));
    ASSERT_TRUE(funcs.SetPoints(r.points.data() + 2, 1));
    funcs.Finish(false);
    // The update files that already existed stay untouched.
    EXPECT_EQ(readFile(dir / "Update03.NDB"), kExpectedUpdate);
    EXPECT_EQ(readFile(dir / "Update01.NDB"), "one");
    EXPECT_EQ(readFile(dir / "Update02.NDB"), "two");

    std::vector<std::uint8_t> back(10000);
    ParseDBfile reread((dir / "Update03.NDB").c_str(), back.data(), back.size(), false);
    EXPECT_EQ(reread.errorCount, 0);
    ASSERT_EQ(reread.site.pointCount, 3);
    // Re-reading the written file gives back all 3 points byte for byte.
    EXPECT_EQ(0, std::memcmp(reread.Points(), r.points.data(), 3 * 103));
}

TEST_F(PCDBxferFuncs, NoUpdateFileIsEverOverwritten) {
    const Received r = receivedDatabase(dir);
    for (int n = 1; n <= 97; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "Update%02d.NDB", n);
        writeFile(dir / name, name);
    }
    // With Update01 to Update97 all present there is no free name, so SetHeader fails and later
    // SetPoints calls fail too.
    EXPECT_FALSE(funcs.SetHeader(r.header, fin));
    EXPECT_EQ(fin.code, kFinStoreFailed);
    EXPECT_EQ(fin.textView(), "Update01.NDB to Update97.NDB all exist: none is overwritten");
    EXPECT_FALSE(funcs.SetPoints(r.points.data(), 3));
    EXPECT_EQ(readFile(dir / "Update97.NDB"), "Update97.NDB");
}

TEST_F(PCDBxferFuncs, ADatabaseTooLargeForTheBufferIsRefusedBeforeAnyFile) {
    Received r = receivedDatabase(dir);
    // 3000 points of 103 bytes plus 60000 bytes of map data make 369000 bytes. SetHeader must
    // refuse this before it creates any file.
    r.header.pointCount = 3000;
    r.header.mapDataLength = 60000;
    EXPECT_FALSE(funcs.SetHeader(r.header, fin));
    EXPECT_EQ(fin.code, kFinStoreFailed);
    EXPECT_FALSE(std::filesystem::exists(dir / "Update01.NDB"));
}

// While it comes, the database is written under a temporary name; the update file gets
// its name only when the database is whole, and then it is named as saved.
TEST_F(PCDBxferFuncs, TheUpdateFileAppearsOnlyWhenTheDatabaseIsWhole) {
    Received r = receivedDatabase(dir);
    // lastSaved later reports this length, 3000, as mapBytes.
    r.header.mapDataLength = 3000;
    ASSERT_TRUE(funcs.SetHeader(r.header, fin));
    ASSERT_TRUE(funcs.SetPoints(r.points.data(), 3));
    EXPECT_FALSE(std::filesystem::exists(dir / "Update01.NDB"));
    // Until Keep, the data sits under the .part name and filesSaved stays 0.
    EXPECT_TRUE(std::filesystem::exists(dir / "Update01.NDB.part"));
    EXPECT_EQ(funcs.filesSaved(), 0u);
    // Keep gives the file its final name and records its path, point count and map bytes.
    ASSERT_TRUE(funcs.Keep(fin));
    EXPECT_TRUE(std::filesystem::exists(dir / "Update01.NDB"));
    EXPECT_FALSE(std::filesystem::exists(dir / "Update01.NDB.part"));
    EXPECT_EQ(funcs.filesSaved(), 1u);
    EXPECT_EQ(funcs.lastSaved().path, dir / "Update01.NDB");
    EXPECT_EQ(funcs.lastSaved().points, 3u);
    EXPECT_EQ(funcs.lastSaved().mapBytes, 3000u);
}

// Abandoned by the transfer, or left unfinished when the program ends: nothing stays.
TEST_F(PCDBxferFuncs, AnAbandonedDatabaseLeavesNoFile) {
    const Received r = receivedDatabase(dir);
    ASSERT_TRUE(funcs.SetHeader(r.header, fin));
    ASSERT_TRUE(funcs.SetPoints(r.points.data(), 1));
    // Finish(true) abandons the database and removes its part file. SetPoints after that fails.
    funcs.Finish(true);
    EXPECT_FALSE(funcs.SetPoints(r.points.data(), 1));
    {
        // This second object shares the buffer and folder and is destroyed mid-database at the
        // closing brace. Its destructor must remove its part file as well.
        PC_DBxferFuncs ending(buffer.data(), buffer.size(), out, dir.path());
        ASSERT_TRUE(ending.SetHeader(r.header, fin));
        ASSERT_TRUE(ending.SetPoints(r.points.data(), 1));
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        left.push_back(entry.path().filename().string());
    // Only the source file written by receivedDatabase remains.
    EXPECT_EQ(left, std::vector<std::string>{"src.ndb"});
    EXPECT_EQ(funcs.filesSaved(), 0u);
}

}  // namespace
