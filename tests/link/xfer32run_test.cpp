#include "xfer32run.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>

#include "files.h"
#include "hostlinkWorld.h"
#include "linkPeer.h"
#include "loggerpc.h"
#include "memoryLine.h"
#include "ndbParse.h"
#include "scratchDir.h"
#include "serial.h"
#include "simFlightLog.h"
#include "testNdb.h"
#include "vali.h"
#include "xfer32Fixture.h"
#include "xfer32World.h"

using namespace linktest;

namespace {

// The documented usage text first, as it stands, then the options it leaves out.
const std::string kHelp =
    std::string(
        "XFER32: Accepts optional command-line arguments as follows:\n"
        "   -?    display this help text.\n"
        "   -1    use serial port COM1 (default is auto-detect COM port)\n"
        "   -n    use serial port COMn...\n"
        "   -dE   change to drive E (for NDB and IGC files).\n"
        "For example, to use COM2, type:\n"
        "    XFER32 -2\n"
        "More options:\n"
        "   -1 .. -8    use COM1 .. COM8 instead of searching them all for the VK40\n"
        "   -p<device>  use this serial device, for example -p") +
    platform::serialDeviceExample() +
    "\n"
    "   -iFILE      load this IGC file as the flight log the PC holds, and show its header\n"
    "   -bFILE      the same for a binary log file\n"
    "   -z          debug output: the NDB files found, what other ports answered,\n"
    "               the VK40's diagnostic texts\n"
    "   -h, --help  display this help text and exit\n";
const std::string kUsage = kHelp + "Press any key to exit...\n";

TEST_F(Xfer32Test, CommandLinesThatEndInTheUsageText) {
    struct Case {
        std::vector<std::string> args;
        std::string before;  // between the banner and the usage text
    };
    const std::string stop = kStopHint;
    for (const Case& c : {
             Case{{"-?"}, ""},
             Case{{"?"}, ""},
             Case{{"/?"}, ""},
             Case{{"-9"}, stop + "XFER32: Unknown Option:  -9  -------\n"},
             Case{{"-2", "-x"}, stop + "XFER32: Unknown Option:  -x  -------\n"},
             Case{{"FOO"}, stop + "XFER32: Unknown Command Argument:  FOO  -------\n"},
             Case{{"-d"}, stop + "XFER32: Bad drive letter:    -------\n"},
             Case{{"-1", "-?"}, stop},
         }) {
        SCOPED_TRACE(c.args[0]);
        out.str("");
        EXPECT_EQ(run(c.args), 0);
        EXPECT_EQ(out.str(), kBanner + c.before + kUsage);
    }
    EXPECT_EQ(console.waitsForKey, 8u);
    EXPECT_TRUE(ports->opened.empty());
}

// --help and -h anywhere: the whole usage text on standard output and nothing else done,
// not even a wait for a key.
TEST_F(Xfer32Test, HelpOptionsPrintTheUsageAndDoNothingElse) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"},
                                                 {"-h"},
                                                 {"-H"},
                                                 {"-1", "--help"},
                                                 {"FOO", "-h"},
                                                 {"-iNOSUCH.IGC", "-h"}}) {
        SCOPED_TRACE(args[0]);
        out.str("");
        EXPECT_EQ(run(args), 0);
        EXPECT_EQ(out.str(), kBanner + kHelp);
    }
    EXPECT_EQ(console.waitsForKey, 0u);
    EXPECT_TRUE(ports->opened.empty());
    EXPECT_EQ(err.str(), "");
}

TEST_F(Xfer32Test, NamedPortAndDriveAreTakenInAnyCase) {
    EXPECT_EQ(run({"-3", "-dC"}), -1);
    EXPECT_EQ(out.str(), std::string(kBanner) + kStopHint +
                             "XFER32: 0 NDB files found in current directory\n"
                             "Fatal error: Can't open COM port specified\n"
                             "Press any key to exit...\n");
    EXPECT_EQ(ports->opened, std::vector<std::int32_t>{2});
    out.str("");
    ports->opened.clear();
    EXPECT_EQ(run({"-D", "E", "-8"}), 0) << "a drive letter is part of its argument";
    EXPECT_TRUE(ports->opened.empty());
}

TEST_F(Xfer32Test, NoPortAtAll) {
    EXPECT_EQ(run({}), -1);
    std::string search;
    for (int p = 1; p <= 8; ++p)
        search += "Searching COM" + std::to_string(p) + ": cannot be opened\n";
    EXPECT_EQ(out.str(), std::string(kBanner) + kStopHint +
                             "XFER32: 0 NDB files found in current directory\n"
                             "=== Link State: Searching ===\n" +
                             kWarnings + search +
                             "Fatal error: No available COM ports located in this computer\n"
                             "Press any key to exit...\n");
    EXPECT_EQ(ports->opened.size(), 16u) << "each of COM1..COM8 at both rates";
}

// A log file that cannot be loaded is one line that names it and says why, then the
// documented "Load Error"; the program ends there with exit code 2, before any port.
TEST_F(Xfer32Test, ALogFileThatCannotBeLoaded) {
    std::filesystem::create_directory(dir / "folder.igc");
    std::ofstream(dir / "empty.igc").flush();
    testndb::writeNdb(dir / "AREA.NDB", 3, 0);
    std::ofstream(dir / "flight.igc") << "AQRV00042RAVO VK-40\r\n" << std::string(200, 'B');
    const std::string nameMissing = platform::unreadableReason("NOSUCH.IGC");
    struct Case {
        std::string arg;
        std::string line;
    };
    for (const Case& c : {
             Case{"-iNOSUCH.IGC", "Can't open flight log file NOSUCH.IGC: " + nameMissing},
             Case{"-bNOSUCH.BIN", "Can't open flight log file NOSUCH.BIN: " + nameMissing},
             Case{"-ifolder.igc", "Can't open flight log file folder.igc: " +
                                      platform::unreadableReason("folder.igc")},
             Case{"-iempty.igc", "empty.igc holds no flight log: the file is empty"},
             Case{"-bempty.igc", "empty.igc holds no flight log: the file is empty"},
             Case{"-iAREA.NDB",
                  "AREA.NDB holds no flight log: it is not an IGC file (it starts with no A "
                  "record)"},
             Case{"-bflight.igc",
                  "flight.igc holds no flight log: it is not a binary log file (magic number "
                  "20801, not 9713)"},
         }) {
        SCOPED_TRACE(c.arg);
        out.str("");
        EXPECT_EQ(run({c.arg}), 2);
        EXPECT_EQ(out.str(), std::string(kBanner) + kStopHint +
                                 "XFER32: 1 NDB files found in current directory\n"
                                 "XFER32: " +
                                 c.line + "\nLoad Error\n");
    }
    EXPECT_EQ(err.str(), "");
    EXPECT_TRUE(ports->opened.empty());
    EXPECT_EQ(console.waitsForKey, 0u);
}

TEST_F(Xfer32Test, DebugListsTheFiles) {
    testndb::writeNdb(dir / "ALPS.NDB", 3, 0);
    testndb::writeNdb(dir / "SWITZERLAND2020NDB.TXT", 3, 0);
    run({"-Z", "-1"});
    EXPECT_NE(out.str().find("XFER32: 2 NDB files found in current directory\n"
                             "file: PC:ALPS.NDB, NAV:ALPS\n"
                             "file: PC:SWITZERLAND2020NDB.TXT, NAV:SWITZERLAND\n"),
              std::string::npos)
        << out.str();
}

TEST_F(Xfer32Test, EscWhileSearchingEndsAtOnce) {
    world(5, {}, true);
    console.press(1000, {27});
    EXPECT_EQ(run({}), 0);
    EXPECT_EQ(console.waitsForKey, 0u);
    // The search says what it tries from the start; the key ends it after that port.
    const std::string text = out.str();
    EXPECT_EQ(text.substr(text.find("=== Link State")),
              "=== Link State: Searching ===\n" + std::string(kWarnings) +
                  "Searching COM1 at 4800 bit/s: no answer\n"
                  "Searching COM1 at 19200 bit/s: no answer\n");
    EXPECT_LT(clock.elapsedMs(), 5000u) << "the search of one port at most";
}

// The instrument's line hangs up in the middle of its database: said once, nothing of the
// database saved, the port tried again about once a second (not in a busy loop), and Esc
// ends the wait with exit code 3.
TEST_F(Xfer32Test, ALineThatHangsUpIsSaidOnceAndWaitedForUntilEsc) {
    testndb::writeNdb(dir / "inst.txt", 400, 1500);
    LinkPeer::Options o;
    o.nmeaRate = 19200;
    o.sendNdb = dir / "inst.txt";
    world(2, o, true);
    line.setRate(19200);
    ports->hangUpWhen = [this] {
        return out.str().find("Database Transfer %") != std::string::npos;
    };
    console.pressEscWhen(
        [this] { return ports->gone && clock.elapsedMs() > ports->goneAtMs + 10000; });
    EXPECT_EQ(run({"-3"}), 3);
    const std::string text = out.str();
    EXPECT_EQ(countOf(text, "XFER32: Lost the connection to the VK40 on COM3: the line hung up.\n"),
              1)
        << text;
    EXPECT_NE(text.find("XFER32: The database transfer was cut off; nothing of it was saved.\n"),
              std::string::npos);
    EXPECT_NE(
        text.find("XFER32: The connection to the VK40 was lost; nothing more was transferred.\n"),
        std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "Update01.NDB"));
    // Ten seconds of waiting: about ten tries to open the port.
    const std::size_t tries = ports->opened.size() - ports->opensBeforeGone;
    EXPECT_GE(tries, 8u);
    EXPECT_LE(tries, 13u);
}

// Upload, download and the instrument's stop through the program, with bytes changed both
// ways on a line at 19200 bit/s: the files arrive byte for byte. (One byte in a hundred
// changed: NoisyLineTest below.)
TEST_F(Xfer32Test, UploadAndDownloadOnANoisyLine) {
    testndb::writeNdb(dir / "AREA.NDB", 120, 4000);
    testndb::writeNdb(dir / "inst.txt", 40, 1500);
    LinkPeer::Options o;
    o.nmeaRate = 19200;
    o.requestFile = 0;
    o.sendNdb = dir / "inst.txt";
    o.stopLink = true;
    world(2, o, true);
    line.setRate(19200);
    for (auto d : {memline::kAtoB, memline::kBtoA}) line.faults(d).corruptRate = 0.001;
    EXPECT_EQ(run({}), 0);
    const std::string text = out.str();
    EXPECT_NE(text.find("Found VK40 connected to COM3.\n=== Link State: Trying to Connect ===\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("VK40 PClink is active on COM3.\n=== Link State: Link is Active ===\n"),
              std::string::npos);
    EXPECT_NE(text.find("VK40 Version 2.47\nVK40 serial #1234 (sensor-module serial #5678)\n"
                        "Language selected = English\n"),
              std::string::npos);
    EXPECT_EQ(countOf(text, "Database Transfer completed: code=2, text=(none)\n"), 2) << text;
    EXPECT_EQ(text.substr(text.size() - 41), "=== Link State: Link is Disconnected ===\n");
    EXPECT_GT(line.counters(memline::kAtoB).corrupted + line.counters(memline::kBtoA).corrupted,
              40u);
    EXPECT_TRUE(peer->database().image() == testndb::parsedImage(dir / "AREA.NDB"));
    const std::vector<std::uint8_t> sent = testndb::parsedImage(dir / "inst.txt");
    const std::vector<std::uint8_t> got = testndb::parsedImage(dir / "Update01.NDB");
    // The update file holds the points; the instrument keeps its map data.
    ASSERT_EQ(got.size(), 100u + 40 * 103);
    EXPECT_EQ(0, std::memcmp(got.data() + 100, sent.data() + 100, 40 * 103));
    // Progress lines only when the percentage moves.
    std::istringstream lines(text);
    std::string last, lineText;
    while (std::getline(lines, lineText)) {
        if (lineText.find("Complete..") != std::string::npos) {
            EXPECT_NE(lineText, last);
        }
        last = lineText;
    }
}

TEST_F(Xfer32Test, SoftwareBefore204GetsTheShortHeader) {
    testndb::writeNdb(dir / "AREA.NDB", 12, 1000);
    LinkPeer::Options o;
    o.minorVersion = 3;
    o.requestFile = 0;
    o.stopLink = true;
    world(0, o);
    EXPECT_EQ(run({"-1"}), 0);
    EXPECT_NE(out.str().find("VK40 Version 2.03\n"), std::string::npos);
    EXPECT_NE(out.str().find("Note: You should upgrade your VK40 software for the moving map !\n"),
              std::string::npos);
    EXPECT_EQ(peer->database().header().pointCount, 12);
    EXPECT_EQ(peer->database().header().mapDataLength, 0u);
}

TEST_F(Xfer32Test, StopKeys) {
    struct Case {
        std::vector<int> keys;
        bool stops;
    };
    for (const Case& c : {Case{{27}, true}, Case{{'S'}, true}, Case{{'s'}, true},
                          Case{{0, 59}, true}, Case{{0xE0, 72}, false}, Case{{'x'}, false},
                          Case{{27, 'O', 'P'}, true}, Case{{27, '[', '1', '5', '~'}, true},
                          Case{{27, '[', 'A'}, false}, Case{{27, '[', '2', '~'}, false}}) {
        ScriptedConsole keys(clock);
        keys.press(0, c.keys);
        const int first = keys.readKey();
        EXPECT_EQ(xfer32StopKey(first, keys), c.stops) << first << " " << c.keys.size();
        EXPECT_FALSE(keys.keyPressed()) << "the whole key is read";
    }
}

// A flight log offered by the instrument becomes an IGC file that passes the check of its
// security record; the instrument then stops the link and the program ends.
TEST_F(Xfer32Test, AFlightLogBecomesASignedIgcFile) {
    platform::ManualClock hostClock;
    FakeInstrument instrument(hostClock, 19200);
    FakeComPorts comPorts(hostClock, &instrument);
    comPorts.slots[0].kind = FakeComPorts::kInstrument;
    SimFlightLog::Options o;
    o.generateFixes = 150;
    SimFlightLog logs(instrument.multiplexer().channel(1), o);
    bool stopped = false;
    int turnsAfter = 0;
    instrument.services = [&] {
        logs.timeSlice(true);
        if (stopped || logs.transfersDone() < 1 || !logs.idle()) return;
        // Its fin once more after the end, as an instrument may send it: nothing more is
        // said of a transfer already reported finished.
        if (turnsAfter++ == 0) {
            const std::uint8_t fin[] = {DataLogTransfer::FIN, 0};
            instrument.multiplexer().channel(1).write(fin, sizeof fin);
        } else if (turnsAfter > 3000) {
            stopped = true;
            instrument.stopLink();
        }
    };
    ScriptedConsole keys(clock);
    Xfer32Env env{comPorts, keys, hostClock, out, err};
    EXPECT_EQ(runXfer32({"-1"}, env), 0);
    const std::string text = out.str();
    const std::string name = logs.log().igcFileName(1);
    const std::string shown = (std::filesystem::path(".") / name).string();
    // The file with its folder, then the report the instrument got, on one line.
    EXPECT_NE(text.find("Receiving a flight log from the VK40\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Saved flight 1 as " + shown +
                        "\n"
                        "Flight Log Transfer Finished: Flight Log is saved as file =" +
                        name + "= on the PC.\n"),
              std::string::npos)
        << text;
    EXPECT_NO_THROW(validateIGCFile(dir / name));
    EXPECT_NE(text.find("Flight Log Transfer %"), std::string::npos);
    EXPECT_EQ(countOf(text, "Flight Log Transfer Finished"), 1) << text;
    EXPECT_EQ(text.find("Complete..", text.find("Flight Log Transfer Finished")), std::string::npos)
        << text;
    EXPECT_EQ(text.substr(text.size() - 41), "=== Link State: Link is Disconnected ===\n");
}

std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The instrument offers its flight log, asks for a file and sends its database, on a line
// at 19200 bit/s with a share of the bytes changed both ways. At one byte in a hundred a
// database message of 517..598 bytes arrives intact once in 200..400 tries, one try every
// 888 ms, and whole stretches pass without a good frame, so the link is restarted again
// and again; the transfers resume across the restarts. Upload, download and flight log
// must still arrive byte for byte, and every completion must be a true one. Esc ends the
// run once the program has reported all three (a stop frame of the instrument may be lost
// on such a line). The clean line shows the log and the upload side by side.
struct NoisyCase {
    double corruptRate;
    std::uint64_t seed;
    std::size_t logFixes = 60;  // 600: a log of six messages, long enough to be restarted
};

// Link restarts between the start of the flight log transfer and its end.
int restartsDuringTheLog(const std::string& text) {
    const auto from = text.find("Flight Log Transfer %");
    const auto to = text.find("Flight Log Transfer Finished");
    if (from == std::string::npos || to == std::string::npos || to < from) return 0;
    return countOf(text.substr(from, to - from), "=== Link State: Trying to Connect ===");
}

class NoisyLineTest : public Xfer32Test, public ::testing::WithParamInterface<NoisyCase> {
  protected:
    NoisyLineTest() : Xfer32Test(GetParam().seed) {}
};

TEST_P(NoisyLineTest, UploadDownloadAndFlightLogArriveByteForByte) {
    testndb::writeNdb(dir / "AREA.NDB", 12, 1000);  // 3 points messages, 2 map messages
    testndb::writeNdb(dir / "inst.txt", 7, 0);
    LinkPeer::Options o;
    o.requestFile = 0;
    o.sendNdb = dir / "inst.txt";
    o.flightLog.generateFixes = GetParam().logFixes;
    world(2, o, true);
    line.setRate(19200);
    const double rate = GetParam().corruptRate;
    for (auto d : {memline::kAtoB, memline::kBtoA}) line.faults(d).corruptRate = rate;
    const std::string completed = "Database Transfer completed: code=";
    // A log broken off by a restart is reported as such, then made again.
    const std::string logFinished = "Flight Log Transfer Finished: Flight Log is saved";
    console.pressEscWhen([&, shown = std::streamoff(0), done = false]() mutable {
        if (out.tellp() != shown) {
            shown = out.tellp();
            const std::string text = out.str();
            done = countOf(text, completed) >= 2 && countOf(text, logFinished) >= 1;
        }
        return done;
    });
    EXPECT_EQ(run({}), 0);
    const std::string text = out.str();
    const std::uint64_t minutes = clock.elapsedMs() / 60000;
    RecordProperty("SimulatedMinutes", static_cast<int>(minutes));
    std::cout << "[ " << rate * 100 << " %, seed " << GetParam().seed << " ] " << minutes
              << " simulated minutes, "
              << countOf(text, "=== Link State: Trying to Connect ===") - 1 << " link restarts, "
              << restartsDuringTheLog(text) << " of them during the flight log\n";
    if (GetParam().logFixes > 60) {
        EXPECT_GT(restartsDuringTheLog(text), 0) << "a log long enough to be interrupted";
    }

    EXPECT_EQ(countOf(text, completed + "2, text=(none)\n"), 2) << text;
    EXPECT_EQ(countOf(text, completed), 2) << text;
    if (rate > 0) {
        EXPECT_GT(line.counters(memline::kAtoB).corrupted, 100u);
        EXPECT_GT(line.counters(memline::kBtoA).corrupted, 100u);
    }
    // Upload: what the instrument holds is the file, byte for byte.
    EXPECT_TRUE(peer->database().image() == testndb::parsedImage(dir / "AREA.NDB"));
    // Download: the points of the instrument's database.
    const std::vector<std::uint8_t> sent = testndb::parsedImage(dir / "inst.txt");
    const std::vector<std::uint8_t> got = testndb::parsedImage(dir / "Update01.NDB");
    ASSERT_EQ(got.size(), 100u + 7 * 103);
    EXPECT_EQ(0, std::memcmp(got.data() + 100, sent.data() + 100, 7 * 103));
    EXPECT_FALSE(std::filesystem::exists(dir / "Update02.NDB"));
    // Flight log: the file the instrument's own log makes, byte for byte, and signed.
    loggerFilePC& offered = peer->flightLog().log();
    const std::string name = offered.igcFileName(1);
    ASSERT_NE(text.find("Flight Log is saved as file =" + name + "= on the PC.\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(countOf(text, logFinished), 1);
    Write_DOS_IGC_File expected(dir / "expected.igc");
    ASSERT_TRUE(offered.writeIGC(expected));
    EXPECT_EQ(fileBytes(dir / name), fileBytes(dir / "expected.igc"));
    EXPECT_NO_THROW(validateIGCFile(dir / name));
}

INSTANTIATE_TEST_SUITE_P(Lines, NoisyLineTest,
                         ::testing::Values(NoisyCase{0, 1}, NoisyCase{0.01, 1}, NoisyCase{0.01, 2},
                                           NoisyCase{0.01, 3}, NoisyCase{0.01, 4},
                                           NoisyCase{0.01, 5}, NoisyCase{0.01, 6},
                                           NoisyCase{0.01, 7}, NoisyCase{0.01, 8},
                                           NoisyCase{0.01, 9, 600}, NoisyCase{0.01, 10, 600}),
                         [](const auto& info) {
                             const NoisyCase& c = info.param;
                             return (c.corruptRate == 0
                                         ? std::string("Clean")
                                         : "OnePercentSeed" + std::to_string(c.seed)) +
                                    (c.logFixes > 60 ? "LongLog" : "");
                         });

TEST(Xfer32LogHeader, NotSet) {
    std::ostringstream out;
    printLogHeader(out, loggerFile_header{});
    EXPECT_EQ(out.str(), "loggerFile_header: not set\n");
}

}  // namespace
