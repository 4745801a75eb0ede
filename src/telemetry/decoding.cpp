#include "telemetry/decoding.h"

#include "link/frame.h"

namespace ondalis {

Reading readTelemetry(std::uint8_t letter, std::uint8_t high, std::uint8_t low) {
    Reading reading{findKind(Direction::Received, letter), {}, {}};
    if (!reading.kind) return reading;
    reading.value = reading.kind->value(high, low);
    // Only a zero period carries no value; the text is the error as the panel's box shows it.
    reading.shown = reading.value ? shownText(*reading.kind, *reading.value)
                                  : std::string(FloatDivideByZero().what()) + ".";
    return reading;
}

void decodeTelemetry(std::uint8_t letter, std::uint8_t high, std::uint8_t low,
                     TelemetrySink& sink) {
    const Kind* kind = findKind(Direction::Received, letter);
    if (!kind) return;
    const auto value = kind->value(high, low);
    // Checked before anything is written, so a zero period leaves all three alone.
    if (!value) throw FloatDivideByZero();
    switch (static_cast<Inbound>(letter)) {
        case Inbound::PhaseIncrement:
            sink.setPhaseIncrementText(shownText(*kind, *value));
            break;
        case Inbound::PhaseOffset:
            sink.setPhaseOffsetText(shownText(*kind, *value));
            break;
        case Inbound::ModulationIndex:
            sink.setModulationIndexText(shownText(*kind, *value));
            break;
        case Inbound::BatteryCurrent:
            sink.setBatteryCurrent(static_cast<double>(*value));
            break;
        case Inbound::BatteryVoltage:
            sink.setBatteryVoltage(static_cast<double>(*value));
            break;
        case Inbound::CommutationPeriod: {
            const std::int32_t p = unsignedPayload(high, low);
            const long double wheel = sink.wheelDiameter();
            sink.setVehicleSpeed(static_cast<double>(kVehicleSpeed.fromPeriod(p, wheel)));
            sink.setFrequencyText(shownText(*kind, *value));
            sink.setShaftSpeed(static_cast<double>(kShaftSpeed.fromPeriod(p, wheel)));
            break;
        }
    }
}

}  // namespace ondalis
