// Test doubles for the firmware loader (which runs on platform::ManualClock): a captured
// console with scripted Escape presses, and serial lines: one with the simulated
// instrument behind a line that takes time, one whose system calls fail on demand.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "clock.h"
#include "loaderio.h"
#include "monitorPeer.h"
#include "serial32.h"
#include "serialline.h"

namespace loader_test {

class CapturedConsole : public LoaderConsole {
  public:
    explicit CapturedConsole(platform::Clock& clock) : clock(clock) {}
    void print(std::string_view t) override { text.append(t); }
    // Escape is pressed once at `escapeAtMs`, or once `escapeWhenShown` has been
    // printed (never by default).
    int readEscapes() override {
        ++polls;
        const bool shown =
            !escapeWhenShown.empty() && text.find(escapeWhenShown) != std::string::npos;
        if (!escapeGiven && (clock.ticks() >= escapeAtMs || shown)) {
            escapeGiven = true;
            return 1;
        }
        return 0;
    }
    void waitKey() override {
        ++keyWaits;
        if (onKeyWait) onKeyWait();
    }
    bool hasKeyboard() override { return keyboard; }

    platform::Clock& clock;
    std::string text;
    std::uint32_t escapeAtMs = UINT32_MAX;
    std::string escapeWhenShown;
    bool escapeGiven = false;
    bool keyboard = true;
    int polls = 0;
    int keyWaits = 0;
    std::function<void()> onKeyWait;  // what the test looks at while a key is awaited
};

// The simulated instrument at the far end of a line that takes time, in the manual
// clock's time: each byte takes 10 bit times each way, the instrument's answers start out
// replyDelayMs late, and the PC's transmit queue holds txQueue bytes, so that the PC can
// be well ahead of the instrument (a write into a full queue waits, moving the clock).
class SimLine : public SerialLine {
  public:
    SimLine(MonitorPeer& peer, platform::ManualClock& clock) : peer(peer), clock(clock) {}

    void applyState(const SerialLineState& s) override {
        state = s;
        ++stateChanges;
    }
    void setReadsReturnAtOnce() override {}
    std::size_t clearErrors() override {
        advance();
        return arrived();
    }
    void write(const char* data, std::size_t n) override {
        std::string bytes(data, n);
        if (corrupt)
            for (char& c : bytes) c = corrupt(c);
        written += bytes;
        if (!bytes.empty() && bytes[0] == ':') recordRates.push_back(state.baud);
        for (char c : bytes) {
            advance();
            while (toPeer.size() >= txQueue) {
                clock.advance(1);
                advance();
            }
            lastSent = std::max(lastSent, now()) + charMs();
            toPeer.push_back({c, lastSent, state.baud});
        }
    }
    std::size_t read(char* data, std::size_t n) override {
        advance();
        std::size_t k = 0;
        while (k < n && !toPc.empty() && toPc.front().at <= now()) {
            data[k++] = toPc.front().byte;
            toPc.pop_front();
        }
        return k;
    }
    bool waitInput(unsigned) override {
        advance();
        return arrived() > 0;
    }
    void purgeInput() override {
        advance();
        while (!toPc.empty() && toPc.front().at <= now()) toPc.pop_front();
    }
    void purgeOutput() override {
        advance();
        toPeer.clear();
    }

    // Moves the line on to the clock's time: the instrument gets each byte when it has
    // crossed, and answers when its answer is due.
    void advance() {
        const double t = now();
        for (;;) {
            const double in = toPeer.empty() ? HUGE_VAL : toPeer.front().at;
            const std::uint64_t due = peer.nextDueMs();
            const double out = due == UINT64_MAX ? HUGE_VAL : static_cast<double>(due);
            if (std::min(in, out) > t) return;
            if (in <= out) {
                const Byte b = toPeer.front();
                toPeer.pop_front();
                peer.receive(&b.byte, 1, static_cast<std::uint64_t>(std::ceil(b.at)), b.rate);
                continue;
            }
            for (char c : peer.takeOutput(due, SIZE_MAX, state.baud)) {
                lastReceived = std::max(lastReceived, out + replyDelayMs) + charMs();
                toPc.push_back({corruptToPc ? corruptToPc(c) : c, lastReceived, state.baud});
            }
        }
    }

    MonitorPeer& peer;
    platform::ManualClock& clock;
    SerialLineState state;
    unsigned replyDelayMs = 5;
    std::size_t txQueue = 4096;
    int stateChanges = 0;
    std::string written;
    // The rate of each write that began a record.
    std::vector<long> recordRates;
    // Changes each byte on its way (line noise): to the instrument, and to the PC.
    std::function<char(char)> corrupt;
    std::function<char(char)> corruptToPc;

  private:
    struct Byte {
        char byte;
        double at;  // when it has crossed the line
        long rate;
    };
    double now() const { return static_cast<double>(clock.ticks()); }
    double charMs() const {
        return 10000.0 / static_cast<double>(state.baud > 0 ? state.baud : 9600);
    }
    std::size_t arrived() const {
        std::size_t n = 0;
        for (const Byte& b : toPc) {
            if (b.at > now()) break;
            ++n;
        }
        return n;
    }

    std::deque<Byte> toPeer, toPc;
    double lastSent = 0, lastReceived = 0;
};

// Line noise: the first byte sent after the `nth` occurrence of `prefix` (NUL bytes not
// counted) becomes `to`, once.
inline std::function<char(char)> spoilAfter(const std::string& prefix, char to, int* count,
                                            int nth = 1) {
    auto recent = std::make_shared<std::string>();
    auto seen = std::make_shared<int>(0);
    return [=](char c) {
        if (c == '\0') return c;
        const bool after =
            recent->size() >= prefix.size() &&
            recent->compare(recent->size() - prefix.size(), prefix.size(), prefix) == 0;
        const bool hit = *count == 0 && after && ++*seen == nth;
        recent->push_back(c);
        if (!hit) return c;
        ++*count;
        return to;
    };
}

// A line whose calls fail with the given code when their name is in `failing`.
class FailingLine : public SerialLine {
  public:
    void applyState(const SerialLineState& s) override {
        check("applyState");
        state = s;
    }
    void setReadsReturnAtOnce() override { check("setReadsReturnAtOnce"); }
    std::size_t clearErrors() override {
        check("clearErrors");
        return input.size();
    }
    void write(const char* data, std::size_t n) override {
        if (failing.count("write"))
            throw SerialLineError(31, "A device attached is not functioning.", n / 2);
        written.append(data, n);
    }
    std::size_t read(char* data, std::size_t n) override {
        check("read");
        const std::size_t k = std::min(n, input.size());
        input.copy(data, k);
        input.erase(0, k);
        return k;
    }
    bool waitInput(unsigned) override {
        check("waitInput");
        return !input.empty();
    }
    void purgeInput() override {
        check("purgeInput");
        input.clear();
    }
    void purgeOutput() override { check("purgeOutput"); }
    void check(const std::string& name) {
        if (failing.count(name)) throw SerialLineError(5, "Access is denied.");
    }

    std::set<std::string> failing;
    SerialLineState state;
    std::string written;
    std::string input;
};

}  // namespace loader_test
