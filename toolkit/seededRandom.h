// A small seeded generator for the emulated lines (the simulator's and the tests'
// in-memory one): xorshift64*, so that a seed gives the same faults on every compiler and
// system and a failing run can be repeated.
#pragma once

#include <cstdint>

class SeededRandom {
  public:
    explicit SeededRandom(std::uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}

    // Uniform in [0, 1).
    double unit() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return double((state * 0x2545F4914F6CDD1Dull) >> 11) / double(1ull << 53);
    }

    // A mask that changes a byte into another value, never into itself.
    std::uint8_t otherByteMask() {
        return static_cast<std::uint8_t>(1 + static_cast<int>(unit() * 255));
    }

  private:
    std::uint64_t state;
};
