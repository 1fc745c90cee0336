#include "vali.h"

#include "md5hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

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

// The log and its security record, as the link program would write them.
std::vector<std::string> signedLog(std::vector<std::string> lines = kLog) {
    // The lines are taken by value, so a test can sign a changed copy of the log; the security
    // record is appended last.
    IGC_MD5_digest digest;
    digest.open();
    for (const auto& line : lines) digest.writeLine(line.c_str());
    digest.close();
    lines.push_back(igcSecurityRecord(digest.digest()));
    return lines;
}

std::string fileText(const std::vector<std::string>& lines, const char* eol = "\r\n") {
    // Every line, the last one included, ends with eol; a test that needs no final line end
    // removes it itself.
    std::string text;
    for (const auto& line : lines) text += line + eol;
    return text;
}

// Runs the check over the text in pieces of `piece` bytes; returns "AOK", or the verdict
// and the detail of the failure.
std::string check(const std::string& text, std::size_t piece = 4096) {
    try {
        IGCsignatureCheck c;
        // The last piece is cut to what remains, so a piece size that does not divide the text
        // still covers it exactly; for an empty text only finish() runs.
        for (std::size_t at = 0; at < text.size(); at += piece)
            c.feed(text.data() + at, std::min(piece, text.size() - at));
        c.finish();
        return "AOK";
    } catch (const IgcCheckFailure& e) {
        return e.detail().empty() ? std::string(e.what())
                                  : e.what() + std::string(" / ") + e.detail();
    }
}

TEST(IgcSignatureCheck, UnchangedFileValidatesWhateverTheLineEndsAndPieces) {
    const auto lines = signedLog();
    std::string noFinalEol = fileText(lines, "\n");
    noFinalEol.pop_back();
    // CRLF, LF, and LF without one at the end must all validate; in 1-byte pieces, every line is
    // split at every place.
    for (const std::string& text : {fileText(lines), fileText(lines, "\n"), noFinalEol}) {
        for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{100}, text.size()})
            EXPECT_EQ(check(text, piece), "AOK") << piece;
    }
}

TEST(IgcSignatureCheck, WorkedExample) {
    EXPECT_EQ(check("HFFXA050\r\nGC3579E7ADE225D7570B425D61D38D01B\r\n"), "AOK");
    EXPECT_EQ(check("HFFXA050\nGc3579e7ade225d7570b425d61d38d01b\n"), "AOK");
    // The last byte is not compared, so "FF" in place of "1B" passes, while "DFFF" alters the
    // fifteenth byte and fails.
    EXPECT_EQ(check("HFFXA050\nGC3579E7ADE225D7570B425D61D38D0FF\n"), "AOK");
    EXPECT_EQ(check("HFFXA050\nGC3579E7ADE225D7570B425D61D38DFFF\n"), "Signature Mismatch");
    // The trailing space is digested, so the HF line no longer matches its signature.
    EXPECT_EQ(check("HFFXA050 \nGC3579E7ADE225D7570B425D61D38D01B\n"), "Signature Mismatch");
}

// Changes after signing, and whether the file still validates.
TEST(IgcSignatureCheck, ChangedFiles) {
    struct Case {
        const char* what;
        void (*change)(std::vector<std::string>&);
        const char* result;
    };
    // These still validate: lines the digest skips, and G records anywhere, split, or followed by
    // more, because their texts are joined and only the first 30 hex digits count. These fail:
    // digested lines added, changed or reordered, and a signature that is removed, cut to 29
    // characters (14 bytes), or taken from another file.
    const Case cases[] = {
        {"H line other than HF added", [](auto& l) { l.insert(l.begin() + 3, "HOSITSITE"); },
         "AOK"},
        {"L line added", [](auto& l) { l.insert(l.end() - 1, "LXYZ"); }, "AOK"},
        {"empty lines added", [](auto& l) { l.insert(l.begin() + 2, 2, ""); }, "AOK"},
        {"second G record", [](auto& l) { l.push_back("GANYTHING"); }, "AOK"},
        {"G record moved to the top", [](auto& l) { std::rotate(l.begin(), l.end() - 1, l.end()); },
         "AOK"},
        {"G record split in two",
         [](auto& l) {
             const std::string g = l.back();
             l.back() = g.substr(0, 11);
             l.push_back("G" + g.substr(11));
         },
         "AOK"},
        {"HF line added", [](auto& l) { l.insert(l.begin() + 3, "HFXXX"); }, "Signature Mismatch"},
        {"LQRV line added", [](auto& l) { l.insert(l.end() - 1, "LQRVXYZ"); },
         "Signature Mismatch"},
        {"B digit changed", [](auto& l) { l[8][12] ^= 1; }, "Signature Mismatch"},
        {"lines swapped", [](auto& l) { std::swap(l[8], l[10]); }, "Signature Mismatch"},
        {"G record removed", [](auto& l) { l.pop_back(); }, "Signature Mismatch"},
        {"G record cut to 14 bytes", [](auto& l) { l.back().resize(29); }, "Signature Mismatch"},
        {"G record of another file",
         [](auto& l) { l.back() = "GC3579E7ADE225D7570B425D61D38D01B"; }, "Signature Mismatch"},
    };
    for (const auto& c : cases) {
        auto lines = signedLog();
        c.change(lines);
        EXPECT_EQ(check(fileText(lines)), c.result) << c.what;
    }
}

// An engineering log as the instrument signs it: every line is digested, its I record
// with the instrument's extension code "ggH". The signature is computed here from the
// digest's definition, not by the digest sink.
std::vector<std::string> instrumentSignedLog() {
    std::vector<std::string> lines = kLog;
    lines.insert(lines.begin() + 8, "I043639ggH4042TAS4345GSP4648TRT");
    lines[9] += "+005080090180";
    lines[11] += "-012075088179";
    Md5Hash md5;
    // Every line here, the A record included, goes into the digest with its length byte, and the
    // check accepts the result.
    for (const std::string& line : lines) {
        const std::string input = line + char(line.size());
        md5.update(input.data(), input.size());
    }
    lines.push_back(igcSecurityRecord(md5.finish()));
    return lines;
}

// Files of the instrument's logs validate with the code written "ggH" (its own form) and
// "GGH" (the form files carry); any other change still fails.
TEST(IgcSignatureCheck, ExtensionCodeInEitherCase) {
    const auto ggH = instrumentSignedLog();
    auto GGH = ggH;
    GGH[8].replace(7, 3, "GGH");
    EXPECT_EQ(check(fileText(ggH)), "AOK");
    EXPECT_EQ(check(fileText(GGH)), "AOK");
    for (auto lines : {ggH, GGH}) {
        const auto original = lines;
        // Each character after the leading 'I' is altered in turn, '9' to '8' and anything else to
        // the next code, so 'g' becomes 'h' and 'G' becomes 'H'. Every change must fail, and the
        // copy is then restored.
        for (std::size_t at = 1; at < lines[8].size(); ++at) {
            lines[8][at] = lines[8][at] == '9' ? '8' : static_cast<char>(lines[8][at] + 1);
            EXPECT_EQ(check(fileText(lines)), "Signature Mismatch") << lines[8];
            lines = original;
        }
        // Offset 40 of the first B record lies in its appended extension digits, which must be
        // digested too.
        lines[9][40] ^= 1;
        EXPECT_EQ(check(fileText(lines)), "Signature Mismatch") << lines[9];
    }
}

// 99 characters fit the line buffer; a longer line could hide text that is not digested,
// so it fails the check wherever it stands, after the G record too.
TEST(IgcSignatureCheck, LineLengthLimit) {
    // The 35-character B record padded with 64 zeros reaches the 99-character limit exactly.
    const std::string b99 = "B1204124712545N00812355EA0046600522" + std::string(64, '0');
    ASSERT_EQ(b99.size(), 99u);
    auto lines = kLog;
    lines.push_back(b99);
    EXPECT_EQ(check(fileText(signedLog(lines))), "AOK");
    EXPECT_EQ(check(fileText(signedLog(lines), "\n")), "AOK");

    const char* tooLong =
        "Signature Mismatch / Line 12 is longer than 99 characters: not a VK40 log";
    lines.back() += '0';
    EXPECT_EQ(check(fileText(signedLog(lines))), tooLong);
    EXPECT_EQ(check(fileText(signedLog(lines)), 1), tooLong);
    lines.back() += std::string(5000, '0');
    EXPECT_EQ(check(fileText(signedLog(lines))), tooLong);

    auto after = signedLog();
    after.push_back("B" + std::string(99, '1'));
    EXPECT_EQ(check(fileText(after), 3),
              "Signature Mismatch / Line 13 is longer than 99 characters: not a VK40 log");
}

TEST(IgcSignatureCheck, ZeroByteInALineFails) {
    auto lines = signedLog();
    lines[8] += std::string("\0EXTRA", 6);
    EXPECT_EQ(check(fileText(lines)),
              "Signature Mismatch / Line 9 holds a zero byte: not a VK40 log");
}

// The G record texts are joined in a 99-character buffer; more is a mismatch, never an
// overrun.
TEST(IgcSignatureCheck, SignatureTextLimit) {
    auto lines = signedLog();
    const std::string g = lines.back();
    // The signature gives 32 characters and this adds 67, exactly 99; the empty G records add
    // nothing, so the file still passes, and "G0" then makes 100.
    lines.push_back("G" + std::string(99 - 32, 'F'));
    lines.push_back("G");
    lines.push_back("G");
    EXPECT_EQ(check(fileText(lines)), "AOK");
    lines.push_back("G0");
    EXPECT_EQ(check(fileText(lines)),
              "Signature Mismatch / The G records hold more than 99 characters together");
    lines = signedLog();
    // Five copies of the 32-character text make 160.
    for (int i = 0; i < 4; ++i) lines.push_back(g);
    EXPECT_EQ(check(fileText(lines)),
              "Signature Mismatch / The G records hold more than 99 characters together");
}

// Files that carry no VK40 security record are told from changed ones: only a file that
// claims to be a VK40's (our maker code in its A record, or no A record but a digest in
// its G records) can be a mismatch.
TEST(IgcSignatureCheck, FilesNotSignedByAVK40) {
    const std::string notSigned = "not signed by a VK40 / ";
    auto foreign = signedLog();
    // The maker code is the three characters after the 'A', here different from the code in kLog.
    foreign[0] = "ALXV2TPFLIGHT:1";
    auto foreignLong = foreign;
    foreignLong.push_back("LLXV" + std::string(108, 'x'));  // contest software's L records
    for (int i = 0; i < 4; ++i) foreignLong.push_back("G" + std::string(64, 'A'));
    auto foreignLongA = foreign;
    foreignLongA[0] += std::string(120, ' ');
    auto qrvLongA = signedLog();
    qrvLongA[0] += std::string(120, ' ');
    auto qrvNoG = signedLog();
    qrvNoG.pop_back();
    auto qrvOtherG = signedLog();
    qrvOtherG.back() = "G" + std::string(64, 'A');
    auto noA = signedLog();
    noA.erase(noA.begin());
    auto noALong = noA;
    // This is the fourth line of a file without an A record, now 120 characters long.
    noALong[3] += std::string(100, ' ');
    std::string junk;
    for (int i = 0; i < 512; ++i) junk += static_cast<char>((i * 37 + 11) & 0xFF);

    struct Case {
        const char* what;
        std::string text;
        std::string result;
    };
    // An A record with another code decides the verdict even when that line or later lines are too
    // long; a short A record gives a shorter code, and control characters show as '?'. Without an
    // A record and without a digest in the G records, the file is not signed, and the detail names
    // the first line that is too long or holds a zero byte. Files with kLog's code, or with no A
    // record but a digest in a G record, are judged as signed and fail as mismatches.
    const Case cases[] = {
        {"empty", "", notSigned + "the file is empty"},
        {"empty lines", std::string(1000, '\n'), notSigned + "no A record and no G record"},
        {"another maker", fileText(foreign), notSigned + "its A record names another maker: LXV"},
        {"another maker, long lines and G records", fileText(foreignLong, "\n"),
         notSigned + "its A record names another maker: LXV"},
        {"another maker, long A record", fileText(foreignLongA),
         notSigned + "its A record names another maker: LXV"},
        {"short A record", "AB\r\nGC3579E7ADE225D7570B425D61D38D01B\r\n",
         notSigned + "its A record names another maker: B"},
        {"control characters in the maker code", "A\x01\x1bX\n",
         notSigned + "its A record names another maker: ??X"},
        {"NDB text", "V TORVEKNAV4\r\nP \"LINDHOF\"\r\n",
         notSigned + "no A record and no G record"},
        {"no digest in the G record", "HFFXA050\nG\nGHELLO\n",
         notSigned + "no A record, and no VK40 digest in its G records"},
        {"no A record, long line", fileText(noALong),
         notSigned + "line 4 is longer than 99 characters"},
        {"no A record, zero byte",
         std::string("HFFXA050\nB1") + '\0' + "\nGC3579E7ADE225D7570B425D61D38D01B\n",
         notSigned + "line 2 holds a zero byte"},
        {"junk", junk, notSigned + "line 2 is longer than 99 characters"},
        // Ours, and changed:
        {"our A record, no G record", fileText(qrvNoG), "Signature Mismatch"},
        {"our A record, another maker's G record", fileText(qrvOtherG), "Signature Mismatch"},
        {"our A record, long", fileText(qrvLongA),
         "Signature Mismatch / Line 1 is longer than 99 characters: not a VK40 log"},
        {"no A record, our G record", fileText(noA), "Signature Mismatch"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(check(c.text), c.result) << c.what;
        // Feeding one byte at a time must give the same verdict as feeding the text whole.
        EXPECT_EQ(check(c.text, 1), c.result) << c.what << ", fed byte by byte";
    }
}

TEST(IgcSignatureCheck, FilesThatCannotBeOpenedGiveTheReason) {
    const std::string folder = testing::TempDir();
    // A missing file and a folder both fail to open; the exception keeps the path and a non-empty
    // reason, and what() is fixed.
    for (const std::string& path : {std::string("no such file.igc"), folder}) {
        try {
            validateIGCFile(path);
            FAIL() << path << ": no exception";
        } catch (const IgcOpenFailure& e) {
            EXPECT_EQ(e.path(), path);
            EXPECT_STREQ(e.what(), "File Read Error");
            EXPECT_FALSE(e.reason().empty()) << path;
        }
    }
}

TEST(SigchkCommandLine, Arguments) {
    using C = SigchkCommandLine;
    struct Case {
        std::vector<std::string> args;
        C::ActionT action;
        const char* file;
        bool debug;
        const char* bad;
    };
    // The table gives the rules. No argument, or ?, -? or /? as the first argument, asks for help
    // at once. A later file name replaces an earlier one, and -z or -Z sets debug anywhere. A
    // later -? or a lone -z asks for usage, while a later ? is taken as a file name. Empty
    // arguments are skipped. -h, -H and the lower-case --help ask for help. The first unknown
    // option ends the parse and is kept, so a file after it is not taken.
    const Case cases[] = {
        {{}, C::kHelpAtOnce, "", false, ""},
        {{"?"}, C::kHelpAtOnce, "", false, ""},
        {{"-?"}, C::kHelpAtOnce, "", false, ""},
        {{"/?", "a.igc"}, C::kHelpAtOnce, "", false, ""},
        {{"a.igc"}, C::kCheck, "a.igc", false, ""},
        {{"a.igc", "b.igc"}, C::kCheck, "b.igc", false, ""},
        {{"-z", "a.igc"}, C::kCheck, "a.igc", true, ""},
        {{"a.igc", "-Z"}, C::kCheck, "a.igc", true, ""},
        {{"a.igc", "-?"}, C::kUsage, "a.igc", false, ""},
        {{"a.igc", "?"}, C::kCheck, "?", false, ""},
        {{"-z"}, C::kUsage, "", true, ""},
        {{"a.igc", "-x", "-?"}, C::kUnknownOption, "a.igc", false, "-x"},
        {{"-zz", "a.igc"}, C::kUnknownOption, "", false, "-zz"},
        {{"a.igc", "-"}, C::kUnknownOption, "a.igc", false, "-"},
        {{"", "a.igc"}, C::kCheck, "a.igc", false, ""},
        {{"--help"}, C::kHelp, "", false, ""},
        {{"-h"}, C::kHelp, "", false, ""},
        {{"a.igc", "-H"}, C::kHelp, "a.igc", false, ""},
        {{"-x", "--help"}, C::kUnknownOption, "", false, "-x"},
        {{"--HELP"}, C::kUnknownOption, "", false, "--HELP"},
    };
    for (const auto& c : cases) {
        const C cmd = parseSigchkCommandLine(c.args);
        // Each failure is labelled with the first argument, or "(none)".
        const std::string where = c.args.empty() ? "(none)" : c.args[0] + "...";
        EXPECT_EQ(cmd.action, c.action) << where;
        EXPECT_EQ(cmd.fileName, c.file) << where;
        EXPECT_EQ(cmd.debug, c.debug) << where;
        EXPECT_EQ(cmd.badOption, c.bad) << where;
    }
}

}  // namespace
