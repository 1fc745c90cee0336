// The OpenAir reader: airspaces built from the records, V state, errors and the trace.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "openairReader.h"

namespace {

// 1/100 arc-seconds of d degrees, m minutes, s seconds.
NAVLatLongT dms(int d, int m, int s) {
    // One degree is 360000 units, one minute 6000 and one second 100, so dms(50, 10, 0) is
    // 18,060,000.
    return d * 360000 + m * 6000 + s * 100;
}

struct Parsed {
    AirSpaceSite site;
    ErrorReport errors{25};
    std::string trace;
    std::vector<AirSpaceDef*> defs;

    // Runs the whole parse at construction, then copies out the trace, the built airspaces, the
    // messages and the error counts, so that tests compare plain values.
    explicit Parsed(const std::string& text) {
        std::istringstream is(text);
        std::ostringstream traceOut;
        OAfileParse parser(is, site, &traceOut);
        parser.Process();
        trace = traceOut.str();
        // defs are plain pointers into site.airspaceList and are valid only while this Parsed
        // lives.
        for (auto& d : site.airspaceList) defs.push_back(d.get());
        for (auto& e : parser.errReport.errorList)
            messages += std::to_string(e->lineNumber) + ": " + e->errorText + "\n";
        fatal = parser.errReport.fatalErrorCnt;
        serious = parser.errReport.seriousErrorCnt;
        warnings = parser.errReport.warningCnt;
    }
    // Streams the whole site, so two parses can be compared as text.
    std::string siteText() const {
        std::ostringstream os;
        os << site;
        return os.str();
    }

    std::string messages;  // "line: text" per error
    int fatal = 0, serious = 0, warnings = 0;
};

template <class T>
const T* component(const AirSpaceDef* def, std::size_t i) {
    // Returns null for an index past the end or for a component of another type, so a test can
    // check it with ASSERT_NE and does not crash.
    if (i >= def->airspaceComponentBaseList.size()) return nullptr;
    return dynamic_cast<const T*>(def->airspaceComponentBaseList[i].get());
}

TEST(OAfileParse, BuildsAnOutlineAirspace) {
    Parsed p(
        "* Lake\n"
        "AC r\n"
        "AN Lake Zone\n"
        "AH 5000ft MSL\n"
        "AL 1000ft GND\n"
        "DP 50:00:00 N 011:00:00 E\n"
        "DP 50:10:00 N 011:00:00 E\n"
        "DP 50:10:00 N, 011:20:30 E\n"
        "DP 50:00:00 N 011:00:00 E\n");
    ASSERT_EQ(p.defs.size(), 1u);
    const AirSpaceDef* d = p.defs[0];
    // AC is read case-insensitively, so r gives R_restricted. AH and AL give the ceiling and the
    // floor, and a comma after the N of a DP is accepted.
    EXPECT_EQ(d->name, "Lake Zone");
    EXPECT_EQ(d->type, R_restricted);
    EXPECT_EQ(d->ceiling, MapAltitudeT(MapAltitudeT::MSL, 5000));
    EXPECT_EQ(d->floor, MapAltitudeT(MapAltitudeT::AGL, 1000));
    EXPECT_FALSE(d->openFigure);
    ASSERT_EQ(d->airspaceComponentBaseList.size(), 1u);
    const auto* list = component<AirspacePointList>(d, 0);
    ASSERT_NE(list, nullptr);
    // The repeated first point stays: this format closes every outline itself.
    ASSERT_EQ(list->ptList.size(), 4u);
    EXPECT_EQ(list->ptList[2], NavLatLongPoint(dms(50, 10, 0), dms(11, 20, 30)));
    EXPECT_EQ(p.messages, "");
}

TEST(OAfileParse, ArcsAndCirclesTakeTheCentreAndDirectionOfTheVRecords) {
    Parsed p(
        "AC C\n"
        "AN Arcs\n"
        "V X=49:59:12 N 011:38:19 E\n"
        "DA 4.5,45.9,90.2\n"
        "V D=-\n"
        "DB 50:00:00 N 011:40:00 E , 49:58:00 N 011:40:00 E\n"
        "DC 2\n"
        "AC D\n"
        "DB 50:00:00 N 011:40:00 E,49:58:00 N 011:40:00 E\n"
        "V x = 49:00:00 N 011:00:00 E\n"
        "v d=-\n"
        "DA 1,0,-90\n");
    ASSERT_EQ(p.defs.size(), 2u);
    const NavLatLongPoint centre(dms(49, 59, 12), dms(11, 38, 19));

    const auto* da = component<AirspaceArcAngle>(p.defs[0], 0);
    ASSERT_NE(da, nullptr);
    EXPECT_TRUE(da->clockwise);
    // 45.9 and 90.2 become 45 and 90: angles keep only whole degrees, with the fraction cut off.
    EXPECT_EQ(da->startAngleDeg, 45);
    EXPECT_EQ(da->endAngleDeg, 90);
    EXPECT_DOUBLE_EQ(da->radiusNM, 4.5);
    EXPECT_EQ(da->center, centre);

    const auto* db = component<AirspaceArcEndpoint>(p.defs[0], 1);
    ASSERT_NE(db, nullptr);
    // V D=- made this DB counter-clockwise while the DA before it stays clockwise, so V D affects
    // only arcs that come after it.
    EXPECT_FALSE(db->clockwise);
    EXPECT_EQ(db->center, centre);
    EXPECT_EQ(db->start, NavLatLongPoint(dms(50, 0, 0), dms(11, 40, 0)));
    EXPECT_EQ(db->end, NavLatLongPoint(dms(49, 58, 0), dms(11, 40, 0)));

    // A circle is always drawn clockwise, whatever V D= said.
    const auto* dc = component<AirspaceArcAngle>(p.defs[0], 2);
    ASSERT_NE(dc, nullptr);
    EXPECT_TRUE(dc->clockwise);
    // DC covers a full turn, from -90 to 270 degrees.
    EXPECT_EQ(dc->startAngleDeg, -90);
    EXPECT_EQ(dc->endAngleDeg, 270);
    EXPECT_DOUBLE_EQ(dc->radiusNM, 2);
    EXPECT_EQ(dc->center, centre);

    // The next AC turns the direction back to clockwise but keeps the centre.
    const auto* db2 = component<AirspaceArcEndpoint>(p.defs[1], 0);
    ASSERT_NE(db2, nullptr);
    EXPECT_TRUE(db2->clockwise);
    EXPECT_EQ(db2->center, centre);
    // A lower-case v, x or d and blanks around = are accepted. The new V X moves the centre only
    // for arcs after it.
    const auto* da2 = component<AirspaceArcAngle>(p.defs[1], 1);
    ASSERT_NE(da2, nullptr);
    EXPECT_FALSE(da2->clockwise);
    EXPECT_EQ(da2->center, NavLatLongPoint(dms(49, 0, 0), dms(11, 0, 0)));
    EXPECT_EQ(da2->endAngleDeg, -90);
    EXPECT_EQ(p.messages, "");
}

TEST(OAfileParse, AnArcOrAnIgnoredRecordEndsThePointList) {
    Parsed p(
        "AC Q\n"
        "DP 50:00:00 N 011:00:00 E\n"
        "DP 50:01:00 N 011:00:00 E\n"
        "DA 1,0,90\n"
        "DP 50:02:00 N 011:00:00 E\n"
        "ZZ 50:03:00 N 011:00:00 E\n"
        "DP 50:04:00 N 011:00:00 E\n"
        "AF 123.450\n"
        "DP 50:05:00 N 011:00:00 E\n");
    ASSERT_EQ(p.defs.size(), 1u);
    const AirSpaceDef* d = p.defs[0];
    // There are four components: the first two DPs, the DA, the single DP after it, and a new list
    // started after the unknown ZZ record that takes both following DPs.
    ASSERT_EQ(d->airspaceComponentBaseList.size(), 4u);
    EXPECT_EQ(component<AirspacePointList>(d, 0)->ptList.size(), 2u);
    EXPECT_NE(component<AirspaceArcAngle>(d, 1), nullptr);
    EXPECT_EQ(component<AirspacePointList>(d, 2)->ptList.size(), 1u);
    // AF does not break the list; an unknown record does, with an error of its own.
    EXPECT_EQ(component<AirspacePointList>(d, 3)->ptList.size(), 2u);
    EXPECT_EQ(p.messages, "6: Unknown feature command ignored\n");
    EXPECT_EQ(p.serious, 1);
}

TEST(OAfileParse, ClassesOutsideTheMapDataBecomeBadKeywordWithoutMessage) {
    Parsed p("AC E\nAN Echo\nAC RMZ\nAC\n");
    ASSERT_EQ(p.defs.size(), 3u);
    // Each AC opens an airspace even when its class has no map type, so three defs come out, all
    // BadKeyword and none reported.
    for (const AirSpaceDef* d : p.defs) EXPECT_EQ(d->type, BadKeyword);
    EXPECT_EQ(p.messages, "");
}

TEST(OAfileParse, AMalformedPointAbandonsItsAirspaceWithOneError) {
    Parsed p(
        "AC R\n"
        "AN First\n"
        "DP 50:00:00 N 011:00:00 E\n"
        "DP 50:01:00 011:00:00 E\n"
        "DP 50:02:00 N 011:00:00 E\n"
        "DY nonsense\n"
        "AN Renamed\n"
        "AC Q\n"
        "AN Second\n"
        "DP 50:03:00 N 011:00:00 E\n");
    ASSERT_EQ(p.defs.size(), 2u);
    // What was built before the fault stays.
    EXPECT_EQ(p.defs[0]->name, "First");
    ASSERT_EQ(p.defs[0]->airspaceComponentBaseList.size(), 1u);
    EXPECT_EQ(component<AirspacePointList>(p.defs[0], 0)->ptList.size(), 1u);
    EXPECT_EQ(p.defs[1]->name, "Second");
    EXPECT_EQ(p.messages, "4: Expecting 'N' or 'S'\n");
    EXPECT_EQ(p.fatal, 0);
    EXPECT_EQ(p.serious, 1);
}

TEST(OAfileParse, ALongOutlineIsKeptWhole) {
    std::string text = "AC R\nAN Long\n";
    // Minutes and seconds are written without leading zeros, e.g. i = 61 gives 50:1:1, which the
    // reader still accepts.
    for (int i = 0; i < 1100; ++i)
        text += "DP 50:" + std::to_string(i / 60 % 60) + ":" + std::to_string(i % 60) +
                " N 011:00:00 E\n";
    text += "AC Q\nAN Next\nDP 51:00:00 N 011:00:00 E\n";
    Parsed p(text);
    ASSERT_EQ(p.defs.size(), 2u);
    EXPECT_EQ(component<AirspacePointList>(p.defs[0], 0)->ptList.size(), 1100u);
    EXPECT_EQ(p.messages, "");
    EXPECT_EQ(p.defs[1]->name, "Next");
}

TEST(OAfileParse, LinesOutsideAnAirspaceAreReportedEach) {
    Parsed p("AN Orphan\nDP 50:00:00 N 011:00:00 E\nAC R\nAN Fine\n");
    // Each record before the first AC gets its own error, and the later AC still opens an airspace
    // as usual.
    EXPECT_EQ(p.messages,
              "1: New feature command (AC,TO,TC) expected, ignored\n"
              "2: New feature command (AC,TO,TC) expected, ignored\n");
    ASSERT_EQ(p.defs.size(), 1u);
    EXPECT_EQ(p.defs[0]->name, "Fine");
}

TEST(OAfileParse, TerrainAndObstacleFeaturesLeaveNoTrace) {
    Parsed p(
        "TO Mast\n"
        "DP 50:00:00 N 011:00:00 E\n"
        "AC R\n"
        "AN Kept\n"
        "TC Hill\n"
        "DP 50:00:00 N 011:00:00 E\n"
        "AH 3000ft\n"
        "TO Last\n"
        "DC 1\n");
    // TO and TC start a feature that is not kept. The DP, AH and DC after them are dropped without
    // a message until the next AC, so Kept gets no components and keeps the default ceiling.
    ASSERT_EQ(p.defs.size(), 1u);
    EXPECT_EQ(p.defs[0]->name, "Kept");
    EXPECT_TRUE(p.defs[0]->airspaceComponentBaseList.empty());
    EXPECT_EQ(p.defs[0]->ceiling, MapAltitudeT());
    EXPECT_EQ(p.messages, "");
}

TEST(OAfileParse, DisplayRecordsAreIgnoredSilently) {
    const std::string plain =
        "AC R\nAN One\nAH FL95\nAL GND\nV X=50:00:00 N 011:00:00 E\nDC 3\n"
        "AC Q\nAN Two\nDP 50:00:00 N 011:00:00 E\nDP 50:01:00 N 011:00:00 E\n"
        "DP 50:01:00 N 011:01:00 E\n";
    const std::string display =
        "AC R\nSP 0,1,255,0,0\nSB -1,-1,-1\nAN One\nAT 50:00:00 N 011:00:00 E\nV W=2.5\n"
        "AH FL95\nAL GND\nV Z=100\nV X=50:00:00 N 011:00:00 E\nDC 3\n"
        "AC Q\nAN Two\nSB 0,0,0\nDP 50:00:00 N 011:00:00 E\nSP 0,2,0,0,255\n"
        "DP 50:01:00 N 011:00:00 E\nV z=10\nDP 50:01:00 N 011:01:00 E\n";
    const Parsed a(plain);
    const Parsed b(display);
    EXPECT_EQ(b.messages, "");
    // SP, SB, AT, V W= and V Z= raise no message and leave the parsed site the same as the plain
    // text without them.
    EXPECT_EQ(b.siteText(), a.siteText());
    // The display records do not break the point list.
    ASSERT_EQ(b.defs.size(), 2u);
    EXPECT_EQ(b.defs[1]->airspaceComponentBaseList.size(), 1u);
}

TEST(OAfileParse, VRecordErrors) {
    Parsed p(
        "AC R\n"
        "V Q=1\n"
        "DP 50:00:00 N 011:00:00 E\n"
        "AC Q\n"
        "V D=x\n"
        "DP 50:00:00 N 011:00:00 E\n"
        "AC P\n"
        "V X 50:00:00 N 011:00:00 E\n"
        "AC A\n"
        "V\n");
    ASSERT_EQ(p.defs.size(), 4u);
    // The four bad V records give one message each: two count as warnings, two as serious errors,
    // and none is fatal.
    EXPECT_EQ(p.messages,
              "2: Unknown 'V' line\n"
              "5: V D= missing '+' or '-'\n"
              "8: Expecting '='\n"
              "10: Unknown 'V' line\n");
    EXPECT_EQ(p.warnings, 2);
    EXPECT_EQ(p.serious, 2);
    EXPECT_EQ(p.fatal, 0);
    // The bad direction abandoned its airspace before its point.
    EXPECT_TRUE(p.defs[1]->airspaceComponentBaseList.empty());
}

TEST(OAfileParse, ABadVRecordBetweenAirspacesEndsTheRun) {
    {
        // Outside an airspace a bad V record is not reported; instead Process ends with an
        // exception. A bad direction throws a C string, and a latitude of 91 degrees after a TO
        // feature throws std::invalid_argument.
        std::istringstream is("V D=?\nAC R\n");
        AirSpaceSite site;
        OAfileParse parser(is, site);
        EXPECT_THROW(parser.Process(), const char*);
    }
    {
        std::istringstream is("TO Mast\nV X=91:00:00 N 011:00:00 E\nAC R\n");
        AirSpaceSite site;
        OAfileParse parser(is, site);
        EXPECT_THROW(parser.Process(), std::invalid_argument);
    }
}

TEST(OAfileParse, AnAbandonedAirspaceStillSetsTheCentreSilently) {
    Parsed p(
        "AC R\n"
        "DP 50:00:00 011:00:00 E\n"
        "V X=49:00:00 N 010:00:00 E\n"
        "V D=?\n"
        "V Q\n"
        "DY junk\n"
        "AC Q\n"
        "DC 1\n");
    ASSERT_EQ(p.defs.size(), 2u);
    // Only the bad DP is reported. While the airspace is abandoned, V X still moves the centre
    // that the next airspace's DC uses, and the bad V and DY records raise nothing.
    EXPECT_EQ(p.messages, "2: Expecting 'N' or 'S'\n");
    const auto* dc = component<AirspaceArcAngle>(p.defs[1], 0);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(dc->center, NavLatLongPoint(dms(49, 0, 0), dms(10, 0, 0)));
}

TEST(OAfileParse, UnreadableNumbersCountAsZero) {
    Parsed p("AC R\nDA 2,,20\nDA 2,1e300,-1e300\nDA 2 10 20\n");
    ASSERT_EQ(p.defs.size(), 1u);
    const auto* a = component<AirspaceArcAngle>(p.defs[0], 0);
    ASSERT_NE(a, nullptr);
    // An empty field reads as 0, so DA 2,,20 has a start of 0. The second DA shows that values out
    // of range also read as 0.
    EXPECT_EQ(a->radiusNM, 2);
    EXPECT_EQ(a->startAngleDeg, 0);
    EXPECT_EQ(a->endAngleDeg, 20);
    const auto* huge = component<AirspaceArcAngle>(p.defs[0], 1);
    EXPECT_EQ(huge->startAngleDeg, 0);
    EXPECT_EQ(huge->endAngleDeg, 0);
    // The separators are required.
    EXPECT_EQ(p.messages, "4: Expecting ','\n");
}

TEST(OAfileParse, ARadiusOfZeroOrLessAbandonsItsAirspace) {
    for (const char* line : {"DC", "DC 0", "DC -5", "DC x", "DA ,10,20", "DA -1,0,90"}) {
        SCOPED_TRACE(line);
        Parsed p(std::string("AC R\nAN Bad\nDP 50:00:00 N 011:00:00 E\n") + line +
                 "\nDP 50:01:00 N 011:00:00 E\nAC Q\nAN Next\nDC 1\n");
        ASSERT_EQ(p.defs.size(), 2u);
        EXPECT_EQ(p.defs[0]->airspaceComponentBaseList.size(), 1u);
        EXPECT_EQ(p.defs[1]->airspaceComponentBaseList.size(), 1u);
        EXPECT_EQ(p.messages, "4: Radius must be greater than zero\n");
    }
}

TEST(OAfileParse, AnOverlongLineIsOneErrorAndTheAirspaceGoesOn) {
    Parsed p("AC R\nAN " + std::string(300, 'x') + "\nDP 50:00:00 N 011:00:00 E\n");
    ASSERT_EQ(p.defs.size(), 1u);
    EXPECT_EQ(p.defs[0]->airspaceComponentBaseList.size(), 1u);
    // The overlong AN line is reported once and ignored, but the airspace stays open, so the
    // following DP joins it.
    EXPECT_EQ(p.messages, "2: Line longer than 255 characters, ignored\n");
}

TEST(OAfileParse, TooManyErrorsEndTheRun) {
    std::string text;
    for (int i = 0; i < 30; ++i) text += "junk\n";
    std::istringstream is(text);
    AirSpaceSite site;
    OAfileParse parser(is, site);
    // The thirty lines all lie outside any airspace; once serious errors reach 25, Process throws
    // std::overflow_error and the count ends at 25.
    EXPECT_THROW(parser.Process(), std::overflow_error);
    EXPECT_EQ(parser.errReport.seriousErrorCnt, 25);
}

TEST(OAfileParse, EmptyAndCommentOnlyInputsGiveNothing) {
    // The three NUL bytes read as a blank line, so that input too yields nothing.
    for (const std::string& text : {std::string(), std::string("\n\n"), std::string("* only\n*\n"),
                                    std::string("\0\0\0", 3)}) {
        Parsed p(text);
        EXPECT_TRUE(p.defs.empty());
        EXPECT_EQ(p.messages, "");
    }
}

TEST(OAfileParse, TracesWhatItReadsAndBuilds) {
    Parsed p(
        "AC R\n"
        "AH FL65\n"
        "V X=50:00:00 N 011:00:00 E\n"
        "V D=-\n"
        "DP 50:00:00 N 011:00:00 E\n"
        "DA 1,0,90\n"
        "DB 50:00:00 N 011:01:00 E,50:01:00 N 011:00:00 E\n"
        "DC 2.5\n");
    // Each record is traced as its command and body, followed by a line for what it built, though
    // AC adds none. Points print as degrees, minutes and thousandths, and the end of input adds
    // "EOF ".
    EXPECT_EQ(p.trace,
              "oaLine.command: AC, .body: R\n"
              "oaLine.command: AH, .body: FL65\n"
              "Altitude = FL 65\n"
              "oaLine.command: V, .body: X=50:00:00 N 011:00:00 E\n"
              "V X center point = 50:00.000 N 011:00.000 E\n"
              "oaLine.command: V, .body: D=-\n"
              "V counter-clockwise\n"
              "oaLine.command: DP, .body: 50:00:00 N 011:00:00 E\n"
              "Added (DP) point 50:00.000 N 011:00.000 E\n"
              "oaLine.command: DA, .body: 1,0,90\n"
              "Added (DA) arc ArcAngle: center=50:00.000 N 011:00.000 E, radius=1, start=0, "
              "end=90\n"
              "oaLine.command: DB, .body: 50:00:00 N 011:01:00 E,50:01:00 N 011:00:00 E\n"
              "Added (DB) arc ArcEndpoint: center=50:00.000 N 011:00.000 E, start=50:00.000 N "
              "011:01.000 E, end=50:01.000 N 011:00.000 E\n"
              "oaLine.command: DC, .body: 2.5\n"
              "Added (DC) circle ArcAngle: center=50:00.000 N 011:00.000 E, radius=2.5, "
              "start=-90, end=270\n"
              "EOF \n");
}

}  // namespace
