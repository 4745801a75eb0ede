#pragma once

#include <optional>

namespace ondalis::sim {

// A shaft that answers like the textbook second-order system rather than like the physical
// motor, so that step-response figures measured on a run can be checked against the formula:
//
//   s'' + 2·zeta·wn·s' + wn²·s = wn²·gain·m(t),   wn = 1/tau
//
// s the speed in rev/s, m the modulation the drive applies (0 to 1).
struct Response {
    double tau = 0.3;    // seconds, 1/wn
    double zeta = 0.5;   // damping ratio: below 1 underdamped, 1 critical, above 1 overdamped
    double gain = 50.0;  // rev/s at full modulation, once settled
};

// What the command line accepts. tau from a millisecond (far below what the 10 Hz telemetry
// can show) to 100 s; zeta 0 (an undamped oscillator, which never settles) to 10; a gain whose
// overshoot still reads on the commutation period's 16-bit counter with a few counts to spare.
inline constexpr double kMinTau = 0.001, kMaxTau = 100.0;
inline constexpr double kMaxZeta = 10.0;
inline constexpr double kMinGain = 1.0, kMaxGain = 500.0;

// The system's state transition over t seconds with a constant input, for the speed's offset
// from its target and its rate of change: [offset; rate] ← [a b; c d]·[offset; rate]. Exact,
// from the closed forms of the matrix exponential (trigonometric below critical damping,
// hyperbolic above), so a step of any length adds no integration error.
struct Transition {
    double a, b, c, d;
};
Transition transition(const Response& r, double t);

// The speed of such a system, from rest. The bridge does not regenerate and a BLDC motor is not
// driven backwards here, so the speed never goes below zero: where the formula would take it
// there, it stops at zero and its rate with it.
class SecondOrderSpeed {
public:
    explicit SecondOrderSpeed(const Response& r) : r_(r) {}

    // Advances by dt seconds towards gain × modulation, the modulation held over the whole
    // step; in sub-steps of a millisecond at most, so the clamp at zero acts in time.
    void step(double dt, double modulation);
    double revPerSecond() const { return speed_; }
    double rate() const { return rate_; }  // rev/s²

private:
    Response r_;
    double speed_ = 0.0;
    double rate_ = 0.0;
};

// The response to a unit step at t = 0 from rest: 1 − e^(−zeta·wn·t)(cos wd·t + zeta/√(1−zeta²)
// sin wd·t) below critical damping, wd = wn·√(1−zeta²); its own closed form at and above it.
double unitStep(const Response& r, double t);

// The figures a step of this system gives whatever its size (while the speed stays above zero):
// seconds, and the overshoot as a fraction of the step.
struct StepFigures {
    double rise = 0.0;       // from 10 % to 90 % of the step, on the first way up
    double overshoot = 0.0;  // past the final value: e^(−π·zeta/√(1−zeta²)), 0 from 1 on
    std::optional<double> peak;      // when the overshoot peaks; none from zeta 1 on
    std::optional<double> settling;  // when it last enters the ±2 % band; none at zeta 0
};
// Computed from the closed forms (each crossing found to a double's precision), not from the
// rules of thumb such as 4/(zeta·wn).
StepFigures analyticFigures(const Response& r);

}  // namespace ondalis::sim
