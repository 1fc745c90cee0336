/*
 * Implements the port, its share of the traffic log, and the services that ports share. A serial
 * opens its line through the services' opener, applies the framing and sets reads to return at
 * once; it becomes usable only when all three steps succeed. Every later operation goes through
 * the SerialLine and sends failures to report. report prints the failure, or, for a lost line,
 * marks the port unusable and throws SerialLineLost. Bytes in both directions pass through a
 * SerialLogger into the one SerialLogFile the services create on first request. That file is
 * written under a temporary name and committed under its real name by closeLog.
 */
#include "serial32.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "n_assert.h"
#include "serial.h"

SerialLogFile::SerialLogFile(const std::string& path)
    : pending(path), file(std::fopen(pending.tempPath().c_str(), "wb")) {}

SerialLogFile::~SerialLogFile() {
    close();
}

void SerialLogFile::write(const char* data, std::size_t n) {
    // Only the first failing write's errno is kept; an errno of 0 becomes EIO, so that writeError
    // is nonzero whenever a write fell short.
    if (file && std::fwrite(data, 1, n, file) != n && writeError == 0)
        writeError = errno != 0 ? errno : EIO;
}

std::string SerialLogFile::close() {
    if (!file) return "";
    const bool closed = std::fclose(file) == 0;
    if (!closed && writeError == 0) writeError = errno != 0 ? errno : EIO;
    // Clearing the pointer makes a second close, such as the destructor's after closeLog, return
    // "" at once.
    file = nullptr;
    // After a failed write or close the temporary file is not committed, so an older log keeps its
    // name.
    if (writeError != 0) return std::strerror(writeError);
    try {
        pending.commit();
    } catch (const platform::SystemError& e) {
        return e.osText();
    }
    return "";
}

SerialLogger::SerialLogger(std::shared_ptr<SerialLogFile> logFile, const std::string& portLabel)
    : file(std::move(logFile)), portLine("\n=== " + portLabel) {}

// A port that never carried a byte (one that could not be opened) is not worth a line.
void SerialLogger::turn(int to) {
    if (direction == to) return;
    // Only the first turn writes the port line: output then input gives "\n=== COM1", "\nO: ",
    // bytes, "\nI: ", bytes.
    if (direction == 0) file->write(portLine.data(), portLine.size());
    direction = to;
    file->write(to == 2 ? "\nO: " : "\nI: ", 4);
}

void SerialLogger::logOutput(const char* data, std::size_t n) {
    if (!file || n == 0) return;
    turn(2);
    file->write(data, n);
}

void SerialLogger::logInput(char c) {
    if (!file) return;
    turn(1);
    file->write(&c, 1);
}

std::shared_ptr<SerialLogFile> SerialServices::runLog() {
    // The file is created on the first call only; a file that failed to open is kept, so the
    // message prints once and later calls return null.
    if (!log) {
        log = std::make_shared<SerialLogFile>(logPath);
        if (!log->ok()) console.print("Cannot open serial data log file !\n");
    }
    return log->ok() ? log : nullptr;
}

void SerialServices::closeLog() {
    if (!log) return;
    const std::string failure = log->close();
    if (!failure.empty())
        console.print("Cannot write serial data log file " + log->path() + ": " + failure + "\n");
}

serial::serial(SerialServices& services, int Port, long baud, ParityT Parity, int Bits,
               int StopBits, int _UseModemControl, bool log)
    : baud(baud),
      label(services.devicePath.empty() ? strprintf("COM%d", Port + 1) : services.devicePath),
      lostLabel(services.devicePath.empty() ? platform::SerialDevice::portLabel(Port)
                                            : services.devicePath),
      logger(log ? services.runLog() : nullptr, label),
      console(services.console),
      clock(services.clock) {
    // The condition texts are part of the assertion messages: keep them as written.
    // clang-format off
    n_assert(_UseModemControl == 0);
    n_assert(0<=Port && Port<=12);
    n_assert(Bits==7 || Bits==8);
    n_assert(StopBits==1 || StopBits==2);
    n_assert(Parity == pcs_NO_PARITY);
    // clang-format on
    // A device that cannot be opened is the caller's to report.
    try {
        // Without an opener, handle stays null and the port reports "no such device".
        if (services.open) handle = services.open(Port, services.devicePath);
    } catch (const SerialLineError& e) {
        openFailure = e.what();
        // Returning here leaves unusable true, so every operation on this port does nothing.
        return;
    }
    if (!handle) {
        openFailure = "no such device";
        return;
    }
    dcb.baud = baud;
    dcb.bits = Bits;
    dcb.stopBits = StopBits;
    dcb.abortOnError = true;
    try {
        handle->applyState(dcb);
    } catch (const SerialLineError& e) {
        // For a lost line, report throws SerialLineLost out of the constructor.
        report("serial::serial: SetCommState", e);
        return;
    }
    try {
        handle->setReadsReturnAtOnce();
    } catch (const SerialLineError& e) {
        report("serial::serial: SetCommTimeouts", e);
        return;
    }
    unusable = false;
}

serial::~serial() = default;

void serial::report(const std::string& operation, const SerialLineError& e) {
    if (e.lineLost()) {
        // Every call would fail the same way from now on: one message, and the load ends.
        unusable = true;
        // unusable is set before the throw, so any later call does nothing.
        throw SerialLineLost("Lost the connection to the VK40 on " + lostLabel + ": " + e.what());
    }
    console.print(strprintf("Winbloze Serial %s Error in %s:\n... Error(%d) %s\n", label.c_str(),
                            operation.c_str(), e.code(), e.what()));
}

int serial::InputCharsReady() {
    if (unusable) return 0;
    try {
        return static_cast<int>(handle->clearErrors());
    } catch (const SerialLineError& e) {
        report("serial::InputCharsReady: ClearCommError", e);
        return 0;
    }
}

int serial::SetSpeed(long newBaud) {
    if (unusable) return -1;
    FlushInput();
    // The change is made on a copy, and dcb and baud are updated only after it succeeds.
    SerialLineState wanted = dcb;
    wanted.baud = newBaud;
    try {
        handle->applyState(wanted);
    } catch (const SerialLineError& e) {
        report(strprintf("serial::SetSpeed(baud=%ld): SetCommState", newBaud), e);
        return -1;
    }
    dcb = wanted;
    baud = newBaud;
    // The ten character times are measured at the new rate: 10 ms at 19200 or 9600 bit/s, 20 ms at
    // 4800.
    WaitChars(10);
    FlushInput();
    return 0;
}

serial& serial::operator<<(char c) {
    if (unusable) return *this;
    logger.logOutput(&c, 1);
    try {
        handle->write(&c, 1);
    } catch (const SerialLineError& e) {
        report("serial::<< WriteFile", e);
        console.print(
            strprintf("... wrote %d (of %d) characters\n", static_cast<int>(e.done()), 1));
    }
    return *this;
}

serial& serial::operator<<(const std::string& text) {
    if (unusable || text.empty()) return *this;
    logger.logOutput(text.data(), text.size());
    try {
        handle->write(text.data(), text.size());
    } catch (const SerialLineError& e) {
        report("serial::<< WriteFile (string)", e);
        console.print(strprintf("... wrote %d (of %d) characters\n", static_cast<int>(e.done()),
                                static_cast<int>(text.size())));
    }
    return *this;
}

int serial::ReadChar() {
    if (unusable) return -1;
    char c;
    try {
        // A read that gives no byte returns -1 and logs nothing.
        if (handle->read(&c, 1) != 1) return -1;
    } catch (const SerialLineError& e) {
        report("serial::>> Readfile(char)", e);
        return -1;
    }
    logger.logInput(c);
    // The cast keeps byte 0xFF as 255, apart from the -1 that means nothing arrived.
    return static_cast<unsigned char>(c);
}

std::string serial::ReadString(int n) {
    std::string text;
    if (unusable) return text;
    WaitChars(n);
    // At most n - 1 bytes are read, so n = 1 only waits.
    while (static_cast<int>(text.size()) < n - 1) {
        const int c = ReadChar();
        if (c < 0) break;
        text.push_back(static_cast<char>(c));
    }
    return text;
}

bool serial::WaitForInput(unsigned ms) {
    if (unusable) {
        // An unusable port still takes the full time, so callers' wait loops cannot spin.
        clock.sleep(ms);
        return false;
    }
    try {
        return clock.waitFor(ms, [this](std::uint32_t t) { return handle->waitInput(t); });
    } catch (const SerialLineError& e) {
        report("serial::WaitForInput: WaitCommEvent", e);
        // The wait takes its time all the same, so that a caller's loop cannot spin.
        clock.sleep(ms);
        return false;
    }
}

void serial::PurgeOutput() {
    if (unusable) return;
    try {
        handle->purgeOutput();
    } catch (const SerialLineError& e) {
        report("serial::PurgeOutput: PurgeComm", e);
    }
}

unsigned serial::CharTimesMs(long n) const {
    if (n <= 0) return 0;
    // With integer division, 4800 bit/s gives 1000 / 400 = 2 ms per character. At 19200 bit/s,
    // 1000 / 1600 = 0, so n ms is used instead. Rates below 12 bit/s take 1000 ms per character.
    const long perChar = baud >= 12 ? 1000 / (baud / 12) : 1000;
    const long ms = n * perChar;
    return static_cast<unsigned>(ms == 0 ? n : ms);
}

unsigned serial::LineTimeMs(long n) const {
    if (n <= 0 || baud <= 0) return 0;
    // Rounded up: 100 characters at 19200 bit/s is 1100000 / 19200 = 57.3, giving 58 ms.
    return static_cast<unsigned>((n * 11000L + baud - 1) / baud);
}

void serial::WaitChars(int n) {
    if (unusable || n <= 0) return;
    clock.sleep(CharTimesMs(n));
}

void serial::Drain(int n) {
    WaitChars(n);
    FlushInput();
}

void serial::FlushInput() {
    if (unusable) return;
    // The error state is cleared before the purge, so that an earlier line error left under
    // abort-on-error is reset too.
    ClearErrors();
    try {
        handle->purgeInput();
    } catch (const SerialLineError& e) {
        report("serial::FlushInput: PurgeComm", e);
    }
}

void serial::ClearErrors() {
    if (unusable) return;
    try {
        handle->clearErrors();
    } catch (const SerialLineError& e) {
        report("serial::ClearErrors", e);
    }
}

void serial::IgnoreErrors() {
    if (unusable) return;
    ClearErrors();
    dcb.abortOnError = false;
    try {
        handle->applyState(dcb);
    } catch (const SerialLineError& e) {
        report("serial::IgnoreErrors", e);
    }
}
