// The TNP reader from file text to the airspaces of a site and the error report.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "tnpReader.h"

using ::testing::HasSubstr;

namespace {

// One line per airspace: name, type, floor, ceiling, "open" for an open figure; then
// one line per component.
std::string Describe(const AirSpaceSite& site) {
    std::ostringstream os;
    // Airspaces are listed in the order the list holds them, which the expected strings show to be
    // file order.
    for (const auto& def : site.airspaceList) {
        // The enum is printed as a number, so the expected strings spell each type as its integer.
        os << def->name << " | " << static_cast<int>(def->type) << " | " << def->floor << " | "
           << def->ceiling << (def->openFigure ? " | open" : "") << "\n";
        for (const auto& comp : def->airspaceComponentBaseList) {
            os << "  ";
            comp->PrintMe(os);
            // dynamic_cast gives null for every other component kind, so only airway points can
            // carry the " (last)" marker.
            if (auto* awy = dynamic_cast<const AirwaySegmentPoints*>(comp.get()))
                os << (awy->isLastPt ? " (last)" : "");
            os << "\n";
        }
    }
    return os.str();
}

struct ReadResult {
    std::string site;
    std::string report;
    std::string escaped;  // what Process() threw, if anything
};

ReadResult Read(const std::string& text) {
    std::istringstream is(text);
    // The context and the site are locals, so each Read starts with an empty site and a fresh
    // report.
    MapOutputContext context;
    AirSpaceSite site(context);
    AirFileParse parser(is, site);
    ReadResult r;
    // Some errors escape Process as a std::exception or a const char*. They are caught so that the
    // partly filled site and the report can still be checked.
    try {
        parser.Process();
    } catch (const std::exception& e) {
        r.escaped = e.what();
    } catch (const char* e) {
        r.escaped = e;
    }
    std::ostringstream report;
    // The report text gives the three counts, then each entry with its kind, message, line number
    // and trimmed input line.
    report << parser.errReport;
    r.report = report.str();
    r.site = Describe(site);
    return r;
}

// The whole report when nothing at all was recorded.
const char* const kClean = "No Syntax Errors or Warnings\n";

TEST(AirFileParse, CommentsAndBlankLinesOnlyGiveNoAirspace) {
    // "#TITLE=x" is a remark like any other, so no airspace is started.
    ReadResult r = Read("# nothing here\n\n   \n#TITLE=x\n");
    EXPECT_EQ(r.site, "");
    EXPECT_EQ(r.report, kClean);
}

// The repeated second point is merged into one vertex, and a comma between latitude and longitude
// is accepted. The last point equals the first, so it is dropped and the outline counts as closed.
// "Open Line" ends on a different point, so it is marked open, and it keeps type 1 from the
// earlier TYPE line.
TEST(AirFileParse, OutlinesClosedByRepeatingTheFirstPointLoseTheRepeat) {
    ReadResult r = Read(
        "TYPE=R\n"
        "TITLE = Lake Zone # club area\n"
        "BASE=SFC\n"
        "TOPS=3500ft MSL\n"
        "POINT=N500000 E0110000\n"
        "POINT=N500000 E0110000\n"  // the same point again: one vertex
        "POINT=N500000,E0120000\n"
        "POINT=N490000 E0120000\n"
        "POINT=N500000 E0110000\n"
        "TITLE=Open Line\n"
        "POINT=N500000 E0110000\n"
        "POINT=N510000 E0110000\n");
    EXPECT_EQ(r.report, kClean);
    EXPECT_EQ(r.site,
              "Lake Zone | 1 | surface |  3500 ft MSL\n"
              "  PointList: 50:00.000 N 011:00.000 E, 50:00.000 N 012:00.000 E, 49:00.000 N "
              "012:00.000 E\n"
              "Open Line | 1 | unknown | unknown | open\n"
              "  PointList: 50:00.000 N 011:00.000 E, 51:00.000 N 011:00.000 E\n");
}

// A CIRCLE becomes a full ArcAngle from -90 to 270 with its radius kept fractional. In Arc Zone
// the point before each arc becomes that arc's start. The first point equals the last arc's end
// and is dropped as the closing repeat. Together these leave both point lists empty.
TEST(AirFileParse, ArcsAndCircles) {
    ReadResult r = Read(
        "TITLE=Circle Only\n"
        "CIRCLE RADIUS = 2.5 CENTRE= N500000 E0110000\n"
        "TITLE=Arc Zone\n"
        "POINT=N500000 E0110000\n"
        "POINT=N500500 E0110000\n"
        "CLOCKWISE RADIUS=5 CENTRE=N500000 E0110000 TO=N495500 E0110000\n"
        "POINT=N495500 E0110000\n"  // the arc's end: not repeated
        "POINT=N495500 E0105000\n"
        "ANTICLOCKWISE RADIUS=1 CENTRE=N495600 E0105000 TO=N500000 E0110000\n");
    EXPECT_EQ(r.report, kClean);
    EXPECT_EQ(r.site,
              "Circle Only | 0 | unknown | unknown\n"
              "  ArcAngle: center=50:00.000 N 011:00.000 E, radius=2.5, start=-90, end=270\n"
              // The last arc ends at the first point, which goes as a repeat.
              "Arc Zone | 0 | unknown | unknown\n"
              "  PointList: \n"
              "  ArcEndpoint: center=50:00.000 N 011:00.000 E, start=50:05.000 N 011:00.000 E, "
              "end=49:55.000 N 011:00.000 E\n"
              "  PointList: \n"
              "  ArcEndpoint: center=49:56.000 N 010:50.000 E, start=49:55.000 N 010:50.000 E, "
              "end=50:00.000 N 011:00.000 E\n");
}

// TYPE=DANGER, given after First's title, still applies to First and carries on to Second. An
// unknown TYPE gives one warning and a type of 17. The ACTIVE, CLASS and RADIO lines are accepted
// without any report.
TEST(AirFileParse, TypeLinesApplyToTheCurrentAndFollowingAirspaces) {
    ReadResult r = Read(
        "TITLE=First\n"
        "TYPE=DANGER\n"
        "CIRCLE RADIUS=1 CENTRE=N500000 E0110000\n"
        "TITLE=Second\n"
        "CIRCLE RADIUS=1 CENTRE=N500000 E0110000\n"
        "TYPE=nonsense\n"
        "TITLE=Third\n"
        "ACTIVE=weekends\n"
        "CLASS=D\n"
        "RADIO=123.45\n"
        "CIRCLE RADIUS=1 CENTRE=N500000 E0110000\n");
    EXPECT_THAT(r.site, HasSubstr("First | 2 |"));
    EXPECT_THAT(r.site, HasSubstr("Second | 2 |"));  // the TYPE line stands after it
    EXPECT_THAT(r.site, HasSubstr("Third | 17 |"));
    EXPECT_EQ(r.report,
              "Fatal Errors: 0\n"
              "Serious Errors: 0\n"
              "Warnings: 1\n"
              "Warning <Unrecognized airspace TYPE>\n"
              "  at line[6]: TYPE=nonsense\n");
}

// An unreadable altitude is only a warning, with " - Altitude taken as 'unknown'" added to the
// message. BASE=UNLIMITED silently gives a floor of surface.
TEST(AirFileParse, AltitudeErrorsAreWarningsAndLeaveTheLimitUnknown) {
    ReadResult r = Read(
        "TITLE=Zone\n"
        "BASE=UNLIMITED\n"  // a floor cannot be unlimited: the surface
        "TOPS=5000\n"
        "CIRCLE RADIUS=1 CENTRE=N500000 E0110000\n"
        "TITLE=Zone 2\n"
        "BASE=1000 m AGL\n"
        "TOPS=5000 MSL xyz\n"
        "CIRCLE RADIUS=1 CENTRE=N500000 E0110000\n");
    EXPECT_THAT(r.site, HasSubstr("Zone | 0 | surface | unknown\n"));
    EXPECT_THAT(r.site, HasSubstr("Zone 2 | 0 |  1000 m AGL | unknown\n"));
    EXPECT_EQ(r.report,
              "Fatal Errors: 0\n"
              "Serious Errors: 0\n"
              "Warnings: 2\n"
              "Warning <Altitude must be qualified by AGL or ALT/MSL - Altitude taken as "
              "'unknown'>\n"
              "  at line[3]: TOPS=5000\n"
              "Warning <Extraneous characters found in altitude string: 5000  XYZ - Altitude "
              "taken as 'unknown'>\n"
              "  at line[7]: TOPS=5000 MSL xyz\n");
}

// The bad radius abandons Broken, so the points after it are ignored until the next TITLE and only
// the first point survives. INCLUDE=NO hides Skipped. An unknown command is reported but does not
// abandon Good, which goes on to take its second circle. Line numbers still count the lines that
// were skipped.
TEST(AirFileParse, AnAbandonedAirspaceGivesOneErrorAndTheNextOneIsRead) {
    ReadResult r = Read(
        "POINT=N500000 E0110000\n"  // outside any airspace
        "TITLE=Broken\n"
        "POINT=N500000 E0110000\n"
        "CLOCKWISE RADIUS=x CENTRE=N500000 E0110000 TO=N500000 E0120000\n"
        "POINT=N510000 E0110000\n"
        "POINT=N520000 E0110000\n"
        "INCLUDE=NO\n"
        "TITLE=Skipped\n"
        "INCLUDE=YES\n"
        "TYPE=D\n"
        "TITLE=Good\n"
        "CIRCLE RADIUS=1 CENTRE=N500000 E0110000\n"
        "WHATEVER=1\n"
        "CIRCLE RADIUS=2 CENTRE=N500000 E0110000\n");
    EXPECT_EQ(r.site,
              "Broken | 0 | unknown | unknown\n"
              "  PointList: 50:00.000 N 011:00.000 E\n"
              "Good | 2 | unknown | unknown\n"
              "  ArcAngle: center=50:00.000 N 011:00.000 E, radius=1, start=-90, end=270\n"
              "  ArcAngle: center=50:00.000 N 011:00.000 E, radius=2, start=-90, end=270\n");
    EXPECT_EQ(r.report,
              "Fatal Errors: 0\n"
              "Serious Errors: 3 (GENERATED OUTPUT IS INCOMPLETE!!)\n"
              "Warnings: 0\n"
              "Serious Error <TITLE command expected, ignored>\n"
              "  at line[1]: POINT=N500000 E0110000\n"
              "Serious Error <Didn't find value of radius>\n"
              "  at line[4]: CLOCKWISE RADIUS=x CENTRE=N500000 E0110000 TO=N500000 E0120000\n"
              "Serious Error <Unknown feature command ignored>\n"
              "  at line[13]: WHATEVER=1\n");
}

// A line that should abandon the airspace around it, and the exact message expected for it.
struct AbandonCase {
    const char* line;
    const char* error;
};

TEST(AirFileParse, ErrorsThatAbandonAnAirspace) {
    const AbandonCase cases[] = {
        {"CLOCKWISE RADIUS=1 CENTRE=N500000 E0110000 TO=N500000 E0120000",
         "CLOCKWISE only allowed after a POINT"},
        {"CIRCLE RADIUS CENTRE=N500000 E0110000", "Expecting '='"},
        {"CIRCLE RADIUS=1 CENTER=N500000 E0110000", "Expecting 'CENTRE', but found 'CENTER'"},
        {"CIRCLE radius=1 CENTRE=N500000 E0110000", "Expecting 'RADIUS', but found 'radius'"},
        {"CIRCLE RADIUS=-5 CENTRE=N500000 E0110000", "Radius must be greater than zero"},
        {"CIRCLE RADIUS=0 CENTRE=N500000 E0110000", "Radius must be greater than zero"},
        {"WIDTH=wide", "Width must be a number greater than zero"},
        {"WIDTH=0", "Width must be a number greater than zero"},
        {"WIDTH=-2", "Width must be a number greater than zero"},
        {"POINT=X500000 E0110000", "Expecting 'N' or 'S'"},
        {"POINT=N900000 E0110000", "Degrees out of range (90)"},
        {"POINT=N506000 E0110000", "Minutes out of range (60)"},
        {"POINT=N500060 E0110000", "Seconds out of range (60)"},
        {"INCLUDE=maybe", "Illegal 'INCLUDE' parameter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ReadResult r = Read(std::string("TITLE=A\n") + c.line + "\nPOINT=N1 E1\nTITLE=B\n");
        EXPECT_EQ(r.escaped, "");
        EXPECT_EQ(r.report, std::string("Fatal Errors: 0\n"
                                        "Serious Errors: 1 (GENERATED OUTPUT IS INCOMPLETE!!)\n"
                                        "Warnings: 0\n"
                                        "Serious Error <") +
                                c.error + ">\n  at line[2]: " + c.line + "\n");
        // The leading "\n" makes the match fall at the start of a line, so it confirms that B was
        // read as its own airspace.
        EXPECT_THAT(r.site, HasSubstr("\nB | 0 |"));
    }
}

TEST(AirFileParse, ALongOutlineIsKeptWhole) {
    std::string text = "TITLE=Big\n";
    // The point is N 50° i/60' (i%60)": for example, i=1029 gives N501709. All 1030 points are
    // distinct and the last differs from the first, so none is merged or dropped.
    for (int i = 0; i < 1030; ++i) {
        char line[40];
        std::snprintf(line, sizeof line, "POINT=N50%02d%02d E0110000\n", i / 60, i % 60);
        text += line;
    }
    text += "TITLE=After\nCIRCLE RADIUS=1 CENTRE=N500000 E0110000\n";
    std::istringstream is(text);
    MapOutputContext context;
    AirSpaceSite site(context);
    AirFileParse parser(is, site);
    parser.Process();
    EXPECT_TRUE(parser.errReport.errorList.empty());
    ASSERT_EQ(site.airspaceList.size(), 2u);
    // This is the first airspace's first component, which must be one point list holding every
    // point rather than being split up.
    auto* list = dynamic_cast<AirspacePointList*>(
        site.airspaceList.front()->airspaceComponentBaseList.front().get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->ptList.size(), 1030u);
}

TEST(AirFileParse, IncludeSwitchesLinesOffAndOn) {
    // Everything between INCLUDE=NO and INCLUDE=YES is skipped unread, including the TITLE and the
    // garbage line, so the second circle joins Kept. The spaces and the remark on the YES line are
    // accepted.
    ReadResult r = Read(
        "TITLE=Kept\n"
        "CIRCLE RADIUS=1 CENTRE=N500000 E0110000\n"
        "INCLUDE=NO\n"
        "TITLE=Dropped\n"
        "garbage that is never looked at\n"
        "INCLUDE = YES # back on\n"
        "CIRCLE RADIUS=2 CENTRE=N500000 E0110000\n"
        "INCLUDE=NO\n"
        "TITLE=Dropped too\n");
    EXPECT_EQ(r.report, kClean);
    EXPECT_EQ(r.site,
              "Kept | 0 | unknown | unknown\n"
              "  ArcAngle: center=50:00.000 N 011:00.000 E, radius=1, start=-90, end=270\n"
              "  ArcAngle: center=50:00.000 N 011:00.000 E, radius=2, start=-90, end=270\n");
}

// The lower-case "no" is illegal. With no airspace open, the message escapes Process, and nothing
// after it is read.
TEST(AirFileParse, AnIllegalIncludeBetweenAirspacesEndsTheRun) {
    ReadResult r = Read("INCLUDE=no\nTITLE=A\n");
    EXPECT_EQ(r.escaped, "Illegal 'INCLUDE' parameter");
    EXPECT_EQ(r.site, "");
}

TEST(AirFileParse, NothingAfterEndIsRead) {
    // The lower-case "end" still ends the run, so B is never seen.
    ReadResult r = Read("TITLE=A\nCIRCLE RADIUS=1 CENTRE=N500000 E0110000\nend\nTITLE=B\n");
    EXPECT_EQ(r.report, kClean);
    EXPECT_EQ(r.site,
              "A | 0 | unknown | unknown\n"
              "  ArcAngle: center=50:00.000 N 011:00.000 E, radius=1, start=-90, end=270\n");
}

TEST(AirFileParse, TheTwentySixthErrorEndsTheRun) {
    std::string text;
    // Thirty unknown commands are more errors than the reader tolerates, so Process throws instead
    // of returning.
    for (int i = 0; i < 30; ++i) text += "BOGUS\n";
    ReadResult r = Read(text);
    EXPECT_EQ(r.escaped, "Too Many Errors !");
}

TEST(AirFileParse, AnOverlongLineIsReportedAndSkipped) {
    // The over-long line is reported and skipped without abandoning A. The two points after it are
    // kept, and the outline stays open because it ends at N52 and not at N51.
    ReadResult r = Read("TITLE=A\nPOINT=N500000 E0110000 " + std::string(3000, ' ') +
                        "x\nPOINT=N510000 E0110000\nPOINT=N520000 E0110000\nTITLE=B\n");
    EXPECT_THAT(r.report, HasSubstr("Serious Error <Line longer than 2047 characters, ignored>\n"
                                    "  at line[2]: POINT=N500000 E0110000"));
    EXPECT_THAT(r.site,
                HasSubstr("A | 0 | unknown | unknown | open\n"
                          "  PointList: 51:00.000 N 011:00.000 E, 52:00.000 N 011:00.000 E\n"));
}

TEST(AirFileParse, EveryAirwayPointStandsInADefinitionOfItsOwn) {
    // Each AWY point makes its own definition under the current title with type 14. The repeated
    // point is ignored. BASE and TOPS apply only to the next point. WIDTH does not carry over to
    // Y13, which gets 10. Each title ends with an empty definition, after the point marked (last).
    ReadResult r = Read(
        "TYPE=A\n"
        "TITLE=Y12\n"
        "WIDTH=5\n"
        "BASE=FL65\n"
        "TOPS=FL195\n"
        "AWY=N500000 E0110000\n"
        "AWY=N500000 E0110000\n"  // repeated: ignored
        "BASE=FL75\n"
        "AWY=N500000 E0120000\n"
        "AWY=N510000 E0120000\n"
        "TITLE=Y13\n"
        "AWY=N500000 E0110000\n"
        "AWY=N500000 E0120000\n");
    EXPECT_EQ(r.report, kClean);
    EXPECT_EQ(r.site,
              "Y12 | 14 | FL 65 | FL195\n"
              "  AirwaySegmentPoints: 50:00.000 N 011:00.000 E width=5 floor=FL 65 ceil=FL195\n"
              "Y12 | 14 | FL 75 | unknown\n"
              "  AirwaySegmentPoints: 50:00.000 N 012:00.000 E width=5 floor=FL 75 ceil=unknown\n"
              "Y12 | 14 | unknown | unknown\n"
              "  AirwaySegmentPoints: 51:00.000 N 012:00.000 E width=5 floor=unknown "
              "ceil=unknown (last)\n"
              "Y12 | 14 | unknown | unknown\n"
              "Y13 | 14 | unknown | unknown\n"
              "  AirwaySegmentPoints: 50:00.000 N 011:00.000 E width=10 floor=unknown "
              "ceil=unknown\n"
              "Y13 | 14 | unknown | unknown\n"
              "  AirwaySegmentPoints: 50:00.000 N 012:00.000 E width=10 floor=unknown "
              "ceil=unknown (last)\n"
              "Y13 | 14 | unknown | unknown\n");
}

TEST(AirFileParse, AnAbandonedAirwayEndsAtItsLastGoodPoint) {
    // The bad third point abandons Y1, and the point after it is ignored, so the second point
    // becomes Y1's last. Y2 is read normally, giving one serious error in all.
    ReadResult r = Read(
        "TYPE=A\n"
        "TITLE=Y1\n"
        "AWY=N500000 E0110000\n"
        "AWY=N500000 E0120000\n"
        "AWY=N5X\n"
        "AWY=N510000 E0130000\n"
        "TITLE=Y2\n"
        "AWY=N400000 E0110000\n"
        "AWY=N400000 E0120000\n");
    EXPECT_THAT(r.site, HasSubstr("AirwaySegmentPoints: 50:00.000 N 012:00.000 E width=10 "
                                  "floor=unknown ceil=unknown (last)\n"));
    EXPECT_THAT(r.report, HasSubstr("Serious Errors: 1 "));
}

TEST(AirFileParse, PointsAirspaceTypeAirwaysMakeACrossingCorridor) {
    // POINT lines under TYPE=A do not make airway points: they give a point list with type 13.
    ReadResult r = Read("TYPE=A\nTITLE=X\nPOINT=N500000 E0110000\nPOINT=N510000 E0110000\n");
    EXPECT_EQ(r.site,
              "X | 13 | unknown | unknown | open\n"
              "  PointList: 50:00.000 N 011:00.000 E, 51:00.000 N 011:00.000 E\n");
}

// Lines read after an airway point can leave a list at the end of the outline that
// does not hold the repeated first point: nothing of it may be dropped, and nothing
// may stop the program.
TEST(AirFileParse, AClosingPointThatIsNotInTheLastListDropsNothing) {
    ReadResult r = Read(
        "TITLE=Odd\n"
        "POINT=N500000 E0110000\n"
        "AWY=N500000 E0120000\n"
        "WHATEVER\n"
        "POINT=N510000 E0110000\n"
        "POINT=N510000 E0120000\n"
        "CLOCKWISE RADIUS=1 CENTRE=N503000 E0110000 TO=N500000 E0110000\n");
    // The last list still holds its point at 51:00 N 011:00 E, although the arc ends on the first
    // point, which is stored in an earlier list.
    EXPECT_THAT(r.site, HasSubstr("Odd | 0 | unknown | unknown\n"
                                  "  PointList: 51:00.000 N 011:00.000 E\n"
                                  "  ArcEndpoint: "));
}

}  // namespace
