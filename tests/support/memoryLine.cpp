#include "memoryLine.h"

#include <algorithm>

namespace memline {

bool MemoryLine::End::open(std::int32_t, std::uint32_t rate) {
    if (rate < 300 || rate > 115200) {
        opened = false;
        return false;
    }
    baud = rate;
    return opened = true;
}

bool MemoryLine::End::send(const std::uint8_t* bytes, std::uint32_t count) {
    if (recording) sent.insert(sent.end(), bytes, bytes + count);
    return line->send(out, bytes, count);
}

void MemoryLine::End::purgeReceive() {
    line->purgeArrived(out == kAtoB ? kBtoA : kAtoB);
}

void MemoryLine::End::purgeTransmit() {
    line->purgeUnsent(out);
}

bool MemoryLine::End::getByte(std::uint8_t& byte) {
    return line->take(out == kAtoB ? kBtoA : kAtoB, byte);
}

std::uint32_t MemoryLine::End::read(std::uint8_t* buffer, std::uint32_t count) {
    std::uint32_t n = 0;
    while (n < count && getByte(buffer[n])) ++n;
    return n;
}

Bytes MemoryLine::End::takeSent() {
    Bytes taken;
    taken.swap(sent);
    return taken;
}

std::size_t MemoryLine::End::waiting() const {
    const Way& in = line->way[out == kAtoB ? kBtoA : kAtoB];
    const std::uint64_t now = line->nowUs();
    std::size_t n = 0;
    for (const InFlight& f : in.queue) {
        if (f.arriveUs > now) break;
        if (!f.lost) ++n;
    }
    return n;
}

MemoryLine::MemoryLine(platform::ManualClock& clock, std::uint64_t seed)
    : clock(clock), rng(seed * 0x9E3779B97F4A7C15ull + 1) {
    for (int i = 0; i < 2; ++i) {
        ends[i].line = this;
        ends[i].out = static_cast<Direction>(i);
    }
}

void MemoryLine::setRate(std::uint32_t rate, int bits) {
    baud = rate;
    bitsPerByte = bits;
}

void MemoryLine::cut(std::uint64_t fromMs, std::uint64_t toMs) {
    cuts.emplace_back(fromMs * 1000, toMs * 1000);
}

double MemoryLine::random() {
    // xorshift64*: the same sequence on every compiler and system.
    rng ^= rng >> 12;
    rng ^= rng << 25;
    rng ^= rng >> 27;
    return double((rng * 0x2545F4914F6CDD1Dull) >> 11) / double(1ull << 53);
}

bool MemoryLine::inCut(std::uint64_t us) const {
    for (const auto& c : cuts)
        if (us >= c.first && us < c.second) return true;
    return false;
}

bool MemoryLine::send(Direction d, const std::uint8_t* bytes, std::uint32_t count) {
    Way& w = way[d];
    const std::uint64_t now = nowUs();
    const std::uint64_t byteUs = baud == 0 ? 0 : (1000000ull * bitsPerByte + baud - 1) / baud;
    std::size_t queued = 0;
    for (const InFlight& f : w.queue)
        if (f.departUs > now) ++queued;
    const bool frameLost = w.faults.dropFrameRate > 0 && random() < w.faults.dropFrameRate;
    if (frameLost) ++w.counters.framesDropped;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (transmitCapacity != 0 && queued >= transmitCapacity) {
            w.counters.refused += count - i;
            return false;
        }
        std::uint8_t b = bytes[i];
        bool lost = frameLost;
        if (!lost && w.faults.dropByteRate > 0 && random() < w.faults.dropByteRate) {
            lost = true;
            ++w.counters.dropped;
        }
        if (!lost && w.faults.corruptRate > 0 && random() < w.faults.corruptRate) {
            b = static_cast<std::uint8_t>(b ^ (1 + static_cast<int>(random() * 255)));
            ++w.counters.corrupted;
        }
        if (!lost && w.faults.fault && !w.faults.fault(w.index, b)) {
            lost = true;
            ++w.counters.dropped;
        }
        const std::uint64_t depart = std::max(now, w.wireFreeUs);
        if (!lost && inCut(depart)) {
            lost = true;
            ++w.counters.dropped;
        }
        w.wireFreeUs = depart + byteUs;
        w.queue.push_back({depart, depart + byteUs,
                           depart + byteUs + std::uint64_t(w.faults.delayMs) * 1000, b, lost,
                           ends[d].baud});
        ++w.index;
        ++w.counters.sent;
        if (depart > now) ++queued;
    }
    return true;
}

bool MemoryLine::take(Direction d, std::uint8_t& byte) {
    Way& w = way[d];
    const std::uint64_t now = nowUs();
    while (!w.queue.empty() && w.queue.front().arriveUs <= now) {
        const InFlight f = w.queue.front();
        w.queue.pop_front();
        if (f.lost) continue;
        const std::uint32_t readerBaud = ends[1 - d].baud;
        const bool garbled = f.senderBaud != 0 && readerBaud != 0 && f.senderBaud != readerBaud;
        byte = garbled ? 0xFF : f.byte;
        ++w.counters.delivered;
        return true;
    }
    return false;
}

void MemoryLine::purgeUnsent(Direction d) {
    Way& w = way[d];
    const std::uint64_t now = nowUs();
    while (!w.queue.empty() && w.queue.back().departUs > now) {
        w.queue.pop_back();
        ++w.counters.purged;
    }
    // A byte already on the wire goes on to its end.
    w.wireFreeUs = w.queue.empty() ? now : std::max(now, w.queue.back().wireEndUs);
}

void MemoryLine::purgeArrived(Direction d) {
    Way& w = way[d];
    const std::uint64_t now = nowUs();
    while (!w.queue.empty() && w.queue.front().arriveUs <= now) w.queue.pop_front();
}

std::uint64_t MemoryLine::nextArrivalMs() const {
    std::uint64_t next = UINT64_MAX;
    const std::uint64_t now = nowUs();
    for (const Way& w : way) {
        for (const InFlight& f : w.queue) {
            if (f.arriveUs <= now) continue;
            next = std::min(next, (f.arriveUs + 999) / 1000);
            break;
        }
    }
    return next;
}

std::uint64_t MemoryLine::activity() const {
    std::uint64_t n = 0;
    for (const Way& w : way) n += w.counters.sent + w.counters.delivered;
    return n;
}

bool runUntil(platform::ManualClock& clock, MemoryLine& line, const std::function<void()>& step,
              const std::function<bool()>& done, std::uint64_t limitMs, std::uint32_t idleStepMs) {
    const std::uint64_t end = clock.elapsedMs() + limitMs;
    int busyTurns = 0;
    while (!done()) {
        if (clock.elapsedMs() >= end) return false;
        const std::uint64_t before = line.activity();
        step();
        // A side that keeps the line busy gets turns without time passing, but not
        // without end: a real loop takes time too.
        if (line.activity() != before && ++busyTurns < 64) continue;
        busyTurns = 0;
        const std::uint64_t now = clock.elapsedMs();
        const std::uint64_t next = line.nextArrivalMs();
        const std::uint64_t to = std::min<std::uint64_t>(next, now + idleStepMs);
        clock.advance(static_cast<std::uint32_t>(std::max<std::uint64_t>(to, now + 1) - now));
    }
    return true;
}

}  // namespace memline
