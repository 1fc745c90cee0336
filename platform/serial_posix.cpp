#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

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

std::string portName(int portIndex) {
    return "COM" + std::to_string(portIndex + 1);
}

void applySettings(int fd, const LineSettings& settings, const std::string& context) {
    termios t;
    if (tcgetattr(fd, &t) != 0) throw systemError(context);
    setLineTermios(settings, t, context);
    if (tcsetattr(fd, TCSANOW, &t) != 0) throw systemError(context);
}

// A pseudo-terminal has no modem lines; that is not a failure of the port.
void setModemLine(int fd, int line, bool raised, const char* context) {
    int bits = line;
    if (ioctl(fd, raised ? TIOCMBIS : TIOCMBIC, &bits) != 0 && errno != ENOTTY && errno != EINVAL)
        throw systemError(context);
}

}  // namespace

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
    return "/dev/ttyS" + std::to_string(portIndex);
}

void SerialDevice::open(int portIndex) {
    close();
    const std::string path = deviceName(portIndex);
    const std::string context = "open " + portName(portIndex) + " (" + path + ")";
    if (path.empty()) throw systemError(context, EINVAL);

    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw systemError(context);
    try {
        termios t;
        if (tcgetattr(fd, &t) != 0) throw systemError(context);
        // TIOCEXCL keeps other programs out but not root, and not this process when it
        // opens the device again; the lock holds against both.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0)
            throw systemError(context, errno == EWOULDBLOCK ? EBUSY : errno);
        if (ioctl(fd, TIOCEXCL) != 0) throw systemError(context);
        applySettings(fd, settings_, context);
        // A port is handed over empty, as a freshly opened Windows COM port is.
        if (tcflush(fd, TCIFLUSH) != 0) throw systemError(context);
        setModemLine(fd, TIOCM_DTR | TIOCM_RTS, true, context.c_str());
    } catch (...) {
        ioctl(fd, TIOCNXCL);
        ::close(fd);
        throw;
    }
    impl_->fd = fd;
    portIndex_ = portIndex;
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
    if (isOpen()) {
        applySettings(impl_->fd, settings, "configure " + portName(portIndex_));
    } else {
        termios check{};
        setLineTermios(settings, check, "configure " + portName(portIndex_));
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
        throw systemError("read " + portName(portIndex_));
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
            throw systemError("write " + portName(portIndex_));
        }
    }
    return done;
}

size_t SerialDevice::inputWaiting() {
    if (!isOpen()) return 0;
    int n = 0;
    if (ioctl(impl_->fd, FIONREAD, &n) != 0)
        throw systemError("input queue " + portName(portIndex_));
    return n > 0 ? static_cast<size_t>(n) : 0;
}

size_t SerialDevice::outputWaiting() {
    if (!isOpen()) return 0;
    int n = 0;
    if (ioctl(impl_->fd, TIOCOUTQ, &n) != 0)
        throw systemError("output queue " + portName(portIndex_));
    return n > 0 ? static_cast<size_t>(n) : 0;
}

void SerialDevice::purgeReceive() {
    if (isOpen() && tcflush(impl_->fd, TCIFLUSH) != 0)
        throw systemError("purge input " + portName(portIndex_));
}

void SerialDevice::purgeTransmit() {
    if (isOpen() && tcflush(impl_->fd, TCOFLUSH) != 0)
        throw systemError("purge output " + portName(portIndex_));
}

void SerialDevice::setDTR(bool raised) {
    if (isOpen())
        setModemLine(impl_->fd, TIOCM_DTR, raised, ("DTR " + portName(portIndex_)).c_str());
}

void SerialDevice::setRTS(bool raised) {
    if (isOpen())
        setModemLine(impl_->fd, TIOCM_RTS, raised, ("RTS " + portName(portIndex_)).c_str());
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
}

}  // namespace platform
