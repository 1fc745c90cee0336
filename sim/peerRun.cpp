/*
 * Drives a SimPeer in real time over the far end of the line by polling. Each pass advances a
 * 64-bit millisecond clock, feeds every byte read to the peer, writes the output now due and
 * copies the peer's trace events. It then waits until the peer is next due, at most 20 ms. The
 * stop flag, which SIGINT and SIGTERM set once stopOnSignal has run, is checked at the top of each
 * pass.
 */
#include "peerRun.h"

#include <algorithm>
#include <cstdint>

#include "clock.h"
#include "simFiles.h"

namespace {

// Written only by setStop and never cleared, so once a signal arrives every later check in runPeer
// returns.
volatile std::sig_atomic_t s_stop = 0;

extern "C" void setStop(int) {
    s_stop = 1;
}

// Splits on LF and prints each piece behind the prefix; a trailing LF adds no empty line, since
// start then equals the size, so "a\nb\n" gives two lines.
void writeTrace(std::FILE* trace, const std::string& lines) {
    std::size_t start = 0;
    while (start < lines.size()) {
        std::size_t end = lines.find('\n', start);
        if (end == std::string::npos) end = lines.size();
        std::fprintf(trace, "vk40sim: %.*s\n", static_cast<int>(end - start),
                     lines.c_str() + start);
        start = end + 1;
    }
    std::fflush(trace);
}

}  // namespace

const volatile std::sig_atomic_t* stopOnSignal() {
    std::signal(SIGINT, setStop);
    std::signal(SIGTERM, setStop);
    return &s_stop;
}

void saveFlash(const MonitorPeer& peer, const std::string& path) {
    writeSimFile("flash", path, peer.flash());
}

void runPeer(SimPeer& peer, SimFarEnd& line, unsigned seconds, std::FILE* trace,
             const volatile std::sig_atomic_t* stop) {
    // The peer's time in 64 bits, from the wrapping 32-bit tick count.
    std::uint64_t now = 0;
    std::uint32_t lastTick = platform::tickCountMs();
    char buf[4096];
    for (;;) {
        const std::uint32_t tick = platform::tickCountMs();
        // Unsigned subtraction survives the tick counter's wrap: going from FFFFFFF0 to 10 (hex)
        // adds 20 hex, which is 32 ms.
        now += static_cast<std::uint32_t>(tick - lastTick);
        lastTick = tick;
        if ((seconds != 0 && now >= seconds * 1000ull) || (stop && *stop)) return;

        const long rate = line.pcRate();
        for (std::size_t n; (n = line.read(buf, sizeof buf)) > 0;) peer.receive(buf, n, now, rate);
        const std::string out = peer.takeOutput(now, SIZE_MAX, rate);
        if (!out.empty()) line.write(out);
        if (trace) {
            const std::string events = peer.takeTrace();
            if (!events.empty()) writeTrace(trace, events);
        }

        const std::uint64_t due = peer.nextDueMs();
        // The 20 ms cap keeps the line and the stop flag polled even when the peer waits for the
        // PC (UINT64_MAX); a due time already reached means no wait.
        const std::uint64_t idle = due > now ? std::min<std::uint64_t>(due - now, 20) : 0;
        if (idle > 0) line.wait(static_cast<unsigned>(idle));
    }
}
