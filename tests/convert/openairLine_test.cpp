// The OpenAir line reader, the altitude text and the AC classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "openairReader.h"

namespace {

// Each case is one line through the reader. The command comes out upper-cased, and the body starts
// after the blanks that follow the command and ends before any trailing blanks. inputLine is the
// line trimmed at both ends, with its inner runs of blanks kept. Tabs, NUL and the byte 0x10 each
// become one blank, and a trailing CR is dropped. A star inside the body is kept, and the byte
// 0xE9 passes through unchanged.
TEST(OaLine, SplitsCommandAndBody) {
    const struct {
        std::string text;
        const char* command;
        const char* body;
        const char* inputLine;
    } cases[] = {
        {"AC R", "AC", "R", "AC R"},
        {"  an   Lake Zone  ", "AN", "Lake Zone", "an   Lake Zone"},
        {"V X=49:59:12 N 011:38:19 E\r", "V", "X=49:59:12 N 011:38:19 E",
         "V X=49:59:12 N 011:38:19 E"},
        {"DP\t50:00:00 N\t011:00:00 E", "DP", "50:00:00 N 011:00:00 E",
         "DP 50:00:00 N 011:00:00 E"},
        {"AH", "AH", "", "AH"},
        {"AN Lake * not a comment", "AN", "Lake * not a comment", "AN Lake * not a comment"},
        {std::string("AN A\0B", 6), "AN", "A B", "AN A B"},
        {"AN A\x10"
         "B",
         "AN", "A B", "AN A B"},
        {"AN Pl\xe9"
         "de",
         "AN",
         "Pl\xe9"
         "de",
         "AN Pl\xe9"
         "de"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The added line end makes each case exactly one physical line, which the line-count check
        // relies on.
        std::istringstream is(c.text + "\n");
        OaLine line(is);
        int lines = 0;
        line.ReadNextLine(lines);
        EXPECT_FALSE(line.eof);
        EXPECT_FALSE(line.tooLong);
        EXPECT_EQ(line.command, c.command);
        EXPECT_EQ(line.body, c.body);
        EXPECT_EQ(line.inputLine, c.inputLine);
        EXPECT_EQ(lines, 1);
    }
}

// Reads every line of text and returns "command|body" for each, plus the line count.
std::string readAll(const std::string& text, int& lines) {
    std::istringstream is(text);
    OaLine line(is);
    std::string out;
    lines = 0;
    // Stops only once a read reports eof; the fields left by that read are never added, so the
    // output holds one entry per command line.
    for (;;) {
        line.ReadNextLine(lines);
        if (line.eof) return out;
        out += (line.tooLong ? "TOO LONG:" : "") + std::string(line.command) + "|" +
               std::string(line.body) + "\n";
    }
}

TEST(OaLine, SkipsCommentsAndBlankLinesButCountsThem) {
    int lines = 0;
    // The text holds seven physical lines. Comment, empty and whitespace-only lines are skipped
    // but counted, a line of stars alone is a comment too, and the last line needs no line end.
    EXPECT_EQ(readAll("* header\n\n   \t\r\n  * indented comment\nAC R\n**\nAN x", lines),
              "AC|R\nAN|x\n");
    EXPECT_EQ(lines, 7);
}

TEST(OaLine, AcceptsLfCrLfAndLoneCrLineEnds) {
    int lines = 0;
    // A lone CR ends a line as LF and CR LF do. After "AL 2", the first CR ends that line and the
    // CR LF after it ends an empty line of its own, giving six lines for five commands.
    EXPECT_EQ(readAll("AC R\r\nAN a\nAH 1\rAL 2\r\r\nDC 3\r", lines),
              "AC|R\nAN|a\nAH|1\nAL|2\nDC|3\n");
    EXPECT_EQ(lines, 6);  // the empty line between CR and CR LF counts too
}

TEST(OaLine, EndOfInputKeepsThePreviousCommandAndTracesEof) {
    std::istringstream is("AH FL95");  // no line end at the end of the file
    std::ostringstream trace;
    OaLine line(is);
    line.pTrace = &trace;
    int lines = 0;
    line.ReadNextLine(lines);
    EXPECT_EQ(line.command, "AH");
    EXPECT_FALSE(line.eof);
    EXPECT_EQ(trace.str(), "");
    // The second read finds no more input. eof is set, the last command stays, inputLine is
    // emptied, the count stays at 1, and only now is "EOF " traced.
    line.ReadNextLine(lines);
    EXPECT_TRUE(line.eof);
    EXPECT_EQ(line.command, "AH");
    EXPECT_EQ(line.inputLine, "");
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(trace.str(), "EOF \n");
}

TEST(OaLine, OverlongLinesAreMarkedAndCommentsAmongThemSkipped) {
    // A line of exactly kMaxOaLineLength characters is the longest that the reader takes whole.
    const std::string exact = "AN " + std::string(kMaxOaLineLength - 3, 'x');
    // The text has six physical lines: a ten-million-character AN line, AC R, the line at the
    // limit, an overlong comment ended by a lone CR, AC Q, and AC P behind 300 blanks. That last
    // line is over the limit because leading blanks count.
    const std::string text = "AN " + std::string(10'000'000, 'x') + "\nAC R\n" + exact + "\n* " +
                             std::string(400, '-') + "\rAC Q\n" + std::string(300, ' ') + "AC P\n";
    int lines = 0;
    const std::string got = readAll(text, lines);
    // Overlong lines come back with an empty command and body, while the overlong comment is
    // skipped like any other comment.
    EXPECT_EQ(got, "TOO LONG:|\nAC|R\nAN|" + std::string(kMaxOaLineLength - 3, 'x') +
                       "\nAC|Q\nTOO LONG:|\n");
    EXPECT_EQ(lines, 6);
}

TEST(OaLine, OverlongLineKeepsItsFirstCharactersForTheReport) {
    std::istringstream is("DP " + std::string(600, '9') + "\n");
    OaLine line(is);
    int lines = 0;
    line.ReadNextLine(lines);
    EXPECT_TRUE(line.tooLong);
    // inputLine keeps the first kMaxOaLineLength characters, so a report can still show how the
    // line began.
    EXPECT_EQ(line.inputLine, "DP " + std::string(kMaxOaLineLength - 3, '9'));
}

// What the reader must make of one physical line, written out plainly: "command|body|
// inputLine" (or "TOO LONG:|inputLine"), or nothing for a comment or blank line.
std::string expectedLine(std::string line) {
    // The limit applies to the raw line before trimming, so leading blanks count toward it.
    const bool tooLong = line.size() > static_cast<std::size_t>(kMaxOaLineLength);
    if (tooLong) line.resize(kMaxOaLineLength);
    // NUL, tab, CR, LF and 16 turn into blanks. Vertical tab and form feed stay as they are and
    // act only as command separators further down.
    for (char& c : line)
        if (c == 0 || c == '\t' || c == '\n' || c == '\r' || c == 16) c = ' ';
    const std::size_t first = line.find_first_not_of(' ');
    line = first == std::string::npos ? ""
                                      : line.substr(first, line.find_last_not_of(' ') + 1 - first);
    // Whether an overlong line is a comment is judged on its cut and trimmed text, so an overlong
    // comment is still skipped silently.
    const bool comment = !line.empty() && line[0] == '*';
    if (tooLong && !comment) return "TOO LONG:|" + line + "\n";
    if (line.empty() || comment) return "";
    // The command runs to the first blank, vertical tab or form feed. min turns npos into the
    // line's end for a one-word line such as "AH".
    const std::size_t wordEnd = std::min(line.find_first_of(" \v\f"), line.size());
    std::string command = line.substr(0, wordEnd);
    // Only ASCII letters are upper-cased; bytes above 127 keep their value.
    for (char& c : command)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    std::string body = line.substr(wordEnd);
    // Only blanks are skipped before the body; trailing blanks are already gone from the trimmed
    // line.
    const std::size_t bodyStart = body.find_first_not_of(' ');
    body = bodyStart == std::string::npos ? "" : body.substr(bodyStart);
    return command + "|" + body + "|" + line + "\n";
}

// Lines of every kind, in texts of a few blocks, so that lines meet the ends of the
// blocks the reader takes at every offset: plain ones take a shorter road than the rest
// (control characters, bytes above 127, overlong lines, lines cut by a block's end), and
// both must give what a line says, and the same verdict on UTF-8.
TEST(OaLine, LinesOfAnyKindReadAlikeWhereverTheBlocksEnd) {
    // The pieces cover commands in both cases, each separator kind, control bytes, a comment star,
    // coordinates, a valid two-byte UTF-8 letter and a 120-character run. The last two pieces are
    // the halves of that letter as stray bytes; pickValid leaves out the last three pieces.
    const std::vector<std::string> pieces = {"DP",
                                             "ac",
                                             "AN",
                                             " ",
                                             "  ",
                                             "\t",
                                             "\v",
                                             "\f",
                                             std::string(1, '\0'),
                                             "\x10",
                                             "\x01",
                                             "*",
                                             "x",
                                             "30:58:01 N 084:49:00 W",
                                             "V X=31:51:38 N 086:00:44 W",
                                             "Pl\xc3\xa9",
                                             std::string(120, 'y'),
                                             "\xc3",
                                             "\xa9"};
    const char* const lineEnds[] = {"\n", "\r\n", "\r"};
    // A fixed seed makes every run build the same texts, so a failure repeats.
    std::mt19937 rng(5);
    // Every other text leaves out the stray bytes, so that its UTF-8 stays valid.
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1),
        pickValid(0, pieces.size() - 4);
    // Each line takes 0 to 7 pieces, and zero pieces gives an empty line that the reader must skip
    // and count.
    std::uniform_int_distribution<int> length(0, 7), lineEnd(0, 9);
    for (int round = 0; round < 12; ++round) {
        std::string text, expected;
        Utf8Check utf8;
        int physicalLines = 0;
        bool afterCr = false;
        // Each round grows its text to at least 40,000 bytes plus 1,000 per round, so line ends
        // fall at other places relative to the blocks.
        while (text.size() < 40'000u + 1000u * static_cast<unsigned>(round)) {
            std::string line;
            for (int i = length(rng); i > 0; --i)
                line += pieces[round % 2 ? pick(rng) : pickValid(rng)];
            // A sequence left open at a line's end: a plain line after it breaks it, even
            // where the next line brings the byte it lacked.
            if (round % 4 == 2 && physicalLines >= 900 && physicalLines <= 902)
                line = physicalLines == 900 ? "AN Pl\xc3" : physicalLines == 901 ? "AC R" : "\xa9";
            // An empty line after a lone CR would make one CR LF of the two line ends.
            if (afterCr && line.empty()) line = "x";
            // Mostly LF, as most files end their lines.
            const int end = lineEnd(rng);
            // An end value below 7 picks LF, and 7, 8 and 9 pick index 0, 1 and 2. So 7 also gives
            // LF, and only 8 gives CR LF and 9 a lone CR: eight lines in ten end in LF.
            text += line + lineEnds[end < 7 ? 0 : end - 7];
            afterCr = end == 9;
            // The expected output is built one physical line at a time from the plain model, with
            // no notion of blocks.
            expected += expectedLine(line);
            // The model checker is fed each line's bytes in order without their endings, so a
            // sequence left open at one line's end meets the next line's bytes.
            utf8.Feed(line.data(), line.size());
            ++physicalLines;
        }
        int lines = 0;
        std::istringstream is(text);
        OaLine reader(is);
        std::string got;
        for (;;) {
            reader.ReadNextLine(lines);
            if (reader.eof) break;
            got += reader.tooLong ? "TOO LONG:|" + std::string(reader.inputLine) + "\n"
                                  : std::string(reader.command) + "|" + std::string(reader.body) +
                                        "|" + std::string(reader.inputLine) + "\n";
        }
        // A mismatch stops the test here and names the round whose text differed.
        ASSERT_EQ(got, expected) << "round " << round;
        // Every physical line counts, skipped comments and empty lines included.
        EXPECT_EQ(lines, physicalLines);
        // The reader's own Utf8Check, fed from its block reads, must reach the same verdict as the
        // model fed one line at a time.
        EXPECT_EQ(reader.utf8.Valid(), utf8.Valid()) << "round " << round;
        // This pins the round plan: only rounds 0 mod 4 end valid.
        EXPECT_EQ(utf8.Valid(), round % 4 == 0) << "round " << round;
        EXPECT_EQ(reader.utf8.SawNonAscii(), utf8.SawNonAscii());
    }
}

// ---- Altitudes ---------------------------------------------------------------------

struct AltCase {
    const char* text;
    MapAltitudeT::altUnitsT units;
    int altitude;
    bool meters;
};

// Each text goes through OaAltitude and must give the listed reference, number and metres flag.
// The last check requires that no flag other than kMeters is ever set.
void checkAltitudes(const std::vector<AltCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const MapAltitudeT alt = OaAltitude(c.text);
        EXPECT_EQ(alt.altUnits, c.units);
        EXPECT_EQ(static_cast<int>(alt.altitude), c.altitude);
        EXPECT_EQ(alt.u.meters(), c.meters);
        EXPECT_EQ(alt.u.flagByte & ~MapAltitudeFlagsT::kMeters, 0);
    }
}

TEST(OaAltitude, ReadsTheCommonForms) {
    using A = MapAltitudeT;
    // The words after the number, in either case, decide units and reference. M or METERS marks
    // metres, and F, FT or no unit is feet. MSL, AMSL and ALT keep MSL, unknown trailing words are
    // ignored, and an empty text or a bare 0 is MSL 0.
    checkAltitudes({
        {"2000ft", A::MSL, 2000, false},
        {"GND", A::AGL, 0, false},
        {"FL65", A::FL, 65, false},
        {"FL 195", A::FL, 195, false},
        {"1000ft AGL", A::AGL, 1000, false},
        {"1000 ft agl", A::AGL, 1000, false},
        {"500m", A::MSL, 500, true},
        {"600M AMSL", A::MSL, 600, true},
        {"300 METERS AGL", A::AGL, 300, true},
        {"UNLTD", A::UNLIMITED, 0, false},
        {"UNL", A::UNLIMITED, 0, false},
        {"Unlimited", A::UNLIMITED, 0, false},
        {"", A::MSL, 0, false},
        {"0", A::MSL, 0, false},
        {"5000 MSL", A::MSL, 5000, false},
        {"5000MSL", A::MSL, 5000, false},
        {"5999 ALT", A::MSL, 5999, false},
        {"2500F AMSL", A::MSL, 2500, false},
        {"3500FT AMSl", A::MSL, 3500, false},
        {"4500 FT", A::MSL, 4500, false},
        {"3000 FT. STD", A::MSL, 3000, false},
        {"1000M par REGIS FOURET **", A::MSL, 1000, true},
    });
}

// The surface words alone are the surface; with a number they are a height above it.
TEST(OaAltitude, SurfaceWordsWithAndWithoutANumber) {
    using A = MapAltitudeT;
    // A number before GND, SFC, ASFC, SURFACE or GROUND is a height AGL. In 1000/1650 ft GND/MSL
    // the first number is taken, with AGL.
    checkAltitudes({
        {"SFC", A::AGL, 0, false},
        {"sfc", A::AGL, 0, false},
        {"ASFC", A::AGL, 0, false},
        {"SURFACE", A::AGL, 0, false},
        {"GROUND", A::AGL, 0, false},
        {"1000ft GND", A::AGL, 1000, false},
        {"2500ft GND", A::AGL, 2500, false},
        {"1500FT ASFC", A::AGL, 1500, false},
        {"1500 ft SFC", A::AGL, 1500, false},
        {"300M SFC", A::AGL, 300, true},
        {"1000 m GROUND", A::AGL, 1000, true},
        {"2000 FT SURFACE", A::AGL, 2000, false},
        {"1000/1650 ft GND/MSL", A::AGL, 1000, false},
    });
}

// The forms most files use are read by a shortcut; these lie on both sides of its edge.
TEST(OaAltitude, CommonFormsReadAsTheirNeighbours) {
    using A = MapAltitudeT;
    // At the edge, a glued-on word (AGLX, FL65X, GNDX) still reads as its known prefix, an M after
    // FT sets metres, a bare FL is FL 0, and a leading blank is skipped.
    checkAltitudes({
        {"500 AGL", A::AGL, 500, false},
        {"500AGL", A::AGL, 500, false},
        {"500 AGLX", A::AGL, 500, false},
        {"4500 FT AMSL", A::MSL, 4500, false},
        {"4500ftamsl", A::MSL, 4500, false},
        {"4500 FT  MSL", A::MSL, 4500, false},
        {"5000 MSL X", A::MSL, 5000, false},
        {"5000 F MSL", A::MSL, 5000, false},
        {"5000 FT M", A::MSL, 5000, true},
        {"FL", A::FL, 0, false},
        {"fl  65", A::FL, 65, false},
        {"FL 65 AGL", A::FL, 65, false},
        {"FL65X", A::FL, 65, false},
        {"SFC 0", A::AGL, 0, false},
        {"GNDX", A::AGL, 0, false},
        {" 5000 MSL", A::MSL, 5000, false},
    });
}

TEST(OaAltitude, AFlightLevelStaysOneWhateverReferenceFollows) {
    using A = MapAltitudeT;
    // FL wins over a following AMSL or MSL, so the altitude stays FL with its number.
    checkAltitudes({
        {"FL195 AMSL", A::FL, 195, false},
        {"FL 95 MSL", A::FL, 95, false},
    });
}

TEST(OaAltitude, HeightsBeyondTheFieldAreKeptAtItsTop) {
    using A = MapAltitudeT;
    // Any number above 65535, even one of twenty digits, is held at 65535 and does not wrap.
    checkAltitudes({
        {"65535 ft", A::MSL, 65535, false},
        {"70000 ft", A::MSL, 65535, false},
        {"99999999999999999999 MSL", A::MSL, 65535, false},
    });
}

// ---- Classes -----------------------------------------------------------------------

TEST(OaAirspaceType, MapsTheClassesAndNothingElse) {
    const struct {
        const char* body;
        AirspaceTypeT type;
    } cases[] = {
        {"R", R_restricted},  {"Q", Q_danger},
        {"P", P_prohibited},  {"A", Class_A},
        {"B", Class_B},       {"C", Class_C},
        {"D", Class_D},       {"GP", GP_glider_prohibited},
        {"CTR", CTR_CTR},     {"ctr", CTR_CTR},
        {"W", W_Wave_Window}, {"E", BadKeyword},
        {"RMZ", BadKeyword},  {"TMZ", BadKeyword},
        {"", BadKeyword},     {"R R", BadKeyword},
    };
    // Classes match case-insensitively against the whole body. E, RMZ, TMZ, an empty body and a
    // body with extra words all give BadKeyword.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(OaAirspaceType(c.body), c.type);
    }
}

// ---- Trace -------------------------------------------------------------------------

// Lines of every length, literals, texts and points among them, go out as written,
// whether a line fits the block, runs over its end or is larger than a block.
TEST(TraceBuffer, LinesGoOutAsWrittenWhereverTheBlocksEnd) {
    std::ostringstream out;
    std::string expected;
    {
        // The inner scope ends the TraceBuffer before out is read, so everything it still holds
        // must have reached out by then.
        TraceBuffer trace(out);
        std::mt19937 rng(3);
        std::uniform_int_distribution<int> length(0, 70);
        // The latitude is 30:58:01 S in hundredths of an arc-second. Its one second is 0.0166
        // minutes and prints as 30:58.016, cut rather than rounded.
        const NavLatLongPoint pt(-(30 * 360000 + 58 * 6000 + 100), 84 * 360000 + 49 * 6000);
        for (int i = 0; i < 3000; ++i) {
            std::string text;
            // Iteration 1500 gets 40,000 characters, more than a block. The other iterations take
            // 0 to 70 letters cycling through the alphabet.
            for (int n = i == 1500 ? 40'000 : length(rng); n > 0; --n)
                text += static_cast<char>('a' + (i + n) % 26);
            // The branches mix PutLine with a string_view part, PutLine ending in a point, and Put
            // and PutPoint. Put and PutPoint add no line end, so the third branch's text runs on
            // into the next call.
            if (i % 3 == 0) {
                trace.PutLine("oaLine.command: ", std::string_view(text).substr(0, 2),
                              ", .body: ", text);
                expected += "oaLine.command: " + text.substr(0, 2) + ", .body: " + text + "\n";
            } else if (i % 3 == 1) {
                trace.PutLine(text, "Added (DP) point ", pt);
                expected += text + "Added (DP) point 30:58.016 S 084:49.000 E\n";
            } else {
                trace.PutLine(text);
                trace.Put(text);
                trace.PutPoint(pt);
                expected += text + "\n" + text + "30:58.016 S 084:49.000 E";
            }
        }
    }
    EXPECT_EQ(out.str(), expected);
}

}  // namespace
