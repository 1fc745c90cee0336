/*
 * Tests the reader that scans the leading records of a flight log for pilot, competition or glider
 * id, and date, and the formatter that joins these into an info tip. Each text case is fed through
 * MemorySource in pieces of 1 byte, 3 bytes and 1 MiB, so a record split across reads must give
 * the same tip as a whole one. Other tests cover date arithmetic, bounded memory on long lines,
 * stopping at the first B record, the anyRecordFound flag, and widening to UTF-16 under a unit
 * limit. The last tests read fixture files through StdioByteSource, using a table of expected tips
 * that the COM test reads as well.
 */
#include "igctip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using infotip::IgcTipValuesT;

// Memory as a byte source, handed out `step` bytes at a time so that records and
// line ends fall across read boundaries.
class MemorySource : public infotip::ByteSource {
  public:
    // step must not be zero, since read returns min(size, step, remaining) and step 0 would make
    // every read return 0.
    MemorySource(std::string data, std::size_t step) : data(std::move(data)), step(step) {}
    std::size_t read(char* buffer, std::size_t size) override {
        // Example: with 10 bytes of data, step 3 and at 9, this gives min(size, 3, 1) = 1, and the
        // next call gives 0. Because at never passes data.size(), the subtraction cannot wrap.
        std::size_t n = std::min({size, step, data.size() - at});
        std::copy_n(data.data() + at, n, buffer);
        at += n;
        // bytesRead always equals at. It is public so a test can check how much the reader pulled
        // before it stopped.
        bytesRead += n;
        return n;
    }
    std::size_t bytesRead = 0;

  private:
    std::string data;
    std::size_t step;
    std::size_t at = 0;
};

// Returns the formatted tip of file, read in pieces of step bytes.
std::string tipOf(const std::string& file, std::size_t step) {
    MemorySource source(file, step);
    return infotip::formatIgcTip(infotip::readIgcTipValues(source));
}

// One byte and three bytes split records and line ends, while 1 MiB delivers each short case in a
// single read.
const std::size_t kSteps[] = {1, 3, 1 << 20};

// A B record, after which the reader stops, so H records that follow it do not reach the tip.
const char kBRecord[] = "B1101355206343N00006198WA0058700558\n";

struct TipCase {
    const char* name;
    std::string file;
    std::string tip;
};

TEST(IgcTip, HeaderRecordsGiveTheTip) {
    const std::string x1 = "HFDTE150798\nHFPLTPILOT:Jane Roe\nHFCIDCOMPETITIONID:X1\n";
    // An expected tip is the id, two spaces, the pilot, two spaces, then the date text. A
    // competition id shorter than three characters is padded to three, so X1 is followed by three
    // spaces before the pilot. An empty id is not padded, and a file without a date record shows
    // File Error in the date's place.
    const TipCase cases[] = {
        {"competition id padded to three", x1 + kBRecord, "X1   Jane Roe  Wednesday, 15-July-1998"},
        {"CR LF line ends", "HFDTE150798\r\nHFPLTPILOT:Jane Roe\r\nHFCIDCOMPETITIONID:X1\r\n",
         "X1   Jane Roe  Wednesday, 15-July-1998"},
        {"last line without line end", "HFCIDCOMPETITIONID:X1\nHFPLTPILOT:Jane Roe",
         "X1   Jane Roe  File Error"},
        {"H record after the first fix is not read",
         std::string("HFPLTPILOT:Jane Roe\n") + kBRecord + "HFCIDCOMPETITIONID:X1\nHFDTE150798\n",
         "  Jane Roe  File Error"},
        {"glider id without competition id", "HFGIDGLIDERID:D-1234\nHFPLTPILOT:Jo\nHFDTE010203\n",
         "D-1234  Jo  Saturday, 01-February-2003"},
        {"a later glider id replaces the earlier", "HFGIDGLIDERID:D-1\nHFGIDGLIDERID:D-2\n",
         "D-2    File Error"},
        {"competition id wins over glider id, long one unpadded",
         "HFGIDGLIDERID:D-1234\nHFCIDCOMPETITIONID:LS8\n", "LS8    File Error"},
        {"empty competition id shows the glider id", "HFGIDGLIDERID:D-1234\nHFCIDCOMPETITIONID:\n",
         "D-1234    File Error"},
        {"type is read from the third character", "HPPLTPILOTINCHARGE:Max\nHOCIDCOMP:7\n",
         "7    Max  File Error"},
        {"value from the sixth character without a colon", "HFPLTJane\n", "  Jane  File Error"},
        {"value after the first colon only", "HFPLTPILOT:A:B\n", "  A:B  File Error"},
        {"short H lines are ignored", "HFPL\nH\nHFPLT\n", "    File Error"},
        {"a NUL ends a value", std::string("HFPLTPILOT:Ja\0ne\n", 17), "  Ja  File Error"},
        {"a lone CR is part of the value", "HFPLTPILOT:Jane\r\r\n", "  Jane\r  File Error"},
        {"search ends once pilot, competition id and date are found",
         "HFPLTPILOT:A\nHFPLTPILOT:B\nHFCIDCOMPETITIONID:C\nHFDTE150798\nHFPLTPILOT:Late\n"
         "HFGIDGLIDERID:Late\n",
         "C    B  Wednesday, 15-July-1998"},
        {"greeting from the maker's A record", "AQRV001 RAVO VK-40 SN 7\nHFPLTPILOT:Jo\n",
         "  Jo  File Error - Lucky RAVO VK40 pilot!"},
        {"greeting mark after a false start", "AQRVRRAVO RAVO VK-40\n",
         "    File Error - Lucky RAVO VK40 pilot!"},
        {"no greeting under another maker code", "AXYZ001 RAVO VK-40\n", "    File Error"},
        {"no greeting for the mark outside the A record", "HFPLTRAVO VK-40\nLQRV RAVO VK-40\n",
         "  RAVO VK-40  File Error"},
        {"empty file", "", "    File Error"},
    };
    // Each case must give the same tip at every step size in kSteps.
    for (const TipCase& c : cases) {
        for (std::size_t step : kSteps)
            EXPECT_EQ(tipOf(c.file, step), c.tip) << c.name << ", read in steps of " << step;
    }
}

TEST(IgcTip, DateRecordYearsAndForms) {
    // Per these cases, two-digit years up to 94 fall in the 2000s and 95 or above fall in the
    // 1900s. Days and months out of range roll over like a calendar: day 0 is the last day of the
    // month before, and month 13 of 1998 is January 1999.
    const struct {
        const char* record;
        const char* date;
    } cases[] = {
        {"HFDTE150798", "Wednesday, 15-July-1998"},
        {"HFDTE010203", "Saturday, 01-February-2003"},
        {"HFDTE311294", "Friday, 31-December-2094"},  // 94 is still this century
        {"HFDTE010195", "Sunday, 01-January-1995"},
        {"HFDTEDATE:150798,01", "Wednesday, 15-July-1998"},
        {"HFDTE290204", "Sunday, 29-February-2004"},
        {"HFDTE290203", "Saturday, 01-March-2003"},  // normalised like a calendar would
        {"HFDTE000100", "Friday, 31-December-1999"},
        {"HFDTE011398", "Friday, 01-January-1999"},
        {"HFDTE010000", "Wednesday, 01-December-1999"},
        {"HFDTE", "Tuesday, 30-November-1999"},  // no digits: day 0, month 0, year 00
        {"HFDTE 5 798", "Sunday, 05-July-1998"},
        {"HFDTE1x0798", "Wednesday, 01-July-1998"},
    };
    // Each record is read alone, so only dateText is compared.
    for (const auto& c : cases) {
        MemorySource source(std::string(c.record) + "\n", 1 << 20);
        EXPECT_EQ(infotip::readIgcTipValues(source).dateText, c.date) << c.record;
    }
}

TEST(IgcTip, DateFormatNamesAreEnglish) {
    const char* const months[] = {"January",   "February", "March",    "April",
                                  "May",       "June",     "July",     "August",
                                  "September", "October",  "November", "December"};
    const char* const weekdays[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                    "Friday", "Saturday", "Sunday"};
    // Month names are checked for every month, and weekday names across the week that starts on
    // Monday 1 January 2024.
    for (int m = 1; m <= 12; ++m)
        EXPECT_NE(infotip::formatIgcDate(10, m, 2000)
                      .find(std::string(", 10-") + months[m - 1] + "-2000"),
                  std::string::npos)
            << m;
    // 2024-01-01 was a Monday.
    for (int d = 1; d <= 7; ++d)
        EXPECT_EQ(infotip::formatIgcDate(d, 1, 2024).rfind(weekdays[d - 1], 0), 0u) << d;
    // 1 March 2100 falls on a Monday only if February 2100 has 28 days, that is, only if 2100 is
    // treated as a common year.
    EXPECT_EQ(infotip::formatIgcDate(1, 3, 2100), "Monday, 01-March-2100");
    // Day -9 counts back ten days from day 0. Day 0 of January 2000 is 31 December 1999, so day -9
    // is 22 December 1999.
    EXPECT_EQ(infotip::formatIgcDate(-9, 1, 2000), "Wednesday, 22-December-1999");
}

TEST(IgcTip, LongLinesCostBoundedMemoryAndKeepTheirValues) {
    const std::string longGarbage(3 << 20, 'x');
    // A long value is kept far beyond what a tip can show.
    std::string file = "HFPLTPILOT:" + std::string(100000, 'p') + "\n";
    MemorySource source(file, 1 << 20);
    IgcTipValuesT values = infotip::readIgcTipValues(source);
    // The kept pilot lies between three times the tip limit and the full 100000 bytes, so memory
    // stays bounded while there is still more than the tip can show.
    EXPECT_GE(values.pilot.size(), 3 * infotip::kTipMaxUnits);
    EXPECT_LT(values.pilot.size(), 100000u);

    // Records that come after a 3 MiB line, or sit deep inside one, must still be found.
    const TipCase cases[] = {
        {"records after a long line", longGarbage + "\nHFPLTPILOT:Jane\n", "  Jane  File Error"},
        {"the colon far into a long H line", "HFPLT" + longGarbage + ":Jane\n",
         "  Jane  File Error"},
        {"the greeting mark far into a long A line", "AQRV" + longGarbage + "RAVO VK-40\n",
         "    File Error - Lucky RAVO VK40 pilot!"},
    };
    for (const TipCase& c : cases) EXPECT_EQ(tipOf(c.file, 1 << 20), c.tip) << c.name;
}

TEST(IgcTip, ReadingStopsAtTheFirstFix) {
    std::string file = std::string("HFPLTPILOT:Jo\n") + kBRecord + std::string(1 << 20, 'B');
    MemorySource source(file, 4096);
    infotip::readIgcTipValues(source);
    // Reads come 4096 bytes at a time. Staying under 10000 bytes shows that reading stops soon
    // after the B record instead of running through the 1 MiB tail.
    EXPECT_LT(source.bytesRead, 10000u);
}

// Whether the file holds anything of the tip: what tells a flight log without a date
// from an empty file or a file of another format.
TEST(IgcTip, AnyRecordOfTheTipIsNoticed) {
    // Only an A record with the greeting mark, or a date, pilot, competition id or glider id H
    // record, seen before any B record, sets anyRecordFound. Other H records, a leading B record
    // and other formats leave it false. An empty pilot value still counts.
    const struct {
        const char* file;
        bool found;
    } cases[] = {
        {"", false},
        {"\r\n\r\n", false},
        {"V TORVEKNAV4\r\nH \"Area\", Timezone 1:00\r\nP \"HOME\"\r\n", false},
        {"AXYZ1A2FLIGHT:1\nHFFXA035\nHFDTM100GPSDATUM:WGS-1984\n", false},
        {"AQRV00042SOMETHING ELSE\n", false},
        {"B1101355206343N00006198WA0058700558\nHFDTE150798\n", false},
        {"HFDTE150798\n", true},
        {"HFPLTPILOT:\n", true},
        {"HPCIDCOMPETITIONID:X1", true},
        {"HFGIDGLIDERID:D-1234\n", true},
        {"AQRV00042RAVO VK-40\n", true},
    };
    for (const auto& c : cases) {
        for (std::size_t step : kSteps) {
            MemorySource source(c.file, step);
            EXPECT_EQ(infotip::readIgcTipValues(source).anyRecordFound, c.found) << c.file;
        }
    }
}

// The 1 MiB of bytes comes from a fixed linear congruential sequence, so every run sees the same
// data. The only demand is that the widened tip fits within kTipMaxUnits.
TEST(IgcTip, BinaryGarbageGivesATip) {
    std::string garbage(1 << 20, '\0');
    std::uint32_t x = 12345;
    for (char& c : garbage) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    for (std::size_t step : {std::size_t(7), std::size_t(1) << 20}) {
        std::string tip = tipOf(garbage, step);
        std::u16string wide = infotip::widenTip(tip);
        EXPECT_LE(wide.size(), infotip::kTipMaxUnits);
    }
}

// With an empty id, File Error fills both the pilot place and the date place.
TEST(IgcTip, UnreadableFileShowsFileErrorTwice) {
    EXPECT_EQ(infotip::formatIgcTip(infotip::unreadableFileTipValues()),
              "  File Error  File Error");
}

// The whole text is decoded as UTF-8 when it is all valid, and otherwise every byte is read as
// Latin-1. In the mixed case, one bad byte turns the valid pair into two Latin-1 characters as
// well.
TEST(IgcTip, WideningReadsUtf8ElseLatin1) {
    EXPECT_EQ(infotip::widenTip("X1   Jane Roe"), u"X1   Jane Roe");
    EXPECT_EQ(infotip::widenTip("J\xC3\xBCrgen"), u"J\u00FCrgen");
    EXPECT_EQ(infotip::widenTip("J\xFCrgen"), u"J\u00FCrgen");
    EXPECT_EQ(infotip::widenTip("\xC3\xBC \xFC"), u"\u00C3\u00BC \u00FC");
    EXPECT_EQ(infotip::widenTip("\xF0\x9F\x98\x80!"), u"\U0001F600!");
    EXPECT_EQ(infotip::widenTip("\xE2\x82"), u"\u00E2\u0082");            // cut sequence
    EXPECT_EQ(infotip::widenTip("\xC0\xAF"), u"\u00C0\u00AF");            // overlong form
    EXPECT_EQ(infotip::widenTip("\xED\xA0\x80"), u"\u00ED\u00A0\u0080");  // a surrogate
}

TEST(IgcTip, WideningCutsAtTheLimit) {
    EXPECT_EQ(infotip::widenTip(std::string(5000, 'a')).size(), infotip::kTipMaxUnits);
    EXPECT_EQ(infotip::widenTip(std::string(5000, '\xFC')),
              std::u16string(infotip::kTipMaxUnits, u'\u00FC'));
    // A pair that would cross the limit is left out whole.
    EXPECT_EQ(infotip::widenTip("ab\xF0\x9F\x98\x80", 3), u"ab");
    // What lies beyond the limit does not decide how the shown part is read.
    EXPECT_EQ(infotip::widenTip("\xC3\xBC\xC3\xBC\xFF", 2), u"\u00FC\u00FC");
}

// The fixture files and their tips, shared with the shell extension's test under Wine.
std::vector<std::pair<std::string, std::string>> fixtureTips() {
    // Each line holds a file name, a tab and the expected tip. Lines without a tab are skipped,
    // and a table that cannot be opened yields an empty list.
    std::ifstream table(VK_TEST_DATA_DIR "/fixtures/tips.txt", std::ios::binary);
    std::vector<std::pair<std::string, std::string>> tips;
    std::string line;
    while (std::getline(table, line)) {
        std::size_t tab = line.find('\t');
        if (tab != std::string::npos) tips.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    return tips;
}

TEST(IgcTip, FixtureFilesGiveTheirTips) {
    auto tips = fixtureTips();
    // At least seven entries, so a table that failed to open or lost its lines fails the test
    // instead of passing empty.
    ASSERT_GE(tips.size(), 7u);
    for (const auto& [name, tip] : tips) {
        std::string path = VK_TEST_DATA_DIR "/fixtures/" + name;
        infotip::StdioByteSource file(path.c_str());
        // A file that cannot be opened gets the unreadable-file values, so its tip shows File
        // Error twice.
        IgcTipValuesT values =
            file.isOpen() ? infotip::readIgcTipValues(file) : infotip::unreadableFileTipValues();
        EXPECT_EQ(infotip::formatIgcTip(values), tip) << name;
    }
}

TEST(IgcTip, DirectoryCannotBeOpened) {
    // A directory must report not open, which is what sends it down the unreadable-file path.
    infotip::StdioByteSource dir(VK_TEST_DATA_DIR "/fixtures");
    EXPECT_FALSE(dir.isOpen());
}

}  // namespace
