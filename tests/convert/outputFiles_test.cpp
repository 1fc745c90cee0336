// Output files that take their name only when committed.
#include "outputFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "convertTestSupport.h"
#include "system_error.h"

namespace {

// Nothing reaches out.txt before commit, even after flush. After commit, every '\n' has become
// "\r\n", whether it came from a string, a char insert or put().
TEST(NdbOutputFile, LinesEndInCrLfOnEverySystemAndTheFileAppearsOnCommit) {
    ScratchFolder dir;
    WriteFile("out.txt", "old");
    NdbOutputFile f;
    f.open("out.txt");
    ASSERT_TRUE(f.is_open());
    // String, single-character and put() writes are mixed so that each write path goes through the
    // line-end translation.
    f << "! Airspace Count = 0\n!\n" << '\n' << "A 173,222,";
    f.put('\n');
    f.flush();
    EXPECT_EQ(ReadFile("out.txt"), "old");
    f.commit();
    EXPECT_EQ(ReadFile("out.txt"), "! Airspace Count = 0\r\n!\r\n\r\nA 173,222,\r\n");
    EXPECT_FALSE(std::filesystem::exists("out.txt.part"));
}

// Destroying the file without a commit discards what was written: the old file stays as it was,
// and no .part file is left behind.
TEST(NdbOutputFile, AnUncommittedFileLeavesTheOldOneAndNoTemporaryFile) {
    ScratchFolder dir;
    WriteFile("out.txt", "old");
    {
        NdbOutputFile f;
        f.open("out.txt");
        f << "new\n" << std::flush;
    }
    EXPECT_EQ(ReadFile("out.txt"), "old");
    EXPECT_FALSE(std::filesystem::exists("out.txt.part"));
}

// When the path cannot be opened, the reason is kept. commit then throws a SystemError whose
// context is "write " plus the path and whose OS text equals reason().
TEST(NdbOutputFile, AFileThatCannotBeCreatedSaysWhy) {
    ScratchFolder dir;
    NdbOutputFile f;
    f.open("no_such_folder/out.txt");
    EXPECT_FALSE(f.is_open());
    EXPECT_FALSE(f.good());
    EXPECT_NE(f.reason(), "");
    try {
        f.commit();
        FAIL() << "committed";
    } catch (const platform::SystemError& e) {
        EXPECT_EQ(e.context(), "write no_such_folder/out.txt");
        EXPECT_EQ(e.osText(), f.reason());
    }
}

// A file committed with nothing written leaves the existing file untouched; the file is created
// only once something has been written.
TEST(LazyTextFile, IsCreatedByTheFirstCharacterOnly) {
    ScratchFolder dir;
    WriteFile("polygons.txt", "old");
    {
        LazyTextFile untouched("polygons.txt");
        untouched.commit();
    }
    EXPECT_EQ(ReadFile("polygons.txt"), "old");

    LazyTextFile f("polygons.txt");
    f << "C2  # Y12\n" << 0 << ' ' << 0 << '\n';
    f.flush();
    EXPECT_EQ(ReadFile("polygons.txt"), "old");
    f.commit();
    // Text mode: the platform's line ends.
    std::ifstream in("polygons.txt");
    std::string first, second;
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_EQ(first, "C2  # Y12");
    EXPECT_EQ(second, "0 0");
}

// Creation is put off until commit, so a bad folder is only reported there, not at construction or
// on insertion.
TEST(LazyTextFile, AFileThatCannotBeCreatedFailsOnCommit) {
    ScratchFolder dir;
    LazyTextFile f("no_such_folder/polygons.txt");
    f << "3\n";
    EXPECT_THROW(f.commit(), platform::SystemError);
}

}  // namespace
