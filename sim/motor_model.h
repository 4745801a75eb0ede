#pragma once

#include <optional>

#include "sim/response.h"

namespace ondalis::sim {

// A small BLDC drive on a battery: the bridge applies modulation × bus voltage to the
// windings, the windings have resistance and back-EMF, the rotor has inertia and friction.
// Winding inductance is left out: its time constant is far below the telemetry period.
struct MotorParams {
    double supplyVolts = 24.0;        // open-circuit battery voltage
    double supplyOhms = 0.25;         // battery internal resistance: the bus sags under load
    double windingOhms = 1.5;         // phase to phase, bridge included
    double emfConstant = 0.074;       // V per rad/s, and N·m per A
    double inertia = 1.0e-3;          // kg·m², rotor plus a small load
    double viscousFriction = 1.0e-4;  // N·m per rad/s
    double dryFriction = 0.01;        // N·m
};

// With a Response the shaft's speed follows that second-order system instead of the rotor's
// equation; the battery current and voltage still come from the windings at that speed.
class MotorModel {
public:
    explicit MotorModel(const MotorParams& params = {},
                        std::optional<Response> response = std::nullopt);

    // 0 switches the bridge off; otherwise the fraction of the bus voltage applied.
    void setModulation(double modulation);
    // Advances the rotor by dt seconds, in sub-steps short enough for a stable integration.
    void step(double dt);

    double modulation() const { return modulation_; }
    double shaftRevPerSecond() const;
    double motorCurrent() const;
    double batteryCurrent() const { return modulation_ * motorCurrent(); }
    double batteryVoltage() const {
        return params_.supplyVolts - params_.supplyOhms * batteryCurrent();
    }

private:
    MotorParams params_;
    std::optional<SecondOrderSpeed> response_;
    double modulation_ = 0.0;
    double omega_ = 0.0;  // shaft speed, rad/s, never negative
};

}  // namespace ondalis::sim
