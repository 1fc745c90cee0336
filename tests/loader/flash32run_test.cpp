/*
 * Tests runFlash32 and its option parser against simulated instruments reached through the
 * fixture's port factory, on a manual clock, so timeouts and scripted Escape presses are in
 * simulated milliseconds. The factory records every port it is asked for. It throws for busy ports
 * and gives no line for absent ones. Any other request gets a SimLine bound to a new MonitorPeer,
 * which stays silent on wake unless its port has an instrument. Each test sets those port sets and
 * the console's behaviour, runs the program with the fixture's image file as the last argument,
 * and checks the exit code, the printed text, the ports opened and the key waits.
 */
#include "flash32run.h"

#include <gtest/gtest.h>

#include <fstream>

#include "loaderTestSupport.h"

namespace {

using loader_test::CapturedConsole;
using loader_test::SimLine;
using platform::ManualClock;

// Later options override earlier ones: of two files, two port numbers or -V then -x, the last one
// counts, and -S then -L gives 9600. Ports are 1-based on the command line and 0-based in
// fixedPort, and a fixed port turns autoSearch off. Lower-case -s, -v and -z work like the
// upper-case letters of the usage text.
TEST(Flash32CommandLine, Options) {
    struct Case {
        std::vector<std::string> args;
        bool autoSearch;
        int port;
        long rate;
        bool verify, debug, ignore, signatureOnly;
        const char* file;
    } cases[] = {
        {{}, true, 0, 38400, false, false, false, false, "VK40.HEX"},
        {{"-2", "XYZ.HEX"}, false, 1, 38400, false, false, false, false, "XYZ.HEX"},
        {{"a.hex", "-8", "b.hex"}, false, 7, 38400, false, false, false, false, "b.hex"},
        {{"-s"}, true, 0, 19200, false, false, false, false, "VK40.HEX"},
        {{"-S", "-L"}, true, 0, 9600, false, false, false, false, "VK40.HEX"},
        {{"-v"}, true, 0, 38400, true, false, false, false, "VK40.HEX"},
        {{"-V", "-x"}, true, 0, 38400, false, false, false, false, "VK40.HEX"},
        {{"-d", "-I", "-z"}, true, 0, 38400, false, true, true, true, "VK40.HEX"},
        {{"-1", "-5"}, false, 4, 38400, false, false, false, false, "VK40.HEX"},
    };
    for (const Case& c : cases) {
        const Flash32CommandLine cmd = parseFlash32CommandLine(c.args);
        const LoaderSettings& s = cmd.settings;
        const std::string name = testing::PrintToString(c.args);
        EXPECT_EQ(cmd.action, Flash32CommandLine::kLoad) << name;
        EXPECT_EQ(s.autoSearch, c.autoSearch) << name;
        EXPECT_EQ(s.fixedPort, c.port) << name;
        EXPECT_EQ(s.loadRate, c.rate) << name;
        EXPECT_EQ(s.verify, c.verify) << name;
        EXPECT_EQ(s.debugLog, c.debug) << name;
        EXPECT_EQ(s.ignoreErrors, c.ignore) << name;
        EXPECT_EQ(s.signatureOnly, c.signatureOnly) << name;
        EXPECT_EQ(s.imageFile, c.file) << name;
    }
    // A '?' in the first argument asks for the usage text whatever follows; the bad-option list
    // below shows that -? after a file name is an unknown option instead.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"?"}, {"-?"}, {"/?", "-2"}, {"x?"}}) {
        EXPECT_EQ(parseFlash32CommandLine(args).action, Flash32CommandLine::kUsage);
    }
    // Help by name is --help, -h or -H; in the third case the unknown -Q after -H still leaves the
    // action kHelp.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"x.hex", "-H", "-Q"}}) {
        EXPECT_EQ(parseFlash32CommandLine(args).action, Flash32CommandLine::kHelp) << args[0];
    }
    // Port digits run from 1 to 8, so -9 and -0 are unknown, and --HELP and -help are not help
    // spellings; badOption keeps the argument exactly as given.
    for (const char* bad : {"-9", "-0", "-Q", "-", "-SS", "-?", "--HELP", "-help"}) {
        const auto cmd = parseFlash32CommandLine({"x.hex", bad});
        EXPECT_EQ(cmd.action, Flash32CommandLine::kUnknownOption) << bad;
        EXPECT_EQ(cmd.badOption, bad);
    }
}

// flash32 with the simulated instrument on some COM ports, and an image file.
struct RunFixture : testing::Test {
    ManualClock clock;
    CapturedConsole console{clock};
    MonitorPeer::Options simOptions;
    // Owns every simulated instrument the factory makes, so each SimLine's reference to its peer
    // stays valid; peers.back() is the peer behind the most recent line.
    std::vector<std::unique_ptr<MonitorPeer>> peers;
    // Ports (0-based) that exist, and those with an instrument behind them.
    std::set<int> present, withInstrument, busy;
    // Port index of every open attempt in order, including those that throw or find no device.
    std::vector<int> opened;
    std::vector<std::string> paths;
    // Busy ports throw SerialLineError with code 16. A port not in present with no device path
    // gives nullptr. Any other request, including a -p path for a port that is not present, gets a
    // SimLine.
    SerialServices services{
        console, clock, [this](int port, const std::string& path) -> std::unique_ptr<SerialLine> {
            opened.push_back(port);
            paths.push_back(path);
            if (busy.count(port)) throw SerialLineError(16, "in use by another program");
            if (!present.count(port) && path.empty()) return nullptr;
            if (!withInstrument.count(port)) {
                // answerWake is off only while this peer is made and is set back to true, so the
                // next port with an instrument answers.
                simOptions.answerWake = false;
                peers.push_back(std::make_unique<MonitorPeer>(simOptions));
                simOptions.answerWake = true;
            } else {
                peers.push_back(std::make_unique<MonitorPeer>(simOptions));
            }
            return std::make_unique<SimLine>(*peers.back(), clock);
        }};
    // Supplies a fixed creation-time text for the image file, which the Estimates test expects
    // after the file size.
    Flash32Services run{
        services, [](const std::string&) { return std::string("Sun Dec 13 01:02:03 2026\n"); }};
    // One file per test: the tests may run side by side.
    std::string image = testing::TempDir() + "flash32_" +
                        testing::UnitTest::GetInstance()->current_test_info()->name() + ".hex";

    // One data byte 0x42 at offset 0, then the end record; under the default segment 8000 it lands
    // at 0x80000, which DevicePathOption and SearchFindsTheInstrument read back.
    void SetUp() override { writeImage(std::string(":0100000042BD\r\n:00000001FF\r\n")); }
    void TearDown() override { std::remove(image.c_str()); }
    // Binary mode keeps a text-mode stream from translating the line ends the tests write.
    void writeImage(const std::string& text) { std::ofstream(image, std::ios::binary) << text; }
    // The image path goes last, and since the last file name wins, it is the file used even when
    // args names another.
    int flash32(std::vector<std::string> args) {
        args.push_back(image);
        return runFlash32(args, run);
    }
    // Returns the first line starting with `start`, without its newline. When no newline follows,
    // find gives npos and substr takes the rest of the text. When `start` is absent the result is
    // empty.
    std::string line(const std::string& start) {
        const auto at = console.text.find(start);
        if (at == std::string::npos) return "";
        return console.text.substr(at, console.text.find('\n', at) - at);
    }
};

TEST_F(RunFixture, UsageText) {
    const std::string usage =
        "VK40LOAD:  Accepts optional command-line arguments as follows:\n"
        "   -?    display this help text.\n"
        "   -S    Slow mode.  Use this only after loading fails twice.\n"
        "   -L    Lethargic (REALLY Slow) mode.  Use this only if -s fails.\n"
        "   -1    use serial port COM1 (default is auto-detect)\n"
        "   -n    use serial port COMn, for example -5 for COM5\n"
        "         WARNING! WARNING! Only supports COM1 - COM8\n"
        "   -I    ignore Win32 communications errors\n"
        "   -X    Suppress verification after load (default)\n"
        "   -V    Perform verification after load\n"
        "   -D    write debug log (SLOW!)\n"
        "  XYZ.HEX  name of hex file to load (default is VK40.HEX)\n"
        "For example, to load file XYZ.HEX using serial port 2, type:\n"
        "    FLASH32 -2 XYZ.HEX\n"
        "   -Z    Signature only.  Skip erase, load and verification.\n"
        "   -1 .. -8  use only this one port, COM1 .. COM8\n"
        "   -p<device>  use this serial device, for example -p/dev/ttyUSB0\n"
        "   -h    display this help text and exit (also --help)\n";
    const std::string banner =
        "VK40LOAD:  Version 2.37\nVK40LOAD:  Copyright (C) RAVO. All rights reserved.\n";
    const std::string wait = "Press any key to exit...\n";
    // The ? request prints the banner, the usage and a key prompt, returns 0 and waits for one
    // key.
    EXPECT_EQ(runFlash32({"-?"}, run), 0);
    EXPECT_EQ(console.text, banner + usage + wait);
    EXPECT_EQ(console.keyWaits, 1);

    console.text.clear();
    // An unknown option also exits 0, with a help hint before the usage text and one more key
    // wait.
    EXPECT_EQ(runFlash32({"-2", "-q"}, run), 0);
    EXPECT_EQ(console.text,
              banner +
                  "VK40LOAD:  For help, start this program by typing:     FLASH32 -?\n"
                  "VK40LOAD:  Unknown Option:  -q  -------\n" +
                  usage + wait);
    EXPECT_EQ(console.keyWaits, 2);

    // Asked for by name, the usage text waits for nothing.
    for (const char* help : {"--help", "-h", "-H"}) {
        console.text.clear();
        // Once help is asked for by name, the port option and the missing file do not matter: the
        // run prints and exits with 0.
        EXPECT_EQ(runFlash32({"-2", help, "missing.hex"}, run), 0);
        EXPECT_EQ(console.text, banner + usage) << help;
    }
    EXPECT_EQ(console.keyWaits, 2);
    EXPECT_TRUE(opened.empty());
}

TEST_F(RunFixture, ImageFileThatCannotBeOpenedIsNamedWithTheReason) {
    // The system's words differ ("No such file or directory", "File not found."; "Is a
    // directory", "Is a folder"): the line must name the file and give some.
    const std::string folder = testing::TempDir();
    // The second name is the temporary directory itself, which exists but cannot be opened as an
    // image.
    for (const std::string& name : {std::string("no_such_file.hex"), folder}) {
        console.text.clear();
        EXPECT_EQ(runFlash32({"-2", name}, run), 1);
        const std::string start = "VK40LOAD:  Can't open file " + name + ": ";
        // line() isolates the error line, so any reason text the system gives may follow the
        // colon.
        EXPECT_TRUE(line("VK40LOAD:  Can't").starts_with(start)) << console.text;
        EXPECT_GT(line("VK40LOAD:  Can't").size(), start.size()) << console.text;
    }
    EXPECT_EQ(console.text.find("Starting"), std::string::npos);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(console.keyWaits, 0);
}

TEST_F(RunFixture, FixedPortThatCannotBeOpenedSaysWhy) {
    // portLabel decides how a port is named in messages; here it adds a device path to the COM
    // name.
    run.portLabel = [](int port) { return "COM" + std::to_string(port + 1) + " (/dev/ttyUSB9)"; };
    // A fixed port that yields no line ends the run with -1 after a single open attempt and one
    // key wait; the factory's nullptr is reported as no such device.
    EXPECT_EQ(flash32({"-2"}), -1);
    EXPECT_EQ(opened, std::vector<int>{1});
    EXPECT_NE(
        console.text.find("VK40LOAD:  Attempting to Connect to the VK40...\n"
                          "\nVK40LOAD:  Error - Can't open COM2 (/dev/ttyUSB9): no such device\n"
                          "Press any key to exit...\n"),
        std::string::npos)
        << console.text;
    EXPECT_EQ(console.keyWaits, 1);

    // Port index 2 is -3 on the command line; the SerialLineError's message is carried into the
    // error line.
    busy = {2};
    console.text.clear();
    EXPECT_EQ(flash32({"-3"}), -1);
    EXPECT_NE(
        console.text.find("Error - Can't open COM3 (/dev/ttyUSB9): in use by another program\n"),
        std::string::npos);
}

// A file that is no good image ends the run in one line, before the instrument is
// looked for.
TEST_F(RunFixture, ImageFaultsAreFoundBeforeAnythingIsSent) {
    // Empty files and files that do not begin like Intel HEX get their own message without a line
    // number. Files with a bad record give the reader's reason and line, and say that nothing was
    // sent.
    const struct {
        std::string content;
        std::string message;
    } cases[] = {
        {"", image + " holds no firmware image (the file is empty)"},
        {"\x89PNG\r\n\x1a\n", image + " holds no firmware image (not an Intel HEX file)"},
        {"V TORVEKNAV4\r\n", image + " holds no firmware image (not an Intel HEX file)"},
        {":0100000042BD\r\n:0100010042BD\r\n:00000001FF\r\n",
         "Can't load " + image +
             ": Illegal Input File (failed checksum) in line 2; nothing was sent to the VK40"},
        {"\r\n:0100000042BD\r\n:00000001FF\r\n",
         "Can't load " + image +
             ": Illegal Input File (empty line before the end record) in line 1; nothing was "
             "sent to the VK40"},
    };
    // The fixed port has an instrument, yet opened stays empty, so every fault is found before any
    // port is opened.
    present = withInstrument = {1};
    for (const auto& c : cases) {
        writeImage(c.content);
        console.text.clear();
        EXPECT_EQ(flash32({"-2"}), 1);
        // Exit code 1 and no usage text: after the banner and the hint, the single message line is
        // all the output.
        EXPECT_EQ(console.text,
                  "VK40LOAD:  Version 2.37\n"
                  "VK40LOAD:  Copyright (C) RAVO. All rights reserved.\n"
                  "VK40LOAD:  For help, start this program by typing:     FLASH32 -?\n"
                  "VK40LOAD:  " +
                      c.message + "\n");
    }
    EXPECT_TRUE(opened.empty());
    // Signature only reads no records.
    EXPECT_EQ(flash32({"-2", "-Z"}), 0);
}

// With -D the run's traffic, over every port it tried, is in the log once the run is
// over, before the program waits for a key; an older log stays until then.
TEST_F(RunFixture, DebugLogTakesItsNameWhenTheRunEnds) {
    const std::string log = image + ".log";
    // logPath names the final log; at the end no file with the .part suffix may remain beside it.
    services.logPath = log;
    std::ofstream(log, std::ios::binary) << "older run";
    present = {0, 2};  // COM2 does not exist: nothing to log of it
    withInstrument = {2};
    // The instrument refuses the load, so the run fails with -1 and waits for a key, and onKeyWait
    // snapshots the log at that moment.
    simOptions.loadReportsNoAok = true;
    std::string logAtKeyWait;
    console.onKeyWait = [&] {
        std::ifstream in(log, std::ios::binary);
        logAtKeyWait.assign(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(flash32({"-D"}), -1);
    EXPECT_EQ(console.keyWaits, 1);
    // Each section opens with a === line naming its port: port 1, tried first, comes first and
    // port 3 follows. Port 2 gave no line and has no section.
    EXPECT_TRUE(logAtKeyWait.starts_with("\n=== COM1\nO: $$$$$$PRVO,Hello")) << logAtKeyWait;
    EXPECT_NE(logAtKeyWait.find("\n=== COM3\nO: "), std::string::npos);
    EXPECT_EQ(logAtKeyWait.find("COM2"), std::string::npos);
    EXPECT_NE(logAtKeyWait.find("\nI: "), std::string::npos);
    EXPECT_FALSE(std::ifstream(log + ".part").good());
    // TearDown removes only the image, so the log is removed here.
    std::remove(log.c_str());
}

TEST_F(RunFixture, DevicePathOption) {
    // Success here shows the -p line is requested as port index 0. present is empty, but the
    // non-empty path still gets a line.
    withInstrument = {0};
    EXPECT_EQ(flash32({"-p/dev/ttyX"}), 0) << console.text;
    EXPECT_EQ(paths, std::vector<std::string>{"/dev/ttyX"});
    // With -p the connect line names the device path instead of a COM name.
    EXPECT_EQ(line("VK40LOAD:  Connected"),
              "VK40LOAD:  Connected to the VK40 on /dev/ttyX (Unknown UART)");
    EXPECT_EQ(peers.back()->memory(0x80000), 0x42);
}

TEST_F(RunFixture, WithoutKeyboardASearchThatFindsNothingEnds) {
    console.keyboard = false;
    present = {0, 2};
    busy = {5};
    // Without a keyboard the search stops after two rounds over the eight ports, 16 opens in all,
    // instead of going round until Escape. Each port still appears once in the output.
    EXPECT_EQ(flash32({}), -1);
    EXPECT_EQ(opened.size(), 2u * 8);
    // Each port tried shows once, ports without a device not at all.
    EXPECT_NE(console.text.find("VK40LOAD:  Attempting to Connect to the VK40...\n"
                                "VK40LOAD:  COM1: no answer\n"
                                "VK40LOAD:  COM3: no answer\n"
                                "VK40LOAD:  COM6: in use by another program\n"
                                "\nVK40LOAD:  No VK40 answered on COM1 - COM8\n"
                                "Press any key to exit...\n"),
              std::string::npos)
        << console.text;

    console.text.clear();
    opened.clear();
    // A fixed port without an answer is opened twice before the run gives up.
    EXPECT_EQ(flash32({"-3"}), -1);
    EXPECT_EQ(opened, (std::vector<int>{2, 2}));
    EXPECT_NE(console.text.find("VK40LOAD:  COM3: no answer\n"
                                "\nVK40LOAD:  No answer from the VK40 on COM3\n"),
              std::string::npos)
        << console.text;
}

TEST_F(RunFixture, Estimates) {
    // Written with the signature only, whose image is not read: any 300,000 bytes do.
    writeImage(std::string(300000, 'x'));
    struct Case {
        std::vector<std::string> args;
        const char* minutes;
    } cases[] = {{{"-2", "-Z"}, "  1.9"},
                 {{"-2", "-Z", "-V"}, "  3.3"},
                 {{"-2", "-Z", "-L", "-V"}, " 13.4"},
                 {{"-2", "-Z", "-S"}, "  3.8"}};
    for (const Case& c : cases) {
        console.text.clear();
        // The return value is not checked: port 2 has no device here, and only the two lines below
        // are compared.
        flash32(c.args);
        EXPECT_EQ(line("VK40LOAD:  File size"),
                  "VK40LOAD:  File size is 300000,  created Sun Dec 13 01:02:03 2026");
        EXPECT_EQ(
            line("VK40LOAD:  Estimated"),
            std::string("VK40LOAD:  Estimated Time To Reload VK40 is ") + c.minutes + " minutes");
    }
}

TEST_F(RunFixture, SearchFindsTheInstrument) {
    present = {1, 3, 4};
    withInstrument = {4};
    EXPECT_EQ(flash32({}), 0);
    // The search goes up from index 0, trying absent ports too, and stops at the first port whose
    // instrument answers, index 4, printed as COM5.
    EXPECT_EQ(opened, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(line("VK40LOAD:  Connected"),
              "VK40LOAD:  Connected to the VK40 on COM5 (Unknown UART)");
    // The instrument was started once, and the image byte sits in its memory at 0x80000.
    EXPECT_EQ(peers.back()->starts(), 1);
    EXPECT_EQ(peers.back()->memory(0x80000), 0x42);
    // A successful run ends with blank lines and the total time, and waits for no key.
    const std::string tail = "\n\n\nVK40LOAD:  Total processing took";
    EXPECT_NE(console.text.find(tail), std::string::npos) << console.text;
    EXPECT_EQ(console.keyWaits, 0);
}

TEST_F(RunFixture, SearchGoesRoundUntilEscape) {
    present = {2};
    // Escape comes 60 simulated seconds in; with a keyboard the search has gone round more than
    // twice by then.
    console.escapeAtMs = clock.ticks() + 60000;
    EXPECT_EQ(flash32({}), -1);
    ASSERT_GT(opened.size(), 16u);
    // Index 8 is the first open of the second round, back at port 0; index 10 is port 2 again.
    EXPECT_EQ(opened[8], 0);
    EXPECT_EQ(opened[10], 2);
    EXPECT_EQ(console.keyWaits, 0);
}

TEST_F(RunFixture, FixedPortWithoutAnswerWakesUntilEscape) {
    present = {1};
    // Escape after 30 simulated seconds; until then the fixed port is reopened again and again,
    // and no other port is tried.
    console.escapeAtMs = clock.ticks() + 30000;
    EXPECT_EQ(flash32({"-2"}), -1);
    EXPECT_GT(opened.size(), 3u);
    for (int port : opened) EXPECT_EQ(port, 1);
    EXPECT_EQ(console.text.find("Connected"), std::string::npos);
    EXPECT_EQ(console.keyWaits, 0);
}

TEST_F(RunFixture, FailedLoadWaitsForAKey) {
    present = withInstrument = {0};
    // Even with -I, a refused load ends with -1, the failure reason, a separator line and a key
    // wait.
    simOptions.loadReportsNoAok = true;
    EXPECT_EQ(flash32({"-1", "-I"}), -1);
    EXPECT_NE(console.text.find("Load failed, because: Couldn't program the flash ROM"),
              std::string::npos);
    EXPECT_TRUE(
        console.text.ends_with("\n===========================\n\nPress any key to exit...\n"))
        << console.text;
    EXPECT_EQ(console.keyWaits, 1);
}

}  // namespace
