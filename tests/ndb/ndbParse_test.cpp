/*
 * Tests the whole-file parser, which reads a version line, a header and point records into a
 * caller's buffer, can sort the points by name, and stores any map data from A records right after
 * the points. Most problems are collected as numbered error entries while parsing goes on; a
 * missing file and a bad version record throw ParseException. Parsed and MapOnly keep the buffer,
 * the stream and the parser alive together, and Errors renders each entry as "line: text" for
 * direct comparison. The map-data tests also check the global accessor that the parser points at
 * an accepted image.
 */
#include "ndbParse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mapdata.h"
#include "ndbTestText.h"

namespace {

using namespace ndbtest;

// Room for 900 point records of 103 bytes (92700) plus 5503 more bytes for map data.
constexpr std::size_t kCheckerBufferSize = 98203;

struct Parsed {
    explicit Parsed(const std::string& text, std::size_t size = kCheckerBufferSize,
                    bool sort = true)
        : buffer(size + 1), in(text) {
        // The parser does its work in its constructor, so the points and the error list are ready
        // as soon as Parsed is built.
        db = std::make_unique<ParseDBfile>(in, "TEST.NDB", buffer.data(), size, sort);
    }
    std::vector<std::string> Errors() const {
        std::vector<std::string> list;
        for (int i = 0; i < db->errorCount; ++i)
            list.push_back(std::to_string(db->errors[i].lineNumber) + ": " + db->errors[i].text);
        return list;
    }
    // Names are 7 blank-padded bytes with no terminator.
    std::string Name(int i) const { return std::string(db->Points()[i].shortName, 7); }

    std::vector<std::uint8_t> buffer;
    std::istringstream in;
    std::unique_ptr<ParseDBfile> db;
};

using Errors = std::vector<std::string>;

TEST(ParseDBfile, ReadsHeaderAndPoints) {
    Parsed p(kVersion +
             "H \"Club area\", Timezone -5:30, Magvar 12.57, Home \"HOME\"\n"
             "P \"HOME\",30:12.500N,099:45:30 W,350M,LA,KERV,\"Home \x94 field\"\n"
             "P \"TP1\",30:00.000N,099:00.000W\n");
    EXPECT_EQ(p.Errors(), Errors{});
    const NAVdbHeader& site = p.db->site;
    EXPECT_EQ(std::string(site.longDescription, 10), "Club area ");
    EXPECT_EQ(site.timezoneOffsetMinutes, -330);
    EXPECT_EQ(site.magVarDegTenths, 125);
    // Only the dip stays unknown, because the three values given clear their unknown bits.
    EXPECT_EQ(site.flags, NAVdbHeader::kDipIsUnknown);
    EXPECT_EQ(std::string(site.homeName, 7), "HOME   ");
    ASSERT_EQ(site.pointCount, 2);
    EXPECT_EQ(site.mapDataLength, 0u);

    const NAVdbPoint& home = p.db->Points()[0];
    EXPECT_EQ(p.Name(0), "HOME   ");
    EXPECT_EQ(home.latitudeLLS, 10875000);
    EXPECT_EQ(home.longitudeLLS, -(99 * 360000 + 45 * 6000 + 3000));
    EXPECT_EQ(home.elevationMeters, 350);
    EXPECT_EQ(home.attributeFlags, NAVdbPoint::kAttrA | NAVdbPoint::kAttrL);
    EXPECT_EQ(std::string(home.ICAO, 5), std::string("KERV\0", 5));
    // The text's \x94 in the description is stored as \xBA.
    EXPECT_EQ(std::string(home.longDescription, 13), "Home \xBA field ");

    const NAVdbPoint& tp = p.db->Points()[1];  // defaults of the fields left out
    EXPECT_TRUE(tp.ElevationIsUnknown());
    EXPECT_EQ(tp.attributeFlags, 0);
    EXPECT_EQ(std::string(tp.ICAO, 5), std::string(5, '\0'));
    EXPECT_EQ(std::string(tp.longDescription, 80), std::string(80, ' '));
}

TEST(ParseDBfile, LineEndFormsReadTheSame) {
    const std::string lf = File(PointLine("TP1") + "! note\n" + PointLine("TP2"));
    std::string crlf;
    // Builds the same text with CR LF line ends; a third copy adds a final 0x1A byte.
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    Parsed a(lf), b(crlf), c(crlf + "\x1A");
    for (const Parsed* p : {&a, &b, &c}) {
        EXPECT_EQ(p->Errors(), Errors{});
        EXPECT_EQ(std::memcmp(&p->db->site, &a.db->site, sizeof(NAVdbHeader)), 0);
        // The point records are compared as raw bytes, so every field must match.
        EXPECT_EQ(std::memcmp(p->buffer.data(), a.buffer.data(), 3 * sizeof(NAVdbPoint)), 0);
    }
}

TEST(ParseDBfile, ContinuedRecordAcrossACommentHasAllFields) {
    // A trailing backslash continues the record on the next line that is not a comment, so the
    // comment in between does not break the record.
    Parsed p(
        File("P \"TP1\",30:12.500N,\\\n! comment between\n"
             "099:45.000W,350M,LT,EDDF,\"Desc\"\n"));
    EXPECT_EQ(p.Errors(), Errors{});
    ASSERT_EQ(p.db->site.pointCount, 2);
    const NAVdbPoint& tp = p.db->Points()[1];
    EXPECT_EQ(tp.longitudeLLS, -(99 * 360000 + 45 * 6000));
    EXPECT_EQ(tp.attributeFlags, NAVdbPoint::kAttrL | NAVdbPoint::kAttrT);
    EXPECT_EQ(std::string(tp.longDescription, 5), "Desc ");
}

TEST(ParseDBfile, ErrorTextShowsTheStartOfTheLine) {
    // One bad field produces two entries: the field's own message, then a message saying the
    // record's latitude is illegal.
    Parsed p(File("P \"TP1\",30:12.500X,010:00.000E,100M,L,,\"" + std::string(60, 'd') + "\"\n"));
    // 74 characters of message and line at most, after ": ".
    EXPECT_EQ(
        p.Errors(),
        (Errors{"4: Latitude must be 'N' or 'S' (North or South): P \"TP1\",30:12.500X,010:00.000E",
                "4: Illegal latitude: P \"TP1\",30:12.500X,010:00.000E,100M,L,,\"" +
                    std::string(18, 'd')}));
}

TEST(ParseDBfile, FieldErrorsStopTheRecordButKeepThePoint) {
    Parsed p(
        File("P \"TOOLONGX\",30:00.000N,010:00.000E,0M,L\n"
             "P TP2,30:00.000N,010:00.000E\n"
             "P \"TP3\",30:00.000N,010:00.000E,100M,Q\n"
             "P \"TP4\",30:00.000N,010:00.000E,100M,L,ED\n"
             "P \"TP5\",30:00.000N,010:00.000E,100M,L,EDDF\n"
             "P \"T\xB0P6\",30:00.000N\n"));
    EXPECT_EQ(
        p.Errors(),
        (Errors{"4: name or description too long: P \"TOOLONGX\",30:00.000N,010:00.000E,0M,L",
                "4: Elevation must be non-zero (code 1M for sea-level): P \"TOOLONGX\",30:00.000N,",
                "5: missing opening quote character: P TP2,30:00.000N,010:00.000E",
                "5: Illegal short point name: P TP2,30:00.000N,010:00.000E",
                "6: Illegal Flag(s): P \"TP3\",30:00.000N,010:00.000E,100M,Q",
                "7: ICAO symbol must be null, or a 3-to-5 character alpha-numeric: P \"TP4\",30:00",
                "8: Illegal long description: P \"TP5\",30:00.000N,010:00.000E,100M,L,EDDF",
                "9: Character '\xB0' not allowed: P \"T\xB0P6\",30:00.000N",
                "9: Illegal longitude: P \"T\xB0P6\",30:00.000N"}));
    // All kept; the missing quote is fatal, so they stay in file order.
    ASSERT_EQ(p.db->site.pointCount, 7);
    // The over-long name is kept cut to seven characters, and FindPoint returns 1 because the
    // fatal error left the points unsorted.
    EXPECT_EQ(p.db->FindPoint("TOOLONG"), 1);
    // An elevation that fails the zero check stays 0 in the record.
    EXPECT_EQ(p.db->Points()[1].elevationMeters, 0);
    // A name that could not be read is kept as blanks.
    EXPECT_EQ(p.Name(2), "       ");
    EXPECT_EQ(p.db->FindPoint("T.P6"), 6);
    EXPECT_EQ(p.db->Points()[p.db->FindPoint("TP3")].attributeFlags, 0);
}

TEST(ParseDBfile, HeaderFieldsAndTheirMessages) {
    // Every missing or invalid header field gets its own entry. When the Home field is missing,
    // the blank home name is later reported as undefined, at the line after the blank line at the
    // end. A point placed before any header gives "No header record found".
    const struct {
        std::string header;
        Errors errors;
    } cases[] = {
        {"H \"S\", Timezone 24:00, Magvar 1, Home \"HOME\"",
         {"2: invalid Timezone field: H \"S\", "
          "Timezone 24:00, Magvar 1, Home \"HOME\""}},
        {"H \"S\", Timezone, Magvar -40, Home \"HOME\"",
         {"2: invalid Timezone field: H \"S\", Timezone, Magvar -40, Home \"HOME\"",
          "2: invalid Magvar field: H \"S\", Timezone, Magvar -40, Home \"HOME\""}},
        {"H \"S\", Timezone 1:00, Home \"HOME\"",
         {"2: missing Magvar field: H \"S\", Timezone 1:00, Home \"HOME\"",
          "2: missing Home field: H \"S\", Timezone 1:00, Home \"HOME\"",
          "5: The specified home point '       ' was not defined: P \"HOME\",48:00.000N,010:"}},
        {"H \"S\", Timezone 1:00, Magvar U, Home HOME",
         {"2: missing opening quote character: H \"S\", Timezone 1:00, Magvar U, Home HOME",
          "2: invalid Home field: H \"S\", Timezone 1:00, Magvar U, Home HOME"}},
        {"H Site, Timezone 1:00, Magvar U, Home \"HOME\"",
         {"2: missing opening quote character: H Site, Timezone 1:00, Magvar U, Home \"HOME",
          "2: Invalid description in header record: H Site, Timezone 1:00, Magvar U, Home "}},
        {"P \"HOME\",48:00.000N,010:00.000E",
         {"2: No header record found: P \"HOME\",48:00.000N,"
          "010:00.000E"}},
    };
    for (const auto& c : cases) {
        Parsed p(kVersion + c.header + "\n" + PointLine("HOME") + "\n");
        EXPECT_EQ(p.Errors(), c.errors) << c.header;
    }
}

TEST(ParseDBfile, UnknownHeaderValues) {
    // Unknown values set their unknown bits and leave the timezone offset at 0. The blank home
    // name is still reported as undefined against the point line.
    Parsed p(kVersion + "H \"S\", Timezone u, Magvar U, Home U\n" + PointLine("HOME"));
    EXPECT_EQ(p.Errors(), (Errors{"4: The specified home point '       ' was not defined: P "
                                  "\"HOME\",48:00.000N,010:"}));
    EXPECT_TRUE(p.db->site.timezoneIsUnknown());
    EXPECT_TRUE(p.db->site.variationIsUnknown());
    EXPECT_TRUE(p.db->site.homeIsUnknown());
    EXPECT_EQ(p.db->site.timezoneOffsetMinutes, 0);
}

TEST(ParseDBfile, VersionProblems) {
    // Version problems throw from the constructor; the lambda returns the exception text, or a
    // marker when nothing is thrown.
    auto thrown = [](const std::string& text) -> std::string {
        try {
            Parsed p(text);
        } catch (const ParseException& e) {
            return e.Text();
        }
        return "nothing thrown";
    };
    EXPECT_EQ(thrown("! only\n! comments\n"), "End of file before version record");
    EXPECT_EQ(thrown("H \"S\"\n"), "Invalid version record");
    EXPECT_EQ(thrown("V ...\n"), "Invalid version record");

    // A readable version record with the wrong version is listed as an error rather than thrown,
    // and nothing after it is used: there are no points and the header keeps its Init state. The
    // line in the message keeps its leading blanks and loses its trailing ones.
    Parsed wrong("  V TORVEKNAV3 \n" + HeaderLine() + PointLine("HOME"));
    EXPECT_EQ(wrong.Errors(), (Errors{"1: Incorrect file version, required version is TORVEKNAV4: "
                                      "  V TORVEKNAV3"}));
    EXPECT_EQ(wrong.db->site.pointCount, 0);
    EXPECT_TRUE(wrong.db->site.timezoneIsUnknown());
    EXPECT_EQ(wrong.db->site.longDescription[0], ' ');

    // The version keyword may follow V without a blank, and text after it is ignored.
    Parsed tight("VTORVEKNAV4; the keyword ends here\n" + HeaderLine() + PointLine("HOME"));
    EXPECT_EQ(tight.Errors(), Errors{});
}

TEST(ParseDBfile, MissingFileThrows) {
    try {
        // Opening a file by name throws when the file cannot be opened, and the exception carries
        // no line number.
        ParseDBfile db("no such file.ndb", nullptr, 0, true);
        FAIL();
    } catch (const ParseException& e) {
        EXPECT_STREQ(e.message, "Input file not found (unique 8-char name?)");
        EXPECT_FALSE(e.hasLine);
    }
}

TEST(ParseDBfile, ReadsAFileByName) {
    const char* name = "ndb_parse_test_file.ndb";
    {
        // Written in binary mode so the line ends are exactly the ones in the text.
        std::ofstream out(name, std::ios::binary);
        out << File(PointLine("TP1"));
    }
    std::vector<std::uint8_t> buffer(1000);
    ParseDBfile db(name, buffer.data(), buffer.size(), true);
    EXPECT_EQ(db.errorCount, 0);
    EXPECT_EQ(db.site.pointCount, 2);
    // Removes the temporary file the test created in the working directory.
    std::remove(name);
}

TEST(ParseDBfile, ThirtyBadRecordsFillTheListAndStop) {
    std::string body;
    for (int i = 0; i < 30; ++i) body += "X bad record\n";
    Parsed p(File(PointLine("ZZZ") + PointLine("AAA") + body));
    const Errors errors = p.Errors();
    ASSERT_EQ(errors.size(), 25u);
    EXPECT_EQ(errors[0], "6: Illegal point record: X bad record");
    EXPECT_EQ(errors[24], "30: Too many errors, processing stopped");
    EXPECT_GE(p.db->fatalCount, 1);
    EXPECT_EQ(p.Name(1), "ZZZ    ");  // not sorted
}

TEST(ParseDBfile, DuplicateNamesAreReportedAndKept) {
    Parsed p(File(PointLine("abc") + PointLine("ABC")));
    // Names are compared without regard to case, so ABC duplicates abc, and both records are still
    // stored.
    EXPECT_EQ(p.Errors(),
              (Errors{"5: Duplicate point name 'ABC    ': P \"ABC\",48:00.000N,010:00.000E,"
                      "500M,L"}));
    EXPECT_EQ(p.db->site.pointCount, 3);
}

TEST(ParseDBfile, SortsByNameOrder) {
    Parsed p(File(PointLine("A10") + PointLine("b") + PointLine("A9")));
    ASSERT_EQ(p.db->site.pointCount, 4);
    // The sort ignores case and compares digit runs by value, so A9 comes before A10 and b before
    // HOME. FindPoint ignores case too, and it does not match a mere prefix.
    EXPECT_EQ(p.Name(0) + p.Name(1) + p.Name(2) + p.Name(3), "A9     A10    b      HOME   ");
    EXPECT_EQ(p.db->FindPoint("a10"), 1);
    EXPECT_EQ(p.db->FindPoint("A1"), -1);

    Parsed unsorted(File(PointLine("A10") + PointLine("A9")), kCheckerBufferSize, false);
    // With sorting off the points stay in file order.
    EXPECT_EQ(unsorted.Name(0), "HOME   ");
}

TEST(ParseDBfile, PointLimitIs900) {
    std::string body;
    for (int i = 1; i <= 904; ++i) body += PointLine("P" + std::to_string(i));
    Parsed p(File(body));
    // Reading stops at the first point over the limit, so only one error is listed even though
    // more points follow.
    EXPECT_EQ(p.db->site.pointCount, 900);
    EXPECT_EQ(p.Errors(),
              (Errors{"903: Maximum number of parsable points [900] exceeded: P \"P900\","
                      "48:00.000N,010:00"}));
    EXPECT_EQ(p.db->FindPoint("P899"), 899);  // after HOME and P1 to P898
    EXPECT_EQ(p.db->FindPoint("P900"), -1);

    // The limit also depends on the buffer: two records plus 50 bytes hold only two points, and
    // the message names that number.
    Parsed small(File(PointLine("TP1") + PointLine("TP2")), 2 * sizeof(NAVdbPoint) + 50);
    EXPECT_EQ(small.db->site.pointCount, 2);
    EXPECT_EQ(small.Errors()[0].substr(0, 50),
              "5: Maximum number of parsable points [2] exceeded:");
}

TEST(ParseDBfile, HomePointMustBeLandable) {
    // A home point without the L attribute is an error.
    Parsed p(kVersion + HeaderLine() + PointLine("HOME", "48:00.000N", "010:00.000E", "500M,T"));
    EXPECT_EQ(p.Errors(), (Errors{"4: The home point 'HOME   ' is not 'Landable': P \"HOME\",48:00."
                                  "000N,010:00.000E,"}));
}

TEST(ParseDBfile, TandLRecordsGiveOneNotice) {
    // The notice flag is process-wide state, so it is reset first to keep this test independent of
    // the ones before it.
    ParseDBfile_base::ResetProcessNotices();
    Parsed p(File("T anything\nL anything\n" + PointLine("TP1")));
    Parsed again(File("T anything\n"));
    // The notice is given once per process, until the notices are reset.
    EXPECT_EQ(p.Errors(),
              Errors{"4: T and L records are ignored by this version of PTCHK: T anything"});
    EXPECT_EQ(again.Errors(), Errors{});
    EXPECT_EQ(p.db->site.pointCount, 2);
    ParseDBfile_base::ResetProcessNotices();
    Parsed afterReset(File("T anything\n"));
    EXPECT_EQ(afterReset.Errors(),
              Errors{"4: T and L records are ignored by this version of PTCHK: T anything"});
}

// --- map data ---

TEST(ParseDBfile, MapDataNearHomeIsAccepted) {
    // 360000 units is one degree, so the map's home lies a quarter of a degree north of the site
    // home.
    const auto image = EmptyMapImage(kHomeLat + 360000 / 4, kHomeLon);
    Parsed p(File(PointLine("TP1") + "\n! map data\n" + MapLines(image)));
    EXPECT_EQ(p.Errors(), Errors{});
    ASSERT_EQ(p.db->site.mapDataLength, 90u);
    EXPECT_EQ(std::memcmp(p.db->MapData(), image.data(), 90), 0);
    // The image is stored straight after the two point records in the caller's buffer, and the
    // global accessor is pointed at it.
    EXPECT_EQ(p.db->MapData(), p.buffer.data() + 2 * sizeof(NAVdbPoint));
    EXPECT_EQ(PF_MapDataAccessor::GetMapHdr(),
              reinterpret_cast<const NAVmapHeaderT*>(p.db->MapData()));
}

std::int32_t KmNorth(double km) {
    // Converts kilometres north to angle units at about 111.19 km and 360000 units to the degree;
    // 250 km gives roughly 809,000 units.
    return std::int32_t(std::lround(km / 111.1949266967614 * 360000));
}

TEST(ParseDBfile, MapHomeMustBeWithin300Km) {
    Parsed near(File(MapLines(EmptyMapImage(kHomeLat + KmNorth(250), kHomeLon))));
    EXPECT_EQ(near.Errors(), Errors{});

    Parsed far(File(MapLines(EmptyMapImage(kHomeLat + KmNorth(350), kHomeLon))));
    ASSERT_EQ(far.Errors().size(), 1u);
    EXPECT_EQ(far.Errors()[0].substr(far.Errors()[0].find(':') + 2),
              "Map \"home\" differs from NDB site Home by ~350 km (must be within 300km)");
    // A map home that is too far away is reported, but the image is still kept.
    EXPECT_EQ(far.db->site.mapDataLength, 90u);
}

TEST(ParseDBfile, ChangedMapByteFailsTheCheck) {
    auto image = EmptyMapImage(kHomeLat, kHomeLon);
    image[40] ^= 0x01;
    Parsed p(File(MapLines(image)));
    ASSERT_EQ(p.Errors().size(), 1u);
    EXPECT_EQ(p.Errors()[0].substr(0, 29), "9: Map data fails error-check");
    // A failed check drops the image and leaves no airspace data available.
    EXPECT_EQ(p.db->site.mapDataLength, 0u);
    EXPECT_FALSE(PF_MapDataAccessor::airspaceDataAvailable());
}

TEST(ParseDBfile, MapDataClaimingMoreBytesThanReadIsRefused) {
    NAVmapHeaderT hdr;
    hdr.aggregateLength = 200;  // only the 90-byte header follows
    hdr.ASarrayOffset = 90;
    hdr.shapeArrayOffset = 90;
    hdr.mapHomePoint.latitude = kHomeLat;
    hdr.mapHomePoint.longitude = kHomeLon;
    hdr.setCheckSum(90);
    std::vector<std::uint8_t> image(90);
    std::memcpy(image.data(), &hdr, 90);
    // The checksum is set for the 90 bytes present, so only the claimed length can make the check
    // fail.
    Parsed p(File(MapLines(image)));
    ASSERT_EQ(p.Errors().size(), 1u);
    EXPECT_NE(p.Errors()[0].find("Map data fails error-check"), std::string::npos);
    EXPECT_EQ(p.db->site.mapDataLength, 0u);
}

TEST(ParseDBfile, ARecordsFormTheImageInFileOrder) {
    // 173, 222 and 3 are the image's first bytes; a final comma adds nothing.
    Parsed p(File("A 173,222,3,\n"));
    EXPECT_EQ(p.db->MapData()[0], 0xAD);
    EXPECT_EQ(p.db->MapData()[1], 0xDE);
    EXPECT_EQ(p.db->MapData()[2], 0x03);
    EXPECT_EQ(p.db->MapData()[3], 0);  // nothing more was stored
    ASSERT_EQ(p.Errors().size(), 1u);  // 3 bytes are no image
    // The three bytes stay in the buffer, but the image length stays 0 because the data is
    // refused.
    EXPECT_EQ(p.db->site.mapDataLength, 0u);
}

TEST(ParseDBfile, OnlyALinesAfterMapData) {
    const auto image = EmptyMapImage(kHomeLat, kHomeLon);
    // Once map data has begun, a point record is skipped with an error and reading goes on. A bad
    // A value ends its line, but the byte before it is kept.
    Parsed p(File(MapLines(image) + PointLine("LATE") + "A 1,x,2\n"));
    EXPECT_EQ(
        p.Errors(),
        (Errors{"9: Only 'A' airspace lines permitted here, line ignored: P \"LATE\",48:00.000N,01",
                "10: Invalid 'A' line: A 1,x,2"}));
    EXPECT_EQ(p.db->site.mapDataLength, 91u);  // the image, and the 1 before the bad value
    EXPECT_EQ(p.db->site.pointCount, 1);
}

TEST(ParseDBfile, MapDataBeyondTheBufferStops) {
    const auto image = EmptyMapImage(kHomeLat, kHomeLon);
    // Room for one point and 60 map bytes: the image stops at 60 bytes, and the line that would
    // overflow the buffer is reported.
    Parsed p(File(MapLines(image)), sizeof(NAVdbPoint) + 60);
    EXPECT_EQ(p.Errors(),
              (Errors{"7: Out of space reading airspace data: A 0,0,0,0,0,0,0,0,0,0,0,0,"
                      "0,0,0,0,0,0,0,"}));
    EXPECT_EQ(p.db->site.mapDataLength, 60u);
    EXPECT_EQ(p.buffer.back(), 0);  // the byte after the buffer given
}

// --- map-data lines alone, as a conversion program writes them ---

struct MapOnly {
    // In this mode only A lines are read, into the buffer from its start, and no version record or
    // header is needed.
    explicit MapOnly(const std::string& text, std::size_t size = 65536) : buffer(size), in(text) {
        db = std::make_unique<ParseDBfile>(in, "MAP.TXT", buffer.data(), size,
                                           ParseDBfile::MapDataOnly{});
    }
    std::vector<std::uint8_t> buffer;
    std::istringstream in;
    std::unique_ptr<ParseDBfile> db;
};

TEST(ParseDBfileMapDataOnly, ReadsTheImageBehindComments) {
    const auto image = EmptyMapImage(kHomeLat, kHomeLon);
    // Comment lines, a bare comment and an empty line, all with CR LF ends, may come before the A
    // lines.
    MapOnly p("! Output from tnpconv\r\n!\r\n\r\n" + MapLines(image));
    EXPECT_EQ(p.db->errorCount, 0);
    EXPECT_EQ(p.db->site.pointCount, 0);
    ASSERT_EQ(p.db->site.mapDataLength, 90u);
    EXPECT_EQ(std::memcmp(p.buffer.data(), image.data(), 90), 0);
    EXPECT_EQ(PF_MapDataAccessor::GetMapHdr(), reinterpret_cast<NAVmapHeaderT*>(p.buffer.data()));
}

TEST(ParseDBfileMapDataOnly, ProblemsAreListed) {
    const struct {
        const char* what;
        std::string text;
        std::string firstError;  // empty: no error
        std::uint32_t imageBytes;
        std::uint32_t bytesRead;
    } cases[] = {
        {"only comments", "! nothing converted\n", "", 0, 0},
        {"a point record, ignored", PointLine("HOME") + MapLines(EmptyMapImage(kHomeLat, kHomeLon)),
         "1: Only 'A' airspace lines permitted here, line ignored: P \"HOME\",48:00.000N,01", 90,
         90},
        {"cut short", "A 173,222,3,\n", "2: Map data fails error-check: A 173,222,3,", 0, 3},
        {"a bad value", "A 173,x\n", "1: Invalid 'A' line: A 173,x", 0, 1},
    };
    // mapBytesRead counts the bytes taken from A lines even when the image is refused, while
    // mapDataLength counts only an accepted image. Airspace data is available exactly when an
    // image was accepted.
    for (const auto& c : cases) {
        MapOnly p(c.text);
        EXPECT_EQ(p.db->site.mapDataLength, c.imageBytes) << c.what;
        EXPECT_EQ(p.db->mapBytesRead, c.bytesRead) << c.what;
        EXPECT_EQ(PF_MapDataAccessor::airspaceDataAvailable(), c.imageBytes != 0) << c.what;
        if (c.firstError.empty()) {
            EXPECT_EQ(p.db->errorCount, 0) << c.what;
        } else {
            ASSERT_GE(p.db->errorCount, 1) << c.what;
            EXPECT_EQ(std::to_string(p.db->errors[0].lineNumber) + ": " + p.db->errors[0].text,
                      c.firstError)
                << c.what;
        }
    }
}

}  // namespace
