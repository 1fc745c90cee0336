/*
 * Tests HexRecordReader, which hands out one checked record text per next() call until the input
 * or an empty line ends it. It also tests the record helpers around it: the reason texts, the
 * record length limit, type() and the signature records. A malformed record makes next() throw
 * HexFileError with one of the kHex reason texts.
 */
#include "intelhex.h"

#include <gtest/gtest.h>

#include <sstream>

#include "signature.h"

namespace {

std::vector<std::string> readAll(const std::string& file) {
    std::istringstream in(file);
    HexRecordReader reader(in);
    std::vector<std::string> records;
    std::string r;
    while (reader.next(r)) records.push_back(r);
    return records;
}

// Returns the reason text, or "" when every record reads.
std::string errorOf(const std::string& file) {
    try {
        readAll(file);
    } catch (const HexFileError& e) {
        return e.what();
    }
    return "";
}

TEST(HexRecordReader, LineEndsAndTheEndOfTheImage) {
    const std::string a = ":0400000001020304F2", b = ":020000021000EC", end = ":00000001FF";
    // CR, LF and CR LF each end a line. An empty line, even the first, ends the image, and records
    // after it are never returned. Record text is passed on as written, lower-case digits
    // included.
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> records;
    } cases[] = {
        {"CR LF", a + "\r\n" + b + "\r\n" + end + "\r\n", {a, b, end}},
        {"LF", a + "\n" + b + "\n" + end + "\n", {a, b, end}},
        {"CR", a + "\r" + b + "\r" + end + "\r", {a, b, end}},
        {"no line end at the end", a + "\r\n" + end, {a, end}},
        {"empty line ends the image", a + "\r\n\r\n" + b + "\r\n", {a}},
        {"empty LF line ends the image", a + "\n\n" + b + "\n", {a}},
        {"empty file", "", {}},
        {"empty first line", "\r\n" + a + "\r\n", {}},
        {"lower-case digits", ":0400000001020304f2\r\n", {":0400000001020304f2"}},
    };
    for (const Case& c : cases) EXPECT_EQ(readAll(c.file), c.records) << c.name;
}

TEST(HexRecordReader, MalformedRecordsGiveTheirReason) {
    // A blank before the colon counts as a missing colon, and a blank or NUL after it as an
    // illegal digit. The reader goes on past an end record, so a bad record after it still fails
    // its checksum. A type 02 record must carry exactly two data bytes. The NUL case splits its
    // literal after \0 so the zeros that follow are not taken into an octal escape.
    struct Case {
        const char* name;
        std::string file;
        const char* reason;
    } cases[] = {
        {"no colon", "0400000001020304F2\r\n", kHexMissingColon},
        {"blank before colon", " :00000001FF\r\n", kHexMissingColon},
        {"letter g", ":04000000010G0304F2\r\n", kHexIllegalDigit},
        {"trailing blank", ":00000001FF \r\n", kHexIllegalDigit},
        {"NUL byte",
         std::string(":0000\0"
                     "0001FF\r\n",
                     13),
         kHexIllegalDigit},
        {"second colon (two records on a line)", ":00000001FF:00000001FF\r\n", kHexIllegalDigit},
        {"checksum", ":0400000001020304F3\r\n", kHexFailedChecksum},
        {"checksum of the second record", ":00000001FF\r\n:0100000000FE\r\n", kHexFailedChecksum},
        {"colon alone", ":\r\n", kHexBadLength},
        {"odd digit count", ":00000001F\r\n", kHexBadLength},
        {"too short", ":000001FF\r\n", kHexBadLength},
        {"length says more than given", ":0500000001020304F1\r\n", kHexBadLength},
        {"length says less than given", ":0300000001020304F3\r\n", kHexBadLength},
        {"segment record of four bytes", ":0400000210000000EA\r\n", kHexBadLength},
    };
    for (const Case& c : cases) EXPECT_EQ(errorOf(c.file), c.reason) << c.name;
}

TEST(HexRecordReader, RecordLengthLimit) {
    // 94 data bytes make a record of 199 characters, the most that is read.
    std::vector<unsigned char> data(94, 0xA5);
    // A colon plus 2 × 99 digits (length, two address bytes, type, 94 data bytes, checksum) is 199
    // characters.
    const std::string longest = makeHexRecord(0, kHexData, data.data(), data.size());
    ASSERT_EQ(longest.size(), HexRecordReader::kMaxRecordChars);
    EXPECT_EQ(readAll(longest + "\r\n"), std::vector<std::string>{longest});

    // 95 bytes give 201 characters, over the limit.
    data.push_back(0xA5);
    EXPECT_EQ(errorOf(makeHexRecord(0, kHexData, data.data(), data.size()) + "\r\n"), kHexTooLong);
    // 100000 characters with no colon and no line end give the length fault, not the missing
    // colon.
    EXPECT_EQ(errorOf(std::string(100000, 'A')), kHexTooLong);
}

TEST(HexRecordReader, TypesAndErrorsComeInFileOrder) {
    std::istringstream in(
        ":020000028000"
        "7C\r\n:0100000042BD\r\nbad\r\n");
    HexRecordReader reader(in);
    std::string r;
    // type() describes the record last returned. The bad third line throws only on the third call,
    // after the two good records were handed out.
    ASSERT_TRUE(reader.next(r));
    EXPECT_EQ(reader.type(), kHexExtendedSegment);
    ASSERT_TRUE(reader.next(r));
    EXPECT_EQ(reader.type(), kHexData);
    EXPECT_THROW(reader.next(r), HexFileError);
}

TEST(Signature, RecordsAsSent) {
    const auto records = signatureRecords();
    EXPECT_EQ(records[0], ":0200000280007C");
    // 15 bytes of "RAVO VK40 FLASH" at 0100.
    EXPECT_EQ(records[1], ":0F0100005241564F20564B343020464C41534805");
    // Every signature record passes checkHexRecord. The 15 bytes at 8000:0100 fill the 80100-8010E
    // area that HexImage keeps clear.
    EXPECT_EQ(records[2], ":00000001FF");
    for (const auto& r : records) EXPECT_NO_THROW(checkHexRecord(r)) << r;
}

}  // namespace
