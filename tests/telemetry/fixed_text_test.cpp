#include <gtest/gtest.h>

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
    };
    for (const Row& r : rows)
        EXPECT_EQ(fixedText(r.x, r.decimals, r.width), r.text) << static_cast<double>(r.x);
}

}  // namespace
}  // namespace ondalis
