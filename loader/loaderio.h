// What the firmware loader needs of its surroundings besides the serial line: the
// console (text out, key presses in) and a clock. The program gives the real ones; tests
// give a captured console and a manual clock whose sleep advances time at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

#if defined(__clang__)
#define VK_PRINTF_LIKE(f, a) __attribute__((format(printf, f, a)))
#elif defined(__GNUC__)
#define VK_PRINTF_LIKE(f, a) __attribute__((format(gnu_printf, f, a)))
#else
#define VK_PRINTF_LIKE(f, a)
#endif

// printf into a string (any length).
std::string strprintf(const char* format, ...) VK_PRINTF_LIKE(1, 2);
