/*
 * Checks the text dump of the map image reached through the process-wide PF_MapDataAccessor: the
 * header figures, each airspace summary with its box and shape records, and the warnings for
 * Unknown and BadKeyword types. Images come from buildImage and are handed over by address only.
 * The last test feeds damaged images and requires the dump to stay within the bytes it was given.
 */
#include "mapdataD.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "imageBuilder.h"

namespace {

const char* const kBanner =
    "==============================  Airspace dump  ==============================\n";

class MapDump : public ::testing::Test {
  protected:
    // The accessor keeps the address between tests; clearing it stops a later test from reading a
    // freed vector.
    void TearDown() override { PF_MapDataAccessor::SetBlobAddress(nullptr, 0); }

    // Only the address is kept, so img must stay alive and unresized until the dump has been
    // taken.
    void use(std::vector<std::uint8_t>& img) {
        PF_MapDataAccessor::SetBlobAddress(img.data(), img.size());
    }
    static std::string dump() {
        std::ostringstream os;
        DumpCompleteMapData(os);
        return os.str();
    }
};

TEST_F(MapDump, WithoutImage) {
    EXPECT_EQ(dump(), "== No airspace data to dump ==\n");
    std::ostringstream os;
    // With no image there is nothing to scan: the count is zero and nothing is written.
    EXPECT_EQ(DumpWarnOnUnknownAirspaceTypes(os), 0);
    EXPECT_EQ(os.str(), "");
}

TEST_F(MapDump, EmptyImage) {
    auto img = buildImage(18000000, 3600000, {});
    use(img);
    EXPECT_EQ(dump(), std::string(kBanner) +
                          "AScnt=0\n"
                          "aggregateLength=90, ASarrayOffset=90, shapeArrayOffset=90\n"
                          "\n" +
                          kBanner);
}

TEST_F(MapDump, SummariesWithTheirShapes) {
    TestAirspace a;
    a.name = "TWELVECHARSX";  // fills the field, no terminator
    a.type = Class_D;
    a.box = Map_XY_BoundingBox(MapXYpoint(-90, -90), MapXYpoint(90, 10));
    a.records = {polygonRecord({{0, 0}, {10, 0}, {0, 10}}),
                 conicRecord(-90, 0, 0, 90, -90, 90),
                 {0x04, 0x70, 0xAA, 0xBB},  // unknown type: skipped by its length
                 polygonRecord({})};
    TestAirspace b;
    b.name = "LINE";
    b.type = Border;
    b.open = true;
    auto img = buildImage(0, 0, {a, b});
    ASSERT_TRUE(blob_AOK(img.data(), img.size()));
    use(img);
    // Two 32-byte summaries after the 90-byte header put the shapes at 154; the first airspace's
    // records take 14 + 14 + 4 + 2 = 34 bytes, so the image ends at 188 and LINE's empty list
    // starts at 34. The unknown record counts among the 4 shapes but prints no line.
    EXPECT_EQ(dump(), std::string(kBanner) +
                          "AScnt=2\n"
                          "aggregateLength=188, ASarrayOffset=90, shapeArrayOffset=154\n"
                          "\n"
                          "\n"
                          "Airspace[TWELVECHARSX], closed=Yes, airspaceType=7\n"
                          "BoundingBox[lowerLeft=<Mxy=-90,-90>, upperRight=<Mxy=90,10>]\n"
                          "contains 4 shapes, starting at offset 0:\n"
                          "Poly[<Mxy=0,0>,<Mxy=10,0>,<Mxy=0,10>]\n"
                          "Conic[start<Mxy=-90,0>, finish<Mxy=0,90>, arcControl<Mxy=-90,90>]\n"
                          "Poly[]\n"
                          "\n"
                          "Airspace[LINE], closed=No, airspaceType=16\n"
                          "BoundingBox[lowerLeft=<Mxy=0,0>, upperRight=<Mxy=0,0>]\n"
                          "contains 0 shapes, starting at offset 34:\n" +
                          kBanner);
}

TEST_F(MapDump, TypeWarnings) {
    TestAirspace t;
    t.name = "TESTZONE";
    t.type = UnknownAirspace;
    t.floor = MapAltitudeT(MapAltitudeT::AGL, 0);
    t.ceiling = MapAltitudeT(MapAltitudeT::MSL, 2500);
    TestAirspace k = t;
    k.name = "KEYWORDLESS1";
    k.type = BadKeyword;
    k.floor = MapAltitudeT(MapAltitudeT::FL, 65);
    k.ceiling = MapAltitudeT(MapAltitudeT::MSL, 1500, true);
    TestAirspace c = t;
    c.name = "NORMAL";
    c.type = Class_C;
    TestAirspace t2 = t;
    t2.name = "OPEN";
    t2.open = true;  // the flag bit is not part of the type
    auto img = buildImage(0, 0, {t, k, c, t2});
    use(img);
    std::ostringstream os;
    // The return values count the lines written: OPEN still counts as Unknown, and Class_C adds
    // none.
    EXPECT_EQ(DumpWarnOnUnknownAirspaceTypes(os), 2);
    EXPECT_EQ(DumpWarnOnBadKeywordAirspaceTypes(os), 1);
    EXPECT_EQ(os.str(),
              "Warning: Unknown Airspace Type for: TESTZONE(surface-2500 ft MSL)\n"
              "Warning: Unknown Airspace Type for: OPEN(surface-2500 ft MSL)\n"
              "Warning: BadKeyword in Airspace Type: KEYWORDLESS1(FL 65-1500 m MSL)\n");
}

// Images that never passed the validity check: the dump stays within the bytes
// it was given (the sanitizer build catches any read beyond them).
TEST_F(MapDump, NeverReadsBeyondTheBytesPresent) {
    TestAirspace a;
    a.name = "A";
    a.records = {polygonRecord({{1, 2}, {3, 4}})};
    const auto good = buildImage(0, 0, {a});

    // One byte short cuts off the polygon record, so its summary still prints but the Poly line
    // must not.
    auto cutShort = std::vector<std::uint8_t>(good.begin(), good.end() - 1);
    use(cutShort);
    std::string text = dump();
    EXPECT_NE(text.find("contains 1 shapes"), std::string::npos);
    EXPECT_EQ(text.find("Poly["), std::string::npos);

    auto manySummaries = good;
    // Byte 18 is the low byte of the airspace count.
    manySummaries[18] = 0xFF;  // AScnt far beyond the bytes
    use(manySummaries);
    text = dump();
    EXPECT_NE(text.find("Airspace[A]"), std::string::npos);

    auto farHandle = good;
    // Bytes 28 and 29 of the only summary hold its shape handle, and 0xFFF0 points far past the
    // image.
    farHandle[90 + 28] = 0xF0;
    farHandle[90 + 29] = 0xFF;
    use(farHandle);
    EXPECT_EQ(dump().find("Poly["), std::string::npos);

    auto longRecord = good;
    // Byte 122 (90 + 32) starts the first shape record; the top four bits of 0x1FFF keep the
    // polygon type.
    longRecord[122] = 0xFF;  // polygon length 4095
    longRecord[123] = 0x1F;
    use(longRecord);
    EXPECT_EQ(dump().find("Poly["), std::string::npos);
}

}  // namespace
