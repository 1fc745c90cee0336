// The PC's log buffer: loading binary and IGC files, and the IGC file writer.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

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
    IGC_MD5_digest digest;
    ASSERT_TRUE(log.writeIGC(digest));
    std::copy(digest.digest().begin(), digest.digest().end(), log.header().securityCode);
}

bool writeIGCFile(loggerFilePC& log, const std::string& name) {
    Write_DOS_IGC_File file(name);
    return log.writeIGC(file);
}

template <typename Fix>
void igcRoundTrip(std::uint8_t type) {
    ScratchFolder folder;
    OwnedLog owned;
    loggerFilePC& log = owned.log;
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

std::string binaryLog(loggerFilePC& log) {
    std::string bytes(reinterpret_cast<const char*>(&log.header()), sizeof(loggerFile_header));
    bytes.append(reinterpret_cast<const char*>(log.fixStorage()), log.fixesLength());
    bytes.append(reinterpret_cast<const char*>(log.eventStorage()), log.eventsLength());
    return bytes;
}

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

TEST(loggerFilePCload, BinaryFilesThatCannotBeTaken) {
    ScratchFolder folder;
    OwnedLog owned(4096);
    ASSERT_TRUE(owned.log.addFix(basicFix()));
    ASSERT_TRUE(owned.log.addFix(basicFix(43205)));
    const std::string good = binaryLog(owned.log);
    auto with = [&](int offset, std::initializer_list<std::uint8_t> bytes) {
        std::string b = good;
        for (std::uint8_t v : bytes) b[offset++] = static_cast<char>(v);
        return b;
    };
    const struct {
        const char* what;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"magic", with(0, {0x34, 0x12}),
         "loggerFilePC(x.bin): header.magicNumber 4660 !=  kMagicNumber 9713\n"},
        {"version", with(2, {2, 0}),
         "loggerFilePC(x.bin): header.versionNumber 2 !=  kVersionNumber 1\n"},
        {"fix type", with(4, {3}), "loggerFilePC(x.bin): fix type invalid = 3\n"},
        {"too large", with(9, {0xFF, 0xFF, 0x05, 0x00}),
         "loggerFilePC(x.bin): fix and event storage of 393215 bytes do not fit the buffer of 4096 "
         "bytes\n"},
        {"cut", good.substr(0, good.size() - 1),
         "loggerFilePC(x.bin): the file ends inside the fix and event storage\n"},
        {"short header", good.substr(0, 100),
         "loggerFilePC(x.bin): file too short for a log header\n"},
        {"damaged", with(121, {0x01}),
         "loggerFilePC(x.bin): fix storage damaged at byte 0 of 19\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile("x.bin", c.bytes);
        OwnedLog log(4096);
        std::ostringstream messages;
        EXPECT_FALSE(log.log.load("x.bin", true, messages));
        EXPECT_EQ(messages.str(), c.message);
        EXPECT_EQ(log.log.fixesLength(), 0u);
        EXPECT_EQ(log.log.header().magicNumber, 0);
    }
    OwnedLog log;
    std::ostringstream messages;
    EXPECT_FALSE(log.log.load("missing.bin", true, messages));
    EXPECT_EQ(messages.str(), "loggerFilePC constructor failed to open missing.bin\n");
}

const char* const kHead =
    "AQRV00042RAVO VK-40\r\nHFDTE150723\r\nHFPLTPILOT: Anna Smith\r\nHFATS101324\r\n";

// Files the loader refuses whole, with the reason.
TEST(loggerFilePCload, IgcFilesThatCannotBeTaken) {
    ScratchFolder folder;
    const struct {
        const char* what;
        std::string text;
        std::string message;
    } cases[] = {
        {"E record without code", "E1200\r\n",
         "loggerFile: E record without time and code: E1200 (line 5)\n"},
        {"E record without time", "E12AB05PEVx\r\n",
         "loggerFile: E record without time and code: E12AB05PEVx (line 5)\n"},
        {"low pressure", "HFATS060000\r\n",
         "loggerFile: initial pressure missing or not above 60000: HFATS060000 (line 5)\n"},
        {"no pressure", "HFATSPRESSURE:\r\n",
         "loggerFile: initial pressure missing or not above 60000: HFATSPRESSURE: (line 5)\n"},
        {"short G", "GC3579E7ADE225D7570B425D61D38D0\r\n",
         "loggerFile: G record is not 32 hexadecimal digits: GC3579E7ADE225D7570B425D61D38D0 (line "
         "5)\n"},
        {"G not hex", "GC3579E7ADE225D7570B425D61D38D0XY\r\n",
         "loggerFile: G record is not 32 hexadecimal digits: GC3579E7ADE225D7570B425D61D38D0XY "
         "(line 5)\n"},
        {"long line", "L" + std::string(99, 'x') + "\r\n",
         "loggerFile: line 5 is longer than 99 characters\n"},
        {"I after B", "B1200045012400N01048600EA0052300561\r\nI043639ggH4042TAS4345GSP4648TRT\r\n",
         "loggerFile: I record after the first fix: I043639ggH4042TAS4345GSP4648TRT (line 6)\n"},
        {"full", "E120000PEV" + std::string(39, 'e') + "\r\n",
         "loggerFile: the log does not fit the buffer of 40 bytes (line 5)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile("x.IGC", kHead + c.text);
        OwnedLog log(40);
        std::ostringstream messages;
        EXPECT_FALSE(log.log.load("x.IGC", false, messages));
        EXPECT_EQ(messages.str(), c.message);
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
        fs::remove("again.IGC");
        ASSERT_TRUE(writeIGCFile(again.log, "again.IGC"));
        EXPECT_NO_THROW(validateIGCFile("again.IGC"));
        std::string expected = readFile("instrument.IGC");
        expected.replace(expected.find("ggH"), 3, "GGH");
        EXPECT_EQ(readFile("again.IGC"), expected);
    }
}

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
        Write_DOS_IGC_File f("B.IGC");
        ASSERT_TRUE(f.open());
        ASSERT_TRUE(f.writeLine("B"));
    }
    EXPECT_FALSE(fs::exists("B.IGC"));
    EXPECT_FALSE(fs::exists("B.IGC.part"));

    Write_DOS_IGC_File nowhere("no_such_folder/C.IGC");
    EXPECT_FALSE(nowhere.open());
    EXPECT_NE(nowhere.error().find("cannot create no_such_folder/C.IGC.part"), std::string::npos);
    EXPECT_FALSE(nowhere.writeLine("x"));
    EXPECT_FALSE(nowhere.close());
}

}  // namespace
