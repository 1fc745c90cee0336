/*
 * Tests the command-line driver asMain and its report tee Tostream. Each driver test makes a fresh
 * ScratchFolder, captures std::cout and std::cerr, and builds asMain from an argument list. It
 * then checks the return code, the captured text, the fields the constructor parsed and the files
 * left in the folder. Parsing, file checks and usage output all happen inside the constructor; a
 * run's output gets its final name only through CommitOutputs. g_enableASPolygonOutput is global
 * state set by -A, so the test that sets it clears it again for the tests after it.
 */
#include "asMain.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "convertTestSupport.h"
#include "files.h"
#include "mapBuild.h"

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

// Home point used by most cases; OptionsInAnyOrderLaterOnesWin expects it to parse to
// NavLatLongPoint(17994402, 4189902).
const char* const kHome = "49:59.067 N 011:38.317 E";

// A minimal NDB file with CRLF line ends: the "V TORVEKNAV4" line the driver requires first, a
// header line and two P lines, so TheNdbFileGivesTheNumberOfPoints expects 2 points.
const char* const kNdb =
    "V TORVEKNAV4\r\n"
    "H \"Lake\", Timezone 1:00, Magvar 2.5, Home \"LAKE\"\r\n"
    "P \"LAKE\",49:59.067N,011:38.317E,400M,LAT,,\"Lake field\"\r\n"
    "P \"TOWER\",50:01:00N,011:40:00E\r\n";

// ---- The report tee ------------------------------------------------------------------

struct TeeFixture : ::testing::Test {
    // screen gets the text unchanged; file gets "! " at the start of each line.
    std::ostringstream screen, file;
    Tostream tee;
    TeeFixture() {
        // A null prefix means the target receives the text as written.
        tee.AddTarget(&screen, nullptr);
        tee.AddTarget(&file, "! ");
    }
};

// An empty line still gets the prefix in the file, giving "! \n" rather than a bare "\n".
TEST_F(TeeFixture, EveryLineOfThePrefixedTargetStartsWithThePrefix) {
    tee << "No Syntax Errors or Warnings\n"
        << "\n"
        << "From command line: x\n";
    EXPECT_EQ(screen.str(), "No Syntax Errors or Warnings\n\nFrom command line: x\n");
    EXPECT_EQ(file.str(), "! No Syntax Errors or Warnings\n! \n! From command line: x\n");
}

// The tee remembers across separate statements whether it is at a line start. "Serious Errors: ",
// 2 and the next statement's text share one prefix because no '\n' comes between them; the prefix
// for "Warnings" is added only after the '\n'.
TEST_F(TeeFixture, AWriteWithoutLineEndIsContinuedWithoutANewPrefix) {
    tee << "Serious Errors: " << 2;
    tee << " (GENERATED OUTPUT IS INCOMPLETE!!)" << '\n' << 'W' << "arnings: 0\n";
    EXPECT_EQ(file.str(),
              "! Serious Errors: 2 (GENERATED OUTPUT IS INCOMPLETE!!)\n! Warnings: 0\n");
    EXPECT_EQ(screen.str(), "Serious Errors: 2 (GENERATED OUTPUT IS INCOMPLETE!!)\nWarnings: 0\n");
}

// put and write must keep the same line-start state. The put loop ends on "d" without a line end,
// so the block's first character 'a' continues that line, giving "! da" and not "! d\n! a".
TEST_F(TeeFixture, SingleCharactersAndBlocksGiveTheSameText) {
    const std::string text = "a\n\nbc\nd";
    for (char c : text) tee.put(c);
    tee.write(text.data(), static_cast<std::streamsize>(text.size()));
    EXPECT_EQ(file.str(), "! a\n! \n! bc\n! da\n! \n! bc\n! d");
}

// ---- The command line ----------------------------------------------------------------

struct DriverRun {
    // Copies of what the constructor left in the driver, so tests can check them after the driver
    // is gone.
    std::string out, err;
    int retCode;
    std::string cmdLine, inputFileName, outputFileName, programName;
    int clipKM;
    NavLatLongPoint home;
};

// Passes false for the verbose flag (VerboseRunsTheSelfTestAndEchoesTheHomePoint passes true) and
// the test texts. The driver is destroyed on return without CommitOutputs, so no output file gets
// its name.
DriverRun RunDriver(Args args) {
    CapturedStream out(std::cout), err(std::cerr);
    asMain driver(args.argc(), args.argv(), false, kTestTexts);
    return {out.str(),
            err.str(),
            driver.retCode,
            driver.cmdLine,
            driver.inputFileName,
            driver.outputFileName,
            driver.programName,
            driver.clipKM,
            driver.mapReferencePoint};
}

// No input file is written, so the check that the folder is still empty shows that a failed
// argument parse creates nothing. The banner goes to standard output; the usage and the reason go
// to standard error.
TEST(AsMain, BannerThenUsageTextWhenArgumentsAreMissing) {
    ScratchFolder dir;
    DriverRun r = RunDriver({"/usr/local/bin/tnpconv"});
    EXPECT_EQ(r.retCode, 3);
    EXPECT_THAT(r.out,
                StartsWith(std::string("tnpconv Test Utility Version 1\n") + buildInfo + "\n"));
    EXPECT_THAT(r.out, EndsWith("\n\n"));
    EXPECT_EQ(r.err,
              "Usage: tnpconv <input filename> <home coordinates> [-C <clip distance>] [-O <output "
              "filename>] [-A]\n"
              "\n"
              "Required arguments:\n"
              "  <input filename>     name of the input airspace definition file\n"
              "  <home coordinates>   home coordinates in quotes\n"
              "\n"
              "Optional arguments:\n"
              "  -C <clip distance>   clip distance in km (airspace farther away will be\n"
              "                       ignored)\n"
              "  -O <output filename> default is airspace.txt\n"
              "  -A                   generate output \"airspace_polygons.txt\" file, which can\n"
              "                       be used to check airway geometry: the centre lines and\n"
              "                       corridor polygons of the airways, in map units.\n"
              "\n"
              "Argument List Examples:\n"
              "  lake.tnp \"49:59.067 N 011:38.317 E\"\n"
              "\n"
              "Return codes:\n"
              "  0 - No errors, output generated.\n"
              "  1 - Warnings, but output generated.\n"
              "  2 - Serious errors, but SOME LIMITED output generated.\n"
              "  3 - Fatal, no output generated (except dummy output file).\n"
              "\n"
              "More optional arguments:\n"
              "  -P <NDB file>        the NDB file whose points go with this map data; its\n"
              "                       points are counted to check that points and map data\n"
              "                       fit a site of the VK40 (without -P: room for one point)\n"
              "  --help, -h, -H       print this text on standard output and exit\n"
              "\n"
              "Can't understand argument(s): Insufficient Arguments\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// With the verbose flag the banner gains a "VERBOSE " prefix, the lat/long self-test prints its
// report, and the last line echoes the parsed home point.
TEST(AsMain, VerboseRunsTheSelfTestAndEchoesTheHomePoint) {
    ScratchFolder dir;
    WriteFile("lake.tnp", "");
    Args args{"tnpconv", "lake.tnp", kHome};
    CapturedStream out(std::cout), err(std::cerr);
    asMain driver(args.argc(), args.argv(), true, kTestTexts);
    EXPECT_EQ(driver.retCode, 0);
    EXPECT_THAT(out.str(), StartsWith("VERBOSE tnpconv Test Utility Version 1\n"));
    EXPECT_THAT(out.str(), HasSubstr("=== End of latLongTest(): Test basic lat/long/point "
                                     "parsing/conversion ===\n"));
    EXPECT_THAT(out.str(), EndsWith("Origin: 49:59.067 N 011:38.317 E\n"));
}

// Backslash, forward slash and a drive colon all count as separators; only the text after the last
// one is kept.
TEST(AsMain, ProgramNameLosesFoldersAndDrive) {
    EXPECT_EQ(ProgramNameFromPath("C:\\tools\\tnpconv32.exe"), "tnpconv32.exe");
    EXPECT_EQ(ProgramNameFromPath("C:tnpconv32"), "tnpconv32");
    EXPECT_EQ(ProgramNameFromPath("./build/bin/tnpconv"), "tnpconv");
    EXPECT_EQ(ProgramNameFromPath("tnpconv"), "tnpconv");
}

struct BadCommandLine {
    std::vector<std::string> args;  // after the program name
    const char* reason;
};

// The reason is the text after "Can't understand argument(s): ". An unknown word such as "C", "-X"
// or "-" is its own reason. A name joined to -O ("-Ox.txt") is not accepted, and "./lake.tnp" is
// taken to be the same file as lake.tnp. A clip distance of 0, a non-number, a missing value and
// one too large for the field are all rejected alike.
TEST(AsMain, CommandLineErrorsEndWithTheReasonAndCode3) {
    const BadCommandLine cases[] = {
        {{"lake.tnp"}, "Insufficient Arguments"},
        {{"lake.tnp", "49:59.067 X 011:38.317 E"}, "Fatal eror: Can't parse map reference point"},
        {{"lake.tnp", "north"}, "Fatal eror: Can't parse map reference point"},
        {{"lake.tnp", kHome, "-C", "0"}, "Invalid or missing clip distance !"},
        {{"lake.tnp", kHome, "-C", "x"}, "Invalid or missing clip distance !"},
        {{"lake.tnp", kHome, "-C"}, "Invalid or missing clip distance !"},
        {{"lake.tnp", kHome, "-C", "99999999999"}, "Invalid or missing clip distance !"},
        {{"lake.tnp", kHome, "-Ox.txt"}, "Missing output file name after -O"},
        {{"lake.tnp", kHome, "C", "150"}, "C"},
        {{"lake.tnp", kHome, "-X"}, "-X"},
        {{"lake.tnp", kHome, "-"}, "-"},
        {{"lake.tnp", kHome, "-P"}, "Missing NDB file name after -P"},
        {{"lake.tnp", kHome, "-O", "lake.tnp"}, "Output file is the input file"},
        {{"lake.tnp", kHome, "-P", "lake.tnp", "-O", "./lake.tnp"},
         "Output file is the input file"},
        {{"lake.tnp", kHome, "-P", "area.ndb", "-O", "area.ndb"}, "Output file is the NDB file"},
    };
    // Each case gets a fresh folder and fresh inputs; the checks at the end show that a rejected
    // command line changes no file and creates none.
    for (const auto& c : cases) {
        ScratchFolder dir;
        WriteFile("lake.tnp", "TITLE=Lake\n");
        WriteFile("area.ndb", kNdb);
        std::vector<std::string> argv{"tnpconv"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Args args(argv);
        CapturedStream out(std::cout), err(std::cerr);
        asMain driver(args.argc(), args.argv(), false, kTestTexts);
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(driver.retCode, 3);
        EXPECT_THAT(err.str(),
                    EndsWith(std::string("\n\nCan't understand argument(s): ") + c.reason + "\n"));
        EXPECT_EQ(ReadFile("lake.tnp"), "TITLE=Lake\n");
        EXPECT_EQ(ReadFile("area.ndb"), kNdb);
        EXPECT_EQ(Listing(), "area.ndb lake.tnp ");
    }
}

// Options are matched without regard to case, and a longer word such as "-Clip" is accepted too. A
// negative clip distance passes although 0 does not. The later -C and -O replace the earlier ones.
// cmdLine rebuilds the arguments with a space after each and quotes the one that holds spaces.
TEST(AsMain, OptionsInAnyOrderLaterOnesWin) {
    ScratchFolder dir;
    WriteFile("lake.tnp", "");
    DriverRun r = RunDriver({"tnpconv", "lake.tnp", kHome, "-c", "150", "-a", "-Clip", "-20", "-o",
                             "first.txt", "-O", "out.txt"});
    EXPECT_EQ(r.retCode, 0) << r.err;
    EXPECT_EQ(r.clipKM, -20);
    EXPECT_TRUE(g_enableASPolygonOutput);
    // Cleared here because the flag outlives the driver and would turn on polygon output in later
    // tests.
    g_enableASPolygonOutput = false;
    EXPECT_EQ(r.outputFileName, "out.txt");
    EXPECT_EQ(r.cmdLine,
              "tnpconv lake.tnp \"49:59.067 N 011:38.317 E\" -c 150 -a -Clip -20 -o first.txt -O "
              "out.txt ");
    EXPECT_EQ(r.home, NavLatLongPoint(17994402, 4189902));
    // The output gets its name only when a run has succeeded: this driver ran none.
    EXPECT_EQ(Listing(), "lake.tnp ");
}

// "lake" has no extension, so the driver looks for the .TXT file and keeps the name's case as
// found on disk. With no -O or -C the output is airspace.txt and the clip distance is 0.
TEST(AsMain, InputNameWithoutExtensionFindsTheTxtFile) {
    ScratchFolder dir;
    WriteFile("lake.TXT", "TITLE=Lake\n");
    DriverRun r = RunDriver({"tnpconv", "lake", kHome});
    EXPECT_EQ(r.retCode, 0) << r.err;
    EXPECT_EQ(r.inputFileName, "lake.TXT");
    EXPECT_EQ(r.outputFileName, "airspace.txt");
    EXPECT_EQ(r.clipKM, 0);
    EXPECT_EQ(r.err, "");
}

// Help wins wherever it appears, even after a missing input, a clip distance of 0, an unparsable
// home or an unknown option. It sets finished, returns 0, prints nothing on standard error and
// creates no file.
TEST(AsMain, HelpAnywherePrintsTheUsageOnStandardOutputAndTouchesNoFile) {
    const std::vector<std::vector<std::string>> cases = {
        {"--help"},
        {"-h"},
        {"-H"},
        {"missing.tnp", "-h"},
        {"lake.tnp", kHome, "-C", "0", "--help"},
        {"lake.tnp", "north", "-X", "-H"},
    };
    for (const auto& c : cases) {
        ScratchFolder dir;
        WriteFile("lake.tnp", "TITLE=Lake\n");
        std::vector<std::string> argv{"tnpconv"};
        argv.insert(argv.end(), c.begin(), c.end());
        Args args(argv);
        CapturedStream out(std::cout), err(std::cerr);
        asMain driver(args.argc(), args.argv(), false, kTestTexts);
        SCOPED_TRACE(argv.back());
        EXPECT_TRUE(driver.finished);
        EXPECT_EQ(driver.retCode, 0);
        EXPECT_EQ(err.str(), "");
        // The banner ends at the first blank line; the usage text follows it.
        const std::string usage = out.str().substr(out.str().find("\n\n") + 2);
        EXPECT_THAT(usage, StartsWith("Usage: tnpconv <input filename> <home coordinates>"));
        EXPECT_THAT(usage, EndsWith("  --help, -h, -H       print this text on standard output "
                                    "and exit\n"));
        EXPECT_THAT(usage, Not(HasSubstr("Can't understand")));
        EXPECT_EQ(Listing(), "lake.tnp ");
    }
}

// Every input is looked at before the output is created: a mistyped name must not cost
// the user the output of an earlier run.
TEST(AsMain, AFileErrorIsOneLineNamingTheFileAndTheOldOutputStays) {
    // nopoints.ndb has the right first line and a header but no P line. For errors reported by the
    // system, the reason after the colon differs by platform, so only the start of the line is
    // compared; the count of '\n' checks that it is a single line.
    const struct {
        std::vector<std::string> args;  // after the program name
        const char* line;               // on standard error
    } cases[] = {
        {{"missing.tnp", kHome}, "tnpconv: Can't open input file missing.tnp: "},
        {{"folder", kHome}, "tnpconv: Can't open input file folder: "},
        {{"lake.tnp", kHome, "-P", "none.ndb"}, "tnpconv: Can't open NDB file none.ndb: "},
        {{"lake.tnp", kHome, "-P", "folder"}, "tnpconv: Can't open NDB file folder: "},
        {{"lake.tnp", kHome, "-P", "lake.tnp"},
         "tnpconv: lake.tnp is not an NDB file: it does not begin with \"V TORVEKNAV4\"\n"},
        {{"lake.tnp", kHome, "-P", "empty.ndb"},
         "tnpconv: empty.ndb is not an NDB file: it does not begin with \"V TORVEKNAV4\"\n"},
        {{"lake.tnp", kHome, "-P", "nopoints.ndb"}, "tnpconv: nopoints.ndb holds no points\n"},
        {{"lake.tnp", kHome, "-O", "no_such_folder/out.txt"},
         "tnpconv: Can't create output file no_such_folder/out.txt: "},
        {{"lake.tnp", kHome, "-O", "folder"}, "tnpconv: Can't create output file folder: "},
    };
    for (const auto& c : cases) {
        ScratchFolder dir;
        WriteFile("lake.tnp", "TITLE=Lake\n");
        WriteFile("airspace.txt", "old content");
        WriteFile("empty.ndb", "");
        WriteFile("nopoints.ndb", "V TORVEKNAV4\nH \"x\", Timezone U, Magvar U, Home U\n");
        std::filesystem::create_directory("folder");
        std::vector<std::string> argv{"tnpconv"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        DriverRun r = RunDriver(Args(argv));
        SCOPED_TRACE(c.line);
        EXPECT_EQ(r.retCode, 3);
        EXPECT_THAT(r.err, StartsWith(c.line));
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_THAT(r.err, Not(HasSubstr("Usage")));
        EXPECT_EQ(ReadFile("airspace.txt"), "old content");
        EXPECT_EQ(Listing(), "airspace.txt empty.ndb folder lake.tnp nopoints.ndb ");
    }
}

// The reason comes from platform::unreadableReason for the file name the driver tried. When "lake"
// is given and only lake.TXT exists, that name appears in the message, even though lake.TXT is a
// folder and cannot be read.
TEST(AsMain, TheReasonIsTheSystemsForTheNameAsTyped) {
    ScratchFolder dir;
    std::filesystem::create_directory("folder");
    EXPECT_EQ(RunDriver({"tnpconv", "missing.tnp", kHome}).err,
              "tnpconv: Can't open input file missing.tnp: " +
                  platform::unreadableReason("missing.tnp") + "\n");
    EXPECT_EQ(
        RunDriver({"tnpconv", "folder", kHome}).err,
        "tnpconv: Can't open input file folder: " + platform::unreadableReason("folder") + "\n");
    // Only the name with ".TXT" exists, and cannot be read: that one is meant.
    std::filesystem::create_directory("lake.TXT");
    EXPECT_EQ(RunDriver({"tnpconv", "lake", kHome}).err,
              "tnpconv: Can't open input file lake.TXT: " + platform::unreadableReason("lake.TXT") +
                  "\n");
}

// Lower-case "-p" is accepted. finished is false here because the command line was valid and the
// driver waits for a run. The NDB point count reaches OutputContext. Without -P, OutputContext
// reports 1 point, the "room for one point" of the usage text, and an empty file name.
TEST(AsMain, TheNdbFileGivesTheNumberOfPoints) {
    ScratchFolder dir;
    WriteFile("lake.tnp", "");
    WriteFile("area.ndb", kNdb);
    Args args{"tnpconv", "lake.tnp", kHome, "-p", "area.ndb"};
    CapturedStream out(std::cout), err(std::cerr);
    asMain driver(args.argc(), args.argv(), false, kTestTexts);
    ASSERT_FALSE(driver.finished) << err.str();
    EXPECT_EQ(driver.ndbPoints, 2);
    EXPECT_EQ(driver.ndbFileName, "area.ndb");
    EXPECT_EQ(driver.OutputContext().ndbPoints, 2);
    EXPECT_EQ(driver.OutputContext().ndbFileName, "area.ndb");

    Args without{"tnpconv", "lake.tnp", kHome};
    asMain plain(without.argc(), without.argv(), false, kTestTexts);
    EXPECT_EQ(plain.OutputContext().ndbPoints, 1);
    EXPECT_EQ(plain.OutputContext().ndbFileName, "");
}

// The banner length is saved so that only the report text is compared. The file side gets "! " at
// the start of each line and CRLF line ends, so the blank line becomes "! \r\n".
TEST(AsMain, ReportGoesToScreenAndBehindPrefixIntoTheFile) {
    ScratchFolder dir;
    WriteFile("lake.tnp", "");
    {
        Args args{"tnpconv", "lake.tnp", kHome};
        CapturedStream out(std::cout), err(std::cerr);
        asMain driver(args.argc(), args.argv(), false, kTestTexts);
        ASSERT_EQ(driver.retCode, 0);
        const std::string banner = out.str();
        driver.diagOut << "No Syntax Errors or Warnings\n\n";
        driver.diagOut.flush();
        EXPECT_EQ(out.str().substr(banner.size()), "No Syntax Errors or Warnings\n\n");
        // airspace.txt appears only through this call; the read below happens after the driver is
        // destroyed.
        driver.CommitOutputs();
    }
    EXPECT_EQ(ReadFile("airspace.txt"), "! No Syntax Errors or Warnings\r\n! \r\n");
}

}  // namespace
