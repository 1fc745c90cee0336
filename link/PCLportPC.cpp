#include "PCLportPC.h"

#include <iostream>

namespace {

constexpr std::uint32_t kMinBaud = 300;
constexpr std::uint32_t kMaxBaud = 115200;
constexpr std::uint32_t kReopenPauseMs = 1000;

}  // namespace

PCLportPC::PCLportPC(platform::Clock& clock) : PCLportPC(clock, std::cout) {}

PCLportPC::PCLportPC(platform::Clock& clock, std::ostream& out) : clock(clock), out(out) {}

PCLportPC::~PCLportPC() {
    if (connected) close();
    releaseDevice();
}

bool PCLportPC::open(std::int32_t index, std::uint32_t rate) {
    if (connected) close();
    if (rate < kMinBaud || rate > kMaxBaud) return false;
    baud = rate;
    if (portIndex >= 0 && index == portIndex) {
        clock.sleep(kReopenPauseMs);
    } else {
        releaseDevice();
        if (!acquire(index)) return false;
    }
    platform::LineSettings settings;
    settings.baud = baud;
    settings.dataBits = 8;
    settings.parity = platform::Parity::kNone;
    settings.stopBits = 2;
    try {
        device.configure(settings);
    } catch (const platform::LineLostError& e) {
        noteLost(e);
        return false;
    } catch (const platform::SystemError&) {
        return false;
    }
    lost.clear();
    connected = true;
    return true;
}

bool PCLportPC::isOpen() {
    return connected;
}

void PCLportPC::printStatus() {
    if (!connected) {
        out << "DISCONNECTED\n";
        return;
    }
    out << "CONNECTED";
    if (portIndex == 0)
        out << " COM1";
    else if (portIndex == 1)
        out << " COM2";
    else
        out << " port=" << portIndex;
    out << "," << baud << "\n";
    refreshLineStatus();
}

void PCLportPC::printLineErrors() {
    if (!connected) return;
    refreshLineStatus();
    out << "serial port:"
        << " buffer overflow=" << int(lineStatus.bufferOverflow)
        << " framing error=" << int(lineStatus.framing)
        << " hardware overrun=" << int(lineStatus.overrun)
        << " parity error=" << int(lineStatus.parity) << "\n";
}

bool PCLportPC::sendByte(std::uint8_t byte) {
    return send(&byte, 1);
}

bool PCLportPC::send(const std::uint8_t* bytes, std::uint32_t count) {
    if (!connected) return false;
    if (count == 0) return true;
    // The device queues a prefix of the bytes when its queue fills: the first byte it
    // did not take is the refused one, and nothing after it goes out.
    int code = 0;
    try {
        if (device.write(bytes, count) == count) return true;
        code = kSendQueueFull;
    } catch (const platform::LineLostError& e) {
        noteLost(e);
        return false;
    } catch (const platform::SystemError&) {
        code = kSendLineFault;
    }
    out << "PCLportPC::send failure code " << code << "\n";
    return false;
}

void PCLportPC::waitForTXcomplete() {
    if (!connected) return;
    std::size_t waiting = 0;
    try {
        waiting = device.outputWaiting();
    } catch (const platform::LineLostError& e) {
        noteLost(e);
        return;
    } catch (const platform::SystemError&) {
        return;  // the queue cannot be seen, so there is nothing to wait for
    }
    const std::int64_t deadline =
        clock.seconds() + static_cast<std::int64_t>(waiting) * 11 / baud + 1;
    // The system has no wait for an empty transmit queue: look every millisecond.
    while (waiting > 0 && clock.seconds() <= deadline) {
        clock.sleep(1);
        try {
            waiting = device.outputWaiting();
        } catch (const platform::LineLostError& e) {
            noteLost(e);
            return;
        } catch (const platform::SystemError&) {
            break;
        }
    }
    if (waiting > 0) out << "PCLportPC::waitForTXcomplete: Transmission Failed !\n";
}

bool PCLportPC::getByte(std::uint8_t& byte) {
    if (!connected) return false;
    return takeByte(byte);
}

std::uint32_t PCLportPC::read(std::uint8_t* buffer, std::uint32_t count) {
    return read(buffer, count, 0);
}

std::uint32_t PCLportPC::read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t timeoutMs) {
    if (!connected) return 0;
    const platform::WaitSource byteArrives = [this](std::uint32_t ms) {
        try {
            return device.waitReadable(ms);
        } catch (const platform::LineLostError& e) {
            noteLost(e);
            return false;
        } catch (const platform::SystemError&) {
            return false;  // a line fault: no byte is coming
        }
    };
    std::uint32_t stored = 0;
    while (stored < count && connected) {
        const std::uint32_t start = clock.ticks();
        while (!takeByte(buffer[stored])) {
            // Unsigned difference: right across the wrap of the tick count.
            const std::uint32_t spent = clock.ticks() - start;
            if (spent >= timeoutMs || !clock.waitFor(timeoutMs - spent, byteArrives)) return stored;
        }
        ++stored;
    }
    return stored;
}

void PCLportPC::purgeReceive() {
    if (!connected) return;
    try {
        device.purgeReceive();
    } catch (const platform::LineLostError& e) {
        noteLost(e);
    } catch (const platform::SystemError&) {
    }
}

void PCLportPC::purgeTransmit() {
    if (!connected) return;
    try {
        device.purgeTransmit();
    } catch (const platform::LineLostError& e) {
        noteLost(e);
    } catch (const platform::SystemError&) {
    }
}

void PCLportPC::close() {
    connected = false;
}

bool PCLportPC::acquire(std::int32_t index) {
    if (index < 0) return false;
    failure.clear();
    try {
        if (devicePath.empty())
            device.open(index);
        else
            device.openDevice(devicePath);
    } catch (const platform::SerialOpenError& e) {
        failure = (devicePath.empty() ? platform::SerialDevice::portLabel(index) : devicePath) +
                  ": " + e.reason();
        releaseDevice();
        return false;
    } catch (const platform::SystemError& e) {
        failure = e.what();
        releaseDevice();
        return false;
    }
    portIndex = index;
    return true;
}

bool PCLportPC::waitForInput(std::uint32_t timeoutMs, bool keys) {
    const platform::WaitSource input = [this, keys](std::uint32_t ms) {
        try {
            return device.waitReadableOrKey(ms, keys);
        } catch (const platform::LineLostError& e) {
            // The port is given back: the rest of the wait is for keys and time alone.
            noteLost(e);
            return device.waitReadableOrKey(ms, keys);
        } catch (const platform::SystemError&) {
            // A line fault: nothing is coming from the port, so the time passes.
            if (ms > 0) clock.sleep(ms);
            return false;
        }
    };
    return clock.waitFor(timeoutMs, input);
}

void PCLportPC::nameDevice(const std::string& path) {
    if (path == devicePath) return;
    if (connected) close();
    releaseDevice();
    devicePath = path;
}

std::string PCLportPC::portLabel(std::int32_t index) const {
    return devicePath.empty() ? PCLhostPort::portLabel(index) : devicePath;
}

void PCLportPC::releaseDevice() {
    device.close();
    portIndex = -1;
}

bool PCLportPC::takeByte(std::uint8_t& byte) {
    try {
        return device.read(&byte, 1) == 1;
    } catch (const platform::LineLostError& e) {
        noteLost(e);
        return false;
    } catch (const platform::SystemError&) {
        return false;  // a line fault reads as no byte; the link layer times out
    }
}

void PCLportPC::refreshLineStatus() {
    try {
        lineStatus = device.lineErrors();
    } catch (const platform::LineLostError& e) {
        noteLost(e);
    } catch (const platform::SystemError&) {
    }
}

// The device is given back at once: held, it would keep a returning adapter from getting
// its old name, and every call on it would fail again.
void PCLportPC::noteLost(const platform::LineLostError& e) {
    if (lost.empty()) lost = e.osText();
    connected = false;
    releaseDevice();
}
