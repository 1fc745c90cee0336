/*
 * Drives FirmwareLoader end to end against a simulated instrument monitor (MonitorPeer), which a
 * SimLine puts behind a serial port. Each test checks the console transcript, the commands the
 * monitor received, its memory afterwards and the line rate left behind. The fixture builds the
 * peer first, then the port, whose services factory wraps that peer in a SimLine, then the loader.
 * It wakes the monitor at two rates before checking for its prompt. Tests spoil chosen bytes on
 * the line in either direction to exercise resending, retyping and failure reports, and most
 * failing cases end by checking that a fresh loader still finds the monitor at 19200 bit/s.
 */
#include "loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include <cstring>
#include <map>
#include <sstream>

#include "hexImage.h"
#include "imageSender.h"
#include "intelhex.h"
#include "loaderTestSupport.h"
#include "strprintf.h"

namespace {

using loader_test::CapturedConsole;
using loader_test::SimLine;
using platform::ManualClock;

// Intel HEX image of 40 data bytes. Each type-02 record sets a segment base: 8000 gives 0x80000
// and 9000 gives 0x90000. The two 16-byte records fill 0x80000-0x8001F with 0x00-0x1F, and the
// 8-byte record puts DE AD BE EF 01 02 03 04 at 0x90000. 16+16+8 is the "40 bytes programmed" of
// the transcript.
const std::string kImage =
    ":0200000280007C\r\n"
    ":10000000000102030405060708090A0B0C0D0E0F78\r\n"
    ":10001000101112131415161718191A1B1C1D1E1F68\r\n"
    ":0200000290006C\r\n"
    ":08000000DEADBEEF01020304B6\r\n"
    ":00000001FF\r\n";

// The loader on COM1 with the simulated instrument behind it, already in its monitor.
struct LoaderFixture : testing::Test {
    ManualClock clock;
    CapturedConsole console{clock};
    MonitorPeer::Options simOptions;
    std::unique_ptr<MonitorPeer> peer;
    // Set by the services factory when the port opens, so it is null until connect() has built the
    // port.
    SimLine* line = nullptr;
    // The factory ignores the port number and name and wraps whatever peer exists at that moment,
    // which is why connect() makes the peer before the port.
    SerialServices services{console, clock, [this](int, const std::string&) {
                                auto l = std::make_unique<SimLine>(*peer, clock);
                                line = l.get();
                                return l;
                            }};
    LoaderSettings settings;
    std::unique_ptr<serial> port;
    std::unique_ptr<FirmwareLoader> loader;

    // Rebuilds peer, port and loader, so a test may call it once per loop pass with new options.
    // The wake goes out at 4800 and then at 19200 because the simulated monitor may be running at
    // either software rate.
    void connect() {
        peer = std::make_unique<MonitorPeer>(simOptions);
        port = std::make_unique<serial>(services, 0, 19200, pcs_NO_PARITY, 8, 2, 0, false);
        loader = std::make_unique<FirmwareLoader>(settings, console, clock);
        loader->wake(*port, 4800, 19200);
        loader->wake(*port, 19200, 19200);
        // ASSERT in a void helper only returns from connect(); the calling test must still stop on
        // the fatal failure itself.
        ASSERT_TRUE(loader->promptCheck(*port));
        // Drops the wake chatter so that later checks of console.text see only what the load
        // printed.
        console.text.clear();
    }
    bool load(const std::string& image) {
        std::istringstream in(image);
        // The third argument is the image's length in characters, taken from the text rather than
        // the parsed records.
        return loader->load(*port, HexImage::read(in), static_cast<long>(image.size()));
    }
    // The monitor waits at its prompt at 19200 bit/s, where the next run looks first.
    void expectReachable() {
        EXPECT_TRUE(peer->inMonitor());
        EXPECT_EQ(peer->lineRate(), 19200);
        EXPECT_EQ(line->state.baud, 19200);
        // A fresh loader stands in for the next run, which has no state from this one and must
        // find the prompt by itself.
        FirmwareLoader next(settings, console, clock);
        EXPECT_TRUE(next.promptCheck(*port));
    }
    // The bytes at a 20-bit address.
    std::vector<int> memory(std::uint32_t at, int n) {
        std::vector<int> v;
        // Reads byte by byte from the simulated memory so tests can compare against a plain
        // vector.
        for (int i = 0; i < n; ++i) v.push_back(peer->memory(at + i));
        return v;
    }
    bool sawCommand(const std::string& command) {
        for (const auto& c : peer->commands())
            if (c == command) return true;
        return false;
    }
    // The reason of the failure printed, or "" when none was.
    std::string failure() {
        const std::string tag = "Load failed, because: ";
        const auto at = console.text.find(tag);
        if (at == std::string::npos) return "";
        // Takes only the text between the tag and the next newline, so trailing lines such as the
        // advice on where the monitor waits are not part of the reason.
        return console.text.substr(at + tag.size(), console.text.find('\n', at) - at - tag.size());
    }
    void expectImageLoaded() {
        // Checks the first and last four bytes of the first segment, all eight bytes of the
        // second, and that 0x80020, just past the image, still reads 0xFF as erased flash.
        EXPECT_EQ(memory(0x80000, 4), (std::vector<int>{0, 1, 2, 3}));
        EXPECT_EQ(memory(0x8001C, 4), (std::vector<int>{0x1C, 0x1D, 0x1E, 0x1F}));
        EXPECT_EQ(memory(0x90000, 8), (std::vector<int>{0xDE, 0xAD, 0xBE, 0xEF, 1, 2, 3, 4}));
        EXPECT_EQ(memory(0x80020, 1), std::vector<int>{0xFF});
    }
};

TEST_F(LoaderFixture, WakeFindsTheMonitorAtEitherSoftwareRate) {
    // connect() builds a new peer each pass, so the software rate set here applies to that pass
    // only.
    for (long rate : {4800L, 19200L}) {
        simOptions.softwareRate = rate;
        connect();
        EXPECT_TRUE(peer->inMonitor()) << rate;
        EXPECT_EQ(line->state.baud, 19200);
    }
    // With the wake unanswered, the same two wakes must leave promptCheck false rather than
    // finding a monitor that never answered.
    simOptions.answerWake = false;
    peer = std::make_unique<MonitorPeer>(simOptions);
    port = std::make_unique<serial>(services, 0, 19200, pcs_NO_PARITY, 8, 2, 0, false);
    FirmwareLoader quiet(settings, console, clock);
    quiet.wake(*port, 4800, 19200);
    quiet.wake(*port, 19200, 19200);
    EXPECT_FALSE(quiet.promptCheck(*port));
}

TEST_F(LoaderFixture, WakeSentenceOnTheWire) {
    connect();
    const std::string wake = "$$$$$$PRVO,Hello,Return to Monitor*24\r123456789abcdef01";
    // Each of the two wake() calls in connect() writes the sentence once, so it appears twice at
    // the very start of what went out.
    EXPECT_EQ(line->written.substr(0, wake.size() * 2), wake + wake);
}

TEST_F(LoaderFixture, TranscriptOfASuccessfulLoad) {
    connect();
    EXPECT_TRUE(load(kImage));
    // The transcript is compared whole, including the CR that returns the progress bar to the line
    // start before the stars overwrite it.
    EXPECT_EQ(console.text,
              "VK40LOAD:  PRL=x2a (PID=x5C)\n"
              "VK40LOAD:  VK Area: 56 4B 34 30 02 25 00 01\n"
              "VK40LOAD:  Erasing flash ROM except NDBs (about 15 seconds)\n"
              "VK40LOAD:  Erase took   0.1 minutes\n"
              "VK40LOAD:  Response from Erase command:\n"
              "  FLASHNOTE: erased 80000-CFFFF, NDB area kept\n"
              "VK40LOAD:  Loading VK40 ROM\n"
              "VK40LOAD:  ............................................................\r"
              "VK40LOAD:  ******\n"
              "VK40LOAD:  Response from VK40:...\n"
              "\r\nLoad AOK, 40 bytes programmed\r\nN>\n"
              "VK40LOAD:  Load took   0.1 minutes\n"
              "VK40LOAD:  Loading Signature ( 0.1 minutes)\n"
              "VK40LOAD:  Signature load took   0.1 minutes\n"
              "VK40LOAD:  Start VK40 running newly loaded software:\n"
              "VK40LOAD:  VK40 Startup Response:\n"
              "g\r\nVK40 software starting\r\nSoftware sum 04FAD254\r\n"
              ".....\n");
    expectImageLoaded();
    EXPECT_TRUE(peer->signatureValid());
    EXPECT_EQ(peer->starts(), 1);
    EXPECT_EQ(loader->errorCount(), 0);
    // The load ran at the load rate; the port ends at 19200 like the instrument.
    EXPECT_TRUE(sawCommand("po 38400"));
    EXPECT_EQ(line->state.baud, 19200);
    // Without settings.verify the compare command must never be sent.
    EXPECT_FALSE(sawCommand("zc"));
}

TEST_F(LoaderFixture, LoadsAtEachRate) {
    for (long rate : {38400L, 19200L, 9600L}) {
        settings.loadRate = rate;
        connect();
        EXPECT_TRUE(load(kImage)) << rate << "\n" << console.text;
        expectImageLoaded();
        EXPECT_TRUE(sawCommand("po " + std::to_string(rate)));
        // Only the slowest rate pads every data byte with a NUL.
        const bool padded = line->written.find(std::string("00\0"
                                                           "01\0",
                                                           6)) != std::string::npos;
        EXPECT_EQ(padded, rate == 9600) << rate;
    }
}

TEST_F(LoaderFixture, VerifyComparesTheImage) {
    settings.verify = true;
    connect();
    EXPECT_TRUE(load(kImage)) << console.text;
    EXPECT_TRUE(sawCommand("zc"));
    EXPECT_NE(console.text.find("VK40LOAD:  Verifying VK40 ROM\n"), std::string::npos);
    EXPECT_NE(console.text.find("Compare AOK"), std::string::npos);
    EXPECT_NE(console.text.find("VK40LOAD:  Verify took   0.1 minutes\n"), std::string::npos);
}

TEST_F(LoaderFixture, VerifyFindsWhatTheLineChanged) {
    settings.verify = true;
    connect();
    // Two data bytes swap places on the way: the checksum still holds, the flash is wrong.
    int spoilt = 0;
    // Each spoiler is written against the text as the earlier ones already changed it, so together
    // they turn DE AD into AD DE. Swapping two bytes leaves the record's checksum valid, so only
    // the compare can catch it.
    auto first = loader_test::spoilAfter(":08000000", 'A', &spoilt);
    int spoilt2 = 0;
    auto second = loader_test::spoilAfter(":08000000A", 'D', &spoilt2);
    int third = 0;
    auto thirdSpoil = loader_test::spoilAfter(":08000000AD", 'D', &third);
    int fourth = 0;
    auto fourthSpoil = loader_test::spoilAfter(":08000000ADD", 'E', &fourth);
    line->corrupt = [&](char c) { return fourthSpoil(thirdSpoil(second(first(c)))); };
    EXPECT_FALSE(load(kImage));
    EXPECT_EQ(memory(0x90000, 2), (std::vector<int>{0xAD, 0xDE}));
    EXPECT_NE(console.text.find("Compare error at 90000"), std::string::npos) << console.text;
    EXPECT_NE(console.text.find("VK40LOAD:  Sending again from line 1\n"), std::string::npos);
    EXPECT_NE(console.text.find("VK40LOAD:  The VK40 refused the records from line 1 on twice.\n"),
              std::string::npos);
    EXPECT_EQ(failure(), "Verification of the flash ROM failed");
    // After a difference the compare goes on comparing: never loading into flash.
    EXPECT_EQ(std::count(peer->commands().begin(), peer->commands().end(), "zc"), 2);
    EXPECT_NE(console.text.find("\n===========================\n\n"), std::string::npos);
    expectReachable();
}

TEST_F(LoaderFixture, ARecordSpoiltOnTheLineIsSentAgain) {
    for (long rate : {38400L, 9600L}) {
        settings.loadRate = rate;
        connect();
        int spoilt = 0;
        // Changes one hex digit inside the first data record, so its checksum no longer matches
        // and the monitor refuses it.
        line->corrupt = loader_test::spoilAfter(":10000000000102030405060708090", '7', &spoilt);
        EXPECT_TRUE(load(kImage)) << console.text;
        EXPECT_EQ(spoilt, 1);
        expectImageLoaded();
        EXPECT_NE(console.text.find("VK40LOAD:  Sending again from line 1\n"), std::string::npos)
            << console.text;
        // The load command, again after the bad record, and for the signature.
        EXPECT_EQ(std::count(peer->commands().begin(), peer->commands().end(), "zl 8000:0"), 3)
            << rate;
    }
}

TEST_F(LoaderFixture, MonitorRepliesThatFailTheLoad) {
    struct Case {
        const char* name;
        std::function<void(MonitorPeer::Options&)> set;
        const char* reason;
        const char* said;
    } cases[] = {
        {"no AOK after the load", [](auto& o) { o.loadReportsNoAok = true; },
         "Couldn't program the flash ROM",
         "VK40LOAD:  Response from VK40:...\n\r\nLoad done, 40 bytes programmed\r\nN>\n"
         "VK40LOAD:  Expected FLASHNOTE response missing.\n"},
        {"silence after the load", [](auto& o) { o.silentAfterLoad = true; },
         "Couldn't program the flash ROM", "VK40LOAD:  No Response from VK40:\n"},
        {"erase error", [](auto& o) { o.eraseFails = true; }, "Failed to erase the flash ROM",
         "VK40LOAD:  Error output trying to erase the flash ROM:\n"
         "  Erase error at 80000\r\nN>\n"},
        {"erase never ends", [](auto& o) { o.eraseMs = 60000; }, "Failed to erase the flash ROM",
         "VK40LOAD:  Error output trying to erase the flash ROM:\n  \n"},
    };
    for (const Case& c : cases) {
        // Options are reset each pass so a flag from an earlier case cannot leak into the next.
        simOptions = {};
        c.set(simOptions);
        connect();
        // Start tick for the erase timing check of the "erase never ends" case.
        const std::uint32_t start = clock.ticks();
        EXPECT_FALSE(load(kImage)) << c.name;
        EXPECT_EQ(failure(), c.reason) << c.name;
        EXPECT_NE(console.text.find(c.said), std::string::npos) << c.name << "\n" << console.text;
        // Only the erase that runs past the wait leaves the monitor busy, so only that case
        // expects the "does not answer now" advice.
        const bool busy = std::string(c.name) == "erase never ends";
        // A monitor still busy with its erase cannot answer yet.
        const std::string where =
            busy ? "VK40LOAD:  The VK40 does not answer now. Run FLASH32 again in a minute; if it "
                   "still finds no VK40, switch the VK40 off and on.\n"
                 : "VK40LOAD:  The flash memory is erased: the VK40 waits in its monitor for "
                   "FLASH32 to load it again.\n";
        EXPECT_NE(console.text.find(std::string("\nVK40LOAD:   Load failed, because: ") + c.reason +
                                    "\n" + where + "\n===========================\n\n"),
                  std::string::npos)
            << c.name << "\n"
            << console.text;
        // No failed case may start the software: the monitor never sees the "g" command and counts
        // no start.
        EXPECT_EQ(peer->starts(), 0) << c.name;
        EXPECT_FALSE(sawCommand("g")) << c.name;
        if (std::string(c.name) == "silence after the load") {
            // After a silent load the loader is expected to write this literal run of colons and
            // CRs to the line.
            EXPECT_NE(line->written.find(":::::::::::::::\r\r"), std::string::npos);
        }
        if (std::string(c.name) == "erase never ends") {
            // The erase is given up after 15 s; the monitor takes what came meanwhile
            // once it is done.
            EXPECT_GE(clock.ticks() - start, 15000u);
            EXPECT_LT(clock.ticks() - start, 60000u);
            // Lets the simulated 60-second erase finish so that expectReachable() finds the
            // monitor at its prompt.
            clock.advance(60000);
        }
        expectReachable();
    }
}

TEST_F(LoaderFixture, TheMonitorSpeakingLateLosesNoRecord) {
    // An image of three chunks; the line spoils a record of the second one while the PC
    // is thousands of bytes ahead of the instrument.
    std::string image = ":0200000280007C\r\n";
    // 32 data bytes per record, refilled for each record at its offset.
    std::vector<unsigned char> data(32);
    std::map<std::uint32_t, int> bytes;
    for (unsigned offset = 0; offset < 0x4000; offset += 32) {
        // The record at offset 0x100 is left out of the image: the signature goes there.
        if (offset == 0x100) continue;  // the signature's place
        for (unsigned i = 0; i < 32; ++i) {
            // Gives each record its own bytes, e.g. the record at offset 0x40 holds 14..45; the
            // value is truncated to a byte.
            data[i] = static_cast<unsigned char>(offset / 32 * 7 + i);
            bytes[0x80000 + offset + i] = data[i];
        }
        image += makeHexRecord(offset, kHexData, data.data(), data.size()) + "\r\n";
    }
    image += ":00000001FF\r\n";
    // The image must span more than two chunks of the ImageSender for the spoilt record to fall
    // past the first chunk.
    ASSERT_GT(image.size(), 2 * ImageSender::kChunkChars);
    connect();
    int spoilt = 0;
    // ":2023" starts the 32-byte record at offset 0x2300; its first address digit after that is
    // changed.
    line->corrupt = loader_test::spoilAfter(":2023", 'F', &spoilt);
    EXPECT_TRUE(load(image)) << console.text;
    EXPECT_EQ(spoilt, 1);
    for (const auto& [address, value] : bytes) ASSERT_EQ(peer->memory(address), value) << address;
    // 0x84000 is the first byte past the image and must still read as erased.
    EXPECT_EQ(peer->memory(0x84000), 0xFF);
    // Sent again from the start of the second chunk, not from the start of the image.
    const auto again = console.text.find("VK40LOAD:  Sending again from line ");
    ASSERT_NE(again, std::string::npos);
    EXPECT_GT(std::stoi(console.text.substr(again + 35)), 100);
    // Only one resend message may appear, so the resent chunk was accepted the first time.
    EXPECT_EQ(console.text.find("Sending again", again + 20), std::string::npos) << console.text;
}

TEST_F(LoaderFixture, ARecordRefusedTwiceEndsTheLoad) {
    // A cell that cannot be programmed inside the second data record makes the monitor refuse the
    // same records on each try.
    simOptions.stuckCells = {0x80012};
    connect();
    EXPECT_FALSE(load(kImage));
    EXPECT_NE(console.text.find("Program error at 80012, not erased"), std::string::npos)
        << console.text;
    EXPECT_NE(console.text.find("VK40LOAD:  The VK40 refused the records from line 1 on twice.\n"),
              std::string::npos);
    EXPECT_EQ(failure(), "Couldn't program the flash ROM");
    EXPECT_FALSE(sawCommand("g"));
    expectReachable();
}

TEST_F(LoaderFixture, ExtendedLinearAddressesLoadWhereTheySay) {
    connect();
    // Type-04 records give linear bases 0008 and 0009, i.e. 0x80000 and 0x90000. These are the
    // same addresses the segment records of kImage give, so expectImageLoaded() applies unchanged.
    EXPECT_TRUE(
        load(":020000040008F2\r\n"
             ":10000000000102030405060708090A0B0C0D0E0F78\r\n"
             ":10001000101112131415161718191A1B1C1D1E1F68\r\n"
             ":020000040009F1\r\n"
             ":08000000DEADBEEF01020304B6\r\n"
             ":00000001FF\r\n"))
        << console.text;
    expectImageLoaded();
}

TEST_F(LoaderFixture, AMonitorLeftInLoadModeAtTheLoadRateIsFound) {
    connect();
    // What a run that died during its load leaves behind.
    for (const char* typed : {"po 38400\r", "zl 8000:0\r"}) {
        // Types the commands straight onto the line, advances the clock and the simulation, then
        // follows the monitor's new rate with the port as a loader would.
        line->write(typed, std::strlen(typed));
        clock.advance(100);
        line->advance();
        port->SetSpeed(38400);
    }
    ASSERT_EQ(peer->lineRate(), 38400);
    ASSERT_TRUE(sawCommand("zl 8000:0"));
    // Puts the port back at 19200, where a new run looks first, while the monitor is still at
    // 38400 in load mode.
    port->SetSpeed(19200);
    FirmwareLoader next(settings, console, clock);
    EXPECT_FALSE(next.promptCheck(*port));
    // findMonitor must search past the prompt check and leave the port at the rate the monitor is
    // actually using.
    EXPECT_TRUE(next.findMonitor(*port));
    EXPECT_EQ(line->state.baud, 38400);
    EXPECT_TRUE(peer->inMonitor());
}

TEST_F(LoaderFixture, SignatureOnly) {
    settings.signatureOnly = true;
    connect();
    EXPECT_TRUE(load(kImage)) << console.text;
    // Signature-only runs must skip the erase, the "E 1ff:1" command, the switch to the load rate
    // and the ROM load.
    EXPECT_FALSE(sawCommand("ze 8000:0 50000"));
    EXPECT_FALSE(sawCommand("E 1ff:1"));
    EXPECT_FALSE(sawCommand("po 38400"));
    EXPECT_EQ(console.text.find("Loading VK40 ROM"), std::string::npos);
    // The three signature records, at the identification rate.
    EXPECT_EQ(line->recordRates.size(), 3u) << console.text;
    EXPECT_EQ(line->recordRates, (std::vector<long>{9600, 9600, 9600}));
    EXPECT_EQ(peer->starts(), 1);
}

TEST_F(LoaderFixture, SignatureRefusedIsAnError) {
    // A stuck cell inside the signature area past 0x80100 makes only the signature write fail.
    simOptions.stuckCells = {0x80105};
    connect();
    EXPECT_FALSE(load(kImage));
    EXPECT_NE(console.text.find("VK40LOAD:  Error writing Signature.\n"
                                "VK40LOAD:  Signature load took   0.1 minutes\n"),
              std::string::npos);
    // The signature error is counted but is not a load failure, so no "Load failed, because:" line
    // is printed.
    EXPECT_EQ(loader->errorCount(), 1);
    EXPECT_EQ(failure(), "");
    EXPECT_NE(console.text.find("No signature at 8000:0100"), std::string::npos);
    // The image is in the flash: it is not said to be erased.
    EXPECT_NE(console.text.find("VK40LOAD:  The new software is in the flash memory but has no "
                                "signature, so the VK40 does not start it: it waits in its "
                                "monitor for FLASH32 to load it again.\n"),
              std::string::npos)
        << console.text;
    EXPECT_EQ(console.text.find("is erased"), std::string::npos);
}

// Every command the loader types, one byte of it changed on the way: the monitor echoes
// and executes what it received; the loader sees the echo differ and types it again.
TEST_F(LoaderFixture, ACommandChangedOnTheLineIsTypedAgain) {
    // Cases whose change hits a command's text expect this message; the "zl" case instead triggers
    // a resend of records.
    const std::string again = "the line changed the command; typing it again.\n";
    struct Case {
        const char* after;  // the change hits the byte sent after this text
        char to;
        std::string said;
    } cases[] = {
        {"iw fff", '5', "The VK40 echoed \"iw fff5\" for \"iw fff4\": " + again},
        {"d ffff:", '9', "The VK40 echoed \"d ffff:9\" for \"d ffff:8\": " + again},
        {"e 1200:0 ", '1', "The VK40 echoed \"e 1200:0 1\" for \"e 1200:0 0\": " + again},
        {"po 96", '7', "The VK40 echoed \"po 9670\" for \"po 9600\": " + again},
        {"po 38", '5', "The VK40 echoed \"po 38500\" for \"po 38400\": " + again},
        {"E 1ff:", '0', "The VK40 echoed \"E 1ff:0\" for \"E 1ff:1\": " + again},
        {"E 1ff:1\r", '1', "The VK40 echoed \"1\" for \"0\": " + again},
        {"d d000:", '9', "The VK40 echoed \"d d000:9\" for \"d d000:8\": " + again},
        {"d e000:8", '\x0C', "The VK40 echoed \"d e000:8<0C>\" for \"d e000:8\": " + again},
        {"zl 8000:", '1', "VK40LOAD:  Sending again from line 1\n"},
        {"po 19", '3', "The VK40 echoed \"po 19300\" for \"po 19200\": " + again},
        {"po 19200\r\r", 'f', "The VK40 echoed \"f\" for \"g\": " + again},
    };
    for (const Case& c : cases) {
        connect();
        int spoilt = 0;
        line->corrupt = loader_test::spoilAfter(c.after, c.to, &spoilt);
        EXPECT_TRUE(load(kImage)) << c.after << "\n" << console.text;
        EXPECT_EQ(spoilt, 1) << c.after;
        EXPECT_NE(console.text.find(c.said), std::string::npos) << c.after << "\n" << console.text;
        expectImageLoaded();
        EXPECT_EQ(peer->starts(), 1) << c.after;
        // Spoilt commands must not have changed memory elsewhere: 0x1FF1 (segment 1FF offset 1)
        // and 0x12000 (segment 1200) stay 0, and the byte at offset 8 of each database site keeps
        // its value.
        EXPECT_EQ(memory(0x1FF1, 1), std::vector<int>{0}) << c.after;
        EXPECT_EQ(memory(0x12000, 1), std::vector<int>{0}) << c.after;
        EXPECT_EQ(console.text.find("WARNING"), std::string::npos) << c.after;
        for (std::uint32_t site : {0xD0000u, 0xE0000u})
            EXPECT_EQ(memory(site + 8, 1), std::vector<int>{MonitorPeer::databaseByte(site + 8)});
    }
}

// The erase command changed on the line: the load stops whatever it erased, and says
// whether the databases went with it.
TEST_F(LoaderFixture, AChangedEraseCommandStopsTheLoad) {
    const std::string warning =
        "VK40LOAD:  WARNING: the navigation databases in the VK40 (its waypoints and airspace) "
        "were erased.\n"
        "VK40LOAD:  Load them again with XFER32 once the VK40 software runs again.\n";
    struct Case {
        const char* after;
        char to;
        bool databases;  // the sites held databases before
        std::string echo;
        std::vector<int> sitesLost;
    } cases[] = {
        {"ze 8000:0 ", '6', true, "ze 8000:0 60000", {1}},
        {"ze 8000:0 ", '7', true, "ze 8000:0 70000", {1, 2}},
        {"ze ", '9', true, "ze 9000:0 50000", {1}},
        {"ze 8000:0 ", '4', true, "ze 8000:0 40000", {}},
        {"ze 8000:0 5000", '\x7F', true, "ze 8000:0 5000<7F>", {}},
        // Sites that were empty before: nothing was lost, nothing is said of them.
        {"ze 8000:0 ", '6', false, "ze 8000:0 60000", {}},
    };
    for (const Case& c : cases) {
        // Whether the sites held databases decides whether a lost site is reported, as the last
        // case checks.
        simOptions.databases = c.databases;
        connect();
        int spoilt = 0;
        line->corrupt = loader_test::spoilAfter(c.after, c.to, &spoilt);
        EXPECT_FALSE(load(kImage)) << c.echo;
        EXPECT_EQ(failure(),
                  "The line changed the erase command: the VK40 echoed \"" + c.echo + "\"")
            << console.text;
        for (int site : {1, 2}) {
            const bool lost = std::count(c.sitesLost.begin(), c.sitesLost.end(), site) != 0;
            // This local string shadows the fixture's line pointer within the loop. "DE"[site - 1]
            // gives segment D000 for site 1 and E000 for site 2.
            const std::string line =
                strprintf("VK40LOAD:  Database site %d at %c000:0008 held ", site, "DE"[site - 1]);
            EXPECT_EQ(console.text.find(line) != std::string::npos, lost) << c.echo << site;
        }
        EXPECT_EQ(console.text.find(warning) != std::string::npos, !c.sitesLost.empty())
            << c.echo << "\n"
            << console.text;
        // Since the echo differed, the loader cannot tell how much was erased and says so in place
        // of "is erased".
        EXPECT_NE(console.text.find("VK40LOAD:  The flash memory may be erased in part: the VK40 "
                                    "waits in its monitor for FLASH32 to load it again.\n"),
                  std::string::npos)
            << c.echo;
        // The load stops before any record is sent.
        EXPECT_FALSE(sawCommand("zl 8000:0")) << c.echo;
        EXPECT_EQ(peer->starts(), 0);
        expectReachable();
    }
}

// A monitor that erases the databases with the command as it was sent, its note empty
// ("FLASHNOTE: "): the check of the sites finds it, after the erase or, when the wait for
// the erase was given up, once the monitor answers again.
TEST_F(LoaderFixture, DatabasesErasedByTheEraseAsSentAreReported) {
    const std::string site1 =
        "VK40LOAD:  Database site 1 at D000:0008 held 44 20 41 52 45 41 20 20 before the erase, "
        "now FF FF FF FF FF FF FF FF\n";
    const std::string where =
        "VK40LOAD:  The flash memory is erased: the VK40 waits in its monitor for FLASH32 to "
        "load it again.\n";
    for (bool slow : {false, true}) {
        simOptions.eraseTakesDatabases = true;
        // Slow: longer than the loader waits for the erase, shorter than it waits for the
        // monitor afterwards.
        simOptions.eraseMs = slow ? 20000 : 3000;
        connect();
        EXPECT_FALSE(load(kImage));
        EXPECT_EQ(failure(), slow ? "Failed to erase the flash ROM"
                                  : "The erase took the navigation databases too");
        const std::string shown =
            slow ? where + site1
                 : "VK40LOAD:  Response from Erase command:\n  FLASHNOTE: \n" + site1;
        EXPECT_NE(console.text.find(shown), std::string::npos) << console.text;
        EXPECT_NE(console.text.find("WARNING: the navigation databases"), std::string::npos);
        EXPECT_FALSE(sawCommand("zl 8000:0"));
        expectReachable();
    }
}

// A site's row spoilt on its way back, before the erase or after it, is read again: it
// neither stops the load nor passes for databases erased.
TEST_F(LoaderFixture, ASiteRowSpoiltOnTheWayBackIsReadAgain) {
    for (int nth : {1, 2}) {
        connect();
        int spoilt = 0;
        line->corruptToPc =
            loader_test::spoilAfter("E000:0008 -44 20 41 52 45 4", '{', &spoilt, nth);
        EXPECT_TRUE(load(kImage)) << nth << "\n" << console.text;
        EXPECT_EQ(spoilt, 1);
        EXPECT_EQ(console.text.find("Database site"), std::string::npos) << console.text;
        EXPECT_EQ(console.text.find("Can't read"), std::string::npos) << console.text;
        // Three reads of site 2: before the erase, after it, and once again for the spoilt reply.
        EXPECT_EQ(std::count(peer->commands().begin(), peer->commands().end(), "d e000:8"), 3);
    }
}

TEST_F(LoaderFixture, EmptyDatabaseSitesLoadWithoutAlarm) {
    // With empty sites both sites are still read, but nothing is reported as lost.
    simOptions.databases = false;
    connect();
    EXPECT_TRUE(load(kImage)) << console.text;
    EXPECT_EQ(console.text.find("Database site"), std::string::npos);
    EXPECT_EQ(console.text.find("WARNING"), std::string::npos);
    EXPECT_TRUE(sawCommand("d d000:8"));
    EXPECT_TRUE(sawCommand("d e000:8"));
}

TEST_F(LoaderFixture, EscapeStopsTheLoad) {
    connect();
    // The console raises escape once this text is shown, i.e. just as the ROM load begins.
    console.escapeWhenShown = "Loading VK40 ROM";
    EXPECT_FALSE(load(kImage));
    EXPECT_EQ(failure(), "User (you) aborted load !");
    EXPECT_TRUE(loader->escapeSeen());
    expectReachable();
}

// A line that answers each command with a canned reply.
class CannedLine : public loader_test::FailingLine {
  public:
    void write(const char* data, std::size_t n) override {
        for (std::size_t i = 0; i < n; ++i) {
            if (data[i] != '\r') {
                pending += data[i];
                continue;
            }
            const auto it = replies.find(pending);
            if (it != replies.end()) input += it->second;
            pending.clear();
        }
    }
    std::map<std::string, std::string> replies;
    std::string pending;
};

TEST(LoaderIdentify, UnreadableReplies) {
    ManualClock clock;
    CapturedConsole console(clock);
    CannedLine* line = nullptr;
    SerialServices services{console, clock, [&](int, const std::string&) {
                                auto l = std::make_unique<CannedLine>();
                                // Only three commands get replies, and the last two carry
                                // malformed values, so identification fails at the PRL read and at
                                // the VK-area read.
                                l->replies = {{"po 9600", "po 9600\r\n"},
                                              {"iw fff4", "iw fff4\r\nFFF4: zz\r\nN>"},
                                              {"d ffff:8", "d ffff:8\r\nFFFF:0008 -01 02 0x"}};
                                line = l.get();
                                return l;
                            }};
    serial port(services, 0, 19200, pcs_NO_PARITY, 8, 2, 0, false);
    LoaderSettings settings;
    FirmwareLoader loader(settings, console, clock);
    std::istringstream image(kImage);
    EXPECT_FALSE(loader.load(port, HexImage::read(image), 100));
    const std::string dump = "d ffff:8\r\nFFFF:0008 -01 02 0x";
    const std::string expected =
        "VK40LOAD:  Can't read PRL, buffer=iw fff4\r\nFFF4: zz\r\nN>\n"
        "VK40LOAD:  Can't read VK area, i=3, buffer=" +
        std::string(100 - dump.size(), ' ') + dump + "\n";
    EXPECT_EQ(console.text.substr(0, expected.size()), expected);
}

TEST(LoaderReplies, TheWordsThatMeanSuccess) {
    // Matching is case-sensitive: "AOK" and "Max" count, "aok" and "MAX" do not. The empty reply
    // and "Load done" do not count either.
    for (const char* yes : {"FLASHNOTE: x", "ok AOK", "Max", "3 tries", "erase reqd"})
        EXPECT_TRUE(replyReportsSuccess(yes)) << yes;
    for (const char* no : {"", "aok", "Load done", "Bad record\r\nN>", "MAX"})
        EXPECT_FALSE(replyReportsSuccess(no)) << no;
}

}  // namespace
