/*
 * Opens a serial port for the loader by index or by device path and presents it as a SerialLine.
 * Every device call runs through onDevice, which turns platform errors into SerialLineError. A
 * lost line is passed on with the last argument set to true, and other system errors carry their
 * code and OS text. Writes loop until all bytes are out, and they fail with the count done so far
 * if the line stops taking bytes.
 */
#include "comport.h"

#include "clock.h"
#include "serial.h"

namespace {

// A write that makes no progress for this long fails, so that a stuck line cannot hang
// the loader.
constexpr unsigned kWriteStallMs = 5000;

// Runs a device call; a failure of the system becomes the line's error.
template <typename Call>
auto onDevice(Call call) -> decltype(call()) {
    // A lost line reports zero bytes done; write passes its own count instead.
    try {
        return call();
    } catch (const platform::LineLostError& e) {
        throw SerialLineError(e.code(), e.osText(), 0, true);
    } catch (const platform::SystemError& e) {
        throw SerialLineError(e.code(), e.osText());
    }
}

class ComPortLine : public SerialLine {
  public:
    ComPortLine(int portIndex, const std::string& devicePath) {
        try {
            // An empty path means the port is opened by index.
            if (devicePath.empty())
                device.open(portIndex);
            else
                device.openDevice(devicePath);
        } catch (const platform::SerialOpenError& e) {
            // An open failure carries the open error's reason, not the OS text.
            throw SerialLineError(e.code(), e.reason());
        }
        // The monitor's port has no modem control: both lines held off.
        onDevice([&] {
            device.setDTR(false);
            device.setRTS(false);
        });
    }

    // Parity is always none, whatever the state asks; the other settings are copied over.
    void applyState(const SerialLineState& s) override {
        platform::LineSettings settings;
        settings.baud = static_cast<std::uint32_t>(s.baud);
        settings.dataBits = s.bits;
        settings.parity = platform::Parity::kNone;
        settings.stopBits = s.stopBits;
        settings.abortOnError = s.abortOnError;
        onDevice([&] { device.configure(settings); });
    }
    // The device's reads return at once already.
    void setReadsReturnAtOnce() override {}
    // The line-error report is taken and discarded, and the caller gets the number of bytes
    // waiting.
    std::size_t clearErrors() override {
        return onDevice([&] {
            device.lineErrors();
            return device.inputWaiting();
        });
    }
    void write(const char* data, std::size_t n) override {
        std::size_t done = 0;
        try {
            while (done < n) {
                const std::size_t k = device.write(data + done, n - done);
                done += k;
                // A call that writes nothing waits up to kWriteStallMs for room. For example, if
                // 60 of 100 bytes went out before the stall, the error reports 60.
                if (k == 0 && !device.waitWritable(kWriteStallMs))
                    throw SerialLineError(0, "the line takes no more bytes", done);
            }
        } catch (const platform::LineLostError& e) {
            throw SerialLineError(e.code(), e.osText(), done, true);
        } catch (const platform::SystemError& e) {
            throw SerialLineError(e.code(), e.osText(), done);
        }
    }
    std::size_t read(char* data, std::size_t n) override {
        return onDevice([&] { return device.read(data, n); });
    }
    bool waitInput(unsigned ms) override {
        return onDevice([&] { return device.waitReadable(ms); });
    }
    void purgeInput() override {
        onDevice([&] { device.purgeReceive(); });
    }
    void purgeOutput() override {
        onDevice([&] { device.purgeTransmit(); });
    }

  private:
    platform::SerialDevice device;
};

}  // namespace

// Wrapped in onDevice so that system errors from opening, other than SerialOpenError, also arrive
// as SerialLineError.
std::unique_ptr<SerialLine> openComPort(int portIndex, const std::string& devicePath) {
    return onDevice([&] { return std::make_unique<ComPortLine>(portIndex, devicePath); });
}
