/*
 * Runs the timer on the clock's ticks: restart puts the deadline one interval ahead, and expired
 * and remaining measure the ticks against it as a signed 32-bit difference that stays right across
 * the wrap.
 */
#include "IntervalTimer.h"

#include <ostream>

void IntervalTimer::restart() {
    start = clock->ticks();
    deadline = start + timeInterval;
    everRestarted = true;
}

bool IntervalTimer::expired() const {
    if (!everRestarted) return true;
    return static_cast<std::int32_t>(clock->ticks() - deadline) >= 0;
}

std::uint32_t IntervalTimer::remaining() const {
    if (expired()) return 0;
    return deadline - clock->ticks();
}

void IntervalTimer::print(std::ostream& out) const {
    out << "timer status: timeInterval=" << timeInterval;
    if (expired())
        out << " expired\n";
    else
        out << " running (" << remaining() << ") left\n";
}
