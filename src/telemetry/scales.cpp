#include "telemetry/scales.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <numbers>

#include "link/frame.h"
#include "telemetry/fixed_text.h"
#include "util/rounding.h"

namespace ondalis {

namespace {

// Extended precision (64-bit mantissa): the drive's scales are defined in it, and a value
// handed to a meter is rounded to double only at the end.
using Extended = long double;
using Value = std::optional<Extended>;

const char* const kDegree = "\xC2\xB0";

std::int32_t unsignedOf(std::uint8_t high, std::uint8_t low) {
    return unsignedPayload(high, low);
}
std::int32_t signedOf(std::uint8_t high, std::uint8_t low) {
    return signedPayload(high, low);
}

// Nearest count, ties to even, held within [lowest, highest]; a value that is no number
// at all gives `lowest`.
std::int32_t counts(Extended x, std::int32_t lowest, std::int32_t highest) {
    const Extended r = roundHalfEven(x);
    if (std::isnan(r) || r < lowest) return lowest;
    return r > highest ? highest : static_cast<std::int32_t>(r);
}
std::uint16_t unsignedBits(Extended x) {
    return static_cast<std::uint16_t>(counts(x, 0, 65535));
}
std::uint16_t signedBits(Extended x) {
    return static_cast<std::uint16_t>(counts(x, -32768, 32767));
}

// Each scale in both directions, extended precision in the order it is defined: the integer
// product is exact, then every step rounds once.

Value phaseIncrementDegrees(std::uint8_t h, std::uint8_t l) {
    return Extended(unsignedOf(h, l) * 4 * 360) / 12582912;
}
std::uint16_t phaseIncrementCounts(Extended degrees) {
    return unsignedBits(degrees * 12582912 / 1440);
}

// 786432 counts per turn, for the offset received and the advance sent alike.
Value phaseDegrees(std::uint8_t h, std::uint8_t l) {
    return Extended(signedOf(h, l) * 360) / 786432;
}
std::uint16_t phaseCounts(Extended degrees) {
    return signedBits(degrees * 6 * 2097152 / 5760);
}

Value modulationPercent(std::uint8_t h, std::uint8_t l) {
    return Extended(unsignedOf(h, l) * 100) / 1600;
}
std::uint16_t modulationCounts(Extended percent) {
    return unsignedBits(percent * 1600 / 100);
}

Value batteryAmperes(std::uint8_t h, std::uint8_t l) {
    return Extended(unsignedOf(h, l) * 5) / 1126.4L;
}
std::uint16_t batteryCurrentCounts(Extended amperes) {
    return unsignedBits(amperes * 1126.4L / 5);
}

Value batteryVolts(std::uint8_t h, std::uint8_t l) {
    return (Extended(unsignedOf(h, l) * 5) * 10.16L) / 1024;
}
std::uint16_t batteryVoltageCounts(Extended volts) {
    return unsignedBits(volts * 1024 / (5 * 10.16L));
}

// A period's value is the electrical frequency. A period is never 0: a zero carries no value,
// and the inverse gives 1 count for a frequency too high to count, 65535 for a standstill.
Value periodHertz(std::uint8_t h, std::uint8_t l) {
    const std::int32_t p = unsignedOf(h, l);
    if (p == 0) return std::nullopt;
    return 78125 / Extended(p * 6);
}
std::uint16_t periodCounts(Extended hertz) {
    if (!(hertz > 0)) return 0xFFFF;
    return static_cast<std::uint16_t>(counts(78125 / (hertz * 6), 1, 65535));
}

// The high byte is the mode letter, the low byte always 0x20.
Value modeLetter(std::uint8_t h, std::uint8_t) {
    if (h < 'A' || h > 'Z') return std::nullopt;
    return Extended(h);
}
std::uint16_t modeCounts(Extended letter) {
    return static_cast<std::uint16_t>(counts(letter, 0, 255) << 8 | 0x20);
}

// On is 0x01 0x01 (value 1), off 0x00 0x00 (value 0).
Value switchState(std::uint8_t h, std::uint8_t l) {
    if (h != l || h > 1) return std::nullopt;
    return Extended(h);
}
std::uint16_t switchCounts(Extended on) {
    return on != 0 ? 0x0101 : 0x0000;
}

// Counts as they are; 1023 is the top of the voltage slide.
Value setpointCounts(std::uint8_t h, std::uint8_t l) {
    return Extended(unsignedOf(h, l));
}

constexpr ShownForm kMeter{};
constexpr ShownForm kNotShown{};

// clang-format off
const Kind kKinds[] = {
    {Direction::Received, 'A', "PhaseIncrement", kDegree, "Phase increment per tick",
     phaseIncrementDegrees, phaseIncrementCounts, {2, 2, kDegree}, false},
    {Direction::Received, 'B', "PhaseOffset", kDegree, "Phase offset",
     phaseDegrees, phaseCounts, {1, 2, kDegree}, false},
    {Direction::Received, 'I', "ModulationIndex", "%", "Modulation index",
     modulationPercent, modulationCounts, {1, 1, "%"}, false},
    {Direction::Received, 'M', "BatteryCurrent", "A", "Battery current",
     batteryAmperes, batteryCurrentCounts, kMeter, false},
    {Direction::Received, 'P', "CommutationPeriod", "Hz", "Electrical frequency",
     periodHertz, periodCounts, {1, 3, " Hz"}, false},
    {Direction::Received, 'V', "BatteryVoltage", "V", "Battery voltage",
     batteryVolts, batteryVoltageCounts, kMeter, false},
    {Direction::Sent, 'B', "PhaseAdvance", kDegree, "Phase advance",
     phaseDegrees, phaseCounts, kNotShown, false},
    {Direction::Sent, 'C', "ModeSelect", "", "Mode",
     modeLetter, modeCounts, kNotShown, true},
    {Direction::Sent, 'P', "CommSwitch", "", "Communication",
     switchState, switchCounts, kNotShown, false},
    {Direction::Sent, 'T', "VoltageSetpoint", "count", "Voltage setpoint",
     setpointCounts, unsignedBits, kNotShown, false},
};
// clang-format on

}  // namespace

// Nine significant digits: more than any reading carries, without a double's last noise.
std::string numberText(double x) {
    char buf[32];
    const auto end = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 9).ptr;
    return std::string(buf, end);
}

std::span<const Kind> allKinds() {
    return kKinds;
}

const Kind* findKind(Direction direction, std::uint8_t letter) {
    for (const Kind& kind : kKinds)
        if (kind.direction == direction && kind.letter == letter) return &kind;
    return nullptr;
}

const Kind* findKind(std::string_view name) {
    for (const Kind& kind : kKinds)
        if (name == kind.name) return &kind;
    return nullptr;
}

std::string valueText(const Kind& kind, long double value) {
    if (kind.valueIsLetter) return std::string(1, static_cast<char>(value));
    return numberText(static_cast<double>(value));
}

std::string shownText(const Kind& kind, long double value) {
    if (kind.direction == Direction::Sent) return {};
    if (kind.shown.decimals < 0) return numberText(static_cast<double>(value));
    return fixedText(value, kind.shown.decimals, kind.shown.minWidth) + kind.shown.suffix;
}

namespace {

const PeriodQuantity kQuantities[] = {
    {"ElectricalFrequency", "Hz", "Electrical frequency",
     [](std::int32_t p, long double) { return 78125 / Extended(p * 6); },
     [](double hertz, double) { return hertz; }},
    // A shaft turn is kPolePairs electrical turns of 6 commutations each.
    {"ShaftSpeed", "rev/s", "Shaft speed",
     [](std::int32_t p, long double) { return 78125 / Extended(p * 6 * 5); },
     [](double hertz, double) { return hertz / kPolePairs; }},
    // The wheel's circumference in metres times the shaft's revolutions per second, times 3.6.
    {"VehicleSpeed", "km/h", "Vehicle speed",
     [](std::int32_t p, long double wheelCm) {
         return ((((wheelCm / 100) * std::numbers::pi_v<Extended>)*3.6L) * 78125) /
                Extended(p * 6 * 5);
     },
     [](double hertz, double wheelCm) {
         return wheelCm / 100 * std::numbers::pi * (hertz / kPolePairs) * 3.6;
     }},
};

}  // namespace

std::string quantityKey(std::string_view label, std::string_view unit) {
    const auto lower = [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    };
    std::string key;
    for (const char c : label) key += c == ' ' ? '_' : lower(c);
    std::string suffix;
    if (unit == "\xC2\xB0")
        suffix = "deg";
    else if (unit == "%")
        suffix = "pct";
    else
        for (const char c : unit) suffix += c == '/' ? '_' : lower(c);
    return suffix.empty() ? key : key + "_" + suffix;
}

const PeriodQuantity& kElectricalFrequency = kQuantities[0];
const PeriodQuantity& kShaftSpeed = kQuantities[1];
const PeriodQuantity& kVehicleSpeed = kQuantities[2];

std::span<const PeriodQuantity> periodQuantities() {
    return kQuantities;
}

}  // namespace ondalis
