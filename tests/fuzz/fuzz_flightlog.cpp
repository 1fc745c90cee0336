// The flight log readers against whatever a file or the instrument delivers: the IGC and
// binary log loaders, and the receiving side of the flight log transfer, whose log is
// then written as IGC lines.
//
// Input: byte 0 chooses the reader (0 IGC file, 1 binary log file, 2 the transfer); the
// rest is the file, or for the transfer records of a length byte n and n message bytes,
// each handed to channel 1 as one message.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "dlxfer.h"
#include "loggerpc.h"
#include "pclbuf.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// Takes the lines and keeps nothing: the fuzzer looks for what the reading does.
class NullSink : public outputIGC_base {
  public:
    bool open() override { return true; }
    bool close() override { return true; }
    bool writeLine(const char* text) override {
        lines += text[0] != '\0';
        return true;
    }
    bool writeBytes(const void*, std::size_t) override { return false; }
    std::size_t lines = 0;
};

class SinkStore : public DLxferABT {
  public:
    bool CheckRoom(const loggerFile_header&, std::string&) override { return true; }
    bool LogReceived(loggerFilePC& log, const std::function<void()>& callback,
                     std::string& report) override {
        NullSink sink;
        check(log.writeIGC(sink, callback));
        report = "taken";
        return true;
    }
};

// A small buffer, so that inputs reach its end.
constexpr std::size_t kBufferSize = 4096;

void loadFile(const std::uint8_t* data, std::size_t size, bool binary) {
    static const std::string path =
        (std::filesystem::temp_directory_path() / "fuzz_flightlog.tmp").string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    auto buffer = std::make_unique<std::uint8_t[]>(kBufferSize);
    loggerFilePC log(buffer.get(), kBufferSize);
    std::ostringstream messages;
    if (log.load(path, binary, messages)) {
        check(log.checkStorage().empty());
        NullSink sink;
        check(log.writeIGC(sink));
    } else {
        check(log.fixesLength() == 0 && log.eventsLength() == 0);
    }
}

void receive(const std::uint8_t* data, std::size_t size) {
    auto buffer = std::make_unique<std::uint8_t[]>(kBufferSize);
    loggerFilePC log(buffer.get(), kBufferSize);
    std::uint8_t inStorage[601], outStorage[601];
    PCLbuffer in(inStorage, 601, 1), out(outStorage, 601, 1);
    PCLchannel channel(in, out);
    SinkStore store;
    DataLogTransfer xfer(channel, log, store);
    for (std::size_t at = 0; at < size;) {
        const std::size_t n = std::min<std::size_t>(data[at], size - at - 1);
        in.append(data + at + 1, n);
        at += 1 + n;
        if (xfer.timeSlice() == DataLogTransfer::FINISHED) xfer.reset();
        // What this side sends is always one whole message of a known type.
        if (!out.isEmpty()) check(out.data()[1] <= DataLogTransfer::FIN);
        out.clear();
        check(log.fixesLength() + log.eventsLength() <= kBufferSize);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    switch (data[0] % 3) {
        case 0:
            loadFile(data + 1, size - 1, false);
            break;
        case 1:
            loadFile(data + 1, size - 1, true);
            break;
        default:
            receive(data + 1, size - 1);
            break;
    }
    return 0;
}
