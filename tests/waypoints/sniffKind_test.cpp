// The kind of a file from its first line, the name deciding only what the bytes leave open.
#include <gtest/gtest.h>

#include <string>

#include "waypointFiles.h"

namespace waypoints {
namespace {

// The content wins over a contradicting extension: a CUP line named x.gpx, or XML named x.cup. The
// name decides only for empty or unrecognised bytes, and its extension matches in either case.
TEST(SniffKind, TheBytesDecideBeforeTheName) {
    // The ELF case is built with an explicit length so that its NUL bytes stay in the string.
    const struct {
        std::string bytes;
        const char* name;
        FileKind kind;
    } cases[] = {
        {"name,code,country,lat,lon,elev,style\r\n", "points.txt", FileKind::kCup},
        {"\xEF\xBB\xBFTitle,Code,Country,Latitude,Longitude\n", "x", FileKind::kCup},
        {"\"Krnov\",LKKR,CZ,5004.450N,01741.683E,374.0m,2\r\n", "x.gpx", FileKind::kCup},
        {"Krnov,LKKR,CZ,5004.450N,01741.683E", "noext", FileKind::kCup},
        {"<?xml version=\"1.0\"?>\n<gpx>", "x.cup", FileKind::kGpx},
        {"\n  <gpx version=\"1.1\">", "x", FileKind::kGpx},
        {"! Lindhof site\r\n\r\nV TORVEKNAV4\r\nH \"x\"", "x.cup", FileKind::kNdb},
        {"V\tTORVEKNAV4\n", "x", FileKind::kNdb},
        // What the bytes leave open: empty, broken, garbage.
        {"", "x.CUP", FileKind::kCup},
        {"", "x.gpx", FileKind::kGpx},
        {"", "UPDATE01.NDB", FileKind::kNdb},
        {"", "x", FileKind::kUnknown},
        {"Krnov,LKKR,CZ,5004.450X,01741.683E\n", "x.cup", FileKind::kCup},
        {"Krnov,LKKR,CZ,5004.450X,01741.683E\n", "x.txt", FileKind::kUnknown},
        {std::string("\x7F"
                     "ELF\0\0",
                     6),
         "x", FileKind::kUnknown},
        {std::string(5000, 'x') + "\nA,A,DE,4807.123N,01131.456E\n", "x", FileKind::kUnknown},
    };
    for (const auto& c : cases) {
        // Only the first 40 bytes are traced, so the 5000-character case does not flood a failure
        // message; the name tells the cases with equal bytes apart.
        SCOPED_TRACE(c.bytes.substr(0, 40) + " / " + c.name);
        EXPECT_EQ(sniffKind(c.bytes, c.name), c.kind);
    }
}

}  // namespace
}  // namespace waypoints
