#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "telemetry/fixed_text.h"

namespace ondalis {
namespace {

struct Row {
    long double x;
    int decimals;
    int width;
    const char* text;
};

TEST(FixedText, RoundsHalvesAwayFromZeroAndKeepsTheSign) {
    const Row rows[] = {
        {0.0L, 2, 2, "0.00"},
        {1.875L, 2, 2, "1.88"},  // exact half goes up, not to even
        {5.625L, 2, 2, "5.63"},
        {0.25L, 1, 1, "0.3"},
        {0.35L, 1, 1, "0.3"},  // 0.35 is a little below the half in binary
        {11.25L, 1, 2, "11.3"},
        {-11.25L, 1, 2, "-11.3"},  // away from zero on the negative side too
        {-0.0004L, 1, 2, "-0.0"},  // sign kept although every digit is 0
        {-15.0L, 1, 2, "-15.0"},
        {9.96L, 1, 1, "10.0"},  // carry into a new integer digit
        {99.96L, 1, 1, "100.0"},
        {4095.9375L, 1, 1, "4095.9"},
        {13020.833333L, 1, 3, "13020.8"},
        {0.2L, 1, 6, "   0.2"},  // padded in front to the minimum width
        {1234567.0L, 0, 1, "1234567"},
        {2.5L, 0, 1, "3"},
        {4294967296.125L, 2, 1, "4294967296.13"},
        {1e20L, 0, 1, "100000000000000000000"},  // beyond 64 bits of integer part
        {1e-30L, 2, 1, "0.00"},                  // far below the last shown digit
        {-1e-30L, 1, 1, "-0.0"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(fixedText(r.x, r.decimals, r.width), r.text) << static_cast<double>(r.x);
}

// Away from exact halves, every rounding rule agrees: the C library's, on many values with
// every kind of binary fraction, at every number of decimals the readings use.
TEST(FixedText, AgreesWithTheCLibraryAwayFromHalves) {
    std::mt19937_64 random(20261217);
    std::uniform_real_distribution<double> magnitude(-6, 6);
    for (int i = 0; i < 20000; ++i) {
        const long double x = std::pow(10.0L, magnitude(random)) * (i % 2 ? -1 : 1);
        const int decimals = i % 4;
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.*Lf", decimals, x);
        ASSERT_EQ(fixedText(x, decimals, 1), expected) << static_cast<double>(x);
    }
}

}  // namespace
}  // namespace ondalis
