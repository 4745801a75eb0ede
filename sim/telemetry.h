#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "link/frame.h"

namespace ondalis::sim {

// Physical readings the six telemetry frames report.
struct Telemetry {
    double shaftRevPerSecond = 0.0;
    double modulation = 0.0;       // 0..1
    double batteryCurrent = 0.0;   // A
    double batteryVoltage = 0.0;   // V
    std::int16_t phaseOffset = 0;  // the phase advance in use, 786432 counts per turn
};

// The order in which the stream cycles through the six kinds.
inline constexpr Inbound kTelemetryOrder[] = {
    Inbound::CommutationPeriod, Inbound::BatteryVoltage, Inbound::BatteryCurrent,
    Inbound::ModulationIndex,   Inbound::PhaseIncrement, Inbound::PhaseOffset,
};

// Commutation period in 12.8 µs counts for a shaft speed: 5 pole pairs give 30 commutations
// per turn. Never 0; a rotor too slow for the 16-bit counter reads as the longest, 0xFFFF.
std::uint16_t commutationPeriodCounts(double shaftRevPerSecond);

// Electrical angle the phase accumulator advances per 12.8 µs tick, 3145728 counts per
// turn. One commutation step is 60°, so increment × period stays close to 524288.
std::uint16_t phaseIncrementCounts(double shaftRevPerSecond);

Frame encodeTelemetry(Inbound kind, const Telemetry& t);

// Faults for exercising the panel's receive side; zero disables each.
struct Faults {
    unsigned dropEvery = 0;        // drop one byte every N bytes sent
    unsigned extraEvery = 0;       // insert one stray byte every N bytes sent
    bool garbage = false;          // random bytes between frames now and then
    unsigned burst = 0;            // N frames at once now and then
    unsigned zeroPeriodEvery = 0;  // every Nth CommutationPeriod carries 0
    std::uint32_t seed = 1;
};

// The telemetry byte stream: one frame per call, cycling through the six kinds, with the
// configured faults applied to what goes on the line.
class TelemetryStream {
public:
    explicit TelemetryStream(const Faults& faults = {});

    // Bytes to send for the next frame, or for a burst of frames when one falls due.
    std::vector<std::uint8_t> next(const Telemetry& t);

private:
    Frame nextFrame(const Telemetry& t);
    void put(std::vector<std::uint8_t>& out, std::uint8_t byte);

    Faults faults_;
    std::mt19937 rng_;
    std::size_t kind_ = 0;
    unsigned periodCount_ = 0;
    unsigned dropCount_ = 0;
    unsigned extraCount_ = 0;
};

}  // namespace ondalis::sim
