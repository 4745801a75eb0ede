#include "commands/commands.h"

namespace ondalis {

std::uint16_t voltageSetpointCounts(double value, double valueEnd) {
    // The product is exact in extended precision; the division is the only rounding step.
    const long double counts = static_cast<long double>(value) * 1023 / valueEnd;
    return static_cast<std::uint16_t>(roundHalfEven(counts));
}

std::int16_t phaseAdvanceCounts(double degrees) {
    const long double counts = static_cast<long double>(degrees) * 6 * 2097152 / 5760;
    return static_cast<std::int16_t>(roundHalfEven(counts));
}

void SendModeSelect(SerialPort& port, Mode mode) {
    writeFrame(port, modeSelectFrame(mode));
}

}  // namespace ondalis
