// POSIX: which devices COM1 to COM8 stand for, and the reasons an open fails, on folders
// made to look like /dev and /sys/class/tty.
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "serial.h"

namespace fs = std::filesystem;

namespace {

// Builds a throwaway folder holding a dev and a sys subfolder that stand in for /dev and
// /sys/class/tty. The name joins the process id and the current test's name, so tests and parallel
// runs never share a folder. Leftovers of an earlier run under the same name are removed first,
// and the destructor removes the whole tree.
struct FakeDev {
    FakeDev() {
        root = fs::path(testing::TempDir()) /
               ("serial_ports_" + std::to_string(getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "dev");
        fs::create_directories(root / "sys");
    }
    ~FakeDev() { fs::remove_all(root); }
    // Creates an empty regular file under dev; the table below accepts these files as devices, so
    // only their names count.
    void device(const std::string& name) { std::ofstream(root / "dev" / name) << ""; }
    // Writes the UART type number and a newline to sys/<name>/type. Type 0 is what the tests use
    // for a reserved name with no UART behind it.
    void uart(const std::string& name, int type) {
        fs::create_directories(root / "sys" / name);
        std::ofstream(root / "sys" / name / "type") << type << "\n";
    }
    // Passes both fake folders to serialPortTable, so nothing outside the temp folder is read.
    std::vector<std::string> table() {
        return platform::serialPortTable((root / "dev").string(), (root / "sys").string());
    }
    std::string dev(const std::string& name) { return (root / "dev" / name).string(); }
    fs::path root;
};

}  // namespace

// Numbers sort as numbers, so ttyUSB10 comes after ttyUSB2. ttyS0 (type 0) and ttyS12 (no type
// file) are left out. ttyUSBx, tty1, ttyS and console match no pattern and are ignored.
TEST(SerialPortTable, UsbThenAcmThenSerialPortsWithAUartInNumberOrder) {
    FakeDev d;
    for (const char* name : {"ttyUSB10", "ttyUSB2", "ttyUSB0", "ttyACM0", "ttyS0", "ttyS1", "ttyS3",
                             "ttyS12", "ttyUSBx", "tty1", "ttyS", "console"})
        d.device(name);
    // Linux reserves ttyS0..31 whether or not a UART is there; type 0 means none.
    d.uart("ttyS0", 0);
    d.uart("ttyS1", 4);
    d.uart("ttyS3", 4);
    EXPECT_EQ(d.table(),
              (std::vector<std::string>{d.dev("ttyUSB0"), d.dev("ttyUSB2"), d.dev("ttyUSB10"),
                                        d.dev("ttyACM0"), d.dev("ttyS1"), d.dev("ttyS3")}));
}

// There are 18 candidates here: six USB, six ACM, and six ttyS with UARTs. Only the first eight
// are kept, in table order. That puts ttyUSB0 to ttyUSB5 at 0 to 5 and ttyACM0 and ttyACM1 at 6
// and 7, so no ttyS port makes the cut.
TEST(SerialPortTable, AtMostEight) {
    FakeDev d;
    for (int i = 0; i < 6; ++i) d.device("ttyUSB" + std::to_string(i));
    for (int i = 0; i < 6; ++i) {
        d.device("ttyACM" + std::to_string(i));
        d.device("ttyS" + std::to_string(i));
        d.uart("ttyS" + std::to_string(i), 4);
    }
    const auto table = d.table();
    ASSERT_EQ(table.size(), 8u);
    EXPECT_EQ(table[5], d.dev("ttyUSB5"));
    EXPECT_EQ(table[7], d.dev("ttyACM1"));
}

// Folders that cannot be read give an empty table rather than an error.
TEST(SerialPortTable, NoFoldersNoPorts) {
    EXPECT_TRUE(platform::serialPortTable("/nonexistent/dev", "/nonexistent/sys").empty());
}

// ENOENT, ENODEV and ENXIO all read as a missing device. A code with no special meaning, such as
// EIO, falls back to the system's own text.
TEST(SerialOpenFailure, ReasonsAUserCanActOn) {
    EXPECT_EQ(platform::openFailureReason(ENOENT, "/dev/ttyUSB0"), "no such device");
    EXPECT_EQ(platform::openFailureReason(ENODEV, ""), "no such device");
    EXPECT_EQ(platform::openFailureReason(ENXIO, "/dev/ttyS0"), "no such device");
    EXPECT_EQ(platform::openFailureReason(EBUSY, "/dev/ttyUSB0"), "in use by another program");
    EXPECT_EQ(platform::openFailureReason(ENOTTY, "/dev/null"), "not a serial device");
    EXPECT_EQ(platform::openFailureReason(EIO, "/dev/ttyUSB0"), platform::errorText(EIO));
    // When the path does not exist, no owning group can be found, so the reason carries no group
    // to join.
    EXPECT_EQ(platform::openFailureReason(EACCES, "/nonexistent"), "permission denied");

    // The group that owns the device is the one to join.
    FakeDev d;
    d.device("ttyUSB0");
    // Passing -1 as the owner to chown leaves the owner unchanged and gives the file to dialout.
    // The test is skipped when the group is missing or this user may not hand files to it.
    const group* dialout = getgrnam("dialout");
    if (dialout == nullptr || chown(d.dev("ttyUSB0").c_str(), -1, dialout->gr_gid) != 0)
        GTEST_SKIP() << "no group dialout to give the device to";
    // EACCES and EPERM give the same advice, naming the group that owns the file.
    EXPECT_EQ(platform::openFailureReason(EACCES, d.dev("ttyUSB0")),
              "permission denied: join the group dialout");
    EXPECT_EQ(platform::openFailureReason(EPERM, d.dev("ttyUSB0")),
              "permission denied: join the group dialout");
}
