#include "telemetry/decoding.h"

#include <numbers>

#include "link/frame.h"
#include "telemetry/fixed_text.h"

namespace ondalis {

namespace {

const std::string kDegree = "\xC2\xB0";

// The arithmetic is extended precision in the order the scales are defined: the integer
// product is exact in 32 bits, the division is the only rounding step.
using Extended = long double;

}  // namespace

void decodeTelemetry(std::uint8_t letter, std::uint8_t high, std::uint8_t low,
                     TelemetrySink& sink) {
    const std::int32_t v = unsignedPayload(high, low);
    switch (static_cast<Inbound>(letter)) {
        case Inbound::PhaseIncrement: {
            const Extended x = Extended(v * 4 * 360) / 12582912;
            sink.setPhaseIncrementText(fixedText(x, 2, 2) + kDegree);
            break;
        }
        case Inbound::PhaseOffset: {
            const std::int32_t s = signedPayload(high, low);
            const Extended x = Extended(s * 360) / 786432;
            sink.setPhaseOffsetText(fixedText(x, 1, 2) + kDegree);
            break;
        }
        case Inbound::ModulationIndex: {
            const Extended x = Extended(v * 100) / 1600;
            sink.setModulationIndexText(fixedText(x, 1, 1) + "%");
            break;
        }
        case Inbound::BatteryCurrent:
            sink.setBatteryCurrent(static_cast<double>(Extended(v * 5) / 1126.4L));
            break;
        case Inbound::BatteryVoltage:
            sink.setBatteryVoltage(static_cast<double>((Extended(v * 5) * 10.16L) / 1024));
            break;
        case Inbound::CommutationPeriod: {
            // Checked before anything is written, so a zero period leaves all three alone.
            if (v == 0) throw FloatDivideByZero();
            const Extended d = sink.wheelDiameter();
            const Extended kmh =
                ((((d / 100) * std::numbers::pi_v<Extended>)*3.6L) * 78125) / Extended(v * 6 * 5);
            const Extended hertz = 78125 / Extended(v * 6);
            const Extended revs = 78125 / Extended(v * 6 * 5);
            sink.setVehicleSpeed(static_cast<double>(kmh));
            sink.setFrequencyText(fixedText(hertz, 1, 3) + " Hz");
            sink.setShaftSpeed(static_cast<double>(revs));
            break;
        }
    }
}

}  // namespace ondalis
