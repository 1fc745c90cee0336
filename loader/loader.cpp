#include "loader.h"

#include <cstdio>

#include "intelhex.h"
#include "signature.h"

namespace {

constexpr const char* kLoadCommand = "zl 8000:0\r";
constexpr const char* kCompareCommand = "zc\r";

std::string prefixed(const std::string& text) {
    return FirmwareLoader::kPrefix + text;
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

bool replyReportsSuccess(const std::string& reply) {
    for (const char* word : {"FLASHNOTE", "AOK", "Max", "tries", "reqd"})
        if (reply.find(word) != std::string::npos) return true;
    return false;
}

FirmwareLoader::FirmwareLoader(const LoaderSettings& settings, LoaderConsole& console,
                               LoaderClock& clock)
    : settings(settings), console(console), clock(clock) {}

bool FirmwareLoader::escapePressed() {
    escapes += console.readEscapes();
    return escapes != 0;
}

void FirmwareLoader::printElapsed(const char* label, std::uint64_t startMs) {
    const double seconds = static_cast<double>(clock.nowMs() - startMs) / 1000.0;
    say(prefixed(strprintf("%s %5.1f minutes\n", label, seconds / 60 + 0.05)));
}

bool FirmwareLoader::promptCheck(serial& port) {
    port.Drain(40);
    port << '\r';
    const std::string reply = port.ReadString(40);
    return reply.size() >= 4 && endsWith(reply, "\r\nN>");
}

void FirmwareLoader::wake(serial& port, long first, long second) {
    port.SetSpeed(first);
    port.WaitChars(80);
    port << std::string(kWakeSentence);
    port.WaitChars(80);
    port.SetSpeed(second);
    port.WaitChars(80);
}

void FirmwareLoader::setMonitorRate(serial& port, long rate) {
    port.FlushInput();
    port << '\r';
    clock.sleepMs(100);
    port.FlushInput();
    port << strprintf("po %ld\r", rate);
    clock.sleepMs(200);
    port.FlushInput();
    port.SetSpeed(rate);
    clock.sleepMs(100);
    port.FlushInput();
    port << '\r';
    port.Drain(20);
}

bool FirmwareLoader::sendRecord(serial& port, const std::string& record, bool paced) {
    const bool isEnd = record == kHexEndRecord;
    if (!paced || isEnd) {
        port << record;
    } else {
        const std::size_t head = record.size() < 9 ? record.size() : 9;
        port << record.substr(0, head);
        for (std::size_t i = head; i < record.size(); i += 2) {
            port << record[i];
            if (i + 1 < record.size()) {
                port << record[i + 1];
                port << '\0';
                if (port.InputCharsReady() > 0) break;
            }
        }
    }
    port << '\r';
    return isEnd || port.InputCharsReady() > 0;
}

bool FirmwareLoader::sendImage(serial& port, std::istream& image, long fileSize, bool paced,
                               const char* again) {
    say(prefixed(std::string(60, '.') + "\r" + kPrefix));
    const long step = fileSize / 60;
    long mark = step;
    long sent = 0;

    image.clear();
    image.seekg(0);
    HexRecordReader reader(image);
    // Where the monitor must go on after it spoke: the last segment record of this pass.
    std::string segment;
    std::string record;
    for (;;) {
        if (escapePressed()) throw LoadFailure("User (you) aborted load !");
        if (!reader.next(record)) break;
        if (reader.type() == kHexExtendedSegment) segment = record;
        sent += static_cast<long>(record.size()) + 2;
        if (sent > mark) {
            say("*");
            mark += step;
        }
        if (!sendRecord(port, record, paced)) continue;
        clock.sleepMs(1000);
        port.ReadString(400);
        port.FlushInput();
        port << std::string(again);
        port.ReadString(400);
        port.Drain(30);
        port << segment;
        port << '\r';
        port.ReadString(400);
        port.Drain(30);
        if (sendRecord(port, record, paced)) break;
    }
    port.WaitChars(160);
    say("\n");
    const std::string reply = port.ReadString(400);
    if (reply.empty()) {
        say(prefixed("No Response from VK40:\n"));
        port << std::string(":::::::::::::::\r\r");
        return false;
    }
    say(prefixed("Response from VK40:...\n" + reply + "\n"));
    if (replyReportsSuccess(reply)) return true;
    say(prefixed("Expected FLASHNOTE response missing.\n"));
    return false;
}

void FirmwareLoader::identify(serial& port) {
    setMonitorRate(port, 9600);
    port.Drain(50);
    port << std::string("iw fff4\r");
    std::string reply = port.ReadString(40);
    unsigned word = 0;
    if (std::sscanf(reply.c_str(), "iw fff4 FFF4: %4x", &word) == 1)
        say(prefixed(strprintf("PRL=x%02x (PID=x%02X)\n", (word >> 8) & 0xFF, word & 0xFF)));
    else
        say(prefixed("Can't read PRL, buffer=" + reply + "\n"));

    port.Drain(20);
    port << std::string("d ffff:8\r");
    reply = port.ReadString(700);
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

void FirmwareLoader::erase(serial& port, std::uint64_t stepStart) {
    say(prefixed("Erasing flash ROM except NDBs (about 15 seconds)\n"));
    port << std::string("ze 8000:0 50000\r");
    port.Drain(30);
    const std::uint64_t waitStart = clock.nowMs();
    while (port.InputCharsReady() == 0 && clock.nowMs() - waitStart < 15000 && !escapePressed())
        clock.sleepMs(10);
    const std::string reply = port.ReadString(700);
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

void FirmwareLoader::loadSteps(serial& port, std::istream& image, long fileSize) {
    std::uint64_t stepStart = clock.nowMs();
    if (!settings.signatureOnly) {
        setMonitorRate(port, settings.loadRate);
        if (!promptCheck(port)) throw LoadFailure("Failed to step up transmission rate");
        port << std::string("E 1ff:1\r");
        clock.sleepMs(100);
        port << std::string("0\r");
        clock.sleepMs(200);
        if (!promptCheck(port)) throw LoadFailure("Lost connect after erasing RAM signature");

        erase(port, stepStart);

        stepStart = clock.nowMs();
        port << std::string(kLoadCommand);
        port.Drain(30);
        say(prefixed("Loading VK40 ROM\n"));
        if (!sendImage(port, image, fileSize, settings.loadRate <= 9600, kLoadCommand))
            throw LoadFailure("Couldn't program the flash ROM");
        printElapsed("Load took", stepStart);

        if (settings.verify) {
            const std::uint64_t verifyStart = clock.nowMs();
            clock.sleepMs(200);
            port << std::string(kCompareCommand);
            port.Drain(20);
            say(prefixed("Verifying VK40 ROM\n"));
            if (!sendImage(port, image, fileSize, false, kCompareCommand))
                throw LoadFailure("Verification of the flash ROM failed");
            printElapsed("Verify took", verifyStart);
        }
    }

    stepStart = clock.nowMs();
    clock.sleepMs(200);
    port << std::string(kLoadCommand);
    port.Drain(20);
    say(prefixed("Loading Signature ( 0.1 minutes)\n"));
    const auto records = signatureRecords();
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (sendRecord(port, records[i], true) && i < 2) {
            say(prefixed("Error writing Signature.\n"));
            ++errors;
            break;
        }
    }
    printElapsed("Signature load took", stepStart);

    setMonitorRate(port, 19200);
    say(prefixed("Start VK40 running newly loaded software:\n"));
    port << std::string("g\r");
    port.IgnoreErrors();
    say(prefixed("VK40 Startup Response:\n"));
    for (int i = 0; i < 50; ++i) say(port.ReadString(100));
    say(".....\n");
}

bool FirmwareLoader::load(serial& port, std::istream& image, long fileSize) {
    identify(port);
    port.Drain(20);
    port << std::string("e 1200:0 0\r");
    try {
        loadSteps(port, image, fileSize);
    } catch (const LoadFailure& e) {
        say(strprintf("\nVK40LOAD:   Load failed, because: %s\n", e.what()));
        ++errors;
    } catch (const HexFileError& e) {
        say(strprintf("\nVK40LOAD:   Load failed, because: %s\n", e.what()));
        ++errors;
    }
    setMonitorRate(port, 19200);
    if (errors) say("\n===========================\n\n");
    return errors == 0;
}
