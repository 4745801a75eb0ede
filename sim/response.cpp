#include "sim/response.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ondalis::sim {

namespace {

constexpr double kMaxSubStep = 1e-3;  // seconds
constexpr double kBand = 0.02;        // the settling band, a fraction of the step

// The t in [lo, hi] where `above` turns from false to true (it is false at lo, true at hi):
// halved until the interval cannot shrink any more.
template <typename Above>
double crossing(double lo, double hi, Above above) {
    for (int i = 0; i < 200; ++i) {
        const double mid = lo + (hi - lo) / 2;
        if (mid <= lo || mid >= hi) break;
        (above(mid) ? hi : lo) = mid;
    }
    return hi;
}

}  // namespace

Transition transition(const Response& r, double t) {
    const double wn = 1.0 / r.tau, z = r.zeta, sigma = z * wn;
    if (z < 1.0) {
        const double wd = wn * std::sqrt(1.0 - z * z);
        const double e = std::exp(-sigma * t), co = std::cos(wd * t);
        const double sw = std::sin(wd * t) / wd;  // well behaved as wd goes to zero
        return {e * (co + sigma * sw), e * sw, -e * wn * wn * sw, e * (co - sigma * sw)};
    }
    if (z == 1.0) {
        const double e = std::exp(-wn * t);
        return {e * (1 + wn * t), e * t, -e * wn * wn * t, e * (1 - wn * t)};
    }
    const double beta = wn * std::sqrt(z * z - 1.0);
    double ch, sh;  // e^(−sigma·t)·cosh(beta·t) and e^(−sigma·t)·sinh(beta·t)/beta
    if (beta * t < 20.0) {
        // Near critical damping sinh(x)/beta keeps its digits where a difference of
        // exponentials would lose them.
        const double e = std::exp(-sigma * t);
        ch = e * std::cosh(beta * t);
        sh = e * std::sinh(beta * t) / beta;
    } else {
        // Far along cosh alone would overflow; the two modes apart do not.
        const double slow = std::exp((beta - sigma) * t), fast = std::exp((-beta - sigma) * t);
        ch = (slow + fast) / 2;
        sh = (slow - fast) / (2 * beta);
    }
    return {ch + sigma * sh, sh, -wn * wn * sh, ch - sigma * sh};
}

void SecondOrderSpeed::step(double dt, double modulation) {
    if (!(dt > 0.0)) return;
    const int n = static_cast<int>(std::ceil(dt / kMaxSubStep));
    const Transition m = transition(r_, dt / n);
    const double target = r_.gain * std::clamp(modulation, 0.0, 1.0);
    for (int i = 0; i < n; ++i) {
        const double offset = speed_ - target;
        speed_ = target + m.a * offset + m.b * rate_;
        rate_ = m.c * offset + m.d * rate_;
        if (speed_ < 0.0) speed_ = rate_ = 0.0;
    }
}

double unitStep(const Response& r, double t) {
    // From rest one step below the target: the offset starts at −1 with no rate.
    return t <= 0.0 ? 0.0 : 1.0 - transition(r, t).a;
}

StepFigures analyticFigures(const Response& r) {
    const auto y = [&](double t) { return unitStep(r, t); };
    const auto reaches = [&](double level) {
        return [&, level](double t) { return y(t) >= level; };
    };
    const double z = r.zeta, wn = 1.0 / r.tau;
    StepFigures f;
    if (z >= 1.0) {
        // Monotone: each level is crossed once, somewhere before the 2 % band is reached.
        double end = r.tau;
        while (y(end) < 1.0 - kBand) end *= 2;
        f.rise = crossing(0, end, reaches(0.9)) - crossing(0, end, reaches(0.1));
        f.settling = crossing(0, end, reaches(1.0 - kBand));
        return f;
    }
    // The extremes come every half period of the damped oscillation, at t_k = k·π/wd, and are
    // overshoot^k away from the final value, above it for odd k and below it for even k; the
    // speed is monotone in between.
    const double halfPeriod = std::numbers::pi / (wn * std::sqrt(1.0 - z * z));
    f.overshoot = std::exp(-std::numbers::pi * z / std::sqrt(1.0 - z * z));
    f.peak = halfPeriod;
    f.rise = crossing(0, halfPeriod, reaches(0.9)) - crossing(0, halfPeriod, reaches(0.1));
    if (z == 0.0) return f;  // it swings between 0 and twice the step for ever
    if (f.overshoot <= kBand) {
        f.settling = crossing(0, halfPeriod, reaches(1.0 - kBand));
        return f;
    }
    // The last extreme outside the band, then the way back into it.
    double k = std::ceil(std::log(1.0 / kBand) / std::log(1.0 / f.overshoot)) - 1;
    // (The logarithms' rounding can put k one off where an extreme lies right on the band.)
    while (k > 1 && std::pow(f.overshoot, k) <= kBand) --k;
    while (std::pow(f.overshoot, k + 1) > kBand) ++k;
    const double from = k * halfPeriod, to = from + halfPeriod;
    f.settling = std::fmod(k, 2.0) == 1.0
                     ? crossing(from, to, [&](double t) { return y(t) <= 1.0 + kBand; })
                     : crossing(from, to, reaches(1.0 - kBand));
    return f;
}

}  // namespace ondalis::sim
