// The PC's side of the link over a real port, for end-to-end cases against vk40sim:
// greets the instrument at its NMEA rate, sends the start sentence, and runs the link
// with the database transfer as the link program does, offering the NDB files of the
// current directory and writing received databases there. Prints what happens.
//
//   linkProbe prepare DIR [POINTS MAPBYTES [INSTPOINTS INSTMAPBYTES]]
//                            DIR/pc/AREA.NDB (900 points and 60,000 map bytes unless
//                            given), the file the PC offers; DIR/INST.NDB (250 points,
//                            2,000 map bytes unless given), the
//                            instrument's database; DIR/expected.img, the image the NDB
//                            parser makes of AREA.NDB for an upload
//   linkProbe run COMINDEX NMEARATE TRANSFERS [LOGS]
//                            runs the link until the instrument stops it; exit 0 when
//                            TRANSFERS database transfers ended, each with code 2, and
//                            LOGS flight log transfers (default 0) ended, each a success;
//                            else 1. Flight logs received become IGC files in the current
//                            directory; the last one received is sent when asked for.
//   linkProbe check DIR      DIR/got.img and DIR/got.ndb (what the instrument saved) hold
//                            the database of DIR/expected.img; DIR/pc/Update01.NDB holds
//                            the points of DIR/INST.NDB
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "PCLportPC.h"
#include "clock.h"
#include "ndbParse.h"
#include "pcHost.h"
#include "testNdb.h"

namespace {

// Sent as they stand, the final zero byte included.
const char kGreeting[] = "$$$PRVO,Hello,Are You There*02123456789abcdef01";
const char kStartSentence[] = "$$$$$PRVO,PCLink,Start*680123456789abcdef01";
constexpr std::int64_t kTimeLimitSeconds = 120;

bool sendText(PCLportPC& port, const char* text) {
    const bool ok = port.send(reinterpret_cast<const std::uint8_t*>(text),
                              static_cast<std::uint32_t>(std::strlen(text) + 1));
    port.waitForTXcomplete();
    return ok;
}

int run(int com, std::uint32_t nmeaRate, int transfers, int logs) {
    platform::Clock& clock = platform::systemClock();
    PCLportPC port(clock, std::cout);
    if (!port.open(com, nmeaRate)) {
        std::cout << "cannot open COM" << com + 1 << "\n";
        return 1;
    }
    sendText(port, kGreeting);
    std::uint8_t answer[101] = {};
    const std::uint32_t n = port.read(answer, 100, 750);
    const std::string text(reinterpret_cast<char*>(answer), n);
    std::cout << "greeting answered: "
              << (text.find("Hello There") != std::string::npos ? "yes" : "no") << "\n";

    memline::PcHost host(clock, "", std::cout);
    std::cout << host.files.m_cnt << " NDB files offered\n";
    host.start(port);
    sendText(port, kStartSentence);
    if (nmeaRate != 19200 && !port.open(com, 19200)) return 1;

    const std::int64_t end = clock.seconds() + kTimeLimitSeconds;
    bool wasUp = false, versionShown = false;
    std::size_t textsShown = 0, completionsShown = 0, logsShown = 0;
    while (clock.seconds() < end) {
        host.step();
        const PCLlinkStateT state = host.mux.link().linkState();
        if (state == LinkUp && !wasUp) std::cout << "link up\n";
        if (wasUp && state == LinkDown) {
            std::cout << "the instrument stopped the link\n";
            break;
        }
        wasUp = wasUp || state == LinkUp;
        const DiagVersionRecordT& v = host.diag.instrumentVersion();
        if (!versionShown && v.isValid()) {
            versionShown = true;
            std::printf("VK40 Version %d.%02d, serial #%d\n", v.majorVersion, v.minorVersion,
                        int(v.instrumentSerial));
            std::fflush(stdout);
        }
        for (; textsShown < host.texts.size(); ++textsShown)
            std::cout << "text: " << host.texts[textsShown] << "\n";
        for (; completionsShown < host.completions.size(); ++completionsShown) {
            const DBxferFinInfoT& fin = host.completions[completionsShown];
            const std::string t(fin.textView());
            std::cout << "Database Transfer completed: code=" << int(fin.code)
                      << ", text=" << (t.empty() ? "(none)" : t) << std::endl;
        }
        for (; logsShown < host.logTransfers.size(); ++logsShown) {
            const memline::PcHost::LogTransfer& t = host.logTransfers[logsShown];
            std::cout << "Flight Log Transfer Finished (" << (t.succeeded ? "ok" : "failed")
                      << "): " << t.report << std::endl;
        }
        // A test probe may nap between turns; the link program waits on the port instead.
        platform::sleepMs(1);
    }
    int good = 0;
    for (const DBxferFinInfoT& fin : host.completions) good += fin.code == kFinComplete;
    if (!host.funcs.outputFileName().empty())
        std::cout << "received database written to " << host.funcs.outputFileName() << "\n";
    int logsGood = 0;
    for (const memline::PcHost::LogTransfer& t : host.logTransfers) logsGood += t.succeeded;
    if (!host.logFuncs.lastFileName().empty())
        std::cout << "last flight log written to " << host.logFuncs.lastFileName() << "\n";
    return good == transfers && int(host.completions.size()) == transfers && logsGood == logs &&
                   int(host.logTransfers.size()) == logs
               ? 0
               : 1;
}

// The parsed image of an NDB file (testNdb.h), as bytes in a string.
std::string parsedImage(const std::string& ndbFile) {
    const std::vector<std::uint8_t> image = testndb::parsedImage(ndbFile);
    return std::string(image.begin(), image.end());
}

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

int prepare(const std::string& dir, int points, std::size_t mapBytes, int instPoints = 250,
            std::size_t instMapBytes = 2000) {
    std::filesystem::create_directories(dir + "/pc");
    testndb::writeNdb(dir + "/pc/AREA.NDB", points, mapBytes);
    testndb::writeNdb(dir + "/INST.NDB", instPoints, instMapBytes);
    std::ofstream(dir + "/expected.img", std::ios::binary) << parsedImage(dir + "/pc/AREA.NDB");
    return 0;
}

int check(const std::string& dir) {
    const std::string expected = readFile(dir + "/expected.img");
    int failures = 0;
    auto expect = [&](bool ok, const char* what) {
        if (!ok) {
            std::cout << "FAILED: " << what << "\n";
            ++failures;
        }
    };
    expect(readFile(dir + "/got.img") == expected, "the instrument's image is the parsed file");
    expect(parsedImage(dir + "/got.ndb") == expected, "the instrument's NDB text gives it too");
    const std::string sent = parsedImage(dir + "/INST.NDB");
    NAVdbHeader instHeader;
    std::memcpy(&instHeader, sent.data(), sizeof instHeader);
    const std::size_t pointBytes = std::size_t(instHeader.pointCount) * kNAVdbPointBytes;
    const std::string got = parsedImage(dir + "/pc/Update01.NDB");
    expect(got.size() == kNAVdbHeaderBytes + pointBytes, "all points received");
    expect(
        got.compare(kNAVdbHeaderBytes, std::string::npos, sent, kNAVdbHeaderBytes, pointBytes) == 0,
        "Update01.NDB holds the points sent");
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::string what = argc > 1 ? argv[1] : "";
        if (what == "run" && (argc == 5 || argc == 6))
            return run(std::atoi(argv[2]), static_cast<std::uint32_t>(std::atol(argv[3])),
                       std::atoi(argv[4]), argc == 6 ? std::atoi(argv[5]) : 0);
        if (what == "prepare" && argc == 3) return prepare(argv[2], 900, 60000);
        if (what == "prepare" && argc == 5)
            return prepare(argv[2], std::atoi(argv[3]), std::strtoul(argv[4], nullptr, 10));
        if (what == "prepare" && argc == 7)
            return prepare(argv[2], std::atoi(argv[3]), std::strtoul(argv[4], nullptr, 10),
                           std::atoi(argv[5]), std::strtoul(argv[6], nullptr, 10));
        if (what == "check" && argc == 3) return check(argv[2]);
    } catch (const std::exception& e) {
        std::cout << "linkProbe: " << e.what() << "\n";
        return 1;
    } catch (const ParseException& e) {
        std::cout << "linkProbe: " << e.Text() << "\n";
        return 1;
    }
    std::cout << "usage: linkProbe prepare DIR [POINTS MAPBYTES [INSTPOINTS INSTMAPBYTES]] | "
                 "run COMINDEX NMEARATE "
                 "TRANSFERS [LOGS] | check DIR\n";
    return 2;
}
