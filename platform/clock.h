// Time for timers, time-outs and pauses: a millisecond tick count, the wall clock in
// seconds, sleeping, yielding the processor, and waiting for something to arrive.
//
// Code that waits or times out takes a Clock&, so that tests can hand it a ManualClock:
// there sleeping, yielding and waiting move time on at once, and a protocol test runs in
// milliseconds without ever depending on the machine's speed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>

namespace platform {

// Milliseconds since an arbitrary start, never going back; wraps around after 2^32 ms
// (49.7 days), as the Windows tick count does: compare ticks by their signed difference.
uint32_t tickCountMs();
// Seconds since 1970-01-01 00:00 UTC, as time() gives them.
int64_t wallClockSeconds();
void sleepMs(uint32_t milliseconds);
// Gives the rest of this time slice to other threads and processes.
void yieldProcessor();

// Something a wait can block on (a serial port, the keyboard): given a time-out in
// milliseconds, it blocks at most that long and says whether the thing has come. With 0
// it only looks.
using WaitSource = std::function<bool(uint32_t timeoutMs)>;

class Clock {
  public:
    virtual ~Clock() = default;
    virtual uint32_t ticks() = 0;         // as tickCountMs()
    virtual int64_t seconds() = 0;        // as wallClockSeconds()
    virtual void sleep(uint32_t ms) = 0;  // as sleepMs()
    virtual void yield() = 0;             // as yieldProcessor()
    // Waits up to ms milliseconds for what `source` blocks on; true when it came. This
    // default looks every millisecond of this clock's sleep; the clocks below do better.
    virtual bool waitFor(uint32_t ms, const WaitSource& source) {
        for (uint32_t waited = 0;; ++waited) {
            if (source(0)) return true;
            if (waited >= ms) return false;
            sleep(1);
        }
    }
};

// The system's clock: a wait is the source's own blocking wait.
class SystemClock : public Clock {
  public:
    uint32_t ticks() override { return tickCountMs(); }
    int64_t seconds() override { return wallClockSeconds(); }
    void sleep(uint32_t ms) override { sleepMs(ms); }
    void yield() override { yieldProcessor(); }
    bool waitFor(uint32_t ms, const WaitSource& source) override { return source(ms); }
};

// The one SystemClock of the program.
Clock& systemClock();

// A clock for tests. Time stands still until advance(), sleep(), yield() or waitFor()
// moves it: sleep(ms) moves it by ms, yield() by yieldStepMs (1 ms unless set), so that a
// loop that polls with a yield until a deadline ends. waitFor() never blocks: it looks at
// the source (with time-out 0) and moves time on by waitStepMs (1 ms unless set) until
// the source has something or the time-out is used up, so that a simulated peer whose
// answers fall due in this clock's time is heard at the moment they are due. The wall
// clock moves with the ticks: seconds() = startSeconds + elapsed milliseconds / 1000.
class ManualClock : public Clock {
  public:
    explicit ManualClock(uint32_t startTicks = 0, int64_t startSeconds = 1000000000)
        : startTicks_(startTicks), startSeconds_(startSeconds) {}

    uint32_t ticks() override { return startTicks_ + static_cast<uint32_t>(elapsedMs_); }
    int64_t seconds() override { return startSeconds_ + elapsedMs_ / 1000; }
    void sleep(uint32_t ms) override {
        ++sleepCount_;
        advance(ms);
    }
    void yield() override {
        ++yieldCount_;
        advance(yieldStepMs_);
    }
    bool waitFor(uint32_t ms, const WaitSource& source) override {
        ++waitCount_;
        for (uint32_t waited = 0;;) {
            if (source(0)) return true;
            if (waited >= ms) return false;
            const uint32_t step = std::min(std::max<uint32_t>(waitStepMs_, 1), ms - waited);
            advance(step);
            waited += step;
        }
    }

    void advance(uint32_t ms) { elapsedMs_ += ms; }
    void setYieldStepMs(uint32_t ms) { yieldStepMs_ = ms; }
    void setWaitStepMs(uint32_t ms) { waitStepMs_ = ms; }
    uint64_t elapsedMs() const { return elapsedMs_; }
    // How often the code under test slept, yielded or waited.
    unsigned sleepCount() const { return sleepCount_; }
    unsigned yieldCount() const { return yieldCount_; }
    unsigned waitCount() const { return waitCount_; }

  private:
    uint32_t startTicks_;
    int64_t startSeconds_;
    uint64_t elapsedMs_ = 0;
    uint32_t yieldStepMs_ = 1;
    uint32_t waitStepMs_ = 1;
    unsigned sleepCount_ = 0;
    unsigned yieldCount_ = 0;
    unsigned waitCount_ = 0;
};

}  // namespace platform
