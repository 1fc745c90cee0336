// The firmware loader's serial port: one numbered COM port with a fixed framing, bit
// rate changes, byte and string writes, reads that never block, waits measured in
// character times, and a log of all traffic ("serial_data_log.txt") when asked.
//
// The log belongs to the run, not to one port: every port the run talks to with the log
// flag writes into the same file, after a line "=== <port>". The file is written as
// "serial_data_log.txt.part" and takes its name, replacing an older log, only when the
// run ends (SerialServices::closeLog), so that a log under that name is always the
// whole of a run; a run that is killed leaves the older log as it was and its own
// traffic in the ".part" file.
//
// Every failed system call is reported on the console ("Winbloze Serial COM%d Error in
// ...") and the operation returns its neutral value; nothing is thrown for line trouble,
// except for a line that is gone (hung up, or its device removed): that is not reported
// call by call but thrown once as SerialLineLost, and the port does nothing after it.
// While the port is unusable (it could not be opened and set up) every operation does
// nothing. Constructor arguments out of range end the program through navASSERTfail.
// Waits take their time from the clock: pauses are its sleeps, and waiting for input is
// a blocking wait on the line through it.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "clock.h"
#include "files.h"
#include "loaderio.h"
#include "serialline.h"

enum ParityT { pcs_NO_PARITY, pcs_ODD_PARITY, pcs_EVEN_PARITY };

// The port's line is gone. what() is "Lost the connection to the VK40 on <port>: <the
// system's reason>".
class SerialLineLost : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The traffic log file of a run.
class SerialLogFile {
  public:
    static constexpr const char* kFileName = "serial_data_log.txt";

    // Creates the temporary file beside `path`; ok() is false when that fails.
    explicit SerialLogFile(const std::string& path);
    // Closes the file as close() does, quietly.
    ~SerialLogFile();
    SerialLogFile(const SerialLogFile&) = delete;
    SerialLogFile& operator=(const SerialLogFile&) = delete;

    bool ok() const { return file != nullptr; }
    const std::string& path() const { return pending.path(); }
    // Ignored once the file is closed.
    void write(const char* data, std::size_t n);
    // Gives the log its name. Returns why that failed ("" when it worked, or when the
    // file was never created or is closed already).
    std::string close();

  private:
    platform::PendingFile pending;
    std::FILE* file = nullptr;
    int writeError = 0;  // errno of the first write that failed
};

// One port's side of the log: "\nO: " or "\nI: " where the direction changes, bytes
// unchanged, NUL bytes included.
class SerialLogger {
  public:
    SerialLogger() = default;
    // Logs into `file` (may be null: no log); the port's line "=== <label>" comes before
    // its first byte.
    SerialLogger(std::shared_ptr<SerialLogFile> file, const std::string& portLabel);

    void logOutput(const char* data, std::size_t n);
    void logInput(char c);

  private:
    void turn(int direction);

    std::shared_ptr<SerialLogFile> file;
    std::string portLine;
    int direction = 0;  // 0 none yet, 1 input, 2 output
};

// The services a port needs: console for reports, clock for waits, and the OS opener:
// (0-based port number, device path) -> line. A device path that is not empty stands
// for the port number and names the port in messages. The opener throws SerialLineError
// with the reason when the device cannot be opened (or returns null: "no such device").
struct SerialServices {
    using Opener =
        std::function<std::unique_ptr<SerialLine>(int port, const std::string& devicePath)>;
    LoaderConsole& console;
    platform::Clock& clock;
    Opener open;
    std::string logPath = SerialLogFile::kFileName;
    std::string devicePath{};
    // The run's traffic log, made by the first port opened with the log flag; when it
    // cannot be created, that port prints "Cannot open serial data log file !".
    std::shared_ptr<SerialLogFile> log{};

    // The end of the run: the traffic log takes its name (a failure is reported on the
    // console). Ports still open log nothing more.
    void closeLog();
    // The run's log, created at the first call; null when it cannot be created.
    std::shared_ptr<SerialLogFile> runLog();
};

class serial {
  public:
    serial(SerialServices& services, int Port, long baud, ParityT Parity, int Bits, int StopBits,
           int _UseModemControl, bool log);
    ~serial();
    serial(const serial&) = delete;
    serial& operator=(const serial&) = delete;

    bool usable() const { return !unusable; }
    // Why the device could not be opened ("" when it was, or when only its set-up failed).
    const std::string& OpenFailure() const { return openFailure; }
    long Baud() const { return baud; }

    // Bytes waiting in the input queue; 0 on failure.
    int InputCharsReady();
    // Discards input, applies the rate; on success waits 10 character times and
    // discards input again. 0, or -1 on failure.
    int SetSpeed(long newBaud);
    serial& operator<<(char c);
    // The text in one write, without terminator.
    serial& operator<<(const std::string& text);
    // One byte if one has arrived, else -1.
    int ReadChar();
    serial& operator>>(int& c) {
        c = ReadChar();
        return *this;
    }
    // Waits n character times, then reads up to n - 1 waiting bytes, stopping at the
    // first read that gives nothing.
    std::string ReadString(int n);
    // Waits up to ms milliseconds for input; true when bytes wait.
    bool WaitForInput(unsigned ms);
    // Discards what has not been sent yet.
    void PurgeOutput();
    // Sleeps n character times: n * (1000 / (baud / 12)) ms in integers, n ms when that
    // is 0 (rates above 12000 bit/s).
    void WaitChars(int n);
    // The milliseconds WaitChars(n) sleeps.
    unsigned CharTimesMs(long n) const;
    // The milliseconds n characters take on the line (11 bit times each: start bit, 8
    // data bits, 2 stop bits), rounded up.
    unsigned LineTimeMs(long n) const;
    // Waits n character times, then discards input.
    void Drain(int n);
    void FlushInput();
    void ClearErrors();
    // Clears the error state and switches abort-on-error off.
    void IgnoreErrors();

  private:
    void report(const std::string& operation, const SerialLineError& e);

    bool unusable = true;
    std::string openFailure;
    std::unique_ptr<SerialLine> handle;
    SerialLineState dcb;
    long baud;
    std::string label;      // "COM<port + 1>", or the device path
    std::string lostLabel;  // the same with the device: "COM2 (/dev/ttyUSB1)"
    SerialLogger logger;
    LoaderConsole& console;
    platform::Clock& clock;
};
