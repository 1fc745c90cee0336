// The serial line itself, as the instrument's end of it meets the PC: a layer between any
// simulated peer (the monitor, the link firmware) and the far end it talks through.
//
// Without options the layer passes bytes straight through, as a pseudo-terminal does:
// the PC's writes arrive at once and the peer's answers leave at once. With them it
//   - paces both directions at the line rate (10 bit times a byte): the PC's bytes are
//     taken from the far end no faster than the line carries them, so that they pile up
//     in the PC's transmit queue as on a real port, and the peer's bytes go out one
//     character time after another;
//   - holds each answer of the peer back for a reply delay before it starts out;
//   - spoils what the PC sends: a byte changed, or bytes dropped, at given positions of
//     the stream received (0 is the first byte; or, with countFrom, the first byte after
//     the first occurrence of that text);
//   - changes bytes at random, both ways, each with the probability changeRate, drawn
//     from a generator seeded with changeSeed, so that a run can be repeated (as far as
//     the PC's timing lets it: the draws follow the bytes in the order they pass).
// Times come from the clock given; a SimFarEnd is not thread-safe and neither is this.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "clock.h"
#include "farEnd.h"
#include "seededRandom.h"

struct LineEmulationOptions {
    struct Change {
        std::uint64_t position;
        int value;  // the byte put in its place; -1: the byte with its lowest bit flipped
    };
    struct Drop {
        std::uint64_t position;
        std::uint64_t count;
    };

    bool pace = false;
    long defaultRate = 19200;   // when the far end cannot see the PC's rate
    unsigned replyDelayMs = 0;  // before each answer of the peer starts out
    std::vector<Change> changes;
    std::vector<Drop> drops;
    std::string countFrom;
    double changeRate = 0;  // 0..1, of the bytes either way
    std::uint64_t changeSeed = 1;

    bool active() const {
        return pace || replyDelayMs != 0 || !changes.empty() || !drops.empty() || changeRate > 0;
    }
};

// The usage lines of the options takeLineOption() reads.
extern const char* const kLineEmulationUsage;

// Takes the option at argv[i] when it is one of the line emulation's, with its value
// (moving i on to the value); false when it is not one of them. Throws
// std::invalid_argument for a value that does not read.
bool takeLineOption(int argc, char** argv, int& i, LineEmulationOptions& options);

class LineEmulation : public SimFarEnd {
  public:
    // With `trace`, each byte spoilt is told there.
    LineEmulation(std::unique_ptr<SimFarEnd> inner, const LineEmulationOptions& options,
                  platform::Clock& clock = platform::systemClock(), std::FILE* trace = nullptr);

    std::size_t read(char* data, std::size_t n) override;
    void write(const std::string& bytes) override;
    long pcRate() override { return inner->pcRate(); }
    void wait(unsigned ms) override;
    std::string name() const override { return inner->name(); }

    // Bytes the peer has said that have not reached the far end yet.
    std::size_t outputPending() const;
    // Bytes changed at random so far: from the PC, and to it.
    std::uint64_t randomChangesFromPc() const { return changedFromPc; }
    std::uint64_t randomChangesToPc() const { return changedToPc; }

  private:
    struct Answer {
        double readyMs;  // when it may start out
        std::string bytes;
    };

    double nowMs();
    double charMs();
    void refreshCredit();
    void pump();
    void spoil(std::string& bytes);
    // Changes bytes at changeRate; returns how many it changed.
    std::uint64_t changeAtRandom(std::string& bytes, const char* way);
    bool countingStarted(char c);

    std::unique_ptr<SimFarEnd> inner;
    LineEmulationOptions opt;
    platform::Clock& clock;
    std::FILE* trace;

    std::uint32_t lastTick;
    double elapsedMs = 0;
    double lineFreeMs = 0;   // when the line to the PC is free for the next byte
    double inputCredit = 0;  // bytes the line has carried from the PC and not yet read
    double creditAtMs = 0;   // when the credit was last brought up to date
    std::deque<Answer> answers;
    std::uint64_t received = 0;  // bytes counted for the spoiling positions
    bool counting;
    std::string recent;  // the tail of the stream, to find countFrom
    SeededRandom rng;
    std::uint64_t changedFromPc = 0;
    std::uint64_t changedToPc = 0;
};
