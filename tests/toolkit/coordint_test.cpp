/*
 * Checks the conversions between stored latitude/longitude units and centimetre offsets from a
 * program-wide site origin, and the inverse conversions back to units. The fixture resets the
 * origin before and after each test, so tests that move it with site_setOrigin leave nothing
 * behind for the others. The forward direction is checked for exact values, sign symmetry and
 * saturation of results that do not fit in 32 bits. The inverse is checked for truncation,
 * round-trip error and behaviour at the pole, where the longitude scale reaches zero, and the
 * cosine scale factors are checked last.
 */
#include "coordint.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

namespace {

constexpr NAVLatLongT kSiteLat = 17994402;  // 49:59.067 N
constexpr NAVLatLongT kSiteLon = 4189902;   // 011:38.317 E
// 6000 units make a minute and 360000 a degree, so one unit is a hundredth of an arc second.
constexpr NAVLatLongT deg = 360000, min = 6000;

// The origin is program-wide; every test starts from and leaves the initial one.
class SiteCoordinates : public testing::Test {
  protected:
    // Setting the origin in both hooks means a test sees the default even when it runs first, and
    // leaves the default even when an expectation fails partway through.
    void SetUp() override { site_setOrigin(NavLatLongPoint(kSiteLat, kSiteLon)); }
    void TearDown() override { site_setOrigin(NavLatLongPoint(kSiteLat, kSiteLon)); }
};

}  // namespace

// Runs without the fixture, so it sees whatever origin is current; it passes in any test order
// only because every fixture test restores the default in TearDown.
TEST(SiteOrigin, StartsAtTheDefaultHomePoint) {
    EXPECT_EQ(site_getLatitude(), kSiteLat);
    EXPECT_EQ(site_getLongitude(), kSiteLon);
    EXPECT_EQ(site_getOrigin(), NavLatLongPoint(kSiteLat, kSiteLon));
}

TEST_F(SiteCoordinates, SetterMovesTheOrigin) {
    site_setOrigin(NavLatLongPoint(deg, 2 * deg));
    EXPECT_EQ(site_getLatitude(), deg);
    EXPECT_EQ(site_getLongitude(), 2 * deg);
    // The new origin converts to a zero offset; dx_from_longitude also takes a latitude, here the
    // origin's own.
    EXPECT_EQ(dy_from_latitude(deg), 0);
    EXPECT_EQ(dx_from_longitude(2 * deg, deg), 0);
}

TEST_F(SiteCoordinates, OneMinuteNorthIs185324Centimetres) {
    EXPECT_EQ(dy_from_latitude(kSiteLat + min), 185324);
    EXPECT_EQ(dy_from_latitude(kSiteLat - min), -185324);
    EXPECT_EQ(dy_from_latitude(kSiteLat), 0);
}

TEST_F(SiteCoordinates, OneMinuteEastScalesAtTheMeanLatitude) {
    // At the site latitude, 119163/185324 is about 0.643, the cosine of roughly 50 degrees; one
    // minute further north the scale shrinks, giving 119142.
    EXPECT_EQ(dx_from_longitude(kSiteLon + min, kSiteLat), 119163);
    EXPECT_EQ(dx_from_longitude(kSiteLon + min, kSiteLat + min), 119142);
    EXPECT_EQ(dx_from_longitude(kSiteLon - min, kSiteLat), -119163);
    // A longitude equal to the origin's gives 0 at any latitude, even INT_MAX and INT_MIN, which
    // lie far outside ±90 degrees.
    for (NAVLatLongT lat : {-90 * deg, -deg, 0, kSiteLat, 89 * deg, INT_MAX, INT_MIN})
        EXPECT_EQ(dx_from_longitude(kSiteLon, lat), 0) << lat;
}

// Beyond 2147483647 cm either way the result is 2147483647, south and west included.
TEST_F(SiteCoordinates, DistancesBeyond32BitsSaturatePositive) {
    // 69520000 units are 11586.67 minutes, and at 185324 cm per minute that is about 2147297584,
    // still below 2147483647; 10000 units more passes the limit and the result is clamped.
    EXPECT_EQ(dy_from_latitude(kSiteLat + 69520000), 2147297584);
    EXPECT_EQ(dy_from_latitude(kSiteLat + 69530000), 2147483647);
    EXPECT_EQ(dy_from_latitude(kSiteLat - 69530000), 2147483647);
    EXPECT_EQ(dy_from_latitude(INT_MAX), 2147483647);
    EXPECT_EQ(dy_from_latitude(INT_MIN), 2147483647);
    EXPECT_EQ(dx_from_longitude(INT_MAX, 0), 2147483647);
    EXPECT_EQ(dx_from_longitude(INT_MIN, 0), 2147483647);
    EXPECT_EQ(dx_from_longitude(INT_MIN, INT_MIN), 2147483647);

    // With the origin at the extremes, the differences themselves (INT_MAX minus INT_MIN) exceed
    // 32 bits and still saturate, while identical longitudes still give 0.
    site_setOrigin(NavLatLongPoint(INT_MIN, INT_MAX));
    EXPECT_EQ(dy_from_latitude(INT_MAX), 2147483647);
    EXPECT_EQ(dx_from_longitude(INT_MIN, INT_MAX), 2147483647);
    EXPECT_EQ(dx_from_longitude(INT_MAX, INT_MAX), 0);
}

TEST_F(SiteCoordinates, InverseConversionsTruncate) {
    // One minute north converts back to 5999, not 6000, because the quotient is cut toward zero;
    // the negative case gives -5999 rather than -6000, which confirms it.
    EXPECT_EQ(site_latitudeFromDY(185324), kSiteLat + 5999);
    EXPECT_EQ(site_latitudeFromDY(-185324), kSiteLat - 5999);
    EXPECT_EQ(site_latitudeFromDY(0), kSiteLat);
    EXPECT_EQ(site_longitudeFromDXDY(0, 0), kSiteLon);
    EXPECT_EQ(site_longitudeFromDXDY(119163, 0), kSiteLon + 5999);
}

// Forward then back lands within a few units: the two directions scale at slightly
// different latitudes and truncate at each step.
TEST_F(SiteCoordinates, RoundTripStaysWithinAFewUnits) {
    // Covers one degree either side in latitude and two degrees either side in longitude; the
    // tolerances of 2 and 3 units bound the combined truncation.
    for (NAVLatLongT dLat = -deg; dLat <= deg; dLat += 7919) {
        for (NAVLatLongT dLon = -2 * deg; dLon <= 2 * deg; dLon += 15013) {
            const NAVLatLongT lat = kSiteLat + dLat, lon = kSiteLon + dLon;
            const int32_t dy = dy_from_latitude(lat);
            const int32_t dx = dx_from_longitude(lon, lat);
            // ASSERT stops at the first failing point, so a systematic error is reported once with
            // its offsets instead of once for every grid point.
            ASSERT_LE(std::abs(site_latitudeFromDY(dy) - lat), 2) << dLat << "," << dLon;
            ASSERT_LE(std::abs(site_longitudeFromDXDY(dx, dy) - lon), 3) << dLat << "," << dLon;
        }
    }
}

TEST_F(SiteCoordinates, InverseAtThePoleIsClampedNotUndefined) {
    // At 90 degrees the longitude scale is zero, so a nonzero dx cannot be divided by it; the
    // result is clamped to the int32 limit of its sign, and a zero dx gives the origin longitude.
    site_setOrigin(NavLatLongPoint(90 * deg, 0));
    EXPECT_EQ(site_longitudeFromDXDY(0, 0), 0);
    EXPECT_EQ(site_longitudeFromDXDY(1000, 0), INT32_MAX);
    EXPECT_EQ(site_longitudeFromDXDY(-1000, 0), INT32_MIN);
    site_setOrigin(NavLatLongPoint(INT_MAX, INT_MAX));
    // These calls with out-of-range inputs check no values; they only have to return.
    site_latitudeFromDY(INT_MAX);
    site_longitudeFromDXDY(INT_MAX, INT_MAX);
    site_longitudeFromDXDY(INT_MIN, INT_MIN);
}

TEST(ScaleFactors, CosineOfLatitude) {
    EXPECT_DOUBLE_EQ(getLongitudeScaleFactor(0), 1.0);
    EXPECT_NEAR(getLongitudeScaleFactor(60 * deg), 0.5, 1e-12);
    EXPECT_NEAR(getLongitudeScaleFactor(-60 * deg), 0.5, 1e-12);
    // 6000 times this value is about 185324.9, which matches the 185324 cm per minute north after
    // truncation; at 60 degrees the factor halves, just as the cosine does.
    EXPECT_DOUBLE_EQ(getMeterScalePerDeltaLongitudeLLS(0), 30.88747963798928);
    EXPECT_NEAR(getMeterScalePerDeltaLongitudeLLS(60 * deg), 30.88747963798928 / 2, 1e-10);
}
