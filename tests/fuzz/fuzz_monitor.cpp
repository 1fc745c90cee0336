// The firmware loader's dialogue against a monitor that answers anything: the input is
// what the line brings, handed out a few bytes per read. The loader must end, with
// success or a reason, whatever the replies are.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "clock.h"
#include "hexImage.h"
#include "loader.h"
#include "serial32.h"

namespace {

class NullConsole : public LoaderConsole {
  public:
    void print(std::string_view) override {}
    int readEscapes() override { return 0; }
    void waitKey() override {}
    bool hasKeyboard() override { return false; }
};

// Replies from the fuzzer's bytes: each read takes up to 1 + (first byte % 16) bytes.
class ReplyLine : public SerialLine {
  public:
    ReplyLine(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}
    void applyState(const SerialLineState&) override {}
    void setReadsReturnAtOnce() override {}
    std::size_t clearErrors() override { return size - at; }
    void write(const char*, std::size_t) override {}
    std::size_t read(char* out, std::size_t n) override {
        if (at == size) return 0;
        const std::size_t k = std::min({n, size - at, 1 + std::size_t{data[at]} % 16});
        std::copy(data + at, data + at + k, out);
        at += k;
        return k;
    }
    bool waitInput(unsigned) override { return at < size; }
    void purgeInput() override { at = std::min(size, at + 7); }
    void purgeOutput() override {}

  private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

const char kImage[] =
    ":0200000280007C\r\n:10000000000102030405060708090A0B0C0D0E0F78\r\n:00000001FF\r\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    NullConsole console;
    // Waits look every 50 ms of this clock's time: a wait for a reply that never comes
    // costs a few calls, not thousands.
    platform::ManualClock clock;
    clock.setWaitStepMs(50);
    SerialServices services{console, clock, [&](int, const std::string&) {
                                return std::make_unique<ReplyLine>(data, size);
                            }};
    serial port(services, 0, 19200, pcs_NO_PARITY, 8, 2, 0, false);
    LoaderSettings settings;
    settings.verify = size % 2 == 1;
    settings.loadRate = size % 3 == 0 ? 9600 : 38400;
    FirmwareLoader loader(settings, console, clock);
    std::istringstream image(kImage);
    loader.promptCheck(port);
    loader.load(port, HexImage::read(image), sizeof kImage - 1);
    return 0;
}
