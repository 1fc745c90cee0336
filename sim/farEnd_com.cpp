#include "farEnd.h"
#include "serial.h"

namespace {

class ComFarEnd : public SimFarEnd {
  public:
    explicit ComFarEnd(int portIndex) { device.open(portIndex); }
    std::size_t read(char* data, std::size_t n) override { return device.read(data, n); }
    void write(const std::string& bytes) override {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const std::size_t k = device.write(bytes.data() + done, bytes.size() - done);
            if (k == 0) device.waitWritable(1000);
            done += k;
        }
    }
    long pcRate() override { return 0; }
    void wait(unsigned ms) override { device.waitReadable(ms); }
    std::string name() const override { return "COM" + std::to_string(device.portIndex() + 1); }

  private:
    platform::SerialDevice device;
};

}  // namespace

std::unique_ptr<SimFarEnd> openComFarEnd(int portIndex) {
    return std::make_unique<ComFarEnd>(portIndex);
}
