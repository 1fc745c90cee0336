/*
 * Tests latitude/longitude points and their geodesy. They pin the point's memory layout, accessor
 * order and byte flip, its stream reading and printing in each parse format, bearings and
 * great-circle distances, and the rounded degree/minute/second parts used by the printers. The
 * parse format is static, so tests that change it use a fixture that resets it.
 */
#include "LLSpoint.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The units are 1/100 arc-seconds: 360000 per degree and 6000 per minute.
constexpr NAVLatLongT deg = 360000, min = 6000;

// The parse formats are program-wide; every test leaves them as it found them.
class LatLongFormats : public testing::Test {
  protected:
    // Setting the format on the point type sets both the latitude and the longitude formats, so
    // one call restores them all.
    void TearDown() override { NavLatLongPoint::SetParseFormat(Standard); }
};

std::string printed(const NavLatLongPoint& pt) {
    std::ostringstream os;
    os << pt;
    return os.str();
}

}  // namespace

TEST(NavLatLongPoint, IsLatitudeThenLongitudeInEightBytes) {
    // The value 17994402 is 49:59.067 (49 * 360000 + 59 * 6000 + 402). The comparison with the
    // stored bytes fixes latitude as the first four bytes.
    const NavLatLongPoint pt(17994402, 4189902);
    unsigned char bytes[8];
    std::memcpy(bytes, &pt, sizeof bytes);
    const unsigned char expected[8] = {0xA2, 0x92, 0x12, 0x01, 0xCE, 0xEE, 0x3F, 0x00};
    EXPECT_EQ(std::memcmp(bytes, expected, 8), 0);
    EXPECT_EQ(pt.Get_Y(), 17994402);
    EXPECT_EQ(pt.Get_X(), 4189902);
}

TEST(NavLatLongPoint, AccessorsOrderAndByteFlip) {
    NavLatLongPoint pt;
    // The constructor takes latitude (Y) first. Ordering compares latitude and then longitude.
    EXPECT_EQ(pt, NavLatLongPoint(0, 0));
    pt.Set_X(-5);
    pt.Set_Y(7);
    EXPECT_EQ(pt, NavLatLongPoint(7, -5));
    EXPECT_LT(NavLatLongPoint(1, 9), NavLatLongPoint(2, 0));
    EXPECT_LT(NavLatLongPoint(2, 0), NavLatLongPoint(2, 1));
    EXPECT_FALSE(NavLatLongPoint(2, 1) < NavLatLongPoint(2, 1));

    // ByteFlip reverses the bytes of each coordinate separately: -2 is 0xFFFFFFFE and flips to
    // 0xFEFFFFFF. Flipping twice restores the point.
    NavLatLongPoint flipped(0x01020304, -2);
    flipped.ByteFlip();
    EXPECT_EQ(flipped.Get_Y(), 0x04030201);
    EXPECT_EQ(flipped.Get_X(), static_cast<NAVLatLongT>(0xFEFFFFFFu));
    flipped.ByteFlip();
    EXPECT_EQ(flipped, NavLatLongPoint(0x01020304, -2));
}

TEST_F(LatLongFormats, PointPrintsBackAsRead) {
    for (const char* text : {"49:59.067 N 011:38.317 E", "49:59.067 N,011:38.317 E",
                             "49:59.067 N , 011:38.317 E", "49:59.067N 011:38.317E"}) {
        std::istringstream is(text);
        NavLatLongPoint pt;
        is >> pt;
        EXPECT_EQ(pt, NavLatLongPoint(17994402, 4189902)) << text;
        EXPECT_EQ(printed(pt), "49:59.067 N 011:38.317 E") << text;
    }
    // Minus one unit truncates to zero thousandths, but the hemisphere letters still follow the
    // sign.
    EXPECT_EQ(printed(NavLatLongPoint(-1, -1)), "00:00.000 S 000:00.000 W");
}

TEST_F(LatLongFormats, EachTypeUsesItsOwnFormatAndLimit) {
    // Each coordinate type has its own static format. Here the latitude is read in the TimNP form
    // "N495959" and the longitude in the Standard form.
    LatitudeT::parseFormat = TimNP;
    EXPECT_EQ(LongitudeT::parseFormat, Standard);
    std::istringstream is("N495959 011:38.317 E");
    NavLatLongPoint pt;
    is >> pt;
    EXPECT_EQ(pt, NavLatLongPoint(49 * deg + 59 * min + 5900, 4189902));

    NavLatLongPoint::SetParseFormat(TimNP);
    EXPECT_EQ(LatitudeT::parseFormat, TimNP);
    EXPECT_EQ(LongitudeT::parseFormat, TimNP);
    std::istringstream tnp("S495959 W1795959");
    tnp >> pt;
    EXPECT_EQ(pt, NavLatLongPoint(-(49 * deg + 59 * min + 5900), -(179 * deg + 59 * min + 5900)));

    NavLatLongPoint::SetParseFormat(Standard);
    LongitudeT lon;
    // The range limit belongs to the type: 95 degrees passes as a longitude (limit 180) and throws
    // as a latitude (limit 90).
    std::istringstream ninety("95:00.000 E");
    ninety >> lon;
    EXPECT_EQ(lon, 95 * deg);
    LatitudeT lat;
    std::istringstream latNinety("95:00.000 N");
    EXPECT_THROW(latNinety >> lat, std::invalid_argument);
}

TEST_F(LatLongFormats, FailedReadLeavesThePointAndReportsTheLongitude) {
    NavLatLongPoint pt(1, 2);
    // The second hemisphere letter is wrong, so the longitude throws. pt must still hold (1, 2),
    // which means nothing is stored until both halves have been read.
    std::istringstream is("49:59.067 N 011:38.317 N");
    try {
        is >> pt;
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Expecting 'E' or 'W'");
    }
    EXPECT_EQ(pt, NavLatLongPoint(1, 2));
    std::istringstream latOnly("49:59.067 N");
    EXPECT_THROW(latOnly >> pt, std::invalid_argument);
}

TEST_F(LatLongFormats, SelfTestPrintsParsedValuesAndTheirText) {
    testing::internal::CaptureStdout();
    latLongTest();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "=== latLongTest(): Test basic lat/long/point parsing/conversion ===\n"
              "Streamed latitude output: 1515400 04:12.566 N\n"
              "Streamed longitude output: 59115400 164:12.566 E\n"
              "Streamed point output: 04:12.566 N 164:12.566 E\n"
              "(NAVLatLongT)123: 123\n"
              "=== End of latLongTest(): Test basic lat/long/point parsing/conversion ===\n");
}

TEST_F(LatLongFormats, SelfTestReportsAFailureInTheCurrentFormat) {
    // latLongTest parses Standard-form text. Under TimNP that parse throws, and the self-test
    // reports the failure instead of the values.
    NavLatLongPoint::SetParseFormat(TimNP);
    testing::internal::CaptureStdout();
    latLongTest();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "=== latLongTest(): Test basic lat/long/point parsing/conversion ===\n"
              "Ooops\n"
              "latLongTest failed!\n"
              "=== End of latLongTest(): Test basic lat/long/point parsing/conversion ===\n");
}

// ---- Geodesy ---------------------------------------------------------------------

TEST(Geodesy, BearingsAlongEquatorAndMeridian) {
    struct Case {
        LLSpoint to;
        double bearing;
    };
    // Bearings are in degrees clockwise from true north; a point identical to the origin yields 0.
    const LLSpoint origin(0, 0);
    const std::vector<Case> cases = {
        {LLSpoint(0, 0), 0},   {LLSpoint(0, deg), 90},   {LLSpoint(0, -deg), 270},
        {LLSpoint(deg, 0), 0}, {LLSpoint(-deg, 0), 180},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(origin.BearTo_TrueDegrees(c.to), c.bearing, 1e-9)
            << c.to.lat << "," << c.to.lon;
        EXPECT_NEAR(LLS_two_points(origin, c.to).Bearing_TrueDegrees(), c.bearing, 1e-9);
    }
    // North-east of the site, a little more east than north in distance.
    const LLSpoint site(17994402, 4189902);
    // One minute of longitude at about 50 degrees north is shorter than one minute of latitude, so
    // the bearing lies below 45 degrees.
    const double b = site.BearTo_TrueDegrees(LLSpoint(17994402 + min, 4189902 + min));
    EXPECT_GT(b, 30);
    EXPECT_LT(b, 40);
}

TEST(Geodesy, GreatCircleDistance) {
    const LLSpoint origin(0, 0);
    // One degree of arc on a 6371 km sphere: 6371 * pi / 180 is about 111.195 km.
    EXPECT_NEAR(origin.GreatCircleDistance_KM(LLSpoint(0, deg)), 111.19492664455873, 1e-9);
    EXPECT_NEAR(origin.GreatCircleDistance_KM(LLSpoint(deg, 0)), 111.19492664455873, 1e-9);
    EXPECT_EQ(origin.GreatCircleDistance_KM(origin), 0);
    // Antipodes: the clamp at 1 keeps asin defined.
    EXPECT_NEAR(LLSpoint(0, 0).GreatCircleDistance_KM(LLSpoint(0, 180 * deg)),
                6371 * 3.14159265358979, 1e-6);
    const LLS_two_points two(LLSpoint(deg, 2 * deg), LLSpoint(0, 0));
    // One unit is pi / (180 * 360000), about 4.848e-8 radians. lon1 stores the negated value, so
    // two degrees east becomes a negative longitude.
    EXPECT_NEAR(two.lon1, -2 * deg * 4.84813681109536e-08, 1e-15);  // west-positive
    EXPECT_NEAR(two.GreatCircleDistance_KM(),
                LLSpoint(deg, 2 * deg).GreatCircleDistance_KM(LLSpoint(0, 0)), 1e-12);
}

// ---- Printed parts -------------------------------------------------------------------

TEST(CdecomposeLLS, PartsAreRoundedToTheNearestThousandth) {
    struct Case {
        NAVLatLongT val;
        bool lat;
        int degrees, minutes, seconds, thousandths;
        char nesw;
    };
    // The parts are rounded to the nearest thousandth of a minute. The value 5 is 0.83 of a
    // thousandth and rounds to 1. The value -2 rounds to 0 but keeps 'W'. Just under 180 degrees
    // rounds up to 180:00. For the integer extremes the expected degrees are 5965 mod 256.
    const std::vector<Case> cases = {
        {-1, true, 0, 0, 0, 0, 'S'},
        {0, true, 0, 0, 0, 0, 'N'},
        {5, false, 0, 0, 0, 1, 'E'},  // LatLongText truncates this to .000
        {-2, false, 0, 0, 0, 0, 'W'},
        {17994402, true, 49, 59, 4, 67, 'N'},
        // whole seconds come from the rounded thousandths: 41 s is 0.683 min, 40.98 s
        {52 * deg + 51 * min + 4100, true, 52, 51, 40, 683, 'N'},
        {-(179 * deg + 59 * min + 5999), false, 180, 0, 0, 0, 'W'},
        {INT_MIN, true, 5965 % 256, 13, 56, 941, 'S'},
        {INT_MAX, false, 5965 % 256, 13, 56, 941, 'E'},
    };
    for (const Case& c : cases) {
        const CdecomposeLLS d(c.val, c.lat);
        EXPECT_EQ(d.Degrees(), c.degrees) << c.val;
        EXPECT_EQ(d.Minutes(), c.minutes) << c.val;
        EXPECT_EQ(d.Seconds(), c.seconds) << c.val;
        EXPECT_EQ(d.ThousandthsOfMin(), c.thousandths) << c.val;
        EXPECT_EQ(d.Nesw(), c.nesw) << c.val;
    }
    // Degrees times 100 plus the minutes with their thousandths: 5200 + 51.683.
    EXPECT_DOUBLE_EQ(CdecomposeLLS(52 * deg + 51 * min + 4100, true).DegreesDecimalMin(), 5251.683);
}

TEST(CdecomposeLLS, PrintersWriteBothPartsRounded) {
    testing::internal::CaptureStdout();
    // These printers round and drop leading zeros, unlike LatLongText. -807500 is 2 degrees, 14
    // minutes and 3500 units, and 3500 / 6 = 583.3 gives "2:14.583 W".
    LLSpoint(17994402, 4189902).print();
    CdecomposeLLSpoint(5, -807500).print();
    CdecomposeLLS(-1, true).print();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "49:59.067 N 11:38.317 E "
              "0:00.001 N 2:14.583 W "
              "0:00.000 S ");
    LLSpoint(1, 1).fprint(nullptr);
}
