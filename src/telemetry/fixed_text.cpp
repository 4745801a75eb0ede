#include "telemetry/fixed_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace ondalis {

namespace {

// |x| as a 64-bit integer mantissa m and a shift k, |x| = m / 2^k exactly, when long double
// holds no more than 64 bits of mantissa and k leaves room for ten times the remainder.
struct Binary {
    std::uint64_t m;
    int k;
};
std::optional<Binary> binary(long double x) {
    if constexpr (std::numeric_limits<long double>::digits > 64) return std::nullopt;
    int exp = 0;
    const long double f = std::frexp(std::fabs(x), &exp);
    const int k = 64 - exp;
    if (k < 0 || k > 120) return std::nullopt;
    return Binary{static_cast<std::uint64_t>(std::ldexp(f, 64)), k};
}

// The shown digits, without sign or point: what every reading takes, with integers only.
// |x| * 10^decimals = q + r / 2^k; the first dropped digit is 5 or more when 2r >= 2^k.
std::optional<std::string> keptDigitsFast(long double x, int decimals) {
    const std::optional<Binary> b = binary(x);
    if (!b || decimals > 19) return std::nullopt;
    unsigned __int128 scaled = b->m;
    for (int i = 0; i < decimals; ++i) scaled *= 10;
    const unsigned __int128 one = static_cast<unsigned __int128>(1) << b->k;
    unsigned __int128 q = scaled >> b->k;
    if (2 * (scaled & (one - 1)) >= one) ++q;
    std::string digits;
    do {
        digits.push_back(static_cast<char>('0' + static_cast<int>(q % 10)));
        q /= 10;
    } while (q != 0);
    if (static_cast<int>(digits.size()) <= decimals)
        digits.append(static_cast<std::size_t>(decimals + 1) - digits.size(), '0');
    return std::string(digits.rbegin(), digits.rend());
}

// Any other value: write far more digits than any telemetry value has, so the decision to
// round up is taken on the exact binary value and a true half is recognised as one; the
// library's own rounding (to even) would turn 0.25 into 0.2. to_chars ignores the locale.
std::string keptDigitsSlow(long double x, int decimals) {
    constexpr int kExactDigits = 80;
    char buf[5200];
    const auto end =
        std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::fixed, kExactDigits)
            .ptr;
    const std::string digits(buf, end);
    const std::size_t point = digits.find('.');
    std::string kept =
        digits.substr(0, point) + digits.substr(point + 1, static_cast<std::size_t>(decimals));
    const bool roundUp = digits[point + 1 + static_cast<std::size_t>(decimals)] >= '5';
    if (roundUp) {
        int i = static_cast<int>(kept.size()) - 1;
        for (; i >= 0 && kept[static_cast<std::size_t>(i)] == '9'; --i)
            kept[static_cast<std::size_t>(i)] = '0';
        if (i < 0)
            kept.insert(kept.begin(), '1');
        else
            ++kept[static_cast<std::size_t>(i)];
    }
    return kept;
}

}  // namespace

std::string fixedText(long double x, int decimals, int minWidth) {
    if (!std::isfinite(x)) return std::isnan(x) ? "NAN" : (x < 0 ? "-INF" : "INF");

    std::optional<std::string> fast = keptDigitsFast(x, decimals);
    const std::string kept = fast ? std::move(*fast) : keptDigitsSlow(x, decimals);
    const std::size_t wholeLen = kept.size() - static_cast<std::size_t>(decimals);
    std::string text = x < 0 ? "-" : "";
    text.append(kept, 0, wholeLen);
    if (decimals > 0) text.append(".").append(kept, wholeLen);
    if (static_cast<int>(text.size()) < minWidth)
        text.insert(0, static_cast<std::size_t>(minWidth) - text.size(), ' ');
    return text;
}

}  // namespace ondalis
