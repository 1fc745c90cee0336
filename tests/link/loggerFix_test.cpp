// The log formats: header layout, the compressed fix forms bit by bit, and the IGC
// records of the three fix types.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "logFixtures.h"
#include "loggerFix.h"

using namespace logtest;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Compresses the fix into a buffer of the largest stored size and trims it to the count compress
// returns. A zero return leaves an empty vector, and a null prior asks for the full form.
Bytes compressed(const loggerBasicFix& fix, const loggerBasicFix* prior) {
    Bytes b(loggerBasicFix::kMaxStoredBytes);
    b.resize(fix.compress(b.data(), b.size(), prior));
    return b;
}

TEST(loggerFile_header, FieldsSitAtTheirOffsets) {
    loggerFile_header h{};
    h.magicNumber = 9713;
    h.versionNumber = 1;
    h.fixType = 2;
    h.numberOfFixes = 0x0102;
    h.numberOfEvents = 0x0304;
    h.fixesLength = 0x05060708;
    h.eventsLength = 0x090A0B0C;
    setHeaderText(h.manufacturerId, "QRV");
    h.serialNumber = 42;
    setHeaderText(h.modelName, "RAVO VK-40");
    h.datum = 100;
    h.startDate = 150723;
    setHeaderText(h.pilot, "A pilot whose name is far too long");
    setHeaderText(h.gliderType, "LS8");
    setHeaderText(h.competitionID, "ABCD");
    h.initialPressure = 101324;
    h.securityCode[0] = 0xC3;
    h.securityCode[15] = 0x1B;
    const auto* b = reinterpret_cast<const std::uint8_t*>(&h);
    EXPECT_EQ(b[0] | b[1] << 8, 9713);
    EXPECT_EQ(b[4], 2);
    EXPECT_EQ(Bytes(b + 5, b + 17),
              (Bytes{0x02, 0x01, 0x04, 0x03, 0x08, 0x07, 0x06, 0x05, 0x0C, 0x0B, 0x0A, 0x09}));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 25)), "QRV");
    EXPECT_EQ(b[29], 42);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 33)), "RAVO VK-40");
    EXPECT_EQ(b[49], 100);
    // Only the low three bytes of startDate and initialPressure are checked; 150723 and 101324
    // both fit in 24 bits.
    EXPECT_EQ(b[51] | b[52] << 8 | b[53] << 16, 150723);
    // Cut to 15 characters and terminated within the field.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 55)), "A pilot whose n");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 71)), "LS8");
    // competitionID spans bytes 87..90, so setHeaderText keeps three characters of ABCD plus the
    // terminator, just as it keeps 15 characters in the pilot's 16 bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 87)), "ABC");
    EXPECT_EQ(b[91] | b[92] << 8 | b[93] << 16, 101324);
    // The 16 security code bytes run from 97 to 112 in the order they are set.
    EXPECT_EQ(b[97], 0xC3);
    EXPECT_EQ(b[112], 0x1B);
}

// Even when all 16 pilot bytes are text, headerText returns only the first 15, so a field with no
// terminator never runs into the next one.
TEST(loggerFile_header, TextOfAnUnterminatedFieldStopsInsideIt) {
    loggerFile_header h{};
    std::memset(h.pilot, 'X', sizeof h.pilot);
    EXPECT_EQ(headerText(h.pilot), std::string(15, 'X'));
}

// basicFix() is 43204 s (12:00:04) at latitude 3012400 and longitude 648600, pressure altitude 523
// m and GNSS altitude 561 m, as its B record further down shows. 3012400 is 50 * 60000 + 12400,
// degrees and thousandths of minutes. The full form takes 14 bytes and the delta form 5.
TEST(loggerBasicFix, FullAndDeltaFormsHaveTheirByteImages) {
    const loggerBasicFix first = basicFix();
    EXPECT_EQ(compressed(first, nullptr), (Bytes{0x12, 0xA3, 0x5A, 0x10, 0x31, 0x02, 0x30, 0xF7,
                                                 0x2D, 0x00, 0x98, 0xE5, 0x09, 0x00}));
    // The second fix sits at the edges of the delta ranges: 4 s later, 100 north, 3 west, pressure
    // altitude +127 m (523 to 650) and GNSS -128 m (561 to 433). It still takes the 5-byte form.
    const loggerBasicFix second = basicFix(43208, 3012500, 648597, 650, 433);
    EXPECT_EQ(compressed(second, &first), (Bytes{0x0F, 0x99, 0xFE, 0x7F, 0x80}));

    loggerBasicFix back;
    const Bytes b = compressed(second, &first);
    // decompress returns the bytes it consumed and rebuilds the fix from the prior, so the delta
    // must be read against the same first fix it was made from.
    ASSERT_EQ(back.decompress(b.data(), b.size(), &first), 5u);
    EXPECT_TRUE(back.sameAs(second));
}

// Which changes still fit the 5-byte delta form.
TEST(loggerBasicFix, DeltaFormOnlyWhereEveryChangeFits) {
    const loggerBasicFix p = basicFix();
    // Each case gives the fix and the size compress must choose against p: 5 for a delta, 14 when
    // any change leaves its range. The cases bound the ranges: time 1..16 s later (the same second
    // or earlier forces the full form), pressure altitude -128..+127 m, GNSS -129 m too far,
    // latitude -256..+255, longitude 257 west too far.
    struct Case {
        const char* what;
        loggerBasicFix fix;
        std::size_t bytes;
    } cases[] = {
        {"1 s later", basicFix(43205), 5},
        {"16 s later", basicFix(43220), 5},
        {"17 s later", basicFix(43221), 14},
        {"same second", basicFix(43204), 14},
        {"earlier", basicFix(43203), 14},
        {"127 m higher", basicFix(43205, 3012400, 648600, 650), 5},
        {"128 m higher", basicFix(43205, 3012400, 648600, 651), 14},
        {"128 m lower", basicFix(43205, 3012400, 648600, 395), 5},
        {"129 m lower GNSS", basicFix(43205, 3012400, 648600, 523, 432), 14},
        {"255 north", basicFix(43205, 3012655), 5},
        {"256 north", basicFix(43205, 3012656), 14},
        {"256 south", basicFix(43205, 3012144), 5},
        {"257 west", basicFix(43205, 3012400, 648343), 14},
    };
    // Every case also round-trips: decompress must consume exactly the chosen size and give back
    // the same fix.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes b = compressed(c.fix, &p);
        EXPECT_EQ(b.size(), c.bytes);
        loggerBasicFix back;
        EXPECT_EQ(back.decompress(b.data(), b.size(), &p), c.bytes);
        EXPECT_TRUE(back.sameAs(c.fix));
    }
}

// 13 bits hold -499..7692 m: the pattern of -500 is that of 7692.
TEST(loggerBasicFix, ThirteenBitPressureAltitude) {
    // Each pair is the altitude given and the altitude read back from the full form. Values inside
    // the range return unchanged; outside it they wrap by 8192 (2 to the 13th), so 7693 reads back
    // as -499.
    const struct {
        std::int16_t stored, readBack;
    } cases[] = {{7692, 7692}, {-499, -499}, {-500, 7692}, {4095, 4095},
                 {4096, 4096}, {0, 0},       {-1, -1},     {7693, -499}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // A null prior forces the full form, so every case is 14 bytes whatever the altitude.
        const Bytes b = compressed(basicFix(43204, 0, 0, c.stored), nullptr);
        ASSERT_EQ(b.size(), 14u);
        loggerBasicFix back;
        back.decompress(b.data(), b.size(), nullptr);
        EXPECT_EQ(back.Palt_M, c.readBack);
    }
}

// decompress returns 0 rather than read past the data it was given: one byte short of either form,
// no data at all, or a delta form with no prior fix.
TEST(loggerBasicFix, DamagedStorageReadsAsNothing) {
    const loggerBasicFix p = basicFix();
    const Bytes full = compressed(p, nullptr);
    const Bytes delta = compressed(basicFix(43205), &p);
    loggerBasicFix back;
    EXPECT_EQ(back.decompress(full.data(), 13, nullptr), 0u);
    EXPECT_EQ(back.decompress(delta.data(), 4, &p), 0u);
    // A delta form needs a fix before it.
    EXPECT_EQ(back.decompress(delta.data(), delta.size(), nullptr), 0u);
    EXPECT_EQ(back.decompress(delta.data(), 0, &p), 0u);
}

// compress writes nothing and returns 0 unless the form it chooses fits the given room: the full
// form needs 14 bytes, a delta 5.
TEST(loggerBasicFix, CompressNeedsRoomForTheWholeFix) {
    const loggerBasicFix p = basicFix();
    std::uint8_t b[14];
    EXPECT_EQ(p.compress(b, 13, nullptr), 0u);
    EXPECT_EQ(basicFix(43205).compress(b, 5, &p), 5u);
    EXPECT_EQ(basicFix(43205).compress(b, 4, &p), 0u);
    // No room for a delta: the full form is tried, and needs 14.
    EXPECT_EQ(basicFix(43230).compress(b, 13, &p), 0u);
}

// An engineering fix adds four values to a basic fix. Its full form is the 14-byte basic full form
// followed by a 5-byte extension; its delta form is a 5-byte basic delta followed by a 3-byte
// extension delta.
TEST(loggerEngineeringFix, FullAndDeltaForms) {
    const loggerEngineeringFix first = engineeringFix(basicFix(), -37, 95, 102, 271);
    const Bytes f = compressed(first, nullptr);
    ASSERT_EQ(f.size(), 19u);
    // Only the extension bytes are compared; the first 14 are the basic full form of basicFix()
    // checked above.
    EXPECT_EQ(Bytes(f.begin() + 14, f.end()), (Bytes{0xBE, 0x98, 0x79, 0xB8, 0x7D}));

    const loggerEngineeringFix second = engineeringFix(basicFix(43205), -38, 110, 70, 302);
    const Bytes d = compressed(second, &first);
    ASSERT_EQ(d.size(), 8u);
    EXPECT_EQ(Bytes(d.begin() + 5, d.end()), (Bytes{0x1F, 0xF8, 0xFD}));
    loggerEngineeringFix back;
    // The 8 bytes decode against the full first fix, basic and extension parts together.
    EXPECT_EQ(back.decompress(d.data(), d.size(), &first), 8u);
    EXPECT_TRUE(back.sameAs(second));
}

// From p's values 0, 100, 100, 100 the cases bound the extension deltas. The second value may move
// -16..+15 (84 and 115 fit, 83 and 116 do not), and the third and fourth -32..+31 (131 and 68 fit
// together, 132 and 67 do not). The first value fits at -32 but not at +32. One value out of range
// makes the whole extension 5 bytes.
TEST(loggerEngineeringFix, DeltaOnlyWithinItsRanges) {
    const loggerEngineeringFix p = engineeringFix(basicFix(), 0, 100, 100, 100);
    const struct {
        std::int16_t gH, tas, speed, track;
        std::size_t bytes;
    } cases[] = {
        {0, 115, 100, 100, 3}, {0, 116, 100, 100, 5},   {0, 84, 100, 100, 3},
        {0, 83, 100, 100, 5},  {0, 100, 131, 68, 3},    {0, 100, 132, 100, 5},
        {0, 100, 100, 67, 5},  {-32, 100, 100, 100, 3}, {32, 100, 100, 100, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.gH << " " << c.tas << " " << c.speed << " " << c.track);
        const loggerEngineeringFix e =
            engineeringFix(basicFix(43205), c.gH, c.tas, c.speed, c.track);
        // The basic part is 1 s later and otherwise equal, so it is always the 5-byte delta and
        // only the extension size varies.
        const Bytes b = compressed(e, &p);
        EXPECT_EQ(b.size(), 5 + c.bytes);
        loggerEngineeringFix back;
        back.decompress(b.data(), b.size(), &p);
        EXPECT_TRUE(back.sameAs(e));
    }
}

// The compass log of the design's example: 4 s later, 100 north.
TEST(loggerCompassEngineeringFix, SecondFixIsBasicDeltaEngineeringDeltaAndCompass) {
    // The compass part adds 4 bytes in both forms: 14 + 5 + 4 for the full first fix, and 5 + 3 +
    // 4 for the second, whose basic and engineering changes fit their deltas.
    const loggerCompassEngineeringFix first = compassFix(engineeringFix(basicFix()));
    const loggerCompassEngineeringFix second =
        compassFix(engineeringFix(basicFix(43208, 3012500), 102, 97, 101, 268), -5, 4, -20);
    EXPECT_EQ(compressed(first, nullptr).size(), 14u + 5u + 4u);
    const Bytes b = compressed(second, &first);
    ASSERT_EQ(b.size(), 5u + 3u + 4u);
    EXPECT_EQ(Bytes(b.end() - 4, b.end()), (Bytes{0xFB, 0xFF, 0x04, 0xEC}));
    loggerCompassEngineeringFix back;
    EXPECT_EQ(back.decompress(b.data(), b.size(), &first), 12u);
    EXPECT_TRUE(back.sameAs(second));
    // One byte short of the 12 makes the whole fix unreadable, not just its compass part.
    EXPECT_EQ(back.decompress(b.data(), 11, &first), 0u);
}

// A basic B record is 35 characters: the time as HHMMSS, latitude as degrees and thousandths of
// minutes with N or S, longitude likewise with E or W, A or V for the valid flag, then pressure
// and GNSS altitude in five columns each.
TEST(loggerFixRecords, BRecordsOfEachType) {
    std::string text;
    basicFix().formatBRecord(text);
    EXPECT_EQ(text, "B1200045012400N01048600EA0052300561");
    // 90061 s gives 250101: hours run past 24 rather than wrap. Negative coordinates give S and W,
    // a false flag gives V, and negative altitudes get a minus sign and four digits.
    basicFix(90061, -3012400, -648600, -12, -499, false).formatBRecord(text);
    EXPECT_EQ(text, "B2501015012400S01048600WV-0012-0499");
    // The engineering extension adds 13 columns (4 for the first value with its sign, then 3
    // each), and the compass extension 9 more, 57 in all.
    const loggerEngineeringFix e = engineeringFix(basicFix(), -37, 95, 102, 7);
    e.formatBRecord(text);
    EXPECT_EQ(text, "B1200045012400N01048600EA0052300561-037095102007");
    compassFix(e, 5, -3, 12).formatBRecord(text);
    EXPECT_EQ(text, "B1200045012400N01048600EA0052300561-037095102007005-03+12");
    EXPECT_EQ(text.size(), 57u);
}

// Values beyond a column's width are held at its edge: the record keeps its length.
TEST(loggerFixRecords, OutOfRangeValuesKeepTheRecordLength) {
    // Every field is held at what its columns can show. The time becomes 995959, track 1000
    // becomes 999, -300 in three signed columns becomes -99, and -32768 in five becomes -9999,
    // while 32767 and 511 fit and stay as they are.
    const loggerCompassEngineeringFix wild =
        compassFix(engineeringFix(basicFix(2000000000, -2147483647 - 1, 2147483647, -32768, 32767),
                                  -1024, -300, 511, 1000),
                   -32768, -128, 127);
    std::string text;
    wild.formatBRecord(text);
    EXPECT_EQ(text, "B9959599959999S99959999EA-999932767-999-99511999-99-99+99");
}

TEST(loggerFixRecords, IRecordsAndColumns) {
    std::string text;
    EXPECT_FALSE(loggerBasicFix().formatIRecord(text));
    EXPECT_TRUE(loggerEngineeringFix().formatIRecord(text));
    EXPECT_EQ(text, kEngineeringIRecord);
    EXPECT_EQ(text, "I043639GGH4042TAS4345GSP4648TRT");
    EXPECT_TRUE(loggerCompassEngineeringFix().formatIRecord(text));
    EXPECT_EQ(text, "I073639GGH4042TAS4345GSP4648TRT4951CMT5254CMP5557CMR");
    // Through base-class pointers each type reports its type number 0, 1 or 2, the first column
    // free after its B record, and its extension count. Each B record is one shorter than that
    // column, since columns count from 1.
    const loggerBasicFix* kinds[] = {new loggerBasicFix, new loggerEngineeringFix,
                                     new loggerCompassEngineeringFix};
    const int columns[] = {36, 49, 58}, extensions[] = {0, 4, 7};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(kinds[i]->loggerFixType(), i);
        EXPECT_EQ(kinds[i]->nextColumn(), columns[i]);
        EXPECT_EQ(kinds[i]->extensionCount(), extensions[i]);
        kinds[i]->formatBRecord(text);
        EXPECT_EQ(text.size() + 1, std::size_t(columns[i]));
        delete kinds[i];
    }
}

// copyFrom accepts only a fix of exactly the same class and returns false otherwise, leaving the
// target as it was. A compass fix built from this very source is refused too.
TEST(loggerFixRecords, CopyOnlyBetweenFixesOfOneClass) {
    loggerEngineeringFix e;
    const loggerEngineeringFix source = engineeringFix(basicFix(), 1, 2, 3, 4);
    EXPECT_TRUE(e.copyFrom(source));
    EXPECT_TRUE(e.sameAs(source));
    EXPECT_FALSE(e.copyFrom(basicFix(7)));
    EXPECT_FALSE(e.copyFrom(compassFix(source)));
    EXPECT_TRUE(e.sameAs(source));
    // sameAs also compares class, so equal basic parts are not enough.
    EXPECT_FALSE(basicFix().sameAs(engineeringFix(basicFix())));
}

// eventCode gives a three-letter code for each type shown, and NUL for types 20 and 255.
// eventTypeOfCode maps back, giving 0 for a code it does not know.
TEST(loggerEvents, CodesAndUnknownTypes) {
    EXPECT_STREQ(eventCode(0), "NUL");
    EXPECT_STREQ(eventCode(1), "ATS");
    EXPECT_STREQ(eventCode(14), "PEV");
    EXPECT_STREQ(eventCode(19), "TPL");
    EXPECT_STREQ(eventCode(20), "NUL");
    EXPECT_STREQ(eventCode(255), "NUL");
    EXPECT_EQ(eventTypeOfCode("PEV"), 14);
    EXPECT_EQ(eventTypeOfCode("TPL"), 19);
    EXPECT_EQ(eventTypeOfCode("NUL"), 0);
    EXPECT_EQ(eventTypeOfCode("XYZ"), 0);
}

}  // namespace
