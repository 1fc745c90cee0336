#include "clock.h"
#include "farEnd.h"
#include "serial.h"

namespace {

// While the port is gone (a USB adapter pulled out), it is tried again this often.
constexpr unsigned kReopenEveryMs = 200;

class ComFarEnd : public SimFarEnd {
  public:
    explicit ComFarEnd(int portIndex) : portIndex(portIndex) { device.open(portIndex); }
    std::size_t read(char* data, std::size_t n) override {
        if (!device.isOpen()) return 0;
        try {
            return device.read(data, n);
        } catch (const platform::LineLostError&) {
            device.close();
            return 0;
        }
    }
    // What cannot go out while the port is gone is lost, as on a pulled cable.
    void write(const std::string& bytes) override {
        std::size_t done = 0;
        try {
            while (device.isOpen() && done < bytes.size()) {
                const std::size_t k = device.write(bytes.data() + done, bytes.size() - done);
                if (k == 0) device.waitWritable(1000);
                done += k;
            }
        } catch (const platform::LineLostError&) {
            device.close();
        }
    }
    long pcRate() override { return 0; }
    // A port that is gone is waited for at a modest pace, never in a busy loop.
    void wait(unsigned ms) override {
        if (!device.isOpen() && !reopen()) {
            platform::sleepMs(ms > kReopenEveryMs ? ms : kReopenEveryMs);
            return;
        }
        try {
            device.waitReadable(ms);
        } catch (const platform::LineLostError&) {
            device.close();
        }
    }
    std::string name() const override { return "COM" + std::to_string(portIndex + 1); }

  private:
    bool reopen() {
        try {
            device.open(portIndex);
        } catch (const platform::SystemError&) {
            return false;
        }
        return true;
    }

    int portIndex;
    platform::SerialDevice device;
};

}  // namespace

std::unique_ptr<SimFarEnd> openComFarEnd(int portIndex) {
    return std::make_unique<ComFarEnd>(portIndex);
}
