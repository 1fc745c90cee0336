/*
 * Checks ReadMapSource on each kind of file it accepts: a bare map image, a database image
 * (header, points, then map data), an NDB file and converter output. It also checks the files it
 * refuses. Every accepted file must give the same image bytes, its clip distance and its notes. In
 * no case may the global map-data accessor be left holding data. Problems that leave the map data
 * usable come back as notes naming file and line, and unusable input throws MapSourceError with a
 * reason.
 */
#include "mapSource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "airspace/imageBuilder.h"
#include "database.h"
#include "ndb/ndbTestText.h"

namespace {

using namespace ndbtest;

// The sentence written after clipping, from which a reader takes 40 as the source's clip distance.
const std::string kClipLine =
    "! Any airspace figures completely outside the clip box (+-40km from home) were ignored.\r\n";

// A one-airspace image about the home point of ndbtest::File(): 150 bytes.
std::vector<std::uint8_t> zoneImage() {
    TestAirspace a;
    a.name = "ZONE";
    a.records = {polygonRecord({{0, 0}, {100, 0}, {0, 100}}),
                 conicRecord(0, 100, 100, 0, 100, 100)};
    // The image is exactly 150 bytes, the length the database-image cases below put into their
    // headers.
    return buildImage(kHomeLat, kHomeLon, {a});
}

std::string bytesOf(const std::vector<std::uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

// As ptchk32 -f writes it: header, points, map data.
std::string databaseImage(const std::vector<std::uint8_t>& map, std::uint32_t mapLength,
                          int points = 2) {
    // mapLength goes into the header as given, so a header can claim more or fewer bytes than
    // follow. With 2 points and 150 bytes the file is 456 bytes: 100 for the header and 103 for
    // each point.
    NAVdbHeader hdr;
    hdr.Init();
    std::memcpy(hdr.longDescription, "Test site", 9);
    hdr.pointCount = static_cast<std::uint16_t>(points);
    hdr.mapDataLength = mapLength;
    std::string file(reinterpret_cast<const char*>(&hdr), sizeof hdr);
    for (int i = 0; i < points; ++i) {
        NAVdbPoint p;
        p.Init();
        file.append(reinterpret_cast<const char*>(&p), sizeof p);
    }
    return file + bytesOf(map);
}

TEST(ReadMapSource, EveryKindOfFileGivesTheImage) {
    const auto image = zoneImage();
    const struct {
        const char* what;
        std::string bytes;
        MapSourceKind kind;
        int clipKm;
    } cases[] = {
        {"bare image", bytesOf(image), MapSourceKind::kMapImage, 0},
        {"database image", databaseImage(image, 150), MapSourceKind::kDatabaseImage, 0},
        {"NDB file", File("! map data\n" + kClipLine + MapLines(image)), MapSourceKind::kNdbFile,
         40},
        {"conversion output", "! Output from tnpconv\r\n" + kClipLine + "\r\n" + MapLines(image),
         MapSourceKind::kConverterOutput, 40},
        {"conversion output without clip distance", "\n  \n" + MapLines(image),
         MapSourceKind::kConverterOutput, 0},
    };
    // However the file was read, the accessor must be left with no airspace data available.
    for (const auto& c : cases) {
        const MapSource source = ReadMapSource(c.bytes, "F");
        EXPECT_EQ(source.kind, c.kind) << c.what;
        EXPECT_EQ(source.image, image) << c.what;
        EXPECT_EQ(source.clipKm, c.clipKm) << c.what;
        EXPECT_TRUE(source.notes.empty()) << c.what;
        EXPECT_FALSE(PF_MapDataAccessor::airspaceDataAvailable()) << c.what;
    }
}

TEST(ReadMapSource, ProblemsThatLeaveTheMapDataSoundAreNotes) {
    // 1200000 hundredths of an arc-second is 3.33 degrees of latitude, about 371 km. That is past
    // the 300 km limit, yet it only adds a note and the image is still returned.
    const auto far = PolygonMapImage(kHomeLat + 1200000, kHomeLon, 3);  // 371 km north
    const MapSource source =
        ReadMapSource(File(PointLine("BAD", "91:00.000N") + MapLines(far)), "T.NDB");
    EXPECT_EQ(source.image, far);
    EXPECT_EQ(source.notes,
              (std::vector<std::string>{
                  "T.NDB line 4: 'Degrees' out of range: P \"BAD\",91:00.000N,010:00.000E,500M,L",
                  "T.NDB line 4: Illegal latitude: P \"BAD\",91:00.000N,010:00.000E,500M,L",
                  "T.NDB line 12: Map \"home\" differs from NDB site Home by ~371 km (must be "
                  "within 300km)"}));
}

// Returns the refusal's message, or "(accepted)" so that a file wrongly let through shows up as a
// mismatch. Each refusal must also leave the accessor without data.
std::string whyRefused(const std::string& bytes) {
    try {
        ReadMapSource(bytes, "F");
    } catch (const MapSourceError& e) {
        EXPECT_FALSE(PF_MapDataAccessor::airspaceDataAvailable());
        return e.what();
    }
    return "(accepted)";
}

TEST(ReadMapSource, FilesWithoutSoundMapDataAreRefusedWithTheReason) {
    const auto image = zoneImage();
    auto cut = image;
    // Cutting 10 of the 150 bytes leaves the header counting more than is present.
    cut.resize(140);
    auto lying = image;
    lying[90 + 32] = 0x7F;  // the polygon's length, 127: beyond the image
    // Resealed so that, as the expected message shows, the refusal names the shape records and not
    // the checksum.
    reseal(lying);
    auto offEarth = buildImage(91 * 360000, 0, {});
    // Database images are checked against their header's count. 400 bytes fall short of 456, and a
    // claim of 100000 bytes of map data means 100306 in all against the 456 present.
    const struct {
        const char* what;
        std::string bytes;
        std::string reason;
    } cases[] = {
        {"empty", "", "F: empty: neither an NDB file nor map data"},
        {"comments only", "! nothing\n\n", "F: no records: neither an NDB file nor map data"},
        {"other text", "! x\n\nHello world\n",
         "F: neither an NDB file nor map data: its first record (line 3) is no version line and "
         "no \"A\" line of map data"},
        {"IGC file, whose first record is an A record",
         "AXXX001 Flight recorder\r\nHFDTE010203\r\nB1101355206343N00006198WA0058700558\r\n",
         "F: neither an NDB file nor map data: its first record (line 1) is no version line and "
         "no \"A\" line of map data"},
        {"\"A\" alone on its line", "A\n5\n",
         "F: neither an NDB file nor map data: its first record (line 1) is no version line and "
         "no \"A\" line of map data"},
        {"NDB file without map data", File(""), "F: no map data to show (no \"A\" lines)"},
        {"conversion output cut short", MapLines(cut),
         "F: the map data is cut short: its header counts more bytes than there are (150 counted, "
         "140 present)\n  F line 8: Map data fails error-check: A 2,6,14,16,0,0,0,0,100,0,0,0,0,"
         "0,100,0,14,32,0,"},
        {"short binary", std::string("\0\1\2", 3),
         "F: neither an NDB file nor map data: a binary file of 3 bytes, too short for a "
         "database image (its header takes 100)"},
        {"database image cut short", databaseImage(image, 150).substr(0, 400),
         "F: neither an NDB file nor map data, nor a whole database image: its header counts 2 "
         "points and 150 bytes of map data, 456 bytes in all, but the file has 400"},
        {"database image claiming too much", databaseImage(image, 100000),
         "F: neither an NDB file nor map data, nor a whole database image: its header counts 2 "
         "points and 100000 bytes of map data, 100306 bytes in all, but the file has 456"},
        {"database image without map data", databaseImage({}, 0),
         "F: the database image has no map data"},
        {"bare image cut short", bytesOf(cut),
         "F: the map data is cut short: its header counts more bytes than there are (150 "
         "counted, 140 present)"},
        {"bare image with a lying length", bytesOf(lying),
         "F: the shape records of an airspace run past the end of the map data"},
        {"bare image with a changed byte", bytesOf(image).replace(100, 1, "#"),
         "F: the map data fails its checksum"},
        {"home off the earth", bytesOf(offEarth),
         "F: the home point of the map data lies off the earth"},
    };
    for (const auto& c : cases) EXPECT_EQ(whyRefused(c.bytes), c.reason) << c.what;
}

TEST(ClipDistanceStated, TheLastSentenceCounts) {
    const std::string start = "Any airspace figures completely outside the clip box (+-";
    // The last clip sentence in the text gives the distance. A negative number, a space before
    // "km", a number beyond any int, or no sentence at all each give 0.
    const struct {
        std::string text;
        int km;
    } cases[] = {
        {"", 0},
        {"! " + start + "150km from home) were ignored.\n", 150},
        {start + "10km from home) were ignored.\n" + start + "25km from home) were ignored.", 25},
        {start + "-5km from home) were ignored.", 0},  // no clipping was done
        {start + "12 km from home) were ignored.", 0},
        {start + "999999999999km from home) were ignored.", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ClipDistanceStated(c.text), c.km) << c.text;
}

}  // namespace
