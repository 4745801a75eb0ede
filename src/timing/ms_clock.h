#pragma once

#include <QtGlobal>

namespace ondalis {

// The one millisecond clock that every piece of the panel's timing reads (CLOCK_MONOTONIC):
// it never jumps with the wall clock, and alarms are set on it.
qint64 nowMs();

}  // namespace ondalis
