// Whole runs of the OpenAir conversion, with and without the console report.
#include "openairconvRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "convertTestSupport.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Passed after the input file name as the last command-line argument of every run below.
const char* const kHome = "50:12.400 N 010:48.600 E";

// Outcome of one run: the exit code (-1 until a run sets it), everything written to stdout and
// stderr, and the text of airspace.txt together with whether that file existed at all.
struct RunResult {
    int exitCode = -1;
    std::string out, err, file;
    bool written = false;  // airspace.txt
};

// Writes the input as in.txt in a fresh scratch folder and builds the driver from the same
// argument list a user would type. The conversion runs only if the driver's constructor left
// retCode at zero; otherwise that code becomes the exit code.
RunResult RunOn(const std::string& input, bool consoleReport) {
    ScratchFolder dir;
    WriteFile("in.txt", input);
    RunResult r;
    {
        // The captures live in this inner block, so their text is taken before they go out of
        // scope; the scratch folder outlives the block, so the output file can still be inspected
        // afterwards.
        CapturedStream out(std::cout), err(std::cerr);
        Args args{"openairconv", "in.txt", kHome};
        asMain driver(args.argc(), args.argv(), false, kTestTexts);
        r.exitCode = driver.retCode ? driver.retCode : RunOpenAirConversion(driver, consoleReport);
        r.out = out.str();
        r.err = err.str();
    }
    // Existence is recorded apart from the contents, so a test can assert that no file was
    // produced at all.
    r.written = std::filesystem::exists("airspace.txt");
    r.file = ReadFile("airspace.txt");
    return r;
}

// What follows the banner (its build line differs from build to build).
std::string AfterBanner(const std::string& out) {
    // The banner ends at the first blank line. If there is none, the whole output is returned; for
    // example "B\nbuild\n\nbody" gives "body".
    const auto pos = out.find("\n\n");
    return pos == std::string::npos ? out : out.substr(pos + 2);
}

// The map data lines of an output file.
std::string MapData(const std::string& file) {
    // rfind with position 0 is a prefix test, so only lines beginning with "A " are kept.
    // std::getline splits at '\n' only, so the '\r' of the file's CRLF endings stays on each kept
    // line.
    std::istringstream is(file);
    std::string line, data;
    while (std::getline(is, line))
        if (line.rfind("A ", 0) == 0) data += line + "\n";
    return data;
}

// One class R airspace: a circle of radius 1.5 around the V X centre, which the trace below shows
// as an ArcAngle from -90 to 270.
const char* const kCircle =
    "AC R\n"
    "AN Ring\n"
    "AL GND\n"
    "AH FL95\n"
    "V X=50:19:42 N 011:10:18 E\n"
    "DC 1.5\n";

// Printed when reading finds nothing wrong; it opens the screen output in both modes, and the
// output file too, with "! " in front.
const char* const kNoErrorsReport =
    "No Syntax Errors or Warnings\n"
    "\n";

// Only the head and the tail are compared, so the text that follows "From command line: " is left
// unchecked.
TEST(RunOpenAirConversion, TheConsoleReportShowsTraceAirspacesAndRulers) {
    const RunResult r = RunOn(kCircle, true);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    const std::string out = AfterBanner(r.out);
    const std::string head =
        std::string(
            "*******  try to process airspace file  *******\n"
            "oaLine.command: AC, .body: R\n"
            "oaLine.command: AN, .body: Ring\n"
            "oaLine.command: AL, .body: GND\n"
            "Altitude = surface\n"
            "oaLine.command: AH, .body: FL95\n"
            "Altitude = FL 95\n"
            "oaLine.command: V, .body: X=50:19:42 N 011:10:18 E\n"
            "V X center point = 50:19.700 N 011:10.300 E\n"
            "oaLine.command: DC, .body: 1.5\n"
            "Added (DC) circle ArcAngle: center=50:19.700 N 011:10.300 E, radius=1.5, "
            "start=-90, end=270\n"
            "EOF \n"
            "\n"
            "\n"
            "==============================\n") +
        kNoErrorsReport +
        "Site comment: \n"
        "Airspace name: Ring\n"
        "  ArcAngle: center=50:19.700 N 011:10.300 E, radius=1.5, start=-90, end=270\n"
        "\n"
        "\n"
        "==============================\n"
        "From command line: ";
    // substr clamps to the string's length, so output shorter than the head fails the comparison
    // instead of throwing.
    EXPECT_EQ(out.substr(0, head.size()), head);
    const std::string tail =
        "\n"
        "==============================\n"
        "\n"
        "Output has been written to the file airspace.txt -- You must now append the\n"
        "contents of airspace.txt to the end of the NDB file containing the points for\n"
        "this area.  Then, you can load the complete NDB file into your VK40.\n"
        "\n";
    // Without this guard, out.size() - tail.size() would wrap around for a short output, and
    // substr would throw std::out_of_range.
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

// Both modes run on the same input so that their output files can be compared byte for byte.
TEST(RunOpenAirConversion, WithoutTheConsoleReportTheScreenShowsWhatTnpconvShows) {
    const RunResult full = RunOn(kCircle, true);
    const RunResult plain = RunOn(kCircle, false);
    EXPECT_EQ(plain.exitCode, 0);
    const std::string out = AfterBanner(plain.out);
    // 19 is the length of "From command line: ", so this compares the report plus that label and
    // nothing more.
    EXPECT_EQ(out.substr(0, std::string(kNoErrorsReport).size() + 19),
              std::string(kNoErrorsReport) + "From command line: ");
    // Trace lines, separators and the airspace listing belong to the console report only.
    EXPECT_THAT(plain.out, Not(HasSubstr("oaLine")));
    EXPECT_THAT(plain.out, Not(HasSubstr("=====")));
    EXPECT_THAT(plain.out, Not(HasSubstr("Airspace name:")));
    EXPECT_THAT(out, ::testing::EndsWith(
                         "\n\nOutput has been written to the file airspace.txt -- You must now "
                         "append the\ncontents of airspace.txt to the end of the NDB file "
                         "containing the points for\nthis area.  Then, you can load the "
                         "complete NDB file into your VK40.\n\n"));
    // The output file does not depend on the screen.
    EXPECT_EQ(plain.file, full.file);
    EXPECT_THAT(plain.file, ::testing::StartsWith("! No Syntax Errors or Warnings\r\n"));
}

// Thirty junk lines go past the limit: reading stops at 25 serious errors with one fatal error,
// which gives exit code 3 in both modes.
TEST(RunOpenAirConversion, AFailedReadingEndsWithTheReportOnTheScreen) {
    std::string bad;
    for (int i = 0; i < 30; ++i) bad += "junk\n";
    for (bool consoleReport : {true, false}) {
        SCOPED_TRACE(consoleReport);
        const RunResult r = RunOn(bad, consoleReport);
        EXPECT_EQ(r.exitCode, 3);
        // Nothing but errors: the file is named as one that holds no airspace.
        EXPECT_EQ(r.err, "Fatal Error: Too Many Errors ! (in.txt holds no airspace)\n");
        EXPECT_THAT(r.out, HasSubstr("Serious Errors: 25 (GENERATED OUTPUT IS INCOMPLETE!!)\n"));
        EXPECT_THAT(r.out, ::testing::EndsWith(
                               "In all: Fatal Errors: 1, Serious Errors: 25, Warnings: 0\n"));
        // After a fatal error no airspace.txt is written, whichever mode is used.
        EXPECT_FALSE(r.written);
    }
}

// Each faulty line sits between two copies of kCircle. A clean file gives 0, the V Q=1 line gives
// 1, and each bad point record gives 2.
TEST(RunOpenAirConversion, ExitCodesGradeTheWorstError) {
    const struct {
        const char* extra;
        int exitCode;
    } cases[] = {
        {"", 0},
        {"V Q=1\n", 1},
        {"DY 50:00:00 N 011:00:00 E\n", 2},
        {"DP 50:00:00 011:00:00 E\n", 2},
        {"DP 50:60:00 N 011:00:00 E\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra);
        // Because both circles still reach the output file, an airspace count of 2 shows that the
        // faulty line did not cost either neighbour.
        const RunResult r = RunOn(std::string(kCircle) + c.extra + kCircle, false);
        EXPECT_EQ(r.exitCode, c.exitCode);
        // Map data is written in every case: the fault costs one airspace at most.
        EXPECT_THAT(r.file, HasSubstr("! Airspace Count = 2\r\n"));
    }
}

// The display input is the plain input with SP, SB, AT, V W and V Z records mixed in; neither the
// map data nor anything else in the file may change.
TEST(RunOpenAirConversion, DisplayRecordsLeaveTheMapDataAsItIs) {
    const std::string plain =
        "AC Q\nAN Hohe Wand\nAL 1000ft GND\nAH UNLIMITED\n"
        "DP 50:26:00 N 010:50:00 E\nDP 50:26:00 N 011:00:00 E\n"
        "V D=-\nV X=50:23:00 N 011:00:00 E\n"
        "DB 50:26:00 N 011:00:00 E, 50:20:00 N 011:00:00 E\nDP 50:20:00 N 010:50:00 E\n"
        "AC R\nAN Ring\nAL GND\nAH FL65\nV X=50:04:00 N 010:36:00 E\nDA 6,0,90\nDA 3,90,0\n";
    const std::string display =
        "AC Q\nSP 0,1,255,0,0\nAN Hohe Wand\nSB -1,-1,-1\nAL 1000ft GND\nAT 50:23:00 N 010:55:00 "
        "E\n"
        "AH UNLIMITED\nV W=2\nDP 50:26:00 N 010:50:00 E\nV Z=100\nDP 50:26:00 N 011:00:00 E\n"
        "V D=-\nV X=50:23:00 N 011:00:00 E\nSP 0,1,0,0,0\n"
        "DB 50:26:00 N 011:00:00 E, 50:20:00 N 011:00:00 E\nSB 0,0,0\nDP 50:20:00 N 010:50:00 E\n"
        "AC R\nSB -1,-1,-1\nSP 0,2,255,0,0\nAN Ring\nAT 50:04:00 N 010:36:00 E\nAL GND\n"
        "AH FL65\nV Z=20\nV W=1\nV X=50:04:00 N 010:36:00 E\nDA 6,0,90\nAT 50:05:00 N "
        "010:37:00 E\nDA 3,90,0\n";
    const RunResult a = RunOn(plain, true);
    const RunResult b = RunOn(display, true);
    EXPECT_EQ(a.exitCode, 0);
    EXPECT_EQ(b.exitCode, 0);
    // This guards against the equality below passing vacuously when both inputs yield no map data.
    EXPECT_NE(MapData(a.file), "");
    EXPECT_EQ(MapData(b.file), MapData(a.file));
    EXPECT_EQ(b.file, a.file);
}

}  // namespace
