// The firmware loader's dialogue with the instrument's built-in monitor: wake it, step
// up the line rate, erase the flash memory except the databases, send the Intel HEX
// image record by record, optionally compare it, write the signature and restart the
// instrument. Every message goes to the console with the "VK40LOAD:  " prefix.
#pragma once

#include <istream>
#include <stdexcept>
#include <string>

#include "loaderio.h"
#include "serial32.h"

struct LoaderSettings {
    bool autoSearch = true;
    int fixedPort = 0;  // 0-based: COM1 is 0
    long loadRate = 38400;
    bool verify = false;
    bool debugLog = false;
    bool ignoreErrors = false;
    bool signatureOnly = false;
    std::string imageFile = "VK40.HEX";
};

// A step of the load went wrong; what() is the reason printed after "because: ".
class LoadFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The texts the monitor's replies are judged by.
bool replyReportsSuccess(const std::string& reply);

class FirmwareLoader {
  public:
    static constexpr const char* kPrefix = "VK40LOAD:  ";
    static constexpr const char* kWakeSentence =
        "$$$$$$PRVO,Hello,Return to Monitor*24\r123456789abcdef01";

    FirmwareLoader(const LoaderSettings& settings, LoaderConsole& console, LoaderClock& clock);

    // Reads the pending key presses; true once any Escape has been seen in this run.
    bool escapePressed();
    bool escapeSeen() const { return escapes != 0; }
    int errorCount() const { return errors; }

    // The monitor's prompt: true when a CR brings back text ending with "\r\nN>".
    bool promptCheck(serial& port);
    // Sends the wake sentence at `first` bit/s and leaves the port at `second`.
    void wake(serial& port, long first, long second);
    // Has the monitor and then the port change to `rate`.
    void setMonitorRate(serial& port, long rate);
    // Sends one record and a CR; true when it was the end record or the monitor has
    // said something. Paced: a NUL after each data byte, and stop at monitor output.
    bool sendRecord(serial& port, const std::string& record, bool paced);
    // Sends the whole image from its start; `again` is the command that puts the monitor
    // back into the mode of this pass after it spoke. True when its final reply reports
    // success. Throws LoadFailure on Escape, HexFileError on a malformed record.
    bool sendImage(serial& port, std::istream& image, long fileSize, bool paced, const char* again);
    // The whole loading over a connected port; true when no error was counted.
    bool load(serial& port, std::istream& image, long fileSize);

    // "VK40LOAD:  <label> %5.1f minutes" for the time since `startMs`.
    void printElapsed(const char* label, std::uint64_t startMs);

  private:
    void say(const std::string& text) { console.print(text); }
    void loadSteps(serial& port, std::istream& image, long fileSize);
    void identify(serial& port);
    // The erase; `stepStart` is when the step timer started, for "Erase took".
    void erase(serial& port, std::uint64_t stepStart);

    const LoaderSettings& settings;
    LoaderConsole& console;
    LoaderClock& clock;
    int escapes = 0;
    int errors = 0;
};
