// Forms that published airspace files use: decimal seconds and minutes, OpenAir airways
// (DY with V W=), extended records (AY, AX, AA), out-of-range fields, and names in UTF-8
// or in an 8-bit character set. Checked where they end up: in the airspaces read and in
// the map data written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "convertRun.h"
#include "convertTestSupport.h"
#include "openairReader.h"
#include "openairconvRun.h"
#include "tnpReader.h"

using ::testing::HasSubstr;

namespace {

const char* const kHome = "50:12.400 N 010:48.600 E";

// Parses text from a string stream straight into site, with no files involved: OAfileParse for
// OpenAir, AirFileParse otherwise. It keeps the errors as "line: text" lines together with the
// serious and fatal counts.
struct Read {
    AirSpaceSite site;
    std::string messages;  // "line: text" per error
    int serious = 0, fatal = 0;

    Read(const std::string& text, bool openAir) {
        std::istringstream is(text);
        if (openAir) {
            OAfileParse parser(is, site);
            parser.Process();
            take(parser.errReport);
        } else {
            AirFileParse parser(is, site);
            parser.Process();
            take(parser.errReport);
        }
    }
    void take(const ErrorReport& report) {
        for (auto& e : report.errorList)
            messages += std::to_string(e->lineNumber) + ": " + e->errorText + "\n";
        serious = report.seriousErrorCnt;
        fatal = report.fatalErrorCnt;
    }
    // The pointers stay owned by site and are valid only while this Read exists.
    std::vector<const AirSpaceDef*> defs() const {
        std::vector<const AirSpaceDef*> v;
        for (auto& d : site.airspaceList) v.push_back(d.get());
        return v;
    }
};

struct Converted {
    int exitCode = -1;
    std::string file;  // airspace.txt
    std::string mapData() const {
        std::istringstream is(file);
        std::string line, data;
        while (std::getline(is, line))
            if (line.rfind("A ", 0) == 0) data += line + "\n";
        return data;
    }
};

// The input is named in.txt for OpenAir and in.tnp for TNP. TNP goes through
// RunConversion<AirFileParse>, OpenAir through RunOpenAirConversion with the console report off. A
// nonzero retCode from the driver skips the conversion.
Converted Convert(const std::string& text, bool openAir) {
    ScratchFolder dir;
    const char* const name = openAir ? "in.txt" : "in.tnp";
    WriteFile(name, text);
    Converted r;
    {
        CapturedStream out(std::cout), err(std::cerr);
        Args args{"conv", name, kHome};
        asMain driver(args.argc(), args.argv(), false, kTestTexts);
        if (driver.retCode)
            r.exitCode = driver.retCode;
        else if (openAir)
            r.exitCode = RunOpenAirConversion(driver, false);
        else
            r.exitCode = RunConversion<AirFileParse>(driver, "ended");
    }
    // Read after the captures end but while the scratch folder still exists.
    r.file = ReadFile("airspace.txt");
    return r;
}

// ---- Points ------------------------------------------------------------------------

TEST(PublishedForms, DecimalSecondsAndMinutesGiveTheSameMapDataAsWholeSeconds) {
    // 24 s = 0.4 min; 30.5 s is kept to the hundredth of a second the map data reads.
    const Converted whole = Convert(
        "AC R\nAN A\nDP 50:12:24 N 010:48:00 E\nDP 50:13:00 N 010:49:30 E\n"
        "DP 50:11:00 N 010:49:00 E\n",
        true);
    const Converted decimal = Convert(
        "AC R\nAN A\nDP 50:12.4 N 010:48:00.00 E\nDP 50:13:00.0 N 010:49:30 E\n"
        "DP 50:11:00 N 010:49.0 E\n",
        true);
    EXPECT_EQ(decimal.exitCode, 0);
    EXPECT_NE(whole.mapData(), "");
    EXPECT_EQ(decimal.mapData(), whole.mapData());

    // Coordinates are stored in hundredths of a second: 360000 per degree and 6000 per minute. So
    // 57.79 s gives 5779, while 25.829 s gives 2582: the thousandth is dropped, not rounded up to
    // 2583.
    const Read r("AC R\nDP 41:49:57.79 N 021:43:25.829 E\n", true);
    const auto* list = dynamic_cast<const AirspacePointList*>(
        r.defs()[0]->airspaceComponentBaseList.front().get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->ptList[0].latitude.ll, 41 * 360000 + 49 * 6000 + 5779);
    EXPECT_EQ(list->ptList[0].longitude.ll, 21 * 360000 + 43 * 6000 + 2582);
}

TEST(PublishedForms, AFieldOutOfRangeAbandonsItsAirspaceAndNamesFieldAndValue) {
    // The third case shows 59.5 s accepted, so the fault is the longitude's minutes. The fifth
    // shows that a DB's second point is checked, and the last that V X is checked too.
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"DP 43:60:33 N 001:00:00 E", "Minutes out of range (60)"},
        {"DP 43:59:60 N 001:00:00 E", "Seconds out of range (60)"},
        {"DP 43:59:59.5 N 001:60:00 E", "Minutes out of range (60)"},
        {"DP 91:00:00 N 001:00:00 E", "Degrees out of range (91)"},
        {"DB 43:00:00 N 001:00:00 E, 43:01:00 N 180:00:00 E", "Degrees out of range (180)"},
        {"V X=43:00:60 N 001:00:00 E", "Seconds out of range (60)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const Read r(std::string("AC R\nAN Bad\nDP 43:00:00 N 001:00:00 E\n") + c.line +
                         "\nDP 43:01:00 N 001:00:00 E\nAC Q\nAN Next\nDC 1\n",
                     true);
        EXPECT_EQ(r.messages, std::string("4: ") + c.message + "\n");
        EXPECT_EQ(r.serious, 1);
        EXPECT_EQ(r.fatal, 0);
        ASSERT_EQ(r.defs().size(), 2u);
        EXPECT_EQ(r.defs()[1]->name, "Next");
        EXPECT_EQ(r.defs()[1]->airspaceComponentBaseList.size(), 1u);
    }
}

// The centre is 43:10 N 001:00 E. The arc is rejected with the same message whether its start
// point or its end point lies on that centre.
TEST(PublishedForms, AnArcEndingAtItsCentreAbandonsItsAirspace) {
    for (const char* db : {"DB 43:00:00 N 001:00:00 E, 43:10:00 N 001:00:00 E",
                           "DB 43:10:00 N 001:00:00 E, 43:00:00 N 001:00:00 E"}) {
        SCOPED_TRACE(db);
        const std::string file = std::string("AC D\nAN Bad\nV X=43:10:00 N 001:00:00 E\n") + db +
                                 "\nDP 43:10:00 N 001:00:00 E\nAC R\nAN Next\nDC 1\n";
        EXPECT_EQ(Read(file, true).messages, "4: Arc ends at its centre\n");
        // The rest is written: the arc does not end the run (the airspace it abandoned,
        // empty, has no place in the map data).
        const Converted c = Convert(file, true);
        // A serious error grades the run as 2, and the abandoned, empty airspace is left out of
        // the count.
        EXPECT_EQ(c.exitCode, 2);
        EXPECT_THAT(c.file, HasSubstr("! Airspace Count = 1\r\n"));
    }
}

// ---- Airways -----------------------------------------------------------------------

TEST(PublishedForms, AnOpenAirAirwayIsTheCorridorOfTheSameTnpAirway) {
    // TNP repeats the limits before each point. The OpenAir form gives them once, after the
    // points, and repeats the middle point; the map data must still be identical.
    const Converted tnp = Convert(
        "TYPE=A\nTITLE=UL607\nWIDTH=4\nBASE=FL65\nTOPS=FL195\nAWY=N501000 E0103000\n"
        "BASE=FL65\nTOPS=FL195\nAWY=N501500 E0105000\nBASE=FL65\nTOPS=FL195\n"
        "AWY=N502000 E0110000\n",
        false);
    // TNP limits hold for the next point only; OpenAir's for the whole airway, whatever
    // the order of the records. The width comes before the points; a point repeated
    // makes no leg.
    const Converted openAir = Convert(
        "AC A\nAN UL607\nV W=4\nDY 50:10:00 N 010:30:00 E\nDY 50:15:00 N 010:50:00 E\n"
        "DY 50:15:00 N 010:50:00 E\nDY 50:20:00 N 011:00:00 E\nAL FL65\nAH FL195\n",
        true);
    EXPECT_EQ(tnp.exitCode, 0);
    EXPECT_EQ(openAir.exitCode, 0);
    EXPECT_THAT(openAir.file, HasSubstr("! Airspace Count = 1\r\n"));
    EXPECT_EQ(openAir.mapData(), tnp.mapData());
    // The width counts: the same airway at the default width is another corridor.
    const Converted narrow = Convert(
        "AC A\nAN UL607\nDY 50:10:00 N 010:30:00 E\nDY 50:15:00 N 010:50:00 E\n"
        "DY 50:20:00 N 011:00:00 E\nAL FL65\nAH FL195\n",
        true);
    EXPECT_NE(narrow.mapData(), openAir.mapData());
}

// Each airway point becomes a definition of its own, with type 14. DY points inside the R area are
// split off the same way, while that area's DP points stay in two point lists, one before the
// airway points and one after. After has no V X, so its centre reads as zero.
TEST(PublishedForms, AirwaysEndWithTheirAirspaceAndKeepItsOutline) {
    const Read r(
        "AC A\nAN One\nV W=2\nDY 50:00:00 N 011:00:00 E\nDY 50:10:00 N 011:00:00 E\n"
        "AC R\nAN Area\nDP 50:00:00 N 011:00:00 E\nDY 50:00:00 N 012:00:00 E\n"
        "DY 50:10:00 N 012:00:00 E\nDP 50:10:00 N 011:00:00 E\nDP 50:10:00 N 011:10:00 E\n"
        "AC A\nAN Lonely\nDY 51:00:00 N 011:00:00 E\nAC Q\nAN After\nDC 1\n",
        true);
    const auto defs = r.defs();
    std::ostringstream text;
    for (const AirSpaceDef* d : defs) {
        text << d->name << " " << d->type << ":";
        for (const auto& c : d->airspaceComponentBaseList) text << " " << *c;
        text << "\n";
    }
    EXPECT_EQ(text.str(),
              "One 14: AirwaySegmentPoints: 50:00.000 N 011:00.000 E width=2 floor=unknown "
              "ceil=unknown\n"
              "One 14: AirwaySegmentPoints: 50:10.000 N 011:00.000 E width=2 floor=unknown "
              "ceil=unknown\n"
              "Area 1: PointList: 50:00.000 N 011:00.000 E PointList: 50:10.000 N 011:00.000 E, "
              "50:10.000 N 011:10.000 E\n"
              "Area 14: AirwaySegmentPoints: 50:00.000 N 012:00.000 E width=2 floor=unknown "
              "ceil=unknown\n"
              "Area 14: AirwaySegmentPoints: 50:10.000 N 012:00.000 E width=2 floor=unknown "
              "ceil=unknown\n"
              "After 2: ArcAngle: center=00:00.000 N 000:00.000 E, radius=1, start=-90, "
              "end=270\n");
    // A reference dynamic_cast, so it throws std::bad_cast if the first component is not an airway
    // point. Indices 0 and 1 are One; 3 and 4 are Area's airway points, since index 2 is Area's
    // outline.
    auto last = [&](std::size_t i) {
        return dynamic_cast<const AirwaySegmentPoints&>(*defs[i]->airspaceComponentBaseList.front())
            .isLastPt;
    };
    EXPECT_FALSE(last(0));
    EXPECT_TRUE(last(1));
    EXPECT_FALSE(last(3));
    EXPECT_TRUE(last(4));
    // A single point makes no corridor: the file's fault, at its line.
    EXPECT_EQ(r.messages, "15: Airway of a single point ignored\n");
}

TEST(PublishedForms, AnAirwayWidthMustBeANumberAboveZero) {
    for (const char* line : {"V W=0", "V W=-1", "V W=wide", "V W"}) {
        SCOPED_TRACE(line);
        const Read r(std::string("AC A\nAN A\n") + line +
                         "\nDY 50:00:00 N 011:00:00 E\nDY 50:10:00 N 011:00:00 E\n",
                     true);
        EXPECT_THAT(r.messages, HasSubstr("3: "));
        EXPECT_EQ(r.serious, 1);
        // The airspace is abandoned before its points.
        ASSERT_EQ(r.defs().size(), 1u);
        EXPECT_TRUE(r.defs()[0]->airspaceComponentBaseList.empty());
    }
}

// ---- Extended records --------------------------------------------------------------

TEST(PublishedForms, ExtendedRecordsAreSilentAndAyTypesWhatTheClassDoesNot) {
    // AY sets the type when the class gives none: UNCLASSIFIED becomes restricted. A known class
    // keeps its own type (Q stays danger), and AY's value matches without regard to case. An
    // unknown class stays BadKeyword even with an AY record. AX, AA and AI add no messages.
    const Read r(
        "AC UNCLASSIFIED\nAY RESTRICTED\nAN Typed\nAX 7000\nAA NOTAM\nAI 1234\nDC 1\n"
        "AC Q\nAY PROHIBITED\nAN Kept\nDC 1\n"
        "AC RMZ\nAY TMZ\nAN Unknown\nDC 1\n"
        "AC E\nAY danger\nAN Lower\nDC 1\n",
        true);
    EXPECT_EQ(r.messages, "");
    const auto defs = r.defs();
    ASSERT_EQ(defs.size(), 4u);
    EXPECT_EQ(defs[0]->type, R_restricted);
    EXPECT_EQ(defs[1]->type, Q_danger);
    EXPECT_EQ(defs[2]->type, BadKeyword);
    EXPECT_EQ(defs[3]->type, Q_danger);
}

// ---- Names -------------------------------------------------------------------------

TEST(PublishedForms, UtfEightAndLatinOneNamesGiveTheSameDeviceName) {
    // The same names in 8-bit form and in UTF-8 form; both are expected to read back as the 8-bit
    // form.
    const std::string latin1 = "Z\xFCrich Se\xF1or \xE9t\xE9";
    const std::string utf8 = "Z\xC3\xBCrich Se\xC3\xB1or \xC3\xA9t\xC3\xA9";
    for (bool openAir : {true, false}) {
        SCOPED_TRACE(openAir ? "OpenAir" : "TNP");
        auto file = [&](const std::string& name) {
            return openAir
                       ? "AC R\nAN " + name + "\nV X=50:10:00 N 010:50:00 E\nDC 2\n"
                       : "TYPE=R\nTITLE=" + name + "\nCIRCLE RADIUS=2 CENTRE=N501000 E0105000\n";
        };
        const Read fromLatin1(file(latin1), openAir);
        const Read fromUtf8(file(utf8), openAir);
        EXPECT_EQ(fromLatin1.defs()[0]->name, latin1);
        EXPECT_EQ(fromUtf8.defs()[0]->name, latin1);
        EXPECT_EQ(Convert(file(utf8), openAir).mapData(), Convert(file(latin1), openAir).mapData());
        // Beyond Latin-1 the device has no form: the character shows as '.'.
        EXPECT_EQ(Read(file("\xC4\x8C"
                            "aslav \xE2\x80\x93 1"),
                       openAir)
                      .defs()[0]
                      ->name,
                  ".aslav . 1");
        // One byte that is not UTF-8 anywhere in the file keeps every name 8-bit.
        const Read mixed(file(utf8) + (openAir ? "* caf\xE9\n" : "# caf\xE9\n"), openAir);
        EXPECT_EQ(mixed.defs()[0]->name, utf8);
    }
}

}  // namespace
