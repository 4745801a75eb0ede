/*
 * Turns a received letter and its two payload bytes into a reading with its display text, then
 * writes that reading to the sink's matching control; a zero period becomes error text in the
 * first stage and an exception in the second.
 */
#include "telemetry/decoding.h"

namespace ondalis {

// An unknown letter gives a reading with a null kind, which showReading() ignores.
Reading decodeTelemetry(std::uint8_t letter, std::uint8_t high, std::uint8_t low) {
    Reading reading{findKind(Direction::Received, letter), {}, {}};
    if (!reading.kind) return reading;
    reading.value = reading.kind->value(high, low);
    // Only a zero period carries no value; the text is the error as the panel's box shows it.
    reading.shown = reading.value ? shownText(*reading.kind, *reading.value)
                                  : std::string(FloatDivideByZero().what()) + ".";
    return reading;
}

void showReading(const Frame& frame, const Reading& reading, TelemetrySink& sink) {
    if (!reading.kind) return;
    // Checked before anything is written, so a zero period leaves all three alone.
    if (!reading.value) throw FloatDivideByZero();
    const double value = static_cast<double>(*reading.value);
    switch (static_cast<Inbound>(reading.kind->letter)) {
        case Inbound::PhaseIncrement:
            sink.setPhaseIncrementText(reading.shown);
            break;
        case Inbound::PhaseOffset:
            sink.setPhaseOffsetText(reading.shown);
            break;
        case Inbound::ModulationIndex:
            sink.setModulationIndexText(reading.shown);
            break;
        case Inbound::BatteryCurrent:
            sink.setBatteryCurrent(value);
            break;
        case Inbound::BatteryVoltage:
            sink.setBatteryVoltage(value);
            break;
        case Inbound::CommutationPeriod: {
            // Both speeds are worked out from the raw period and the wheel diameter, not from the
            // decoded value. The check above has ruled out a zero period, and one read of the
            // diameter keeps the two speeds consistent.
            const std::int32_t p = unsignedPayload(frame[2], frame[3]);
            const long double wheel = sink.wheelDiameter();
            sink.setVehicleSpeed(static_cast<double>(kVehicleSpeed.fromPeriod(p, wheel)));
            sink.setFrequencyText(reading.shown);
            sink.setShaftSpeed(static_cast<double>(kShaftSpeed.fromPeriod(p, wheel)));
            break;
        }
    }
}

}  // namespace ondalis
