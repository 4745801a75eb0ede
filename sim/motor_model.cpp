#include "sim/motor_model.h"

#include <algorithm>
#include <numbers>

namespace ondalis::sim {

MotorModel::MotorModel(const MotorParams& params, std::optional<Response> response)
    : params_(params) {
    if (response) response_.emplace(*response);
}

void MotorModel::setModulation(double modulation) {
    modulation_ = std::clamp(modulation, 0.0, 1.0);
}

double MotorModel::shaftRevPerSecond() const {
    return omega_ / (2 * std::numbers::pi);
}

double MotorModel::motorCurrent() const {
    // Bus voltage and motor current depend on each other through the battery resistance:
    // I = (m·V0 − e·ω) / (R + m²·Rb). The bridge does not regenerate, so the current never
    // reverses: with the back-EMF above the applied voltage the motor simply coasts.
    const double m = modulation_;
    const double drive = m * params_.supplyVolts - params_.emfConstant * omega_;
    if (m <= 0.0 || drive <= 0.0) return 0.0;
    return drive / (params_.windingOhms + m * m * params_.supplyOhms);
}

void MotorModel::step(double dt) {
    if (response_) {
        response_->step(dt, modulation_);
        omega_ = 2 * std::numbers::pi * response_->revPerSecond();
        return;
    }
    constexpr double kMaxStep = 1e-3;
    while (dt > 0.0) {
        const double h = std::min(dt, kMaxStep);
        dt -= h;
        const double torque = params_.emfConstant * motorCurrent();
        const double viscous = params_.viscousFriction * omega_;
        // Dry friction holds a rotor at rest until the drive overcomes it, and stops a
        // coasting one rather than pushing it backwards.
        if (omega_ == 0.0 && torque <= params_.dryFriction) continue;
        const double accel = (torque - viscous - params_.dryFriction) / params_.inertia;
        omega_ = std::max(0.0, omega_ + accel * h);
    }
}

}  // namespace ondalis::sim
