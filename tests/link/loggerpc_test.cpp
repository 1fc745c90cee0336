// The PC's log buffer: loading binary and IGC files, and the IGC file writer.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "files.h"
#include "igcdigest.h"
#include "logFixtures.h"
#include "loggerpc.h"
#include "md5hash.h"
#include "vali.h"

using namespace logtest;
namespace fs = std::filesystem;

namespace {

// Signs the log as the instrument does: the digest over the lines writeIGC emits.
void sign(loggerFilePC& log) {
    // The digest object takes writeIGC's lines as a sink. Its 16 bytes then become the header's
    // security code, which the next writeIGC emits as the G record.
    IGC_MD5_digest digest;
    ASSERT_TRUE(log.writeIGC(digest));
    std::copy(digest.digest().begin(), digest.digest().end(), log.header().securityCode);
}

// The line a load that fails gives; "" when it loads.
std::string loadFailure(loggerFilePC& log, const std::string& path, bool binary,
                        std::ostream& messages) {
    // read throws LogFileError when the file cannot be opened or taken. The message is returned so
    // the case tables can compare it whole.
    try {
        log.read(path, binary, messages);
        return "";
    } catch (const LogFileError& e) {
        return e.what();
    }
}

// The file writer is itself a line sink, so writeIGC writes straight into the file.
bool writeIGCFile(loggerFilePC& log, const std::string& name) {
    Write_DOS_IGC_File file(name);
    return log.writeIGC(file);
}

template <typename Fix>
void igcRoundTrip(std::uint8_t type) {
    // A round trip through a real file: 2000 random fixes and two events, one with a full
    // 39-character text, are signed, written and checked by the IGC validator. The file is then
    // loaded into a fresh log, and fixes, event count, header fields and security code must come
    // back, while writing the loaded log again must give the same bytes.
    ScratchFolder folder;
    OwnedLog owned;
    loggerFilePC& log = owned.log;
    // The initial pressure 98765 set here must come back through the file into the loaded header.
    describeFlight(log, 98765);
    ASSERT_TRUE(log.setFixType(type));
    const std::vector<Fix> fixes = randomFlight<Fix>(2000, 7 + type);
    for (const Fix& f : fixes) ASSERT_TRUE(log.addFix(f));
    ASSERT_TRUE(log.addEvent(fixes[10].UTCseconds, 14, "pilot event"));
    ASSERT_TRUE(log.addEvent(fixes[500].UTCseconds + 1, 10, std::string(39, 'z')));
    sign(log);
    ASSERT_TRUE(writeIGCFile(log, "flight.IGC"));
    EXPECT_NO_THROW(validateIGCFile("flight.IGC"));

    OwnedLog again;
    std::ostringstream messages;
    // load reports problems as lines on messages instead of throwing, so an empty stream means
    // every line was understood.
    ASSERT_TRUE(again.log.load("flight.IGC", false, messages));
    EXPECT_EQ(messages.str(), "");
    EXPECT_EQ(again.log.fixType(), type);
    expectSameFixes(readFixes<Fix>(again.log), fixes);
    EXPECT_EQ(again.log.numberOfEvents(), 2u);
    const loggerFile_header& h = again.log.header();
    EXPECT_EQ(h.magicNumber, 9713);
    EXPECT_EQ(h.serialNumber, 42u);
    EXPECT_EQ(h.startDate, 150723u);
    EXPECT_EQ(headerText(h.manufacturerId), "QRV");
    EXPECT_EQ(headerText(h.modelName), "RAVO VK-40");
    EXPECT_EQ(headerText(h.pilot), "Anna Smith");
    EXPECT_EQ(headerText(h.gliderType), "LS8");
    EXPECT_EQ(headerText(h.competitionID), "AS");
    EXPECT_EQ(h.datum, 100);
    EXPECT_EQ(h.initialPressure, 98765u);
    // The loaded security code comes from the G record and must equal the one signed into the
    // first log.
    EXPECT_TRUE(std::equal(std::begin(h.securityCode), std::end(h.securityCode),
                           log.header().securityCode));
    // The log loaded writes the same file again, byte for byte.
    ASSERT_TRUE(writeIGCFile(again.log, "again.IGC"));
    EXPECT_EQ(readFile("again.IGC"), readFile("flight.IGC"));
}

TEST(loggerFilePCload, IgcFilesOfEachTypeLoadBackExactly) {
    igcRoundTrip<loggerBasicFix>(kBasicFix);
    igcRoundTrip<loggerEngineeringFix>(kEngineeringFix);
    igcRoundTrip<loggerCompassEngineeringFix>(kCompassFix);
}

// The binary log is the header's raw bytes, then the fix storage, then the event storage, each
// exactly as long as the log says.
std::string binaryLog(loggerFilePC& log) {
    std::string bytes(reinterpret_cast<const char*>(&log.header()), sizeof(loggerFile_header));
    bytes.append(reinterpret_cast<const char*>(log.fixStorage()), log.fixesLength());
    bytes.append(reinterpret_cast<const char*>(log.eventStorage()), log.eventsLength());
    return bytes;
}

// After a binary load, the event storage lies at the top of the default buffer. The one event, 5
// text bytes plus 6, sits in its last 11 bytes, where addEvent would have placed it.
TEST(loggerFilePCload, BinaryLogLoadsAsItWasStored) {
    ScratchFolder folder;
    OwnedLog owned;
    describeFlight(owned.log);
    ASSERT_TRUE(owned.log.setFixType(kCompassFix));
    for (const auto& f : randomFlight<loggerCompassEngineeringFix>(300, 3)) owned.log.addFix(f);
    ASSERT_TRUE(owned.log.addEvent(30100, 16, "start"));
    writeFile("log.bin", binaryLog(owned.log));
    OwnedLog again;
    ASSERT_TRUE(again.log.load("log.bin", true));
    EXPECT_EQ(binaryLog(again.log), binaryLog(owned.log));
    EXPECT_EQ(again.log.eventStorage(), again.buffer.get() + loggerFile::kLogBufferSize - 11);
}

// Each case alters a good log of two basic fixes, saved from a 4096-byte buffer, and names the one
// line the load must give.
TEST(loggerFilePCload, BinaryFilesThatCannotBeTaken) {
    ScratchFolder folder;
    OwnedLog owned(4096);
    ASSERT_TRUE(owned.log.addFix(basicFix()));
    ASSERT_TRUE(owned.log.addFix(basicFix(43205)));
    const std::string good = binaryLog(owned.log);
    // Copies the good bytes and overwrites them from offset on, one byte per value.
    auto with = [&](int offset, std::initializer_list<std::uint8_t> bytes) {
        std::string b = good;
        for (std::uint8_t v : bytes) b[offset++] = static_cast<char>(v);
        return b;
    };
    // A file that is no log at all gets the first form; a log this program cannot use gets the
    // second.
    const std::string cannot = "Can't load flight log file x.bin: ";
    const std::string noLog = "x.bin holds no flight log: ";
    // Worked numbers for the cases: the IGC file's first two characters, A and Q, read
    // little-endian as 0x5141 = 20801. Bytes 9..12 are fixesLength, and 0x0005FFFF = 393215 is far
    // beyond 4096. Offset 121 is the first fix byte after the header, so writing 1 there makes fix
    // storage byte 0 a delta form.
    const struct {
        const char* what;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"empty", "", noLog + "the file is empty"},
        {"an IGC file", "AQRV00042RAVO VK-40\r\n" + std::string(200, 'B'),
         noLog + "it is not a binary log file (magic number 20801, not 9713)"},
        {"magic", with(0, {0x34, 0x12}),
         noLog + "it is not a binary log file (magic number 4660, not 9713)"},
        {"short header", good.substr(0, 100), noLog + "the file is too short for a log header"},
        {"version", with(2, {2, 0}),
         cannot + "log format version 2, where this program reads version 1"},
        {"fix type", with(4, {3}), cannot + "fix type 3 unknown"},
        {"too large", with(9, {0xFF, 0xFF, 0x05, 0x00}),
         cannot + "fix and event storage of 393215 bytes do not fit the buffer of 4096 bytes"},
        {"cut", good.substr(0, good.size() - 1),
         cannot + "the file ends inside the fix and event storage"},
        {"damaged", with(121, {0x01}), cannot + "fix storage damaged at byte 0 of 19"},
    };
    // After every failure the log holds nothing of the file (no fix length, a zero magic number),
    // and read writes nothing to messages.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile("x.bin", c.bytes);
        OwnedLog log(4096);
        std::ostringstream messages;
        EXPECT_EQ(loadFailure(log.log, "x.bin", true, messages), c.message);
        EXPECT_EQ(messages.str(), "");
        EXPECT_EQ(log.log.fixesLength(), 0u);
        EXPECT_EQ(log.log.header().magicNumber, 0);
        // The same line where a caller wants no exception.
        EXPECT_FALSE(log.log.load("x.bin", true, messages));
        EXPECT_EQ(messages.str(), c.message + "\n");
    }
}

// What the system says about a file that cannot be opened, whichever kind of log it was
// to be: the file is named as it was given.
TEST(loggerFilePCload, FilesThatCannotBeOpenedAreNamedWithTheReason) {
    // A missing name and a folder both fail to open, for either loader. The reason comes from the
    // platform layer, and the whole line is compared.
    ScratchFolder folder;
    fs::create_directory("folder.igc");
    for (const bool binary : {false, true}) {
        SCOPED_TRACE(binary);
        OwnedLog log;
        std::ostringstream messages;
        EXPECT_EQ(
            loadFailure(log.log, "missing.igc", binary, messages),
            "Can't open flight log file missing.igc: " + platform::unreadableReason("missing.igc"));
        EXPECT_EQ(
            loadFailure(log.log, "folder.igc", binary, messages),
            "Can't open flight log file folder.igc: " + platform::unreadableReason("folder.igc"));
        EXPECT_EQ(messages.str(), "");
    }
    // Opening the folder must yield a real reason, not an empty one.
    EXPECT_NE(platform::unreadableReason("folder.igc"), "");
}

const char* const kHead =
    "AQRV00042RAVO VK-40\r\nHFDTE150723\r\nHFPLTPILOT: Anna Smith\r\nHFATS101324\r\n";

// Files the loader refuses whole, with the reason.
TEST(loggerFilePCload, IgcFilesThatCannotBeTaken) {
    // The buffer is 40 bytes, so a 39-character event, which needs 45, does not fit. The long line
    // is 100 characters against the 99 allowed, and the short G record has 31 hex digits.
    ScratchFolder folder;
    const std::string cannot = "Can't load flight log file x.IGC: ";
    const struct {
        const char* what;
        std::string text;
        std::string message;
    } cases[] = {
        {"E record without code", kHead + std::string("E1200\r\n"),
         cannot + "line 5: E record without time and code: E1200"},
        {"E record without time", kHead + std::string("E12AB05PEVx\r\n"),
         cannot + "line 5: E record without time and code: E12AB05PEVx"},
        {"low pressure", kHead + std::string("HFATS060000\r\n"),
         cannot + "line 5: initial pressure missing or not above 60000: HFATS060000"},
        {"no pressure", kHead + std::string("HFATSPRESSURE:\r\n"),
         cannot + "line 5: initial pressure missing or not above 60000: HFATSPRESSURE:"},
        {"short G", kHead + std::string("GC3579E7ADE225D7570B425D61D38D0\r\n"),
         cannot + "line 5: G record is not 32 hexadecimal digits: GC3579E7ADE225D7570B425D61D38D0"},
        {"G not hex", kHead + std::string("GC3579E7ADE225D7570B425D61D38D0XY\r\n"),
         cannot +
             "line 5: G record is not 32 hexadecimal digits: GC3579E7ADE225D7570B425D61D38D0XY"},
        {"long line", kHead + ("L" + std::string(99, 'x') + "\r\n"),
         cannot + "line 5 is longer than 99 characters"},
        {"I after B",
         kHead + std::string(
                     "B1200045012400N01048600EA0052300561\r\nI043639ggH4042TAS4345GSP4648TRT\r\n"),
         cannot + "line 6: I record after the first fix: I043639ggH4042TAS4345GSP4648TRT"},
        {"full", kHead + ("E120000PEV" + std::string(39, 'e') + "\r\n"),
         cannot + "line 5: the log does not fit the buffer of 40 bytes"},
        // Files that hold no log at all: no line is read as one.
        {"empty", "", "x.IGC holds no flight log: the file is empty"},
        {"empty lines", "\r\n\n", "x.IGC holds no flight log: it has no IGC records"},
        {"an NDB file",
         "V TORVEKNAV4\r\nH \"Area\", Timezone 1:00, Magvar 3.5, Home \"HOME\"\r\n"
         "A 0123456789\r\n",
         "x.IGC holds no flight log: it is not an IGC file (it starts with no A record)"},
        {"an L record first", "LXCS comment\r\n" + std::string(kHead),
         "x.IGC holds no flight log: it is not an IGC file (it starts with no A record)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile("x.IGC", c.text);
        // Each case leaves no fixes, no events and serial 0, and no warning is written, since the
        // file is refused whole.
        OwnedLog log(40);
        std::ostringstream messages;
        EXPECT_EQ(loadFailure(log.log, "x.IGC", false, messages), c.message);
        EXPECT_EQ(messages.str(), "") << "no line is passed over with a warning";
        EXPECT_EQ(log.log.numberOfFixes() + log.log.numberOfEvents(), 0u);
        EXPECT_EQ(log.log.header().serialNumber, 0u);
    }
}

// Files of other recorders load with warnings, as far as they read.
TEST(loggerFilePCload, ForeignFilesLoadWithWarnings) {
    ScratchFolder folder;
    writeFile("foreign.igc",
              "AXCSAAA\n"
              "HFDTEDATE:020824,01\n"
              "HFATSPRESSURE:101100\n"
              "HOSITSITE:Somewhere\n"
              "I013638FXA\n"
              "B1200045012400N01048600EA0052300561012\n"
              "B1200085012500N01048600EA0052300561012\n"
              "B12 bad\n"
              "E120005XYZunknown\n"
              "E120006PEV" +
                  std::string(45, 'p') +
                  "\n"
                  "LXCS comment\n"
                  "\n"
                  "Ksomething\n"
                  "G1234\n");
    OwnedLog owned;
    std::ostringstream messages;
    ASSERT_TRUE(owned.log.load("foreign.igc", false, messages));
    // Each problem gets one warning, in file order. The ignored-extensions warning comes only for
    // the first B record, and the L record and the empty line pass silently.
    EXPECT_EQ(messages.str(),
              "loggerFile: unrecognized 'I' extension record: \n  I013638FXA\n"
              "loggerFile: WARNING: Non-VK40 IGC file!\n"
              "loggerFile: All I extensions to basic fix ignored: "
              "B1200045012400N01048600EA0052300561012\n"
              "loggerFile: unrecognized basic fix: B12 bad\n"
              "loggerFile: unknown event code ignored: E120005XYZunknown\n"
              "loggerFile: event text cut to 39 characters: E120006PEV" +
                  std::string(45, 'p') +
                  "\n"
                  "loggerFile: unrecognized line: Ksomething\n"
                  "loggerFile: Warning, non-VK40 G-record ignored.\n");
    // The A record gives XCS but no serial digits, so the serial is 0, and DATE:020824 gives 20824
    // as a number. Both E records count as events despite their warnings, and the G record leaves
    // no security code.
    EXPECT_EQ(headerText(owned.log.header().manufacturerId), "XCS");
    EXPECT_EQ(owned.log.header().serialNumber, 0u);
    EXPECT_EQ(owned.log.header().startDate, 20824u);
    EXPECT_EQ(owned.log.header().initialPressure, 101100u);
    EXPECT_EQ(owned.log.numberOfFixes(), 2u);
    EXPECT_EQ(owned.log.numberOfEvents(), 2u);
    EXPECT_FALSE(hasSecurityCode(owned.log.header()));
}

// Files written with the lower-case "ggH" code load as the extended logs they are.
TEST(loggerFilePCload, LowerCaseGgHMarksAnEngineeringLogToo) {
    ScratchFolder folder;
    writeFile("old.IGC", std::string(kHead) +
                             "I073639ggH4042TAS4345GSP4648TRT4951CMT5254CMP5557CMR\r\n" +
                             "B1200045012400N01048600EA0052300561+005080090180175+02-01\r\n");
    OwnedLog owned;
    std::ostringstream messages;
    ASSERT_TRUE(owned.log.load("old.IGC", false, messages));
    EXPECT_EQ(messages.str(), "");
    EXPECT_EQ(owned.log.fixType(), kCompassFix);
    const auto fixes = readFixes<loggerCompassEngineeringFix>(owned.log);
    ASSERT_EQ(fixes.size(), 1u);
    EXPECT_EQ(fixes[0].compassRollLeft, -1);

    writeFile("short.IGC", std::string(kHead) + "I\r\n");
    EXPECT_TRUE(owned.log.load("short.IGC", false, messages));
    EXPECT_EQ(owned.log.fixType(), kBasicFix);
}

// A file as the instrument's own writer makes it: "ggH" in the I record, signed over that
// form (every line the writer emits is digested). Loaded and written again it carries
// "GGH" and the same G record, and both files validate.
TEST(loggerFilePCload, InstrumentFileWithggHWritesAgainAndStillValidates) {
    ScratchFolder folder;
    for (const std::uint8_t type : {kEngineeringFix, kCompassFix}) {
        OwnedLog owned;
        describeFlight(owned.log);
        ASSERT_TRUE(owned.log.setFixType(type));
        if (type == kCompassFix) {
            for (const auto& f : randomFlight<loggerCompassEngineeringFix>(50, 5))
                ASSERT_TRUE(owned.log.addFix(f));
        } else {
            for (const auto& f : randomFlight<loggerEngineeringFix>(50, 5))
                ASSERT_TRUE(owned.log.addFix(f));
        }
        LineSink sink;
        ASSERT_TRUE(owned.log.writeIGC(sink));
        ASSERT_EQ(sink.lines[8].substr(7, 3), "GGH");
        sink.lines[8].replace(7, 3, "ggH");
        // The digest input the instrument uses: each line without CR LF, followed by one byte
        // holding its length.
        Md5Hash md5;
        std::string text;
        for (const std::string& line : sink.lines) {
            const std::string input = line + char(line.size());
            md5.update(input.data(), input.size());
            text += line + "\r\n";
        }
        const std::string g = igcSecurityRecord(md5.finish());
        writeFile("instrument.IGC", text + g + "\r\n");
        EXPECT_NO_THROW(validateIGCFile("instrument.IGC"));

        OwnedLog again;
        ASSERT_TRUE(again.log.load("instrument.IGC", false));
        // Write_DOS_IGC_File refuses a name that already exists, and the loop writes again.IGC
        // once per type.
        fs::remove("again.IGC");
        ASSERT_TRUE(writeIGCFile(again.log, "again.IGC"));
        EXPECT_NO_THROW(validateIGCFile("again.IGC"));
        std::string expected = readFile("instrument.IGC");
        // Only the case of the code differs between the two files; the G record is carried over
        // unchanged.
        expected.replace(expected.find("ggH"), 3, "GGH");
        EXPECT_EQ(readFile("again.IGC"), expected);
    }
}

// Writes go to name.part, which close renames to the final name. writeLine adds CR LF, while
// writeBytes adds no line end.
TEST(Write_DOS_IGC_File, LinesEndInCrLfAndTheFileAppearsWhenComplete) {
    ScratchFolder folder;
    {
        Write_DOS_IGC_File f("A.IGC");
        ASSERT_TRUE(f.open());
        ASSERT_TRUE(f.writeLine("HFFXA050"));
        ASSERT_TRUE(f.writeBytes("xy", 2));
        EXPECT_TRUE(fs::exists("A.IGC.part"));
        EXPECT_FALSE(fs::exists("A.IGC"));
        ASSERT_TRUE(f.close());
    }
    EXPECT_EQ(readFile("A.IGC"), "HFFXA050\r\nxy");
    EXPECT_FALSE(fs::exists("A.IGC.part"));

    // An existing file keeps its content; the partial file goes.
    {
        // A second writer for an existing name: close fails with the error text, the old file is
        // left untouched, and the .part file is removed.
        Write_DOS_IGC_File f("A.IGC");
        ASSERT_TRUE(f.open());
        ASSERT_TRUE(f.writeLine("other"));
        EXPECT_FALSE(f.close());
        EXPECT_EQ(f.error(), "A.IGC exists already");
    }
    EXPECT_EQ(readFile("A.IGC"), "HFFXA050\r\nxy");
    EXPECT_FALSE(fs::exists("A.IGC.part"));

    // Not closed: nothing is left behind.
    {
        // Destroying a writer that was never closed removes its .part file and creates nothing.
        Write_DOS_IGC_File f("B.IGC");
        ASSERT_TRUE(f.open());
        ASSERT_TRUE(f.writeLine("B"));
    }
    EXPECT_FALSE(fs::exists("B.IGC"));
    EXPECT_FALSE(fs::exists("B.IGC.part"));

    // A folder that does not exist: open fails with an error naming the .part path, and the later
    // calls fail as well.
    Write_DOS_IGC_File nowhere("no_such_folder/C.IGC");
    EXPECT_FALSE(nowhere.open());
    EXPECT_NE(nowhere.error().find("cannot create no_such_folder/C.IGC.part"), std::string::npos);
    EXPECT_FALSE(nowhere.writeLine("x"));
    EXPECT_FALSE(nowhere.close());
}

}  // namespace
