// The words of the site check: the report's point figures, the warning or error line, and
// the clip hint.
#include "mapCapacity.h"

#include <gtest/gtest.h>

namespace {

// Site 1 reports (65400 - mapBytes) / 103 and site 2 reports (98200 - mapBytes) / 103, rounded
// down, held at 0 or more and at most 600 or 900; e.g. 61800 bytes gives 3600 / 103 = 34 and 36400
// / 103 = 353.
TEST(MapCapacity, ReportedPointsAreWhatTheSiteHoldsUpToItsNominalCount) {
    const struct {
        std::uint32_t mapBytes;
        int site1, site2;
    } cases[] = {
        {90, 600, 900},    // 633 and 952 fit: the report stays with 600 and 900
        {3600, 600, 900},  // (65,400 - 3,600) / 103 = 600
        {3601, 599, 900},  // one byte more
        {61800, 34, 353},  // the design's figures were -5 and 295
        {65400, 0, 318},   // site 1 full
        {65536, 0, 317},   // never negative
    };
    for (const auto& c : cases) {
        // Tags each failure with its map size, since every case runs through the same two checks.
        SCOPED_TRACE(c.mapBytes);
        EXPECT_EQ(reportedPointsLeft(1, c.mapBytes), c.site1);
        EXPECT_EQ(reportedPointsLeft(2, c.mapBytes), c.site2);
    }
}

// Map bytes plus 103 per point plus 100 above 98300 make a serious error, as do more than 900
// points; points that fit site 2 but not site 1 give a warning; otherwise the text is empty. For
// example, 630 points fit beside 510 bytes because (65400 - 510) / 103 = 630, but not beside 511.
TEST(MapCapacity, TheLineSaysWhatDoesNotFitWithTheClipToTry) {
    const DatabasePoints area{630, "area.ndb"};
    // One point and no file name, the same as a default DatabasePoints in the hint test.
    const DatabasePoints none{1, ""};
    const struct {
        DatabasePoints points;
        std::uint32_t mapBytes;
        ClipHint hint;
        const char* text;
    } cases[] = {
        {area, 510, {}, ""},
        {none, 65297, {}, ""},
        {area,
         511,
         {48, 0},
         "Warning: site 1 holds only 629 points beside this map data; site 2 holds it with the "
         "630 points of area.ndb. -C 48 makes the map fit site 1 beside them."},
        {none,
         65298,
         {0, 0},
         "Warning: site 1 holds only 0 points beside this map data; site 2 holds it with 1 point "
         "(no -P NDB file given). No clip distance makes the map fit site 1 beside them."},
        {DatabasePoints{900, "big.ndb"},
         5501,
         {0, 303},
         "Serious Error: this map data (5501 bytes) and the 900 points of big.ndb need 98301 "
         "bytes, more than the 98300 of site 2. -C 303 makes the map fit site 2 beside them."},
        {DatabasePoints{600, "p600.ndb"},
         65170,
         {69, 164},
         "Serious Error: this map data (65170 bytes) and the 600 points of p600.ndb need 127070 "
         "bytes, more than the 98300 of site 2. -C 69 makes the map fit site 1 beside them (-C "
         "164: site 2)."},
        {DatabasePoints{600, "p600.ndb"},
         65170,
         {69, 69},
         "Serious Error: this map data (65170 bytes) and the 600 points of p600.ndb need 127070 "
         "bytes, more than the 98300 of site 2. -C 69 makes the map fit site 1 beside them."},
        {DatabasePoints{600, "p600.ndb"},
         65170,
         {0, 0},
         "Serious Error: this map data (65170 bytes) and the 600 points of p600.ndb need 127070 "
         "bytes, more than the 98300 of site 2. No clip distance makes the map fit a site beside "
         "them."},
        {DatabasePoints{901, "all.ndb"},
         90,
         {},
         "Serious Error: the 901 points of all.ndb are more than the 900 a database holds."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(capacityText(c.points, c.mapBytes, c.hint), c.text);
    }
}

// The flag adds the site 2 distance in brackets; a zero for site 1 makes the hint name site 2, and
// zeros for both say that no distance works.
TEST(MapCapacity, TheHintOfAFullImageNamesItsSite) {
    const DatabasePoints points{600, "p600.ndb"};
    EXPECT_EQ(clipHintText(points, {234, 300}, false),
              "-C 234 makes the map fit site 1 beside the 600 points of p600.ndb.");
    EXPECT_EQ(clipHintText(points, {234, 300}, true),
              "-C 234 makes the map fit site 1 beside the 600 points of p600.ndb (-C 300: site "
              "2).");
    EXPECT_EQ(clipHintText(DatabasePoints{700, "p700.ndb"}, {0, 120}, false),
              "-C 120 makes the map fit site 2 beside the 700 points of p700.ndb.");
    EXPECT_EQ(clipHintText(DatabasePoints{}, {0, 0}, false),
              "No clip distance makes the map fit a site beside 1 point (no -P NDB file given).");
}

// For a bound of 1250 the search may take at most 11 probes, as a halving search does, and it
// never probes below 1 km; a bound of zero or less, or a predicate that never holds, gives 0.
TEST(MapCapacity, TheLargestFittingClipIsFoundWithinItsBound) {
    int calls = 0;
    // Builds a predicate that holds up to limit; each probe is counted in calls and must ask for
    // at least 1 km.
    auto upTo = [&calls](int limit) {
        return [&calls, limit](int km) {
            ++calls;
            EXPECT_GE(km, 1);
            return km <= limit;
        };
    };
    EXPECT_EQ(largestFittingClip(1250, upTo(271)), 271);
    EXPECT_LE(calls, 11);  // each call is a whole translation
    EXPECT_EQ(largestFittingClip(1250, upTo(0)), 0);
    EXPECT_EQ(largestFittingClip(1250, upTo(5000)), 1250);
    // The bound caps the answer even when larger distances would fit.
    EXPECT_EQ(largestFittingClip(270, upTo(271)), 270);
    EXPECT_EQ(largestFittingClip(1, upTo(1)), 1);
    EXPECT_EQ(largestFittingClip(0, upTo(10)), 0);
    EXPECT_EQ(largestFittingClip(-20, upTo(10)), 0);
}

}  // namespace
