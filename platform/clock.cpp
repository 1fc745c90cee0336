/*
 * Gives out the one SystemClock, built on first use and then shared.
 */
#include "clock.h"

namespace platform {

Clock& systemClock() {
    static SystemClock clock;
    return clock;
}

}  // namespace platform
