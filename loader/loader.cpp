#include "loader.h"

#include <cstdio>

#include "imageSender.h"
#include "signature.h"

namespace {

constexpr const char* kLoadCommand = "zl 8000:0\r";
constexpr const char* kCompareCommand = "zc\r";
constexpr const char* kEraseCommand = "ze 8000:0 50000\r";
constexpr const char* kStartCommand = "g\r";
// A reply to a command comes within this time, once the command has been sent.
constexpr unsigned kReplyMs = 1000;
constexpr unsigned kEraseMs = 15000;
// Reads of a database site's row before it is taken as it reads.
constexpr int kSiteReads = 3;

// How long a prompt may take to come back: 40 character times, and the line's delays.
unsigned promptMs(const serial& port) {
    return port.CharTimesMs(40) + 500;
}

std::string prefixed(const std::string& text) {
    return FirmwareLoader::kPrefix + text;
}

// A command line as the monitor echoes it, without its CR.
std::string line(const std::string& command) {
    return command.substr(0, command.size() - 1);
}

// The monitor's echo: its reply up to the first line end.
std::string echoOf(const std::string& reply) {
    return reply.substr(0, reply.find("\r\n"));
}

bool echoMatches(const std::string& reply, const std::string& command) {
    const std::string echo = line(command) + "\r\n";
    return reply.compare(0, echo.size(), echo) == 0;
}

// The reply after the echo's line, whatever the echo was.
std::string afterEcho(const std::string& reply) {
    const auto end = reply.find("\r\n");
    return end == std::string::npos ? "" : reply.substr(end + 2);
}

// Text from the line as it can be shown: control characters and bytes above 7E as <XX>.
std::string visible(const std::string& text) {
    std::string shown;
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        shown += b >= 0x20 && b < 0x7F ? std::string(1, c) : strprintf("<%02X>", b);
    }
    return shown;
}

// Why a command typed twice did not get through.
std::string commandFailure(const std::string& command, const std::string& reply) {
    if (echoOf(reply).empty())
        return "The VK40 did not answer the command \"" + line(command) + "\"";
    return "The line changed the command \"" + line(command) + "\" twice";
}

bool endsWithLineEnd(const std::string& text) {
    return text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0;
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

bool FirmwareLoader::setMonitorRate(serial& port, long rate, std::string* echo) {
    ReplyReader reader(port, clock);
    port.FlushInput();
    port << '\r';
    reader.untilPrompt(promptMs(port));
    const std::string command = strprintf("po %ld\r", rate);
    port << command;
    // The echo comes at the old rate; the prompt after it, at the new one, reads as
    // noise here.
    const std::string said = reader.until(endsWithLineEnd, 200);
    clock.sleep(100);
    port.FlushInput();
    port.SetSpeed(rate);
    clock.sleep(100);
    port.FlushInput();
    port << '\r';
    reader.untilPrompt(promptMs(port));
    if (echo) *echo = said;
    return echoMatches(said, command);
}

void FirmwareLoader::changeRate(serial& port, long rate, const std::string& failure) {
    std::string echo;
    if (setMonitorRate(port, rate, &echo)) return;
    // The monitor may have stayed at its rate or gone to another one.
    retyping(strprintf("po %ld\r", rate), echo);
    if (monitorAtItsRates(port) && setMonitorRate(port, rate)) return;
    throw LoadFailure(failure);
}

bool FirmwareLoader::typed(serial& port, const std::string& command, std::string& reply,
                           unsigned timeoutMs) {
    port << command;
    reply = ReplyReader(port, clock).untilPrompt(timeoutMs);
    return echoMatches(reply, command);
}

bool FirmwareLoader::typedTwice(serial& port, const std::string& command, std::string& reply,
                                unsigned timeoutMs) {
    if (typed(port, command, reply, timeoutMs)) return true;
    retyping(command, reply);
    closeLine(port, reply);
    return typed(port, command, reply, timeoutMs);
}

void FirmwareLoader::closeLine(serial& port, const std::string& reply) {
    // A line whose CR was changed is still open, or the monitor shows another byte to
    // edit: a CR alone ends either, leaving the byte as it is; what a changed line holds
    // is no command the monitor knows.
    if (!endsWithPrompt(reply)) {
        port << '\r';
        ReplyReader(port, clock).untilPrompt(kReplyMs);
    }
    port.Drain(20);
}

void FirmwareLoader::retyping(const std::string& command, const std::string& reply) {
    const std::string echo = echoOf(reply);
    if (echo.empty())
        say(prefixed("No echo of \"" + line(command) + "\" from the VK40; typing it again.\n"));
    else
        say(prefixed("The VK40 echoed \"" + visible(echo) + "\" for \"" + line(command) +
                     "\": the line changed the command; typing it again.\n"));
}

void FirmwareLoader::identify(serial& port) {
    changeRate(port, 9600, "The VK40 did not change to 9600 bit/s");
    port.Drain(50);
    std::string reply;
    typedTwice(port, "iw fff4\r", reply, kReplyMs);
    unsigned word = 0;
    if (std::sscanf(reply.c_str(), "iw fff4 FFF4: %4x", &word) == 1)
        say(prefixed(strprintf("PRL=x%02x (PID=x%02X)\n", (word >> 8) & 0xFF, word & 0xFF)));
    else
        say(prefixed("Can't read PRL, buffer=" + reply + "\n"));

    port.Drain(20);
    typedTwice(port, "d ffff:8\r", reply, kReplyMs);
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

void FirmwareLoader::clearRamSignature(serial& port) {
    const std::string edit = "E 1ff:1\r", zero = "0\r";
    ReplyReader reader(port, clock);
    // The monitor shows the byte and waits for its new value: "01FF:0001  A5."
    auto byteShown = [](const std::string& text) {
        return endsWithPrompt(text) || (!text.empty() && text.back() == '.');
    };
    for (int attempt = 1;; ++attempt) {
        port << edit;
        std::string reply = reader.until(byteShown, kReplyMs);
        std::string command = edit;
        if (echoMatches(reply, edit) && !endsWithPrompt(reply)) {
            port << zero;
            reply = reader.untilPrompt(kReplyMs);
            if (echoMatches(reply, zero)) return;
            command = zero;
        }
        if (attempt == 2) throw LoadFailure(commandFailure(command, reply));
        retyping(command, reply);
        closeLine(port, reply);
    }
}

DatabaseSnapshot FirmwareLoader::readDatabases(serial& port, const DatabaseSnapshot* before) {
    DatabaseSnapshot sites;
    for (std::size_t i = 0; i < kDatabaseSegments.size(); ++i) {
        const unsigned segment = kDatabaseSegments[i];
        const SiteBytes* was = before && i < before->size() ? &(*before)[i] : nullptr;
        SiteBytes site;
        std::string reply;
        // A row spoilt on its way back is read again, and so is one that differs from
        // what the site held without being erased: only the line can have done that.
        for (int attempt = 0; attempt < kSiteReads; ++attempt) {
            port.Drain(20);
            typedTwice(port, siteDisplayCommand(segment), reply, kReplyMs);
            site.read = readSiteRow(reply, segment, site.bytes);
            if (site.read && (!was || !was->read || site.bytes == was->bytes || site.blank()))
                break;
        }
        if (!site.read)
            say(prefixed(strprintf("Can't read the database site at %04X:0008, buffer=", segment) +
                         visible(reply) + "\n"));
        sites.push_back(site);
    }
    return sites;
}

void FirmwareLoader::checkDatabases(serial& port) {
    const DatabaseSnapshot after = readDatabases(port, &sitesBefore);
    sitesChecked = true;
    for (std::size_t i : sitesLost(sitesBefore, after)) {
        databasesLost = true;
        say(prefixed(strprintf("Database site %zu at %04X:0008 held %s before the erase, now %s\n",
                               i + 1, kDatabaseSegments[i], sitesBefore[i].text().c_str(),
                               after[i].text().c_str())));
    }
}

void FirmwareLoader::erase(serial& port, std::uint32_t stepStart) {
    say(prefixed("Erasing flash ROM except NDBs (about 15 seconds)\n"));
    port << std::string(kEraseCommand);
    stage = Stage::kErased;
    ReplyReader reader(port, clock, [this] { return escapePressed(); });
    const std::string reply = reader.untilPrompt(kEraseMs);
    const bool asSent = echoMatches(reply, kEraseCommand);
    const std::string answer = afterEcho(reply);
    std::string note;
    static const std::string kNote = "FLASHNOTE: ";
    const bool noted = answer.compare(0, kNote.size(), kNote) == 0;
    if (noted) {
        note = answer.substr(kNote.size());
        note = note.substr(0, note.find_first_of("\r\n"));
    }
    const bool failed = !noted && answer.find("AOK") == std::string::npos;
    if (failed) {
        say(prefixed("Error output trying to erase the flash ROM:\n  " + answer + "\n"));
    } else {
        printElapsed("Erase took", stepStart);
        say(prefixed("Response from Erase command:\n  FLASHNOTE: " + note + "\n"));
    }
    // A monitor still erasing cannot show the databases yet; they are looked at once it
    // answers again.
    if (endsWithPrompt(reply)) checkDatabases(port);
    if (!asSent) {
        // Whatever the monitor made of it, it was not the erase asked for.
        eraseChanged = true;
        throw LoadFailure("The line changed the erase command: the VK40 echoed \"" +
                          visible(echoOf(reply)) + "\"");
    }
    if (failed) throw LoadFailure("Failed to erase the flash ROM");
    if (databasesLost) throw LoadFailure("The erase took the navigation databases too");
}

void FirmwareLoader::writeSignature(serial& port) {
    say(prefixed("Loading Signature ( 0.1 minutes)\n"));
    ImageSender sender(port, console, clock, nullptr);
    if (!sender.send(signatureImage(), kLoadCommand, true, 0)) {
        say(prefixed("Error writing Signature.\n"));
        ++errors;
    }
}

void FirmwareLoader::startSoftware(serial& port) {
    changeRate(port, 19200, "The VK40 did not change to 19200 bit/s");
    say(prefixed("Start VK40 running newly loaded software:\n"));
    port << std::string(kStartCommand);
    port.IgnoreErrors();
    say(prefixed("VK40 Startup Response:\n"));
    // The software's greeting has no prompt at its end: it is done when the line has
    // been quiet for a second.
    ReplyReader reader(port, clock);
    std::string reply = reader.untilQuiet(1000, 5000);
    say(reply);
    // A monitor back at its prompt after another echo did not take "g".
    if (!echoMatches(reply, kStartCommand) && endsWithPrompt(reply)) {
        say("\n");
        retyping(kStartCommand, reply);
        port << std::string(kStartCommand);
        reply = reader.untilQuiet(1000, 5000);
        say(reply);
        if (!echoMatches(reply, kStartCommand) && endsWithPrompt(reply)) {
            say("\n");
            throw LoadFailure(commandFailure(kStartCommand, reply));
        }
    }
    say(".....\n");
}

void FirmwareLoader::loadSteps(serial& port, const HexImage& image, long fileSize) {
    identify(port);
    port.Drain(20);
    std::string reply;
    if (!typedTwice(port, "e 1200:0 0\r", reply, kReplyMs))
        throw LoadFailure(commandFailure("e 1200:0 0\r", reply));
    std::uint32_t stepStart = clock.ticks();
    if (!settings.signatureOnly) {
        changeRate(port, settings.loadRate, "Failed to step up transmission rate");
        if (!promptCheck(port)) throw LoadFailure("Failed to step up transmission rate");
        clearRamSignature(port);
        if (!promptCheck(port)) throw LoadFailure("Lost connect after erasing RAM signature");

        sitesBefore = readDatabases(port);
        for (const SiteBytes& site : sitesBefore)
            if (!site.read)
                throw LoadFailure(
                    "Can't read the navigation databases to check them after the erase");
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
        stage = Stage::kLoaded;
    }

    stepStart = clock.ticks();
    clock.sleep(200);
    const int before = errors;
    writeSignature(port);
    if (errors == before && stage == Stage::kLoaded) stage = Stage::kSigned;
    printElapsed("Signature load took", stepStart);

    startSoftware(port);
}

bool FirmwareLoader::leaveReachable(serial& port) {
    ImageSender(port, console, clock, nullptr).backToPrompt();
    setMonitorRate(port, 19200);
    bool reached = promptCheck(port);
    // The monitor may not have taken the rate change (a failed step-up): find it.
    if (!reached && monitorAtItsRates(port)) {
        setMonitorRate(port, 19200);
        reached = promptCheck(port);
    }
    const char* where = nullptr;
    if (!reached)
        where =
            "The VK40 does not answer now. Run FLASH32 again in a minute; if it still finds no "
            "VK40, switch the VK40 off and on.";
    else if (stage == Stage::kUntouched)
        where = "The flash memory was not erased; the VK40 waits in its monitor.";
    else if (stage == Stage::kErased && eraseChanged)
        where =
            "The flash memory may be erased in part: the VK40 waits in its monitor for FLASH32 "
            "to load it again.";
    else if (stage == Stage::kErased)
        where =
            "The flash memory is erased: the VK40 waits in its monitor for FLASH32 to load it "
            "again.";
    else if (stage == Stage::kLoaded)
        where =
            "The new software is in the flash memory but has no signature, so the VK40 does not "
            "start it: it waits in its monitor for FLASH32 to load it again.";
    else
        where =
            "The new software is loaded and signed; the VK40 waits in its monitor: switch it off "
            "and on to start it.";
    say(prefixed(std::string(where) + "\n"));
    return reached;
}

void FirmwareLoader::warnDatabasesLost() {
    say(prefixed("WARNING: the navigation databases in the VK40 (its waypoints and airspace) were "
                 "erased.\n") +
        prefixed("Load them again with XFER32 once the VK40 software runs again.\n"));
}

bool FirmwareLoader::load(serial& port, const HexImage& image, long fileSize) {
    try {
        return loadOn(port, image, fileSize);
    } catch (const SerialLineLost& e) {
        // Nothing reaches the instrument any more: no way back to its monitor to try.
        say(strprintf("\nVK40LOAD:   Load failed, because: %s\n", e.what()));
        say(prefixed(stage != Stage::kUntouched
                         ? "The flash memory may hold an incomplete image: connect the VK40 "
                           "again and run FLASH32 to load it.\n"
                         : "The flash memory was not erased.\n"));
        if (databasesLost) warnDatabasesLost();
        say("\n===========================\n\n");
        ++errors;
        return false;
    }
}

bool FirmwareLoader::loadOn(serial& port, const HexImage& image, long fileSize) {
    try {
        loadSteps(port, image, fileSize);
    } catch (const LoadFailure& e) {
        say(strprintf("\nVK40LOAD:   Load failed, because: %s\n", e.what()));
        ++errors;
    }
    if (errors) {
        // An erase given up on or cut short by Escape: its outcome is looked at now.
        if (leaveReachable(port) && stage != Stage::kUntouched && !sitesChecked)
            checkDatabases(port);
    } else {
        setMonitorRate(port, 19200);
    }
    if (databasesLost) warnDatabasesLost();
    if (errors) say("\n===========================\n\n");
    return errors == 0;
}
