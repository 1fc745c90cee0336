/*
 * Pins the binary map image: the 90-byte header with its mark, length, offsets and checksum, the
 * 32-byte airspace summary, and shape records whose first 16-bit word gives the type in its top
 * four bits and the length in the rest. blob_AOK and MapImageProblem then face single-byte changes
 * and resealed structural damage, which shows that the checksum and the bounds checks each reject
 * what the other misses.
 */
#include "mapdata.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "imageBuilder.h"

namespace {

const std::int32_t kHomeLat = 18000000;  // 50 N
const std::int32_t kHomeLon = 3600000;   // 10 E

TEST(MapHeader, EmptyImageByteForByte) {
    // A full-size zeroed buffer: the final buildImage comparison shows that the zeros after the
    // header leave the checksum unchanged.
    std::vector<std::uint8_t> blob(NAVmapHeaderT::kMaxImageBytes, 0);
    auto* hdr = new (blob.data()) NAVmapHeaderT();
    hdr->aggregateLength = 90;
    hdr->mapHomePoint.latitude = kHomeLat;
    hdr->mapHomePoint.longitude = kHomeLon;
    hdr->ASarrayOffset = 90;
    hdr->AScnt = 0;
    hdr->shapeArrayOffset = 90;
    // setCheckSum picks the checksum so that blockChecksum over the same bytes comes to zero.
    hdr->setCheckSum(blob.size());

    const std::vector<std::uint8_t> first24 = {173, 222, 169, 0, 90, 0, 0, 0, 128, 168, 18, 1,
                                               128, 238, 54,  0, 90, 0, 0, 0, 90,  0,   0,  0};
    EXPECT_EQ(std::vector<std::uint8_t>(blob.begin(), blob.begin() + 24), first24);
    EXPECT_EQ(std::vector<std::uint8_t>(blob.begin() + 24, blob.begin() + 90),
              std::vector<std::uint8_t>(66, 0));
    EXPECT_EQ(hdr->checkSum, 169);
    EXPECT_EQ(hdr->blockChecksum(blob.size()), 0);
    EXPECT_TRUE(hdr->blob_AOK(90));
    EXPECT_FALSE(hdr->blob_AOK(89));  // fewer bytes present than the image claims
    // buildImage must produce exactly these 90 bytes, even though this checksum was set over the
    // full buffer.
    EXPECT_EQ(buildImage(kHomeLat, kHomeLon, {}),
              std::vector<std::uint8_t>(blob.begin(), blob.begin() + 90));
}

TEST(MapHeader, FreshHeaderIsZeroWithMagic) {
    NAVmapHeaderT hdr;
    std::vector<std::uint8_t> bytes(90, 0);
    bytes[0] = 0xAD;
    bytes[1] = 0xDE;
    // A default header is zero apart from the mark, stored lowest byte first; comparing 90 bytes
    // also requires any padding to be zero.
    EXPECT_EQ(std::memcmp(&hdr, bytes.data(), 90), 0);
}

TEST(ShapeRecords, TriangleAndConicByteImages) {
    std::uint8_t buf[14];
    // 2 header bytes plus three 4-byte points make 14; 0x100E gives type 1 and length 14, and the
    // unset first point stays (0,0).
    auto* poly = new (buf) PolygonStorage(3);
    poly->SetPoint(1, MapXYpoint(10, 0));
    poly->SetPoint(2, MapXYpoint(0, 10));
    const std::uint8_t triangle[] = {0x0E, 0x10, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0, 0x0A, 0};
    EXPECT_EQ(std::memcmp(buf, triangle, 14), 0);
    EXPECT_EQ(poly->PointCount(), 3);
    EXPECT_EQ(poly->GetType(), BaseShapeStorage::Polygon);
    EXPECT_EQ(poly->GetPoint(2).Get_Y(), 10);

    new (buf) ConicSplineStorage(MapXYpoint(-90, 0), MapXYpoint(0, 90), MapXYpoint(-90, 90));
    const std::uint8_t conic[] = {0x0E, 0x20, 0xA6, 0xFF, 0, 0, 0, 0, 0x5A, 0, 0xA6, 0xFF, 0x5A, 0};
    EXPECT_EQ(std::memcmp(buf, conic, 14), 0);
    // 2 + 1023 * 4 = 4094; one more point would need 4098, more than a 12-bit length holds.
    EXPECT_EQ(PolygonStorage::sizeRequired(1023), 4094);
}

TEST(AirSpaceSummaryLayout, FieldsAtTheirOffsets) {
    AirSpaceSummary s;
    std::memcpy(s.name, "ABCDEFGHIJKL", 12);
    s.floor = MapAltitudeT(MapAltitudeT::AGL, 0);
    s.ceiling = MapAltitudeT(MapAltitudeT::FL, 95);
    s.boundingBox = Map_XY_BoundingBox(MapXYpoint(-2, 3), MapXYpoint(4, 5));
    s.shapeStorageHandle = 0x1234;
    s.shapeCnt = 7;
    s.setType(AWY);
    s.setNonClosedAirspace(true);
    // The name is in bytes 0-11, floor 12-15, ceiling 16-19, box 20-27, handle 28-29, shape count
    // 30, and type with flags 31; 0x8F is AWY (15) with the top bit set for a non-closed airspace.
    const std::uint8_t expect[32] = {'A', 'B', 'C', 'D', 'E', 'F', 'G',  'H',  'I', 'J',  'K',
                                     'L', 3,   0,   0,   0,   2,   0,    95,   0,   0xFE, 0xFF,
                                     3,   0,   4,   0,   5,   0,   0x34, 0x12, 7,   0x8F};
    EXPECT_EQ(std::memcmp(&s, expect, 32), 0);
    EXPECT_EQ(s.type(), AWY);
    s.setNonClosedAirspace(false);
    EXPECT_EQ(s.typeAndFlags, 15);
    EXPECT_EQ(AirSpaceSummary().typeAndFlags, 0);
}

// The header and two 32-byte summaries put the shapes at 154; ALPHA's triangle and conic take 28
// bytes and BRAVO's square 18, so the image is 200 bytes in all.
std::vector<std::uint8_t> sampleImage() {
    TestAirspace a;
    a.name = "ALPHA";
    a.records = {polygonRecord({{0, 0}, {10, 0}, {0, 10}}), conicRecord(1, 2, 3, 4, 5, 6)};
    TestAirspace b;
    b.name = "BRAVO";
    b.records = {polygonRecord({{-5, -5}, {5, -5}, {5, 5}, {-5, 5}})};
    return buildImage(kHomeLat, kHomeLon, {a, b});
}

TEST(BlobAOK, EverySingleByteChangeIsRejected) {
    const auto good = sampleImage();
    ASSERT_TRUE(blob_AOK(good.data(), good.size()));
    for (std::size_t i = 0; i < good.size(); ++i) {
        // Flipping the lowest bit, the top bit and all bits of each byte must be caught, by the
        // checksum or by a structural check.
        for (std::uint8_t flip : {0x01, 0x80, 0xFF}) {
            auto bad = good;
            bad[i] ^= flip;
            EXPECT_FALSE(blob_AOK(bad.data(), bad.size())) << "byte " << i << " ^ " << int(flip);
        }
    }
}

TEST(BlobAOK, ChecksumIsBlindToByteOrder) {
    auto img = sampleImage();
    ASSERT_EQ(img.size(), 200u);
    // Swapping a summary byte with a shape byte keeps the checksum at zero, so the checksum alone
    // cannot detect moved bytes.
    std::swap(img[100], img[190]);
    const auto* hdr = reinterpret_cast<const NAVmapHeaderT*>(img.data());
    EXPECT_EQ(hdr->blockChecksum(img.size()), 0);
}

// Structural faults with a correct checksum: nothing may be read outside the
// bytes present, and offsets must agree with the records.
TEST(BlobAOK, RejectsLengthsCountsAndOffsetsOutsideTheImage) {
    auto setLE = [](std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t value, int n) {
        for (int i = 0; i < n; ++i) v[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    // sum1 is BRAVO's summary (90 + 32); shapes is where ALPHA's first record starts, and shapes +
    // 28 is BRAVO's square.
    const std::size_t sum1 = 122, shapes = 154;
    const std::string kListPastEnd = "the list of airspaces runs past the end of the map data";
    const std::string kShapesPastEnd =
        "the shape records of an airspace run past the end of the map data";
    // Fields sit at these offsets: length at 4 (four bytes), summary offset at 16 and count at 18
    // (two bytes each), shape offset at 20 (four bytes); 0x1000 is type 1 with length 0.
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        std::string problem;  // what MapImageProblem says
    } cases[] = {
        {"length beyond the bytes present",
         [&](auto& v) { setLE(v, 4, static_cast<std::uint32_t>(v.size() + 1), 4); },
         "the map data is cut short: its header counts more bytes than there are"},
        {"length below a header", [&](auto& v) { setLE(v, 4, 89, 4); },
         "the length in the map data header is less than the header itself"},
        {"length beyond any image", [&](auto& v) { setLE(v, 4, 65537, 4); },
         "the length in the map data header is more than 65536 bytes"},
        {"summary array past the end", [&](auto& v) { setLE(v, 18, 200, 2); }, kListPastEnd},
        {"summary array offset past the end", [&](auto& v) { setLE(v, 16, 0xFFFF, 2); },
         kListPastEnd},
        {"shape area past the end", [&](auto& v) { setLE(v, 20, 0x10000, 4); },
         "the shape records start past the end of the map data"},
        {"shape handle past the end", [&](auto& v) { setLE(v, sum1 + 28, 0xFFF0, 2); },
         kShapesPastEnd},
        {"more shapes than recorded", [&](auto& v) { v[sum1 + 30] = 2; }, kShapesPastEnd},
        {"record of length 0", [&](auto& v) { setLE(v, shapes, 0x1000, 2); }, kShapesPastEnd},
        {"record running past the end", [&](auto& v) { setLE(v, shapes + 14 + 14, 0x1FFF, 2); },
         kShapesPastEnd},
        {"conic shorter than 14 bytes",
         [&](auto& v) {
             setLE(v, shapes, 0x100A, 2);       // triangle shortened to 10 bytes ...
             setLE(v, shapes + 10, 0x2004, 2);  // ... followed by a 4-byte conic
         },
         kShapesPastEnd},
        {"bad magic", [&](auto& v) { v[0] = 0xAE; },
         "the map data does not start with its mark (0xDEAD)"},
    };
    for (const auto& c : cases) {
        auto img = sampleImage();
        c.damage(img);
        // Recomputes the checksum after the damage, so only a structural check can reject the
        // image.
        reseal(img);
        EXPECT_FALSE(blob_AOK(img.data(), img.size())) << c.what;
        const char* problem = MapImageProblem(img.data(), img.size());
        EXPECT_EQ(problem ? problem : "(none)", c.problem) << c.what;
    }
    auto img = sampleImage();
    img[40] ^= 1;
    // A flipped header byte fails only the checksum.
    EXPECT_STREQ(MapImageProblem(img.data(), img.size()), "the map data fails its checksum");
    img[40] ^= 1;
    EXPECT_STREQ(MapImageProblem(img.data(), 89),
                 "the map data is shorter than its 90-byte header");
    EXPECT_EQ(MapImageProblem(img.data(), img.size()), nullptr);
    EXPECT_FALSE(blob_AOK(img.data(), img.size() - 1));
    EXPECT_FALSE(blob_AOK(img.data(), 50));
    EXPECT_FALSE(blob_AOK(nullptr, 1000));
    img.resize(img.size() + 100, 0xEE);  // spare bytes after the image are fine
    EXPECT_TRUE(blob_AOK(img.data(), img.size()));
}

TEST(BlobAOK, UnknownRecordTypesAreSkippedByLength) {
    TestAirspace a;
    a.name = "X";
    std::vector<std::uint8_t> odd = {0x06, 0x70, 1, 2, 3, 4};  // type 7, 6 bytes
    a.records = {odd, polygonRecord({{1, 1}})};
    auto img = buildImage(kHomeLat, kHomeLon, {a});
    // The validity check steps over an unknown record type by its length instead of rejecting the
    // image.
    EXPECT_TRUE(blob_AOK(img.data(), img.size()));
}

TEST(MapDataAccessor, PointsAtTheImageOnlyWhenAHeaderFits) {
    auto img = sampleImage();
    // 89 bytes cannot hold a header, so the accessor reports no data.
    PF_MapDataAccessor::SetBlobAddress(img.data(), 89);
    EXPECT_FALSE(PF_MapDataAccessor::airspaceDataAvailable());
    PF_MapDataAccessor::SetBlobAddress(img.data(), img.size());
    ASSERT_TRUE(PF_MapDataAccessor::airspaceDataAvailable());
    EXPECT_EQ(PF_MapDataAccessor::airSpaceSummaryCnt(), 2);
    EXPECT_EQ(PF_MapDataAccessor::airSpaceSummaryBytes(), img.data() + 90);
    EXPECT_EQ(PF_MapDataAccessor::shapeBytes(), img.data() + 154);
    // readableBytes gives the size passed in: set to 100, it reports 100 even though the image
    // claims 200.
    EXPECT_EQ(PF_MapDataAccessor::readableBytes(), img.size());
    PF_MapDataAccessor::SetBlobAddress(img.data(), 100);
    EXPECT_EQ(PF_MapDataAccessor::readableBytes(), 100u);
    PF_MapDataAccessor::SetBlobAddress(nullptr, 0);
    EXPECT_FALSE(PF_MapDataAccessor::airspaceDataAvailable());
}

}  // namespace
