/*
 * Checks the MD5 class against known digests of short inputs, fed whole and then one byte at a
 * time, and checks that start() and finish() each leave it ready for a new message.
 */
#include "md5hash.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Gives two lower-case hex digits per byte, the form of the expected strings.
std::string hex(const Md5Hash::Result& r) {
    std::string s;
    char pair[3];
    for (auto b : r) {
        std::snprintf(pair, sizeof pair, "%02x", b);
        s += pair;
    }
    return s;
}

// The test suite of RFC 1321, appendix A.5.
struct Rfc1321Case {
    const char* input;
    const char* md5;
};
const Rfc1321Case kRfc1321[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
     "0",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5Hash, Rfc1321TestSuite) {
    Md5Hash md5;
    // One object serves every case, so finish() must also reset the state for the next input.
    for (const auto& c : kRfc1321) {
        md5.update(c.input, std::string(c.input).size());
        EXPECT_EQ(hex(md5.finish()), c.md5) << '"' << c.input << '"';
    }
}

// Feeding byte by byte crosses every 64-byte block boundary at every offset.
TEST(Md5Hash, PiecesGiveTheSameResultAsTheWhole) {
    Md5Hash md5;
    for (const auto& c : kRfc1321) {
        // The empty input feeds nothing here, so finish() alone must give the empty digest.
        for (const char* p = c.input; *p; ++p) md5.update(p, 1);
        EXPECT_EQ(hex(md5.finish()), c.md5) << '"' << c.input << '"';
    }
}

TEST(Md5Hash, StartDiscardsWhatWasFed) {
    Md5Hash md5;
    md5.update("stale", 5);
    md5.start();
    md5.update("abc", 3);
    EXPECT_EQ(hex(md5.finish()), "900150983cd24fb0d6963f7d28e17f72");
    // A null pointer with length zero is accepted and adds nothing. The previous finish() left the
    // object fresh, so the result is the empty digest.
    md5.update(nullptr, 0);
    EXPECT_EQ(hex(md5.finish()), "d41d8cd98f00b204e9800998ecf8427e");
}

}  // namespace
