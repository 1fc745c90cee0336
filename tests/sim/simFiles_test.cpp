/*
 * Checks sim files before a run and writes them whole, using real files in a temporary folder of
 * each test's own. SetUp rebuilds that folder with a small NDB file, an empty IGC file and a
 * subfolder, and TearDown removes it. problem() runs checkSimFiles on one case behind an entry
 * with no path and turns the runtime_error it throws into the message, or "" when nothing is
 * thrown. The tests also check that checking creates and changes no file, and that a refused write
 * leaves the target and no ".part" file behind.
 */
#include "simFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

// A folder of its own per test, with a file, an empty file and a folder in it.
struct SimFilesTest : testing::Test {
    // Named after the running test, so tests never share files; SetUp's remove_all clears what an
    // interrupted earlier run left there.
    fs::path dir =
        fs::path(testing::TempDir()) /
        ("simFiles_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir / "folder");
        // Binary mode keeps the "\r\n" exactly, so the closing check of the first test can compare
        // bytes.
        std::ofstream(dir / "AREA.NDB", std::ios::binary) << "V TORVEKNAV4\r\n";
        // The unnamed stream is destroyed at once, leaving a zero-length file.
        std::ofstream(dir / "empty.igc", std::ios::binary);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string at(const char* name) const { return (dir / name).string(); }
    std::string text(const char* name) const {
        std::ifstream in(dir / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The message of the first file that cannot be used, "" when all can.
    static std::string problem(const SimFile& f) {
        try {
            // The leading entry has no path and must raise nothing, since cases that can be used
            // expect "".
            checkSimFiles({{"NDB", "", false, "database"}, f});
            return "";
        } catch (const std::runtime_error& e) {
            return e.what();
        }
    }
};

TEST_F(SimFilesTest, FilesThatCannotBeUsedAreNamedBeforeTheRun) {
    struct Case {
        SimFile file;
        // An empty start means the file must pass the check.
        std::string start;  // of the message; the system's reason follows a ": "
    } cases[] = {
        {{"NDB", at("AREA.NDB"), false, "database"}, ""},
        {{"NDB", at("missing.ndb"), false, "database"},
         "Can't open NDB file " + at("missing.ndb") + ": "},
        {{"IGC", at("folder"), false, "flight log"},
         "Can't open IGC file " + at("folder") + ": Is a "},
        {{"IGC", at("empty.igc"), false, "flight log"},
         at("empty.igc") + " holds no flight log (the file is empty)"},
        {{"port", at("port.txt"), true, ""}, ""},
        {{"port", at("AREA.NDB"), true, ""}, ""},
        {{"flash", at("folder"), true, ""}, "Can't write flash file " + at("folder") + ": Is a "},
        {{"image", at("no-folder/x.bin"), true, ""},
         "Can't write image file " + at("no-folder/x.bin") + ": "},
    };
    // An output that does not exist yet, or one that already exists, passes; only one that cannot
    // be written fails.
    for (const Case& c : cases) {
        const std::string message = problem(c.file);
        if (c.start.empty()) {
            EXPECT_EQ(message, "") << c.file.path;
        } else {
            EXPECT_TRUE(message.starts_with(c.start)) << message;
            // A start ending in a space stops where the system's reason begins, so at least one
            // more character must follow.
            if (c.start.ends_with(' ')) {
                EXPECT_GT(message.size(), c.start.size()) << message;
            }
        }
    }
    // The check leaves nothing behind, and an existing output as it was.
    EXPECT_FALSE(fs::exists(dir / "port.txt"));
    EXPECT_FALSE(fs::exists(dir / "port.txt.part"));
    EXPECT_EQ(text("AREA.NDB"), "V TORVEKNAV4\r\n");
}

TEST_F(SimFilesTest, WritesAreWholeOrLeaveTheOldFile) {
    // The second write must replace the first completely, not append to it.
    writeSimFile("NDB", at("got.ndb"), "first");
    writeSimFile("NDB", at("got.ndb"), "second");
    EXPECT_EQ(text("got.ndb"), "second");
    try {
        writeSimFile("image", at("folder"), "bytes");
        // Reached only if writing onto a folder did not throw.
        FAIL() << "a folder was replaced";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(
            std::string(e.what()).starts_with("Can't write image file " + at("folder") + ": "))
            << e.what();
    }
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_FALSE(fs::exists(dir / "folder.part"));
}

}  // namespace
