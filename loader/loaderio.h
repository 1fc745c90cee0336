// What the firmware loader needs of its surroundings besides the serial line: the
// console (text out, key presses in) and a clock. The program gives the real ones; tests
// give a captured console and a manual clock whose sleep advances time at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "strprintf.h"

class LoaderConsole {
  public:
    virtual ~LoaderConsole() = default;
    // Writes text to the screen as it stands.
    virtual void print(std::string_view text) = 0;
    // Reads every pending key press; returns how many of them were Escape. Never waits.
    virtual int readEscapes() = 0;
    // "Press any key to exit...": waits for a key; returns at once when there is no
    // keyboard (standard input is not a terminal).
    virtual void waitKey() = 0;
};

class LoaderClock {
  public:
    virtual ~LoaderClock() = default;
    // Milliseconds from an arbitrary start, never going back.
    virtual std::uint64_t nowMs() = 0;
    virtual void sleepMs(unsigned ms) = 0;
};
