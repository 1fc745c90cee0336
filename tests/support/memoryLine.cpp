/*
 * Implements the in-memory line. Each send() becomes a Burst on its direction's Way, timed from
 * when that direction's wire is free, and faults are applied to it once, right there. An End sends
 * in its own direction and reads from the other, taking a byte only once the manual clock has
 * passed that byte's arrival time. runUntil drives both sides and moves the clock only when the
 * line goes quiet.
 */
#include "memoryLine.h"

#include <algorithm>
#include <cmath>

namespace memline {

// portIndex is ignored. A refused rate closes the end but keeps the baud of the last successful
// open().
bool MemoryLine::End::open(std::int32_t, std::uint32_t rate) {
    if (rate < 300 || rate > 115200) {
        opened = false;
        return false;
    }
    baud = rate;
    return opened = true;
}

bool MemoryLine::End::send(const std::uint8_t* bytes, std::uint32_t count) {
    // The copy is taken before the line applies faults to its own copy in the Burst.
    if (recording) sent.insert(sent.end(), bytes, bytes + count);
    return line->send(out, bytes, count);
}

void MemoryLine::End::purgeReceive() {
    // What this end receives travels in the direction opposite to the one it sends in.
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
    // Counts arrived, unread bytes; lost bytes use up their arrival slot but are not counted.
    const Way& in = line->way[out == kAtoB ? kBtoA : kAtoB];
    const std::uint64_t now = line->nowUs();
    std::size_t n = 0;
    for (const Burst& b : in.queue)
        for (std::size_t k = b.next; k < b.bytes.size() && b.arriveUs(k) <= now; ++k)
            n += !b.isLost(k);
    return n;
}

// Byte k starts at departUs + k * byteUs. With departUs 1000, byteUs 573 and us 2200: 1200 / 573 =
// 2, plus 1 gives 3 bytes started. With no rate every byte leaves at once.
std::size_t MemoryLine::Burst::departedBy(std::uint64_t us) const {
    if (us < departUs) return 0;
    if (byteUs == 0) return bytes.size();
    return std::min<std::uint64_t>(bytes.size(), (us - departUs) / byteUs + 1);
}

MemoryLine::MemoryLine(platform::ManualClock& clock, std::uint64_t seed) : clock(clock), rng(seed) {
    for (int i = 0; i < 2; ++i) {
        // End a sends A to B and end b sends B to A, matching the index into way.
        ends[i].line = this;
        ends[i].out = static_cast<Direction>(i);
    }
}

void MemoryLine::setRate(std::uint32_t rate, int bits) {
    baud = rate;
    bitsPerByte = bits;
}

void MemoryLine::cut(std::uint64_t fromMs, std::uint64_t toMs) {
    // Stored in microseconds so they compare directly with byte departure times.
    cuts.emplace_back(fromMs * 1000, toMs * 1000);
}

std::uint64_t MemoryLine::draw(double rate, std::uint64_t from) {
    // Gaps between strikes are geometric: the count of bytes spared before the next one.
    if (rate <= 0) return UINT64_MAX;
    if (rate >= 1) return from;
    // Clamped so log(0) is never taken. With rate 0.01 and u 0.5: ln 0.5 / ln 0.99 is about 68.97,
    // so the strike falls 68 bytes after `from`.
    const double u = std::max(rng.unit(), 1e-300);
    return from + static_cast<std::uint64_t>(std::floor(std::log(u) / std::log1p(-rate)));
}

void MemoryLine::applyFaults(Way& w, Burst& burst, std::uint64_t first) {
    const std::uint64_t end = first + burst.bytes.size();
    // The generator is drawn only when the rate is above zero, so runs without frame drops keep
    // the same sequence of draws for the other faults.
    if (w.faults.dropFrameRate > 0 && rng.unit() < w.faults.dropFrameRate) {
        ++w.counters.framesDropped;
        burst.lost.assign(burst.bytes.size(), true);
    }
    for (NextStrike* strike : {&w.drop, &w.corrupt}) {
        const double rate = strike == &w.drop ? w.faults.dropByteRate : w.faults.corruptRate;
        // A new rate, including the first use, redraws from this burst's first byte; otherwise the
        // pending strike carries over from earlier bursts.
        if (rate != strike->rate) {
            strike->rate = rate;
            strike->index = draw(rate, first);
        }
        // A strike that falls on a byte already lost is used up without being counted.
        for (; strike->index < end; strike->index = draw(rate, strike->index + 1)) {
            const std::size_t k = strike->index - first;
            if (burst.isLost(k)) continue;
            if (strike == &w.drop) {
                burst.lose(k);
                ++w.counters.dropped;
            } else {
                burst.bytes[k] ^= rng.otherByteMask();
                ++w.counters.corrupted;
            }
        }
    }
    // The byte-by-byte pass is needed only for cuts or a fault callback.
    if (cuts.empty() && !w.faults.fault) return;
    for (std::size_t k = 0; k < burst.bytes.size(); ++k) {
        if (burst.isLost(k)) continue;
        // A cut is judged by the time the byte goes out, not when it arrives.
        const bool cut = inCut(burst.departUs + k * burst.byteUs);
        if (cut || (w.faults.fault && !w.faults.fault(first + k, burst.bytes[k]))) {
            burst.lose(k);
            ++w.counters.dropped;
        }
    }
}

bool MemoryLine::inCut(std::uint64_t us) const {
    for (const auto& c : cuts)
        if (us >= c.first && us < c.second) return true;
    return false;
}

std::size_t MemoryLine::unsent(const Way& w) const {
    const std::uint64_t now = nowUs();
    std::size_t n = 0;
    for (const Burst& b : w.queue) n += b.bytes.size() - b.departedBy(now);
    return n;
}

bool MemoryLine::send(Direction d, const std::uint8_t* bytes, std::uint32_t count) {
    Way& w = way[d];
    const std::uint64_t now = nowUs();
    std::uint32_t taken = count;
    if (transmitCapacity != 0) {
        // The first byte goes onto a free wire at once, and does not wait in the queue.
        const std::size_t room = transmitCapacity - std::min(transmitCapacity, unsent(w));
        const std::size_t atOnce = w.wireFreeUs <= now ? 1 : 0;
        taken = static_cast<std::uint32_t>(std::min<std::size_t>(count, room + atOnce));
    }
    if (taken > 0) {
        Burst burst;
        burst.bytes.assign(bytes, bytes + taken);
        burst.departUs = std::max(now, w.wireFreeUs);
        // Rounded up: 11 bits at 19200 baud give 572.9 µs, so 573. With no rate, byteUs is 0 and a
        // byte arrives after only the delay.
        burst.byteUs = baud == 0 ? 0 : (1000000ull * bitsPerByte + baud - 1) / baud;
        burst.delayUs = std::uint64_t(w.faults.delayMs) * 1000;
        // The sender's rate is recorded when sending, so a later open() at another rate does not
        // change bytes already sent.
        burst.senderBaud = ends[d].baud;
        // Faults are given the direction index before it advances, so callback indices count every
        // byte ever sent this way.
        applyFaults(w, burst, w.index);
        // The wire stays busy until the last byte is out, lost bytes included.
        w.wireFreeUs = burst.departUs + taken * burst.byteUs;
        w.index += taken;
        w.counters.sent += taken;
        w.queue.push_back(std::move(burst));
    }
    w.counters.refused += count - taken;
    return taken == count;
}

bool MemoryLine::take(Direction d, std::uint8_t& byte) {
    Way& w = way[d];
    const std::uint64_t now = nowUs();
    // Direction d is written by ends[d] and read by the other end.
    const std::uint32_t readerBaud = ends[1 - d].baud;
    while (!w.queue.empty()) {
        Burst& b = w.queue.front();
        if (b.next >= b.bytes.size()) {
            w.queue.pop_front();
            continue;
        }
        // A front byte that has not arrived holds back everything behind it, so bytes are read in
        // the order they were sent.
        if (b.arriveUs(b.next) > now) return false;
        const std::size_t k = b.next++;
        if (b.isLost(k)) continue;
        // Only two known, different rates garble a byte; an end never opened matches any rate.
        const bool garbled = b.senderBaud != 0 && readerBaud != 0 && b.senderBaud != readerBaud;
        byte = garbled ? 0xFF : b.bytes[k];
        ++w.counters.delivered;
        return true;
    }
    return false;
}

void MemoryLine::purgeUnsent(Direction d) {
    Way& w = way[d];
    const std::uint64_t now = nowUs();
    while (!w.queue.empty()) {
        Burst& b = w.queue.back();
        // Bytes already read or already on the wire stay. Purging runs from the newest burst back
        // and stops at the first one that keeps any byte.
        const std::size_t keep = std::max(b.next, b.departedBy(now));
        w.counters.purged += b.bytes.size() - keep;
        b.bytes.resize(keep);
        if (!b.lost.empty()) b.lost.resize(keep);
        if (keep > 0) break;
        w.queue.pop_back();
    }
    // A byte already on the wire goes on to its end.
    const std::uint64_t end =
        w.queue.empty()
            ? 0
            : w.queue.back().departUs + w.queue.back().bytes.size() * w.queue.back().byteUs;
    // With nothing left, the wire is free now; a wire that is free never goes back into the past.
    w.wireFreeUs = std::max(now, end);
}

void MemoryLine::purgeArrived(Direction d) {
    Way& w = way[d];
    const std::uint64_t now = nowUs();
    for (Burst& b : w.queue)
        while (b.next < b.bytes.size() && b.arriveUs(b.next) <= now) ++b.next;
}

std::uint64_t MemoryLine::nextArrivalMs() const {
    std::uint64_t next = UINT64_MAX;
    const std::uint64_t now = nowUs();
    for (const Way& w : way) {
        for (const Burst& b : w.queue) {
            // Bytes that have arrived wait to be read; the first still under way counts.
            std::size_t k = b.next;
            // Jumps to the first byte that has not yet arrived. With depart 0, delay 0, byteUs 573
            // and now 2000: k = 3, which arrives at 2292 µs, so the result is 3 ms.
            if (b.byteUs != 0 && now >= b.departUs + b.delayUs)
                k = std::max<std::size_t>(k, (now - b.departUs - b.delayUs) / b.byteUs);
            if (k < b.bytes.size() && b.arriveUs(k) > now) {
                next = std::min(next, (b.arriveUs(k) + 999) / 1000);
                // Only the first burst in each direction with a byte still under way is examined.
                break;
            }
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
        // Moves to the next arrival, but at most idleStepMs and at least 1 ms. With now 100 and
        // next 103 the clock moves 3 ms; with nothing under way it moves 10 ms by default.
        clock.advance(static_cast<std::uint32_t>(std::max<std::uint64_t>(to, now + 1) - now));
    }
    return true;
}

}  // namespace memline
