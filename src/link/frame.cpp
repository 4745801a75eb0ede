/*
 * Builds the outgoing five-byte frames: the setpoint builders go through makeFrame16, which splits
 * a value into two bytes, and makeFrame puts the sync bytes round each payload.
 */
#include "link/frame.h"

namespace ondalis {

Frame makeFrame(std::uint8_t letter, std::uint8_t high, std::uint8_t low) {
    return {kSync, letter, high, low, kSync};
}

Frame makeFrame16(std::uint8_t letter, std::int32_t value) {
    // The conversion wraps modulo 65536: -2 becomes 0xFFFE, sent as 0xFF then 0xFE.
    const auto bits = static_cast<std::uint16_t>(value);
    return makeFrame(letter, static_cast<std::uint8_t>(bits >> 8),
                     static_cast<std::uint8_t>(bits & 0xFF));
}

Frame modeSelectFrame(Mode mode) {
    // The low byte is always 0x20; the controller expects exactly that.
    return makeFrame(static_cast<std::uint8_t>(Outbound::ModeSelect),
                     static_cast<std::uint8_t>(mode), 0x20);
}

Frame commSwitchFrame(bool on) {
    // Both payload bytes carry the state: 01 01 for on, 00 00 for off.
    const std::uint8_t b = on ? 0x01 : 0x00;
    return makeFrame(static_cast<std::uint8_t>(Outbound::CommSwitch), b, b);
}

Frame voltageSetpointFrame(std::uint16_t counts) {
    return makeFrame16(static_cast<std::uint8_t>(Outbound::VoltageSetpoint), counts);
}

Frame phaseAdvanceFrame(std::int16_t counts) {
    return makeFrame16(static_cast<std::uint8_t>(Outbound::PhaseAdvance), counts);
}

}  // namespace ondalis
