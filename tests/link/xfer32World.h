// The link program's world for its tests: the PC's COM ports, one of which leads over an
// in-memory line (with its rate and faults) to an instrument played by a peer, a console
// with scripted keys, and a manual clock. Time moves only inside the port's waits (a read
// with a time-out, waitForInput, the pause of a reopen); the peer runs on every
// millisecond of it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "PCLport.h"
#include "clock.h"
#include "console.h"
#include "memoryLine.h"
#include "xfer32run.h"

namespace linktest {

class PeerPorts : public PCLhostPort {
  public:
    // `instrumentIndex`: the port the line is on (-1: none); every other port is missing,
    // or, with `othersSilent`, opens and never answers.
    PeerPorts(platform::ManualClock& clock, memline::MemoryLine::End& end,
              std::function<void()> peerSlice, std::int32_t instrumentIndex,
              bool othersSilent = false)
        : clock(clock),
          end(end),
          peer(std::move(peerSlice)),
          instrument(instrumentIndex),
          othersSilent(othersSilent) {}

    // Every port open() was asked for, in order.
    std::vector<std::int32_t> opened;

    bool open(std::int32_t index, std::uint32_t baud) override {
        opened.push_back(index);
        isUp = false;
        if (gone && index == instrument) return false;
        if (index != instrument && !(othersSilent && index >= 0 && index < 8)) return false;
        lost.clear();
        if (index == held) pump(1000);
        held = index;
        if (index != instrument) return isUp = true;
        return isUp = end.open(index, baud);
    }
    bool isOpen() override { return isUp; }
    void printStatus() override {}
    void printLineErrors() override {}
    bool sendByte(std::uint8_t byte) override { return send(&byte, 1); }
    bool send(const std::uint8_t* bytes, std::uint32_t count) override {
        hangUpWhenDue();
        if (!isUp) return false;
        return held != instrument || end.send(bytes, count);
    }
    void purgeReceive() override {
        if (onLine()) end.purgeReceive();
    }
    void purgeTransmit() override {
        if (onLine()) end.purgeTransmit();
    }
    bool getByte(std::uint8_t& byte) override {
        hangUpWhenDue();
        return onLine() && end.getByte(byte);
    }
    std::uint32_t read(std::uint8_t* buffer, std::uint32_t count) override {
        std::uint32_t n = 0;
        while (n < count && getByte(buffer[n])) ++n;
        return n;
    }
    void close() override { isUp = false; }
    void waitForTXcomplete() override {}
    std::uint32_t read(std::uint8_t* buffer, std::uint32_t count,
                       std::uint32_t timeoutMs) override {
        std::uint32_t n = 0;
        for (; n < count; ++n) {
            std::uint32_t waited = 0;
            while (!getByte(buffer[n])) {
                if (waited++ >= timeoutMs) return n;
                pump(1);
            }
        }
        return n;
    }
    bool waitForInput(std::uint32_t timeoutMs, bool) override {
        ++waits;
        for (std::uint32_t waited = 0;; ++waited) {
            if (onLine() && end.waiting() > 0) return true;
            if (keyDue && keyDue()) return true;
            if (waited >= timeoutMs) return false;
            pump(1);
        }
    }
    void nameDevice(const std::string&) override {}
    std::string lineLost() const override { return lost; }

    // Moves time on, the instrument running every millisecond.
    void pump(std::uint32_t ms) {
        for (std::uint32_t i = 0; i < ms; ++i) {
            if (peer) peer();
            clock.advance(1);
        }
    }

    unsigned waits = 0;
    // Ends a wait when a scripted key falls due.
    std::function<bool()> keyDue;
    // The instrument's line hangs up (a pulled cable) once this holds: its port closes with
    // lineLost() said, and cannot be opened while `gone` stays set.
    std::function<bool()> hangUpWhen;
    bool gone = false;
    std::uint64_t goneAtMs = 0;
    std::size_t opensBeforeGone = 0;

  private:
    bool onLine() const { return isUp && held == instrument; }
    void hangUpWhenDue() {
        if (!gone && hangUpWhen && hangUpWhen()) {
            gone = true;
            goneAtMs = clock.elapsedMs();
            opensBeforeGone = opened.size();
        }
        if (gone && onLine()) {
            lost = "the line hung up";
            isUp = false;
        }
    }

    platform::ManualClock& clock;
    memline::MemoryLine::End& end;
    std::function<void()> peer;
    std::int32_t instrument;
    bool othersSilent;
    std::int32_t held = -1;
    bool isUp = false;
    std::string lost;
};

// Keys pressed at given times of the clock; no keyboard when there are none.
class ScriptedConsole : public Xfer32Console {
  public:
    explicit ScriptedConsole(platform::ManualClock& clock) : clock(clock) {}
    // `codes` are pressed at `atMs` of the clock.
    void press(std::uint64_t atMs, std::vector<int> codes) {
        for (int c : codes) keys.push_back({atMs, c});
    }
    // Esc is pressed once, as soon as `condition` holds (the user who sees the work done).
    void pressEscWhen(std::function<bool()> condition) { escCondition = std::move(condition); }
    bool due() const {
        return (next < keys.size() && keys[next].first <= clock.elapsedMs()) || escDue();
    }

    bool hasKeyboard() override { return !keys.empty() || escCondition; }
    bool keyPressed() override { return due(); }
    int readKey() override {
        if (escDue()) {
            escPressed = true;
            return 27;
        }
        return due() ? keys[next++].second : platform::kNoKey;
    }
    void waitForKey() override { ++waitsForKey; }

    unsigned waitsForKey = 0;

  private:
    bool escDue() const { return escCondition && !escPressed && escCondition(); }

    platform::ManualClock& clock;
    std::vector<std::pair<std::uint64_t, int>> keys;
    std::size_t next = 0;
    std::function<bool()> escCondition;
    bool escPressed = false;
};

}  // namespace linktest
