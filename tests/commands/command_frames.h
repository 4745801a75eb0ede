#pragma once

#include <initializer_list>
#include <vector>

#include "link/frame.h"

namespace ondalis::test {

// Frames by name, so a row of expected bytes reads like the exchange it stands for.
inline std::vector<std::uint8_t> frames(std::initializer_list<Frame> list) {
    std::vector<std::uint8_t> out;
    for (const Frame& f : list) out.insert(out.end(), f.begin(), f.end());
    return out;
}
inline const Frame kModeT = modeSelectFrame(Mode::Voltage);
inline const Frame kModeV = modeSelectFrame(Mode::Speed);
inline const Frame kModeC = modeSelectFrame(Mode::Torque);
inline const Frame kModeP = modeSelectFrame(Mode::None);
inline const Frame kZeroSetpoint = voltageSetpointFrame(0);
inline const Frame kCommOn = commSwitchFrame(true);
inline const Frame kCommOff = commSwitchFrame(false);

// A control's value and the frame it must give, worked out by hand.
struct WorkedValue {
    double value;
    Frame frame;
};

// The voltage slide over 0..36 volts: value × 1023 / 36, halves to even (18 gives 511.5).
inline constexpr WorkedValue kVoltageSetpoints[] = {
    {0, {0xAA, 0x54, 0x00, 0x00, 0xAA}},  {1, {0xAA, 0x54, 0x00, 0x1C, 0xAA}},
    {9, {0xAA, 0x54, 0x01, 0x00, 0xAA}},  {18, {0xAA, 0x54, 0x02, 0x00, 0xAA}},
    {36, {0xAA, 0x54, 0x03, 0xFF, 0xAA}},
};

// Degrees of phase advance as signed counts, high byte first; a payload byte may be 0xAA.
inline constexpr WorkedValue kPhaseAdvances[] = {
    {10, {0xAA, 0x42, 0x55, 0x55, 0xAA}},  {5, {0xAA, 0x42, 0x2A, 0xAB, 0xAA}},
    {1, {0xAA, 0x42, 0x08, 0x89, 0xAA}},   {0, {0xAA, 0x42, 0x00, 0x00, 0xAA}},
    {-1, {0xAA, 0x42, 0xF7, 0x77, 0xAA}},  {-5, {0xAA, 0x42, 0xD5, 0x55, 0xAA}},
    {-10, {0xAA, 0x42, 0xAA, 0xAB, 0xAA}},
};

}  // namespace ondalis::test
