#include "asMain.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "convertTestSupport.h"
#include "mapBuild.h"

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

const char* const kHome = "49:59.067 N 011:38.317 E";

// ---- The report tee ------------------------------------------------------------------

struct TeeFixture : ::testing::Test {
    std::ostringstream screen, file;
    Tostream tee;
    TeeFixture() {
        tee.AddTarget(&screen, nullptr);
        tee.AddTarget(&file, "! ");
    }
};

TEST_F(TeeFixture, EveryLineOfThePrefixedTargetStartsWithThePrefix) {
    tee << "No Syntax Errors or Warnings\n"
        << "\n"
        << "From command line: x\n";
    EXPECT_EQ(screen.str(), "No Syntax Errors or Warnings\n\nFrom command line: x\n");
    EXPECT_EQ(file.str(), "! No Syntax Errors or Warnings\n! \n! From command line: x\n");
}

TEST_F(TeeFixture, AWriteWithoutLineEndIsContinuedWithoutANewPrefix) {
    tee << "Serious Errors: " << 2;
    tee << " (GENERATED OUTPUT IS INCOMPLETE!!)" << '\n' << 'W' << "arnings: 0\n";
    EXPECT_EQ(file.str(),
              "! Serious Errors: 2 (GENERATED OUTPUT IS INCOMPLETE!!)\n! Warnings: 0\n");
    EXPECT_EQ(screen.str(), "Serious Errors: 2 (GENERATED OUTPUT IS INCOMPLETE!!)\nWarnings: 0\n");
}

TEST_F(TeeFixture, SingleCharactersAndBlocksGiveTheSameText) {
    const std::string text = "a\n\nbc\nd";
    for (char c : text) tee.put(c);
    tee.write(text.data(), static_cast<std::streamsize>(text.size()));
    EXPECT_EQ(file.str(), "! a\n! \n! bc\n! da\n! \n! bc\n! d");
}

// ---- The output file ---------------------------------------------------------------

TEST(NdbOutputFile, LinesEndInCrLfOnEverySystem) {
    ScratchFolder dir;
    {
        NdbOutputFile f;
        f.open("out.txt");
        ASSERT_TRUE(f.is_open());
        f << "! Airspace Count = 0\n!\n" << '\n' << "A 173,222,";
        f.put('\n');
    }
    EXPECT_EQ(ReadFile("out.txt"), "! Airspace Count = 0\r\n!\r\n\r\nA 173,222,\r\n");
}

// ---- The command line ----------------------------------------------------------------

struct DriverRun {
    std::string out, err;
    int retCode;
    std::string cmdLine, inputFileName, outputFileName, programName;
    int clipKM;
    NavLatLongPoint home;
};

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
              "                       be read by ShapeView.exe to verify airspace geometry.\n"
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
              "Can't understand argument(s): Insufficient Arguments\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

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
        {{"missing.tnp", kHome}, "Can't open input file"},
        {{"lake.tnp", kHome, "-O", "no_such_folder/out.txt"}, "Can't create output file"},
        {{"lake.tnp", kHome, "-O", "lake.tnp"}, "Output file is the input file"},
    };
    for (const auto& c : cases) {
        ScratchFolder dir;
        WriteFile("lake.tnp", "TITLE=Lake\n");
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
    }
}

TEST(AsMain, OptionsInAnyOrderLaterOnesWin) {
    ScratchFolder dir;
    WriteFile("lake.tnp", "");
    DriverRun r = RunDriver({"tnpconv", "lake.tnp", kHome, "-c", "150", "-a", "-Clip", "-20", "-o",
                             "first.txt", "-O", "out.txt"});
    EXPECT_EQ(r.retCode, 0) << r.err;
    EXPECT_EQ(r.clipKM, -20);
    EXPECT_TRUE(g_enableASPolygonOutput);
    g_enableASPolygonOutput = false;
    EXPECT_EQ(r.outputFileName, "out.txt");
    EXPECT_EQ(r.cmdLine,
              "tnpconv lake.tnp \"49:59.067 N 011:38.317 E\" -c 150 -a -Clip -20 -o first.txt -O "
              "out.txt ");
    EXPECT_EQ(r.home, NavLatLongPoint(17994402, 4189902));
    EXPECT_TRUE(std::filesystem::exists("first.txt") == false);
    EXPECT_TRUE(std::filesystem::exists("out.txt"));
}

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

TEST(AsMain, OutputFileIsCreatedEmptyBeforeTheInputIsLookedFor) {
    ScratchFolder dir;
    WriteFile("airspace.txt", "old content");
    DriverRun r = RunDriver({"tnpconv", "missing", kHome});
    EXPECT_EQ(r.retCode, 3);
    EXPECT_EQ(ReadFile("airspace.txt"), "");
}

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
    }
    EXPECT_EQ(ReadFile("airspace.txt"), "! No Syntax Errors or Warnings\r\n! \r\n");
}

}  // namespace
