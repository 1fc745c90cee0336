#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "strserv.h"

struct NameCase {
    const char* a;
    const char* b;
    int maxlen;
    int expected;
};

class CompareNAVname : public testing::TestWithParam<NameCase> {};

// Names live in fixed fields that need not be terminated: the compared bytes are copied
// into fields of exactly maxlen bytes, so that a read past the field shows under the
// address sanitizer.
TEST_P(CompareNAVname, OrdersNamesAsTheInstrumentDoes) {
    const NameCase& c = GetParam();
    const size_t size = c.maxlen > 0 ? c.maxlen : 1;
    std::vector<char> a(size), b(size);
    std::strncpy(a.data(), c.a, a.size());
    std::strncpy(b.data(), c.b, b.size());
    EXPECT_EQ(compareNAVname(a.data(), b.data(), c.maxlen), c.expected);
    EXPECT_EQ(compare_name(a.data(), b.data(), c.maxlen), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Names, CompareNAVname,
    testing::Values(NameCase{"abc", "ABC   ", 6, 0}, NameCase{"ABC   ", "abc", 6, 0},
                    NameCase{"A9", "A10", 6, -1}, NameCase{"A10", "A9", 6, 1},
                    NameCase{"B1", "a1", 6, 1}, NameCase{"a1", "B1", 6, -1},
                    NameCase{"X07", "X7", 6, 1}, NameCase{"X7", "X07", 6, -1},
                    NameCase{"X7", "X7", 6, 0},
                    // digits already matched count as the leading part of the number
                    NameCase{"A19", "A100", 6, -1}, NameCase{"A100", "A19", 6, 1},
                    // equal within the field, different beyond it
                    NameCase{"ABCDEFX", "ABCDEFY", 6, 0}, NameCase{"ABC", "ABD", 2, 0},
                    // a name ending where the other holds more than blanks
                    NameCase{"AB", "AB C", 6, -1}, NameCase{"AB C", "AB", 6, 1},
                    // the non-breaking space counts as blank
                    NameCase{"AB", "AB\xD6", 6, 0},
                    // umlauts after their base letter, before the next letter
                    NameCase{"\xBA", "O", 6, 1}, NameCase{"\xBA", "P", 6, -1},
                    NameCase{"U", "\xBB", 6, -1}, NameCase{"\xBB", "V", 6, -1},
                    // punctuation before letters, letters before digits
                    NameCase{"-", "A", 6, -1}, NameCase{"A", "1", 6, -1}, NameCase{"1", "A", 6, 1},
                    // digit runs past 65535 wrap in 16 bits instead of overflowing
                    NameCase{"99999", "1", 6, 1}, NameCase{"65536", "1", 6, -1},
                    NameCase{"", "", 6, 0}, NameCase{"A", "B", 0, 0}));

TEST(NameServices, IsBlank) {
    EXPECT_EQ(is_blank("   ", 3), TRUE);
    EXPECT_EQ(is_blank(" \xD6\t\n", 4), TRUE);
    EXPECT_EQ(is_blank("  x", 3), FALSE);
    EXPECT_EQ(is_blank("  x", 2), TRUE);
    EXPECT_EQ(is_blank(" \0x", 3), TRUE);
    EXPECT_EQ(is_blank("", 5), TRUE);
    EXPECT_EQ(is_blank("x", 0), TRUE);
    EXPECT_EQ(is_blank(nullptr, 5), TRUE);
}

TEST(NameServices, StrlenAndStrncpy) {
    EXPECT_EQ(s_strlen("ABC"), 3);
    EXPECT_EQ(s_strlen(""), 0);
    EXPECT_EQ(s_strlen(nullptr), 0);

    char out[6];
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(s_strncpy(out, "AB", 5), out);
    EXPECT_EQ(std::string(out, 6), std::string("AB\0###", 6));
    std::memset(out, '#', sizeof out);
    s_strncpy(out, "ABCDEFG", 5);
    EXPECT_EQ(std::string(out, 6), "ABCDE#");
    std::memset(out, '#', sizeof out);
    s_strncpy(out, nullptr, 5);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(s_strncpy(nullptr, "AB", 5), nullptr);
}

TEST(NameServices, AppendKeepsWithinLengthAndTerminates) {
    struct Case {
        const char* start;
        const char* tail;
        int length;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"AB", "CD", 10, "ABCD"}, {"AB", "CDEF", 5, "ABCD"},   {"AB", "CD", 3, "AB"},
        {"", "CDEF", 3, "CD"},    {"ABCDEFGH", "X", 4, "ABC"}, {"AB", "", 10, "AB"},
    };
    for (const Case& c : cases) {
        char out[12];
        std::memset(out, '#', sizeof out);
        std::memcpy(out, c.start, std::strlen(c.start) + 1);
        EXPECT_EQ(s_append(out, c.tail, static_cast<uint8_t>(c.length)), out);
        EXPECT_EQ(std::string(out), c.expected) << c.start << " + " << c.tail << " in " << c.length;
    }
    char out[4] = "AB";
    EXPECT_EQ(s_append(out, nullptr, 4), out);
    EXPECT_STREQ(out, "AB");
    s_append(out, "CD", 0);
    EXPECT_STREQ(out, "AB");
    EXPECT_EQ(s_append(nullptr, "CD", 4), nullptr);
}

TEST(NameServices, IsNumber) {
    for (const char* yes : {"-12", "+7", "0042", "", "-", "+"})
        EXPECT_EQ(isNumber(yes), TRUE) << yes;
    for (const char* no : {"1-2", "12a", " 12", "--1", "1.5"}) EXPECT_EQ(isNumber(no), FALSE) << no;
    EXPECT_EQ(isNumber(nullptr), FALSE);
}
