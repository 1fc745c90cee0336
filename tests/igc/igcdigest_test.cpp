#include "igcdigest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A basic log as the IGC writer emits it, without its security record.
const std::vector<std::string> kLog = {
    "AQRV00042RAVO VK-40",
    "HFDTE150723",
    "HFFXA050",
    "HFPLTPILOT: Anna Berger",
    "HFGTYGLIDERTYPE: LS4",
    "HFCID COMPETITIONID: AB",
    "HFDTM100GPSDATUM: WGS-84",
    "HFATS101324",
    "B1204004712345N00812345EA0045600512",
    "E120405PEVstart",
    "B1204084712445N00812350EA0046100517",
};

// Drives the sink only through outputIGC_base, as the IGC writer does: open, one writeLine per
// line, endOfRecords, close, and only then digest(). Each step that reports a result must report
// success.
IGCdigestT digestOf(const std::vector<std::string>& lines) {
    IGC_MD5_digest digest;
    outputIGC_base& sink = digest;
    EXPECT_TRUE(sink.open());
    for (const auto& line : lines) EXPECT_TRUE(sink.writeLine(line.c_str()));
    sink.endOfRecords();
    EXPECT_TRUE(sink.close());
    return digest.digest();
}

TEST(IgcDigest, WorkedExample) {
    // The G line does not enter the digest, so the result is that of "HFFXA050" alone, and its
    // security record reproduces the very G line that was fed.
    const IGCdigestT d = digestOf({"HFFXA050", "GC3579E7ADE225D7570B425D61D38D01B"});
    EXPECT_EQ(igcSecurityRecord(d), "GC3579E7ADE225D7570B425D61D38D01B");
}

// Which lines enter the digest, by their first characters.
TEST(IgcDigest, LineRule) {
    struct Case {
        const char* added;
        bool changes;
    };
    // The table gives the rule: H lines count only as HF, G lines and empty lines never count, L
    // lines count only with the prefix LQRV, and I, E and C lines count. The check is
    // case-sensitive, so "hfxxx" is not taken for an H line and is digested.
    const Case cases[] = {
        {"HOSITSITE", false}, {"HPPLTPILOT: Other", false},
        {"H", false},         {"GC3579E7ADE225D7570B425D61D38D01B", false},
        {"G", false},         {"", false},
        {"LXYZ", false},      {"LQR", false},
        {"LQRX", false},      {"L", false},
        {"HFXXX", true},      {"HF", true},
        {"LQRVXYZ", true},    {"LQRV", true},
        {"IO43639ggH", true}, {"E120406PEV", true},
        {"C", true},          {"hfxxx", true},
    };
    const IGCdigestT base = digestOf(kLog);
    for (const auto& c : cases) {
        // Each line goes in once after the first line and once at the end, so the verdict cannot
        // depend on where the line stands.
        for (std::size_t at : {std::size_t{1}, kLog.size()}) {
            auto lines = kLog;
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), c.added);
            EXPECT_EQ(digestOf(lines) != base, c.changes) << '"' << c.added << "\" at " << at;
        }
    }
}

TEST(IgcDigest, OneDigitOfABRecordChangesIt) {
    auto lines = kLog;
    // Character 20 of the first B record is a '4', which the ternary turns into '5'; one changed
    // digit in a digested line must change the digest.
    lines[8][20] = lines[8][20] == '5' ? '6' : '5';
    EXPECT_NE(digestOf(lines), digestOf(kLog));
}

// The length byte keeps line boundaries in the digest: moving a character from one line
// to the next must not go unnoticed.
TEST(IgcDigest, LineBoundariesCount) {
    // Both lists hold the characters "B12B3" in the same order; only the length bytes, 3 then 2
    // against 2 then 3, tell them apart.
    EXPECT_NE(digestOf({"B12", "B3"}), digestOf({"B1", "B23"}));
}

// The digest input is the characters and one length byte per digested line; the length
// is 8 bits wide, both as the byte and as the number of characters taken.
TEST(IgcDigest, DigestInputIsCharactersThenLengthByte) {
    const std::string longLine = "B" + std::string(299, '7');
    struct Case {
        std::vector<std::string> lines;
        std::string input;
    };
    // Traced: "HFFXA050" gives its 8 characters, then byte 8. In the second case the HO line is
    // skipped, so only "B1" with 2 and "E2" with 2 enter. The 300-character line gives 300 - 256 =
    // 44, and only its first 44 characters go in before that byte.
    const Case cases[] = {
        {{"HFFXA050"}, std::string("HFFXA050\x08", 9)},
        {{"B1", "HOX", "E2"},
         std::string("B1\x02"
                     "E2\x02",
                     6)},
        {{longLine}, longLine.substr(0, 300 - 256) + char(300 - 256)},
    };
    for (const auto& c : cases) {
        Md5Hash md5;
        md5.update(c.input.data(), c.input.size());
        EXPECT_EQ(digestOf(c.lines), md5.finish()) << c.lines[0];
    }
}

// The instrument signs its I records with the extension code "ggH"; files carry "GGH".
// Both forms give the instrument's digest, and only an extension code is read that way.
TEST(IgcDigest, ExtensionCodeGGHIsDigestedAsTheInstrumentsggH) {
    const std::string engineering = "I043639ggH4042TAS4345GSP4648TRT";
    const std::string compass = "I073639ggH4042TAS4345GSP4648TRT4951CMT5254CMP5557CMR";
    for (const std::string& instrument : {engineering, compass}) {
        std::string written = instrument;
        // Offsets 7 to 9 hold the record's first three-letter code, after the "I", the count and
        // the four digits of its byte range.
        written.replace(7, 3, "GGH");
        Md5Hash md5;
        // These lines are shorter than 256 characters, so char(size) is the length byte itself.
        const std::string input = instrument + char(instrument.size());
        md5.update(input.data(), input.size());
        const IGCdigestT signedByInstrument = md5.finish();
        EXPECT_EQ(digestOf({written}), signedByInstrument) << written;
        EXPECT_EQ(digestOf({instrument}), signedByInstrument) << instrument;
    }
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"I023639TAS4042GGH", "I023639TAS4042ggH", true},
        {"I013639GGH", "I013639ggH", true},
        {"I013639GGH", "I013639Ggh", false},
        {"I013639GGH", "I013639GGh", false},
        {"I013639XGGH", "I013639XggH", false},
        {"I0136GGH", "I0136ggH", false},
        {"IGGH", "IggH", false},
        {"E120405PEVGGH", "E120405PEVggH", false},
        {"HFGGHGGHGGH", "HFggHggHggH", false},
        {"I043639GGH4042TAS", "I043639GGH4042TAs", false},
        {"I043639GGH4042TAS", "I043639GGH4042TAS ", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(digestOf({c.a}) == digestOf({c.b}), c.same) << c.a << " / " << c.b;
}

TEST(IgcDigest, OpenStartsAfresh) {
    IGC_MD5_digest digest;
    // Before any open, the digest is all zero bytes, shown as "G" and 32 zeros.
    EXPECT_EQ(igcSecurityRecord(digest.digest()), "G" + std::string(32, '0'));
    digest.open();
    digest.writeLine("B1204004712345N00812345EA0045600512");
    digest.close();
    digest.writeLine("HFDTE150723");
    // The second open drops both the B line and the HFDTE line written after close, leaving the
    // digest of "HFFXA050" alone, which is the worked example's value.
    digest.open();
    digest.writeLine("HFFXA050");
    digest.close();
    EXPECT_EQ(igcSecurityRecord(digest.digest()), "GC3579E7ADE225D7570B425D61D38D01B");
}

TEST(IgcDigest, TakesNoRawBytes) {
    IGC_MD5_digest digest;
    digest.open();
    // Raw bytes are refused with false and leave nothing behind: the digest afterwards matches the
    // single line written by writeLine.
    EXPECT_FALSE(digest.writeBytes("HFFXA050", 8));
    digest.writeLine("HFFXA050");
    digest.close();
    EXPECT_EQ(igcSecurityRecord(digest.digest()), "GC3579E7ADE225D7570B425D61D38D01B");
}

TEST(IgcDigest, SecurityRecordIsUpperCaseHex) {
    const std::uint8_t code[16] = {0x00, 0x01, 0x0a, 0x10, 0x7f, 0x80, 0xab, 0xcd,
                                   0xef, 0xff, 0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc};
    // Each byte becomes two upper-case hex digits with its leading zero kept, so 0x0a gives "0A",
    // and the record starts with "G".
    EXPECT_EQ(igcSecurityRecord(code), "G00010A107F80ABCDEFFF123456789ABC");
}

TEST(IgcDigest, SignatureComparesFifteenBytes) {
    const IGCdigestT d = digestOf({"HFFXA050"});
    struct Case {
        std::string text;
        bool matches;
    };
    // Only the first 30 hex digits (15 bytes) are compared, in either case. The last byte may be
    // anything or be missing, and text past 30 digits is ignored. Fewer than 30 digits, a wrong
    // digit among the first 30, a leading space, a blank or a non-hex character among them, or an
    // empty text all fail.
    const Case cases[] = {
        {"C3579E7ADE225D7570B425D61D38D01B", true},
        {"c3579e7ade225d7570b425d61d38d01b", true},
        {"c3579E7aDE225d7570B425D61D38d01B", true},
        {"C3579E7ADE225D7570B425D61D38D0FF", true},
        {"C3579E7ADE225D7570B425D61D38D0", true},
        {"C3579E7ADE225D7570B425D61D38D01BC3579E7ADE225D7570B425D61D38D01B", true},
        {"C3579E7ADE225D7570B425D61D38D", false},
        {"C3579E7ADE225D7570B425D61D38DF1B", false},
        {"D3579E7ADE225D7570B425D61D38D01B", false},
        {" C3579E7ADE225D7570B425D61D38D01B", false},
        {"C3579E7ADE225D7570B425D61D38 01B", false},
        {"C3579E7ADE225D7570B425D61D38G01B", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(igcSignatureMatches(c.text, d), c.matches) << c.text;
}

}  // namespace
