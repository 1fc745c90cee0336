/*
 * Checks the database transfer by driving one side through its channel 2 buffers: a test delivers
 * the peer's messages into the input, runs time slices, and takes what the side sends from the
 * output. Helpers build raw message images (request, header, points, map, fin), and `describe`
 * reduces each message to a short string so whole sequences can be compared. A `Side` bundles the
 * channel, a recording store, a log stream and the transfer; `pump` joins two sides as the link
 * would. The tests cover byte layouts, uploads and downloads, rule breaks that abort with fins,
 * which fin decides the result, and when a received database is kept or deleted.
 */
#include "dbxfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "dbxferTestSupport.h"

namespace {

using dbtest::Bytes;
using dbtest::Channel2;
using dbtest::Database;
using dbtest::RecordingStore;

// A zero-filled message of any length with only the type byte set; the rule cases use it for
// messages one byte too short or too long.
Bytes message(std::uint8_t type, std::size_t length) {
    Bytes m(length, 0);
    m[0] = type;
    return m;
}

// The whole struct image is sent, so the length is always sizeof(DatabaseFinMsg); the code sits at
// byte 1 and the text from byte 2, as ByteImages shows.
Bytes finMessage(std::uint8_t code, const std::string& text = "") {
    DatabaseFinMsg m{};
    m.type = kDbFin;
    m.fin.set(code, text);
    const auto* p = reinterpret_cast<const std::uint8_t*>(&m);
    return Bytes(p, p + sizeof m);
}

// The header follows the type byte; with the 100-byte header this gives the 101-byte message the
// upload expects.
Bytes headerMessage(const NAVdbHeader& h) {
    Bytes m = message(kDbHeader, sizeof(DatabaseHeaderDataMsg));
    std::memcpy(&m[1], &h, sizeof h);
    return m;
}

// The count at byte 1 is written as given and need not match the points copied, so
// `pointsMessage({}, 6)` announces six points with zero data; points start at byte 2, 103 bytes
// each, 2 + 5 * 103 = 517.
Bytes pointsMessage(const std::vector<NAVdbPoint>& points, int count) {
    Bytes m = message(kDbPoints, sizeof(DatabasePointDataMsg));
    m[1] = static_cast<std::uint8_t>(count);
    // Capped at five so that more points than fit never write past the message.
    for (std::size_t i = 0; i < points.size() && i < 5; ++i)
        std::memcpy(&m[2 + i * sizeof(NAVdbPoint)], &points[i], sizeof(NAVdbPoint));
    return m;
}

// The count goes little-endian into bytes 1 and 2; the data area stays zero, since only the count
// matters to the rule cases.
Bytes mapMessage(std::uint16_t count) {
    Bytes m = message(kDbMapData, sizeof(DatabaseMapDataMsg));
    m[1] = static_cast<std::uint8_t>(count & 0xFF);
    m[2] = static_cast<std::uint8_t>(count >> 8);
    return m;
}

// The request names file index 0 in its two bytes after the type; the acknowledgement and the
// start-receive are a type byte alone.
const Bytes kAck{kDbAck};
const Bytes kRequestFirstFile{kDbPleaseSend, 0, 0};
const Bytes kStartReceive{kDbPleaseStartReceive};

// One side of the line with its channel, store and transfer.
struct Side {
    // Members are built in declaration order, so the channel, store and stream exist before `xfer`
    // takes them.
    explicit Side(const Database& db) : store(db), xfer(ch.channel, store, out) {}
    Channel2 ch;
    RecordingStore store;
    std::ostringstream out;
    DBxfer xfer;

    // A slice, and the message it sent (empty when none).
    Bytes slice() {
        // The output holds what this one slice put there, and `take` empties it, so each call sees
        // at most the message of its own slice.
        xfer.timeSlice();
        return ch.take();
    }
    // The next message the side sends within a few slices.
    Bytes next() {
        Bytes m;
        // Up to four slices, for steps where the side needs a slice or more before it answers.
        for (int i = 0; i < 4 && m.empty(); ++i) m = slice();
        return m;
    }
};

// What a message is, for comparing sequences: type, and the count of a section.
std::string describe(const Bytes& m) {
    // No message gives an empty string, which matches no type, so a loop waiting for a given
    // message keeps going.
    if (m.empty()) return "";
    switch (m[0]) {
        case kDbPoints:
            return "points " + std::to_string(m[1]);
        case kDbMapData:
            // Little-endian, as written by `mapMessage`: bytes 0x95, 0x01 give 405.
            return "map " + std::to_string(m[1] | (m[2] << 8));
        case kDbFin:
            return "fin " + std::to_string(m[1]);
        default:
            // The length tells apart types sharing no count field, e.g. the 101-byte header "type
            // 8 of 101" and the 97-byte V1 header "type 3 of 97".
            return "type " + std::to_string(m[0]) + " of " + std::to_string(m.size());
    }
}

// Plays the instrument against a sending PC: acknowledges every section, answers the fin
// with a fin of code 0. Returns the messages the PC sent after the request, and the
// progress seen after each slice.
std::vector<std::string> runUpload(Side& pc, std::vector<int>* progress = nullptr) {
    std::vector<std::string> seen;
    pc.ch.deliver(kRequestFirstFile);
    // Bounded so a transfer that never finishes ends the loop; the caller then checks the state
    // itself.
    for (int i = 0; i < 1000 && pc.xfer.state() != DBxfer::kDone; ++i) {
        const Bytes m = pc.slice();
        // Progress is taken after every slice, even one that sent nothing, so the sorted check
        // covers every step.
        if (progress) progress->push_back(pc.xfer.progress());
        if (m.empty()) continue;
        seen.push_back(describe(m));
        // Acknowledgements from the PC, such as the one for the request, are not answered;
        // everything else gets an acknowledgement and the fin gets a fin of code 0.
        if (m[0] == kDbFin)
            pc.ch.deliver(finMessage(0));
        else if (m[0] != kDbAck)
            pc.ch.deliver(kAck);
    }
    return seen;
}

TEST(DBxferMessages, ByteImages) {
    DatabasePleaseSendDBmsg request;
    request.type = kDbPleaseSend;
    request.fileIndex = 0x0102;
    // The struct must be packed and little-endian: type 1, then index 0x0102 as bytes 0x02, 0x01.
    EXPECT_EQ(0, std::memcmp(&request, "\x01\x02\x01", 3));

    DatabaseFinMsg fin{};
    fin.type = kDbFin;
    // 200 characters of text are given so the cut can be seen.
    fin.fin.set(kFinFileError, std::string(200, 'x'));
    const auto* f = reinterpret_cast<const std::uint8_t*>(&fin);
    EXPECT_EQ(f[0], 7);
    EXPECT_EQ(f[1], 4);
    // Byte 2 + 127 is the 128th character of the text, still an 'x'.
    EXPECT_EQ(f[2 + 127], 'x');
    EXPECT_EQ(f[2 + 128], 0) << "the text is cut to 128 characters and terminated";

    DatabaseMapDataMsg map{};
    map.count = 405;
    // 405 is 0x0195, so the low byte 0x95 comes first.
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(&map)[1], 0x95);
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(&map)[2], 0x01);
}

TEST(DBxferMessages, ListNamesFromTheLineStayInTheirEntries) {
    NAVfileList list;
    list.clear();
    // Entry 0 is filled to its end; the expected eleven characters show the read stops at the
    // entry's size.
    std::memset(list.names[0], 'A', sizeof list.names[0]);  // no terminator
    std::memcpy(list.names[1], "ALPS", 5);
    list.m_cnt = 2;
    EXPECT_EQ(list.name(0), std::string(11, 'A'));
    EXPECT_EQ(list.name(1), "ALPS");
    // Index 2 equals the count, so it reads as empty.
    EXPECT_EQ(list.name(2), "");
    // A count far past the array; `name(40)` must still return empty rather than read beyond the
    // entries.
    list.m_cnt = 999;
    EXPECT_EQ(list.name(40), "") << "a count beyond the entries reads nothing outside them";
}

struct UploadCase {
    const char* name;
    int points;
    std::size_t mapBytes;
    bool headerV1;
    std::vector<std::string> expected;
};

// Each case names its database shape and the described messages the PC must send after the
// request.
class DBxferUpload : public ::testing::TestWithParam<UploadCase> {};

TEST_P(DBxferUpload, SectionsGoInTurnAndProgressEndsAt100) {
    const UploadCase& c = GetParam();
    Side pc(Database(c.points, c.mapBytes));
    pc.xfer.setUseHeaderV1(c.headerV1);
    std::vector<int> progress;
    std::vector<std::string> seen = runUpload(pc, &progress);
    ASSERT_EQ(pc.xfer.state(), DBxfer::kDone);
    EXPECT_EQ(seen, c.expected);
    EXPECT_EQ(pc.xfer.finInfo().code, kFinComplete);
    EXPECT_EQ(pc.xfer.finInfo().textView(), "");
    // Progress never goes back between slices and reaches exactly 100 at the end.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 100);
}

// The first message is always the acknowledgement of the request and the last the PC's completion
// fin (code 2). Twelve points go as 5, 5, 2; 1000 map bytes go as 595 then 405; the V1 header
// sends no map even with map data; no points still sends one points message of count 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, DBxferUpload,
    ::testing::Values(
        UploadCase{"TwelvePoints",
                   12,
                   0,
                   false,
                   {"type 6 of 1", "type 8 of 101", "points 5", "points 5", "points 2", "fin 2"}},
        UploadCase{"WithMapData",
                   12,
                   1000,
                   false,
                   {"type 6 of 1", "type 8 of 101", "points 5", "points 5", "points 2", "map 595",
                    "map 405", "fin 2"}},
        UploadCase{"HeaderV1WithoutMap",
                   12,
                   1000,
                   true,
                   {"type 6 of 1", "type 3 of 97", "points 5", "points 5", "points 2", "fin 2"}},
        UploadCase{"NoPoints", 0, 0, false, {"type 6 of 1", "type 8 of 101", "points 0", "fin 2"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DBxferUpload, TheHeaderAndPointsGoAsTheStoreHasThem) {
    Side pc(Database(7, 0));
    pc.ch.deliver(kRequestFirstFile);
    // One message per slice: the acknowledgement first, the header only on the next slice.
    EXPECT_EQ(pc.slice(), kAck);
    const Bytes header = pc.slice();
    ASSERT_EQ(header.size(), 101u);
    // The header leaves byte for byte as the store holds it.
    EXPECT_EQ(0, std::memcmp(&header[1], &pc.store.db.header, 100));
    pc.ch.deliver(kAck);
    const Bytes points = pc.slice();
    // 517 bytes even for 7 points: the first message carries 5 of them, 2 + 5 * 103.
    ASSERT_EQ(points.size(), 517u);
    EXPECT_EQ(0, std::memcmp(&points[2], pc.store.db.points.data(), 5 * 103));
    // Points are read through `GetPoint`, which the store does not record, so only the header
    // lookup appears.
    EXPECT_EQ(pc.store.calls, std::vector<std::string>{"GetHeader 0"});
}

TEST(DBxferDownload, ThreePointsAreStoredInOrderAndAFinOfCodeZeroKeepsOurs) {
    const Database instrument(3, 0);
    Side pc(Database(0, 0));
    pc.ch.deliver(kStartReceive);
    EXPECT_EQ(pc.slice(), kAck);
    EXPECT_EQ(pc.xfer.state(), DBxfer::kReceiving);
    pc.ch.deliver(headerMessage(instrument.header));
    EXPECT_EQ(pc.slice(), kAck);
    pc.ch.deliver(pointsMessage(instrument.points, 3));
    EXPECT_EQ(pc.slice(), kAck);
    // With three points announced and no map, the last points complete the database, and the
    // receiver sends its own completion right after the acknowledgement.
    EXPECT_EQ(describe(pc.slice()), "fin 2");
    // A fin of code 0 counts as completion; its text is not taken over, so ours stays empty.
    pc.ch.deliver(finMessage(0, "ignored"));
    pc.slice();
    EXPECT_EQ(pc.xfer.state(), DBxfer::kDone);
    EXPECT_EQ(pc.xfer.finInfo().code, kFinComplete);
    EXPECT_EQ(pc.xfer.finInfo().textView(), "");
    EXPECT_EQ(pc.store.calls,
              (std::vector<std::string>{"SetHeader", "SetPoints 3", "Finish keep"}));
    EXPECT_TRUE(dbtest::samePoints(pc.store.received.points, instrument.points));
    EXPECT_EQ(pc.xfer.progress(), 100);
}

// Carries each side's waiting message to the other, as the link would.
void pump(Side& a, Side& b, int slices) {
    // Alternates one slice on each side and hands over the output at once, so each side has at
    // most one message in flight.
    for (int i = 0; i < slices; ++i) {
        const Bytes fromA = a.slice();
        if (!fromA.empty()) b.ch.deliver(fromA);
        const Bytes fromB = b.slice();
        if (!fromB.empty()) a.ch.deliver(fromB);
        // Stops as soon as both are done, so leftover slices don't run on finished transfers.
        if (a.xfer.state() == DBxfer::kDone && b.xfer.state() == DBxfer::kDone) return;
    }
}

TEST(DBxferBothSides, TheSameMachineUploadsAndDownloads) {
    Side pc(Database(23, 1300));
    Side instrument(Database(9, 700));
    // The PC's list goes to the instrument by hand, before any file is requested.
    ASSERT_TRUE(pc.xfer.sendFileList(NAVfileList{}));
    instrument.ch.deliver(pc.ch.take());
    instrument.xfer.timeSlice();
    ASSERT_TRUE(instrument.xfer.hasPeerList());

    ASSERT_TRUE(instrument.xfer.requestFile(0));
    // A second request while the first is under way is refused.
    EXPECT_FALSE(instrument.xfer.requestFile(0)) << "only one transfer at a time";
    pump(instrument, pc, 500);
    ASSERT_EQ(pc.xfer.state(), DBxfer::kDone);
    ASSERT_EQ(instrument.xfer.state(), DBxfer::kDone);
    EXPECT_EQ(instrument.xfer.finInfo().code, kFinComplete);
    EXPECT_TRUE(dbtest::samePoints(instrument.store.received.points, pc.store.db.points));
    EXPECT_EQ(instrument.store.received.map, pc.store.db.map);
    // Both reset before the transfer in the other direction, which starts from idle.
    pc.xfer.reset();
    instrument.xfer.reset();

    // Now the instrument sends and the PC receives, the opposite way to the request above.
    ASSERT_TRUE(instrument.xfer.offerDatabase());
    pump(instrument, pc, 500);
    ASSERT_EQ(pc.xfer.state(), DBxfer::kDone);
    EXPECT_EQ(pc.xfer.finInfo().code, kFinComplete);
    EXPECT_TRUE(dbtest::samePoints(pc.store.received.points, instrument.store.db.points));
    EXPECT_EQ(pc.store.received.map, instrument.store.db.map);
    EXPECT_EQ(pc.store.calls.back(), "Finish keep");
}

// Brings the PC's transfer to the point where the peer breaks a rule.
using Setup = std::function<void(Side&)>;

// Start-receive, then a header announcing the given counts; each slice's acknowledgement is taken
// and dropped.
void startReceiving(Side& pc, int points, std::uint32_t mapBytes) {
    pc.ch.deliver(kStartReceive);
    pc.slice();
    // A made-up header with its counts replaced, so point and map totals can be set freely.
    NAVdbHeader h = Database(0, 0).header;
    h.pointCount = static_cast<std::uint16_t>(points);
    h.mapDataLength = mapBytes;
    pc.ch.deliver(headerMessage(h));
    pc.slice();
}

// `storeAbandoned` is true where the store already took a header, so aborting must finish it with
// delete once.
struct RuleCase {
    const char* name;
    Setup setup;
    Bytes bad;
    bool storeAbandoned;
};

class DBxferRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(DBxferRules, BreakingThemAbortsWithBothFinsAndTheNextTransferWorks) {
    const RuleCase& c = GetParam();
    Side pc(Database(4, 0));
    c.setup(pc);
    pc.ch.deliver(c.bad);
    Bytes m;
    // Up to four slices for the protocol-error fin (code 3), which may come after an
    // acknowledgement still due.
    for (int i = 0; i < 4 && describe(m) != "fin 3"; ++i) m = pc.slice();
    ASSERT_EQ(describe(m), "fin 3");
    EXPECT_FALSE(pc.xfer.finInfo().textView().empty());
    EXPECT_EQ(std::count(pc.store.calls.begin(), pc.store.calls.end(), "Finish delete"),
              c.storeAbandoned ? 1 : 0);
    // The peer's fin of code 3 ends the exchange; its own code then stands as the result.
    pc.ch.deliver(finMessage(kFinProtocolError, "peer"));
    pc.slice();
    ASSERT_EQ(pc.xfer.state(), DBxfer::kDone);
    EXPECT_EQ(pc.xfer.finInfo().code, kFinProtocolError);
    pc.xfer.reset();

    // Drops anything left in the output so the upload below starts on an empty channel.
    pc.ch.take();
    // A whole upload afterwards shows the reset left nothing of the aborted transfer behind.
    const std::vector<std::string> seen = runUpload(pc);
    EXPECT_EQ(seen.back(), "fin 2");
    EXPECT_EQ(pc.xfer.state(), DBxfer::kDone);
}

const Setup kIdle = [](Side&) {};
const Setup kSending = [](Side& pc) {
    pc.ch.deliver(kRequestFirstFile);
    // After this slice the request is acknowledged and the PC is sending, waiting for the header's
    // acknowledgement.
    pc.slice();
};
const Setup kReceivingHeader = [](Side& pc) {
    pc.ch.deliver(kStartReceive);
    // The transfer is now waiting for a header.
    pc.slice();
};
const Setup kReceivingThreePoints = [](Side& pc) { startReceiving(pc, 3, 0); };
const Setup kReceivingTenMapBytes = [](Side& pc) {
    startReceiving(pc, 0, 10);
    // A points message of count 0 completes the points section, so only the ten map bytes are
    // still due.
    pc.ch.deliver(pointsMessage({}, 0));
    pc.slice();
};
// The acknowledgement of the first points has not left when the next points come.
const Setup kOwnAckNotGone = [](Side& pc) {
    startReceiving(pc, 3, 0);
    pc.ch.deliver(pointsMessage(Database(1, 0).points, 1));
    // A bare time slice with no take, so the acknowledgement of the first points stays in the
    // output.
    pc.xfer.timeSlice();
};

// Lengths one off the right size: header 100 for 101, V1 header 98 for 97, points 516 for 517,
// file list 482 for 483, acknowledgement 2 for 1. Counts beyond what is announced or what a
// message carries, messages for the wrong state, and a second points message while our
// acknowledgement has not left all abort too.
INSTANTIATE_TEST_SUITE_P(
    Cases, DBxferRules,
    ::testing::Values(
        RuleCase{"HeaderWhileIdle", kIdle, message(kDbHeader, 101), false},
        RuleCase{"PointsWhileSending", kSending, message(kDbPoints, 517), false},
        RuleCase{"PointsBeforeTheHeader", kReceivingHeader, message(kDbPoints, 517), false},
        RuleCase{"MapBeforeThePoints", kReceivingThreePoints, mapMessage(1), true},
        RuleCase{"ShortHeader", kReceivingHeader, message(kDbHeader, 100), false},
        RuleCase{"LongV1Header", kReceivingHeader, message(kDbHeaderV1, 98), false},
        RuleCase{"ShortPoints", kReceivingThreePoints, message(kDbPoints, 516), true},
        RuleCase{"SixPointsInAMessage", kReceivingThreePoints, pointsMessage({}, 6), true},
        RuleCase{"MorePointsThanAnnounced", kReceivingThreePoints, pointsMessage({}, 4), true},
        RuleCase{"MoreMapThanAnnounced", kReceivingTenMapBytes, mapMessage(11), true},
        RuleCase{"MapCountBeyondTheMessage", kReceivingTenMapBytes, mapMessage(596), true},
        RuleCase{"ShortRequest", kIdle, Bytes{kDbPleaseSend, 0}, false},
        RuleCase{"RequestWhileSending", kSending, kRequestFirstFile, false},
        RuleCase{"StartReceiveWhileReceiving", kReceivingThreePoints, kStartReceive, true},
        RuleCase{"LongAck", kSending, Bytes{kDbAck, 0}, false},
        RuleCase{"ShortFileList", kIdle, message(kDbFileList, 482), false},
        RuleCase{"NextPointsBeforeOurAckLeft", kOwnAckNotGone,
                 pointsMessage(Database(1, 0).points, 1), true}),
    [](const auto& info) { return std::string(info.param.name); });

// After the link came back the PC offers its list again; the frame of the first offer may
// still be unconfirmed, so the new one waits in the output when the instrument, which had
// the first list, asks for a file. The acknowledgement goes behind the list, and the
// transfer runs.
TEST(DBxferRules, AnAcknowledgementWaitsBehindAFileListStillInTheOutput) {
    Side pc(Database(7, 0));
    ASSERT_TRUE(pc.xfer.sendFileList(NAVfileList{}));
    pc.ch.deliver(kRequestFirstFile);
    // The request comes while the list still waits in the output.
    pc.xfer.timeSlice();
    EXPECT_EQ(pc.xfer.state(), DBxfer::kSending);
    // The acknowledgement is not put beside the list; the list leaves alone.
    EXPECT_EQ(describe(pc.ch.take()), "type 0 of 483") << "the list, alone";
    // Only once the list is taken does the acknowledgement go, one slice later.
    EXPECT_EQ(pc.slice(), kAck) << "then the acknowledgement";
    EXPECT_EQ(describe(pc.slice()), "type 8 of 101") << "then the header";
    pc.ch.deliver(kAck);
    std::vector<std::string> seen;
    // Bounded like `runUpload`: seven points need only a few exchanges.
    for (int i = 0; i < 20 && pc.xfer.state() != DBxfer::kDone; ++i) {
        const Bytes m = pc.slice();
        if (m.empty()) continue;
        seen.push_back(describe(m));
        pc.ch.deliver(m[0] == kDbFin ? finMessage(0) : kAck);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"points 5", "points 2", "fin 2"}));
    EXPECT_EQ(pc.xfer.finInfo().code, kFinComplete);
}

TEST(DBxferRules, UnknownTypesAndResetsGoBackToIdleAndDropWhatWasReceived) {
    // A reset and two types the transfer does not know each drop the half-received database.
    for (std::uint8_t type : {std::uint8_t{kDbReset}, std::uint8_t{10}, std::uint8_t{255}}) {
        Side pc(Database(0, 0));
        startReceiving(pc, 3, 0);
        pc.ch.deliver(Bytes{type, 1, 2});
        pc.slice();
        EXPECT_EQ(pc.xfer.state(), DBxfer::kIdle) << int(type);
        EXPECT_EQ(pc.store.calls.back(), "Finish delete") << int(type);
        // Only the unknown types are logged; a reset goes silently.
        EXPECT_EQ(pc.out.str(), type == kDbReset ? "" : "Unknown DBXFER msg recd\n");
    }
}

TEST(DBxferFins, APeersFinCannotTurnOurFailureIntoSuccess) {
    Side pc(Database(4, 0));
    // The lookup fails, so the PC answers the request, then ends with its own file error (code 4).
    pc.store.headerAvailable = false;
    pc.ch.deliver(kRequestFirstFile);
    EXPECT_EQ(pc.slice(), kAck);
    const Bytes fin = pc.next();
    ASSERT_EQ(describe(fin), "fin 4");
    // The fin's text starts at byte 2 and is terminated inside the message.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&fin[2])), "No such file");
    // A peer's completion after our failure must not replace our code or text.
    pc.ch.deliver(finMessage(kFinComplete, "all well"));
    pc.slice();
    ASSERT_EQ(pc.xfer.state(), DBxfer::kDone);
    EXPECT_EQ(pc.xfer.finInfo().code, kFinFileError);
    EXPECT_EQ(pc.xfer.finInfo().textView(), "No such file");
}

TEST(DBxferFins, APeerAbortingMidwayIsReportedAndOurFinDoesNotWaitForAnAck) {
    Side pc(Database(12, 0));
    pc.ch.deliver(kRequestFirstFile);
    pc.slice();
    // The header's acknowledgement never comes; the peer's fin arrives instead.
    pc.slice();  // the header, never acknowledged
    pc.ch.deliver(finMessage(9, "Instrument memory full"));
    // The PC answers with a fin of the peer's code and is done on the next slice, without waiting
    // for an acknowledgement of that fin.
    EXPECT_EQ(describe(pc.next()), "fin 9");
    pc.slice();
    EXPECT_EQ(pc.xfer.state(), DBxfer::kDone);
    EXPECT_EQ(pc.xfer.finInfo().textView(), "Instrument memory full");
}

TEST(DBxferFins, AFinOfTheWrongLengthEndsTheTransfer) {
    Side pc(Database(12, 0));
    pc.ch.deliver(kRequestFirstFile);
    pc.slice();
    // Two bytes, shorter than the fixed fin image, count as a protocol error (code 3).
    pc.ch.deliver(Bytes{kDbFin, 2});
    EXPECT_EQ(describe(pc.next()), "fin 3");
    pc.slice();
    EXPECT_EQ(pc.xfer.state(), DBxfer::kDone);
}

TEST(DBxferStore, RefusedHeaderFailedPointsAndAFileNotKeptEndWithCodeOne) {
    {
        Side pc(Database(0, 0));
        // The store refuses the header, so the receiver ends with a store failure (code 1)
        // carrying the store's text.
        pc.store.acceptHeader = false;
        pc.ch.deliver(kStartReceive);
        pc.slice();
        pc.ch.deliver(headerMessage(Database(3, 0).header));
        const Bytes fin = pc.next();
        ASSERT_EQ(describe(fin), "fin 1");
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&fin[2])), "Refused");
    }
    {
        Side pc(Database(0, 0));
        pc.store.acceptPoints = false;
        startReceiving(pc, 3, 0);
        pc.ch.deliver(pointsMessage({}, 3));
        const Bytes fin = pc.next();
        ASSERT_EQ(describe(fin), "fin 1");
        // The points failure has no text from the store; the transfer supplies its own.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&fin[2])), "SetPoints Failed");
        EXPECT_EQ(pc.store.calls.back(), "Finish delete");
    }
    {
        // Every point arrived, but the file could not be given its name.
        Side pc(Database(0, 0));
        // Every point arrives; only naming the file fails.
        pc.store.keepFails = true;
        startReceiving(pc, 3, 0);
        pc.ch.deliver(pointsMessage({}, 3));
        EXPECT_EQ(describe(pc.next()), "type 6 of 1") << "the points are acknowledged";
        // The file is named only on the sender's fin, after ours went: the PC's own
        // completion says what became of it.
        EXPECT_EQ(describe(pc.next()), "fin 2");
        pc.ch.deliver(finMessage(kFinComplete, ""));
        pc.slice();
        EXPECT_EQ(pc.xfer.state(), DBxfer::kDone);
        // Our failure outranks the sender's completion, and the store's text reaches the result.
        EXPECT_EQ(pc.xfer.finInfo().code, kFinStoreFailed);
        EXPECT_EQ(pc.xfer.finInfo().textView(), "Can't save Update01.NDB: No space left on device");
        EXPECT_EQ(pc.store.calls.back(), "Keep failed");
    }
}

// Every point stored is not yet a database: only the sender's fin without a failure
// keeps it. Whatever else ends the transfer (the sender's failure, a reset, the program
// ending with the fin not come) drops it.
TEST(DBxferStore, AReceivedDatabaseIsKeptOnlyOnTheSendersCompletion) {
    struct Case {
        const char* name;
        std::function<void(Side&)> end;
        const char* lastCall;
        std::uint8_t code;
    };
    // Code 0 in the resets means no fin was ever recorded.
    const Case cases[] = {
        {"the sender's completion", [](Side& pc) { pc.ch.deliver(finMessage(2, "")); },
         "Finish keep", kFinComplete},
        {"the sender's fin of code 0", [](Side& pc) { pc.ch.deliver(finMessage(0, "")); },
         "Finish keep", kFinComplete},
        {"the sender's failure", [](Side& pc) { pc.ch.deliver(finMessage(9, "Battery low")); },
         "Finish delete", 9},
        {"the sender's reset", [](Side& pc) { pc.ch.deliver(Bytes{kDbReset}); }, "Finish delete",
         0},
        {"the driver's reset, no fin come", [](Side& pc) { pc.xfer.reset(); }, "Finish delete", 0},
        {"a fin of the wrong length",
         [](Side& pc) {
             pc.ch.deliver(Bytes{kDbFin, 2});
         },
         "Finish delete", kFinProtocolError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Side pc(Database(0, 0));
        startReceiving(pc, 3, 0);
        pc.ch.deliver(pointsMessage({}, 3));
        EXPECT_EQ(describe(pc.next()), "type 6 of 1");
        EXPECT_EQ(describe(pc.next()), "fin 2");
        EXPECT_EQ(pc.store.calls.back(), "SetPoints 3") << "kept before the sender's fin";
        c.end(pc);
        // Three slices give each way of ending time to act.
        for (int i = 0; i < 3; ++i) pc.slice();
        EXPECT_EQ(pc.store.calls.back(), c.lastCall);
        // Finish is called only once, whichever way the transfer ends.
        EXPECT_EQ(std::count(pc.store.calls.begin(), pc.store.calls.end(), c.lastCall), 1);
        EXPECT_EQ(pc.xfer.finInfo().code, c.code);
    }
}

TEST(DBxferStore, DatabaseFitsChecksTheWholeImage) {
    DBxferFinInfoT fin{};
    NAVdbHeader h = Database(0, 0).header;
    h.pointCount = 900;
    // 368640 - 100 - 900 * 103 = 275840 map bytes fill the buffer exactly; one more byte does not
    // fit.
    h.mapDataLength = 368640 - 100 - 900 * 103;
    EXPECT_TRUE(databaseFits(h, kDatabaseBufferSize, fin));
    h.mapDataLength = h.mapDataLength + 1;
    EXPECT_FALSE(databaseFits(h, kDatabaseBufferSize, fin));
    EXPECT_EQ(fin.code, kFinStoreFailed);
    // The largest counts: header, points and map together need more than 32 bits, and must still
    // be refused.
    h.pointCount = 65535;
    h.mapDataLength = 0xFFFFFFFF;
    EXPECT_FALSE(databaseFits(h, kDatabaseBufferSize, fin)) << "no overflow in the sum";
    // The refusal's text names the buffer size.
    EXPECT_NE(fin.textView().find("368640"), std::string_view::npos);
}

}  // namespace
