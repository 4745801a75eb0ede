#pragma once

#include <cstdint>

#include "link/frame.h"
#include "link/serial_port.h"

namespace ondalis {

// Nearest integer, exact halves to the even one (511.5 → 512, 510.5 → 510).
std::int64_t roundHalfEven(long double x);

// The voltage slide's position as the 0..1023 setpoint: value × 1023 / valueEnd.
std::uint16_t voltageSetpointCounts(double value, double valueEnd);

// Degrees of phase advance as signed counts, 786432 per turn: value × 6 × 2097152 / 5760.
std::int16_t phaseAdvanceCounts(double degrees);

// The ModeSelect frame carrying the selected mode byte, written byte by byte.
void SendModeSelect(SerialPort& port, std::uint8_t controlMode);

}  // namespace ondalis
