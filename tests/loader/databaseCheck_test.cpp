/*
 * Checks readSiteRow, which takes the eight bytes of one reply row, and sitesLost, which lists the
 * indices of sites whose content a later snapshot no longer holds.
 */
#include "databaseCheck.h"

#include <gtest/gtest.h>

namespace {

TEST(DatabaseCheck, SiteRowsAndWhatWasLost) {
    std::array<std::uint8_t, 8> bytes{};
    EXPECT_TRUE(readSiteRow("d d000:8\r\nD000:0008 -54 45 44 20 41 52 45 41\r\nN>", 0xD000, bytes));
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 8>{0x54, 0x45, 0x44, 0x20, 0x41, 0x52, 0x45, 0x41}));
    // Each rejected reply breaks one rule: a count of 9 instead of 8, a row at E000, seven bytes,
    // no echoed request line, or no text at all.
    for (const char* bad : {"d d000:9\r\nD000:0009 -54 45 44 20 41 52 45\r\nN>",
                            "d d000:8\r\nE000:0008 -54 45 44 20 41 52 45 41\r\nN>",
                            "d d000:8\r\nD000:0008 -54 45 44 20 41 52 45\r\nN>",
                            "D000:0008 -54 45 44 20 41 52 45 41\r\nN>", ""})
        EXPECT_FALSE(readSiteRow(bad, 0xD000, bytes)) << bad;

    auto site = [](bool read, std::uint8_t b) {
        SiteBytes s;
        s.read = read;
        s.bytes.fill(b);
        return s;
    };
    // A site counts as lost only when it was read before and was not all 0xFF, and afterwards
    // reads all 0xFF or was not read.
    struct Case {
        const char* name;
        DatabaseSnapshot before, after;
        std::vector<std::size_t> lost;
    } cases[] = {
        {"kept", {site(true, 0x20), site(true, 0x41)}, {site(true, 0x20), site(true, 0x41)}, {}},
        {"both erased",
         {site(true, 0x20), site(true, 0x41)},
         {site(true, 0xFF), site(true, 0xFF)},
         {0, 1}},
        {"empty before",
         {site(true, 0xFF), site(true, 0xFF)},
         {site(true, 0xFF), site(true, 0xFF)},
         {}},
        {"not read after",
         {site(true, 0x20), site(true, 0x41)},
         {site(false, 0), site(true, 0xFF)},
         {1}},
        {"not read before",
         {site(false, 0), site(true, 0xFF)},
         {site(true, 0xFF), site(true, 0xFF)},
         {}},
    };
    for (const Case& c : cases) EXPECT_EQ(sitesLost(c.before, c.after), c.lost) << c.name;
}

}  // namespace
