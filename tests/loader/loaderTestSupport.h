// Test doubles for the firmware loader: a manual clock, a captured console with scripted
// Escape presses, and serial lines: one with the simulated instrument behind it, one
// whose system calls fail on demand.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "loaderio.h"
#include "monitorPeer.h"
#include "serial32.h"
#include "serialline.h"

namespace loader_test {

class ManualClock : public LoaderClock {
  public:
    std::uint64_t nowMs() override { return now; }
    void sleepMs(unsigned ms) override {
        now += ms;
        slept.push_back(ms);
    }
    std::uint64_t now = 1000;
    std::vector<unsigned> slept;
};

class CapturedConsole : public LoaderConsole {
  public:
    explicit CapturedConsole(LoaderClock& clock) : clock(clock) {}
    void print(std::string_view t) override { text.append(t); }
    // Escape is pressed once at `escapeAtMs` (never by default).
    int readEscapes() override {
        ++polls;
        if (!escapeGiven && clock.nowMs() >= escapeAtMs) {
            escapeGiven = true;
            return 1;
        }
        return 0;
    }
    void waitKey() override { ++keyWaits; }

    LoaderClock& clock;
    std::string text;
    std::uint64_t escapeAtMs = UINT64_MAX;
    bool escapeGiven = false;
    int polls = 0;
    int keyWaits = 0;
};

// The simulated instrument behind a line; its time is the manual clock's.
class SimLine : public SerialLine {
  public:
    SimLine(MonitorPeer& peer, ManualClock& clock) : peer(peer), clock(clock) {}
    void applyState(const SerialLineState& s) override {
        state = s;
        ++stateChanges;
    }
    void setReadsReturnAtOnce() override {}
    std::size_t clearErrors() override { return peer.outputDue(clock.now); }
    void write(const char* data, std::size_t n) override {
        std::string bytes(data, n);
        if (corrupt)
            for (char& c : bytes) c = corrupt(c);
        written += bytes;
        if (!bytes.empty() && bytes[0] == ':') recordRates.push_back(state.baud);
        peer.receive(bytes.data(), bytes.size(), clock.now, state.baud);
    }
    std::size_t read(char* data, std::size_t n) override {
        const std::string got = peer.takeOutput(clock.now, n, state.baud);
        got.copy(data, got.size());
        return got.size();
    }
    void purgeInput() override { peer.takeOutput(clock.now, SIZE_MAX, state.baud); }

    MonitorPeer& peer;
    ManualClock& clock;
    SerialLineState state;
    int stateChanges = 0;
    std::string written;
    // The rate of each write that began a record.
    std::vector<long> recordRates;
    // Changes each byte on its way (line noise).
    std::function<char(char)> corrupt;
};

// Line noise: the first byte sent after `prefix` (NUL bytes not counted) becomes `to`, once.
inline std::function<char(char)> spoilAfter(const std::string& prefix, char to, int* count) {
    auto recent = std::make_shared<std::string>();
    return [=](char c) {
        if (c == '\0') return c;
        const bool hit =
            *count == 0 && recent->size() >= prefix.size() &&
            recent->compare(recent->size() - prefix.size(), prefix.size(), prefix) == 0;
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
    void purgeInput() override {
        check("purgeInput");
        input.clear();
    }
    void check(const std::string& name) {
        if (failing.count(name)) throw SerialLineError(5, "Access is denied.");
    }

    std::set<std::string> failing;
    SerialLineState state;
    std::string written;
    std::string input;
};

}  // namespace loader_test
