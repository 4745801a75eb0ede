#pragma once

#include <optional>
#include <span>

namespace ondalis {

// One reading and when it was taken, in seconds on any one clock.
struct Sample {
    double t = 0.0;
    double y = 0.0;
};

// How a reading answered one setpoint change. The readings after the change are taken as
// joined by straight lines, the first line starting at the change from the value before it
// (nothing answers a change before it is made): a time below is where such a line crosses.
struct StepFigures {
    double from = 0.0;  // the reading's value before the change
    double to = 0.0;    // its final value after it
    // From the first crossing of 10 % of the way from `from` to `to` to the first crossing of
    // 90 % after it, in seconds. A response always gets to 90 % of its final value, being a
    // mean of its own readings: only a flat step (to == from) has none.
    std::optional<double> rise;
    // How far the furthest reading after the change went past `to`, in the step's direction,
    // in % of |to − from|; 0 when none did (or to == from).
    double overshoot = 0.0;
    // From the change until it stays within `to` ± 2 % of |to − from| for good: where the line
    // from the last reading outside that band (or from the change) crosses back into it, in
    // seconds. None when the last reading is still outside, or when to == from.
    std::optional<double> settle;
    int count = 0;  // readings between the change and the end
};

// The response to a setpoint change at `change`, from the readings of one quantity in time
// order. `start` is the change before it (or the start of the run), `end` the next one (or
// the end of the run). The value before the change is the mean of the readings in the last
// fifth of [start, change), or the last reading before the change when none falls there;
// the final value is the mean of the readings in the last fifth of [change, end), or the last
// reading when none falls there. Readings outside [start, end) are ignored. None when there is
// no reading on either side of the change. The panel's `expect step` and `ondalis-plot
// --steps` both judge with this.
std::optional<StepFigures> stepResponse(std::span<const Sample> samples, double start,
                                        double change, double end);

}  // namespace ondalis
