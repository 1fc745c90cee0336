#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "clock.h"
#include "serial.h"
#include "serial_termios.h"

#ifdef __linux__
#include <linux/serial.h>
#endif

namespace platform {

struct SerialDevice::Impl {
    int fd = -1;
#ifdef __linux__
    // Receive error counts at the last collection: the driver's counters only grow.
    serial_icounter_struct counts{};
    bool haveCounts = false;
#endif
};

namespace {

struct RateEntry {
    uint32_t baud;
    speed_t code;
};

const RateEntry kRates[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},     {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},   {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400},
};

bool rateCode(uint32_t baud, speed_t& code) {
    for (const RateEntry& entry : kRates)
        if (entry.baud == baud) {
            code = entry.code;
            return true;
        }
    return false;
}

// The failure of the last call on the port: LineLostError when it says the line is gone.
[[noreturn]] void portFailure(const std::string& context) {
    const int code = errno;
    if (isLineLostCode(code)) throw LineLostError(context, code, errorText(code));
    throw systemError(context, code);
}

// poll() flags of a port that will give nothing more: the far end hung up, or the
// device is gone.
constexpr short kGoneEvents = POLLHUP | POLLERR | POLLNVAL;

[[noreturn]] void lineHungUp(const std::string& context) {
    throw LineLostError(context, EIO, "the line hung up");
}

// Whether poll() flags say the line is gone. A terminal that has hung up also calls
// itself readable, and its reads give nothing: bytes that came before the hang-up still
// count, a readable line without any does not.
bool lineGone(int fd, short revents) {
    if (!(revents & kGoneEvents)) return false;
    int waiting = 0;
    return !(revents & POLLIN) || ioctl(fd, FIONREAD, &waiting) != 0 || waiting <= 0;
}

void applySettings(int fd, const LineSettings& settings, const std::string& context) {
    termios t;
    if (tcgetattr(fd, &t) != 0) portFailure(context);
    setLineTermios(settings, t, context);
    if (tcsetattr(fd, TCSANOW, &t) != 0) portFailure(context);
}

// Waits up to timeoutMs for the events; false on a time-out. A line that has hung up
// would report itself at once on every call: that is thrown, not waited for.
bool pollFor(int fd, short events, uint32_t timeoutMs, const std::string& context) {
    const uint32_t start = tickCountMs();
    for (;;) {
        const uint32_t spent = tickCountMs() - start;
        const int left = spent >= timeoutMs ? 0 : static_cast<int>(timeoutMs - spent);
        pollfd p{fd, events, 0};
        const int n = poll(&p, 1, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw systemError(context);
        if (n == 0) return false;
        if (lineGone(fd, p.revents)) lineHungUp(context);
        if (p.revents & events) return true;
        lineHungUp(context);
    }
}

// A pseudo-terminal has no modem lines; that is not a failure of the port.
void setModemLine(int fd, int line, bool raised, const char* context) {
    int bits = line;
    if (ioctl(fd, raised ? TIOCMBIS : TIOCMBIC, &bits) != 0 && errno != ENOTTY && errno != EINVAL)
        throw systemError(context);
}

}  // namespace

bool isLineLostCode(int code) {
    return code == EIO || code == ENXIO || code == ENODEV;
}

void setLineTermios(const LineSettings& settings, termios& t, const std::string& context) {
    speed_t speed;
    if (!rateCode(settings.baud, speed) || settings.dataBits < 5 || settings.dataBits > 8 ||
        (settings.stopBits != 1 && settings.stopBits != 2))
        throw systemError(context, EINVAL);

    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                   IXANY | INPCK | IGNPAR);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    t.c_cflag |= CREAD | CLOCAL;
    static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    t.c_cflag |= kSizes[settings.dataBits - 5];
    if (settings.parity != Parity::kNone) {
        t.c_cflag |= PARENB;
        t.c_iflag |= INPCK;
        if (settings.parity == Parity::kOdd) t.c_cflag |= PARODD;
    }
    if (settings.stopBits == 2) t.c_cflag |= CSTOPB;
    // Reads return at once with what has arrived.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
}

SerialDevice::SerialDevice() : impl_(new Impl) {}

SerialDevice::~SerialDevice() {
    close();
}

std::string SerialDevice::deviceName(int portIndex) {
    if (portIndex < 0) return "";
    const std::string number = std::to_string(portIndex + 1);
    const char* overridden = std::getenv(("VK40_COM" + number).c_str());
    if (overridden != nullptr && *overridden != '\0') return overridden;
    const std::vector<std::string> table = serialPortTable();
    return static_cast<size_t>(portIndex) < table.size() ? table[portIndex] : "";
}

std::string SerialDevice::portLabel(int portIndex) {
    const std::string com = "COM" + std::to_string(portIndex + 1);
    const std::string path = deviceName(portIndex);
    return path.empty() ? com : com + " (" + path + ")";
}

void SerialDevice::open(int portIndex) {
    close();
    const std::string path = deviceName(portIndex);
    const std::string context = "open " + portLabel(portIndex);
    if (path.empty()) throw SerialOpenError(context, portIndex < 0 ? EINVAL : ENODEV, path);
    acquire(path, context);
    portIndex_ = portIndex;
    name_ = "COM" + std::to_string(portIndex + 1);
}

void SerialDevice::openDevice(const std::string& path) {
    close();
    const std::string context = "open " + path;
    if (path.empty()) throw SerialOpenError(context, EINVAL, path);
    acquire(path, context);
    name_ = path;
}

void SerialDevice::acquire(const std::string& path, const std::string& context) {
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw SerialOpenError(context, errno, path);
    try {
        termios t;
        if (tcgetattr(fd, &t) != 0) throw SerialOpenError(context, errno, path);
        // TIOCEXCL keeps other programs out but not root, and not this process when it
        // opens the device again; the lock holds against both.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0)
            throw SerialOpenError(context, errno == EWOULDBLOCK ? EBUSY : errno, path);
        if (ioctl(fd, TIOCEXCL) != 0) throw SerialOpenError(context, errno, path);
        applySettings(fd, settings_, context);
        // A port is handed over empty, as a freshly opened Windows COM port is.
        if (tcflush(fd, TCIFLUSH) != 0) throw systemError(context);
        setModemLine(fd, TIOCM_DTR | TIOCM_RTS, true, context.c_str());
    } catch (const SerialOpenError&) {
        ioctl(fd, TIOCNXCL);
        ::close(fd);
        throw;
    } catch (const SystemError& e) {
        ioctl(fd, TIOCNXCL);
        ::close(fd);
        throw SerialOpenError(context, e.code(), path);
    }
    impl_->fd = fd;
    lineErrors();
}

bool SerialDevice::isOpen() const {
    return impl_->fd >= 0;
}

int SerialDevice::portIndex() const {
    return portIndex_;
}

const LineSettings& SerialDevice::settings() const {
    return settings_;
}

void SerialDevice::configure(const LineSettings& settings) {
    const std::string context = name_.empty() ? "configure" : "configure " + name_;
    if (isOpen()) {
        applySettings(impl_->fd, settings, context);
    } else {
        termios check{};
        setLineTermios(settings, check, context);
    }
    settings_ = settings;
}

size_t SerialDevice::read(void* buffer, size_t maxBytes) {
    if (!isOpen() || maxBytes == 0) return 0;
    for (;;) {
        ssize_t n = ::read(impl_->fd, buffer, maxBytes);
        if (n >= 0) return static_cast<size_t>(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        portFailure("read " + name_);
    }
}

size_t SerialDevice::write(const void* bytes, size_t count) {
    if (!isOpen()) return 0;
    const char* p = static_cast<const char*>(bytes);
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(impl_->fd, p + done, count - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
            break;
        } else {
            portFailure("write " + name_);
        }
    }
    return done;
}

bool SerialDevice::waitReadable(uint32_t timeoutMs) {
    if (!isOpen()) return false;
    return pollFor(impl_->fd, POLLIN, timeoutMs, "wait " + name_);
}

bool SerialDevice::waitReadableOrKey(uint32_t timeoutMs, bool keys) {
    pollfd p[2];
    nfds_t n = 0;
    const bool port = isOpen();
    if (port) p[n++] = pollfd{impl_->fd, POLLIN, 0};
    if (keys && isatty(STDIN_FILENO)) p[n++] = pollfd{STDIN_FILENO, POLLIN, 0};
    const uint32_t start = tickCountMs();
    for (;;) {
        const uint32_t spent = tickCountMs() - start;
        const int left = spent >= timeoutMs ? 0 : static_cast<int>(timeoutMs - spent);
        for (nfds_t i = 0; i < n; ++i) p[i].revents = 0;
        const int ready = n > 0 ? poll(p, n, left) : 0;
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) throw systemError("wait " + name_);
        if (n == 0 && left > 0) sleepMs(static_cast<uint32_t>(left));
        if (ready == 0) return false;
        if (port && lineGone(impl_->fd, p[0].revents)) lineHungUp("wait " + name_);
        for (nfds_t i = 0; i < n; ++i)
            if (p[i].revents & POLLIN) return true;
        // A terminal that has hung up reports itself at once on every call: no key is
        // coming, so the time is waited out.
        sleepMs(static_cast<uint32_t>(left));
        return false;
    }
}

bool SerialDevice::waitWritable(uint32_t timeoutMs) {
    if (!isOpen()) return false;
    return pollFor(impl_->fd, POLLOUT, timeoutMs, "wait " + name_);
}

size_t SerialDevice::inputWaiting() {
    if (!isOpen()) return 0;
    int n = 0;
    if (ioctl(impl_->fd, FIONREAD, &n) != 0) portFailure("input queue " + name_);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

size_t SerialDevice::outputWaiting() {
    if (!isOpen()) return 0;
    int n = 0;
    if (ioctl(impl_->fd, TIOCOUTQ, &n) != 0) portFailure("output queue " + name_);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

void SerialDevice::purgeReceive() {
    if (isOpen() && tcflush(impl_->fd, TCIFLUSH) != 0) portFailure("purge input " + name_);
}

void SerialDevice::purgeTransmit() {
    if (isOpen() && tcflush(impl_->fd, TCOFLUSH) != 0) portFailure("purge output " + name_);
}

void SerialDevice::setDTR(bool raised) {
    if (isOpen()) setModemLine(impl_->fd, TIOCM_DTR, raised, ("DTR " + name_).c_str());
}

void SerialDevice::setRTS(bool raised) {
    if (isOpen()) setModemLine(impl_->fd, TIOCM_RTS, raised, ("RTS " + name_).c_str());
}

LineErrors SerialDevice::lineErrors() {
    LineErrors errors;
#ifdef __linux__
    if (!isOpen()) return errors;
    serial_icounter_struct now{};
    // Drivers without counters (pseudo-terminals, some USB adapters) refuse the call.
    if (ioctl(impl_->fd, TIOCGICOUNT, &now) != 0) return errors;
    if (impl_->haveCounts) {
        const serial_icounter_struct& was = impl_->counts;
        errors.overrun = now.overrun != was.overrun;
        errors.framing = now.frame != was.frame;
        errors.parity = now.parity != was.parity;
        errors.bufferOverflow = now.buf_overrun != was.buf_overrun;
    }
    impl_->counts = now;
    impl_->haveCounts = true;
#endif
    return errors;
}

void SerialDevice::close() {
    if (!isOpen()) return;
    int fd = impl_->fd;
    tcflush(fd, TCIOFLUSH);
    int bits = TIOCM_DTR | TIOCM_RTS;
    ioctl(fd, TIOCMBIC, &bits);
    // The exclusive flag belongs to the terminal, not to this descriptor: it would
    // outlive the close while another descriptor (a pseudo-terminal's holder) keeps
    // the terminal open.
    ioctl(fd, TIOCNXCL);
    ::close(fd);
    impl_->fd = -1;
#ifdef __linux__
    impl_->haveCounts = false;
#endif
    portIndex_ = -1;
    name_.clear();
}

}  // namespace platform
