/*
 * Tests HexImage::read, which turns an Intel HEX stream into the records to send and the bytes
 * they put in memory. Records keep their text and source line. 04 linear address records become 02
 * segment records, and a record that crosses a 64 KB boundary under a linear address is split in
 * two. The 05 record and anything after the end record are dropped. Faults throw HexFileError with
 * a reason and, where one applies, the line. Addresses must lie in the flash 80000-CFFFF and
 * outside the signature area 80100-8010E.
 */
#include "hexImage.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace {

// Type 02 record for segment 8000, so later offsets are based at 0x80000.
const std::string kSegment8000 = ":0200000280007C";
// Four data bytes, 01 to 04, at offset 0.
const std::string kData80000 = ":0400000001020304F2";
const std::string kEnd = ":00000001FF";

HexImage readImage(const std::string& text) {
    std::istringstream in(text);
    return HexImage::read(in);
}

// Returns the HexFileError text, or "" when the text reads without fault.
std::string errorOf(const std::string& text) {
    try {
        readImage(text);
    } catch (const HexFileError& e) {
        return e.what();
    }
    return "";
}

// Maps each absolute address to the byte written there; an address visited twice keeps the last
// value.
std::map<std::uint32_t, int> bytesOf(const HexImage& image) {
    std::map<std::uint32_t, int> bytes;
    image.forEachByte([&](std::uint32_t a, std::uint8_t v) { bytes[a] = v; });
    return bytes;
}

std::vector<std::string> textsOf(const HexImage& image) {
    std::vector<std::string> texts;
    for (const auto& r : image.records()) texts.push_back(r.text);
    return texts;
}

TEST(HexImage, FaultsAreNamedWithTheirLine) {
    // Line numbers count from 1 and include blank lines. Faults about the whole file (no end
    // record, no data records) carry no line.
    struct Case {
        const char* name;
        std::string file;
        std::string error;
    } cases[] = {
        {"checksum", kSegment8000 + "\r\n:0400000001020304F3\r\n" + kEnd + "\r\n",
         "Illegal Input File (failed checksum) in line 2"},
        {"no colon", kSegment8000 + "\n" + kData80000 + "\n0400\n" + kEnd + "\n",
         "Illegal Input File (missing :) in line 3"},
        {"record type 06", ":0400000601020304EC\r\n" + kEnd + "\r\n",
         "Illegal Input File (unknown record type) in line 1"},
        {"end record with data", kData80000 + "\r\n:01000001AA54\r\n",
         "Illegal Input File (bad record length) in line 2"},
        {"linear address of three bytes", ":03000004000800F1\r\n",
         "Illegal Input File (bad record length) in line 1"},
        {"cut in a record", kData80000 + "\r\n:04000000010",
         "Illegal Input File (bad record length) in line 2"},
        {"no end record", kSegment8000 + "\r\n" + kData80000 + "\r\n",
         "Illegal Input File (no end record)"},
        {"empty file", "", "Illegal Input File (no end record)"},
        {"empty line before the end", kData80000 + "\r\n\r\n" + kEnd + "\r\n",
         "Illegal Input File (empty line before the end record) in line 2"},
        {"no data", kSegment8000 + "\r\n" + kEnd + "\r\n", "Illegal Input File (no data records)"},
        {"below the flash", ":0200000270008C\r\n:01FFFF0042BF\r\n" + kEnd,
         "Illegal Input File (address 7FFFF outside the flash 80000-CFFFF) in line 2"},
        {"a record running into the databases",
         ":020000040000FA\r\n"
         ":020000040000FA\r\n"
         ":02000004000CEE\r\n:04FFFE0001020304F5\r\n" +
             kEnd,
         "Illegal Input File (address D0000 outside the flash 80000-CFFFF) in line 4"},
        {"linear address past 1 MB", ":020000040010EA\r\n:0100000042BD\r\n" + kEnd,
         "Illegal Input File (address 100000 outside the flash 80000-CFFFF) in line 2"},
        {"data before any address record is at 8000:0000", ":01000000FF00\r\n" + kEnd, ""},
        // The signature goes to 80100-8010E after the image: the image keeps out of it.
        {"a record running into the signature area",
         kSegment8000 + "\r\n" + kData80000 +
             "\r\n:1000F800000102030405060708090A0B0C0D0E0F80\r\n" + kEnd,
         "Illegal Input File (address 80100 in the signature area 80100-8010E) in line 3"},
        {"the last byte of the signature", ":01010E0042AE\r\n" + kEnd,
         "Illegal Input File (address 8010E in the signature area 80100-8010E) in line 1"},
        {"the signature's place through another segment",
         ":0200000280106C\r\n:0100000042BD\r\n" + kEnd,
         "Illegal Input File (address 80100 in the signature area 80100-8010E) in line 2"},
        {"the bytes just around the signature", ":0100FF0042BE\r\n:01010F0042AD\r\n" + kEnd, ""},
    };
    // Worked addresses: segment 7000 with offset FFFF is 0x70000 + 0xFFFF = 0x7FFFF, below the
    // flash. Linear base 000C is 0xC0000, so four bytes at FFFE reach 0xD0000 on their third byte
    // instead of wrapping. Base 0010 is 0x100000. Sixteen bytes at 8000:00F8 cover
    // 0x800F8-0x80107, and 0x80100 is the first inside the signature area.
    for (const Case& c : cases) EXPECT_EQ(errorOf(c.file), c.error) << c.name;
}

TEST(HexImage, SegmentRecordsAreSentAsTheyAre) {
    const HexImage image = readImage(kSegment8000 + "\r\n" + kData80000 + "\r\n" +
                                     ":02000002C0003C\r\n:04FFFE0005060708E5\r\n" + kEnd + "\r\n");
    // The end record is not among the records; the other four texts, segment records included, are
    // kept exactly.
    EXPECT_EQ(textsOf(image), (std::vector<std::string>{kSegment8000, kData80000, ":02000002C0003C",
                                                        ":04FFFE0005060708E5"}));
    EXPECT_EQ(image.records()[2].line, 3);
    // segmentBefore gives 8000 for record 0 and C000 for record 3. Under C000 the four bytes at
    // FFFE put 05 06 at 0xCFFFE-0xCFFFF, and the offset then wraps, putting 07 08 at
    // 0xC0000-0xC0001.
    EXPECT_EQ(image.segmentBefore(0), 0x8000u);
    EXPECT_EQ(image.segmentBefore(3), 0xC000u);
    // Offsets wrap within their segment, as on the 8086 and in the monitor.
    EXPECT_EQ(bytesOf(image), (std::map<std::uint32_t, int>{{0x80000, 1},
                                                            {0x80001, 2},
                                                            {0x80002, 3},
                                                            {0x80003, 4},
                                                            {0xCFFFE, 5},
                                                            {0xCFFFF, 6},
                                                            {0xC0000, 7},
                                                            {0xC0001, 8}}));
}

TEST(HexImage, LinearAddressesBecomeSegments) {
    // 04 records for 0008 and 0009, a record across 8FFFF/90000, a start address (05),
    // and what follows the end record.
    const HexImage image = readImage(
        ":020000040008F2\n"
        ":0400000001020304F2\n"
        ":04FFFE0005060708E5\n"
        ":0400100009090909C8\n"
        ":020000040009F1\n"
        ":01001000AA45\n"
        ":0400000500080000EF\n" +
        kEnd + "\n:0100000042BD\n");
    // 0008 becomes segment 8000 (0x80000 / 16). The bytes at FFFE are cut into 05 06 at 8000:FFFE
    // and 07 08 at 9000:0000, each part with its own checksum. Segment 8000 is then set again
    // before the next record of the same 04 block.
    EXPECT_EQ(textsOf(image), (std::vector<std::string>{
                                  ":0200000280007C",  // 0008 as segment 8000
                                  ":0400000001020304F2",
                                  ":02FFFE000506F6",  // the record split at 64 KB
                                  ":0200000290006C",
                                  ":020000000708EF",
                                  ":0200000280007C",  // back to the segment of the 04 record
                                  ":0400100009090909C8",
                                  ":0200000290006C",
                                  ":01001000AA45",
                              }));
    // Each address is the linear base plus the offset, for example 0x90000 + 0x10 = 0x90010 for
    // AA.
    EXPECT_EQ(bytesOf(image), (std::map<std::uint32_t, int>{{0x80000, 1},
                                                            {0x80001, 2},
                                                            {0x80002, 3},
                                                            {0x80003, 4},
                                                            {0x8FFFE, 5},
                                                            {0x8FFFF, 6},
                                                            {0x90000, 7},
                                                            {0x90001, 8},
                                                            {0x80010, 9},
                                                            {0x80011, 9},
                                                            {0x80012, 9},
                                                            {0x80013, 9},
                                                            {0x90010, 0xAA}}));
    // Generated records must pass the same record check as the ones read.
    for (const auto& r : image.records()) EXPECT_NO_THROW(checkHexRecord(r.text)) << r.text;
    EXPECT_EQ(image.records()[3].line, 3);  // a split record keeps its line
}

}  // namespace
