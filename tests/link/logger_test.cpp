// The log buffer: storing fixes and events, reading them back, and the IGC records
// writeIGC emits, line by line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "igcdigest.h"
#include "logFixtures.h"
#include "logger.h"

using namespace logtest;
using Lines = std::vector<std::string>;

namespace {

// The eight header lines writeIGC emits for the flight describeFlight sets up. The A record joins
// the manufacturer, the serial padded to five digits and the model, and datum number 100 is named
// WGS-84.
const Lines kHeaderLines = {
    "AQRV00042RAVO VK-40",      "HFDTE150723",          "HFFXA050",
    "HFPLTPILOT: Anna Smith",   "HFGTYGLIDERTYPE: LS8", "HFCID COMPETITIONID: AS",
    "HFDTM100GPSDATUM: WGS-84", "HFATS101324",
};


// Stores 3000 random fixes of one type, seeded from the type. It checks that the header counters
// track the buffer, that checkStorage finds nothing wrong (it returns an empty string), and that
// every fix reads back exactly.
template <typename Fix>
void roundTrip(std::uint8_t type) {
    OwnedLog owned;
    loggerFilePC& log = owned.log;
    ASSERT_TRUE(log.setFixType(type));
    const std::vector<Fix> fixes = randomFlight<Fix>(3000, type + 1);
    for (const Fix& f : fixes) ASSERT_TRUE(log.addFix(f));
    EXPECT_EQ(log.numberOfFixes(), 3000u);
    EXPECT_EQ(log.header().numberOfFixes, 3000);
    EXPECT_EQ(log.header().fixesLength, log.fixesLength());
    EXPECT_EQ(log.checkStorage(), "");
    expectSameFixes(readFixes<Fix>(log), fixes);
}

TEST(loggerFile, FixesOfEachTypeReadBackExactly) {
    roundTrip<loggerBasicFix>(kBasicFix);
    roundTrip<loggerEngineeringFix>(kEngineeringFix);
    roundTrip<loggerCompassEngineeringFix>(kCompassFix);
}

// A value cut to its stored bits: the fixes after it are deltas from what reads back.
TEST(loggerFile, DeltasFollowTheStoredValueNotTheGivenOne) {
    OwnedLog owned;
    // -600 lies below the 13-bit range, so it is stored as -600 + 8192 = 7592. The next fix, 7600,
    // is a +8 delta from 7592 and takes 5 bytes; measured from -600 it would not fit and would
    // need the full 14.
    ASSERT_TRUE(owned.log.addFix(basicFix(43204, 0, 0, -600)));
    ASSERT_TRUE(owned.log.addFix(basicFix(43205, 0, 0, 7600)));
    const auto back = readFixes<loggerBasicFix>(owned.log);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].Palt_M, 7592);
    EXPECT_EQ(back[1].Palt_M, 7600);
    EXPECT_EQ(owned.log.fixesLength(), 14u + 5u);
}

TEST(loggerFile, RefusesWhatDoesNotFit) {
    // A 41-byte buffer, with fixes stored from the bottom and events from the top. An event costs
    // its text plus 6 bytes, so 41 - 14 - 16 leaves 11. That is too little for a full fix or an
    // 8-character event (14 each), but enough for a 5-byte delta and then an empty 6-byte event.
    OwnedLog owned(41);
    loggerFilePC& log = owned.log;
    EXPECT_FALSE(log.addFix(engineeringFix(basicFix())));  // not the log's type
    ASSERT_TRUE(log.addFix(basicFix()));
    // The fix type can no longer change once a fix is stored.
    EXPECT_FALSE(log.setFixType(kCompassFix));
    ASSERT_TRUE(log.addEvent(43210, 14, "ten chars!"));  // 16 bytes
    EXPECT_EQ(log.remainingBufLen(), 11u);
    EXPECT_FALSE(log.addFix(basicFix(43300)));  // full form: 14 bytes
    EXPECT_FALSE(log.addEvent(43210, 14, "fivefive"));
    ASSERT_TRUE(log.addFix(basicFix(43205)));
    ASSERT_TRUE(log.addEvent(43211, 15, ""));
    EXPECT_EQ(log.remainingBufLen(), 0u);
    EXPECT_EQ(log.numberOfFixes(), 2u);
    EXPECT_EQ(log.numberOfEvents(), 2u);
    EXPECT_EQ(log.checkStorage(), "");
}

// Layout: text, type, time, length byte at the highest address; the first event on top.
TEST(loggerFile, EventsLieFromTheTopDown) {
    // In a 64-byte buffer the first event fills the top 8 bytes: 2 text bytes, the type, the time
    // little-endian and the length 8 last. The 45-character text is cut to 39, so the second event
    // takes 39 + 6 = 45 bytes below it, and events span 53 bytes.
    OwnedLog owned(64);
    loggerFilePC& log = owned.log;
    ASSERT_TRUE(log.addEvent(0x01020304, 14, "ab"));
    ASSERT_TRUE(log.addEvent(43205, 16, std::string(45, 'x')));
    EXPECT_EQ(log.eventsLength(), 8u + 45u);
    const std::uint8_t* top = owned.buffer.get() + 64;
    EXPECT_EQ(std::vector<std::uint8_t>(top - 8, top),
              (std::vector<std::uint8_t>{'a', 'b', 14, 0x04, 0x03, 0x02, 0x01, 8}));
    EXPECT_EQ(top[-9], 45);
    EXPECT_EQ(log.eventStorage(), top - 53);

    // The reader walks down from the top, so events come back in the order they were added. next
    // returns false after the last one, and damaged stays false for good storage.
    loggerEventReader reader(log);
    loggerEvent e;
    ASSERT_TRUE(reader.next(e));
    EXPECT_EQ(e.time, 0x01020304u);
    EXPECT_EQ(e.text, "ab");
    ASSERT_TRUE(reader.next(e));
    EXPECT_EQ(e.type, 16);
    EXPECT_EQ(e.text, std::string(39, 'x'));
    EXPECT_FALSE(reader.next(e));
    EXPECT_FALSE(reader.damaged());
}

// Storage received from outside, with texts and lengths the instrument should not send.
TEST(loggerFile, ForeignEventStorage) {
    OwnedLog owned(128);
    loggerFilePC& log = owned.log;
    // Builds one 51-byte event by hand (45 text bytes, type 99, time 5, length 51) and describes
    // it with setEvents.
    std::uint8_t* top = owned.buffer.get() + 128;
    const std::string text(45, 'y');
    std::memcpy(top - 51, text.data(), 45);
    top[-6] = 99;  // an unknown type reads as 0
    top[-5] = 5, top[-4] = top[-3] = top[-2] = 0;
    top[-1] = 51;
    ASSERT_TRUE(log.setEvents(1, 51));
    loggerEventReader reader(log);
    loggerEvent e;
    ASSERT_TRUE(reader.next(e));
    // The reader takes the over-long event but cuts its text to 39 characters and marks it cut.
    EXPECT_TRUE(e.cut);
    EXPECT_EQ(e.type, 0);
    EXPECT_EQ(e.text.size(), 39u);

    // A length below the 6 bytes an event needs (0, 5), past the 51 bytes of storage (52), or far
    // beyond it (200) makes checkStorage report damage. setEvents refuses a span larger than the
    // 128-byte buffer.
    for (std::uint8_t badLength : {0, 5, 52, 200}) {
        top[-1] = badLength;
        EXPECT_NE(log.checkStorage(), "") << int(badLength);
    }
    EXPECT_FALSE(log.setEvents(1, 129));
}

TEST(loggerFile, DamagedFixStorageIsFound) {
    // The two fixes take 14 + 5 = 19 bytes. Describing only 18 leaves the delta at byte 14 one
    // byte short, and the message names the byte where the unreadable fix starts.
    OwnedLog owned(64);
    loggerFilePC& log = owned.log;
    ASSERT_TRUE(log.addFix(basicFix()));
    ASSERT_TRUE(log.addFix(basicFix(43205)));
    ASSERT_TRUE(log.setFixes(kBasicFix, 2, 18));  // the delta cut short
    EXPECT_EQ(log.checkStorage(), "fix storage damaged at byte 14 of 18");
    owned.buffer[0] |= 1;  // the first fix a delta form
    ASSERT_TRUE(log.setFixes(kBasicFix, 2, 19));
    EXPECT_EQ(log.checkStorage(), "fix storage damaged at byte 0 of 19");
    // setFixes refuses fix type 3 and a length beyond the 64-byte buffer, and writeIGC refuses
    // damaged storage before it opens the sink.
    EXPECT_FALSE(log.setFixes(3, 0, 0));
    EXPECT_FALSE(log.setFixes(kBasicFix, 0, 65));
    LineSink sink;
    EXPECT_FALSE(log.writeIGC(sink));
    EXPECT_FALSE(sink.opened);
}

// After storage was described from outside, a new fix continues from its last fix.
TEST(loggerFile, AddFixAfterReceivedStorage) {
    // Bytes copied from one log into another and described with setFixes. The next fix is stored
    // as a 5-byte delta from 43205, the last fix found in that storage.
    OwnedLog a, b;
    ASSERT_TRUE(a.log.addFix(basicFix()));
    ASSERT_TRUE(a.log.addFix(basicFix(43205)));
    std::memcpy(b.buffer.get(), a.buffer.get(), a.log.fixesLength());
    ASSERT_TRUE(b.log.setFixes(kBasicFix, 2, a.log.fixesLength()));
    ASSERT_TRUE(b.log.addFix(basicFix(43206)));
    EXPECT_EQ(b.log.fixesLength(), 14u + 5u + 5u);
    EXPECT_EQ(readFixes<loggerBasicFix>(b.log).back().UTCseconds, 43206);
}

// The G record is G followed by the 16 security code bytes as 32 upper-case hex digits, first byte
// first. The second fix shows V for the false flag and -0003 for -3 m.
TEST(writeIGC, BasicLogWithoutEvents) {
    OwnedLog owned;
    loggerFilePC& log = owned.log;
    describeFlight(log);
    log.header().securityCode[0] = 0xC3;
    log.header().securityCode[15] = 0x1B;
    ASSERT_TRUE(log.addFix(basicFix()));
    ASSERT_TRUE(log.addFix(basicFix(43208, 3012500, 648597, -3, 433, false)));
    LineSink sink;
    ASSERT_TRUE(log.writeIGC(sink));
    Lines want = kHeaderLines;
    want.push_back("B1200045012400N01048600EA0052300561");
    want.push_back("B1200085012500N01048597EV-000300433");
    want.push_back("GC300000000000000000000000000001B");
    EXPECT_EQ(sink.lines, want);
    EXPECT_EQ(sink.endAt, 10u);
    EXPECT_TRUE(sink.closed);
}

// With no fixes, only the header comes out. A datum number other than 100 is shown with its number
// and a question mark.
TEST(writeIGC, EmptyLogAndUnsignedLog) {
    OwnedLog owned;
    describeFlight(owned.log);
    owned.log.header().datum = 7;
    LineSink sink;
    ASSERT_TRUE(owned.log.writeIGC(sink));
    Lines want = kHeaderLines;
    want[6] = "HFDTM007GPSDATUM: ?";
    EXPECT_EQ(sink.lines, want);
}

TEST(writeIGC, IRecordsOfExtendedLogs) {
    for (std::uint8_t type : {kEngineeringFix, kCompassFix}) {
        OwnedLog owned;
        describeFlight(owned.log);
        ASSERT_TRUE(owned.log.setFixType(type));
        const loggerEngineeringFix e = engineeringFix(basicFix(), 5, 80, 90, 180);
        ASSERT_TRUE(type == kCompassFix ? owned.log.addFix(compassFix(e, 175, 2, -1))
                                        : owned.log.addFix(e));
        LineSink sink;
        ASSERT_TRUE(owned.log.writeIGC(sink));
        ASSERT_EQ(sink.lines.size(), 10u);
        if (type == kCompassFix) {
            EXPECT_EQ(sink.lines[8], "I073639GGH4042TAS4345GSP4648TRT4951CMT5254CMP5557CMR");
            EXPECT_EQ(sink.lines[9], "B1200045012400N01048600EA0052300561+005080090180175+02-01");
        } else {
            EXPECT_EQ(sink.lines[8], "I043639GGH4042TAS4345GSP4648TRT");
            EXPECT_EQ(sink.lines[9], "B1200045012400N01048600EA0052300561+005080090180");
        }
    }
}

// An event goes between the fixes around it; one older than the last fix written goes
// after the last B record; type 0 is never written.
TEST(writeIGC, EventPlacement) {
    // The pilot event at 43205 falls between the fixes at 43204 and 43208, and the one at 43212
    // goes before the fix of that same second. The late event at 43206 is older than 43208, the
    // last fix written by then, and the 400000 s time is held at 995959. Types 16, 14, 15, 9 and 6
    // appear as STA, PEV, PHO, FLG and EOF.
    OwnedLog owned;
    loggerFilePC& log = owned.log;
    describeFlight(log);
    ASSERT_TRUE(log.addFix(basicFix(43204)));
    ASSERT_TRUE(log.addFix(basicFix(43208)));
    ASSERT_TRUE(log.addFix(basicFix(43212)));
    ASSERT_TRUE(log.addEvent(43200, 16, "before the first fix"));
    ASSERT_TRUE(log.addEvent(43205, 14, "pilot event"));
    ASSERT_TRUE(log.addEvent(43205, 0, "no event"));
    ASSERT_TRUE(log.addEvent(43212, 15, ""));
    ASSERT_TRUE(log.addEvent(43206, 9, "late"));
    ASSERT_TRUE(log.addEvent(400000, 6, "far beyond"));
    LineSink sink;
    ASSERT_TRUE(log.writeIGC(sink));
    const Lines records(sink.lines.begin() + 8, sink.lines.end());
    EXPECT_EQ(records, (Lines{
                           "E120000STAbefore the first fix",
                           "B1200045012400N01048600EA0052300561",
                           "E120005PEVpilot event",
                           "B1200085012400N01048600EA0052300561",
                           "E120012PHO",
                           "B1200125012400N01048600EA0052300561",
                           "E120006FLGlate",
                           "E995959EOFfar beyond",
                       }));
}

// 500 fixes one second apart; the callback runs twice over the whole write.
TEST(writeIGC, SinkFailuresAndCallback) {
    OwnedLog owned;
    describeFlight(owned.log);
    for (int i = 0; i < 500; ++i) ASSERT_TRUE(owned.log.addFix(basicFix(43204 + i)));
    int calls = 0;
    LineSink sink;
    ASSERT_TRUE(owned.log.writeIGC(sink, [&] { ++calls; }));
    EXPECT_EQ(calls, 2);  // every 201 records

    // A sink refusing its ninth line stops writeIGC with the eight header lines kept and no close.
    // A sink that fails to open gets no line at all.
    LineSink refusing;
    refusing.refuseAt = 9;
    EXPECT_FALSE(owned.log.writeIGC(refusing));
    EXPECT_EQ(refusing.lines.size(), 8u);
    EXPECT_FALSE(refusing.closed);
    LineSink closedShop;
    closedShop.openResult = false;
    EXPECT_FALSE(owned.log.writeIGC(closedShop));
    EXPECT_TRUE(closedShop.lines.empty());
}

// What the digest sink computes from writeIGC is what a reader of the file recomputes.
TEST(writeIGC, DigestOverTheEmittedLines) {
    // The same digest is taken two ways: with the digest object as writeIGC's sink, and with a
    // second one fed the captured lines through open, writeLine and close.
    OwnedLog owned;
    describeFlight(owned.log);
    ASSERT_TRUE(owned.log.addFix(basicFix()));
    IGC_MD5_digest digest;
    ASSERT_TRUE(owned.log.writeIGC(digest));
    LineSink sink;
    ASSERT_TRUE(owned.log.writeIGC(sink));
    IGC_MD5_digest again;
    again.open();
    for (const std::string& l : sink.lines) again.writeLine(l.c_str());
    again.close();
    EXPECT_EQ(digest.digest(), again.digest());
}

// CR and LF in a header text or an event text are written as '?', so the text cannot start a line
// of its own, such as the B0000 inside the pilot name.
TEST(writeIGC, HeaderTextsCannotSplitALine) {
    OwnedLog owned;
    describeFlight(owned.log);
    setHeaderText(owned.log.header().pilot, "Eve\r\nB0000");
    ASSERT_TRUE(owned.log.addEvent(43200, 14, "a\nb"));
    LineSink sink;
    ASSERT_TRUE(owned.log.writeIGC(sink));
    EXPECT_EQ(sink.lines[3], "HFPLTPILOT: Eve??B0000");
    EXPECT_EQ(sink.lines.back(), "E120000PEVa?b");
}

// The name is one base-36 character each for the last year digit, the month and the day (day 15 is
// F, month 12 is C, day 31 is V). Then come Q, the serial as at least three digits, and the flight
// number in base 36, with 36 written as an underscore and an impossible month or day also as an
// underscore.
TEST(igcFileName, DateSerialAndFlightNumber) {
    OwnedLog owned;
    describeFlight(owned.log);
    EXPECT_EQ(owned.log.igcFileName(1), "37FQ0421.IGC");
    EXPECT_EQ(owned.log.igcFileName(2), "37FQ0422.IGC");
    EXPECT_EQ(owned.log.igcFileName(10), "37FQ042A.IGC");
    EXPECT_EQ(owned.log.igcFileName(35), "37FQ042Z.IGC");
    EXPECT_EQ(owned.log.igcFileName(36), "37FQ042_.IGC");
    owned.log.header().startDate = 311299;
    owned.log.header().serialNumber = 123456;
    EXPECT_EQ(owned.log.igcFileName(1), "9CVQ1234561.IGC");
    owned.log.header().startDate = 999999;  // no such month or day
    EXPECT_EQ(owned.log.igcFileName(1), "9__Q1234561.IGC");
}

}  // namespace
