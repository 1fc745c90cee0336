#include <windows.h>

#include <ctime>

#include "clock.h"

namespace platform {

uint32_t tickCountMs() {
    return GetTickCount();
}

int64_t wallClockSeconds() {
    return static_cast<int64_t>(std::time(nullptr));
}

void sleepMs(uint32_t milliseconds) {
    Sleep(milliseconds);
}

// SwitchToThread gives way only to threads of this processor; Sleep(0) only to threads
// of equal priority. Either lets the serial driver and the peer run.
void yieldProcessor() {
    if (!SwitchToThread()) Sleep(0);
}

}  // namespace platform
