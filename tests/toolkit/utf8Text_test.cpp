// UTF-8 files: the check of their bytes and names in the PC character set.
#include "utf8Text.h"

#include <gtest/gtest.h>

#include <string>

#include "custutil.h"

namespace {

bool valid(const std::string& bytes, std::size_t piece = 0) {
    Utf8Check check;
    if (piece == 0) {
        check.Feed(bytes.data(), bytes.size());
    } else {
        for (std::size_t i = 0; i < bytes.size(); i += piece)
            check.Feed(bytes.data() + i, std::min(piece, bytes.size() - i));
    }
    return check.Valid();
}

TEST(Utf8Check, TellsUtf8FromOtherEightBitText) {
    const struct {
        const char* what;
        std::string bytes;
        bool utf8;
    } cases[] = {
        {"ASCII", "AN Lake Zone\nDP 50:00:00 N 011:00:00 E\n", true},
        {"e acute, u umlaut, n tilde",
         "El Plant\xC3\xADo M\xC3\xBCnchen Espa\xC3\xB1"
         "a",
         true},
        {"three and four bytes", "\xE2\x80\x93 \xF0\x9F\x9B\xA9", true},
        {"Latin-1 i acute", "El Plant\xEDo", false},
        {"CP1252 en dash", "EBBR \x96 CTR", false},
        {"cut after the first byte", "Plant\xC3", false},
        {"overlong slash", "\xC0\xAF", false},
        {"overlong three bytes", "\xE0\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
        {"stray continuation", "a\x80", false},
        {"lead byte then ASCII", "\xC3(", false},
        {"F5 lead byte", "\xF5\x80\x80\x80", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(valid(c.bytes), c.utf8);
        // Read in pieces of every size, as lines and blocks come: the same answer.
        for (std::size_t piece = 1; piece <= 9; ++piece) EXPECT_EQ(valid(c.bytes, piece), c.utf8);
    }
    Utf8Check ascii;
    ascii.Feed("AC R", 4);
    EXPECT_FALSE(ascii.SawNonAscii());
    Utf8Check accents;
    accents.Feed("\xC3\xA9", 2);
    EXPECT_TRUE(accents.SawNonAscii());
}

// A name with accents gives the same device name from a UTF-8 file as from a Latin-1 one.
TEST(Utf8ToPcText, LatinLettersKeepTheirCodesAndTheRestShowsAsADot) {
    EXPECT_EQ(Utf8ToPcText("El Plant\xC3\xADo"), "El Plant\xEDo");
    EXPECT_EQ(Utf8ToPcText("M\xC3\xBCnchen \xC3\xA9t\xC3\xA9 Espa\xC3\xB1"
                           "a"),
              "M\xFCnchen \xE9t\xE9 Espa\xF1"
              "a");
    EXPECT_EQ(Utf8ToPcText("EBBR \xE2\x80\x93 CTR"), "EBBR . CTR");  // en dash
    EXPECT_EQ(Utf8ToPcText("\xC2\x96x"), ".x");                      // a C1 control
    EXPECT_EQ(Utf8ToPcText("\xF0\x9F\x9B\xA9!"), ".!");
    EXPECT_EQ(Utf8ToPcText("\xC2\xA0\xC3\xBF"), "\xA0\xFF");

    char fromUtf8[12] = {}, fromLatin1[12] = {};
    cu_cvtStringIBMPCtoNAV(fromUtf8, Utf8ToPcText("M\xC3\xBC\x6Eich \xC3\xA9").c_str(), 12);
    cu_cvtStringIBMPCtoNAV(fromLatin1, "M\xFCnich \xE9", 12);
    EXPECT_EQ(std::string(fromUtf8, 12), std::string(fromLatin1, 12));
    EXPECT_EQ(static_cast<unsigned char>(fromUtf8[1]), 0xBB);  // the device's u umlaut
}

}  // namespace
