#pragma once

#include <optional>
#include <span>

namespace ondalis {

// One reading and when it was taken, in seconds on any one clock.
struct Sample {
    double t = 0.0;
    double y = 0.0;
};

// How a reading answered one setpoint change.
struct StepFigures {
    double from = 0.0;  // the reading's value before the change
    double to = 0.0;    // its final value after it
    // 10 % to 90 % of the way from `from` to `to`, in seconds; none when it never got there.
    std::optional<double> rise;
    // How far it went past `to`, in % of the step (to − from); 0 when it never did.
    double overshoot = 0.0;
    // From the change until it stays within 2 % of the step around `to`, in seconds; none
    // when it never settled.
    std::optional<double> settle;
    int count = 0;  // readings between the change and the end
};

// The response to a setpoint change at `change`, from the readings of one quantity in time
// order. `start` is the change before it (or the start of the run), `end` the next one (or
// the end of the run). The value before the change is the mean of the readings in the last
// fifth of [start, change), or the last reading before the change when none falls there;
// the final value is the mean of the readings in the last fifth of [change, end). Readings
// outside [start, end) are ignored. None when there is no reading on either side of the change.
std::optional<StepFigures> stepResponse(std::span<const Sample> samples, double start,
                                        double change, double end);

}  // namespace ondalis
