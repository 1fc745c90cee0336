// The database transfer against whatever a peer sends on channel 2: messages of every
// length and type, in any order, while the side itself asks for files, offers its
// database, offers its file list and resets. The store checks that the transfer never
// hands it more than the header announced, nor anything out of turn, and every message
// the side sends has the length of its type.
//
// Input: records of one control byte and a message. Bits 0-3 of the control byte choose
// the message length from a table of the lengths that matter (the message bytes follow
// in the input, zeros once it ends); bits 4-6 an action of the side before the slice;
// bit 7 whether the side's output is taken away (sent) after the slice.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "dbxfer.h"
#include "pclbuf.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

class CheckingStore : public DBxferABT {
  public:
    CheckingStore() {
        header.Init();
        header.pointCount = 7;
        header.mapDataLength = 1200;
        for (auto& p : points) p.Init();
        map.assign(header.mapDataLength, 0x5A);
    }
    const NAVdbHeader* GetHeader(std::uint16_t index, DBxferFinInfoT& fin) override {
        if (index % 3 == 2) {
            fin.set(kFinFileError, "no such file");
            return nullptr;
        }
        return &header;
    }
    const NAVdbPoint* GetPoint(std::uint16_t index) override {
        check(index < header.pointCount);
        return &points[index];
    }
    const std::uint8_t* GetMapData() override { return map.data(); }
    bool SetHeader(const NAVdbHeader& h, DBxferFinInfoT& fin) override {
        check(!open);
        if (!databaseFits(h, kDatabaseBufferSize, fin)) return false;
        open = true;
        announcedPoints = h.pointCount;
        announcedMap = h.mapDataLength;
        gotPoints = gotMap = 0;
        return true;
    }
    bool SetPoints(const NAVdbPoint* p, int n) override {
        check(open && n >= 0 && n <= 5 && gotMap == 0);
        gotPoints += std::uint32_t(n);
        check(gotPoints <= announcedPoints);
        volatile std::uint8_t sink = 0;
        for (int i = 0; i < n; ++i) sink = sink + p[i].shortName[0];
        return n != 4;  // a store that fails now and then
    }
    bool SetMapData(const std::uint8_t* bytes, int n) override {
        check(open && n >= 0 && n <= 595 && gotPoints == announcedPoints);
        gotMap += std::uint32_t(n);
        check(gotMap <= announcedMap);
        volatile std::uint8_t sink = 0;
        for (int i = 0; i < n; ++i) sink = sink + bytes[i];
        return true;
    }
    void Finish(bool deleteFile) override {
        check(open);
        if (!deleteFile) check(gotPoints == announcedPoints && gotMap == announcedMap);
        open = false;
    }

  private:
    NAVdbHeader header;
    NAVdbPoint points[7];
    std::vector<std::uint8_t> map;
    bool open = false;
    std::uint32_t announcedPoints = 0, announcedMap = 0, gotPoints = 0, gotMap = 0;
};

// Every message a side sends has the length of its type.
void checkSent(const std::uint8_t* m, std::size_t n) {
    check(n >= 1);
    static const std::size_t kLength[] = {483, 3, 1, 97, 517, 0, 1, 131, 101, 598};
    check(m[0] <= 9 && m[0] != kDbReset && n == kLength[m[0]]);
    if (m[0] == kDbPoints) check(m[1] <= 5);
    if (m[0] == kDbMapData) check((m[1] | (m[2] << 8)) <= 595);
    if (m[0] == kDbFin) check(std::memchr(m + 2, 0, 129) != nullptr);
}

const std::size_t kLengths[16] = {0,   1,   2,   3,   4,   96,  97,  100,
                                  101, 130, 131, 482, 483, 517, 598, 600};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> inStorage(601), outStorage(601);
    PCLbuffer in(inStorage.data(), 601, 2), out(outStorage.data(), 601, 2);
    PCLchannel channel(in, out);
    CheckingStore store;
    std::ostringstream messages;
    DBxfer xfer(channel, store, messages);
    NAVfileList list;
    list.clear();

    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t control = data[i++];
        std::vector<std::uint8_t> message(kLengths[control & 0x0F], 0);
        for (std::size_t k = 0; k < message.size() && i < size; ++k) message[k] = data[i++];
        if (in.isEmpty()) in.append(message.data(), message.size());
        switch ((control >> 4) & 7) {
            case 1:
                xfer.requestFile(control);
                break;
            case 2:
                xfer.offerDatabase();
                break;
            case 3:
                xfer.sendFileList(list);
                break;
            case 4:
                xfer.setUseHeaderV1(true);
                break;
            case 5:
                if (xfer.state() == DBxfer::kDone) xfer.reset();
                break;
            default:
                break;
        }
        xfer.timeSlice();
        const int progress = xfer.progress();
        check(progress >= 0 && progress <= 100);
        check(xfer.finInfo().textView().size() < DBxferFinInfoT::kTextSize);
        if (control & 0x80 && !out.isEmpty()) {
            checkSent(out.data() + 1, out.size() - 1u);
            out.clear();
        }
    }
    xfer.reset();
    return 0;
}
