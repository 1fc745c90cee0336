// The Windows serial device on a real (emulated) COM port: run under Wine by
// serial_wine_pty.py, which plays the far end of the line on a pseudo-terminal that
// Wine shows as the COM port given on the command line.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "clock.h"
#include "serial.h"

using platform::SerialDevice;

namespace {

// check counts a failure and prints it instead of stopping, so one run reports every failed check.
int failures = 0;

void check(bool ok, const char* what) {
    if (!ok) {
        std::printf("FAILED: %s\n", what);
        ++failures;
    }
}

// Reads count bytes, giving up after five seconds.
std::string readBytes(SerialDevice& device, size_t count) {
    std::string bytes;
    const uint32_t start = platform::tickCountMs();
    char buffer[300];
    // The unsigned 32-bit subtraction keeps the elapsed time right even when the tick count wraps.
    while (bytes.size() < count && platform::tickCountMs() - start < 5000) {
        // Asks for no more than the bytes still missing, so the four bytes after the reversed
        // block stay queued for waitForInput.
        size_t want = count - bytes.size() < sizeof buffer ? count - bytes.size() : sizeof buffer;
        size_t n = device.read(buffer, want);
        if (n == 0) platform::sleepMs(1);
        bytes.append(buffer, n);
    }
    return bytes;
}

// Returns true only when exactly count bytes wait. More than count would mean the far end sent
// extra bytes.
bool waitForInput(SerialDevice& device, size_t count) {
    const uint32_t start = platform::tickCountMs();
    while (device.inputWaiting() < count && platform::tickCountMs() - start < 5000)
        platform::sleepMs(1);
    return device.inputWaiting() == count;
}

}  // namespace

// The single argument is a zero-based port index. The exit code is 2 for bad usage and 1 for any
// failed check or exception.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::printf("usage: serial_wine_probe PORTINDEX\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    try {
        SerialDevice device;
        device.open(port);
        SerialDevice second;
        bool refused = false;
        try {
            second.open(port);
        } catch (const platform::SystemError&) {
            refused = true;
        }
        check(refused, "second open of a held port is refused");

        char buffer[16];
        size_t got = 0;
        // A thousand reads in a row must all return 0, so no read ever invents bytes on an empty
        // line.
        for (int i = 0; i < 1000; ++i) got += device.read(buffer, sizeof buffer);
        check(got == 0, "reads of an empty line give nothing");
        const uint32_t waitStart = platform::tickCountMs();
        check(!device.waitReadable(200), "a wait on an empty line times out");
        const uint32_t waited = platform::tickCountMs() - waitStart;
        // The wait has to last close to its 200 ms, but under three seconds to allow for a slow
        // emulator.
        check(waited >= 150 && waited < 3000, "the wait lasts its time-out");
        check(device.waitWritable(0), "an empty transmit queue takes bytes");

        // Sets 19200 baud, 8 data bits, no parity and 2 stop bits before the 256-byte write the
        // far end answers.
        device.configure({19200, 8, platform::Parity::kNone, 2, false});
        std::string all;
        for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
        check(device.write(all.data(), all.size()) == all.size(), "write takes 256 bytes");

        // The far end answers with the bytes reversed, then 4 more.
        check(device.waitReadable(10000), "a wait ends when the answer comes");
        const std::string reversed(all.rbegin(), all.rend());
        check(readBytes(device, 256) == reversed, "256 byte values come back unchanged");
        check(waitForInput(device, 4), "4 bytes wait in the receive queue");
        device.purgeReceive();
        check(device.inputWaiting() == 0, "purgeReceive empties the receive queue");
        check(device.read(buffer, sizeof buffer) == 0, "nothing to read after the purge");

        device.setDTR(false);
        device.setRTS(false);
        check(!device.lineErrors().any(), "no line errors");
        check(device.write("done", 4) == 4, "write takes 4 bytes");
        const uint32_t start = platform::tickCountMs();
        // Polls for up to five seconds for the transmit queue to empty.
        while (device.outputWaiting() > 0 && platform::tickCountMs() - start < 5000)
            platform::sleepMs(1);
        check(device.outputWaiting() == 0, "the transmit queue drains");

        // Closing the first holder lets the device that was refused at the start open the port.
        device.close();
        second.open(port);
        check(second.isOpen(), "a closed port can be opened again");
    } catch (const std::exception& error) {
        std::printf("FAILED: %s\n", error.what());
        return 1;
    }
    // With no failures the format has no conversion, so the extra argument is ignored.
    std::printf(failures == 0 ? "ok\n" : "%d checks failed\n", failures);
    return failures == 0 ? 0 : 1;
}
