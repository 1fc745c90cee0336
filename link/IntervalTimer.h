// Millisecond interval timer on a tick count.
//
// The tick count comes from a TickClock, so that the protocol timers can run on the
// system's tick count in the program and on a manual clock in tests. Ticks wrap
// around after 2^32 ms; a timer compares them as signed differences, which stays right
// across the wrap for intervals below 2^31 ms.
#pragma once

#include <cstdint>
#include <iosfwd>

class TickClock {
  public:
    virtual ~TickClock();
    // Milliseconds since an arbitrary origin.
    virtual std::uint32_t tickCount() = 0;
};

class IntervalTimer {
  public:
    IntervalTimer(TickClock& clock, std::uint32_t intervalMs)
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
    TickClock* clock;
    std::uint32_t start = 0;
    std::uint32_t timeInterval;
    std::uint32_t deadline = 0;
    bool everRestarted = false;
};
