// Upload of a full database (900 points, 60,000 bytes of map data) through the link
// program's own loop, against the simulated instrument, on an in-memory line at
// 19200 bit/s with 11 bits a byte (8N2). Time is simulated, so the figure is the same on
// any machine: it measures what the program and the protocol leave unused of the line.
//
//   upload_rate [POINTS MAPBYTES]
//
// The best possible time is that of the bytes that must cross the line, one after the
// other: the protocol sends one frame and waits for its acknowledgement (and each
// database message waits for the instrument's answer message), so nothing overlaps. On
// a clean line every frame sent is one that must be sent; the counters show that no
// frame was sent twice.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>

#include "linkPeer.h"
#include "memoryLine.h"
#include "scratchDir.h"
#include "testNdb.h"
#include "xfer32World.h"

int main(int argc, char** argv) {
    const int points = argc > 1 ? std::atoi(argv[1]) : 900;
    const std::size_t mapBytes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 60000;
    constexpr std::uint32_t kRate = 19200;
    constexpr int kBitsPerByte = 11;

    memline::ScratchDir dir("xfer32-bench");
    const auto home = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    testndb::writeNdb("AREA.NDB", points, mapBytes);

    platform::ManualClock clock;
    memline::MemoryLine line(clock);
    line.setRate(kRate, kBitsPerByte);
    LinkPeer::Options o;
    o.requestFile = 0;
    o.stopLink = true;
    LinkPeer peer(line.b(), clock, o);
    linktest::PeerPorts ports(
        clock, line.a(), [&] { peer.timeSlice(); }, 0);
    linktest::ScriptedConsole console(clock);

    // The transfer runs from the instrument's request to the PC's completion line; the
    // bytes of that span are counted from the first progress of the transfer.
    std::uint64_t startMs = 0, endMs = 0, bytesAtStart = 0, bytesAtEnd = 0;
    auto bytesOnLine = [&] {
        return line.counters(memline::kAtoB).sent + line.counters(memline::kBtoA).sent;
    };
    struct Watch : std::stringbuf {
        std::function<void(const std::string&)> onLine;
        std::string pending;
        int sync() override {
            pending += str();
            str("");
            for (auto nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n')) {
                onLine(pending.substr(0, nl));
                pending.erase(0, nl + 1);
            }
            return 0;
        }
    } watch;
    watch.onLine = [&](const std::string& text) {
        if (text.rfind("Database Transfer %", 0) == 0 && startMs == 0) {
            startMs = clock.elapsedMs();
            bytesAtStart = bytesOnLine();
        }
        if (text.rfind("Database Transfer completed", 0) == 0) {
            endMs = clock.elapsedMs();
            bytesAtEnd = bytesOnLine();
        }
    };
    std::ostream out(&watch);
    std::ostringstream err;
    Xfer32Env env{ports, console, clock, out, err};
    // Each line is seen as it is printed.
    out.setf(std::ios::unitbuf);
    const int rc = runXfer32({"-1"}, env);
    std::filesystem::current_path(home);

    const PCLinkStatisticsT& s = peer.link().statistics();
    if (rc != 0 || endMs == 0 || peer.transfersDone() != 1) {
        std::printf("upload did not complete (exit %d)\n", rc);
        return 1;
    }
    // The first progress line comes after the header went out: count it in.
    const double byteMs = 1000.0 * kBitsPerByte / kRate;
    const double bestMs = static_cast<double>(bytesAtEnd - bytesAtStart) * byteMs;
    const double tookMs = static_cast<double>(endMs - startMs);
    std::printf("upload of %d points and %zu map bytes at %u bit/s, %d bits a byte\n", points,
                mapBytes, kRate, kBitsPerByte);
    std::printf("bytes on the line (both ways): %llu\n",
                static_cast<unsigned long long>(bytesAtEnd - bytesAtStart));
    std::printf("instrument's frames: %u good, %u retransmitted\n", s.goodFrames,
                s.retransmissions);
    std::printf("best possible: %.1f s, took: %.1f s, efficiency: %.1f %%\n", bestMs / 1000,
                tookMs / 1000, 100.0 * bestMs / tookMs);
    return 0;
}
