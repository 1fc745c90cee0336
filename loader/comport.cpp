#include "comport.h"

#include <cstdio>

#include "clock.h"
#include "serial.h"

namespace {

// A write that makes no progress for this long fails, so that a stuck line cannot hang
// the loader.
constexpr unsigned kWriteStallMs = 5000;

class ComPortLine : public SerialLine {
  public:
    explicit ComPortLine(int portIndex) {
        device.open(portIndex);
        // The monitor's port has no modem control: both lines held off.
        device.setDTR(false);
        device.setRTS(false);
    }

    void applyState(const SerialLineState& s) override {
        platform::LineSettings settings;
        settings.baud = static_cast<std::uint32_t>(s.baud);
        settings.dataBits = s.bits;
        settings.parity = platform::Parity::kNone;
        settings.stopBits = s.stopBits;
        settings.abortOnError = s.abortOnError;
        try {
            device.configure(settings);
        } catch (const platform::SystemError& e) {
            throw SerialLineError(e.code(), e.osText());
        }
    }
    // The device's reads return at once already.
    void setReadsReturnAtOnce() override {}
    std::size_t clearErrors() override {
        try {
            device.lineErrors();
            return device.inputWaiting();
        } catch (const platform::SystemError& e) {
            throw SerialLineError(e.code(), e.osText());
        }
    }
    void write(const char* data, std::size_t n) override {
        std::size_t done = 0;
        std::uint32_t lastProgress = platform::tickCountMs();
        try {
            while (done < n) {
                const std::size_t k = device.write(data + done, n - done);
                done += k;
                if (k > 0) {
                    lastProgress = platform::tickCountMs();
                } else if (platform::tickCountMs() - lastProgress > kWriteStallMs) {
                    throw SerialLineError(0, "the line takes no more bytes", done);
                } else {
                    platform::sleepMs(1);
                }
            }
        } catch (const platform::SystemError& e) {
            throw SerialLineError(e.code(), e.osText(), done);
        }
    }
    std::size_t read(char* data, std::size_t n) override {
        try {
            return device.read(data, n);
        } catch (const platform::SystemError& e) {
            throw SerialLineError(e.code(), e.osText());
        }
    }
    void purgeInput() override {
        try {
            device.purgeReceive();
        } catch (const platform::SystemError& e) {
            throw SerialLineError(e.code(), e.osText());
        }
    }

  private:
    platform::SerialDevice device;
};

}  // namespace

std::unique_ptr<SerialLine> openComPort(int portIndex) {
    try {
        return std::make_unique<ComPortLine>(portIndex);
    } catch (const platform::SystemError&) {
        return nullptr;
    }
}
