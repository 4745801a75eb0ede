#pragma once

#include <csignal>

#include "sim/options.h"

namespace ondalis::sim {

// The simulated controller on the line `fd` until `stop` is set: the motor stepped, the
// telemetry streamed at the options' rate (with their faults), the panel's frames acted on.
// Returns the exit status: 0 when stopped, 1 when the line hung up or failed.
int simulate(int fd, const Options& options, const volatile std::sig_atomic_t& stop);

}  // namespace ondalis::sim
