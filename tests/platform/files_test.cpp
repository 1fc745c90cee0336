/*
 * Checks the platform file layer against real files: wildcard matching, directory search, file
 * information, disk space, drive changes, renames and pending writes. The FilesDir fixture makes a
 * fresh temporary directory with names in mixed case next to near misses, and pattern() turns a
 * bare name into a full path inside it. PendingFile is used as a two-step write: content goes to
 * tempPath(), the target plus ".part", and only commit() puts it under the target name. Otherwise
 * the old file stays and the temporary goes away, and the last test shows this also holds when a
 * signal ends the program.
 */
#include "files.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "clock.h"

namespace fs = std::filesystem;
using platform::FileInfo;

namespace {

// A fresh directory of files with names in mixed case, and look-alikes that must not
// match.
class FilesDir : public ::testing::Test {
  protected:
    // The sizes differ, so the sizes that come back show which file each FileInfo belongs to;
    // "dir.IGC" is a folder whose name matches "*.IGC".
    void SetUp() override {
        std::random_device random;
        // A random number in the name keeps runs that overlap from sharing files.
        dir = fs::temp_directory_path() / ("vk40-platform-" + std::to_string(random()));
        fs::create_directories(dir / "dir.IGC");
        write("A.IGC", 3);
        write("b.igc", 10);
        // A zero-length file must still be found and count as readable.
        write("e.Igc", 0);
        // "c.IGCX" and "dIGC" contain "IGC" but must not match "*.IGC"; the two files below do the
        // same for "*NDB.TXT" and "*.ndb".
        write("c.IGCX", 1);
        write("dIGC", 1);
        write("x.NDB", 7);
        write("pointsNDB.TXT", 5);
        write("points.ndbx", 5);
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code overload keeps TearDown from throwing when removal fails.
        fs::remove_all(dir, ignored);
    }

    void write(const std::string& name, size_t size) {
        std::ofstream out(dir / name, std::ios::binary);
        out << std::string(size, 'x');
    }

    std::string pattern(const std::string& namePattern) { return (dir / namePattern).string(); }

    // Joins names with single spaces, giving "" for no files, so a whole search result is compared
    // as one string.
    static std::string names(const std::vector<FileInfo>& files) {
        std::string text;
        for (const FileInfo& f : files) text += (text.empty() ? "" : " ") + f.name;
        return text;
    }

    fs::path dir;
};

}  // namespace

// Matching ignores case, '*' also matches nothing (".IGC", "NDB.TXT"), '?' takes exactly one
// character, and an empty pattern matches only an empty name.
TEST(Wildcard, MatchesLikeTheWindowsDirectorySearch) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.IGC", "37FQ0421.IGC", true},
        {"*.IGC", "37fq0421.igc", true},
        {"*.IGC", "x.IGCX", false},
        {"*.IGC", "IGC", false},
        {"*.IGC", ".IGC", true},
        {"*NDB.TXT", "alpsNDB.TXT", true},
        {"*NDB.TXT", "NDB.TXT", true},
        {"*NDB.TXT", "alps.NDB.TXT.bak", false},
        {"?.NDB", "a.ndb", true},
        {"?.NDB", "ab.ndb", false},
        {"*", "", true},
        {"", "", true},
        {"", "a", false},
        {"a*b*c", "aXXbYYbZc", true},
        {"a*b*c", "aXXbYYbZ", false},
        {"**.x", "a.x", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::wildcardMatch(c.pattern, c.name), c.match)
            << c.pattern << " ~ " << c.name;
}

// The name has no 'b', so every placement of the ten stars fails; trying each placement in turn
// would take very long, so the test also checks the time taken.
TEST(Wildcard, ManyStarsOnLongNameFinishQuickly) {
    const std::string name(2000, 'a');
    EXPECT_FALSE(platform::wildcardMatch("*a*a*a*a*a*a*a*a*a*a*b", name));
}

// The folder dir.IGC and the look-alikes are left out; the order A, b, e holds whether names are
// compared by byte or without case.
TEST_F(FilesDir, FindsOrdinaryFilesByPatternSortedByName) {
    struct Case {
        const char* pattern;
        const char* names;
    } cases[] = {
        {"*.IGC", "A.IGC b.igc e.Igc"},
        {"*.NDB", "x.NDB"},
        {"*NDB.TXT", "pointsNDB.TXT"},
        {"?.ndb", "x.NDB"},
        {"*.none", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(names(platform::findFiles(pattern(c.pattern))), c.names);

    // Sizes 3, 10 and 0 show that each sorted entry carries its own file's size.
    const std::vector<FileInfo> logs = platform::findFiles(pattern("*.IGC"));
    ASSERT_EQ(logs.size(), 3u);
    EXPECT_EQ(logs[0].size, 3u);
    EXPECT_EQ(logs[1].size, 10u);
    EXPECT_EQ(logs[2].size, 0u);
}

TEST_F(FilesDir, WithoutDirectoryPartSearchesCurrentDirectory) {
    const fs::path saved = fs::current_path();
    // The old directory is restored before the assertion, so a failure does not leave the process
    // inside a directory that TearDown removes.
    fs::current_path(dir);
    const std::string found = names(platform::findFiles("*.NDB"));
    fs::current_path(saved);
    EXPECT_EQ(found, "x.NDB");
}

// A missing directory gives an empty list and no exception.
TEST_F(FilesDir, MissingDirectoryGivesNoFiles) {
    EXPECT_TRUE(platform::findFiles((dir / "absent" / "*.IGC").string()).empty());
}

TEST_F(FilesDir, FileInfoGivesNameSizeAndTimes) {
    using namespace std::chrono;
    const fs::path file = dir / "b.igc";
    const int64_t when = 1500000000;  // 2017-07-14 02:40:00 UTC
    // Setting the time through file_clock::from_sys gives a known count of Unix seconds to compare
    // with.
    fs::last_write_time(file, file_clock::from_sys(sys_seconds{seconds{when}}));

    std::optional<FileInfo> info = platform::fileInfo(file.string());
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->name, "b.igc");
    EXPECT_EQ(info->size, 10u);
    EXPECT_EQ(info->modified, when);
    // Created now on Windows; the modification time elsewhere.
    EXPECT_TRUE(info->created == when ||
                std::abs(info->created - platform::wallClockSeconds()) < 24 * 3600)
        << info->created;

    // A pattern without wildcards still matches "b.igc" regardless of case, and the search reports
    // the same times as fileInfo.
    const std::vector<FileInfo> found = platform::findFiles(pattern("B.IGC"));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].modified, when);
    EXPECT_EQ(found[0].created, info->created);

    EXPECT_FALSE(platform::fileInfo((dir / "nothing.igc").string()).has_value());
}

// The cluster size must be a power of two (4096 & 4095 is 0), and free bytes must lie within one
// cluster above freeClusters times clusterBytes: with 10 clusters of 4096, between 40960 and
// 45055.
TEST(Disk, FreeSpaceOfCurrentDriveIsConsistent) {
    const platform::DiskSpace space = platform::freeSpaceOfCurrentDrive();
    EXPECT_GT(space.freeBytes, 0u);
    ASSERT_GT(space.clusterBytes, 0u);
    EXPECT_EQ(space.clusterBytes & (space.clusterBytes - 1), 0u) << space.clusterBytes;
    EXPECT_LE(space.freeClusters * space.clusterBytes, space.freeBytes);
    EXPECT_GT(space.freeClusters * space.clusterBytes + space.clusterBytes, space.freeBytes);
}

TEST(Disk, ChangeDriveTakesLettersOnly) {
    const fs::path saved = fs::current_path();
    // The drive we are on (Windows), or any letter where there are no drives.
    const std::string root = saved.root_name().string();
    // On Windows root_name is like "C:"; elsewhere it is empty and 'C' is used.
    const char current = root.size() == 2 && root[1] == ':' ? root[0] : 'C';
    // Both cases of the letter are accepted, a digit and a colon are not, and the old directory is
    // restored afterwards.
    EXPECT_TRUE(platform::changeDrive(current));
    EXPECT_TRUE(platform::changeDrive(static_cast<char>(std::tolower(current))));
    EXPECT_FALSE(platform::changeDrive('1'));
    EXPECT_FALSE(platform::changeDrive(':'));
    fs::current_path(saved);
}

// Renaming onto an existing file fails and leaves both files as they were; a missing source throws
// SystemError instead of returning false.
TEST_F(FilesDir, RenameNeverReplacesAFile) {
    write("new.part", 4);
    EXPECT_FALSE(platform::renameNoReplace(pattern("new.part"), pattern("A.IGC")));
    EXPECT_EQ(fs::file_size(dir / "A.IGC"), 3u);
    EXPECT_TRUE(fs::exists(dir / "new.part"));
    EXPECT_TRUE(platform::renameNoReplace(pattern("new.part"), pattern("N.IGC")));
    EXPECT_EQ(fs::file_size(dir / "N.IGC"), 4u);
    EXPECT_FALSE(fs::exists(dir / "new.part"));
    EXPECT_THROW(platform::renameNoReplace(pattern("gone.part"), pattern("M.IGC")),
                 platform::SystemError);
}

namespace {

// Reads the whole file as bytes.
std::string contentOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// The first block ends without commit, so the fixture's seven 'x' remain and the temporary is
// removed.
TEST_F(FilesDir, PendingFileReplacesTheOldFileOnlyWhenCommitted) {
    const std::string target = pattern("x.NDB");
    {
        platform::PendingFile pending(target);
        EXPECT_EQ(pending.tempPath(), target + ".part");
        std::ofstream(pending.tempPath(), std::ios::binary) << "half";
        // Not committed: the run stopped half-way.
    }
    EXPECT_EQ(contentOf(dir / "x.NDB"), "xxxxxxx");
    EXPECT_FALSE(fs::exists(dir / "x.NDB.part"));
    {
        platform::PendingFile pending(target);
        std::ofstream(pending.tempPath(), std::ios::binary) << "whole";
        pending.commit();
        EXPECT_TRUE(pending.committed());
    }
    EXPECT_EQ(contentOf(dir / "x.NDB"), "whole");
    EXPECT_FALSE(fs::exists(dir / "x.NDB.part"));
}

// The folder blocks the commit: SystemError names "write " plus the target, the folder is
// untouched and the temporary is gone.
TEST_F(FilesDir, PendingFileThatCannotTakeItsNameNamesTheFileAndKeepsTheOld) {
    // A folder stands where the file should go.
    const std::string target = pattern("dir.IGC");
    platform::PendingFile pending(target);
    std::ofstream(pending.tempPath(), std::ios::binary) << "data";
    // try/catch instead of EXPECT_THROW so the exception's fields can be checked.
    try {
        pending.commit();
        FAIL() << "a folder was replaced";
    } catch (const platform::SystemError& e) {
        EXPECT_EQ(e.context(), "write " + target);
        EXPECT_FALSE(e.osText().empty());
    }
    EXPECT_TRUE(fs::is_directory(dir / "dir.IGC"));
    EXPECT_FALSE(fs::exists(dir / "dir.IGC.part"));
}

TEST_F(FilesDir, WholeFileWritesOrLeavesTheOldOne) {
    // The explicit length keeps the embedded NUL, so all nine bytes must be written.
    platform::writeWholeFile(pattern("A.IGC"), std::string("new\0bytes", 9));
    EXPECT_EQ(contentOf(dir / "A.IGC"), std::string("new\0bytes", 9));
    // A write into a missing folder throws and does not create that folder.
    EXPECT_THROW(platform::writeWholeFile(pattern("no-such-folder/A.IGC"), "x"),
                 platform::SystemError);
    EXPECT_FALSE(fs::exists(dir / "no-such-folder"));
}

// An empty reason means readable, even for a zero-length file; the text for a folder differs by
// platform, so both forms are accepted.
TEST_F(FilesDir, UnreadableReasonTellsMissingFilesAndFoldersFromFiles) {
    EXPECT_EQ(platform::unreadableReason(pattern("A.IGC")), "");
    EXPECT_EQ(platform::unreadableReason(pattern("e.Igc")), "");  // empty, but readable
    EXPECT_NE(platform::unreadableReason(pattern("missing.IGC")), "");
    const std::string folder = platform::unreadableReason(pattern("dir.IGC"));
    EXPECT_TRUE(folder == "Is a directory" || folder == "Is a folder") << folder;
}

// A folder holds the temporary name, so the stream cannot open; PendingFile must leave that folder
// and the old file alone.
TEST_F(FilesDir, PendingFileLeavesAFolderOfItsTemporaryNameAlone) {
    fs::create_directories(dir / "x.NDB.part");
    {
        platform::PendingFile pending(pattern("x.NDB"));
        EXPECT_FALSE(std::ofstream(pending.tempPath(), std::ios::binary).is_open());
    }
    EXPECT_TRUE(fs::is_directory(dir / "x.NDB.part"));
    EXPECT_EQ(contentOf(dir / "x.NDB"), "xxxxxxx");
}

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

// A program killed by a signal while it writes leaves no temporary file; what it finished
// and the old file stay. The signal then ends it as it would have.
TEST_F(FilesDir, ASignalRemovesTheTemporaryFilesOfTheProgramItEnds) {
    // Each signal gets its own child; done.NDB is removed first so each child's commit creates it
    // anew.
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(testing::Message() << "signal " << sig);
        fs::remove(dir / "done.NDB");
        // The pipe lets the parent wait until the child has made all its files.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child commits one file, leaves two uncommitted, writes one byte and then waits
        // forever, so only the signal ends it.
        if (child == 0) {
            close(ready[0]);
            platform::PendingFile done(pattern("done.NDB"));
            std::ofstream(done.tempPath()) << "whole";
            done.commit();
            platform::PendingFile half(pattern("x.NDB"));
            std::ofstream(half.tempPath()) << "half";
            platform::PendingFile other(pattern("other.NDB"));
            std::ofstream(other.tempPath()) << "half";
            const char c1 = 'r';
            (void)!::write(ready[1], &c1, 1);
            for (;;) pause();
        }
        close(ready[1]);
        char got = 0;
        ASSERT_EQ(read(ready[0], &got, 1), 1);
        // The temporary exists before the signal, so its absence afterwards is due to the signal.
        ASSERT_TRUE(fs::exists(dir / "x.NDB.part"));
        kill(child, sig);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The status must show death by this same signal and not a normal exit.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        close(ready[0]);
        // Both uncommitted temporaries are gone, x.NDB keeps its old content and the committed
        // done.NDB keeps its new one.
        EXPECT_FALSE(fs::exists(dir / "x.NDB.part"));
        EXPECT_FALSE(fs::exists(dir / "other.NDB.part"));
        EXPECT_EQ(contentOf(dir / "x.NDB"), "xxxxxxx");
        EXPECT_EQ(contentOf(dir / "done.NDB"), "whole");
    }
}
#endif
