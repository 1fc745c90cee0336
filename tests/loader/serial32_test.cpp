/*
 * Tests the serial port class over a FailingLine and a ManualClock. It checks how long the port
 * sleeps for a number of characters at a rate, that reads take only what has arrived, and that a
 * speed change applies the line state and discards input. It checks that each failed device call
 * is reported on the console while the port stays usable, and that a failure during setup or a
 * missing device leaves the port unusable without sleeping. It also checks that one traffic log
 * per run replaces the older file only at closeLog(), and which constructor arguments trip
 * assertions.
 */
#include "serial32.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "assert_failure.h"
#include "loaderTestSupport.h"

namespace {

using loader_test::CapturedConsole;
using loader_test::FailingLine;
using platform::ManualClock;

// A port on COM3 over a FailingLine the test keeps a pointer to.
struct PortFixture : testing::Test {
    ManualClock clock;
    CapturedConsole console{clock};
    FailingLine* line = nullptr;
    // Device calls to fail from the moment the line is created; tests that must fail later set
    // line->failing themselves.
    std::set<std::string> failAtOpen;
    SerialServices services{console, clock, [this](int, const std::string&) {
                                auto l = std::make_unique<FailingLine>();
                                l->failing = failAtOpen;
                                line = l.get();
                                return l;
                            }};

    std::unique_ptr<serial> open(long baud = 19200, bool log = false) {
        // Port index 2, which the reports name COM3.
        return std::make_unique<serial>(services, 2, baud, pcs_NO_PARITY, 8, 2, 0, log);
    }
};

// Expects that, since `Sleeps` was made, the code slept exactly once for `ms`
// milliseconds and moved the clock on by nothing else.
struct Sleeps {
    // Records the clock's sleep count and elapsed time at construction; the checks compare against
    // these.
    explicit Sleeps(const ManualClock& clock)
        : clock(clock), count(clock.sleepCount()), elapsed(clock.elapsedMs()) {}
    ::testing::AssertionResult onceFor(std::uint64_t ms) const {
        const unsigned n = clock.sleepCount() - count;
        const std::uint64_t moved = clock.elapsedMs() - elapsed;
        if (n == 1 && moved == ms) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << n << " sleeps, " << moved << " ms in all; expected one of " << ms << " ms";
    }
    // True when nothing slept and the clock did not move since construction.
    bool none() const { return clock.sleepCount() == count && clock.elapsedMs() == elapsed; }

    const ManualClock& clock;
    unsigned count;
    std::uint64_t elapsed;
};

TEST_F(PortFixture, CharacterTimes) {
    struct Case {
        long baud;
        int chars;
        unsigned ms;
    } cases[] = {{38400, 40, 40}, {19200, 40, 40},  {9600, 40, 40}, {4800, 40, 80},
                 {2400, 10, 50},  {9600, 160, 160}, {1200, 3, 30}};
    for (const Case& c : cases) {
        auto port = open(c.baud);
        const Sleeps sleeps(clock);
        port->WaitChars(c.chars);
        EXPECT_TRUE(sleeps.onceFor(c.ms)) << c.baud;
    }
}

TEST_F(PortFixture, ReadStringWaitsThenTakesWhatHasArrived) {
    auto port = open();
    ASSERT_TRUE(port->usable());
    const Sleeps sleeps(clock);
    // With nothing waiting, ReadString still sleeps once for the 40-character time before
    // returning empty.
    EXPECT_EQ(port->ReadString(40), "");
    EXPECT_TRUE(sleeps.onceFor(40));

    line->input = "0123456789";
    // A limit of 5 yields four characters, so the limit counts one more than the characters
    // returned; the rest stays queued for the next read.
    EXPECT_EQ(port->ReadString(5), "0123");
    EXPECT_EQ(port->ReadString(40), "456789");
    EXPECT_EQ(port->ReadChar(), -1);
    line->input = "\xff";
    // 0xFF comes back as 255, not as -1, so callers can tell a byte from "nothing there".
    EXPECT_EQ(port->ReadChar(), 0xFF);
}

TEST_F(PortFixture, SetSpeedAppliesTheRateAndDiscardsInput) {
    auto port = open();
    line->input = "junk";
    const Sleeps sleeps(clock);
    // SetSpeed returns 0 on success, keeps 8 data bits and 2 stop bits, leaves abortOnError set,
    // empties pending input and sleeps 20 ms once.
    EXPECT_EQ(port->SetSpeed(4800), 0);
    EXPECT_EQ(line->state.baud, 4800);
    EXPECT_EQ(line->state.bits, 8);
    EXPECT_EQ(line->state.stopBits, 2);
    EXPECT_TRUE(line->state.abortOnError);
    EXPECT_EQ(line->input, "");
    EXPECT_TRUE(sleeps.onceFor(20));
    EXPECT_EQ(port->Baud(), 4800);

    // IgnoreErrors clears only abortOnError; the rate stays as it was.
    port->IgnoreErrors();
    EXPECT_FALSE(line->state.abortOnError);
    EXPECT_EQ(line->state.baud, 4800);
    EXPECT_EQ(console.text, "");
}

TEST_F(PortFixture, WritesGoOutAsGiven) {
    auto port = open();
    *port << 'a' << std::string("bc\r") << '\0';
    EXPECT_EQ(line->written, std::string("abc\r\0", 5));
}

TEST_F(PortFixture, FailedCallsAreReportedAndGiveNeutralValues) {
    struct Case {
        const char* call;
        std::function<void(serial&)> action;
        std::string report;
    } cases[] = {
        {"applyState", [](serial& p) { EXPECT_EQ(p.SetSpeed(9600), -1); },
         "Winbloze Serial COM3 Error in serial::SetSpeed(baud=9600): SetCommState:\n"
         "... Error(5) Access is denied.\n"},
        {"clearErrors", [](serial& p) { EXPECT_EQ(p.InputCharsReady(), 0); },
         "Winbloze Serial COM3 Error in serial::InputCharsReady: ClearCommError:\n"
         "... Error(5) Access is denied.\n"},
        {"read", [](serial& p) { EXPECT_EQ(p.ReadChar(), -1); },
         "Winbloze Serial COM3 Error in serial::>> Readfile(char):\n"
         "... Error(5) Access is denied.\n"},
        {"write", [](serial& p) { p << 'x'; },
         "Winbloze Serial COM3 Error in serial::<< WriteFile:\n"
         "... Error(31) A device attached is not functioning.\n"
         "... wrote 0 (of 1) characters\n"},
        {"write", [](serial& p) { p << std::string("abcd"); },
         "Winbloze Serial COM3 Error in serial::<< WriteFile (string):\n"
         "... Error(31) A device attached is not functioning.\n"
         "... wrote 2 (of 4) characters\n"},
        {"purgeInput", [](serial& p) { p.FlushInput(); },
         "Winbloze Serial COM3 Error in serial::FlushInput: PurgeComm:\n"
         "... Error(5) Access is denied.\n"},
    };
    // Each case fails one device call on a freshly opened port, and the report must name the
    // caller and the operating-system error. The port must remain usable after it.
    for (const Case& c : cases) {
        auto port = open();
        line->failing = {c.call};
        console.text.clear();
        c.action(*port);
        EXPECT_EQ(console.text, c.report) << c.call;
        EXPECT_TRUE(port->usable());
    }

    auto port = open();
    // IgnoreErrors makes two device calls; when both fail, each failure is reported separately, in
    // call order.
    line->failing = {"clearErrors", "applyState"};
    console.text.clear();
    port->IgnoreErrors();
    EXPECT_EQ(console.text,
              "Winbloze Serial COM3 Error in serial::ClearErrors:\n... Error(5) Access is denied.\n"
              "Winbloze Serial COM3 Error in serial::IgnoreErrors:\n"
              "... Error(5) Access is denied.\n");
}

TEST_F(PortFixture, SetupFailuresLeaveThePortUnusable) {
    struct Case {
        const char* call;
        const char* name;
    } cases[] = {{"applyState", "serial::serial: SetCommState"},
                 {"setReadsReturnAtOnce", "serial::serial: SetCommTimeouts"}};
    for (const Case& c : cases) {
        // The failure is set before the constructor runs, so it hits the setup calls.
        failAtOpen = {c.call};
        console.text.clear();
        auto port = open();
        EXPECT_FALSE(port->usable());
        EXPECT_EQ(console.text, std::string("Winbloze Serial COM3 Error in ") + c.name +
                                    ":\n... Error(5) Access is denied.\n");
    }
}

TEST(SerialPort, AMissingDeviceIsUnusableWithoutMessage) {
    ManualClock clock;
    CapturedConsole console(clock);
    // A factory returning nullptr stands for a device that does not exist.
    SerialServices services{console, clock, [](int, const std::string&) { return nullptr; }};
    const Sleeps sleeps(clock);
    serial port(services, 12, 19200, pcs_NO_PARITY, 8, 1, 0, false);
    EXPECT_FALSE(port.usable());
    EXPECT_EQ(port.SetSpeed(9600), -1);
    EXPECT_EQ(port.ReadChar(), -1);
    EXPECT_EQ(port.ReadString(40), "");
    EXPECT_EQ(port.InputCharsReady(), 0);
    port << std::string("abc");
    port.Drain(40);
    port.IgnoreErrors();
    // On an unusable port, calls that would normally wait, Drain and ReadString included, return
    // without sleeping.
    EXPECT_TRUE(sleeps.none());
    // A missing device prints nothing at construction or afterwards.
    EXPECT_EQ(console.text, "");
}

std::string fileText(const std::string& path) {
    // Reads in binary so that the NUL bytes in the log survive.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The traffic of every port of a run goes into one log, which replaces the older log
// only when the run ends: a log under the name is always the whole of a run.
TEST_F(PortFixture, TrafficLogOfARun) {
    const std::string path = testing::TempDir() + "flash32_serial_log.txt";
    services.logPath = path;
    // Existing content that must survive until the run's log is closed.
    std::ofstream(path, std::ios::binary) << "older run";
    {
        auto port = open(19200, true);
        *port << 'a' << 'b';
        line->input = std::string("c\0", 2);
        // The NUL byte read back is logged as a character of its own, as the expected log text
        // shows.
        EXPECT_EQ(port->ReadChar(), 'c');
        EXPECT_EQ(port->ReadChar(), 0);
        *port << std::string("d\0e", 3);
    }
    {
        auto again = open(19200, true);
        *again << 'f';
    }
    // The run's log is not in place yet: the older file is untouched until closeLog().
    EXPECT_EQ(fileText(path), "older run");
    services.closeLog();
    EXPECT_EQ(fileText(path),
              std::string("\n=== COM3\nO: ab\nI: c\0\nO: d\0e\n=== COM3\nO: f", 42));
    // The temporary ".part" file used while the run is logged must be gone after the close.
    EXPECT_FALSE(std::ifstream(path + ".part").good());
    // A port still open after the end logs nothing more.
    auto late = open(19200, true);
    *late << 'g';
    services.closeLog();
    EXPECT_EQ(fileText(path).back(), 'f');
    EXPECT_EQ(console.text, "");
    // Removes the log so later runs of the test start from the older-run text again.
    std::remove(path.c_str());
}

TEST_F(PortFixture, UnwritableLogIsReportedOnce) {
    services.logPath = testing::TempDir() + "no_such_folder/serial_data_log.txt";
    auto port = open(19200, true);
    // The failure to open the log is reported, but the port itself stays usable.
    EXPECT_EQ(console.text, "Cannot open serial data log file !\n");
    EXPECT_TRUE(port->usable());
    *port << 'a';
    auto second = open(19200, true);
    // A second port on the same unwritable log prints no second message, and closing prints none
    // either.
    EXPECT_EQ(console.text, "Cannot open serial data log file !\n");
    services.closeLog();
    EXPECT_EQ(console.text, "Cannot open serial data log file !\n");
}

TEST_F(PortFixture, LogThatCannotTakeItsNameIsReported) {
    const std::string folder = testing::TempDir() + "flash32_log_is_a_folder";
    // A folder under the log's name makes the final replacement fail at closeLog().
    std::filesystem::create_directory(folder);
    services.logPath = folder;
    {
        auto port = open(19200, true);
        *port << 'a';
    }
    services.closeLog();
    EXPECT_TRUE(console.text.starts_with("Cannot write serial data log file " + folder + ": "))
        << console.text;
    // The folder must survive, and no ".part" file may be left beside it.
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_FALSE(std::filesystem::exists(folder + ".part"));
    std::filesystem::remove(folder);
}

TEST(SerialPortDeathTest, ArgumentsOutOfRange) {
    ManualClock clock;
    CapturedConsole console(clock);
    SerialServices services{console, clock, [](int, const std::string&) { return nullptr; }};
    // Port index must be 0..12, modem control off, 7 or 8 data bits, 1 or 2 stop bits and no
    // parity. Each bad argument must fail the assertion with the condition's own text.
    EXPECT_ASSERT_FAILS(serial(services, 13, 19200, pcs_NO_PARITY, 8, 2, 0, false),
                        "0<=Port && Port<=12", "serial32");
    EXPECT_ASSERT_FAILS(serial(services, -1, 19200, pcs_NO_PARITY, 8, 2, 0, false),
                        "0<=Port && Port<=12", "serial32");
    EXPECT_ASSERT_FAILS(serial(services, 0, 19200, pcs_NO_PARITY, 8, 2, 1, false),
                        "_UseModemControl == 0", "serial32");
    EXPECT_ASSERT_FAILS(serial(services, 0, 19200, pcs_NO_PARITY, 6, 2, 0, false),
                        "Bits==7 || Bits==8", "serial32");
    EXPECT_ASSERT_FAILS(serial(services, 0, 19200, pcs_NO_PARITY, 8, 3, 0, false),
                        "StopBits==1 || StopBits==2", "serial32");
    EXPECT_ASSERT_FAILS(serial(services, 0, 19200, pcs_EVEN_PARITY, 8, 2, 0, false),
                        "Parity == pcs_NO_PARITY", "serial32");
}

}  // namespace
