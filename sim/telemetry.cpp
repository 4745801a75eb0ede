#include "sim/telemetry.h"

#include "telemetry/scales.h"

namespace ondalis::sim {

namespace {

// The payload that carries a reading, on the scale the panel reads it with.
std::uint16_t payloadFor(Inbound kind, long double value) {
    return findKind(Direction::Received, static_cast<std::uint8_t>(kind))->payload(value);
}

// The period counter's clock: 78125 ticks a second, 12.8 µs each.
constexpr long double kTicksPerSecond = 78125;

}  // namespace

std::uint16_t commutationPeriodCounts(double shaftRevPerSecond) {
    return payloadFor(Inbound::CommutationPeriod,
                      kPolePairs * static_cast<long double>(shaftRevPerSecond));
}

std::uint16_t phaseIncrementCounts(double shaftRevPerSecond) {
    // The electrical angle the phase accumulator advances in one tick.
    const long double electricalHz = kPolePairs * static_cast<long double>(shaftRevPerSecond);
    return payloadFor(Inbound::PhaseIncrement, 360 * electricalHz / kTicksPerSecond);
}

Frame encodeTelemetry(Inbound kind, const Telemetry& t) {
    const auto letter = static_cast<std::uint8_t>(kind);
    switch (kind) {
        case Inbound::PhaseIncrement:
            return makeFrame16(letter, phaseIncrementCounts(t.shaftRevPerSecond));
        case Inbound::PhaseOffset:
            return makeFrame16(letter, t.phaseOffset);
        case Inbound::ModulationIndex:
            return makeFrame16(letter, payloadFor(kind, t.modulation * 100.0L));
        case Inbound::BatteryCurrent:
            return makeFrame16(letter, payloadFor(kind, t.batteryCurrent));
        case Inbound::CommutationPeriod:
            return makeFrame16(letter, commutationPeriodCounts(t.shaftRevPerSecond));
        case Inbound::BatteryVoltage:
            return makeFrame16(letter, payloadFor(kind, t.batteryVoltage));
    }
    return makeFrame16(letter, 0);
}

TelemetryStream::TelemetryStream(const Faults& faults) : faults_(faults), rng_(faults.seed) {}

Frame TelemetryStream::nextFrame(const Telemetry& t) {
    const Inbound kind = kTelemetryOrder[kind_];
    kind_ = (kind_ + 1) % std::size(kTelemetryOrder);
    Frame frame = encodeTelemetry(kind, t);
    if (kind == Inbound::CommutationPeriod && faults_.zeroPeriodEvery != 0 &&
        ++periodCount_ % faults_.zeroPeriodEvery == 0)
        frame = makeFrame16(frame[1], 0);
    return frame;
}

void TelemetryStream::put(std::vector<std::uint8_t>& out, std::uint8_t byte) {
    if (faults_.extraEvery != 0 && ++extraCount_ % faults_.extraEvery == 0)
        out.push_back(static_cast<std::uint8_t>(rng_()));
    if (faults_.dropEvery != 0 && ++dropCount_ % faults_.dropEvery == 0) return;
    out.push_back(byte);
}

std::vector<std::uint8_t> TelemetryStream::next(const Telemetry& t) {
    // "Now and then" is one frame in 32 on average, about every half second at the default
    // rate: often enough to see, rare enough that the stream stays readable.
    auto now_and_then = [this] { return rng_() % 32 == 0; };
    std::vector<std::uint8_t> out;
    const unsigned frames = faults_.burst != 0 && now_and_then() ? faults_.burst : 1;
    for (unsigned i = 0; i < frames; ++i) {
        if (faults_.garbage && now_and_then()) {
            const unsigned n = 1 + rng_() % 8;
            for (unsigned j = 0; j < n; ++j) put(out, static_cast<std::uint8_t>(rng_()));
        }
        for (std::uint8_t b : nextFrame(t)) put(out, b);
    }
    return out;
}

}  // namespace ondalis::sim
