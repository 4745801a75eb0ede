#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ondalis {

// The protocol's kinds and their scales, in one table that the panel's decoding, the record,
// the simulator and the record's readers all use: a scale changed here changes everywhere.

enum class Direction : std::uint8_t { Received, Sent };

// How the panel shows a received value: its fixed text (see fixedText) with `decimals`
// decimals and at least `minWidth` characters, then `suffix`. A meter (decimals < 0) is
// handed the value itself, and the record writes it as it writes the value.
struct ShownForm {
    int decimals = -1;
    int minWidth = 0;
    const char* suffix = "";
};

struct Kind {
    Direction direction;
    std::uint8_t letter;
    const char* name;   // as the record writes it: "BatteryVoltage"
    const char* unit;   // of the value: "°", "%", "A", "V", "Hz", "count"; "" for a mode letter
    const char* label;  // for a reader's axis or topic: "Battery voltage"
    // Payload → value in `unit`, in extended precision and in the order the scale is defined
    // (the integer product is exact, then each step rounds once). None when the payload carries
    // no value: a zero commutation period, a mode or switch payload the panel never sends.
    std::optional<long double> (*value)(std::uint8_t high, std::uint8_t low);
    // Value → payload bits (16-bit two's complement for a signed payload): nearest count, ties
    // to even, kept within what the payload can carry.
    std::uint16_t (*payload)(long double value);
    ShownForm shown;     // received kinds only
    bool valueIsLetter;  // ModeSelect: the value is the mode letter ('T' for voltage)
};

// Every kind of both directions, received first, in letter order.
std::span<const Kind> allKinds();

// The kind a letter names in a direction, or nullptr when that direction does not know it.
const Kind* findKind(Direction direction, std::uint8_t letter);
// The kind of a record's `kind` column, or nullptr ("stray", a name of no kind).
const Kind* findKind(std::string_view name);

// The record's value column: nine significant digits and a full stop whatever the locale, or
// the mode letter.
std::string valueText(const Kind& kind, long double value);
// A number as the record writes one (valueText's digits), for a quantity derived from a row.
std::string numberText(double value);
// What the panel shows for a received value: its fixed text, or for a meter the value as the
// record writes it. Empty for a sent kind.
std::string shownText(const Kind& kind, long double value);

// The quantities the panel derives from a commutation period of p counts (never 0). The
// record's value for a period is the electrical frequency, so a reader gets the others from it.
struct PeriodQuantity {
    const char* name;  // "ElectricalFrequency", "ShaftSpeed", "VehicleSpeed"
    const char* unit;  // "Hz", "rev/s", "km/h"
    const char* label;
    // From the period, as the panel computes it (extended precision, its order of operations).
    long double (*fromPeriod)(std::int32_t counts, long double wheelCm);
    // From the record's value, the electrical frequency in hertz.
    double (*fromFrequency)(double hertz, double wheelCm);
};

inline constexpr int kPolePairs = 5;  // electrical turns per shaft turn

// A quantity's name for programs (the bridge's keys, the limits' rules): its label and unit
// in lower case, "Battery voltage", "V" → battery_voltage_v; ° is deg, % is pct, / is _.
std::string quantityKey(std::string_view label, std::string_view unit);

extern const PeriodQuantity& kElectricalFrequency;
extern const PeriodQuantity& kShaftSpeed;
extern const PeriodQuantity& kVehicleSpeed;
// The three, in that order.
std::span<const PeriodQuantity> periodQuantities();

}  // namespace ondalis
