/*
 * Runs the database transfer as a state machine polled through timeSlice(), which reads at most
 * one channel message into the shared message buffer, hands it to handleMessage(), and then sends
 * whatever is due: a delayed acknowledgement, this side's fin while finishing, or the next section
 * while sending. Only one message is in flight at a time, because each section clears ackReceived
 * and OkToSend() waits for the peer's acknowledgement and an empty channel output. Received
 * sections go to DBxferABT in a fixed order (header, points, map data), checked against counters
 * that setCounters() takes from the header. The store stays open until the peer's fin confirms it;
 * abortTransfer() and reset() abandon it through Finish(true), and kDone is reached only once both
 * fins have crossed.
 */
#include "dbxfer.h"

#include <algorithm>
#include <cstring>
#include <ostream>

#include "strprintf.h"

namespace {

// Low byte first: the bytes 0x34, 0x12 give 0x1234.
std::uint16_t littleEndian16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

void NAVfileList::clear() {
    m_cnt = 0;
    // Zeroing the whole table leaves every name terminated, so an entry that is never filled reads
    // as empty.
    std::memset(names, 0, sizeof names);
}

std::string_view NAVfileList::name(int i) const {
    // m_cnt may come from the line and exceed 40; the clamp keeps i inside names.
    if (i < 0 || i >= std::min<int>(m_cnt, kMaxFiles)) return {};
    const char* p = names[i];
    // Only the first 11 bytes are searched, so an unterminated entry is cut at 11 characters and
    // its twelfth byte is never included.
    const void* end = std::memchr(p, 0, kNameSize - 1);
    return {p, end ? std::size_t(static_cast<const char*>(end) - p) : std::size_t(kNameSize - 1)};
}

void DBxferFinInfoT::set(std::uint8_t c, std::string_view t) {
    code = c;
    // Cutting at 128 leaves room for the terminator inside the 129-byte field.
    const std::size_t n = std::min(t.size(), kTextSize - 1);
    std::memcpy(text, t.data(), n);
    text[n] = '\0';
}

std::string_view DBxferFinInfoT::textView() const {
    // A field without a terminator, as one from the line may be, yields all 129 bytes.
    const void* end = std::memchr(text, 0, kTextSize);
    return {text, end ? std::size_t(static_cast<const char*>(end) - text) : kTextSize};
}

bool databaseFits(const NAVdbHeader& header, std::size_t bufferSize, DBxferFinInfoT& fin) {
    // The sum is taken in 64 bits so that a large point count or map length cannot wrap around
    // before the comparison.
    const std::uint64_t total = std::uint64_t(kNAVdbHeaderBytes) +
                                std::uint64_t(kNAVdbPointBytes) * header.pointCount +
                                header.mapDataLength;
    if (total <= bufferSize) return true;
    fin.set(kFinStoreFailed,
            strprintf("Database refused: %u points and %u map bytes take %llu bytes, more than "
                      "the %zu bytes of the buffer",
                      unsigned(header.pointCount), unsigned(header.mapDataLength),
                      static_cast<unsigned long long>(total), bufferSize));
    return false;
}

DBxferABT::~DBxferABT() = default;

bool DBxferABT::Keep(DBxferFinInfoT&) {
    // Finish(false) cannot report a failure, so this default always answers true.
    Finish(false);
    return true;
}

DBxfer::DBxfer(PCLchannel& channel, DBxferABT& operations, std::ostream& out)
    : channel(&channel), operations(&operations), out(out) {
    // reset() clears fin but never peerList, so the list is cleared here once; storeOpen starts
    // false, so reset() calls no Finish during construction.
    peerList.clear();
    fin.clear();
    reset();
}

void DBxfer::reset() {
    abandonStore();
    xferState = kIdle;
    xferDirection = kIdle;
    peerListReceived = false;
    // Nothing is outstanding, so the first message may go at once.
    ackReceived = true;
    ackDue = false;
    requestedFile = 0;
    currentSection = kSectionHeader;
    pointsDone = pointCount = 0;
    mapLength = mapDone = 0;
    finSent = finReceived = false;
    fin.clear();
    progressTotal = progressDone = 0;
    useHeaderV1 = false;
}

bool DBxfer::OkToSend() const {
    // One message in flight: the output must have left, the peer must have acknowledged the last
    // message, and no acknowledgement of ours may be waiting.
    return channel->out().isEmpty() && ackReceived && !ackDue;
}

bool DBxfer::sendFileList(const NAVfileList& list) {
    if (!OkToSend()) return false;
    message[0] = kDbFileList;
    // The list is copied as raw packed bytes behind the type byte, 483 bytes in all.
    std::memcpy(&message[1], &list, sizeof list);
    send(sizeof(DatabaseFileListMessage));
    return true;
}

int DBxfer::progress() const {
    if (xferState == kDone) return 100;
    if (progressTotal == 0) return 0;
    // Received lengths may exceed the estimate from setCounters, hence the cap; 1326 of 2652 gives
    // 50.
    return static_cast<int>(
        std::min<std::uint64_t>(100, std::uint64_t(progressDone) * 100 / progressTotal));
}

bool DBxfer::requestFile(std::uint16_t index) {
    if (xferState != kIdle || !OkToSend()) return false;
    DatabasePleaseSendDBmsg m;
    m.type = kDbPleaseSend;
    m.fileIndex = index;
    std::memcpy(message.data(), &m, sizeof m);
    send(sizeof m);
    startTransfer(kReceiving);
    requestedFile = index;
    // The request itself must be acknowledged before anything else goes.
    ackReceived = false;
    return true;
}

bool DBxfer::offerDatabase() {
    if (xferState != kIdle || !OkToSend()) return false;
    message[0] = kDbPleaseStartReceive;
    send(sizeof(DatabasePleaseStartDBreceiveMsg));
    startTransfer(kSending);
    ackReceived = false;
    return true;
}

DBxfer::StateT DBxfer::timeSlice() {
    std::size_t got = 0;
    // got receives the message length, which each handler checks against its type.
    channel->read(message.data(), message.size() - 1, got);
    if (got > 0) handleMessage(got);
    // An acknowledgement held back by sendAck goes only once the message ahead of it has left.
    if (ackDue && channel->out().isEmpty()) {
        ackDue = false;
        writeAck();
    }

    if (xferState == kFinishing) {
        if (finSent && finReceived) {
            xferState = kDone;
        } else if (!finSent && OkToSend()) {
            DatabaseFinMsg m;
            m.type = kDbFin;
            m.fin = fin;
            std::memcpy(message.data(), &m, sizeof m);
            send(sizeof m);
            finSent = true;
        }
    } else if (xferState == kSending && OkToSend()) {
        sendNext();
    }
    return xferState;
}

void DBxfer::handleMessage(std::size_t length) {
    const std::uint8_t type = message[0];
    // kFinishing and kDone are not busy: messages arriving then are answered differently below.
    const bool busy = xferState == kSending || xferState == kReceiving;
    switch (type) {
        case kDbFileList:
            // A file list is taken in any state and does not touch the transfer.
            if (length != sizeof(DatabaseFileListMessage))
                return abortTransfer("File list message of the wrong length");
            std::memcpy(&peerList, &message[1], sizeof peerList);
            peerListReceived = true;
            return;
        case kDbPleaseSend:
        case kDbPleaseStartReceive:
            if (length != (type == kDbPleaseSend ? sizeof(DatabasePleaseSendDBmsg)
                                                 : sizeof(DatabasePleaseStartDBreceiveMsg)))
                return abortTransfer("Request message of the wrong length");
            if (busy) return abortTransfer("Request while a transfer is running");
            // A transfer that is ending already gets the peer's request no answer.
            if (xferState != kIdle) return;
            startTransfer(type == kDbPleaseSend ? kSending : kReceiving);
            // The file index sits in bytes 1 and 2.
            if (type == kDbPleaseSend) requestedFile = littleEndian16(&message[1]);
            sendAck();
            return;
        case kDbReset:
            return reset();
        case kDbAck:
            if (length != sizeof(DatabaseAckMsg))
                return abortTransfer("Acknowledgement of the wrong length");
            ackReceived = true;
            return;
        case kDbFin:
            return takeFin(length);
        case kDbHeaderV1:
        case kDbPoints:
        case kDbHeader:
        case kDbMapData:
            // Sections arriving after the transfer has ended are dropped without a new abort.
            if (xferState == kFinishing) return;
            if (xferState != kReceiving) return abortTransfer("Database section out of turn");
            return receiveSection(type, length);
        default:
            out << "Unknown DBXFER msg recd\n";
            return reset();
    }
}

void DBxfer::takeFin(std::size_t length) {
    if (xferState != kFinishing) {
        // The peer ended the transfer under way: what it was stays known.
        const StateT was = xferDirection;
        // reset() also clears finSent and fin, so the peer's code can become ours and timeSlice()
        // still sends this side's fin.
        reset();
        xferState = kFinishing;
        xferDirection = was;
    }
    finReceived = true;
    // The peer acknowledges nothing after its fin: ours must not wait for it.
    ackReceived = true;
    if (length != sizeof(DatabaseFinMsg)) {
        abandonStore();
        fin.set(kFinProtocolError, "Fin message of the wrong length");
        return;
    }
    DatabaseFinMsg m;
    std::memcpy(&m, message.data(), sizeof m);
    // A failure found on this side stands: the peer's fin may still call it complete.
    const bool ownFailure = fin.code != 0 && fin.code != kFinComplete;
    // With our kFinStoreFailed and the peer's kFinComplete, ours stays; our 0 or 2 gives way to
    // any nonzero code; the peer's 0 changes nothing.
    if (m.fin.code != 0 && !ownFailure) fin.set(m.fin.code, m.fin.textView());
    // Reached with the store open only when this side was already finishing: a fin during
    // receiving went through reset() above, which abandoned the store.
    if (storeOpen) keepIfConfirmed(m.fin.code);
}

// A database received in full is kept only once the sender's fin has ended the transfer
// without a failure (code 2, or 0, which says nothing and leaves ours): a transfer that
// ends any other way (the sender's failure, the program stopped, the line lost before
// this fin) leaves nothing that looks like a database.
void DBxfer::keepIfConfirmed(std::uint8_t senderCode) {
    const bool confirmed = senderCode == kFinComplete || senderCode == 0;
    // A sender's fin of 4 has already replaced our 2 in takeFin(), so the database is abandoned.
    if (!confirmed || fin.code != kFinComplete) return abandonStore();
    storeOpen = false;
    // If this side's fin has already gone, a code set here changes only finInfo().
    if (!operations->Keep(fin) && (fin.code == 0 || fin.code == kFinComplete))
        fin.set(kFinStoreFailed, "The database could not be kept");
}

void DBxfer::receiveSection(std::uint8_t type, std::size_t length) {
    // Every section's length counts, even one that is then refused.
    progressDone += static_cast<std::uint32_t>(length);
    switch (type) {
        case kDbHeaderV1:
        case kDbHeader:
            return receiveHeader(type, length);
        case kDbPoints:
            return receivePoints(length);
        default:
            return receiveMapData(length);
    }
}

void DBxfer::receiveHeader(std::uint8_t type, std::size_t length) {
    if (currentSection != kSectionHeader) return abortTransfer("Header out of turn");
    NAVdbHeader header;
    if (type == kDbHeaderV1) {
        if (length != sizeof(DatabaseHeaderDataMsg_v1))
            return abortTransfer("Header message of the wrong length");
        NAVdbHeader_v1 v1;
        std::memcpy(&v1, &message[1], sizeof v1);
        // The 96-byte header is converted through NAVdbHeader::Init.
        header.Init(v1);
    } else {
        if (length != sizeof(DatabaseHeaderDataMsg))
            return abortTransfer("Header message of the wrong length");
        std::memcpy(&header, &message[1], sizeof header);
    }
    if (!operations->SetHeader(header, fin)) {
        // SetHeader refused before the store was opened, so there is nothing to abandon; the fin
        // carries the reason.
        if (fin.code == 0) fin.set(kFinStoreFailed, "SetHeader Failed");
        xferState = kFinishing;
        return;
    }
    storeOpen = true;
    // When false, abortTransfer() has already abandoned the now open store.
    if (!sendAck()) return;
    // setCounters() resets progressDone to the header message's 101 bytes.
    setCounters(header);
    currentSection = kSectionPoints;
}

void DBxfer::receivePoints(std::size_t length) {
    if (currentSection != kSectionPoints) return abortTransfer("Points out of turn");
    if (length != sizeof(DatabasePointDataMsg))
        return abortTransfer("Points message of the wrong length");
    DatabasePointDataMsg m;
    std::memcpy(&m, message.data(), sizeof m);
    // With 12 points announced and 10 done, a message of 3 points aborts.
    if (m.count > DatabasePointDataMsg::kMaxPoints || m.count > pointCount - pointsDone)
        return abortTransfer("More points than the header announced");
    if (!operations->SetPoints(m.points, m.count)) {
        abandonStore();
        fin.set(kFinStoreFailed, "SetPoints Failed");
        xferState = kFinishing;
        return;
    }
    if (!sendAck()) return;
    // Twelve points arrive as 5, 5 and 2; a header of 0 points still takes one message with count
    // 0, as sendPoints() sends it.
    pointsDone = static_cast<std::uint16_t>(pointsDone + m.count);
    if (pointsDone < pointCount) return;
    if (mapLength == 0)
        finishReceive();
    else
        currentSection = kSectionMap;
}

void DBxfer::receiveMapData(std::size_t length) {
    if (currentSection != kSectionMap) return abortTransfer("Map data out of turn");
    if (length != sizeof(DatabaseMapDataMsg))
        return abortTransfer("Map data message of the wrong length");
    // The count sits in bytes 1 and 2 and the data from byte 3; only n of the 595 data bytes are
    // used.
    const std::uint16_t n = littleEndian16(&message[1]);
    if (n > DatabaseMapDataMsg::kMaxBytes || n > mapLength - mapDone)
        return abortTransfer("More map data than the header announced");
    if (!operations->SetMapData(&message[3], n)) {
        abandonStore();
        fin.set(kFinStoreFailed, "SetMapData Failed");
        xferState = kFinishing;
        return;
    }
    if (!sendAck()) return;
    mapDone += n;
    // A map of 1000 bytes arrives as 595 and 405.
    if (mapDone >= mapLength) finishReceive();
}

// Every section is stored; the store stays open until the sender's fin confirms it.
void DBxfer::finishReceive() {
    // This code and the empty text are what this side's fin will carry.
    fin.set(kFinComplete, "");
    xferState = kFinishing;
}

void DBxfer::sendNext() {
    switch (currentSection) {
        case kSectionHeader:
            return sendHeader();
        case kSectionPoints:
            return sendPoints();
        case kSectionMap:
            return sendMapData();
        default:
            return reset();
    }
}

void DBxfer::sendHeader() {
    const NAVdbHeader* header = operations->GetHeader(requestedFile, fin);
    if (header == nullptr) {
        if (fin.code == 0) fin.set(kFinFileError, "No database to send");
        xferState = kFinishing;
        return;
    }
    setCounters(*header);
    // The header message is 97 bytes with the 96-byte header and 101 with the full one.
    message[0] = useHeaderV1 ? kDbHeaderV1 : kDbHeader;
    const std::size_t size = useHeaderV1 ? sizeof(NAVdbHeader_v1) : sizeof(NAVdbHeader);
    std::memcpy(&message[1], header, size);
    send(1 + size);
    // Each section waits for the peer's acknowledgement before the next goes.
    ackReceived = false;
    currentSection = kSectionPoints;
}

void DBxfer::sendPoints() {
    DatabasePointDataMsg m;
    std::memset(&m, 0, sizeof m);
    m.type = kDbPoints;
    // For 12 points: 5, 5, then 2.
    const int n = std::min<int>(DatabasePointDataMsg::kMaxPoints, pointCount - pointsDone);
    for (int i = 0; i < n; ++i) {
        const NAVdbPoint* point = operations->GetPoint(static_cast<std::uint16_t>(pointsDone + i));
        if (point == nullptr) {
            // The transfer ends with kFinFileError; the fin goes out in timeSlice().
            fin.set(kFinFileError,
                    strprintf("Point %d of the database is missing", pointsDone + i));
            xferState = kFinishing;
            return;
        }
        m.points[i] = *point;
    }
    m.count = static_cast<std::uint8_t>(n);
    std::memcpy(message.data(), &m, sizeof m);
    send(sizeof m);
    ackReceived = false;
    // The full 517 bytes count, whatever the number of points used.
    progressDone += sizeof m;
    pointsDone = static_cast<std::uint16_t>(pointsDone + n);
    if (pointsDone < pointCount) return;
    // With the 96-byte header, the map data is never sent even when mapLength is nonzero.
    if (mapLength != 0 && !useHeaderV1) {
        currentSection = kSectionMap;
    } else {
        fin.set(kFinComplete, "");
        xferState = kFinishing;
    }
}

void DBxfer::sendMapData() {
    const std::uint8_t* data = operations->GetMapData();
    if (data == nullptr) {
        fin.set(kFinFileError, "The map data of the database is missing");
        xferState = kFinishing;
        return;
    }
    const std::uint32_t n =
        std::min<std::uint32_t>(DatabaseMapDataMsg::kMaxBytes, mapLength - mapDone);
    DatabaseMapDataMsg m;
    std::memset(&m, 0, sizeof m);
    m.type = kDbMapData;
    m.count = static_cast<std::uint16_t>(n);
    // Copies from offset mapDone of the map image, at most 595 bytes.
    std::memcpy(m.data, data + mapDone, n);
    std::memcpy(message.data(), &m, sizeof m);
    send(sizeof m);
    ackReceived = false;
    progressDone += sizeof m;
    mapDone += n;
    if (mapDone < mapLength) return;
    fin.set(kFinComplete, "");
    xferState = kFinishing;
}

void DBxfer::setCounters(const NAVdbHeader& header) {
    pointsDone = 0;
    pointCount = header.pointCount;
    mapLength = header.mapDataLength;
    // The 96-byte header goes without map data, which then adds nothing to the total.
    const std::uint32_t mapBytes = useHeaderV1 ? 0 : mapLength;
    // For 12 points and 1000 map bytes: 12 / 5 = 2, 2 * 517 = 1034, plus 1000 plus 618 gives 2652;
    // integer division drops a partial group of points.
    progressTotal = pointCount / 5 * 517u + mapBytes + 618;
    progressDone = sizeof(DatabaseHeaderDataMsg);
}

void DBxfer::startTransfer(StateT next) {
    // The direction stays set through kFinishing so that direction() still reports it.
    xferState = xferDirection = next;
    // Called only from kIdle, which only reset() sets, so finSent and finReceived are already
    // clear.
    fin.clear();
    currentSection = kSectionHeader;
    pointsDone = pointCount = 0;
    mapLength = mapDone = 0;
    progressTotal = progressDone = 0;
}

void DBxfer::abortTransfer(const char* text) {
    // A second abort keeps the first reason.
    if (xferState == kFinishing || xferState == kDone) return;
    abandonStore();
    fin.set(kFinProtocolError, text);
    xferState = kFinishing;
    // Both fins must cross again before kDone.
    finSent = finReceived = false;
    // No acknowledgement will come for what the peer found wrong, and none is owed to it.
    ackReceived = true;
    ackDue = false;
}

void DBxfer::abandonStore() {
    // Clearing storeOpen first means Finish(true) runs at most once for each store.
    if (!storeOpen) return;
    storeOpen = false;
    operations->Finish(true);
}

bool DBxfer::sendAck() {
    const PCLbuffer& pending = channel->out();
    if (pending.isEmpty()) {
        writeAck();
        return true;
    }
    // Our acknowledgement of the previous message has not even left: the peer did not wait
    // for it.
    if (ackDue || (pending.size() == 2 && pending.data()[1] == kDbAck)) {
        abortTransfer("Acknowledgement found the output full");
        return false;
    }
    // A message offered before (a file list, offered again after the link came back) has
    // not left yet: the acknowledgement follows it, and nothing else goes before it does.
    ackDue = true;
    return true;
}

void DBxfer::writeAck() {
    const std::uint8_t ack = kDbAck;
    // A one-byte message, the size of DatabaseAckMsg.
    channel->write(&ack, sizeof ack);
}

void DBxfer::send(std::size_t length) {
    // Sends the first length bytes of the shared buffer, so callers fill message just before
    // calling and before the next read overwrites it.
    channel->write(message.data(), length);
}
