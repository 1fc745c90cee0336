// Millisecond interval timer on a tick count.
//
// The ticks come from a platform::Clock, so that the protocol timers run on the
// system's tick count in the program and on a manual clock in tests. Ticks wrap
// around after 2^32 ms; a timer compares them as signed differences, which stays right
// across the wrap for intervals below 2^31 ms.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "clock.h"

class IntervalTimer {
  public:
    IntervalTimer(platform::Clock& clock, std::uint32_t intervalMs)
        : clock(&clock), timeInterval(intervalMs) {}

    void setInterval(std::uint32_t ms) { timeInterval = ms; }
    std::uint32_t interval() const { return timeInterval; }
    void restart();
    // True from the deadline on; a timer that was never restarted counts as expired.
    bool expired() const;
    // Milliseconds until the deadline, 0 once expired.
    std::uint32_t remaining() const;
    // "timer status: timeInterval=888 running (120) left" or "... expired", and a line end.
    void print(std::ostream& out) const;

  private:
    platform::Clock* clock;
    std::uint32_t start = 0;
    std::uint32_t timeInterval;
    std::uint32_t deadline = 0;
    bool everRestarted = false;
};
