/*
 * Runs LinkPeer, a simulated instrument, against memline::PcHost over an in-memory MemoryLine,
 * with a manual clock that memline::runUntil moves. The fixture builds the two sides. connect
 * sends the start sentence at the NMEA rate, then waits for both links to come up at 19200 bit/s.
 * run and runSim step the sides until a condition holds or a simulated time limit passes. The
 * tests check greetings, the version exchange, database uploads and downloads, flight logs,
 * aborted and restarted transfers, and transfers over a faulty line, comparing files written in a
 * scratch directory.
 */
#include "linkPeer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "memoryLine.h"
#include "ndbParse.h"
#include "pcHost.h"
#include "scratchDir.h"
#include "testNdb.h"
#include "vali.h"

namespace {

using memline::MemoryLine;
using memline::ScratchDir;

// A std::string built from a literal stops at a NUL, so the final NUL byte is appended on its own;
// both sentences go out with it.
const std::string kGreeting = std::string("$$$PRVO,Hello,Are You There*02123456789abcdef01") + '\0';
const std::string kStartSentence =
    std::string("$$$$$PRVO,PCLink,Start*680123456789abcdef01") + '\0';

// Reads the whole file as raw bytes into a string.
std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The B records of an IGC file (or of the simulator's list of fixes), CR LF ends dropped.
std::vector<std::string> bRecords(const std::string& path) {
    std::vector<std::string> records;
    std::istringstream text(readFile(path));
    for (std::string line; std::getline(text, line);) {
        // getline splits only on LF, so the CR before it is dropped here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == 'B') records.push_back(line);
    }
    return records;
}

class LinkPeerTest : public ::testing::Test {
  protected:
    // Replaces any earlier simulator; the fixture's line and clock outlive it.
    void makeSim(LinkPeer::Options o) { sim = std::make_unique<LinkPeer>(line.b(), clock, o); }
    void makePc() { pc = std::make_unique<memline::PcHost>(clock, dir.path(), pcOut); }

    // Sends on the same end that received reads from.
    void sendText(const std::string& text) {
        line.a().send(reinterpret_cast<const std::uint8_t*>(text.data()),
                      static_cast<std::uint32_t>(text.size()));
    }
    // What reached the PC's end, as text.
    std::string received() {
        std::string text;
        // Reads until getByte finds nothing more, draining whatever has arrived so far.
        for (std::uint8_t b; line.a().getByte(b);) text += static_cast<char>(b);
        return text;
    }
    // Steps only the simulator; the PC host stays idle and sends no frames.
    bool runSim(const std::function<bool()>& done, std::uint64_t limitMs) {
        return memline::runUntil(
            clock, line, [&] { sim->timeSlice(); }, done, limitMs);
    }
    bool run(const std::function<bool()>& done, std::uint64_t limitMs,
             std::uint32_t idleStepMs = 10) {
        return memline::runUntil(
            clock, line,
            [&] {
                // In each round the PC steps first, then the simulator.
                pc->step();
                sim->timeSlice();
            },
            done, limitMs, idleStepMs);
    }
    // As the link program connects: its link started first, the start sentence at the
    // instrument's NMEA rate, then the port at 19200 bit/s.
    void connect(std::uint32_t nmeaRate) {
        // A test may make its PC host beforehand, for example to queue data ahead of the link.
        if (!pc) makePc();
        pc->start(line.a());
        line.a().open(0, nmeaRate);
        sendText(kStartSentence);
        // The start sentence must put the simulator into link mode within 1000 ms; only then does
        // this side switch to 19200.
        ASSERT_TRUE(runSim([&] { return sim->inLinkMode(); }, 1000));
        line.a().open(0, 19200);
        ASSERT_TRUE(run(
            [&] {
                return pc->mux.link().linkState() == LinkUp && sim->link().linkState() == LinkUp;
            },
            10000));
    }
    bool runTransfers(int count, std::uint64_t limitMs, std::uint32_t idleStepMs = 10) {
        // Done only when both sides count at least `count` finished transfers, so a transfer the
        // PC has finished but the simulator has not yet counted keeps the run going.
        return run(
            [&] { return int(pc->completions.size()) >= count && sim->transfersDone() >= count; },
            limitMs, idleStepMs);
    }

    // clock is declared before line because line is built with it, and members are constructed in
    // declaration order.
    platform::ManualClock clock;
    MemoryLine line{clock};
    ScratchDir dir;
    std::ostringstream pcOut;
    std::unique_ptr<memline::PcHost> pc;
    // Declared last, sim is destroyed first, before the PC host, the directory and the line.
    std::unique_ptr<LinkPeer> sim;
};

TEST_F(LinkPeerTest, TheGreetingIsAnsweredAtTheNmeaRateOnly) {
    struct {
        // Each case pairs the rate the simulator expects NMEA at with the rate this side opens at;
        // only matching rates get an answer.
        std::uint32_t simRate, pcRate;
        bool answered;
    } cases[] = {
        {4800, 4800, true}, {19200, 19200, true}, {4800, 19200, false}, {19200, 4800, false}};
    for (const auto& c : cases) {
        LinkPeer::Options o;
        o.nmeaRate = c.simRate;
        makeSim(o);
        line.a().open(0, c.pcRate);
        // Discards anything that arrived earlier, so the answer below belongs to this case alone.
        received();
        // A sentence of another kind ahead of the greeting must not stop the greeting being seen.
        sendText("$GPRMC,junk*00\r\n" + kGreeting);
        // The condition is never true, so the simulator runs the full 200 ms.
        runSim([] { return false; }, 200);
        const std::string answer = received();
        EXPECT_EQ(answer.find("Hello There") != std::string::npos, c.answered)
            << c.simRate << " " << c.pcRate << ": " << answer;
        if (c.answered) {
            EXPECT_EQ(answer, "$PRVO,Hello There*1B\r\n");
        }
        // Answering the greeting does not enter link mode.
        EXPECT_FALSE(sim->inLinkMode());
    }
}

TEST_F(LinkPeerTest, TheLinkComesUpWithTheVersionAndATextWhoeverStartsIt) {
    for (bool simStarts : {true, false}) {
        LinkPeer::Options o;
        o.nmeaRate = 4800;
        o.startsLink = simStarts;
        o.majorVersion = 2;
        o.minorVersion = 3;
        o.serialNumber = 77;
        o.german = true;
        o.diagnosticText = "hello from the instrument";
        makeSim(o);
        // With the PC host dropped, connect builds a new one for this round.
        pc.reset();
        connect(4800);
        ASSERT_TRUE(run([&] { return !pc->texts.empty(); }, 5000));
        const DiagVersionRecordT& v = pc->diag.instrumentVersion();
        EXPECT_TRUE(v.isValid());
        EXPECT_EQ(v.majorVersion, 2);
        EXPECT_EQ(v.minorVersion, 3);
        EXPECT_EQ(v.instrumentSerial, 77);
        EXPECT_TRUE(v.isGerman());
        EXPECT_EQ(pc->texts, std::vector<std::string>{"hello from the instrument"});
        // After connect the link runs at 19200 whatever the NMEA rate.
        EXPECT_EQ(sim->lineRate(), 19200u);
    }
}

TEST_F(LinkPeerTest, AnUploadArrivesAsTheParserReadItAndIsSaved) {
    // Two files are offered; file 0 must turn out to be AREA.NDB, whose parsed image is the
    // reference below.
    testndb::writeNdb(dir / "AREA.NDB", 150, 6000);
    testndb::writeNdb(dir / "OTHER.NDB", 3, 0);
    LinkPeer::Options o;
    o.requestFile = 0;
    o.saveNdb = dir / "received.txt";
    o.saveImage = dir / "received.img";
    makeSim(o);
    line.setRate(19200);
    connect(19200);
    // At most 120000 ms of simulated time.
    ASSERT_TRUE(runTransfers(1, 120000));
    EXPECT_EQ(pc->completions[0].code, kFinComplete);
    EXPECT_EQ(sim->lastCompletion().code, kFinComplete);
    const std::vector<std::uint8_t> expected = testndb::parsedImage(dir / "AREA.NDB");
    // The upload is checked three ways: the simulator's database in memory, the raw image it
    // saved, and the NDB text it saved, parsed again.
    EXPECT_TRUE(sim->database().image() == expected);
    const std::string image = readFile(dir / "received.img");
    EXPECT_TRUE(std::vector<std::uint8_t>(image.begin(), image.end()) == expected);
    EXPECT_TRUE(testndb::parsedImage(dir / "received.txt") == expected);
    // The PC's log reports the file read.
    EXPECT_NE(pcOut.str().find("...NDB file read OK"), std::string::npos);
}

TEST_F(LinkPeerTest, ADownloadBecomesAnUpdateFileOfTheSamePoints) {
    testndb::writeNdb(dir / "inst.ndb", 37, 800);
    LinkPeer::Options o;
    o.sendNdb = dir / "inst.ndb";
    makeSim(o);
    connect(19200);
    ASSERT_TRUE(runTransfers(1, 60000));
    EXPECT_EQ(pc->completions[0].code, kFinComplete);
    // The PC names the first database it receives Update01.NDB.
    EXPECT_EQ(pc->funcs.outputFileName(), "Update01.NDB");
    const std::vector<std::uint8_t> sent = testndb::parsedImage(dir / "inst.ndb");
    const std::vector<std::uint8_t> got = testndb::parsedImage(dir / "Update01.NDB");
    // A 100-byte header plus 103 bytes a point: 100 + 37 × 103 = 3911 bytes.
    ASSERT_EQ(got.size(), 100u + 37 * 103);
    // Only the point records are compared; the 100 header bytes are left out.
    EXPECT_EQ(0, std::memcmp(got.data() + 100, sent.data() + 100, 37 * 103));
}

TEST_F(LinkPeerTest, SoftwareBefore204GetsAndSendsTheShortHeaderWithoutMapData) {
    testndb::writeNdb(dir / "AREA.NDB", 12, 1000);
    testndb::writeNdb(dir / "inst.ndb", 8, 500);
    LinkPeer::Options o;
    o.minorVersion = 3;
    o.requestFile = 0;
    o.sendNdb = dir / "inst.ndb";
    makeSim(o);
    connect(19200);
    // Two transfers: the upload of AREA.NDB and the download of inst.ndb.
    ASSERT_TRUE(runTransfers(2, 60000));
    EXPECT_EQ(pc->completions[0].code, kFinComplete);
    EXPECT_EQ(pc->completions[1].code, kFinComplete);
    // The upload arrived without its map data.
    const NAVdbHeader h = sim->database().header();
    EXPECT_EQ(h.pointCount, 12);
    // No map data arrives with the upload.
    EXPECT_EQ(h.mapDataLength, 0u);
    // 100 + 8 × 103 = 924 bytes, header and points only.
    EXPECT_EQ(testndb::parsedImage(dir / "Update01.NDB").size(), 100u + 8 * 103);
}

TEST_F(LinkPeerTest, AFileOutsideTheListEndsTheTransferWithCodeFour) {
    testndb::writeNdb(dir / "A.NDB", 3, 0);
    testndb::writeNdb(dir / "B.NDB", 3, 0);
    LinkPeer::Options o;
    // Only two files are offered, so index 5 is outside the list.
    o.requestFile = 5;
    makeSim(o);
    connect(19200);
    ASSERT_TRUE(runTransfers(1, 20000));
    // The PC and the simulator must record the same code and the same text.
    for (const DBxferFinInfoT& fin : {pc->completions[0], sim->lastCompletion()}) {
        EXPECT_EQ(fin.code, kFinFileError);
        EXPECT_EQ(fin.textView(), "File #5 was asked for, but only 2 NDB files were offered");
    }
    // Nothing was read, so the PC writes nothing to its log.
    EXPECT_EQ(pcOut.str(), "");
    EXPECT_FALSE(sim->database().hasDatabase());
}

TEST_F(LinkPeerTest, TheInstrumentAbortsWhatBreaksTheRulesAndTheNextTransferWorks) {
    testndb::writeNdb(dir / "AREA.NDB", 12, 0);
    LinkPeer::Options o;
    o.requestFile = 0;
    makeSim(o);
    makePc();
    // Ahead of the file list, a header the instrument did not ask for.
    const std::uint8_t stray[sizeof(DatabaseHeaderDataMsg)] = {kDbHeader};
    // Queued on channel 2 before the link is up; the write reports 1.
    ASSERT_EQ(pc->mux.channel(2).write(stray, sizeof stray), 1);
    connect(19200);
    ASSERT_TRUE(runTransfers(2, 30000));
    // The stray header aborts the first transfer, and the second one then brings the database
    // whole.
    EXPECT_EQ(pc->completions[0].code, kFinProtocolError);
    EXPECT_EQ(pc->completions[0].textView(), "Database section out of turn");
    EXPECT_EQ(pc->completions[1].code, kFinComplete);
    // The abort ends the transfer, not the link.
    EXPECT_EQ(sim->link().linkState(), LinkUp);
    EXPECT_TRUE(sim->database().image() == testndb::parsedImage(dir / "AREA.NDB"));
}

TEST_F(LinkPeerTest, UploadAndDownloadSurviveCorruptedBytesAndLostFrames) {
    testndb::writeNdb(dir / "AREA.NDB", 900, 60000);
    testndb::writeNdb(dir / "inst.ndb", 900, 60000);
    LinkPeer::Options o;
    o.requestFile = 0;
    o.sendNdb = dir / "inst.ndb";
    makeSim(o);
    connect(19200);
    // The faults start after connect, so the link comes up over a clean line.
    for (auto d : {memline::kAtoB, memline::kBtoA}) {
        line.faults(d).corruptRate = 0.01;
        line.faults(d).dropFrameRate = 0.05;
    }
    const std::vector<std::uint8_t> upload = testndb::parsedImage(dir / "AREA.NDB");
    const std::vector<std::uint8_t> download = testndb::parsedImage(dir / "inst.ndb");
    // Most frames of 500 bytes and more need hundreds of tries at this rate of errors,
    // one every 888 ms: simulated days, so the idle line moves on in larger steps.
    const bool done = runTransfers(2, 400ull * 3600 * 1000, 250);
    // On failure the message shows the simulator's events and the state and progress of both
    // sides, to show where the run stalled.
    ASSERT_TRUE(done) << sim->takeEvents() << " pc state " << int(pc->xfer.state()) << " progress "
                      << pc->xfer.progress() << " sim state " << int(sim->transfer().state())
                      << " progress " << sim->transfer().progress() << " ms " << clock.elapsedMs()
                      << " pc link " << int(pc->mux.link().linkState()) << " sim link "
                      << int(sim->link().linkState()) << " completions " << pc->completions.size();
    EXPECT_EQ(pc->completions[0].code, kFinComplete);
    EXPECT_EQ(pc->completions[1].code, kFinComplete);
    EXPECT_TRUE(sim->database().image() == upload);
    const std::vector<std::uint8_t> got = testndb::parsedImage(dir / "Update01.NDB");
    ASSERT_EQ(got.size(), 100u + 900 * 103);
    EXPECT_EQ(0, std::memcmp(got.data() + 100, download.data() + 100, 900 * 103));
    // The counters show that faults really happened: over 1000 corrupted bytes one way and over
    // 100 dropped frames the other.
    EXPECT_GT(line.counters(memline::kAtoB).corrupted, 1000u);
    EXPECT_GT(line.counters(memline::kBtoA).framesDropped, 100u);
    // Records the simulated time in the test report.
    RecordProperty("simulated_seconds", std::to_string(clock.elapsedMs() / 1000));
}

TEST_F(LinkPeerTest, FlightLogsGoBothWaysBesideAnUploadOverABadLineBeforeTheStop) {
    testndb::writeNdb(dir / "AREA.NDB", 100, 2000);
    LinkPeer::Options o;
    o.requestFile = 0;
    o.stopLink = true;
    // The simulator makes 1500 fixes of its own and saves them to fixes.txt; requestLog with
    // saveIgc has it ask for a log back and save it in back.igc.
    o.flightLog.generateType = 2;
    o.flightLog.generateFixes = 1500;
    o.flightLog.saveFixes = dir / "fixes.txt";
    o.flightLog.requestLog = true;
    o.flightLog.saveIgc = dir / "back.igc";
    o.flightLog.chunkSize = 200;
    makeSim(o);
    connect(19200);
    for (auto d : {memline::kAtoB, memline::kBtoA}) {
        line.faults(d).corruptRate = 0.001;
        line.faults(d).dropFrameRate = 0.05;
    }
    // The instrument stops the link only once its logs have gone and come back.
    ASSERT_TRUE(run([&] { return pc->mux.link().linkState() == LinkDown; }, 3600ull * 1000, 50))
        << sim->takeEvents();
    // Log transfers are not counted as completions; only the database upload is.
    ASSERT_EQ(pc->completions.size(), 1u);
    EXPECT_EQ(pc->completions[0].code, kFinComplete);
    EXPECT_TRUE(sim->database().image() == testndb::parsedImage(dir / "AREA.NDB"));
    ASSERT_EQ(pc->logTransfers.size(), 2u);
    EXPECT_TRUE(pc->logTransfers[0].succeeded) << pc->logTransfers[0].report;
    EXPECT_TRUE(pc->logTransfers[1].succeeded) << pc->logTransfers[1].report;
    EXPECT_EQ(sim->flightLog().transfersDone(), 2);

    const std::string igc = pc->logFuncs.lastFilePath();
    ASSERT_FALSE(igc.empty());
    const std::vector<std::string> fixes = bRecords(dir / "fixes.txt");
    EXPECT_EQ(fixes.size(), 1500u);
    // The PC's IGC file holds exactly the fixes the instrument made, in order.
    EXPECT_EQ(bRecords(igc), fixes);
    EXPECT_NO_THROW(validateIGCFile(igc));
    EXPECT_EQ(readFile(dir / "back.igc"), readFile(igc)) << "the PC sends back what it got";
    // Dropped frames show the faults were in force.
    EXPECT_GT(line.counters(memline::kBtoA).framesDropped, 5u);
}

TEST_F(LinkPeerTest, TheInstrumentStopsTheLinkWhenDoneAndAnswersTheGreetingAgain) {
    LinkPeer::Options o;
    o.stopLink = true;
    makeSim(o);
    connect(19200);
    // With stopLink set, the instrument stops the link itself once it is done.
    ASSERT_TRUE(run([&] { return pc->mux.link().linkState() == LinkDown; }, 10000));
    EXPECT_FALSE(sim->inLinkMode());
    EXPECT_FALSE(pc->texts.empty()) << "the text goes out before the stop";
    // Drains the line first, so only the answer to the greeting is compared.
    received();
    sendText(kGreeting);
    runSim([] { return false; }, 100);
    EXPECT_EQ(received(), "$PRVO,Hello There*1B\r\n");
}

TEST_F(LinkPeerTest, ThePcStoppingTheLinkOrFallingSilentEndsLinkMode) {
    // With default options the instrument has nothing to transfer.
    makeSim({});
    connect(19200);
    pc->mux.link().stopLink();
    // The simulator leaves link mode within a second of the PC's stop.
    ASSERT_TRUE(runSim([&] { return !sim->inLinkMode(); }, 1000));

    // The PC host already exists, so connect starts the same one again.
    connect(19200);
    ASSERT_TRUE(run([&] { return !pc->texts.empty() && sim->link().readyToSend(); }, 5000));
    const std::uint64_t start = clock.elapsedMs();
    // Only the simulator runs now, so no frames come from the PC and the silence timeout must end
    // link mode.
    ASSERT_TRUE(runSim([&] { return !sim->inLinkMode(); }, 30000));
    // At least kSilenceMs must pass first; the event names 20 s.
    EXPECT_GE(clock.elapsedMs() - start, LinkPeer::kSilenceMs);
    EXPECT_NE(sim->takeEvents().find("20 s without a frame from the PC"), std::string::npos);
}

TEST_F(LinkPeerTest, APcThatComesBackAfterTheLineFailedFindsTheTransferWhereItWas) {
    testndb::writeNdb(dir / "AREA.NDB", 200, 3000);
    LinkPeer::Options o;
    o.requestFile = 0;
    makeSim(o);
    line.setRate(19200);
    connect(19200);
    // Stops part way through the upload, once progress reaches 50.
    ASSERT_TRUE(run([&] { return pc->xfer.progress() >= 50; }, 60000));
    // As the link program does after 20 s of silence: stop, then the start sentence until
    // the instrument starts the link; the PC's own link stays down meanwhile.
    pc->mux.link().stopLink();
    ASSERT_TRUE(run([&] { return !sim->inLinkMode(); }, 1000));
    // Sent as raw text outside the PC host's link.
    sendText(kStartSentence);
    // The PC's link comes up again because the instrument starts it.
    ASSERT_TRUE(run([&] { return pc->mux.link().linkState() == LinkUp; }, 10000));
    ASSERT_TRUE(runTransfers(1, 120000));
    EXPECT_EQ(pc->completions[0].code, kFinComplete);
    EXPECT_TRUE(sim->database().image() == testndb::parsedImage(dir / "AREA.NDB"));
    // No "new session" event: the simulator went on with the same transfer.
    EXPECT_EQ(sim->takeEvents().find("new session"), std::string::npos);
}

// The PC starts the link afresh (after a silence, for an instrument that does not start
// it): both sides count their frames anew, so a transfer under way is made again from its
// start (the PC's half of it reset first), and what was finished is never made again.
TEST_F(LinkPeerTest, AfterThePcStartsTheLinkAgainOnlyUnfinishedTransfersAreMadeAgain) {
    // Both rounds take the same steps; only the point at which the PC starts again differs.
    for (const bool midDownload : {true, false}) {
        SCOPED_TRACE(midDownload ? "started again in the middle of the download"
                                 : "started again when all was done");
        // A fresh directory each round, so an Update01.NDB from one round cannot count in the
        // next.
        ScratchDir here;
        testndb::writeNdb(here / "AREA.NDB", 12, 0);
        testndb::writeNdb(here / "inst.ndb", 60, 0);
        LinkPeer::Options o;
        o.requestFile = 0;
        o.sendNdb = here / "inst.ndb";
        // Built directly rather than by makeSim and makePc, which use the fixture's directory.
        sim = std::make_unique<LinkPeer>(line.b(), clock, o);
        pc = std::make_unique<memline::PcHost>(clock, here.path(), pcOut);
        line.setRate(19200);
        connect(19200);
        if (midDownload)
            ASSERT_TRUE(run(
                [&] { return pc->completions.size() == 1 && pc->xfer.progress() >= 30; }, 60000));
        else
            ASSERT_TRUE(runTransfers(2, 60000));
        // The PC's half is reset before its link is stopped and started again.
        pc->mux.clearAll();
        pc->mux.link().stopLink();
        pc->mux.link().startLink(line.a());
        ASSERT_TRUE(runTransfers(2, 60000));
        // A further 30 s with no end condition, so a transfer made twice would show up.
        run([] { return false; }, 30000);
        EXPECT_EQ(pc->completions.size(), 2u);
        EXPECT_EQ(sim->transfersDone(), 2);
        for (const auto& c : pc->completions) EXPECT_EQ(c.code, kFinComplete);
        const std::vector<std::uint8_t> sent = testndb::parsedImage(here / "inst.ndb");
        const std::vector<std::uint8_t> got = testndb::parsedImage(here / "Update01.NDB");
        ASSERT_EQ(got.size(), 100u + 60 * 103);
        EXPECT_EQ(0, std::memcmp(got.data() + 100, sent.data() + 100, 60 * 103));
        // No second update file, so the finished download was not made again.
        EXPECT_FALSE(std::filesystem::exists(here / "Update02.NDB"));
        // No .part file is left from a download that was broken off.
        EXPECT_FALSE(std::filesystem::exists(here / "Update01.NDB.part"));
        const std::string events = sim->takeEvents();
        // Only an interrupted download leaves a "broken off" event.
        EXPECT_EQ(events.find("broken off") != std::string::npos, midDownload) << events;
        // Both sides go before `here` leaves scope at the end of the round.
        pc.reset();
        sim.reset();
    }
}

}  // namespace
