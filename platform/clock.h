// Time for timers, time-outs and pauses: a millisecond tick count, the wall clock in
// seconds, sleeping and yielding the processor.
//
// Code that waits or times out takes a Clock&, so that tests can hand it a ManualClock:
// there sleeping and yielding move time on at once, and a protocol test runs in
// milliseconds without ever depending on the machine's speed.
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds since an arbitrary start, never going back; wraps around after 2^32 ms
// (49.7 days), as the Windows tick count does: compare ticks by their signed difference.
uint32_t tickCountMs();
// Seconds since 1970-01-01 00:00 UTC, as time() gives them.
int64_t wallClockSeconds();
void sleepMs(uint32_t milliseconds);
// Gives the rest of this time slice to other threads and processes.
void yieldProcessor();

class Clock {
  public:
    virtual ~Clock() = default;
    virtual uint32_t ticks() = 0;         // as tickCountMs()
    virtual int64_t seconds() = 0;        // as wallClockSeconds()
    virtual void sleep(uint32_t ms) = 0;  // as sleepMs()
    virtual void yield() = 0;             // as yieldProcessor()
};

// The system's clock.
class SystemClock : public Clock {
  public:
    uint32_t ticks() override { return tickCountMs(); }
    int64_t seconds() override { return wallClockSeconds(); }
    void sleep(uint32_t ms) override { sleepMs(ms); }
    void yield() override { yieldProcessor(); }
};

// The one SystemClock of the program.
Clock& systemClock();

// A clock for tests. Time stands still until advance(), sleep() or yield() moves it:
// sleep(ms) moves it by ms, yield() by yieldStepMs (1 ms unless set), so that a loop
// that polls with a yield until a deadline ends. The wall clock moves with the ticks:
// seconds() = startSeconds + elapsed milliseconds / 1000.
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

    void advance(uint32_t ms) { elapsedMs_ += ms; }
    void setYieldStepMs(uint32_t ms) { yieldStepMs_ = ms; }
    uint64_t elapsedMs() const { return elapsedMs_; }
    // How often the code under test slept or yielded.
    unsigned sleepCount() const { return sleepCount_; }
    unsigned yieldCount() const { return yieldCount_; }

  private:
    uint32_t startTicks_;
    int64_t startSeconds_;
    uint64_t elapsedMs_ = 0;
    uint32_t yieldStepMs_ = 1;
    unsigned sleepCount_ = 0;
    unsigned yieldCount_ = 0;
};

}  // namespace platform
