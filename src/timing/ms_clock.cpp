/*
 * Reads the monotonic clock in whole milliseconds, dropping any fraction.
 */
#include "timing/ms_clock.h"

#include <ctime>

namespace ondalis {

qint64 nowMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace ondalis
