// Counting the point records of an NDB file by the line rules of the NDB text format.
#include "ndbPoints.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

struct Case {
    const char* text;
    bool versionRecord;
    int points;
};

TEST(CountNdbPoints, CountsPointRecordsByTheLineRulesOfTheFormat) {
    const Case cases[] = {
        {"", false, 0},
        {"V TORVEKNAV4\n", true, 0},
        {"V TORVEKNAV4\nH \"x\", Timezone U, Magvar U, Home U\nP \"A\",1:0.0N,1:0.0E\n", true, 1},
        // CR LF, DLE and SUB are dropped; blanks before the version letter are allowed.
        {"\x10  V  TORVEKNAV4\r\nH x\r\nP \"A\",x\r\n\x1a", true, 1},
        // Comments and empty lines anywhere, also between the parts of a continued line.
        {"! header\nV TORVEKNAV4\n\nP \"A\",\\\n! note\n\n  1:0.0N\nP \"B\",x\n", true, 2},
        // A continued line is one record, however many lines it takes.
        {"V TORVEKNAV4\nP \"A\", \\\n\\\n1:0N\nT x,y\n", true, 1},
        // Blanks after a backslash do not stop the continuation.
        {"V TORVEKNAV4\nP \"A\" \\ \t\nP \"B\"\n", true, 1},
        // Record letters are case-sensitive; fewer than 3 characters is no record.
        {"V TORVEKNAV4\np \"A\",x\nP\nPx\nP \"B\",x\nA 1,2,\n", true, 1},
        // The version record is the first; a "P" there is not a point.
        {"P \"A\",x\nV TORVEKNAV4\nP \"B\",x\n", false, 1},
        {"V TORVEKNAV40\nP \"A\",x\n", false, 1},
        {"V TORVEKNAV4 comment\nP \"A\",x\n", true, 1},
        {"V torveknav4\nP \"A\",x\n", false, 1},
        // A last line without a line end counts, and so does a continuation that the
        // end of the file ends: the NDB parser reads them so.
        {"V TORVEKNAV4\nP \"A\",x\nP \"B\",x", true, 2},
        {"V TORVEKNAV4\nP \"A\",x\nP \"B\",\\\n", true, 2},
        {"V TORVEKNAV4\nP \"A\",x\nP \"B\",\\\n! end\n\n", true, 2},
        // Other formats.
        {"AC R\nAN Ring\nDP 50:00:00 N 010:00:00 E\n", false, 0},
        {"AXXXPilot\nHFDTE010125\nB1200005000000N01000000EA0010000100\n", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::istringstream in(c.text);
        const NdbPointCount count = CountNdbPoints(in);
        EXPECT_EQ(count.versionRecord, c.versionRecord);
        EXPECT_EQ(count.points, c.points);
    }
}

}  // namespace
