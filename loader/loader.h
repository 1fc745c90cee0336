// The firmware loader's dialogue with the instrument's built-in monitor: wake it, step
// up the line rate, erase the flash memory except the databases, send the Intel HEX
// image record by record, optionally compare it, write the signature and restart the
// instrument. Every message goes to the console with the "VK40LOAD:  " prefix.
//
// The monitor's replies are read until its prompt or a time-out, on a blocking wait.
// The monitor echoes each command line it takes: an echo that differs from what was
// typed means the line changed the command. Before the erase that costs nothing but the
// command typed again; the erase itself may then have erased something else, and the
// load stops. The first bytes of each database site are read before the erase and after
// it, so that databases erased never go unsaid.
// Whatever goes wrong, the instrument is left in its monitor at 19200 bit/s, where the
// next run finds it, and the user is told what its flash memory holds.
#pragma once

#include <string>

#include "clock.h"
#include "databaseCheck.h"
#include "hexImage.h"
#include "loaderio.h"
#include "replyReader.h"
#include "serial32.h"

struct LoaderSettings {
    bool autoSearch = true;
    int fixedPort = 0;       // 0-based: COM1 is 0
    std::string devicePath;  // -p: this device instead of a numbered port
    long loadRate = 38400;
    bool verify = false;
    bool debugLog = false;
    bool ignoreErrors = false;
    bool signatureOnly = false;
    std::string imageFile = "VK40.HEX";
};

class FirmwareLoader {
  public:
    static constexpr const char* kPrefix = "VK40LOAD:  ";
    static constexpr const char* kWakeSentence =
        "$$$$$$PRVO,Hello,Return to Monitor*24\r123456789abcdef01";
    // The rates a monitor left behind by an earlier run may be at.
    static constexpr long kMonitorRates[] = {19200, 38400, 9600};

    FirmwareLoader(const LoaderSettings& settings, LoaderConsole& console, platform::Clock& clock);

    // Reads the pending key presses; true once any Escape has been seen in this run.
    bool escapePressed();
    bool escapeSeen() const { return escapes != 0; }
    int errorCount() const { return errors; }

    // The monitor's prompt: true when a CR brings back text ending with "\r\nN>".
    bool promptCheck(serial& port);
    // Sends the wake sentence at `first` bit/s and leaves the port at `second`.
    void wake(serial& port, long first, long second);
    // Wakes the instrument and finds its monitor: the wake at 4800 and 19200 bit/s, then
    // the rates a monitor left in load or compare mode may be at. True when the prompt
    // answered; the port is then at the monitor's rate.
    bool findMonitor(serial& port);
    // Looks for a monitor at each of kMonitorRates, ending a load or compare mode it was
    // left in; true when it answered, the port then being at its rate.
    bool monitorAtItsRates(serial& port);
    // Has the monitor and then the port change to `rate`; false when the monitor's echo
    // of the rate command was not the command sent (it is then in `echo`, if given).
    bool setMonitorRate(serial& port, long rate, std::string* echo = nullptr);
    // The whole loading over a connected port; true when no error was counted. The image
    // was read and checked before (it is not used for signature only). A line that is
    // lost (SerialLineLost) ends it at once with one "Load failed, because:" report.
    bool load(serial& port, const HexImage& image, long fileSize);

    // "VK40LOAD:  <label> %5.1f minutes" for the time since `startTicks`.
    void printElapsed(const char* label, std::uint32_t startTicks);

  private:
    // How far the flash memory has come, for what is said after a failure.
    enum class Stage { kUntouched, kErased, kLoaded, kSigned };

    void say(const std::string& text) { console.print(text); }
    bool loadOn(serial& port, const HexImage& image, long fileSize);
    void warnDatabasesLost();
    // Types a command line and reads the reply up to the prompt; true when the monitor
    // echoed the line as it was sent.
    bool typed(serial& port, const std::string& command, std::string& reply, unsigned timeoutMs);
    // The same, once more after a changed echo; false when the second echo differs too.
    bool typedTwice(serial& port, const std::string& command, std::string& reply,
                    unsigned timeoutMs);
    // Brings the monitor back to its prompt after a changed command whose reply was `reply`.
    void closeLine(serial& port, const std::string& reply);
    // Says that the monitor did not echo `command` as sent and that it is typed again.
    void retyping(const std::string& command, const std::string& reply);
    // setMonitorRate, again once the monitor is found should the echo differ; throws
    // LoadFailure(failure) when that fails too.
    void changeRate(serial& port, long rate, const std::string& failure);
    void loadSteps(serial& port, const HexImage& image, long fileSize);
    void identify(serial& port);
    // "E 1ff:1", then "0": a changed address is left unwritten and typed again.
    void clearRamSignature(serial& port);
    // The erase; `stepStart` is when the step timer started, for "Erase took".
    void erase(serial& port, std::uint32_t stepStart);
    // The first bytes of each database site; with `before`, what they held before the
    // erase, against which a row spoilt on the line is told.
    DatabaseSnapshot readDatabases(serial& port, const DatabaseSnapshot* before = nullptr);
    // Reads the sites again and compares them with what they held before the erase.
    void checkDatabases(serial& port);
    void writeSignature(serial& port);
    // "g", again when the monitor stayed at its prompt after a changed echo.
    void startSoftware(serial& port);
    // After a failure: out of load or compare mode, back to 19200 bit/s, and say where
    // the instrument is. True when the monitor answered there.
    bool leaveReachable(serial& port);

    const LoaderSettings& settings;
    LoaderConsole& console;
    platform::Clock& clock;
    int escapes = 0;
    int errors = 0;
    Stage stage = Stage::kUntouched;
    DatabaseSnapshot sitesBefore;
    bool eraseChanged = false;
    bool sitesChecked = false;
    bool databasesLost = false;
};
