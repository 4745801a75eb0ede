#include "commands/commands.h"

#include "telemetry/scales.h"

namespace ondalis {

std::uint16_t voltageSetpointCounts(double value, double valueEnd) {
    // The product is exact in extended precision; the division is the only rounding step.
    const long double counts = static_cast<long double>(value) * 1023 / valueEnd;
    return static_cast<std::uint16_t>(roundHalfEven(counts));
}

std::int16_t phaseAdvanceCounts(double degrees) {
    const Kind& advance =
        *findKind(Direction::Sent, static_cast<std::uint8_t>(Outbound::PhaseAdvance));
    return static_cast<std::int16_t>(advance.payload(degrees));
}

}  // namespace ondalis
