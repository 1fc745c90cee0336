// Database transfer over channel 2 of the PC link.
//
// The instrument holds one navigation database: a header, up to 900 points and an
// optional map data image. DBxfer moves it in channel messages, one at a time, each
// acknowledged by the receiving side:
//   upload     instrument: please send file n   PC: ack, header, points..., map data...
//   download   instrument: please start receive  PC: ack; instrument: header, points...
// and both sides end every transfer with a fin message carrying a completion code and
// text. The machine is the same on both sides of the line; the side's own storage is
// reached through DBxferABT, so that DBxfer itself touches no file.
//
// Messages are packed, little-endian, and always sent at their full length. A peer that
// breaks the rules of the exchange (a message of the wrong length for its type, a
// section out of turn, a request while busy, more points or map bytes than its header
// announced) ends the transfer with both fins and kFinProtocolError; it never reaches an
// assertion, and the next transfer starts afresh.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string_view>

#include "database.h"
#include "le_types.h"
#include "pclbuf.h"

#pragma pack(push, 1)

// The NDB files the PC offers, by their instrument-side names.
struct NAVfileList {
    static constexpr int kMaxFiles = 40;
    static constexpr int kNameSize = 12;  // 11 characters and a zero byte

    le16 m_cnt;  // entries used, at most 40
    char names[kMaxFiles][kNameSize];

    // All entries unused.
    void clear();
    // Entry i as far as it is terminated, and never beyond its 12 bytes; empty outside the
    // entries in use (a list from the line is not trusted to be terminated or counted right).
    std::string_view name(int i) const;
};

// A completion code and its text, as a fin message carries them.
struct DBxferFinInfoT {
    static constexpr std::size_t kTextSize = 129;

    std::uint8_t code;
    char text[kTextSize];  // zero-terminated

    void clear() {
        code = 0;
        text[0] = '\0';
    }
    // Cut to 128 characters.
    void set(std::uint8_t code, std::string_view text);
    // The text up to its terminator, never beyond the field.
    std::string_view textView() const;
};

enum DatabaseMessageTypeT : std::uint8_t {
    kDbFileList = 0,
    kDbPleaseSend = 1,
    kDbPleaseStartReceive = 2,
    kDbHeaderV1 = 3,
    kDbPoints = 4,
    kDbReset = 5,  // no content: back to idle
    kDbAck = 6,
    kDbFin = 7,
    kDbHeader = 8,
    kDbMapData = 9,
};

struct DatabaseMessage {
    std::uint8_t type;
};

struct DatabaseFileListMessage : DatabaseMessage {
    NAVfileList list;
};

struct DatabasePleaseSendDBmsg : DatabaseMessage {
    le16 fileIndex;  // in the list the PC offered
};

struct DatabasePleaseStartDBreceiveMsg : DatabaseMessage {};

struct DatabaseHeaderDataMsg_v1 : DatabaseMessage {
    NAVdbHeader_v1 header;
};

struct DatabasePointDataMsg : DatabaseMessage {
    static constexpr int kMaxPoints = 5;
    std::uint8_t count;  // slots used, 0..5
    NAVdbPoint points[kMaxPoints];
};

struct DatabaseAckMsg : DatabaseMessage {};

struct DatabaseFinMsg : DatabaseMessage {
    DBxferFinInfoT fin;
};

struct DatabaseHeaderDataMsg : DatabaseMessage {
    NAVdbHeader header;
};

struct DatabaseMapDataMsg : DatabaseMessage {
    static constexpr int kMaxBytes = 595;
    le16 count;  // bytes used, 0..595
    std::uint8_t data[kMaxBytes];
};

#pragma pack(pop)

static_assert(sizeof(NAVfileList) == 482);
static_assert(sizeof(DBxferFinInfoT) == 130);
static_assert(sizeof(DatabaseFileListMessage) == 483);
static_assert(sizeof(DatabasePleaseSendDBmsg) == 3);
static_assert(sizeof(DatabasePleaseStartDBreceiveMsg) == 1);
static_assert(sizeof(DatabaseHeaderDataMsg_v1) == 97);
static_assert(sizeof(DatabasePointDataMsg) == 517);
static_assert(sizeof(DatabaseAckMsg) == 1);
static_assert(sizeof(DatabaseFinMsg) == 131);
static_assert(sizeof(DatabaseHeaderDataMsg) == 101);
static_assert(sizeof(DatabaseMapDataMsg) == 598);

// Completion codes.
enum : std::uint8_t {
    kFinStoreFailed = 1,    // a store operation of the receiving side failed
    kFinComplete = 2,       // the transfer is complete
    kFinProtocolError = 3,  // the peer broke the rules of the exchange
    kFinFileError = 4,      // the requested file could not be read or has errors
};

// The size of the buffer a database is read into or received in: header, points and map
// data must fit it.
constexpr std::size_t kDatabaseBufferSize = 368640;

// Whether a database of this header fits `bufferSize` bytes (header, points and map data
// as the instrument stores them). When it does not, `fin` gets kFinStoreFailed and a text
// that says so.
bool databaseFits(const NAVdbHeader& header, std::size_t bufferSize, DBxferFinInfoT& fin);

// The side's own database storage. Pointers handed out stay valid until the next call.
class DBxferABT {
  public:
    // The header of the database to send: the file with this index of the offered list
    // (the instrument sends its own database with index 0). Null when there is none to
    // send; `fin` then holds the completion code and text.
    virtual const NAVdbHeader* GetHeader(std::uint16_t fileIndex, DBxferFinInfoT& fin) = 0;
    // Point `index` (below the header's pointCount) of that database; null if missing.
    virtual const NAVdbPoint* GetPoint(std::uint16_t index) = 0;
    // Its mapDataLength bytes of map data; null when there are none.
    virtual const std::uint8_t* GetMapData() = 0;
    // Not called by the transfer.
    virtual bool Reserved() { return true; }
    // A database arrives: its header. False refuses it (`fin` says why).
    virtual bool SetHeader(const NAVdbHeader& header, DBxferFinInfoT& fin) = 0;
    virtual bool SetPoints(const NAVdbPoint* points, int n) = 0;
    virtual bool SetMapData(const std::uint8_t* bytes, int n) = 0;
    // The received database is complete (false), or was abandoned and must not be kept
    // (true).
    virtual void Finish(bool deleteFile) = 0;
    // The received database is complete and its sender confirmed it with its fin: keep
    // it. False when it could not be kept, with `fin` saying why. The transfer calls this,
    // not Finish(false); by default it is Finish(false), which always keeps it.
    virtual bool Keep(DBxferFinInfoT& fin);
    virtual ~DBxferABT();
};

class DBxfer {
  public:
    enum StateT : std::uint8_t {
        kIdle = 0,
        kDone = 1,
        kSending = 2,
        kReceiving = 3,
        kFinishing = 4
    };
    enum SectionT : std::uint8_t { kSectionHeader = 0, kSectionPoints = 1, kSectionMap = 2 };

    static constexpr std::size_t kMessageBufferSize = 601;
    // "Unknown DBXFER msg recd" goes to `out`.
    DBxfer(PCLchannel& channel, DBxferABT& operations, std::ostream& out);
    DBxfer(const DBxfer&) = delete;
    DBxfer& operator=(const DBxfer&) = delete;

    // Back to idle. A database being received is abandoned (Finish(true)).
    void reset();
    bool OkToSend() const;
    // Offers the list (the NAVfileList part of it) when OkToSend; false otherwise.
    bool sendFileList(const NAVfileList& list);
    // Send the 96-byte header and no map data, until the next reset.
    void setUseHeaderV1(bool flag) { useHeaderV1 = flag; }
    // Takes one message from the channel, acts on it, and sends what is due.
    StateT timeSlice();
    // 0..100; 100 in kDone.
    int progress() const;
    const DBxferFinInfoT& finInfo() const { return fin; }
    StateT state() const { return xferState; }
    // Which way the transfer under way goes: kSending (this side's database goes to the
    // peer) or kReceiving, from the request to reset(); kIdle when there is none.
    StateT direction() const { return xferDirection; }
    // The index of the file the peer asked for (kSending).
    std::uint16_t requestedIndex() const { return requestedFile; }

    // The side that starts a transfer (the instrument): ask for file `index` of the list
    // received, or offer the own database (GetHeader(0)). Only from kIdle when OkToSend;
    // false otherwise.
    bool requestFile(std::uint16_t index);
    bool offerDatabase();
    bool hasPeerList() const { return peerListReceived; }
    const NAVfileList& receivedList() const { return peerList; }

  private:
    void handleMessage(std::size_t length);
    void takeFin(std::size_t length);
    void receiveSection(std::uint8_t type, std::size_t length);
    void receiveHeader(std::uint8_t type, std::size_t length);
    void receivePoints(std::size_t length);
    void receiveMapData(std::size_t length);
    void finishReceive();
    void keepIfConfirmed(std::uint8_t senderCode);
    void sendNext();
    void sendHeader();
    void sendPoints();
    void sendMapData();
    void setCounters(const NAVdbHeader& header);
    void startTransfer(StateT next);
    void abortTransfer(const char* text);
    void abandonStore();
    // Writes the acknowledgement, or keeps it due behind a message still waiting in the
    // output; false (and the transfer aborted) when the peer did not wait for the last one.
    bool sendAck();
    void writeAck();
    void send(std::size_t length);

    bool peerListReceived = false;
    NAVfileList peerList;
    PCLchannel* channel;
    std::array<std::uint8_t, kMessageBufferSize> message{};
    DBxferABT* operations;
    std::ostream& out;
    StateT xferState = kIdle;
    StateT xferDirection = kIdle;
    bool ackReceived = true;
    // An acknowledgement waits for the output to empty (see sendAck).
    bool ackDue = false;
    std::uint16_t requestedFile = 0;
    SectionT currentSection = kSectionHeader;
    std::uint16_t pointsDone = 0;
    std::uint16_t pointCount = 0;
    std::uint32_t mapLength = 0;
    std::uint32_t mapDone = 0;
    bool finSent = false;
    bool finReceived = false;
    DBxferFinInfoT fin;
    bool useHeaderV1 = false;
    std::uint32_t progressTotal = 0;
    std::uint32_t progressDone = 0;
    // A database is being received and the store holds it, or part of it, not yet kept.
    bool storeOpen = false;
};
