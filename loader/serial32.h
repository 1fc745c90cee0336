// The firmware loader's serial port: one numbered COM port with a fixed framing, bit
// rate changes, byte and string writes, reads that never block, waits measured in
// character times, and a log of all traffic ("serial_data_log.txt") when asked.
//
// Every failed system call is reported on the console ("Winbloze Serial COM%d Error in
// ...") and the operation returns its neutral value; nothing is thrown for line trouble.
// While the port is unusable (it could not be opened and set up) every operation does
// nothing. Constructor arguments out of range end the program through navASSERTfail.
// Waits take their time from the clock: pauses are its sleeps, and waiting for input is
// a blocking wait on the line through it.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "clock.h"
#include "loaderio.h"
#include "serialline.h"

enum ParityT { pcs_NO_PARITY, pcs_ODD_PARITY, pcs_EVEN_PARITY };

// Copies the port's traffic into a file, with "\nO: " or "\nI: " where the direction
// changes. Bytes are logged unchanged, NUL bytes included.
class SerialLogger {
  public:
    static constexpr const char* kFileName = "serial_data_log.txt";

    // With `enabled`, creates (replaces) the log file at `path`; when that fails, prints
    // "Cannot open serial data log file !" on the console and stays disabled.
    SerialLogger(bool enabled, LoaderConsole& console, const std::string& path = kFileName);
    ~SerialLogger();
    SerialLogger(const SerialLogger&) = delete;
    SerialLogger& operator=(const SerialLogger&) = delete;

    void logOutput(const char* data, std::size_t n);
    void logInput(char c);

  private:
    void turn(int direction);

    bool enabled;
    std::FILE* file = nullptr;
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
    std::string logPath = SerialLogger::kFileName;
    std::string devicePath{};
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
    std::string label;  // "COM<port + 1>", or the device path
    SerialLogger logger;
    LoaderConsole& console;
    platform::Clock& clock;
};
