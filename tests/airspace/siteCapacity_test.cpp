#include "siteCapacity.h"

#include <gtest/gtest.h>

using namespace siteCapacity;

TEST(SiteCapacity, DecidesByTheBytesOfHeaderPointsAndMapData) {
    struct Case {
        int points;
        std::uint32_t mapBytes;
        int site;
        std::uint64_t overSite1, overSite2;
    };
    const Case cases[] = {
        {0, 0, 1, 0, 0},
        {10, 0, 1, 0, 0},
        // 100 + 103 * 635 = 65,505: five bytes too many for site 1.
        {635, 0, 2, 5, 0},
        {634, 0, 1, 0, 0},
        // The largest map image leaves no room for even one point in site 1.
        {1, 65536, 2, 239, 0},
        {0, 65400, 1, 0, 0},
        {0, 65401, 2, 1, 0},
        // 600 points beside a full map fit neither: 100 + 61,800 + 65,536 = 127,436.
        {600, 65536, 0, 61936, 29136},
        {900, 0, 2, 27300, 0},
        {901, 0, 0, 27403, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.points << " points, " << c.mapBytes << " map bytes");
        EXPECT_EQ(siteThatHolds(c.points, c.mapBytes), c.site);
        EXPECT_EQ(bytesOver(1, c.points, c.mapBytes), c.overSite1);
        EXPECT_EQ(bytesOver(2, c.points, c.mapBytes), c.overSite2);
    }
}

TEST(SiteCapacity, PointsLeftAreNeverNegativeNorAboveTheDatabaseLimit) {
    EXPECT_EQ(pointsLeft(1, 0), 634);
    EXPECT_EQ(pointsLeft(2, 0), kMaxPoints);
    EXPECT_EQ(pointsLeft(1, 61800), 34);
    EXPECT_EQ(pointsLeft(2, 61800), 353);
    EXPECT_EQ(pointsLeft(1, 65400), 0);
    EXPECT_EQ(pointsLeft(1, 65536), 0);
    for (std::uint32_t map : {0u, 3000u, 30000u, 65297u, 65536u})
        for (int site : {1, 2}) {
            const int n = pointsLeft(site, map);
            // Zero also when the map alone is too big for the site.
            if (n > 0) {
                EXPECT_LE(databaseBytes(n, map), siteBytes(site));
            }
            if (n < kMaxPoints) {
                EXPECT_GT(databaseBytes(n + 1, map), siteBytes(site));
            }
        }
}
