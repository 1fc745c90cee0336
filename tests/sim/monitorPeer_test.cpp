/*
 * Tests MonitorPeer, a simulated monitor that answers typed commands once its wake sentence
 * arrives. type feeds a line at a given millisecond and collects the output due then, and
 * inMonitor returns a peer already woken. The tests cover the wake sentence, displaying and
 * editing memory, rate changes that leave a mismatched end reading noise, timed flash erase
 * followed by programming with hex records, the database sites an erase may reach, refused
 * records, stuck cells, and the flash image as a whole.
 */
#include "monitorPeer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "signature.h"

namespace {

// Types a line at `now` and takes everything due then.
std::string type(MonitorPeer& peer, const std::string& text, std::uint64_t now = 0) {
    peer.receive(text.data(), text.size(), now);
    return peer.takeOutput(now, SIZE_MAX);
}

MonitorPeer inMonitor(MonitorPeer::Options options = {}) {
    MonitorPeer peer(options);
    // Every test built on this starts at the prompt, with the banner already taken.
    type(peer, "$PRVO,Hello,Return to Monitor*24\r");
    EXPECT_TRUE(peer.inMonitor());
    return peer;
}

TEST(MonitorPeer, SignatureIsTheLoadersSignature) {
    // The simulator's signature text must match the loader's exactly.
    EXPECT_STREQ(kSimSignatureText, kSignatureText);
}

TEST(MonitorPeer, WakeSentenceNeedsItsChecksum) {
    // Refused: a wrong checksum, no checksum, a lower-case word, and no leading $; none gets an
    // answer.
    for (const char* wrong :
         {"$PRVO,Hello,Return to Monitor*25\r", "$PRVO,Hello,Return to Monitor\r",
          "$PRVO,Hello,Return to monitor*04\r", "PRVO,Hello,Return to Monitor*24\r"}) {
        MonitorPeer peer({});
        EXPECT_EQ(type(peer, wrong), "") << wrong;
        EXPECT_FALSE(peer.inMonitor()) << wrong;
    }
    MonitorPeer peer({});
    // Junk ahead of the sentence and extra $ signs are passed over.
    EXPECT_EQ(type(peer, "$GPRMC,1*00\r$$$$$$PRVO,Hello,Return to Monitor*24\r"),
              "\r\nVK40 monitor\r\nN>");
    // Waking sets the line to 19200.
    EXPECT_EQ(peer.lineRate(), 19200);
}

TEST(MonitorPeer, Commands) {
    MonitorPeer peer = inMonitor();
    // Addresses are segment:offset, so 1200:0 is 0x12000. E shows the byte and waits for a new
    // value without a prompt, and the 7 typed next stores it. d 1200:e shows only the two bytes
    // left of the row of 16 that d 1200:0 shows in full.
    struct Case {
        const char* typed;
        const char* reply;
    } cases[] = {
        {"\r", "\r\nN>"},
        {"iw fff4\r", "iw fff4\r\nFFF4: 2A5C\r\nN>"},
        {"iw 10\r", "iw 10\r\n0010: FFFF\r\nN>"},
        {"d ffff:8\r", "d ffff:8\r\nFFFF:0008 -56 4B 34 30 02 25 00 01\r\nN>"},
        {"d 1200:0\r",
         "d 1200:0\r\n1200:0000  00 00 00 00 00 00 00 00-00 00 00 00 00 00 00 00\r\nN>"},
        {"e 1200:0 5a\r", "e 1200:0 5a\r\nN>"},
        {"d 1200:e\r", "d 1200:e\r\n1200:000E  00 00\r\nN>"},
        {"E 1ff:1\r", "E 1ff:1\r\n01FF:0001  00."},
        {"7\r", "7\r\nN>"},
        {"e 8000:0 1\r", "e 8000:0 1\r\n? Flash is written with zl\r\nN>"},
        {"ze f000:0 100\r", "ze f000:0 100\r\n? Range outside the erasable flash\r\nN>"},
        {"po 1234\r", "po 1234\r\n? Bad rate\r\nN>"},
        {"bogus\r", "bogus\r\n? Unknown command\r\nN>"},
    };
    // Each command is echoed, then its answer and a fresh prompt.
    for (const Case& c : cases) EXPECT_EQ(type(peer, c.typed), c.reply) << c.typed;
    // 0x1200 × 16 + 0 = 0x12000, where e 1200:0 5a wrote.
    EXPECT_EQ(peer.memory(0x12000), 0x5A);
    // The 7 typed after E 1ff:1 went to 0x1FF × 16 + 1 = 0x1FF1.
    EXPECT_EQ(peer.memory(0x01FF1), 0x07);
}

TEST(MonitorPeer, RatesMustMatch) {
    MonitorPeer peer = inMonitor();
    EXPECT_EQ(type(peer, "po 38400\r"), "po 38400\r\nN>");
    EXPECT_EQ(peer.lineRate(), 38400);
    // The prompt went out at the new rate: a PC still at 19200 reads noise.
    peer.receive("\r", 1, 0, 38400);
    EXPECT_EQ(peer.takeOutput(0, SIZE_MAX, 19200), "\xFF\xFF\xFF\xFF");
    // Typed at 19200 while the peer is at 38400, the command arrives garbled and no iw command is
    // recorded.
    peer.receive("iw fff4\r", 8, 0, 19200);
    EXPECT_EQ(peer.takeOutput(0, SIZE_MAX, 38400), "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF");
    EXPECT_TRUE(peer.commands().back().find("iw") == std::string::npos);
}

TEST(MonitorPeer, EraseTakesTimeAndProgrammingNeedsIt) {
    MonitorPeer::Options o;
    o.eraseMs = 500;
    MonitorPeer peer = inMonitor(o);
    // Programming before an erase fails at the first address, 8000:0 = 0x80000.
    EXPECT_EQ(type(peer, "zl 8000:0\r:0100000042BD\r"),
              "zl 8000:0\r\n\r\nProgram error at 80000, not erased\r\nN>");
    // The erase starts at 100 ms, and its answer waits for eraseMs.
    EXPECT_EQ(type(peer, "ze 8000:0 50000\r", 100), "ze 8000:0 50000\r\n");
    // 100 + 500 = 600.
    EXPECT_EQ(peer.nextDueMs(), 600u);
    EXPECT_EQ(peer.takeOutput(599, SIZE_MAX), "");
    // 0x80000 + 0x50000 − 1 = 0xCFFFF, short of the NDB area.
    EXPECT_EQ(peer.takeOutput(600, SIZE_MAX),
              "FLASHNOTE: erased 80000-CFFFF, NDB area kept\r\nAOK\r\nN>");
    EXPECT_EQ(type(peer,
                   "zl 8000:0\r:0100000042BD\r:020000029000"
                   "6C\r:01FFFF0043BE\r"
                   ":00000001FF\r"),
              "zl 8000:0\r\n\r\nLoad AOK, 2 bytes programmed\r\nN>");
    // The load put 0x42 at 0x80000 and 0x43 at 0x9FFFF, the two bytes it counted.
    EXPECT_EQ(peer.memory(0x80000), 0x42);
    EXPECT_EQ(peer.memory(0x9FFFF), 0x43);
    // Nothing wrote a signature after the erase, so g refuses to start.
    EXPECT_FALSE(peer.signatureValid());
    EXPECT_EQ(type(peer, "g\r"), "g\r\nNo signature at 8000:0100\r\nN>");
    // NDB area and monitor untouched.
    EXPECT_EQ(peer.memory(0xD0001), MonitorPeer::databaseByte(0xD0001));
    EXPECT_EQ(peer.memory(0xFFFF8), 0x56);
}

// Each database site starts with a description the display command shows; an erase
// that runs over a site erases it, as the instrument's does when the line changed the
// command.
TEST(MonitorPeer, TheDatabaseSitesAndEraseCommandsThatReachThem) {
    struct Case {
        // Site 1 lies at D0000–DFFFF and site 2 at E0000–EFFFF. From 0x80000, a length of 60000
        // ends at DFFFF and takes site 1, while 70000 ends at EFFFF and takes both. With
        // eraseTakesDatabases, even 50000 takes both and the note stops after "FLASHNOTE: ".
        const char* erase;
        bool takesDatabases;
        const char* note;
        bool site1Kept, site2Kept;
    } cases[] = {
        {"ze 8000:0 50000\r", false, "FLASHNOTE: erased 80000-CFFFF, NDB area kept", true, true},
        {"ze 8000:0 60000\r", false, "FLASHNOTE: erased 80000-DFFFF", false, true},
        {"ze 8000:0 70000\r", false, "FLASHNOTE: erased 80000-EFFFF", false, false},
        {"ze 8000:0 40000\r", false, "FLASHNOTE: erased 80000-BFFFF, NDB area kept", true, true},
        {"ze 8000:0 50000\r", true, "FLASHNOTE: ", false, false},
    };
    for (const Case& c : cases) {
        MonitorPeer::Options o;
        o.eraseTakesDatabases = c.takesDatabases;
        MonitorPeer peer = inMonitor(o);
        // Reads the first bytes of site 1's description.
        EXPECT_EQ(type(peer, "d d000:8\r"), "d d000:8\r\nD000:0008 -44 20 41 52 45 41 20 20\r\nN>");
        type(peer, c.erase);
        // A time far ahead takes the erase's answer whenever it falls due.
        EXPECT_EQ(peer.takeOutput(1000000, SIZE_MAX), std::string(c.note) + "\r\nAOK\r\nN>")
            << c.erase;
        for (std::uint32_t a : {0xD0000u, 0xDFFFFu})
            EXPECT_EQ(peer.memory(a), c.site1Kept ? MonitorPeer::databaseByte(a) : 0xFF) << c.erase;
        for (std::uint32_t a : {0xE0000u, 0xEFFFFu})
            EXPECT_EQ(peer.memory(a), c.site2Kept ? MonitorPeer::databaseByte(a) : 0xFF) << c.erase;
        // The byte at 0xFFFF8 stays 0x56 in every case.
        EXPECT_EQ(peer.memory(0xFFFF8), 0x56);
    }
    MonitorPeer::Options empty;
    empty.databases = false;
    MonitorPeer peer = inMonitor(empty);
    // With databases off, site 2 reads as erased flash, all FF.
    EXPECT_EQ(type(peer, "d e000:8\r"), "d e000:8\r\nE000:0008 -FF FF FF FF FF FF FF FF\r\nN>");
}

TEST(MonitorPeer, RecordsItRefuses) {
    struct Case {
        // Each record is loaded after a full erase, and only the start of the reply is checked.
        // The second record holds a NUL, so its length of 15 is given, and the literal is split so
        // that \0 followed by 42 is not read as one octal escape; the NUL is passed over and the
        // record loads. The last two give addresses below and above the flash.
        std::string record;
        const char* reply;
    } cases[] = {
        {":0100000042BE\r", "\r\nBad record\r\nN>"},
        {std::string(":01000000\0"
                     "42BD\r",
                     15),
         "\r\nLoad AOK"},
        {":0100000042\r", "\r\nBad record\r\nN>"},
        {"::::\r", "\r\nBad record\r\nN>"},
        {":020000020E00EE\r:0100000042BD\r", "\r\nAddress 0E000 outside the flash\r\nN>"},
        {":02000002F0000C\r:0100000042BD\r", "\r\nAddress F0000 outside the flash\r\nN>"},
    };
    for (const Case& c : cases) {
        MonitorPeer peer = inMonitor();
        type(peer, "ze 8000:0 50000\r");
        // Takes the erase's answer whenever it is due, so the load starts at the prompt.
        peer.takeOutput(UINT64_MAX, SIZE_MAX);
        type(peer, "zl 8000:0\r");
        // An end record follows each case's record.
        const std::string reply = type(peer, c.record + ":00000001FF\r");
        EXPECT_EQ(reply.substr(0, std::strlen(c.reply)), c.reply) << c.record;
    }
}

}  // namespace

namespace {

TEST(MonitorPeer, AStuckCellStaysZeroAndRefusesProgramming) {
    MonitorPeer::Options o;
    // The cell at 0x80011 is stuck.
    o.stuckCells = {0x80011};
    MonitorPeer peer = inMonitor(o);
    type(peer, "ze 8000:0 50000\r");
    peer.takeOutput(UINT64_MAX, SIZE_MAX);
    EXPECT_EQ(peer.memory(0x80010), 0xFF);
    // The erase sets the neighbouring cell to FF, but the stuck one stays 00.
    EXPECT_EQ(peer.memory(0x80011), 0x00);
    // A record reaching 80011 fails at the stuck cell, as the message shows.
    EXPECT_EQ(type(peer, "zl 8000:0\r:020010000142AB\r"),
              "zl 8000:0\r\n\r\nProgram error at 80011, not erased\r\nN>");
    // Zero bits can still be written over it.
    EXPECT_EQ(type(peer, "zl 8000:0\r:020010000100ED\r:00000001FF\r"),
              "zl 8000:0\r\n\r\nLoad AOK, 3 bytes programmed\r\nN>");
}

TEST(MonitorPeer, FlashIsTheMemoryFromItsBase) {
    MonitorPeer peer = inMonitor();
    const std::string flash = peer.flash();
    // flash() spans from kFlashBase to the top of the 1 MB address space.
    ASSERT_EQ(flash.size(), 0x100000u - MonitorPeer::kFlashBase);
    // The signature sits at offset 0x100, that is 8000:0100, where g looks for it.
    EXPECT_EQ(flash.substr(0x100, 15), kSimSignatureText);
    // 0xFFFF8 − 0x7FFF8 = 0x80000, so kFlashBase is 0x80000.
    EXPECT_EQ(static_cast<unsigned char>(flash[0x7FFF8]), 0x56);  // FFFF8, the VK area
}

}  // namespace
