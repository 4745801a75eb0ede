#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ondalis {

// Five bytes on the wire, the same in both directions:
// 0xAA, letter, payload high, payload low, 0xAA. No checksum, no escaping.
constexpr std::uint8_t kSync = 0xAA;
using Frame = std::array<std::uint8_t, 5>;

// The letter names a message only together with the direction: 'B' and 'P' mean
// different things going out and coming in.
enum class Outbound : std::uint8_t {
    PhaseAdvance = 'B',
    ModeSelect = 'C',
    CommSwitch = 'P',
    VoltageSetpoint = 'T',
};

enum class Inbound : std::uint8_t {
    PhaseIncrement = 'A',
    PhaseOffset = 'B',
    ModulationIndex = 'I',
    BatteryCurrent = 'M',
    CommutationPeriod = 'P',
    BatteryVoltage = 'V',
};

// A letter with its name, for the small tables that name letters (modes, for instance).
template <typename Letter>
struct LetterName {
    Letter letter;
    const char* name;
};

// The entry of `names` for a byte, or nullptr when the byte is none of its letters.
template <typename Letter, std::size_t N>
constexpr const LetterName<Letter>* findLetter(const LetterName<Letter> (&names)[N],
                                               std::uint8_t byte) {
    for (const auto& entry : names)
        if (static_cast<std::uint8_t>(entry.letter) == byte) return &entry;
    return nullptr;
}

// Mode letters carried by ModeSelect's high byte.
enum class Mode : std::uint8_t {
    Voltage = 'T',
    Speed = 'V',
    Torque = 'C',
    None = 'P',
};

Frame makeFrame(std::uint8_t letter, std::uint8_t high, std::uint8_t low);

// The payload is the 16-bit two's complement of value, high byte first; values outside
// -32768..65535 keep only their low 16 bits, as the wire can carry no more.
Frame makeFrame16(std::uint8_t letter, std::int32_t value);

Frame modeSelectFrame(Mode mode);
Frame commSwitchFrame(bool on);
Frame voltageSetpointFrame(std::uint16_t counts);
Frame phaseAdvanceFrame(std::int16_t counts);

// Only the two end bytes decide whether five bytes are a frame.
constexpr bool isFrame(const Frame& bytes) {
    return bytes[0] == kSync && bytes[4] == kSync;
}

constexpr std::uint16_t unsignedPayload(std::uint8_t high, std::uint8_t low) {
    return static_cast<std::uint16_t>(high << 8 | low);
}

constexpr std::int16_t signedPayload(std::uint8_t high, std::uint8_t low) {
    const int v = high << 8 | low;
    return static_cast<std::int16_t>(high >= 0x80 ? v - 65536 : v);
}

}  // namespace ondalis
