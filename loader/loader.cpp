#include "loader.h"

#include <cstdio>

#include "imageSender.h"
#include "signature.h"

namespace {

constexpr const char* kLoadCommand = "zl 8000:0\r";
constexpr const char* kCompareCommand = "zc\r";
constexpr const char* kEraseCommand = "ze 8000:0 50000\r";
// A reply to a command comes within this time, once the command has been sent.
constexpr unsigned kReplyMs = 1000;
constexpr unsigned kEraseMs = 15000;

// How long a prompt may take to come back: 40 character times, and the line's delays.
unsigned promptMs(const serial& port) {
    return port.CharTimesMs(40) + 500;
}

std::string prefixed(const std::string& text) {
    return FirmwareLoader::kPrefix + text;
}

// The reply without the monitor's echo of the command line, when it begins with it.
std::string withoutEcho(const std::string& reply, const std::string& command) {
    const std::string echo = command.substr(0, command.size() - 1) + "\r\n";
    return reply.compare(0, echo.size(), echo) == 0 ? reply.substr(echo.size()) : reply;
}

}  // namespace

FirmwareLoader::FirmwareLoader(const LoaderSettings& settings, LoaderConsole& console,
                               platform::Clock& clock)
    : settings(settings), console(console), clock(clock) {}

bool FirmwareLoader::escapePressed() {
    escapes += console.readEscapes();
    return escapes != 0;
}

void FirmwareLoader::printElapsed(const char* label, std::uint32_t startTicks) {
    const double seconds = static_cast<double>(clock.ticks() - startTicks) / 1000.0;
    say(prefixed(strprintf("%s %5.1f minutes\n", label, seconds / 60 + 0.05)));
}

bool FirmwareLoader::promptCheck(serial& port) {
    port.Drain(40);
    port << '\r';
    ReplyReader reader(port, clock);
    // 40 character times for the CR and the reply, and the line's own delays.
    return endsWithPrompt(reader.untilPrompt(promptMs(port)));
}

void FirmwareLoader::wake(serial& port, long first, long second) {
    port.SetSpeed(first);
    port.WaitChars(80);
    port << std::string(kWakeSentence);
    port.WaitChars(80);
    port.SetSpeed(second);
    port.WaitChars(80);
}

bool FirmwareLoader::findMonitor(serial& port) {
    wake(port, 4800, 19200);
    wake(port, 19200, 19200);
    return promptCheck(port) || monitorAtItsRates(port);
}

bool FirmwareLoader::monitorAtItsRates(serial& port) {
    // A monitor an earlier run left in load or compare mode takes a CR for an empty
    // record; a line that is no record ends that mode.
    ImageSender sender(port, console, clock, nullptr);
    for (long rate : kMonitorRates) {
        port.SetSpeed(rate);
        if (sender.backToPrompt(promptMs(port) + port.CharTimesMs(40)) && promptCheck(port))
            return true;
    }
    port.SetSpeed(19200);
    return false;
}

void FirmwareLoader::setMonitorRate(serial& port, long rate) {
    ReplyReader reader(port, clock);
    port.FlushInput();
    port << '\r';
    reader.untilPrompt(promptMs(port));
    port << strprintf("po %ld\r", rate);
    // The monitor answers at the new rate, which reads as noise at the old one.
    clock.sleep(200);
    port.FlushInput();
    port.SetSpeed(rate);
    clock.sleep(100);
    port.FlushInput();
    port << '\r';
    reader.untilPrompt(promptMs(port));
}

void FirmwareLoader::identify(serial& port) {
    setMonitorRate(port, 9600);
    port.Drain(50);
    ReplyReader reader(port, clock);
    port << std::string("iw fff4\r");
    std::string reply = reader.untilPrompt(kReplyMs);
    unsigned word = 0;
    if (std::sscanf(reply.c_str(), "iw fff4 FFF4: %4x", &word) == 1)
        say(prefixed(strprintf("PRL=x%02x (PID=x%02X)\n", (word >> 8) & 0xFF, word & 0xFF)));
    else
        say(prefixed("Can't read PRL, buffer=" + reply + "\n"));

    port.Drain(20);
    port << std::string("d ffff:8\r");
    reply = reader.untilPrompt(kReplyMs);
    unsigned v[8] = {};
    const int got =
        std::sscanf(reply.c_str(), "d ffff:8 FFFF:0008 -%2x %2x %2x %2x %2x %2x %2x %2x", &v[0],
                    &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
    if (got == 8)
        say(prefixed(strprintf("VK Area: %02X %02X %02X %02X %02X %02X %02X %02X\n", v[0], v[1],
                               v[2], v[3], v[4], v[5], v[6], v[7])));
    else
        say(prefixed(strprintf("Can't read VK area, i=%d, buffer=%100s\n", got < 0 ? 0 : got,
                               reply.c_str())));
}

void FirmwareLoader::erase(serial& port, std::uint32_t stepStart) {
    say(prefixed("Erasing flash ROM except NDBs (about 15 seconds)\n"));
    port << std::string(kEraseCommand);
    erased = true;
    ReplyReader reader(port, clock, [this] { return escapePressed(); });
    const std::string reply = withoutEcho(reader.untilPrompt(kEraseMs), kEraseCommand);
    std::string note;
    static const std::string kNote = "FLASHNOTE: ";
    if (reply.compare(0, kNote.size(), kNote) == 0) {
        note = reply.substr(kNote.size());
        note = note.substr(0, note.find_first_of("\r\n"));
    } else if (reply.find("AOK") == std::string::npos) {
        say(prefixed("Error output trying to erase the flash ROM:\n  " + reply + "\n"));
        throw LoadFailure("Failed to erase the flash ROM");
    }
    printElapsed("Erase took", stepStart);
    say(prefixed("Response from Erase command:\n  FLASHNOTE: " + note + "\n"));
}

void FirmwareLoader::writeSignature(serial& port) {
    say(prefixed("Loading Signature ( 0.1 minutes)\n"));
    ImageSender sender(port, console, clock, nullptr);
    if (!sender.send(signatureImage(), kLoadCommand, true, 0)) {
        say(prefixed("Error writing Signature.\n"));
        ++errors;
    }
}

void FirmwareLoader::loadSteps(serial& port, const HexImage& image, long fileSize) {
    std::uint32_t stepStart = clock.ticks();
    if (!settings.signatureOnly) {
        setMonitorRate(port, settings.loadRate);
        if (!promptCheck(port)) throw LoadFailure("Failed to step up transmission rate");
        port << std::string("E 1ff:1\r");
        clock.sleep(100);
        port << std::string("0\r");
        clock.sleep(200);
        if (!promptCheck(port)) throw LoadFailure("Lost connect after erasing RAM signature");

        erase(port, stepStart);

        stepStart = clock.ticks();
        say(prefixed("Loading VK40 ROM\n"));
        ImageSender sender(port, console, clock, [this] { return escapePressed(); });
        if (!sender.send(image, kLoadCommand, settings.loadRate <= 9600, fileSize))
            throw LoadFailure("Couldn't program the flash ROM");
        printElapsed("Load took", stepStart);

        if (settings.verify) {
            const std::uint32_t verifyStart = clock.ticks();
            clock.sleep(200);
            say(prefixed("Verifying VK40 ROM\n"));
            if (!sender.send(image, kCompareCommand, false, fileSize))
                throw LoadFailure("Verification of the flash ROM failed");
            printElapsed("Verify took", verifyStart);
        }
    }

    stepStart = clock.ticks();
    clock.sleep(200);
    writeSignature(port);
    printElapsed("Signature load took", stepStart);

    setMonitorRate(port, 19200);
    say(prefixed("Start VK40 running newly loaded software:\n"));
    port << std::string("g\r");
    port.IgnoreErrors();
    say(prefixed("VK40 Startup Response:\n"));
    // The software's greeting has no prompt at its end: it is done when the line has
    // been quiet for a second.
    ReplyReader reader(port, clock);
    say(reader.untilQuiet(1000, 5000));
    say(".....\n");
}

void FirmwareLoader::leaveReachable(serial& port) {
    ImageSender(port, console, clock, nullptr).backToPrompt();
    setMonitorRate(port, 19200);
    bool reached = promptCheck(port);
    // The monitor may not have taken the rate change (a failed step-up): find it.
    if (!reached && monitorAtItsRates(port)) {
        setMonitorRate(port, 19200);
        reached = promptCheck(port);
    }
    if (!reached)
        say(
            prefixed("The VK40 does not answer now. Run FLASH32 again in a minute; if it still "
                     "finds no VK40, switch the VK40 off and on.\n"));
    else if (erased)
        say(
            prefixed("The flash memory is erased: the VK40 waits in its monitor for FLASH32 to "
                     "load it again.\n"));
    else
        say(prefixed("The flash memory was not erased; the VK40 waits in its monitor.\n"));
}

bool FirmwareLoader::load(serial& port, const HexImage& image, long fileSize) {
    try {
        return loadOn(port, image, fileSize);
    } catch (const SerialLineLost& e) {
        // Nothing reaches the instrument any more: no way back to its monitor to try.
        say(strprintf("\nVK40LOAD:   Load failed, because: %s\n", e.what()));
        say(prefixed(erased ? "The flash memory may hold an incomplete image: connect the VK40 "
                              "again and run FLASH32 to load it.\n"
                            : "The flash memory was not erased.\n"));
        say("\n===========================\n\n");
        ++errors;
        return false;
    }
}

bool FirmwareLoader::loadOn(serial& port, const HexImage& image, long fileSize) {
    identify(port);
    port.Drain(20);
    port << std::string("e 1200:0 0\r");
    ReplyReader(port, clock).untilPrompt(kReplyMs);
    try {
        loadSteps(port, image, fileSize);
    } catch (const LoadFailure& e) {
        say(strprintf("\nVK40LOAD:   Load failed, because: %s\n", e.what()));
        ++errors;
    }
    if (errors)
        leaveReachable(port);
    else
        setMonitorRate(port, 19200);
    if (errors) say("\n===========================\n\n");
    return errors == 0;
}
