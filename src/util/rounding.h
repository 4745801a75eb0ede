#pragma once

#include <cmath>

namespace ondalis {

// Nearest integer, exact halves to the even one (511.5 → 512, 510.5 → 510), as the drive's
// setpoints and the parameter fields' integer view are defined. Callers convert the
// integral result to their own width.
inline long double roundHalfEven(long double x) {
    if (!std::isfinite(x)) return x;
    long double whole = std::floor(x);
    const long double rest = x - whole;  // exact: 0 <= rest < 1
    if (rest > 0.5L || (rest == 0.5L && std::fmod(whole, 2.0L) != 0)) whole += 1;
    return whole;
}

}  // namespace ondalis
