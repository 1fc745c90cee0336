#include <windows.h>

#include <cstring>
#include <set>
#include <vector>

#include "serial.h"

namespace platform {

namespace {

constexpr DWORD kReceiveQueue = 4096;
constexpr DWORD kTransmitQueue = 2048;

// The failure of the last call on an open port: LineLostError when it says the device is
// gone.
[[noreturn]] void portFailure(const std::string& context) {
    const int code = static_cast<int>(GetLastError());
    if (isLineLostCode(code)) throw LineLostError(context, code, errorText(code));
    throw systemError(context, code);
}

// Ports held by this process. Windows itself refuses a second open of a COM port, but
// Wine lets it through; the port must stay exclusive to one SerialDevice either way.
std::set<int> s_heldPorts;

// The console's input handle when standard input is a console, else null.
HANDLE consoleInput() {
    const HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    return h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode) ? h : nullptr;
}

// Shift, Ctrl and their kin give no key to read, and would stay in the input for ever.
bool isModifierKey(const KEY_EVENT_RECORD& key) {
    if (key.uChar.AsciiChar != 0) return false;
    switch (key.wVirtualKeyCode) {
        case VK_SHIFT:
        case VK_CONTROL:
        case VK_MENU:
        case VK_CAPITAL:
        case VK_NUMLOCK:
        case VK_SCROLL:
        case VK_LWIN:
        case VK_RWIN:
        case VK_APPS:
            return true;
        default:
            return false;
    }
}

// Whether a key press waits in the console's input. Other events (mouse, focus, a key
// let go) also wake a wait on the handle: they are taken out, so that the handle does not
// stay signalled for nothing.
bool consoleKeyWaiting(HANDLE console) {
    for (;;) {
        INPUT_RECORD record;
        DWORD n = 0;
        if (!PeekConsoleInputA(console, &record, 1, &n) || n == 0) return false;
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
            !isModifierKey(record.Event.KeyEvent))
            return true;
        if (!ReadConsoleInputA(console, &record, 1, &n)) return false;
    }
}

}  // namespace

bool isLineLostCode(int code) {
    switch (code) {
        case ERROR_BAD_COMMAND:
        case ERROR_DEVICE_REMOVED:
        case ERROR_GEN_FAILURE:
        case ERROR_FILE_NOT_FOUND:
        case ERROR_ACCESS_DENIED:
        case ERROR_INVALID_HANDLE:
        // Wine's answer on a port whose pseudo-terminal has hung up.
        case ERROR_NOT_READY:
            return true;
        default:
            return false;
    }
}

std::vector<std::string> serialPortTable(const std::string&, const std::string&) {
    return {};
}

std::vector<std::string> serialPortTable() {
    return {};
}

const char* serialDeviceExample() {
    return "COM12";
}

std::string openFailureReason(int code, const std::string&) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return "no such device";
        // Windows answers a second open of a COM port with "access denied".
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_BUSY:
            return "in use by another program";
        default:
            return errorText(code);
    }
}

// The handle is opened for overlapped I/O so that a write returns as soon as the driver
// has the bytes: a plain WriteFile on a COM port only returns once they have left the
// UART. The bytes of pending writes live in a ring of the transmit queue's size, and
// every write has its OVERLAPPED in a second ring (at most one per byte). The serial
// driver completes writes in the order they were issued, so both rings drain from
// their oldest entries.
struct SerialDevice::Impl {
    struct PendingWrite {
        OVERLAPPED overlapped;
        DWORD length;
    };

    HANDLE handle = INVALID_HANDLE_VALUE;
    OVERLAPPED readOverlapped{};
    // Waiting for input: a WaitCommEvent for EV_RXCHAR, left pending between waits.
    OVERLAPPED waitOverlapped{};
    DWORD waitEvents = 0;
    bool waitPending = false;
    bool rxMaskSet = false;
    // Set whenever a pending write completes (every write carries it).
    HANDLE writeEvent = nullptr;
    std::vector<unsigned char> ring;     // kTransmitQueue bytes
    std::vector<PendingWrite> writes;    // kTransmitQueue entries
    size_t ringStart = 0, ringUsed = 0;  // bytes of pending writes
    size_t writesStart = 0, writesUsed = 0;
    bool dtr = true, rts = true;
    LineErrors errors;  // collected by every ClearCommError until lineErrors()

    bool reapOne(bool wait);
    void reapCompleted() {
        while (writesUsed > 0 && reapOne(false)) {
        }
    }
    void releaseAll();
    bool issueWrite(const unsigned char* bytes, DWORD length);
    bool hasRoom() const { return ringUsed < ring.size() && writesUsed < writes.size(); }
    COMSTAT status(const std::string& context);
};

// Frees the oldest pending write when it has completed (or, with wait, once it has).
bool SerialDevice::Impl::reapOne(bool wait) {
    PendingWrite& oldest = writes[writesStart];
    if (!HasOverlappedIoCompleted(&oldest.overlapped)) {
        if (!wait) return false;
        // The write has no event of its own; it completes soon after a purge.
        for (int i = 0; i < 5000 && !HasOverlappedIoCompleted(&oldest.overlapped); ++i) Sleep(1);
    }
    DWORD done = 0;
    GetOverlappedResult(handle, &oldest.overlapped, &done, FALSE);
    ringStart = (ringStart + oldest.length) % ring.size();
    ringUsed -= oldest.length;
    writesStart = (writesStart + 1) % writes.size();
    --writesUsed;
    return true;
}

void SerialDevice::Impl::releaseAll() {
    while (writesUsed > 0) reapOne(true);
}

bool SerialDevice::Impl::issueWrite(const unsigned char* bytes, DWORD length) {
    PendingWrite& slot = writes[(writesStart + writesUsed) % writes.size()];
    std::memset(&slot.overlapped, 0, sizeof slot.overlapped);
    slot.overlapped.hEvent = writeEvent;
    slot.length = length;
    if (!WriteFile(handle, bytes, length, nullptr, &slot.overlapped) &&
        GetLastError() != ERROR_IO_PENDING)
        return false;
    ringUsed += length;
    ++writesUsed;
    return true;
}

COMSTAT SerialDevice::Impl::status(const std::string& context) {
    DWORD flags = 0;
    COMSTAT stat{};
    if (!ClearCommError(handle, &flags, &stat)) portFailure(context);
    if (flags & CE_OVERRUN) errors.overrun = true;
    if (flags & CE_FRAME) errors.framing = true;
    if (flags & CE_RXPARITY) errors.parity = true;
    if (flags & CE_RXOVER) errors.bufferOverflow = true;
    return stat;
}

namespace {

void applySettings(HANDLE handle, const LineSettings& settings, bool dtr, bool rts,
                   const std::string& context) {
    if (settings.baud == 0 || settings.dataBits < 5 || settings.dataBits > 8 ||
        (settings.stopBits != 1 && settings.stopBits != 2))
        throw systemError(context, ERROR_INVALID_PARAMETER);
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle, &dcb)) portFailure(context);
    dcb.BaudRate = settings.baud;
    dcb.fBinary = TRUE;
    dcb.fParity = settings.parity != Parity::kNone;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = dtr ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = rts ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
    dcb.fAbortOnError = settings.abortOnError;
    dcb.ByteSize = static_cast<BYTE>(settings.dataBits);
    dcb.Parity = settings.parity == Parity::kOdd    ? ODDPARITY
                 : settings.parity == Parity::kEven ? EVENPARITY
                                                    : NOPARITY;
    dcb.StopBits = settings.stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    if (!SetCommState(handle, &dcb)) portFailure(context);
}

}  // namespace

SerialDevice::SerialDevice() : impl_(new Impl) {}

SerialDevice::~SerialDevice() {
    close();
}

std::string SerialDevice::deviceName(int portIndex) {
    if (portIndex < 0) return "";
    return "\\\\.\\COM" + std::to_string(portIndex + 1);
}

std::string SerialDevice::portLabel(int portIndex) {
    return "COM" + std::to_string(portIndex + 1);
}

void SerialDevice::open(int portIndex) {
    close();
    const std::string context = "open " + portLabel(portIndex);
    if (portIndex < 0) throw SerialOpenError(context, ERROR_INVALID_PARAMETER, "");
    if (s_heldPorts.count(portIndex) != 0)
        throw SerialOpenError(context, ERROR_ACCESS_DENIED, deviceName(portIndex));
    acquire(deviceName(portIndex), context);
    portIndex_ = portIndex;
    name_ = portLabel(portIndex);
    s_heldPorts.insert(portIndex);
}

void SerialDevice::openDevice(const std::string& path) {
    close();
    const std::string context = "open " + path;
    if (path.empty()) throw SerialOpenError(context, ERROR_INVALID_PARAMETER, path);
    // "COM12" only names a device below \\.\ (the DOS names stop at COM9).
    const bool bare = path.compare(0, 3, "COM") == 0 || path.compare(0, 3, "com") == 0;
    acquire(bare ? "\\\\.\\" + path : path, context);
    name_ = path;
}

void SerialDevice::acquire(const std::string& path, const std::string& context) {
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw SerialOpenError(context, static_cast<int>(GetLastError()), path);
    HANDLE events[3] = {};
    try {
        for (HANDLE& event : events) {
            event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
            if (event == nullptr) throw systemError(context);
        }
        if (!SetupComm(handle, kReceiveQueue, kTransmitQueue)) throw systemError(context);
        if (!SetCommMask(handle, 0)) throw systemError(context);
        // Reads return at once with what has arrived; writes have no time limit.
        COMMTIMEOUTS timeouts{};
        timeouts.ReadIntervalTimeout = MAXDWORD;
        if (!SetCommTimeouts(handle, &timeouts)) throw systemError(context);
        // The control block raises DTR and RTS.
        applySettings(handle, settings_, true, true, context);
        DWORD flags = 0;
        COMSTAT stat{};
        if (!ClearCommError(handle, &flags, &stat)) throw systemError(context);
    } catch (const SystemError& e) {
        for (HANDLE event : events)
            if (event != nullptr) CloseHandle(event);
        CloseHandle(handle);
        throw SerialOpenError(context, e.code(), path);
    }
    Impl& d = *impl_;
    d.handle = handle;
    d.readOverlapped = OVERLAPPED{};
    d.readOverlapped.hEvent = events[0];
    d.waitOverlapped = OVERLAPPED{};
    d.waitOverlapped.hEvent = events[1];
    d.writeEvent = events[2];
    d.waitPending = d.rxMaskSet = false;
    d.ring.assign(kTransmitQueue, 0);
    d.writes.assign(kTransmitQueue, Impl::PendingWrite{});
    d.ringStart = d.ringUsed = d.writesStart = d.writesUsed = 0;
    d.dtr = d.rts = true;
    d.errors = LineErrors{};
}

bool SerialDevice::isOpen() const {
    return impl_->handle != INVALID_HANDLE_VALUE;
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
        applySettings(impl_->handle, settings, impl_->dtr, impl_->rts, context);
    } else if (settings.baud == 0 || settings.dataBits < 5 || settings.dataBits > 8 ||
               (settings.stopBits != 1 && settings.stopBits != 2)) {
        throw systemError(context, ERROR_INVALID_PARAMETER);
    }
    settings_ = settings;
}

size_t SerialDevice::read(void* buffer, size_t maxBytes) {
    if (!isOpen() || maxBytes == 0) return 0;
    Impl& d = *impl_;
    const std::string context = "read " + name_;
    // Only what is known to have arrived is asked for: Wine leaves an overlapped read of
    // an empty port pending despite the time-outs.
    const DWORD waiting = d.status(context).cbInQue;
    if (waiting == 0) return 0;
    const DWORD want = maxBytes < waiting ? static_cast<DWORD>(maxBytes) : waiting;
    DWORD got = 0;
    ResetEvent(d.readOverlapped.hEvent);
    if (!ReadFile(d.handle, buffer, want, nullptr, &d.readOverlapped) &&
        GetLastError() != ERROR_IO_PENDING)
        portFailure(context);
    if (WaitForSingleObject(d.readOverlapped.hEvent, 1000) != WAIT_OBJECT_0) CancelIo(d.handle);
    if (!GetOverlappedResult(d.handle, &d.readOverlapped, &got, TRUE) &&
        GetLastError() != ERROR_OPERATION_ABORTED)
        portFailure(context);
    return got;
}

size_t SerialDevice::write(const void* bytes, size_t count) {
    if (!isOpen()) return 0;
    Impl& d = *impl_;
    d.reapCompleted();
    const unsigned char* source = static_cast<const unsigned char*>(bytes);
    const size_t room = d.ring.size() - d.ringUsed;
    const size_t take = count < room ? count : room;
    size_t done = 0;
    while (done < take) {
        const size_t end = (d.ringStart + d.ringUsed) % d.ring.size();
        size_t piece = d.ring.size() - end;
        if (piece > take - done) piece = take - done;
        std::memcpy(&d.ring[end], source + done, piece);
        if (!d.issueWrite(&d.ring[end], static_cast<DWORD>(piece))) portFailure("write " + name_);
        done += piece;
    }
    return done;
}

size_t SerialDevice::inputWaiting() {
    if (!isOpen()) return 0;
    return impl_->status("input queue " + name_).cbInQue;
}

size_t SerialDevice::outputWaiting() {
    if (!isOpen()) return 0;
    Impl& d = *impl_;
    d.reapCompleted();
    const size_t queued = d.status("output queue " + name_).cbOutQue;
    // The driver counts the bytes of issued writes; Wine counts only what it has passed
    // on to its host's port, so the writes not yet completed count as well.
    return queued > d.ringUsed ? queued : d.ringUsed;
}

bool SerialDevice::waitReadable(uint32_t timeoutMs) {
    if (!isOpen()) return false;
    return waitReadableOrKey(timeoutMs, false);
}

bool SerialDevice::waitReadableOrKey(uint32_t timeoutMs, bool keys) {
    const HANDLE console = keys ? consoleInput() : nullptr;
    if (console != nullptr && consoleKeyWaiting(console)) return true;
    if (!isOpen()) {
        if (console == nullptr) {
            Sleep(timeoutMs);
            return false;
        }
        const DWORD start = GetTickCount();
        for (;;) {
            const DWORD spent = GetTickCount() - start;
            if (spent >= timeoutMs) return false;
            if (WaitForSingleObject(console, timeoutMs - spent) != WAIT_OBJECT_0) return false;
            if (consoleKeyWaiting(console)) return true;
        }
    }
    Impl& d = *impl_;
    const std::string context = "wait " + name_;
    if (d.status(context).cbInQue > 0) return true;
    if (timeoutMs == 0) return false;
    if (!d.rxMaskSet) {
        if (!SetCommMask(d.handle, EV_RXCHAR)) portFailure(context);
        d.rxMaskSet = true;
    }
    const DWORD start = GetTickCount();
    for (;;) {
        if (!d.waitPending) {
            ResetEvent(d.waitOverlapped.hEvent);
            if (WaitCommEvent(d.handle, &d.waitEvents, &d.waitOverlapped)) {
                // An event left from bytes already read: it ends this wait at once, the
                // next one blocks. Sleep(0) keeps a run of them from hogging the processor.
                Sleep(0);
            } else if (GetLastError() == ERROR_IO_PENDING) {
                d.waitPending = true;
            } else {
                portFailure(context);
            }
        }
        // A byte that came after the first look but before the wait was set up may have
        // left no event behind.
        if (d.status(context).cbInQue > 0) return true;
        const DWORD spent = GetTickCount() - start;
        if (spent >= timeoutMs) return false;
        if (!d.waitPending) continue;
        const HANDLE handles[2] = {d.waitOverlapped.hEvent, console};
        const DWORD woke =
            WaitForMultipleObjects(console != nullptr ? 2 : 1, handles, FALSE, timeoutMs - spent);
        if (woke == WAIT_OBJECT_0) {
            DWORD unused = 0;
            d.waitPending = false;
            // A wait the driver ended with a failure: a device that went away ends every
            // new wait at once the same way, so the failure is reported, not waited on.
            if (!GetOverlappedResult(d.handle, &d.waitOverlapped, &unused, FALSE) &&
                GetLastError() != ERROR_OPERATION_ABORTED)
                portFailure(context);
        } else if (woke == WAIT_OBJECT_0 + 1 && consoleKeyWaiting(console)) {
            return true;
        }
    }
}

bool SerialDevice::waitWritable(uint32_t timeoutMs) {
    if (!isOpen()) return false;
    Impl& d = *impl_;
    d.reapCompleted();
    if (d.hasRoom() || timeoutMs == 0) return d.hasRoom();
    // Writes complete in order: once the event is set again, the oldest one is done. A
    // completion between the reset and the look below is caught by the look.
    ResetEvent(d.writeEvent);
    d.reapCompleted();
    if (!d.hasRoom()) WaitForSingleObject(d.writeEvent, timeoutMs);
    d.reapCompleted();
    return d.hasRoom();
}

void SerialDevice::purgeReceive() {
    if (isOpen() && !PurgeComm(impl_->handle, PURGE_RXABORT | PURGE_RXCLEAR))
        portFailure("purge input " + name_);
}

void SerialDevice::purgeTransmit() {
    if (!isOpen()) return;
    if (!PurgeComm(impl_->handle, PURGE_TXABORT | PURGE_TXCLEAR))
        portFailure("purge output " + name_);
    impl_->releaseAll();
}

namespace {

// Virtual ports without modem lines (Wine on a pseudo-terminal, some USB and Bluetooth
// drivers) refuse the call; that is not a failure of the line.
void setModemLine(HANDLE handle, DWORD function, const std::string& context) {
    if (EscapeCommFunction(handle, function)) return;
    const DWORD error = GetLastError();
    if (error != 0 && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION &&
        error != ERROR_INVALID_PARAMETER)
        throw systemError(context, static_cast<int>(error));
}

}  // namespace

void SerialDevice::setDTR(bool raised) {
    if (!isOpen()) return;
    setModemLine(impl_->handle, raised ? SETDTR : CLRDTR, "DTR " + name_);
    impl_->dtr = raised;
}

void SerialDevice::setRTS(bool raised) {
    if (!isOpen()) return;
    setModemLine(impl_->handle, raised ? SETRTS : CLRRTS, "RTS " + name_);
    impl_->rts = raised;
}

LineErrors SerialDevice::lineErrors() {
    if (!isOpen()) return LineErrors{};
    impl_->status("line status " + name_);
    LineErrors errors = impl_->errors;
    impl_->errors = LineErrors{};
    return errors;
}

void SerialDevice::close() {
    if (!isOpen()) return;
    Impl& d = *impl_;
    PurgeComm(d.handle, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    EscapeCommFunction(d.handle, CLRDTR);
    EscapeCommFunction(d.handle, CLRRTS);
    // A mask change ends a pending WaitCommEvent.
    if (d.rxMaskSet) SetCommMask(d.handle, 0);
    // The ring must outlive every write the driver still holds.
    CancelIo(d.handle);
    d.releaseAll();
    // The cancelled wait must be over before its OVERLAPPED goes.
    if (d.waitPending) WaitForSingleObject(d.waitOverlapped.hEvent, 1000);
    CloseHandle(d.handle);
    CloseHandle(d.readOverlapped.hEvent);
    CloseHandle(d.waitOverlapped.hEvent);
    CloseHandle(d.writeEvent);
    d.handle = INVALID_HANDLE_VALUE;
    d.readOverlapped = OVERLAPPED{};
    d.waitOverlapped = OVERLAPPED{};
    d.writeEvent = nullptr;
    d.waitPending = d.rxMaskSet = false;
    if (portIndex_ >= 0) s_heldPorts.erase(portIndex_);
    portIndex_ = -1;
    name_.clear();
}

}  // namespace platform
