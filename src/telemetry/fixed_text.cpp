#include "telemetry/fixed_text.h"

#include <charconv>
#include <cmath>
#include <string>

namespace ondalis {

std::string fixedText(long double x, int decimals, int minWidth) {
    if (!std::isfinite(x)) return std::isnan(x) ? "NAN" : (x < 0 ? "-INF" : "INF");

    // Write far more digits than any telemetry value has, so the decision to round up is
    // taken on the exact binary value and a true half is recognised as one; the library's
    // own rounding (to even) would turn 0.25 into 0.2. to_chars ignores the locale.
    constexpr int kExactDigits = 80;
    char buf[5200];
    const auto end =
        std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::fixed, kExactDigits)
            .ptr;
    const std::string digits(buf, end);
    const std::size_t point = digits.find('.');
    std::string whole = digits.substr(0, point);
    std::string frac = digits.substr(point + 1, static_cast<std::size_t>(decimals));
    const bool roundUp = digits[point + 1 + static_cast<std::size_t>(decimals)] >= '5';

    std::string kept = whole + frac;
    if (roundUp) {
        int i = static_cast<int>(kept.size()) - 1;
        for (; i >= 0 && kept[static_cast<std::size_t>(i)] == '9'; --i)
            kept[static_cast<std::size_t>(i)] = '0';
        if (i < 0)
            kept.insert(kept.begin(), '1');
        else
            ++kept[static_cast<std::size_t>(i)];
    }
    const std::size_t wholeLen = kept.size() - static_cast<std::size_t>(decimals);
    std::string text = (x < 0 ? "-" : "") + kept.substr(0, wholeLen);
    if (decimals > 0) text += "." + kept.substr(wholeLen);
    if (static_cast<int>(text.size()) < minWidth)
        text.insert(0, static_cast<std::size_t>(minWidth) - text.size(), ' ');
    return text;
}

}  // namespace ondalis
