#pragma once

#include <cstdint>

#include "link/frame.h"
#include "util/rounding.h"

namespace ondalis {

// The voltage slide's position as the 0..1023 setpoint: value × 1023 / valueEnd.
std::uint16_t voltageSetpointCounts(double value, double valueEnd);

// Degrees of phase advance as signed counts, 786432 per turn: value × 6 × 2097152 / 5760.
std::int16_t phaseAdvanceCounts(double degrees);

}  // namespace ondalis
