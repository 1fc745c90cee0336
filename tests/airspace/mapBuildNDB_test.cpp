// AirSpaceSite::OutputNDB: clipping, airway corridors, the image and the NDB text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <sstream>

#include "coordint.h"
#include "mapBuild.h"
#include "mapOutput.h"
#include "mapdata.h"

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// 50:00 N 010:00 E
const NavLatLongPoint kHome(18000000, 3600000);

// Each run builds a new AirSpaceSite from the shared context and hands it the definitions queued
// by Add. A test therefore adjusts context and queues airspaces before calling Run, then reads the
// built image back through PF_MapDataAccessor.
struct OutputFixture : ::testing::Test {
    // Receive the NDB text and the diagnostic report of each run.
    std::ostringstream ndb, diag;
    MapOutputContext context;
    std::unique_ptr<AirSpaceSite> site;

    OutputFixture() {
        context.mapReferencePoint = kHome;
        context.ndbDat = &ndb;
        context.diagOut = &diag;
        context.programName = "tnpconv";
        context.cmdLine = "tnpconv in.tnp \"50:00.000 N 010:00.000 E\" ";
        context.inputFileName = "in.tnp";
        context.versionString = "Test Version 1";
        context.buildInfo = "Built with Compiler: test";
    }

    MapDataFindings Run() {
        // Moves the queued definitions into the site and clears the queue, so a second run needs
        // its airspaces added again.
        site = std::make_unique<AirSpaceSite>(context);
        for (auto& def : defs) site->airspaceList.push_back(std::move(def));
        defs.clear();
        return site->OutputNDB();
    }

    // The returned reference stays valid while more definitions are added, because the vector
    // holds unique_ptrs.
    AirSpaceDef& Add(const std::string& name, AirspaceTypeT type = R_restricted) {
        defs.push_back(std::make_unique<AirSpaceDef>());
        defs.back()->name = name;
        defs.back()->type = type;
        return *defs.back();
    }

    // A circle of radiusNM about a point northDeg north and eastDeg east of home.
    AirSpaceDef& AddCircle(const std::string& name, double northDeg, double eastDeg,
                           double radiusNM = 1) {
        AirSpaceDef& def = Add(name);
        // A full clockwise circle from -90 to 270 degrees, the same arguments the arc tests split
        // into four pieces. Offsets use 360000 units of latitude or longitude per degree.
        def.AddComponent(std::make_unique<AirspaceArcAngle>(
            true, -90, 270, radiusNM,
            NavLatLongPoint(kHome.latitude.ll + static_cast<int>(northDeg * 360000),
                            kHome.longitude.ll + static_cast<int>(eastDeg * 360000))));
        return def;
    }

    // A polygon of n vertices on a small ring about home, or about a point northKm north.
    AirSpaceDef& AddRing(const std::string& name, int n, double northKm = 0) {
        AirSpaceDef& def = Add(name);
        auto list = std::make_unique<AirspacePointList>();
        const int north = static_cast<int>(northKm * 3237.5577797874944);
        for (int i = 0; i < n; ++i) {
            const double t = 2 * std::numbers::pi * i / n;
            // Vertices lie on an ellipse spanning 30000 units north-south and 45000 east-west
            // about home, moved north by north.
            list->AddPoint(
                NavLatLongPoint(kHome.latitude.ll + north + static_cast<int>(30000 * std::cos(t)),
                                kHome.longitude.ll + static_cast<int>(45000 * std::sin(t))));
        }
        def.AddComponent(std::move(list));
        return def;
    }

    // Both read the image of the most recent run. Summary views the summary bytes as an array of
    // AirSpaceSummary.
    const NAVmapHeaderT& Header() const { return *PF_MapDataAccessor::GetMapHdr(); }
    const AirSpaceSummary& Summary(int i) const {
        return reinterpret_cast<const AirSpaceSummary*>(
            PF_MapDataAccessor::airSpaceSummaryBytes())[i];
    }

    std::vector<std::unique_ptr<AirSpaceDef>> defs;
};

// The text for an image of only the 90-byte header: comment lines, a blank line, then the image in
// decimal, 20 values per A line with a trailing comma. 90 bytes give four full lines and one of
// 10.
const char* const kEmptyImageFile =
    "! Output from tnpconv Test Version 1\n"
    "! Built with Compiler: test\n"
    "! From file ==== in.tnp ====\n"
    "! Pre-processed Airspace Data, ready to append to the end of an NDB file.\n"
    "! Airspace home point is 50:00.000 N 010:00.000 E\n"
    "! Airspace Count = 0\n"
    "!\n"
    "\n"
    "A 173,222,169,0,90,0,0,0,128,168,18,1,128,238,54,0,90,0,0,0,\n"
    "A 90,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,\n"
    "A 0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,\n"
    "A 0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,\n"
    "A 0,0,0,0,0,0,0,0,0,0,\n";

// Points 12 degrees north and 18 degrees east lie beyond the limit, and a definition with no
// component keeps its all-zero box. All three are dropped, leaving an empty list and a 90-byte
// image that blob_AOK accepts.
TEST_F(OutputFixture, AirspacesBeyond1250KmLeaveTheEmptyImage) {
    AddCircle("Far North", 12, 0);
    AddCircle("Far East", 0, 18);
    Add("No Outline");  // the all-zero box lies far from home
    Run();
    EXPECT_EQ(ndb.str(), kEmptyImageFile);
    EXPECT_EQ(diag.str(),
              "From command line: tnpconv in.tnp \"50:00.000 N 010:00.000 E\" \n"
              "\n"
              "This map data takes a total of 90 bytes, or the same space as 5 points.\n"
              "In the VK40, space is shared between map and point data, so the maximum\n"
              "number of points in the NDB file to which you add this map data is reduced\n"
              "from 600 to 600 (site 1) or from 900 to 900 (site 2).\n");
    // Dropped definitions are removed from the site's list, not just left out of the image.
    EXPECT_TRUE(site->airspaceList.empty());
    EXPECT_TRUE(blob_AOK(PF_MapDataAccessor::GetMapHdr(), 90));
}

TEST_F(OutputFixture, AnImageOfWholeLinesEndsWithAFullLine) {
    AddRing("Square", 4);  // 90 + 32 + 2 + 16 = 140 bytes
    // 140 bytes make exactly seven lines of 20, so no short last line is written and the file ends
    // with a comma and a newline.
    Run();
    EXPECT_EQ(Header().aggregateLength, 140u);
    EXPECT_THAT(ndb.str(), HasSubstr("! Airspace Count = 1\n!\n\nA "));
    std::istringstream text(ndb.str());
    std::string line;
    int dataLines = 0;
    while (std::getline(text, line))
        if (line.rfind("A ", 0) == 0) {
            ++dataLines;
            EXPECT_EQ(std::count(line.begin(), line.end(), ','), 20) << line;
            EXPECT_EQ(line.back(), ',');
        }
    EXPECT_EQ(dataLines, 7);
    EXPECT_EQ(ndb.str().substr(ndb.str().size() - 2), ",\n");
}

TEST_F(OutputFixture, SizeReportOf61800Bytes) {
    // Each 1020-point ring takes a 32-byte summary and a 2 + 4 * 1020 = 4082-byte record. Fifteen
    // of them plus the header make 90 + 15 * 4114 = 61800 bytes.
    for (int i = 0; i < 15; ++i) AddRing("Ring " + std::to_string(i), 1020);
    Run();
    ASSERT_EQ(Header().aggregateLength, 61800u);
    EXPECT_THAT(diag.str(), HasSubstr("This map data takes a total of 61800 bytes, or the same "
                                      "space as 605 points.\n"));
    // Not 600 - 605 and 900 - 605: what the sites hold beside 61,800 bytes.
    EXPECT_THAT(diag.str(), HasSubstr("from 600 to 34 (site 1) or from 900 to 353 (site 2).\n"));
    EXPECT_TRUE(blob_AOK(PF_MapDataAccessor::GetMapHdr(), 61800));
}

TEST_F(OutputFixture, NamesAreCutTo12DeviceCharacters) {
    // An 11-character name keeps a zero pad. Names of 12 and 13 characters both store exactly the
    // first 12, with no terminator.
    AddRing("ABCDEFGHIJK", 3);
    AddRing("ABCDEFGHIJKL", 3);
    AddRing("ABCDEFGHIJKLM", 3);
    Run();
    EXPECT_EQ(std::memcmp(Summary(0).name, "ABCDEFGHIJK\0", 12), 0);
    EXPECT_EQ(std::memcmp(Summary(1).name, "ABCDEFGHIJKL", 12), 0);
    EXPECT_EQ(std::memcmp(Summary(2).name, "ABCDEFGHIJKL", 12), 0);
}

TEST_F(OutputFixture, ClipBoxKeepsWhatTouchesIt) {
    context.clipKM = 10;
    // Setting the origin to home lets site_latitudeFromDY give the latitude 1000000 units north of
    // it, the clip box's edge for 10 km.
    site_setOrigin(kHome);
    const NAVLatLongT north = site_latitudeFromDY(1000000);
    // A one-point outline whose southern edge is the clip box's northern edge...
    auto& touching = Add("Touching");
    auto pts = std::make_unique<AirspacePointList>();
    pts->AddPoint(NavLatLongPoint(north, kHome.longitude.ll));
    pts->AddPoint(NavLatLongPoint(north + 6000, kHome.longitude.ll + 6000));
    touching.AddComponent(std::move(pts));
    // ...and one a hundredth of a second further north.
    auto& outside = Add("Outside");
    pts = std::make_unique<AirspacePointList>();
    // One latitude unit further north the outline no longer touches the box, so it is dropped, and
    // the diagnostic adds the clip box line after the site report.
    pts->AddPoint(NavLatLongPoint(north + 1, kHome.longitude.ll));
    pts->AddPoint(NavLatLongPoint(north + 6000, kHome.longitude.ll + 6000));
    outside.AddComponent(std::move(pts));
    Run();
    ASSERT_EQ(site->airspaceList.size(), 1u);
    EXPECT_EQ(site->airspaceList.front()->name, "Touching");
    EXPECT_THAT(diag.str(), HasSubstr("(site 2).\nAny airspace figures completely outside the clip "
                                      "box (+-10km from home) were ignored.\n"));
}

TEST_F(OutputFixture, ANegativeClipDistanceClipsNothingButIsReported) {
    // A negative distance clips nothing, so both circles stay, and the report prints the distance
    // with its sign, giving +--20km.
    context.clipKM = -20;
    AddCircle("Near", 0, 0);
    AddCircle("500 km north", 4.5, 0);
    Run();
    EXPECT_EQ(site->airspaceList.size(), 2u);
    EXPECT_THAT(diag.str(), HasSubstr("clip box (+--20km from home) were ignored.\n"));
}

// At home's latitude the limit box reaches 1250 km east; further south the same
// longitude lies further away, beyond what 16-bit map coordinates hold.
TEST_F(OutputFixture, AirspacesBeyondTheMapsReachAreDropped) {
    // With the reference at 60 N 0 E, east is the longitude 125000000 units east of it at its own
    // latitude. The outline at 50 N sits a little west of that longitude. Near lies 10 degrees
    // north of kHome, which puts it on the reference's latitude, 10 degrees east.
    context.mapReferencePoint = NavLatLongPoint(60 * 360000, 0);
    site_setOrigin(context.mapReferencePoint);
    const NAVLatLongT east = site_longitudeFromDXDY(125000000, 0);
    auto& def = Add("South East");
    auto pts = std::make_unique<AirspacePointList>();
    pts->AddPoint(NavLatLongPoint(50 * 360000, east - 36000));
    pts->AddPoint(NavLatLongPoint(50 * 360000 + 6000, east - 30000));
    def.AddComponent(std::move(pts));
    AddCircle("Near", 10, 0);
    Run();
    ASSERT_EQ(site->airspaceList.size(), 1u);
    EXPECT_EQ(site->airspaceList.front()->name, "Near");
}

TEST_F(OutputFixture, TooManyAirspacesWriteNothing) {
    // Every definition gets an empty point list, and with the reference at 0,0 its all-zero box
    // counts as near home, so none is dropped. 2046 summaries would need 90 + 32 * 2046 = 65562
    // bytes. The error comes before either stream is written.
    for (int i = 0; i < 2046; ++i)
        Add("Empty " + std::to_string(i)).AddComponent(std::make_unique<AirspacePointList>());
    context.mapReferencePoint = NavLatLongPoint(0, 0);  // the empty box is then near home
    try {
        Run();
        FAIL() << "no error";
    } catch (const char* e) {
        EXPECT_STREQ(e, "Too many airspaces, can't create output !");
    }
    EXPECT_EQ(ndb.str(), "");
    EXPECT_EQ(diag.str(), "");
}

TEST_F(OutputFixture, A2045AirspaceImageIsStillWritten) {
    context.mapReferencePoint = NavLatLongPoint(0, 0);
    // 2045 summaries and the header make 90 + 65440 = 65530 bytes.
    for (int i = 0; i < 2045; ++i) Add("Empty " + std::to_string(i));
    Run();
    EXPECT_EQ(Header().aggregateLength, 90u + 32 * 2045);
    EXPECT_THAT(ndb.str(), HasSubstr("! Airspace Count = 2045\n"));
}

TEST_F(OutputFixture, ImageFullWritesNothing) {
    // A 1000-point ring takes 32 + 4002 = 4034 bytes, so 16 rings fill 90 + 16 * 4034 = 64634 and
    // the 17th is refused. With no NDB file the message counts 1 point, and no text is written.
    for (int i = 0; i < 17; ++i) AddRing("Ring " + std::to_string(i), 1000);
    try {
        Run();
        FAIL() << "no error";
    } catch (const std::string& e) {
        EXPECT_EQ(e,
                  "Error (Out of Shape Space !) translating airspace \"Ring 16\"; 16 of 17 "
                  "airspaces fitted. No clip distance makes the map fit a site beside 1 point (no "
                  "-P NDB file given).");
    }
    EXPECT_EQ(ndb.str(), "");
}

// Rings of 300 points (1202 bytes each) every 10 km northwards: 53 fit the image beside
// 53 summaries, 52 leave room for a point in site 1.
struct NorthwardRings : OutputFixture {
    // Ring i lies 5 + 10 i km north of home, with line number 100 + i, so a failure names its line
    // and the clip distance decides how many of the nearest rings stay.
    void AddRings(int n = 80) {
        for (int i = 0; i < n; ++i) {
            AddRing("Ring " + std::to_string(i), 300, 5 + 10 * i).lineNumber = 100 + i;
        }
    }
    // The hint's distance for the site, from "-C <km> makes the map fit site <site>".
    static int Hint(const std::string& text, int site) {
        // Parses the number after the last "-C " before the phrase; returns 0 when the text has no
        // hint for that site.
        const std::string end = " makes the map fit site " + std::to_string(site);
        const auto pos = text.find(end);
        if (pos == std::string::npos) return 0;
        return std::stoi(text.substr(text.rfind("-C ", pos) + 3));
    }
    // The line of a run that fails, or its report.
    std::string RunText(int clipKM, int points) {
        // Sets the clip distance and the point count, clears both streams and queues the 80 rings
        // again, since Run consumes them. A failure sets last to -1 for both counts, so checks can
        // tell it from a run that only reports findings.
        context.clipKM = clipKM;
        context.ndbPoints = points;
        context.ndbFileName = "area.ndb";
        ndb.str("");
        diag.str("");
        AddRings();
        try {
            last = Run();
        } catch (const std::string& e) {
            last = {-1, -1};
            return e;
        }
        return diag.str();
    }
    MapDataFindings last;
};

TEST_F(NorthwardRings, AFullImageNamesTheAirspaceAndTheClipThatLeavesRoomForAPoint) {
    const std::string e = RunText(0, 1);
    const std::string start =
        "Error (Out of Shape Space !) translating airspace \"Ring 52\" (line 152); 52 of 80 "
        "airspaces fitted. -C ";
    ASSERT_THAT(e, StartsWith(start));
    const int clip = Hint(e, 1);
    EXPECT_EQ(e, start + std::to_string(clip) +
                     " makes the map fit site 1 beside the 1 point of area.ndb.");
    EXPECT_GT(clip, 500);

    RunText(clip, 1);
    // Neither a warning nor a serious error at the hinted distance.
    EXPECT_EQ(last.warnings + last.seriousErrors, 0);
    EXPECT_THAT(ndb.str(), HasSubstr("! Airspace Count = 52\n"));
    // One km further the 53rd ring fits the image, but leaves site 1 no room for a point.
    const std::string text = RunText(clip + 1, 1);
    EXPECT_THAT(ndb.str(), HasSubstr("! Airspace Count = 53\n"));
    EXPECT_EQ(last.warnings, 1);
    EXPECT_THAT(text, HasSubstr("(site 2).\nAny airspace figures completely outside the clip box "
                                "(+-" +
                                std::to_string(clip + 1) +
                                "km from home) were ignored.\nWarning: site 1 holds only 0 "
                                "points beside this map data; site 2 holds it with the 1 point of "
                                "area.ndb. -C " +
                                std::to_string(clip) + " makes the map fit site 1 beside them.\n"));
}

// The distance the hint gives is one at which the site takes map data and points, and the
// largest such distance.
TEST_F(NorthwardRings, TheHintLeavesRoomForThePoints) {
    // Site 1 holds 634 points beside an empty map, but every clip distance keeps a ring.
    const struct {
        int points, site;
    } cases[] = {{1, 1}, {100, 1}, {400, 1}, {600, 1}, {634, 2}, {700, 2}};
    // For each point count, the hinted site must take the map at the hinted distance with no
    // serious error, warning only when that site is 2. One km further, the run must fail, report a
    // serious error, or for site 1 warn.
    for (const auto [points, site] : cases) {
        SCOPED_TRACE(points);
        const std::string first = RunText(0, points);
        const int clip = Hint(first, site);
        ASSERT_GT(clip, 0) << first;
        RunText(clip, points);
        EXPECT_EQ(last.seriousErrors, 0);
        EXPECT_EQ(last.warnings, site == 1 ? 0 : 1);
        RunText(clip + 1, points);
        EXPECT_TRUE(last.seriousErrors == 1 || last.seriousErrors == -1 ||
                    (site == 1 && last.warnings == 1))
            << first;
    }
}

TEST_F(OutputFixture, AnImageThatNoClipDistanceCanHoldSaysSo) {
    // Two 9000-point rings at home each take 36034 bytes. The second no longer fits, and since
    // both lie at home no clip distance can drop either.
    AddRing("Big", 9000);
    AddRing("Bigger", 9000);
    context.clipKM = 40;
    try {
        Run();
        FAIL() << "no error";
    } catch (const std::string& e) {
        EXPECT_THAT(e, EndsWith("\"Bigger\"; 1 of 2 airspaces fitted. No clip distance makes the "
                                "map fit a site beside 1 point (no -P NDB file given)."));
    }
}

// 15 rings at home take 61,800 bytes: site 1 holds 34 points beside them, site 2 353, and
// no clip distance makes less of them.
TEST_F(OutputFixture, MapDataThatLeavesTooLittleRoomForThePointsIsReportedAndCounted) {
    // For each point count, the report's last line and the expected warnings and serious errors.
    // Up to 34 points fit site 1; up to 353 fit site 2, with a warning; 354 overflow both; and 901
    // exceed the 900 a database holds, whatever the map.
    const struct {
        int points;
        const char* line;  // the last line of the report
        int warnings, seriousErrors;
    } cases[] = {
        {34, "from 600 to 34 (site 1) or from 900 to 353 (site 2).", 0, 0},
        {35,
         "Warning: site 1 holds only 34 points beside this map data; site 2 holds it with the 35 "
         "points of big.ndb. No clip distance makes the map fit site 1 beside them.",
         1, 0},
        {353,
         "Warning: site 1 holds only 34 points beside this map data; site 2 holds it with the 353 "
         "points of big.ndb. No clip distance makes the map fit site 1 beside them.",
         1, 0},
        {354,
         "Serious Error: this map data (61800 bytes) and the 354 points of big.ndb need 98362 "
         "bytes, more than the 98300 of site 2. No clip distance makes the map fit a site beside "
         "them.",
         0, 1},
        {901, "Serious Error: the 901 points of big.ndb are more than the 900 a database holds.", 0,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.points);
        diag.str("");
        ndb.str("");
        context.ndbPoints = c.points;
        context.ndbFileName = "big.ndb";
        // The rings are queued again on each pass because Run consumes them.
        for (int i = 0; i < 15; ++i) AddRing("Ring " + std::to_string(i), 1020);
        const MapDataFindings findings = Run();
        // The last line follows a newline, so EndsWith checks the whole line.
        EXPECT_THAT(diag.str(), EndsWith(std::string("\n") + c.line + "\n"));
        EXPECT_EQ(findings.warnings, c.warnings);
        EXPECT_EQ(findings.seriousErrors, c.seriousErrors);
        // The map data is written all the same: the check program refuses the joined file.
        EXPECT_THAT(ndb.str(), HasSubstr("! Airspace Count = 15\n"));
    }
}

// ---- Airways ---------------------------------------------------------------------------

struct AirwayFixture : OutputFixture {
    // An airway point `north` map units north of home: 4096 cm each.
    void AddAirwayPoint(const std::string& name, int north, bool last, double widthNM) {
        // Each point is its own AWY_segment definition under the airway's name. isLastPt on the
        // final point ends the airway, and the run joins the points into one AWY definition.
        AirSpaceDef& def = Add(name, AWY_segment);
        auto pt = std::make_unique<AirwaySegmentPoints>(
            MapAltitudeT(MapAltitudeT::FL, 65), MapAltitudeT(MapAltitudeT::FL, 195), widthNM);
        // 4096 cm north is 4096 / 30.887... = 132.61 units of 1/100 arc-second.
        pt->AddPoint(NavLatLongPoint(kHome.latitude.ll + static_cast<int>(north * 132.61),
                                     kHome.longitude.ll));
        pt->isLastPt = last;
        def.AddComponent(std::move(pt));
    }
};

// The airway replaces its point definitions at their place between the rings. It takes the line
// number of its first point and a default floor, and holds one AirwayPolygon whose corners form
// the corridor, capped 10 units past both ends.
TEST_F(AirwayFixture, ATwoPointAirwayBecomesOneCorridorWithSquareCaps) {
    const double halfWidth10 = 20 / 45.21484375;  // 10 map units each side
    AddRing("Before", 3);
    AddAirwayPoint("Y12", 0, false, halfWidth10);
    defs.back()->lineNumber = 7;
    AddAirwayPoint("Y12", 100, true, halfWidth10);
    defs.back()->lineNumber = 8;
    AddRing("After", 3);
    Run();
    ASSERT_EQ(site->airspaceList.size(), 3u);
    auto it = std::next(site->airspaceList.begin());
    const AirSpaceDef& awy = **it;
    EXPECT_EQ(awy.name, "Y12");
    EXPECT_EQ(awy.type, AWY);
    EXPECT_EQ(awy.lineNumber, 7);  // where the airway begins
    EXPECT_EQ(awy.floor, MapAltitudeT());
    ASSERT_EQ(awy.airspaceComponentBaseList.size(), 1u);
    auto* poly = dynamic_cast<const AirwayPolygon*>(awy.airspaceComponentBaseList[0].get());
    ASSERT_NE(poly, nullptr);
    // Map coordinates held as latitude = y, longitude = x.
    const std::vector<NavLatLongPoint> corners = {{-10, 10}, {110, 10}, {110, -10}, {-10, -10}};
    // The corners come in the same order Airway gives them: right border first, then left border
    // backwards.
    EXPECT_EQ(poly->ptList, corners);
    EXPECT_EQ(Summary(1).type(), AWY);
    EXPECT_EQ(std::memcmp(Summary(1).name, "Y12\0", 4), 0);
}

// Centre line and corridor in map units, for checking airway geometry; the trial runs of
// a clip hint write none.
TEST_F(AirwayFixture, PolygonOutputGoesToTheRunsStreamWhenEnabled) {
    const double halfWidth10 = 20 / 45.21484375;
    std::ostringstream polygons;
    context.polygonOut = &polygons;
    // Both runs fail on the 17 rings, but the airway's outline is written before that. Only the
    // run with g_enableASPolygonOutput set writes to polygonOut: a header naming the airway, the
    // centre-line points in map units, then the corner count and the corners. The flag is cleared
    // afterwards so later tests write nothing.
    for (bool enabled : {false, true}) {
        g_enableASPolygonOutput = enabled;
        AddAirwayPoint("Y12", 0, false, halfWidth10);
        AddAirwayPoint("Y12", 100, true, halfWidth10);
        for (int i = 0; i < 17; ++i) AddRing("Ring " + std::to_string(i), 1000);
        EXPECT_THROW(Run(), std::string);
    }
    g_enableASPolygonOutput = false;
    EXPECT_EQ(polygons.str(), "C2  # Y12\n0 0\n0 100\n4\n10 -10\n10 110\n-10 110\n-10 -10\n");
    EXPECT_EQ(g_polygonOutput, nullptr);
}

TEST_F(AirwayFixture, ACorridorBeyondTheMapIsCutAtItsEdge) {
    // A width of 1e6 NM pushes every corner past the 16-bit range, so each is clamped to -32768 or
    // 32767.
    AddAirwayPoint("Wide", 0, false, 1e6);
    AddAirwayPoint("Wide", 100, true, 1e6);
    Run();
    ASSERT_EQ(site->airspaceList.size(), 1u);
    auto* poly = dynamic_cast<const AirwayPolygon*>(
        site->airspaceList.front()->airspaceComponentBaseList[0].get());
    ASSERT_NE(poly, nullptr);
    const std::vector<NavLatLongPoint> corners = {
        {-32768, 32767}, {32767, 32767}, {32767, -32768}, {-32768, -32768}};
    EXPECT_EQ(poly->ptList, corners);
}

// Each airway keeps the points within the clip box and ends at the last of them; one left
// with a single point has no corridor and goes without a word.
TEST_F(AirwayFixture, ClippedAirwaysEndAtTheirLastPointWithinTheClipBox) {
    context.clipKM = 100;  // about 2440 map units
    AddAirwayPoint("Y1", 0, false, 5);
    AddAirwayPoint("Y1", 100, false, 5);
    AddAirwayPoint("Y1", 10000, true, 5);  // outside: Y1 ends at 100
    AddAirwayPoint("Y2", 300, false, 5);
    AddAirwayPoint("Y2", 400, true, 5);
    // Lone's first and last points lie outside the clip box, leaving only the point at 200 and so
    // no leg. It is dropped without a warning.
    AddAirwayPoint("Lone", -10000, false, 5);
    AddAirwayPoint("Lone", 200, false, 5);
    AddAirwayPoint("Lone", 10000, true, 5);
    AddRing("After", 3);
    Run();
    std::vector<std::string> names;
    for (const auto& def : site->airspaceList) names.push_back(def->name);
    EXPECT_EQ(names, (std::vector<std::string>{"Y1", "Y2", "After"}));
    // Lowest and highest latitude among the corridor's corners, which hold map y.
    auto yExtent = [&](int i) {
        const AirSpaceDef& def = **std::next(site->airspaceList.begin(), i);
        const auto& pts =
            dynamic_cast<const AirwayPolygon&>(*def.airspaceComponentBaseList[0]).ptList;
        auto [lo, hi] = std::minmax_element(
            pts.begin(), pts.end(), [](auto& a, auto& b) { return a.latitude.ll < b.latitude.ll; });
        return std::make_pair(lo->latitude.ll, hi->latitude.ll);
    };
    // Half a width of 5 NM is 113 units; the legs run north (y, held as the latitude).
    EXPECT_EQ(yExtent(0), std::make_pair(-113, 213));
    // Y2 runs from 300 to 400, so its corners reach from 187 to 513 with the 113-unit half width
    // as caps.
    EXPECT_EQ(yExtent(1), std::make_pair(187, 513));
    EXPECT_EQ(diag.str().find("Warning"), std::string::npos);
}

TEST_F(AirwayFixture, AnAirwayWhoseLastPointNeverComesLeavesNoTrace) {
    // With no point marked last the airway never closes. It is dropped with its points, leaving
    // only Kept in the image.
    AddRing("Kept", 3);
    AddAirwayPoint("Y12", 0, false, 5);
    AddAirwayPoint("Y12", 100, false, 5);
    Run();
    ASSERT_EQ(site->airspaceList.size(), 1u);
    EXPECT_EQ(site->airspaceList.front()->name, "Kept");
    EXPECT_THAT(ndb.str(), HasSubstr("! Airspace Count = 1\n"));
}

TEST_F(AirwayFixture, AnAirwayOfOnePointFailsNamingIt) {
    // A point marked last with no point before it gives no leg, so the run fails with a message
    // naming the airway before any NDB text is written.
    AddAirwayPoint("Lonely", 0, true, 5);
    try {
        Run();
        FAIL() << "no error";
    } catch (const std::string& e) {
        EXPECT_EQ(e, "airspace processing failed on AIRWAY \"Lonely\"!");
    }
    EXPECT_EQ(ndb.str(), "");
}

}  // namespace
