#pragma once

#include <string>

namespace ondalis {

// The one number format of the telemetry texts: optional '-', integer part without
// grouping, '.', exactly `decimals` digits; exact halves round away from zero; the sign
// stays when every shown digit is 0 (-0.0004 → "-0.0"); padded with spaces in front to
// `minWidth`. The decimal separator is '.' whatever the locale.
std::string fixedText(long double x, int decimals, int minWidth);

}  // namespace ondalis
