// Logical lines and record splitting, seen through a parser that only collects.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ndbParse.h"

namespace {

// Holds the input text in its own string stream and hands that stream to the parser base, so each
// test feeds text straight to the reading code without a file.
class LineProbe : public ParseDBfile_base {
  public:
    explicit LineProbe(const std::string& text) : ParseDBfile_base(in_, "probe"), in_(text) {}

    // Each report is kept as "<lineNumber> F|N <message>", so tests compare whole report lists;
    // every report returns false.
    bool ReportError(const char* message, bool fatal) override {
        reports.push_back(std::to_string(lineNumber) + (fatal ? " F " : " N ") + message);
        return false;
    }

    // Every logical line with the number of the last physical line read.
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        while (ReadLogicalLine()) lines.push_back(std::to_string(lineNumber) + ":" + lineBuffer);
        return lines;
    }
    // Takes one record through GetRecord and copies its fieldCount fields; the result is empty
    // when GetRecord returns false.
    std::vector<std::string> Fields() {
        std::vector<std::string> f;
        if (GetRecord())
            for (int i = 0; i < fieldCount; ++i) f.push_back(fields[i]);
        return f;
    }

    std::vector<std::string> reports;

  private:
    std::istringstream in_;
};

using Lines = std::vector<std::string>;

// All four inputs give the same lines: the empty second line is skipped but still counted, CR
// before LF is dropped, a control character is removed from inside "P one", trailing blanks and
// tabs are cut, and a line of only blanks and a tab counts as empty.
TEST(LogicalLines, LineEndsAndDroppedCharacters) {
    const Lines expected = {"1:P one", "3:P two", "4:P three"};
    EXPECT_EQ(LineProbe("P one\n\nP two\nP three\n").Lines(), expected);
    EXPECT_EQ(LineProbe("P one\r\n\r\nP two\r\nP three\r\n").Lines(), expected);
    EXPECT_EQ(LineProbe("P one\r\n\r\nP two\r\nP three\r\n\x1A").Lines(), expected);
    EXPECT_EQ(LineProbe("P o\x10ne  \t\n \t\nP two\x1A\nP three\n").Lines(), expected);
}

TEST(LogicalLines, CommentsAreSkippedAndCounted) {
    LineProbe probe("! a comment\n   \nP one\n!P two\n P three\n");
    EXPECT_EQ(probe.Lines(), (Lines{"3:P one", "5: P three"}));
}

// A trailing backslash joins the next line that is neither comment nor empty, and the joined line
// carries the number of its last part, 4.
TEST(LogicalLines, ContinuationJoinsAcrossCommentsAndEmptyLines) {
    LineProbe probe("P \"AB\",30:12.500N,\\\n! between the parts\n\n099:45.000W,350M\nP next\n");
    EXPECT_EQ(probe.Lines(), (Lines{"4:P \"AB\",30:12.500N,099:45.000W,350M", "5:P next"}));
}

TEST(LogicalLines, ContinuedLinesInsertNothingBetweenTheParts) {
    EXPECT_EQ(LineProbe("A 1,2\\\n3,4\n").Lines(), (Lines{"2:A 1,23,4"}));
}

// A last line without a newline is still read; a continuation at end of input ends the line at 2,
// and a blank-only tail gives no line.
TEST(LogicalLines, UnterminatedLastLineIsRead) {
    EXPECT_EQ(LineProbe("P one\nP two").Lines(), (Lines{"1:P one", "2:P two"}));
    EXPECT_EQ(LineProbe("P one\\\n").Lines(), (Lines{"2:P one"}));
    EXPECT_EQ(LineProbe("P one\n   ").Lines(), (Lines{"1:P one"}));
}

// "P " plus 196 characters is 198 and gives no report.
TEST(LogicalLines, At198CharactersTheLineIsFull) {
    const std::string exact = "P " + std::string(196, 'x');
    LineProbe ok(exact + "\nP after\n");
    EXPECT_EQ(ok.Lines(), (Lines{"1:" + exact, "2:P after"}));
    EXPECT_TRUE(ok.reports.empty());

    // One more: reported once, and each further character takes the last place.
    LineProbe over(exact + "yz\nP after\n");
    // 200 characters: the first 197 are kept, 'y' takes the last place and 'z' then replaces it.
    EXPECT_EQ(over.Lines(), (Lines{"1:" + exact.substr(0, 197) + "z", "2:P after"}));
    EXPECT_EQ(over.reports, (std::vector<std::string>{"1 F Line too long"}));
}

TEST(LogicalLines, TooLongOnceForAContinuedLine) {
    LineProbe probe("P " + std::string(190, 'x') + "\\\n" + std::string(20, 'y') + "\n");
    EXPECT_EQ(probe.Lines().size(), 1u);
    EXPECT_EQ(probe.reports, (std::vector<std::string>{"2 F Line too long"}));
}

// A comment over the limit is dropped with no report, while the same length in a record line would
// be fatal.
TEST(LogicalLines, OverlongCommentIsDroppedSilently) {
    LineProbe probe("!" + std::string(300, 'c') + "\nP one\n");
    EXPECT_EQ(probe.Lines(), (Lines{"2:P one"}));
    EXPECT_TRUE(probe.reports.empty());
}

using Fields = std::vector<std::string>;

// Separators are commas with blanks and tabs trimmed around fields; a comma inside quotes stays in
// the field, and a quote that never closes runs to the end of the line.
TEST(RecordSplitter, FieldsQuotesAndBlanks) {
    const struct {
        const char* line;
        Fields fields;
    } cases[] = {
        {"P \"A,B\" , 30:12.5N ,\t099:00.0W\t", {"P", "\"A,B\"", "30:12.5N", "099:00.0W"}},
        {"P \"x\",,U,", {"P", "\"x\"", "", "U"}},  // empty field; a final comma adds none
        {"Px1,2", {"P", "1", "2"}},                // the second character is only a separator
        {"H \"open quote, runs on", {"H", "\"open quote, runs on"}},
        {"P \"a\" b \"c,d\",e", {"P", "\"a\" b \"c,d\"", "e"}},
        {"A  ,", {"A", ""}},
    };
    // Each case gets its own probe with a newline added, and the streamed line names the failing
    // case.
    for (const auto& c : cases) {
        LineProbe probe(std::string(c.line) + "\n");
        EXPECT_EQ(probe.Fields(), c.fields) << c.line;
    }
}

// Thirty values give 25 fields: the type and the first 24 values, so f[24] is "24" and the rest
// are dropped.
TEST(RecordSplitter, AtMost24FieldsAfterTheType) {
    std::string line = "A ";
    for (int i = 1; i <= 30; ++i) line += std::to_string(i) + ",";
    LineProbe probe(line + "\n");
    const Fields f = probe.Fields();
    ASSERT_EQ(f.size(), 25u);
    EXPECT_EQ(f[24], "24");
}

// The one- and two-character lines are each reported non-fatal with their line numbers, and
// GetRecord goes on to return the third line.
TEST(RecordSplitter, ShortLinesAreUnrecognized) {
    LineProbe probe("P\nAB\nP x\n");
    EXPECT_EQ(probe.Fields(), (Fields{"P", "x"}));
    EXPECT_EQ(probe.reports,
              (std::vector<std::string>{"1 N Unrecognized record", "2 N Unrecognized record"}));
}

}  // namespace
