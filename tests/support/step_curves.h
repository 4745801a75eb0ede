#pragma once

#include <algorithm>
#include <cmath>
#include <functional>

namespace ondalis::test {

// Step responses as formulas, and their figures worked out on the curve itself, for the tests
// of the step figures: what readings taken of these curves must come back to.

using Response = std::function<double(double)>;  // a unit step's answer, t seconds after it

// A second-order system's answer to a unit step: ωn = 1/τ, ζ < 1.
inline Response secondOrder(double tau, double zeta) {
    const double wn = 1 / tau, wd = wn * std::sqrt(1 - zeta * zeta);
    const double k = zeta / std::sqrt(1 - zeta * zeta);
    return [=](double t) {
        return 1 - std::exp(-zeta * wn * t) * (std::cos(wd * t) + k * std::sin(wd * t));
    };
}

inline Response firstOrder(double tau) {
    return [=](double t) { return 1 - std::exp(-t / tau); };
}

// Where f, scanned from `from` in steps of `dt` (backwards when dt < 0), first changes sign:
// bisected to a nanosecond.
inline double root(const std::function<double(double)>& f, double from, double dt) {
    double a = from;
    while (std::signbit(f(a)) == std::signbit(f(a + dt))) a += dt;
    double b = a + dt;
    while (std::abs(b - a) > 1e-9) {
        const double m = (a + b) / 2;
        (std::signbit(f(m)) == std::signbit(f(a)) ? a : b) = m;
    }
    return (a + b) / 2;
}

struct ExactFigures {
    double rise, overshoot, settle;  // s, % of the step, s
};

// A unit step response's first crossings of 0.1 and of 0.9, its highest point and its last
// time 2 % away from 1, within `horizon` seconds of the step.
inline ExactFigures exactFigures(const Response& y, double horizon) {
    const double dt = 1e-4;
    const double t10 = root([&](double t) { return y(t) - 0.1; }, 0, dt);
    const double t90 = root([&](double t) { return y(t) - 0.9; }, t10, dt);
    double peak = 1;
    for (double t = 0; t < horizon; t += dt) peak = std::max(peak, y(t));
    const double settle = root([&](double t) { return std::abs(y(t) - 1) - 0.02; }, horizon, -dt);
    return {t90 - t10, (peak - 1) * 100, settle};
}

}  // namespace ondalis::test
