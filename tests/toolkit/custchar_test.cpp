/*
 * Pins down the character tables between the PC code page and the device's own codes, and the
 * helpers built on them. Each table is compared in full: all 256 entries are checked against an
 * expectation built from ASCII identity plus the listed exceptions, so any entry not listed must
 * be 0. The printable mapping is checked both for its text and for writing to standard output only
 * on unmapped codes. The string helpers are tested at their edges: field length, NUL, null
 * pointers and out-of-range indexes.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "custchar.h"
#include "custutil.h"

namespace {

// Compares as 0-255 so that codes above 0x7F match the int expectations, whatever the signedness
// of NAVcustomChar_T.
uint8_t u(NAVcustomChar_T c) {
    return static_cast<uint8_t>(c);
}

// Newline and printable ASCII are the codes both tables keep unchanged; the expectations are
// seeded with them.
bool isAsciiIdentity(int c) {
    return c == 0x0A || (c >= 0x20 && c <= 0x7E);
}

}  // namespace

TEST(CharsetTables, PcToDeviceMapsAsciiToItselfAndAccentsToTheirBaseOrUmlaut) {
    struct Range {
        int first, last, device;
    };
    // Each range sends codes first through last, inclusive, to one device code; {0xC8, 0xCB,
    // 0x45}, for instance, covers four PC codes.
    const std::vector<Range> mapped = {
        {0x81, 0x81, 0xBB}, {0x84, 0x84, 0xC0}, {0x86, 0x86, 0xC1}, {0x8A, 0x8A, 0x53},
        {0x8E, 0x8F, 0x41}, {0x94, 0x94, 0xBA}, {0x99, 0x99, 0x4F}, {0x9A, 0x9A, 0xBB},
        {0xC0, 0xC3, 0x41}, {0xC4, 0xC4, 0xC0}, {0xC5, 0xC5, 0x41}, {0xC7, 0xC7, 0x43},
        {0xC8, 0xCB, 0x45}, {0xCC, 0xCF, 0x49}, {0xD2, 0xD5, 0x4F}, {0xD6, 0xD6, 0xBA},
        {0xD9, 0xDB, 0x55}, {0xDC, 0xDC, 0xBB}, {0xDF, 0xDF, 0x42}, {0xE0, 0xE5, 0x61},
        {0xE7, 0xE7, 0x63}, {0xE8, 0xEB, 0x65}, {0xEC, 0xEF, 0x69}, {0xF0, 0xF0, 0x6F},
        {0xF1, 0xF1, 0x6E}, {0xF2, 0xF5, 0x6F}, {0xF6, 0xF6, 0xBA}, {0xF9, 0xFB, 0x75},
        {0xFC, 0xFC, 0xBB}, {0xFD, 0xFD, 0x79},
    };
    // Zero-initialised, so every code that is neither ASCII nor in a range must be 0 in the table.
    int expected[256] = {};
    for (int c = 0; c < 256; ++c)
        if (isAsciiIdentity(c)) expected[c] = c;
    for (const Range& r : mapped)
        for (int c = r.first; c <= r.last; ++c) expected[c] = r.device;
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(u(convertIBMtoNAVarray[c]), expected[c]) << "PC code " << std::hex << c;
}

TEST(CharsetTables, DeviceToPcMapsAsciiAndTheFourUmlauts) {
    int expected[256] = {};
    for (int c = 0; c < 256; ++c)
        if (isAsciiIdentity(c)) expected[c] = c;
    // These four reverse the PC entries 0x94, 0x81, 0x84 and 0x86 above, so those codes survive a
    // round trip; other accented PC codes come back as the ASCII code they were mapped to.
    expected[0xBA] = 0x94;
    expected[0xBB] = 0x81;
    expected[0xC0] = 0x84;
    expected[0xC1] = 0x86;
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(u(convertNAVtoIBMarray[c]), expected[c]) << "device code " << std::hex << c;
}

TEST(CharsetTables, SelectableCharsInOrder) {
    std::string expected = " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz";
    expected += "\xBA\xBB\xC0\xC1";
    // One space, 26 capitals, 10 digits, 26 lower-case letters and four device codes make 67,
    // which kSelectableCharCount must equal.
    ASSERT_EQ(expected.size(), static_cast<size_t>(kSelectableCharCount));
    EXPECT_EQ(std::string(selectableChars, kSelectableCharCount), expected);
}

TEST(CharsetTables, SortOrderIsAPermutationWithTheStatedRanks) {
    // 256 distinct ranks across 256 entries prove the table is a permutation of 0-255.
    std::set<int> ranks(navSortOrdinalArray, navSortOrdinalArray + 256);
    EXPECT_EQ(ranks.size(), 256u);

    // Device codes in ascending rank, as far as they are listed; the rest keep their code.
    std::vector<int> order = {0x0A};
    auto addRange = [&](int first, int last) {
        for (int c = first; c <= last; ++c) order.push_back(c);
    };
    addRange(0x20, 0x2F);
    addRange(0x3A, 0x40);
    addRange(0x5B, 0x60);
    addRange(0x7B, 0x7E);
    ASSERT_EQ(order.size(), 34u);
    // Each capital comes just before its lower-case letter; 0xC0 and 0xC1 follow 'a' and 0xBA
    // follows 'o', while 0xBB sits between 'U' and 'u'; the 26 pairs plus these 4 codes bring the
    // count to 90.
    for (int letter = 'A'; letter <= 'Z'; ++letter) {
        order.push_back(letter);
        if (letter == 'U') order.push_back(0xBB);
        order.push_back(letter + 32);
        if (letter == 'A') order.insert(order.end(), {0xC0, 0xC1});
        if (letter == 'O') order.push_back(0xBA);
    }
    ASSERT_EQ(order.size(), 90u);
    // Digits, then the remaining control and upper codes, add 10, 10, 21, 59 and 4, reaching 194.
    addRange('0', '9');
    addRange(0x00, 0x09);
    addRange(0x0B, 0x1F);
    addRange(0x7F, 0xB9);
    addRange(0xBC, 0xBF);
    ASSERT_EQ(order.size(), 194u);
    for (size_t rank = 0; rank < order.size(); ++rank)
        EXPECT_EQ(navSortOrdinalArray[order[rank]], rank) << "code " << std::hex << order[rank];
    // 0xC2 is 194, so from there on each code keeps its own value as its rank and the permutation
    // is complete.
    for (int c = 0xC2; c <= 0xFF; ++c) EXPECT_EQ(navSortOrdinalArray[c], c);
}

namespace {

struct Printable {
    int code;
    char out1, out2;
};

// o1 and o2 start as 'X', so a one-character result shows cu_printableChar cleared o2 to 0; an
// unset slot would leave a stray 'X' in the string.
std::string printed(uint8_t c) {
    char o1 = 'X', o2 = 'X';
    cu_printableChar(c, &o1, &o2);
    return o2 ? std::string{o1, o2} : std::string{o1};
}

}  // namespace

TEST(CuPrintableChar, UpperCodesPrintAsTheirNearestAsciiForms) {
    // Ranges are checked at both ends, such as 0x80 and 0x89 printing ".0" and ".9".
    const std::vector<std::pair<int, std::string>> cases = {
        {'A', "A"},   {0x0A, "\n"}, {0x7E, "~"},  {0x80, ".0"}, {0x85, ".5"}, {0x89, ".9"},
        {0x8A, ":0"}, {0x93, ":9"}, {0x94, "*"},  {0xB9, "*"},  {0x95, ">"},  {0xC3, ">"},
        {0x96, "0"},  {0x9F, "9"},  {0xA0, "0"},  {0xA9, "9"},  {0xAA, ".0"}, {0xB3, ".9"},
        {0xB4, "+"},  {0xB5, "+"},  {0xB6, "-"},  {0xB7, "@"},  {0xBF, "@"},  {0xCB, "@"},
        {0xB8, "x"},  {0xBA, "o:"}, {0xBB, "u:"}, {0xBC, "N"},  {0xBD, "PS"}, {0xBE, "O"},
        {0xC0, "a:"}, {0xC1, "ao"}, {0xC2, "#"},  {0xC4, "^"},  {0xC5, "%"},  {0xC6, "%"},
        {0xC7, "S"},  {0xC8, "C"},  {0xC9, "V"},  {0xCA, "A"},  {0xCC, ":0"}, {0xD0, ":4"},
        {0xD5, ":9"}, {0xD6, " "},
    };
    for (const auto& [code, text] : cases) {
        // Mapped codes must print nothing; capturing around each call ties any warning to the code
        // that caused it.
        testing::internal::CaptureStdout();
        EXPECT_EQ(printed(static_cast<uint8_t>(code)), text) << "code " << std::hex << code;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "code " << std::hex << code;
    }
}

TEST(CuPrintableChar, UnmappedCodeWarnsAndGivesQuestionMark) {
    for (int code : {0xD7, 0xFE, 0xFF}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(printed(static_cast<uint8_t>(code)), "?");
        char line[100];
        // The warning shows the code as two upper-case hex digits after "x".
        std::snprintf(line, sizeof line,
                      "& cu_printableChar: character x%02X is not properly mapped to printable "
                      "character(s)\n",
                      code);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), line);
    }
    // A second call with the same code warns again, so the warning is not limited to once per
    // code.
    testing::internal::CaptureStdout();
    printed(0xFE);
    EXPECT_EQ(
        testing::internal::GetCapturedStdout(),
        "& cu_printableChar: character xFE is not properly mapped to printable character(s)\n");
}

TEST(CuServices, NonBreakingSpacesStopAtNulOrLength) {
    char s[] = "A B C\0 D";
    // Length 3 covers indexes 0-2 only, so only the space at index 1 becomes 0xD6 and the space at
    // index 3 is kept.
    cu_ForceNonBreakingSpaces(s, 3);
    // The literal is split after \xD6 because the hex escape would otherwise absorb the following
    // 'B'.
    EXPECT_EQ(std::string(s, 8), std::string("A\xD6"
                                             "B C\0 D",
                                             8));
    // With length 8, the NUL at index 5 stops the scan, so the space at index 6 stays.
    cu_ForceNonBreakingSpaces(s, 8);
    EXPECT_EQ(std::string(s, 8), std::string("A\xD6"
                                             "B\xD6"
                                             "C\0 D",
                                             8));
}

TEST(CuServices, IndexAndCharConvertThroughTheSelectableSet) {
    EXPECT_EQ(cu_indexToChar(0), ' ');
    EXPECT_EQ(cu_indexToChar(1), 'A');
    // Index 27 comes right after the space and the 26 capitals.
    EXPECT_EQ(cu_indexToChar(27), '0');
    EXPECT_EQ(u(cu_indexToChar(66)), 0xC1);
    // Indexes past the last entry, 66, give the last selectable character instead of reading
    // beyond the set.
    EXPECT_EQ(u(cu_indexToChar(67)), 0xC1);
    EXPECT_EQ(u(cu_indexToChar(255)), 0xC1);
    for (int i = 0; i < kSelectableCharCount; ++i) EXPECT_EQ(cu_charToIndex(selectableChars[i]), i);
    // Characters outside the set, including the non-breaking space 0xD6, give index 0, the space.
    EXPECT_EQ(cu_charToIndex('#'), 0);
    EXPECT_EQ(cu_charToIndex('\xD6'), 0);
}

TEST(CuServices, SpaceAndUppercase) {
    // 0xD6 counts as space along with blank, tab and newline; carriage return and NUL do not.
    for (char c : {' ', '\xD6', '\t', '\n'}) EXPECT_EQ(cu_isspace(c), 1) << int(u(c));
    for (char c : {'\r', '\0', 'A', '\xA0'}) EXPECT_EQ(cu_isspace(c), 0) << int(u(c));
    EXPECT_EQ(cu_toupper('a'), 'A');
    EXPECT_EQ(cu_toupper('z'), 'Z');
    EXPECT_EQ(cu_toupper('A'), 'A');
    EXPECT_EQ(cu_toupper('1'), '1');
    EXPECT_EQ(cu_toupper('{'), '{');
    // Only 'a' to 'z' change; device codes such as 0xBA and 0xC0 are returned unchanged.
    EXPECT_EQ(u(cu_toupper('\xBA')), 0xBA);
    EXPECT_EQ(u(cu_toupper('\xC0')), 0xC0);
}

TEST(CuConvert, PcToDeviceMapsUmlautsAndMarksUnmappedWithADot) {
    char out[8];
    std::memset(out, '#', sizeof out);
    // 0x94 and 0xF6 both map to 0xBA; 0xB0 has no device code (0 in the table) and is written as
    // '.'; four characters in an 8-byte field get a terminator.
    cu_cvtStringIBMPCtoNAV(out, "\x94\xF6\xB0z", 8);
    EXPECT_EQ(std::string(out), "\xBA\xBA.z");
}

TEST(CuConvert, PcToDeviceTerminatesOnlyWhenShorterThanTheField) {
    char out[6];
    std::memset(out, '#', sizeof out);
    // Exactly 5 characters into a 5-byte field leave no NUL, so the sixth byte keeps its '#'.
    cu_cvtStringIBMPCtoNAV(out, "ABCDE", 5);
    EXPECT_EQ(std::string(out, 6), "ABCDE#");
    std::memset(out, '#', sizeof out);
    cu_cvtStringIBMPCtoNAV(out, "ABC", 5);
    EXPECT_EQ(std::string(out, 6), std::string("ABC\0##", 6));
    std::memset(out, '#', sizeof out);
    // A null source writes an empty string, length 0 writes nothing, and a null destination must
    // simply return.
    cu_cvtStringIBMPCtoNAV(out, nullptr, 5);
    EXPECT_EQ(std::string(out, 2), std::string("\0#", 2));
    std::memset(out, '#', sizeof out);
    cu_cvtStringIBMPCtoNAV(out, "ABC", 0);
    EXPECT_EQ(std::string(out, 6), "######");
    cu_cvtStringIBMPCtoNAV(nullptr, "ABC", 5);
}

TEST(CuConvert, DeviceToPcEndsAtAnUnmappedCharacter) {
    char out[8];
    std::memset(out, '#', sizeof out);
    // The function returns its destination pointer.
    EXPECT_EQ(cu_cvtStringNAVtoIBMPC(out, "\xBA\xBB\xC0\xC1", 8), out);
    EXPECT_EQ(std::string(out), "\x94\x81\x84\x86");
    std::memset(out, '#', sizeof out);
    // 0x85 has no PC code, so output ends there with a NUL after "AB"; the literal is split
    // because 'C' and 'D' are hex digits the escape would absorb.
    cu_cvtStringNAVtoIBMPC(out,
                           "AB\x85"
                           "CD",
                           8);
    EXPECT_EQ(std::string(out, 4), std::string("AB\0#", 4));
    std::memset(out, '#', sizeof out);
    // A source as long as the field is copied for three characters with no terminator added,
    // unlike a shorter source.
    cu_cvtStringNAVtoIBMPC(out, "ABCDE", 3);
    EXPECT_EQ(std::string(out, 4), "ABC#");
    std::memset(out, '#', sizeof out);
    // A null source gives an empty string, and a null destination returns nullptr.
    cu_cvtStringNAVtoIBMPC(out, nullptr, 3);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(cu_cvtStringNAVtoIBMPC(nullptr, "AB", 3), nullptr);
}
