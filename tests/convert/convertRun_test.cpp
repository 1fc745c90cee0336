// Whole runs of a conversion: what reaches the screen and which files are left, when a
// file holds nothing to convert, when the map data and the points of the NDB file do
// not fit a site, and when the run fails.
#include "convertRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "convertTestSupport.h"
#include "tnpReader.h"

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

const char* const kHome = "49:59.067 N 011:38.317 E";

struct RunResult {
    int exitCode = -1;
    std::string out, err;
};

// tnpconv in.tnp HOME extra... in the current folder.
RunResult Convert(std::vector<std::string> extra = {}) {
    std::vector<std::string> argv{"tnpconv", "in.tnp", kHome};
    argv.insert(argv.end(), extra.begin(), extra.end());
    Args args(argv);
    RunResult r;
    CapturedStream out(std::cout), err(std::cerr);
    {
        asMain driver(args.argc(), args.argv(), false, kTestTexts);
        r.exitCode = driver.finished ? driver.retCode
                                     : RunConversion<AirFileParse>(driver, "ended abnormally");
    }
    g_enableASPolygonOutput = false;
    r.out = out.str();
    r.err = err.str();
    return r;
}

// Circles of 1 NM radius (88 bytes of map data each), the i-th (i + 1) * spacingKm north
// of home.
std::string Circles(int n, int spacingKm) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        // 49:59:04 N is home; a km is 32.38 seconds of latitude.
        const int seconds = 49 * 3600 + 59 * 60 + 4 + (i + 1) * spacingKm * 3238 / 100;
        char centre[32];
        std::snprintf(centre, sizeof centre, "N%02d%02d%02d E0113819", seconds / 3600,
                      seconds / 60 % 60, seconds % 60);
        text += "TITLE=C" + std::to_string(i) + "\nCIRCLE RADIUS=1 CENTRE=" + centre + "\n";
    }
    return text;
}

const char* const kAirway =
    "TYPE=AIRWAYS\nTITLE=Y1\nWIDTH=2\nAWY=N500000 E0113800\nAWY=N501000 E0113800\n";

std::string Ndb(int points) {
    std::string text = "V TORVEKNAV4\r\nH \"Lake\", Timezone 1:00, Magvar 2.5, Home \"P0\"\r\n";
    for (int i = 0; i < points; ++i)
        text += "P \"P" + std::to_string(i) + "\",49:59:04N,011:38:19E\r\n";
    return text;
}

// The clip distance a hint suggests for `site`, from "-C <km> makes the map fit site <n>";
// 0 without one.
int HintedClip(const std::string& text, int site) {
    const auto end = text.find(" makes the map fit site " + std::to_string(site));
    const auto start = text.rfind("-C ", end);
    if (end == std::string::npos || start == std::string::npos) return 0;
    return std::stoi(text.substr(start + 3, end - start - 3));
}

TEST(RunConversion, AFileThatHoldsNoAirspaceIsAnErrorNamingIt) {
    const char* const inputs[] = {
        "",
        "# nothing but a comment\n",
        "V TORVEKNAV4\r\nP \"P0\",49:59:04N,011:38:19E\r\n",
    };
    for (const char* input : inputs) {
        SCOPED_TRACE(input);
        ScratchFolder dir;
        WriteFile("in.tnp", input);
        WriteFile("airspace.txt", "old");
        const RunResult r = Convert();
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_EQ(r.err, "tnpconv: in.tnp holds no airspace\n");
        EXPECT_EQ(ReadFile("airspace.txt"), "old");
        EXPECT_EQ(Listing(), "airspace.txt in.tnp ");
        // Its errors, if any, say what was found instead, and are counted with this end.
        if (r.out.find("Serious Error") != std::string::npos)
            EXPECT_THAT(r.out,
                        EndsWith("In all: Fatal Errors: 1, Serious Errors: 2, Warnings: 0\n"));
        else
            EXPECT_THAT(r.out, EndsWith("no warranty.\n\n"));
    }
}

TEST(RunConversion, AirspacesReadAndAllClippedAwayAreAValidRun) {
    ScratchFolder dir;
    WriteFile("in.tnp", Circles(1, 10));
    const RunResult r = Convert({"-C", "5"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(ReadFile("airspace.txt"), HasSubstr("! Airspace Count = 0\r\n"));
}

// A fatal end leaves every old file, also one the run had begun to write: the airway's
// polygons are written before the circles fill the image.
TEST(RunConversion, AFailedRunLeavesTheOldFiles) {
    ScratchFolder dir;
    WriteFile("in.tnp", std::string(kAirway) + "TYPE=RESTRICTED\n" + Circles(760, 1));
    WriteFile("airspace.txt", "old");
    WriteFile("airspace_polygons.txt", "old polygons");
    const RunResult r = Convert({"-A"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_THAT(r.err, HasSubstr("Out of Shape Space"));
    EXPECT_EQ(ReadFile("airspace.txt"), "old");
    EXPECT_EQ(ReadFile("airspace_polygons.txt"), "old polygons");
    EXPECT_EQ(Listing(), "airspace.txt airspace_polygons.txt in.tnp ");
}

TEST(RunConversion, ThePolygonFileIsWrittenByRunsWithAirwaysOnly) {
    ScratchFolder dir;
    WriteFile("airspace_polygons.txt", "old polygons");
    WriteFile("in.tnp", Circles(1, 0));
    EXPECT_EQ(Convert({"-A"}).exitCode, 0);
    EXPECT_EQ(ReadFile("airspace_polygons.txt"), "old polygons");

    WriteFile("in.tnp", kAirway);
    EXPECT_EQ(Convert({"-A"}).exitCode, 0);
    const std::string polygons = ReadFile("airspace_polygons.txt");
    EXPECT_THAT(polygons, StartsWith("C2  # Y1"));
    EXPECT_EQ(Listing(), "airspace.txt airspace_polygons.txt in.tnp ");
}

// Both files are whole before either takes its name.
TEST(RunConversion, APolygonFileThatCannotBeWrittenLeavesTheOldOutput) {
    ScratchFolder dir;
    WriteFile("in.tnp", kAirway);
    WriteFile("airspace.txt", "old");
    std::filesystem::create_directory("airspace_polygons.txt.part");
    const RunResult r = Convert({"-A"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_THAT(r.err, StartsWith("tnpconv: Can't write polygon file airspace_polygons.txt: "));
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
    EXPECT_THAT(r.out, EndsWith("In all: Fatal Errors: 1, Serious Errors: 0, Warnings: 0\n"));
    EXPECT_EQ(ReadFile("airspace.txt"), "old");
    EXPECT_FALSE(std::filesystem::exists("airspace_polygons.txt"));
}

// The hint's clip distance must give a run that the site takes.
TEST(RunConversion, MapDataAndPointsThatFitOnlySite2AreAWarning) {
    ScratchFolder dir;
    WriteFile("in.tnp", Circles(6, 10));  // 618 bytes: site 1 holds 628 points beside it
    WriteFile("area.ndb", Ndb(630));
    const RunResult r = Convert({"-P", "area.ndb"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "");
    const std::string warning =
        "Warning: site 1 holds only 628 points beside this map data; site 2 holds it with the "
        "630 points of area.ndb. -C ";
    EXPECT_THAT(r.out, HasSubstr("\n" + warning));
    EXPECT_THAT(r.out, HasSubstr(" makes the map fit site 1 beside them.\n"
                                 "In all: Fatal Errors: 0, Serious Errors: 0, Warnings: 1\n"));
    const std::string file = ReadFile("airspace.txt");
    EXPECT_THAT(file, HasSubstr("\r\n! " + warning));
    EXPECT_THAT(file, EndsWith("! In all: Fatal Errors: 0, Serious Errors: 0, Warnings: 1\r\n"));

    const int clip = HintedClip(r.out, 1);
    ASSERT_GT(clip, 0) << r.out;
    const RunResult fits = Convert({"-P", "area.ndb", "-C", std::to_string(clip)});
    EXPECT_EQ(fits.exitCode, 0);
    EXPECT_THAT(fits.out, Not(HasSubstr("In all")));
    EXPECT_EQ(Convert({"-P", "area.ndb", "-C", std::to_string(clip + 1)}).exitCode, 1);
}

TEST(RunConversion, MapDataAndPointsThatFitNoSiteAreASeriousErrorButWritten) {
    ScratchFolder dir;
    WriteFile("in.tnp", Circles(70, 10));  // 6250 bytes
    WriteFile("area.ndb", Ndb(900));       // site 2 holds 5500 bytes beside them
    const RunResult r = Convert({"-P", "area.ndb"});
    EXPECT_EQ(r.exitCode, 2);
    const std::string error =
        "Serious Error: this map data (6250 bytes) and the 900 points of area.ndb need 99050 "
        "bytes, more than the 98300 of site 2. -C ";
    EXPECT_THAT(r.out, HasSubstr("\n" + error));
    EXPECT_THAT(r.out, HasSubstr(" makes the map fit site 2 beside them.\n"
                                 "In all: Fatal Errors: 0, Serious Errors: 1, Warnings: 0\n"));
    EXPECT_THAT(ReadFile("airspace.txt"), HasSubstr("\r\n! " + error));

    // Site 1 never holds 900 points: with the hint it is site 2, with a warning.
    const int clip = HintedClip(r.out, 2);
    ASSERT_GT(clip, 0) << r.out;
    EXPECT_EQ(Convert({"-P", "area.ndb", "-C", std::to_string(clip)}).exitCode, 1);
    EXPECT_EQ(Convert({"-P", "area.ndb", "-C", std::to_string(clip + 1)}).exitCode, 2);
}

TEST(RunConversion, AFullImageIsOneLineNamingTheAirspaceItsLineAndTheClipToTry) {
    ScratchFolder dir;
    WriteFile("in.tnp", Circles(760, 1));
    WriteFile("airspace.txt", "old");
    const RunResult r = Convert();
    EXPECT_EQ(r.exitCode, 3);
    const int clip = HintedClip(r.err, 1);
    EXPECT_EQ(r.err,
              "Fatal Error: Error (Out of Shape Space !) translating airspace \"C734\" (line "
              "1469); 734 of 760 airspaces fitted. -C " +
                  std::to_string(clip) +
                  " makes the map fit site 1 beside 1 point (no -P NDB file given).\n");
    EXPECT_THAT(r.out, Not(HasSubstr("PointList")));
    EXPECT_THAT(r.out, EndsWith("In all: Fatal Errors: 1, Serious Errors: 0, Warnings: 0\n"));
    EXPECT_EQ(ReadFile("airspace.txt"), "old");

    ASSERT_GT(clip, 0);
    EXPECT_EQ(Convert({"-C", std::to_string(clip)}).exitCode, 0);
    EXPECT_NE(Convert({"-C", std::to_string(clip + 1)}).exitCode, 0);
}

}  // namespace
