/*
 * POSIX versions of the clock functions: monotonic milliseconds, time() seconds, sleeping that
 * survives signals, and sched_yield.
 */
#include <sched.h>
#include <time.h>

#include <cerrno>

#include "clock.h"

namespace platform {

uint32_t tickCountMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Only the low 32 bits count, as with the Windows tick count.
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                 static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

int64_t wallClockSeconds() {
    return static_cast<int64_t>(time(nullptr));
}

void sleepMs(uint32_t milliseconds) {
    timespec rest{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    // nanosleep stores the unslept remainder in rest, so after a signal the loop sleeps only what
    // is left.
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

void yieldProcessor() {
    sched_yield();
}

}  // namespace platform
