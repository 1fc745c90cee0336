// The flight log transfer: both sides of channel 1 at the message level, with the PC's
// IGC writing, the refusals, and peers that break the exchange.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dlxfer.h"
#include "dlxferpc.h"
#include "fakes.h"
#include "igcdigest.h"
#include "logFixtures.h"
#include "pclmulti.h"
#include "vali.h"

using namespace logtest;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A store that keeps what it is given.
class KeepingStore : public DLxferABT {
  public:
    // An empty refusalText accepts the header; any other text refuses the log, and that same text
    // is handed back as the refusal, so a test only sets refusalText to make the receiving side
    // turn a log down.
    bool CheckRoom(const loggerFile_header&, std::string& refusal) override {
        refusal = refusalText;
        return refusalText.empty();
    }
    // Counts each received log and writes it as IGC lines into memory, passing the transfer's
    // callback on to writeIGC. The returned report is the one the sending side shows, as
    // PCSendsItsLogWhenAsked checks with "kept".
    bool LogReceived(loggerFilePC& log, const std::function<void()>& callback,
                     std::string& report) override {
        ++received;
        LineSink sink;
        log.writeIGC(sink, callback);
        lines = sink.lines;
        report = "kept";
        return true;
    }
    std::string refusalText;
    int received = 0;
    std::vector<std::string> lines;
};

// One side of channel 1: its buffers, its log and its transfer.
struct Side {
    // xfer takes the channel and owned.log by the member order: both are declared above xfer, so
    // they are constructed before it. Moving xfer above them would hand it unconstructed objects.
    explicit Side(DLxferABT& store) : xfer(channel, owned.log, store) {}
    // 601 bytes hold the largest message the tests allow (600 bytes) plus the leading byte that
    // takeOut skips.
    std::array<std::uint8_t, 601> inStorage{}, outStorage{};
    PCLbuffer in{inStorage.data(), 601, 1}, out{outStorage.data(), 601, 1};
    PCLchannel channel{in, out};
    OwnedLog owned;
    DataLogTransfer xfer;

    // Copies the message past the buffer's first byte and clears out, so the next timeSlice starts
    // on an empty buffer and each taken message is exactly one.
    Bytes takeOut() {
        Bytes m(out.data() + 1, out.data() + out.size());
        out.clear();
        return m;
    }
    // Appends without any framing: giving two messages before a timeSlice leaves them run together
    // in one buffer, which MessagesRunTogetherAbort relies on.
    void give(const Bytes& m) { in.append(m.data(), m.size()); }
};

// Runs both sides, passing each message across as the multiplexer would, until both
// are FINISHED; every message is kept.
struct Exchange {
    // Every message in each direction, kept in order, so tests can check types and sizes
    // afterwards.
    std::vector<Bytes> toPC, toInstrument;
    // Each turn slices the instrument first, so a message it writes reaches the PC within the same
    // turn, and the PC's answer reaches the instrument before its next slice. FAIL() returns from
    // run only, not from the calling test.
    void run(Side& instrument, Side& pc, int turns = 100000) {
        for (int i = 0; i < turns; ++i) {
            const auto a = instrument.xfer.timeSlice();
            if (!instrument.out.isEmpty())
                toPC.push_back(instrument.takeOut()), pc.give(toPC.back());
            const auto b = pc.xfer.timeSlice();
            if (!pc.out.isEmpty())
                toInstrument.push_back(pc.takeOut()), instrument.give(toInstrument.back());
            // Both states are tested after both slices: one side that is FINISHED while the other
            // still ends its exchange keeps the loop going.
            if (a == DataLogTransfer::FINISHED && b == DataLogTransfer::FINISHED) return;
        }
        FAIL() << "no end after " << turns << " turns";
    }
};

// Builds a compass log of random fixes and two events. The serial number and start date give the
// tests' expected file name 37FQ0421.IGC. The ASSERTs return only from this helper, and the caller
// goes on.
void fillCompassLog(loggerFilePC& log, std::size_t fixes) {
    log.header().serialNumber = 42;
    log.header().startDate = 150723;
    setHeaderText(log.header().pilot, "Anna Smith");
    ASSERT_TRUE(log.setFixType(kCompassFix));
    for (const auto& f : randomFlight<loggerCompassEngineeringFix>(fixes, 11))
        ASSERT_TRUE(log.addFix(f));
    ASSERT_TRUE(log.addEvent(30050, 14, "pilot event"));
    ASSERT_TRUE(log.addEvent(30100, 16, "start"));
    // The digest is taken over the IGC text of the log before the security code is set, then
    // stored in the header as that code.
    IGC_MD5_digest digest;
    ASSERT_TRUE(log.writeIGC(digest));
    std::copy(digest.digest().begin(), digest.digest().end(), log.header().securityCode);
}

// Joins fix and event storage with a separator, so a byte shifted between the areas still shows:
// fixes "ab" with events "c" give "ab|c", fixes "a" with events "bc" give "a|bc".
std::string storage(const loggerFile& log) {
    return std::string(reinterpret_cast<const char*>(log.fixStorage()), log.fixesLength()) + "|" +
           std::string(reinterpret_cast<const char*>(log.eventStorage()), log.eventsLength());
}

TEST(DataLogTransfer, InstrumentOffersALogAndThePCWritesItsIGCFile) {
    ScratchFolder folder;
    KeepingStore instrumentStore;
    PC_DLxferFuncs pcStore;
    Side instrument(instrumentStore), pc(pcStore);
    fillCompassLog(instrument.owned.log, 3000);
    ASSERT_TRUE(instrument.xfer.offerLog());
    std::vector<unsigned> progress;
    Exchange ex;
    // This loop stops as soon as the PC is FINISHED and records each change of the PC's progress.
    // The instrument may still be finishing, so run completes it below.
    for (int i = 0; i < 100000 && pc.xfer.state() != DataLogTransfer::FINISHED; ++i) {
        instrument.xfer.timeSlice();
        if (!instrument.out.isEmpty())
            ex.toPC.push_back(instrument.takeOut()), pc.give(ex.toPC.back());
        pc.xfer.timeSlice();
        if (!pc.out.isEmpty()) instrument.give(pc.takeOut());
        // A value is kept only when it differs from the last, so is_sorted below shows that
        // progress never went back.
        if (progress.empty() || progress.back() != pc.xfer.progress())
            progress.push_back(pc.xfer.progress());
    }
    ex.run(instrument, pc);

    EXPECT_TRUE(pc.xfer.succeeded());
    EXPECT_TRUE(instrument.xfer.succeeded());
    // The PC's report reaches the instrument too, so both sides show the same text.
    const std::string report = "Flight Log is saved as file\n\n=37FQ0421.IGC=\n\non the PC.";
    EXPECT_STREQ(pc.xfer.reportText(), report.c_str());
    EXPECT_STREQ(instrument.xfer.reportText(), report.c_str());
    EXPECT_EQ(pcStore.lastFileName(), "37FQ0421.IGC");
    EXPECT_NO_THROW(validateIGCFile("37FQ0421.IGC"));
    // The received storage must match the sent one byte for byte, and the file loaded back must
    // match as well.
    EXPECT_EQ(storage(pc.owned.log), storage(instrument.owned.log));
    // The file loads back as the log that was sent.
    OwnedLog back;
    ASSERT_TRUE(back.log.load("37FQ0421.IGC", false));
    EXPECT_EQ(storage(back.log), storage(instrument.owned.log));

    // The messages: request, header, then chunks of at most 598 bytes.
    ASSERT_GE(ex.toPC.size(), 3u);
    EXPECT_EQ(ex.toPC[0], Bytes{DataLogTransfer::RECEIVE_REQUEST});
    // The header message is 123 bytes: a type byte and a section byte ahead of the header's bytes.
    EXPECT_EQ(ex.toPC[1].size(), 123u);
    // A full chunk is 600 bytes: the two leading bytes plus 598 bytes of storage.
    EXPECT_EQ(ex.toPC[2].size(), 600u);
    for (const Bytes& m : ex.toPC) EXPECT_LE(m.size(), 600u);
    EXPECT_EQ(progress.front(), 0u);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(pc.xfer.progress(), 100u);
    // reset brings a finished transfer back to IDLE and empties its report.
    pc.xfer.reset();
    EXPECT_EQ(pc.xfer.state(), DataLogTransfer::IDLE);
    EXPECT_STREQ(pc.xfer.reportText(), "");
}

// The instrument asks for the PC's log (one the PC loaded from a file).
TEST(DataLogTransfer, PCSendsItsLogWhenAsked) {
    KeepingStore instrumentStore, pcStore;
    Side instrument(instrumentStore), pc(pcStore);
    // Here the PC holds the log and the instrument asks for it, so the roles of sender and
    // receiver swap.
    fillCompassLog(pc.owned.log, 500);
    ASSERT_TRUE(instrument.xfer.requestLog());
    Exchange ex;
    ex.run(instrument, pc);
    EXPECT_EQ(instrumentStore.received, 1);
    EXPECT_TRUE(instrument.xfer.succeeded());
    EXPECT_TRUE(pc.xfer.succeeded());
    // "kept" is what the instrument's store returned on receiving, carried back to the PC.
    EXPECT_STREQ(pc.xfer.reportText(), "kept");
    EXPECT_EQ(storage(instrument.owned.log), storage(pc.owned.log));
    EXPECT_EQ(ex.toPC.front(), Bytes{DataLogTransfer::SEND_REQUEST});
}

// A log with no fixes and no events: the file is written as soon as the header arrives.
TEST(DataLogTransfer, EmptyLogIsWrittenAtTheHeader) {
    ScratchFolder folder;
    KeepingStore instrumentStore;
    PC_DLxferFuncs pcStore;
    Side instrument(instrumentStore), pc(pcStore);
    // Only the date and serial are set, so the file gets the same name as the filled logs.
    instrument.owned.log.header().startDate = 150723;
    instrument.owned.log.header().serialNumber = 42;
    ASSERT_TRUE(instrument.xfer.offerLog());
    Exchange ex;
    ex.run(instrument, pc);
    EXPECT_TRUE(pc.xfer.succeeded());
    EXPECT_TRUE(instrument.xfer.succeeded());
    EXPECT_TRUE(fs::exists("37FQ0421.IGC"));
    ASSERT_EQ(ex.toPC.size(), 3u);  // request, header, FIN
    EXPECT_EQ(ex.toPC[2][0], DataLogTransfer::FIN);
    // The PC acknowledges the request and the header, then answers the sender's FIN with its own.
    ASSERT_EQ(ex.toInstrument.size(), 3u);  // two acknowledgements and the FIN
    EXPECT_EQ(ex.toInstrument[1], Bytes{DataLogTransfer::ACK});
}

TEST(DataLogTransfer, FileNamesAreNeverReused) {
    ScratchFolder folder;
    KeepingStore instrumentStore;
    PC_DLxferFuncs pcStore;
    Side instrument(instrumentStore), pc(pcStore);
    instrument.owned.log.header().startDate = 150723;
    instrument.owned.log.header().serialNumber = 42;
    writeFile("37FQ0421.IGC", "someone else's");
    ASSERT_TRUE(instrument.xfer.offerLog());
    Exchange().run(instrument, pc);
    // The existing file is left alone and the number is raised by one.
    EXPECT_EQ(pcStore.lastFileName(), "37FQ0422.IGC");
    EXPECT_EQ(readFile("37FQ0421.IGC"), "someone else's");

    // With 1 and 2 already taken, this fills names 3 to 35, so every name from 37FQ0421 to
    // 37FQ042Z exists.
    for (int n = 3; n <= 35; ++n) writeFile(instrument.owned.log.igcFileName(n), "taken");
    instrument.xfer.reset();
    pc.xfer.reset();
    ASSERT_TRUE(instrument.xfer.offerLog());
    Exchange().run(instrument, pc);
    // The PC fails only after the whole log has arrived, since the name is chosen when the file is
    // written.
    EXPECT_FALSE(pc.xfer.succeeded());
    // The log went whole and was acknowledged: the sender learns the rest from the FIN.
    EXPECT_TRUE(instrument.xfer.succeeded());
    EXPECT_STREQ(instrument.xfer.reportText(),
                 "No free IGC file name on the PC: 37FQ0421.IGC to 37FQ042Z.IGC exist !");
    EXPECT_EQ(readFile("37FQ042Z.IGC"), "taken");
}

TEST(DataLogTransfer, NoRoomOnTheDiskIsRefused) {
    ScratchFolder folder;
    KeepingStore instrumentStore;
    // The disk-space function reports a disk too small for a log of 2000 fixes, so the PC refuses
    // at the header.
    PC_DLxferFuncs pcStore({}, [] { return platform::DiskSpace{40960, 4096, 10}; });
    Side instrument(instrumentStore), pc(pcStore);
    fillCompassLog(instrument.owned.log, 2000);
    ASSERT_TRUE(instrument.xfer.offerLog());
    Exchange ex;
    ex.run(instrument, pc);
    EXPECT_FALSE(pc.xfer.succeeded());
    EXPECT_FALSE(instrument.xfer.succeeded());
    EXPECT_STREQ(pc.xfer.reportText(), "Not enough disk space on current PC disk drive !");
    EXPECT_STREQ(instrument.xfer.reportText(), "Not enough disk space on current PC disk drive !");
    // After the refusal no storage follows, nothing is written to the folder, and the PC's log
    // stays empty.
    EXPECT_EQ(ex.toPC.size(), 3u);  // request, header, FIN: no storage was sent
    EXPECT_TRUE(fs::is_empty(folder.path()));
    EXPECT_EQ(pc.owned.log.fixesLength(), 0u);
}

// A header that claims more storage than the buffer holds is refused before any comes.
TEST(DataLogTransfer, LogLargerThanTheBufferIsRefused) {
    KeepingStore store;
    Side pc(store);
    pc.give(Bytes{DataLogTransfer::RECEIVE_REQUEST});
    pc.xfer.timeSlice();
    EXPECT_EQ(pc.takeOut(), Bytes{DataLogTransfer::ACK});
    OwnedLog claim;
    loggerFile_header h = claim.log.header();
    // 368000 + 641 = 368641 bytes, one more than the 368640-byte buffer, the smallest claim that
    // must be refused.
    h.fixesLength = 368000;
    h.eventsLength = 641;
    const auto* p = reinterpret_cast<const std::uint8_t*>(&h);
    // Section 0 marks the header.
    Bytes header{DataLogTransfer::DATA, 0};
    header.insert(header.end(), p, p + sizeof h);
    pc.give(header);
    // The refusal goes out as a FIN carrying the text; the receiver is FINISHING until the
    // sender's FIN returns.
    EXPECT_EQ(pc.xfer.timeSlice(), DataLogTransfer::FINISHING);
    const Bytes fin = pc.takeOut();
    ASSERT_FALSE(fin.empty());
    EXPECT_EQ(fin[0], DataLogTransfer::FIN);
    // The FIN's text ends with a terminating zero, which end() - 1 leaves out.
    EXPECT_EQ(std::string(fin.begin() + 1, fin.end() - 1),
              "Flight log of 368641 bytes does not fit the buffer of 368640 bytes !");
    EXPECT_EQ(pc.owned.log.fixesLength() + pc.owned.log.eventsLength(), 0u);
    EXPECT_EQ(store.received, 0);
}

// The PC in the middle of receiving a log: the fixes have come, the events are due.
struct ReceivingPC {
    // At most 598 bytes of fixes fit in one chunk, so request, header and fixes take three rounds.
    // Withholding the third acknowledgement keeps the instrument silent. The header has already
    // set the 28 bytes of events that section 2 must bring.
    ReceivingPC() : instrument(instrumentStore), pc(pcStore) {
        fillCompassLog(instrument.owned.log, 30);
        EXPECT_LE(instrument.owned.log.fixesLength(), 598u);
        instrument.xfer.offerLog();
        // Request, header and the fixes; the acknowledgement of the fixes stays on its way.
        for (int i = 0; i < 3; ++i) {
            instrument.xfer.timeSlice();
            pc.give(instrument.takeOut());
            pc.xfer.timeSlice();
            const Bytes ack = pc.takeOut();
            if (i < 2) instrument.give(ack);
        }
        EXPECT_TRUE(instrument.out.isEmpty());
        EXPECT_EQ(pc.xfer.state(), DataLogTransfer::RECEIVING);
        EXPECT_EQ(pc.owned.log.eventsLength(), 28u);
    }
    KeepingStore instrumentStore, pcStore;
    Side instrument, pc;
};

TEST(DataLogTransferBroken, AbortsTheTransferNeverTheProgram) {
    // A full 600-byte DATA message for section 2 carries 598 bytes where only 28 are missing.
    Bytes tooLarge(600, 0);
    tooLarge[0] = DataLogTransfer::DATA;
    tooLarge[1] = 2;
    const struct {
        const char* what;
        Bytes message;
        const char* report;
    } cases[] = {
        {"long ACK", {3, 0}, "Flight log transfer aborted: ACK message of 2 bytes"},
        {"unknown type", {9}, "Flight log transfer aborted: unknown message type 9"},
        {"request while busy",
         {1},
         "Flight log transfer aborted: RECEIVE_REQUEST during a transfer"},
        {"wrong section",
         {4, 1, 1},
         "Flight log transfer aborted: DATA for section 1 while section 2 was due"},
        {"header again",
         {4, 0, 1},
         "Flight log transfer aborted: DATA for section 0 while section 2 was due"},
        {"short DATA", {4, 1}, "Flight log transfer aborted: DATA message of 2 bytes out of turn"},
        {"chunk too large", tooLarge,
         "Flight log transfer aborted: DATA of 598 bytes where 28 were missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReceivingPC r;
        r.pc.give(c.message);
        // Every broken message ends the reception at once: the PC sends ABORT and drops the fixes
        // it already received.
        EXPECT_EQ(r.pc.xfer.timeSlice(), DataLogTransfer::FINISHED);
        EXPECT_STREQ(r.pc.xfer.reportText(), c.report);
        EXPECT_FALSE(r.pc.xfer.succeeded());
        EXPECT_EQ(r.pc.takeOut(), Bytes{DataLogTransfer::ABORT});
        EXPECT_EQ(r.pc.owned.log.fixesLength(), 0u);
        // The instrument gives up too, without answering the abort.
        r.instrument.give(Bytes{DataLogTransfer::ABORT});
        EXPECT_EQ(r.instrument.xfer.timeSlice(), DataLogTransfer::FINISHED);
        EXPECT_STREQ(r.instrument.xfer.reportText(),
                     "Flight log transfer aborted by the other side");
        EXPECT_TRUE(r.instrument.out.isEmpty());
        // The next transfer works.
        r.pc.xfer.reset();
        r.instrument.xfer.reset();
        ASSERT_TRUE(r.instrument.xfer.offerLog());
        Exchange().run(r.instrument, r.pc);
        EXPECT_TRUE(r.pc.xfer.succeeded());
        EXPECT_EQ(r.pcStore.received, 1);
    }
}

TEST(DataLogTransferBroken, MessagesRunTogetherAbort) {
    ReceivingPC r;
    // An ACK and a 600-byte message sit in the buffer together before one slice.
    r.pc.give(Bytes{3});
    r.pc.give(Bytes(600, 4));
    EXPECT_EQ(r.pc.xfer.timeSlice(), DataLogTransfer::FINISHED);
    EXPECT_STREQ(r.pc.xfer.reportText(),
                 "Flight log transfer aborted: more than one message arrived at once");
}

TEST(DataLogTransferBroken, FinFromTheSenderEndsTheReceptionWithItsText) {
    ReceivingPC r;
    const std::string text = "Cancelled on the VK40";
    Bytes fin{DataLogTransfer::FIN};
    fin.insert(fin.end(), text.begin(), text.end());
    fin.push_back(0);
    // The PC echoes the sender's FIN unchanged, drops the fixes, and takes the sender's text as
    // its report once it is FINISHED.
    r.pc.give(fin);
    EXPECT_EQ(r.pc.xfer.timeSlice(), DataLogTransfer::FINISHING);
    EXPECT_EQ(r.pc.owned.log.fixesLength(), 0u);
    EXPECT_EQ(r.pc.takeOut(), fin);
    EXPECT_EQ(r.pc.xfer.timeSlice(), DataLogTransfer::FINISHED);
    EXPECT_STREQ(r.pc.xfer.reportText(), "Cancelled on the VK40");
    EXPECT_FALSE(r.pc.xfer.succeeded());
}

TEST(DataLogTransferBroken, HeaderOfAnotherKindIsAborted) {
    KeepingStore store;
    Side pc(store);
    pc.give(Bytes{DataLogTransfer::RECEIVE_REQUEST});
    pc.xfer.timeSlice();
    pc.takeOut();
    Bytes header(123, 0);
    header[0] = DataLogTransfer::DATA;
    // Bytes 2 and 3 are read low byte first: 0x34 and 0x12 give 0x1234, the magic 4660 in the
    // report; byte 4 gives version 1.
    header[2] = 0x34, header[3] = 0x12, header[4] = 1;
    pc.give(header);
    EXPECT_EQ(pc.xfer.timeSlice(), DataLogTransfer::FINISHED);
    EXPECT_STREQ(pc.xfer.reportText(),
                 "Flight log transfer aborted: not a log header this side reads (magic 4660, "
                 "version 1, fix type 0)");
    EXPECT_EQ(pc.takeOut(), Bytes{DataLogTransfer::ABORT});
}

// Outside a transfer, stray messages change nothing; a request when the transfer has
// just finished is refused with ABORT.
TEST(DataLogTransfer, StrayMessagesOutsideATransfer) {
    KeepingStore store;
    Side pc(store);
    // A default header means the PC holds no log.
    pc.owned.log.header() = loggerFile_header{};  // as the PC starts: no log held
    // A fin among them (one sent again after the end) is not answered: two sides that
    // answered each other's fins would never stop.
    for (const Bytes& m :
         {Bytes{4, 1, 5, 5}, Bytes{3}, Bytes{2}, Bytes{9}, Bytes{DataLogTransfer::FIN, 0},
          Bytes{DataLogTransfer::FIN, 'o', 'k', 0}}) {
        pc.give(m);
        EXPECT_EQ(pc.xfer.timeSlice(), DataLogTransfer::IDLE);
        EXPECT_TRUE(pc.out.isEmpty());
    }
    // A PC without a log says so when asked for one.
    pc.give(Bytes{DataLogTransfer::SEND_REQUEST});
    // The request is acknowledged first, and the refusal follows in a FIN on the next slice.
    EXPECT_EQ(pc.xfer.timeSlice(), DataLogTransfer::FINISHING);
    EXPECT_EQ(pc.takeOut(), Bytes{DataLogTransfer::ACK});
    pc.xfer.timeSlice();
    const Bytes fin = pc.takeOut();
    EXPECT_EQ(std::string(fin.begin() + 1, fin.end() - 1), "No flight log to send !");
    pc.give(Bytes{DataLogTransfer::FIN, 0});
    EXPECT_EQ(pc.xfer.timeSlice(), DataLogTransfer::FINISHED);
    // A RECEIVE_REQUEST while FINISHED is answered with ABORT and leaves the earlier report
    // unchanged.
    pc.give(Bytes{DataLogTransfer::RECEIVE_REQUEST});
    EXPECT_EQ(pc.xfer.timeSlice(), DataLogTransfer::FINISHED);
    EXPECT_EQ(pc.takeOut(), Bytes{DataLogTransfer::ABORT});
    EXPECT_STREQ(pc.xfer.reportText(), "No flight log to send !");
}

// Event texts that are too long arrive cut, and the report says so.
TEST(DataLogTransfer, LongEventTextsAreCutAndReported) {
    ScratchFolder folder;
    KeepingStore instrumentStore;
    PC_DLxferFuncs pcStore;
    Side instrument(instrumentStore), pc(pcStore);
    loggerFilePC& log = instrument.owned.log;
    log.header().startDate = 150723;
    ASSERT_TRUE(log.addFix(basicFix()));
    // An event of 45 characters, stored by hand as addEvent would not.
    std::uint8_t* top = instrument.owned.buffer.get() + loggerFile::kLogBufferSize;
    const std::string text(45, 'L');
    std::memcpy(top - 51, text.data(), 45);
    top[-6] = 14;
    // 0xA845 is 43077 s, which is 11 h 57 min 57 s and appears as E115757 in the file.
    top[-5] = 0x45, top[-4] = 0xA8, top[-3] = top[-2] = 0;  // 43077 s
    top[-1] = 51;
    // One event taking 51 bytes, the record built above.
    ASSERT_TRUE(log.setEvents(1, 51));
    ASSERT_TRUE(instrument.xfer.offerLog());
    Exchange().run(instrument, pc);
    EXPECT_TRUE(pc.xfer.succeeded());
    EXPECT_STREQ(pc.xfer.reportText(),
                 "Flight Log is saved as file\n\n=37FQ0001.IGC=\n\non the PC.\n"
                 "1 event text was cut to 39 characters.");
    const std::string igc = readFile("37FQ0001.IGC");
    EXPECT_NE(igc.find("\r\nE115757PEV" + std::string(39, 'L') + "\r\n"), std::string::npos);
}

TEST(DataLogTransfer, CallbackRunsWhileTheFileIsWritten) {
    ScratchFolder folder;
    KeepingStore instrumentStore;
    PC_DLxferFuncs pcStore;
    Side instrument(instrumentStore);
    // This side needs its own buffers and channel because the PC's transfer is built with a
    // callback, which Side does not pass.
    std::array<std::uint8_t, 601> inS{}, outS{};
    PCLbuffer in{inS.data(), 601, 1}, out{outS.data(), 601, 1};
    PCLchannel channel{in, out};
    OwnedLog pcLog;
    int calls = 0;
    DataLogTransfer pc(channel, pcLog.log, pcStore, [&] { ++calls; });
    fillCompassLog(instrument.owned.log, 1000);
    ASSERT_TRUE(instrument.xfer.offerLog());
    // The loop stops when the PC reaches FINISHING, by which point the file has been written.
    for (int i = 0; i < 10000 && pc.state() != DataLogTransfer::FINISHING; ++i) {
        instrument.xfer.timeSlice();
        if (!instrument.out.isEmpty()) {
            const Bytes m = instrument.takeOut();
            in.append(m.data(), m.size());
        }
        pc.timeSlice();
        if (!out.isEmpty()) {
            instrument.give(Bytes(out.data() + 1, out.data() + out.size()));
            out.clear();
        }
    }
    // 1002 / 201 truncates to 4, so the callback must run exactly four times while the 1000 fixes
    // and 2 events are written.
    EXPECT_EQ(calls, 1002 / 201);
}

// Over the link, both ways, on a line that drops and corrupts bytes (manual clock): the
// log arrives byte for byte and the file is written while the link is kept alive. One bad
// byte loses a whole frame, so the worse the line, the smaller the chunks must be for a
// frame to get through in a few tries.
void transferOverNoisyLine(std::uint32_t dropPer10000, std::uint32_t corruptPer10000,
                           std::size_t chunk, std::size_t fixes) {
    ScratchFolder folder;
    platform::ManualClock clock;
    linktest::MemoryPort instrumentPort, pcPort;
    linktest::MemoryPort::connect(instrumentPort, pcPort);
    std::uint32_t seed = 4711;
    // Both ports share one seed through the reference, so the noise follows the order in which
    // bytes are sent and repeats on every run. For r from 0 to 9999, r below the drop rate drops
    // the byte, and the next corruptPer10000 values flip bit r % 8; with 3 and 7, ten bytes in
    // 10000 are hit.
    auto noise = [&](std::uint8_t& byte) {
        seed = seed * 1103515245u + 12345u;
        const std::uint32_t r = (seed >> 8) % 10000;
        if (r < dropPer10000) return false;
        if (r < dropPer10000 + corruptPer10000) byte ^= static_cast<std::uint8_t>(1u << (r % 8));
        return true;
    };
    instrumentPort.fault = noise;
    pcPort.fault = noise;
    PCLmultiplexer instrumentMux(clock), pcMux(clock);
    instrumentMux.link().startLink(instrumentPort);
    pcMux.link().startLink(pcPort);
    KeepingStore instrumentStore;
    PC_DLxferFuncs pcStore;
    OwnedLog instrumentLog, pcLog;
    DataLogTransfer instrument(instrumentMux.channel(1), instrumentLog.log, instrumentStore);
    // While the PC writes the file, its callback keeps serving the multiplexer so the link does
    // not fall silent.
    DataLogTransfer pc(pcMux.channel(1), pcLog.log, pcStore, [&] { pcMux.timeSlice(); });
    instrument.setChunkSize(chunk);
    pc.setChunkSize(chunk);
    fillCompassLog(instrumentLog.log, fixes);

    // Each step moves the clock 2 ms and serves both multiplexers before their transfers.
    auto step = [&] {
        clock.advance(2);
        instrumentMux.timeSlice();
        const auto a = instrument.timeSlice();
        pcMux.timeSlice();
        const auto b = pc.timeSlice();
        return a == DataLogTransfer::FINISHED && b == DataLogTransfer::FINISHED;
    };
    auto run = [&] {
        for (int i = 0; i < 2000000; ++i)
            if (step()) return true;
        ADD_FAILURE() << "states " << int(instrument.state()) << " " << int(pc.state())
                      << " progress " << instrument.progress() << " " << pc.progress();
        return false;
    };
    // The transfer is offered only once both links report LinkUp, giving up after 10000 steps.
    for (int i = 0; i < 10000 && (instrumentMux.link().linkState() != LinkUp ||
                                  pcMux.link().linkState() != LinkUp);
         ++i)
        step();
    ASSERT_TRUE(instrument.offerLog());
    ASSERT_TRUE(run());
    EXPECT_TRUE(pc.succeeded());
    EXPECT_TRUE(instrument.succeeded());
    EXPECT_EQ(storage(pcLog.log), storage(instrumentLog.log));
    EXPECT_NO_THROW(validateIGCFile("37FQ0421.IGC"));

    // And back: the instrument asks for the log the PC now holds.
    instrument.reset();
    pc.reset();
    // The instrument's log is emptied, so a match below can only come from what the PC sent back.
    instrumentLog.log.reset();
    ASSERT_TRUE(instrument.requestLog());
    ASSERT_TRUE(run());
    EXPECT_TRUE(instrument.succeeded());
    EXPECT_EQ(instrumentStore.received, 1);
    EXPECT_EQ(storage(instrumentLog.log), storage(pcLog.log));
    const auto& s1 = pcMux.link().statistics();
    const auto& s2 = instrumentMux.link().statistics();
    // These checks show that the noise really broke frames and forced retransmissions, so the
    // transfer succeeded on a faulty line.
    EXPECT_GT(s1.badFrames + s2.badFrames, 0u);
    EXPECT_GT(s1.retransmissions + s2.retransmissions, 0u);
}

TEST(DataLogTransferOverTheLink, FullChunksOnALineLosingOneByteInThousand) {
    // 3 drops and 7 flips in 10000 bytes, with chunks of full size.
    transferOverNoisyLine(3, 7, DataLogTransfer::kChunkSize, 3000);
}

TEST(DataLogTransferOverTheLink, SmallChunksOnALineCorruptingOneByteInHundred) {
    // 100 flips in 10000 bytes need chunks of 48 bytes for a frame to get through within a few
    // tries.
    transferOverNoisyLine(0, 100, 48, 400);
}

}  // namespace
