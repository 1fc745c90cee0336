// An in-memory serial line for tests and benchmarks: two PCLport ends joined by a line
// that runs on a manual clock and does what a real line does to bytes.
//
//   platform::ManualClock clock;
//   memline::MemoryLine line(clock);
//   line.setRate(19200);                       // 11 bits a byte (8N2): 0.573 ms each
//   line.faults(memline::kAtoB).corruptRate = 0.01;
//   PCLink pc(clock); pc.startLink(line.a());   // the PC on end a, a peer on end b
//   memline::runUntil(clock, line, [&] { pc.timesSlice(); peer.timeSlice(); },
//                     [&] { return done; }, 600000);
//
// Timing. Without a rate (the default) a byte arrives as soon as it is sent, plus the
// direction's delay. With a rate, each direction is one wire: a byte goes out when the
// wire is free and takes bitsPerByte bit times, so a burst arrives spread out, and what
// has not gone out yet can be purged. Times are kept in microseconds; the clock moves in
// milliseconds, and a byte is readable from the first millisecond at or after its arrival.
//
// Rates of the two ends. open(portIndex, baud) sets an end's rate, as on a real port. A byte
// sent at one rate and read at another arrives as 0xFF (noise), whatever the emulated
// rate. Before open() an end takes any rate: the PC link sends its first start frame
// before the program opens its port.
//
// Faults, per direction, decided when a byte is sent and drawn from a seeded generator,
// so that a run repeats exactly: a byte may be changed (corruptRate) or lost
// (dropByteRate); a whole send() call, which is one frame for the PC link, may be lost
// (dropFrameRate); `fault` sees every byte with its index in the direction and may change
// it or return false to drop it. cut(fromMs, toMs) loses every byte, both ways, that goes
// out in that span (a cable pulled and put back). Lost bytes still take their time on
// the wire.
//
// Not modelled: the receive queue's size (no byte is lost to a slow reader) and line
// errors (printLineErrors prints nothing). Single-threaded, like the code it serves.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "PCLport.h"
#include "clock.h"
#include "seededRandom.h"

namespace memline {

using Bytes = std::vector<std::uint8_t>;

enum Direction { kAtoB = 0, kBtoA = 1 };

struct LineFaults {
    double corruptRate = 0;     // per byte: changed to another value
    double dropByteRate = 0;    // per byte: lost
    double dropFrameRate = 0;   // per send() call: all its bytes lost
    std::uint32_t delayMs = 0;  // added to every byte's travel
    // Sees byte `index` (counted from 0 over all bytes sent this way) after the random
    // faults; may change it, or return false to lose it.
    std::function<bool(std::uint64_t index, std::uint8_t& byte)> fault;
};

struct LineCounters {
    std::uint64_t sent = 0;       // bytes handed to send()
    std::uint64_t delivered = 0;  // bytes read by the other end
    std::uint64_t corrupted = 0;
    std::uint64_t dropped = 0;        // bytes lost one by one or in a cut
    std::uint64_t framesDropped = 0;  // send() calls lost whole
    std::uint64_t purged = 0;         // bytes purged before they went out
    std::uint64_t refused = 0;        // bytes refused by a full transmit queue
};

class MemoryLine {
  public:
    class End : public PCLport {
      public:
        bool open(std::int32_t portIndex, std::uint32_t baud) override;
        bool isOpen() override { return opened; }
        void printStatus() override {}
        void printLineErrors() override {}
        bool sendByte(std::uint8_t byte) override { return send(&byte, 1); }
        bool send(const std::uint8_t* bytes, std::uint32_t count) override;
        void purgeReceive() override;
        void purgeTransmit() override;
        bool getByte(std::uint8_t& byte) override;
        std::uint32_t read(std::uint8_t* buffer, std::uint32_t count) override;
        void close() override { opened = false; }

        // The rate of the last open(); 0 before.
        std::uint32_t rate() const { return baud; }
        // Every byte this end handed to send(), as it wrote it (before any fault).
        Bytes takeSent();
        // Keep a copy of what this end sends (off by default: long runs send megabytes).
        void recordSent(bool on) { recording = on; }
        // Bytes that have arrived here and wait to be read.
        std::size_t waiting() const;

      private:
        friend class MemoryLine;
        MemoryLine* line = nullptr;
        Direction out = kAtoB;  // the direction this end sends in
        bool opened = false;
        std::uint32_t baud = 0;
        bool recording = false;
        Bytes sent;
    };

    explicit MemoryLine(platform::ManualClock& clock, std::uint64_t seed = 1);
    MemoryLine(const MemoryLine&) = delete;
    MemoryLine& operator=(const MemoryLine&) = delete;

    End& a() { return ends[0]; }
    End& b() { return ends[1]; }

    // Emulates a line of `baud` bit/s, `bitsPerByte` bits a byte (start, data, parity and
    // stop bits; 11 for 8N2), both ways. 0 turns the emulation off.
    void setRate(std::uint32_t baud, int bitsPerByte = 11);
    // Bytes an end may have queued and not yet on the wire; send() refuses the rest and
    // returns false, as a full transmit queue does. 0: no limit (the default).
    void setTransmitCapacity(std::size_t bytes) { transmitCapacity = bytes; }
    LineFaults& faults(Direction d) { return way[d].faults; }
    void cut(std::uint64_t fromMs, std::uint64_t toMs);
    const LineCounters& counters(Direction d) const { return way[d].counters; }

    // The first millisecond at which a byte not yet readable becomes readable at either
    // end; UINT64_MAX when none is under way.
    std::uint64_t nextArrivalMs() const;
    // Bytes sent plus bytes read, both ways: changes whenever either side does something
    // on the line.
    std::uint64_t activity() const;

  private:
    // The bytes of one send() call: they go out back to back from `departUs`, byte k on
    // the wire from departUs + k * byteUs, readable from departUs + (k + 1) * byteUs plus
    // the delay.
    struct Burst {
        Bytes bytes;             // as they arrive (changed ones changed)
        std::vector<bool> lost;  // empty: none lost
        std::uint64_t departUs;
        std::uint64_t byteUs;
        std::uint64_t delayUs;
        std::uint32_t senderBaud;  // the sending end's rate; 0: any
        std::size_t next = 0;      // bytes already taken (read, or purged on arrival)

        std::uint64_t arriveUs(std::size_t k) const {
            return departUs + (k + 1) * byteUs + delayUs;
        }
        bool isLost(std::size_t k) const { return !lost.empty() && lost[k]; }
        void lose(std::size_t k) {
            if (lost.empty()) lost.assign(bytes.size(), false);
            lost[k] = true;
        }
        // How many of its bytes have started out by `us`.
        std::size_t departedBy(std::uint64_t us) const;
    };
    // The byte index at which a per-byte fault of some rate next strikes, drawn once per
    // strike (the gap to the next one) rather than once per byte.
    struct NextStrike {
        double rate = 0;
        std::uint64_t index = UINT64_MAX;
    };
    struct Way {
        LineFaults faults;
        LineCounters counters;
        std::deque<Burst> queue;
        std::uint64_t wireFreeUs = 0;
        std::uint64_t index = 0;
        NextStrike corrupt, drop;
    };

    std::uint64_t nowUs() const { return clock.elapsedMs() * 1000; }
    // The first index from `from` on at which a fault of this rate strikes.
    std::uint64_t draw(double rate, std::uint64_t from);
    // Changes and loses the bytes of `burst` (the first at direction index `first`) that
    // the faults of this direction strike.
    void applyFaults(Way& w, Burst& burst, std::uint64_t first);
    bool send(Direction d, const std::uint8_t* bytes, std::uint32_t count);
    bool take(Direction d, std::uint8_t& byte);
    void purgeUnsent(Direction d);
    void purgeArrived(Direction d);
    std::size_t unsent(const Way& w) const;
    bool inCut(std::uint64_t us) const;

    platform::ManualClock& clock;
    End ends[2];
    Way way[2];
    std::uint32_t baud = 0;
    int bitsPerByte = 11;
    std::size_t transmitCapacity = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> cuts;  // in microseconds
    SeededRandom rng;
};

// Runs `step` (one time slice of each side) until `done` returns true or `limitMs` of
// simulated time have passed; true when done. Time stands still while the sides keep
// the line busy, and otherwise moves on to the next byte's arrival, but never by more
// than `idleStepMs` at once, so that the sides' timers are seen in time.
bool runUntil(platform::ManualClock& clock, MemoryLine& line, const std::function<void()>& step,
              const std::function<bool()>& done, std::uint64_t limitMs,
              std::uint32_t idleStepMs = 10);

}  // namespace memline
