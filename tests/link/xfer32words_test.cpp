// What the link program says about a session, in words, beside its documented lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "flightGenerator.h"
#include "loggerpc.h"
#include "testNdb.h"
#include "xfer32Fixture.h"

using namespace linktest;

namespace {

// The lines of `text` from the first that starts with `from`, `count` of them.
std::string linesFrom(const std::string& text, const std::string& from, std::size_t count) {
    const auto at = text.find("\n" + from);
    if (at == std::string::npos) return "(no line \"" + from + "\")";
    std::size_t end = at + 1;
    for (std::size_t i = 0; i < count && end != std::string::npos; ++i)
        end = text.find('\n', end) + 1;
    return text.substr(at + 1, end - at - 1);
}

// A whole session told in words, on a line at 19200 bit/s that takes its time: the
// search, the upload and the download named apart, the files saved with their folder,
// the completion codes explained beside the documented lines, and the flight logs both
// ways. The documented lines stay as they were.
TEST_F(Xfer32Test, ASessionSaysWhatHappenedInWords) {
    testndb::writeNdb(dir / "AREA.NDB", 120, 4000);
    testndb::writeNdb(dir / "inst.txt", 40, 1500);
    {
        std::vector<std::uint8_t> buffer(loggerFile::kLogBufferSize);
        loggerFilePC pcLog(buffer.data(), buffer.size());
        generateFlight(pcLog, kBasicFix, 30, 5);
        Write_DOS_IGC_File file(dir / "FLIGHT.IGC");
        ASSERT_TRUE(pcLog.writeIGC(file));
    }
    LinkPeer::Options o;
    o.nmeaRate = 4800;
    o.requestFile = 0;
    o.sendNdb = dir / "inst.txt";
    o.flightLog.generateFixes = 60;
    o.flightLog.requestLog = true;
    o.stopLink = true;
    world(1, o);
    line.setRate(19200);
    for (auto d : {memline::kAtoB, memline::kBtoA}) line.faults(d).delayMs = 5;
    EXPECT_EQ(run({"-iFLIGHT.IGC"}), 0);
    const std::string text = out.str();
    const std::string here = (std::filesystem::path(".") / "").string();
    const std::string igc = peer->flightLog().log().igcFileName(1);

    EXPECT_EQ(linesFrom(text, "=== Link State: Searching", 7),
              "=== Link State: Searching ===\n" + std::string(kWarnings) +
                  "Searching COM1: cannot be opened\n"
                  "Searching COM2 at 4800 bit/s: the VK40 answered\n"
                  "Found VK40 connected to COM2.\n"
                  "=== Link State: Trying to Connect ===\n");
    EXPECT_EQ(countOf(text, "NMEA baud rate"), 1);
    EXPECT_EQ(linesFrom(text, "Sending AREA.NDB", 3),
              "Sending AREA.NDB to the VK40\n"
              "Try to read NDB file AREA.NDB\n"
              "...NDB file read OK\n");
    EXPECT_NE(text.find("Database Transfer completed: code=2, text=(none)\n"
                        "  Code 2: the transfer is complete; the VK40 has AREA.NDB now.\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Receiving the VK40's database\n"), std::string::npos);
    EXPECT_EQ(linesFrom(text, "Saved the database", 3),
              "Saved the database as " + here +
                  "Update01.NDB (40 points; its 1,500 map bytes stay on the VK40)\n"
                  "Database Transfer completed: code=2, text=(none)\n"
                  "  Code 2: the transfer is complete; the VK40's database is saved on the PC.\n");
    EXPECT_NE(text.find("Receiving a flight log from the VK40\n"), std::string::npos);
    EXPECT_EQ(linesFrom(text, "Saved flight", 1), "Saved flight 1 as " + here + igc + "\n");
    EXPECT_NE(text.find("Flight Log Transfer Finished: Flight Log is saved as file =" + igc +
                        "= on the PC.\n"),
              std::string::npos);
    EXPECT_NE(text.find("Sending the flight log of FLIGHT.IGC to the VK40\n"), std::string::npos);
    EXPECT_NE(text.find("Flight Log Transfer Finished: Flight log received by the VK40\n"),
              std::string::npos)
        << text;
    // A transfer's progress is shown while it runs, never again once it has finished.
    std::istringstream lines(text);
    bool logRunning = false;
    for (std::string l; std::getline(lines, l);) {
        if (l.rfind("Receiving a flight log", 0) == 0 || l.rfind("Sending the flight log", 0) == 0)
            logRunning = true;
        if (l.rfind("Flight Log Transfer %", 0) == 0) {
            EXPECT_TRUE(logRunning) << l;
        }
        if (l.rfind("Flight Log Transfer Finished", 0) == 0) logRunning = false;
    }
    EXPECT_EQ(text.substr(text.size() - 41), "=== Link State: Link is Disconnected ===\n");
}

// The instrument asks for a file that cannot be sent: the documented completion line with
// the text it got, and what the code means beside it.
TEST_F(Xfer32Test, AFileThatCannotBeSentIsExplained) {
    std::ofstream(dir / "BAD.NDB") << "V TORVEKNAV4\r\nH \"Bad\", Timezone U, Magvar U, Home U\r\n"
                                      "P \"X\",bad\r\n";
    struct Case {
        int index;
        std::string lines;
    };
    for (const Case& c : {
             Case{0,
                  "Sending BAD.NDB to the VK40\n"
                  "Try to read NDB file BAD.NDB\n"
                  "Database Transfer completed: code=4, text=\n"
                  "NDB file error !\n"
                  "Check with PTCHK !\n"
                  "  Code 4: BAD.NDB could not be read or has errors and was not sent; check it "
                  "with ptchk32.\n"},
             Case{3,
                  "The VK40 asks for file #3, which is not in the list offered\n"
                  "Database Transfer completed: code=4, text=File #3 was asked for, but only 1 "
                  "NDB files were offered\n"
                  "  Code 4: the VK40 asked for a file that was not offered; nothing was sent.\n"},
         }) {
        SCOPED_TRACE(c.index);
        LinkPeer::Options o;
        o.requestFile = c.index;
        o.stopLink = true;
        world(0, o);
        line.setRate(19200);
        out.str("");
        EXPECT_EQ(run({"-1"}), 0);
        EXPECT_NE(out.str().find(c.lines), std::string::npos) << out.str();
    }
}

// The instrument asks for the PC's flight log when none was loaded: it is told so, and
// the screen says how to give it one.
TEST_F(Xfer32Test, AFlightLogAskedForWhenNoneWasLoaded) {
    LinkPeer::Options o;
    o.flightLog.requestLog = true;
    o.stopLink = true;
    world(0, o);
    line.setRate(19200);
    EXPECT_EQ(run({"-1"}), 0);
    EXPECT_NE(out.str().find("The VK40 asks for a flight log, but none was loaded (-i or -b "
                             "loads one)\n"
                             "Flight Log Transfer Finished: No flight log to send !\n"),
              std::string::npos)
        << out.str();
}

// The link goes silent for longer than 20 s and comes back: the NMEA settings were worth
// a word while the instrument was looked for, not again.
TEST_F(Xfer32Test, NmeaWarningsOnlyWhileSearching) {
    world(0, {}, true);
    line.setRate(19200);
    bool cut = false;
    console.pressEscWhen([&] {
        const std::string text = out.str();
        if (!cut && countOf(text, "=== Link State: Link is Active ===") == 1) {
            cut = true;
            line.cut(clock.elapsedMs(), clock.elapsedMs() + 25000);
        }
        return countOf(text, "=== Link State: Link is Active ===") == 2;
    });
    EXPECT_EQ(run({}), 0);
    const std::string text = out.str();
    EXPECT_EQ(countOf(text, "=== Link State: Trying to Connect ==="), 2) << text;
    EXPECT_EQ(countOf(text, kWarnings), 1);
    EXPECT_LT(text.find(kWarnings), text.find("Found VK40"));
}

// The line is lost in the middle of a download: the update file never gets its name,
// and its partial copy goes when the program ends.
TEST_F(Xfer32Test, ACutOffDownloadLeavesNoUpdateFile) {
    testndb::writeNdb(dir / "inst.txt", 900, 0);
    LinkPeer::Options o;
    o.sendNdb = dir / "inst.txt";
    world(0, o);
    line.setRate(19200);
    for (auto d : {memline::kAtoB, memline::kBtoA}) line.faults(d).delayMs = 5;
    std::uint64_t cutAt = 0;
    bool partial = false;
    console.pressEscWhen([&] {
        if (cutAt == 0 && out.str().find("Database Transfer %20 Complete..") != std::string::npos) {
            cutAt = clock.elapsedMs();
            line.cut(cutAt, UINT64_MAX);
            partial = std::filesystem::exists(dir / "Update01.NDB.part") &&
                      !std::filesystem::exists(dir / "Update01.NDB");
        }
        return cutAt != 0 && clock.elapsedMs() > cutAt + 3000;
    });
    // The stop broke the download off: said so, and not a success.
    EXPECT_EQ(run({"-1"}), 3);
    EXPECT_TRUE(partial) << "written under a temporary name while it comes";
    EXPECT_EQ(out.str().find("Saved the database"), std::string::npos);
    EXPECT_NE(out.str().find(
                  "XFER32: Stopped while the VK40's database was coming in: it was not saved.\n"),
              std::string::npos)
        << out.str();
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"inst.txt"});
}

}  // namespace
