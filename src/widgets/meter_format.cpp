/*
 * Turns numbers into what is written on a meter: the readout text, the scale labels, and the tick
 * values those labels belong to. The readout goes through readoutFixed, loses decimals until it
 * keeps to its significant digits, and is then cut to the cells. The labels take the main tick
 * values and format them all with one number of decimals. The functions keep no state between
 * calls.
 */
#include "widgets/meter_format.h"

#include <cmath>
#include <cstdio>

namespace ondalis {

std::string readoutFixed(double v, int decimals) {
    decimals = std::max(0, std::min(decimals, 4));
    long double scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    // A double times 10^d (d ≤ 4) is exact in the 64-bit mantissa of long double, so the
    // rounding below sees the true value and only real halves go away from zero.
    const long double scaled = std::fabs(static_cast<long double>(v)) * scale;
    // Below 1e18 the rounded count fits a long long. Larger or non-finite values go to snprintf,
    // whose buffer has room for the 309 integer digits of the largest double.
    if (!std::isfinite(v) || scaled >= 1e18L) {
        char buf[400];
        std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
        return buf;
    }
    const auto units = static_cast<unsigned long long>(std::llroundl(scaled));
    std::string digits = std::to_string(units);
    // Pads so that a digit is left before the point: 0.05 with two decimals gives 5 units, then
    // "005", then "0.05".
    if (static_cast<int>(digits.size()) <= decimals) {
        digits.insert(0, decimals + 1 - digits.size(), '0');
    }
    std::string out = (v < 0 && units != 0) ? "-" : "";
    out += digits.substr(0, digits.size() - decimals);
    if (decimals > 0) out += "." + digits.substr(digits.size() - decimals);
    return out;
}

int readoutDecimals(const MeterSettings& s, double shown) {
    if (s.dispFixPnt) {
        // Both limits are strict, so the end value counts too: a scale of 0 to 100 fails the
        // second test and gets one decimal, as in "100.0".
        if (s.valueEnd < 10 && s.valueStart > -10) return 3;
        if (s.valueEnd < 100 && s.valueStart > -100) return 2;
        if (s.valueEnd < 1000 && s.valueStart > -1000) return 1;
        return 0;
    }
    const double a = std::fabs(shown);
    if (a < 10) return 3;
    if (a < 100) return 2;
    if (a < 1000) return 1;
    return 0;
}

namespace {

int integerDigits(const std::string& text) {
    int n = 0;
    for (char c : text) {
        if (c == '.') break;
        if (c >= '0' && c <= '9') ++n;
    }
    return n;
}

}  // namespace

std::string readoutText(double shown, int decimals) {
    std::string text = readoutFixed(shown, decimals);
    // Keep four significant digits: every integer digit beyond a leading zero costs a
    // decimal. Rounding can add an integer digit (9.9996 → 10.000), so check again.
    for (int d = decimals; d > 0;) {
        std::string digits = text;
        const int intDigits = integerDigits(digits);
        const bool leadingZero = intDigits == 1 && digits[digits[0] == '-' ? 1 : 0] == '0';
        const int allowed = leadingZero ? d : std::max(0, kReadoutSignificant - intDigits);
        if (allowed >= d) break;
        d = allowed;
        text = readoutFixed(shown, d);
    }
    return fitCells(text, kReadoutCells);
}

// The minus sign takes a cell of its own: "-12.34" in four cells becomes "-12.3". A point can
// still join the last full cell, so "1234.5" becomes "1234.".
std::string fitCells(std::string_view text, int cells) {
    std::string out;
    int used = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A point joins the cell of the character before it, if that cell has no point yet.
        const bool joins = c == '.' && !out.empty() && out.back() != '.';
        if (!joins) {
            if (used == cells) break;
            ++used;
        }
        out += c;
    }
    return out;
}

int scaleLabelDecimals(ScaleKind kind, double valueStart, double valueEnd) {
    const double range = std::fabs(valueEnd - valueStart);
    // These are the ranges below which two decimals or one are needed. A range of 4.5 gives a dial
    // one decimal and a bar none.
    const double two = kind == ScaleKind::Dial ? 3 : 2;
    const double one = kind == ScaleKind::Dial ? 5 : 4;
    if (range < two) return 2;
    if (range < one) return 1;
    return 0;
}

std::vector<double> mainTickValues(double valueStart, double valueEnd, int parts) {
    std::vector<double> v;
    if (parts < 1) return v;
    // Gives parts + 1 values, both ends included. Each is worked out from the start value, so
    // rounding errors do not add up along the scale.
    for (int k = 0; k <= parts; ++k) {
        v.push_back(valueStart + k * (valueEnd - valueStart) / parts);
    }
    return v;
}

std::vector<double> minorTickValues(double valueStart, double valueEnd, int parts, int psub) {
    std::vector<double> v;
    if (parts < 1 || psub <= 0) return v;
    const double step = (valueEnd - valueStart) / parts;
    for (int k = 0; k < parts; ++k) {
        for (int j = 1; j <= psub; ++j) {
            // Dividing by psub + 1 keeps clear of the main ticks: 0 to 100 in 5 parts with psub 3
            // gives 5, 10, 15, then 25, 30, 35.
            v.push_back(valueStart + k * step + j * step / (psub + 1));
        }
    }
    return v;
}

std::vector<std::string> scaleLabels(ScaleKind kind, double valueStart, double valueEnd,
                                     int parts) {
    const int decimals = scaleLabelDecimals(kind, valueStart, valueEnd);
    std::vector<std::string> labels;
    for (double v : mainTickValues(valueStart, valueEnd, parts)) {
        labels.push_back(readoutFixed(v, decimals));
    }
    return labels;
}

}  // namespace ondalis
