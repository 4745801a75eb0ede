/*
 * Checks the linear map between a range of values and a range of places, in both directions.
 * Either range may run downwards, as for a column whose pixels shrink while its value grows. The
 * plain transforms extrapolate past the ends, and the clamping calls hold the result inside.
 */
#include "widgets/scale_map.h"

#include <gtest/gtest.h>

namespace ondalis {
namespace {

TEST(ScaleMap, MapsBothWaysOverRangesThatRunEitherWay) {
    const struct {
        const char* what;
        ScaleMap map;
        double value, place;
    } rows[] = {
        {"dial start", {0, 60, 0, 270}, 0, 0},
        {"dial quarter", {0, 60, 0, 270}, 15, 67.5},
        {"dial end", {0, 60, 0, 270}, 60, 270},
        {"column grows upwards", {0, 36, 282, 30}, 9, 219},
        {"column middle", {0.001, 30, 282, 34}, 15.0005, 158},
        {"reversed values", {10, -10, 31, 191}, 5, 71},
        {"past the end", {-10, 10, 31, 191}, 12, 207},
        {"before the start", {0, 36, 282, 30}, -1, 289},
        {"seventh of a volt", {0, 36, 282, 30}, 1.0 / 7, 281},
    };
    for (const auto& r : rows) {
        EXPECT_DOUBLE_EQ(r.map.transform(r.value), r.place) << r.what;
        EXPECT_DOUBLE_EQ(r.map.invTransform(r.place), r.value) << r.what;
    }
}

TEST(ScaleMap, APixelOnAnExactValueGivesThatValueExactly) {
    // 7 pixels a volt on 0..36: dividing first would give 9 as 8.999999999999998 or so.
    const ScaleMap pot(0, 36, 282, 30);
    for (int volts = 0; volts <= 36; ++volts) {
        EXPECT_EQ(pot.invTransform(282 - 7 * volts), volts);
        EXPECT_EQ(pot.transform(volts), 282 - 7 * volts);
    }
}

TEST(ScaleMap, ClampedTransformRestsAtTheNearerEnd) {
    // The nearer end is judged along the value range, not by size: on 2 to 0, the value 3 lies
    // before the start and rests at 282.
    const struct {
        ScaleMap map;
        double value, place;
    } rows[] = {
        {{0, 60, 0, 270}, -5, 0},   {{0, 60, 0, 270}, 2945, 270}, {{0, 60, 0, 270}, 30, 135},
        {{0, 2, 282, 34}, -1, 282}, {{0, 2, 282, 34}, 3, 34},     {{2, 0, 282, 34}, 3, 282},
        {{2, 0, 282, 34}, -1, 34},
    };
    for (const auto& r : rows) EXPECT_EQ(r.map.clampedTransform(r.value), r.place) << r.value;
}

TEST(ScaleMap, ClampsValuesAndPlacesIntoTheirRanges) {
    const ScaleMap reversed(10, -10, 191, 31);
    EXPECT_EQ(reversed.clampValue(12), 10);
    EXPECT_EQ(reversed.clampValue(-12), -10);
    EXPECT_EQ(reversed.clampValue(3), 3);
    // The geometry runs from 191 down to 31, so 0 is past its second end; clamping has to order
    // the ends first.
    EXPECT_EQ(reversed.clampGeometry(0), 31);
    EXPECT_EQ(reversed.clampGeometry(200), 191);
}

TEST(ScaleMap, AnEmptyRangeMapsOntoItsStart) {
    // With both ends equal, the scale factor would divide by zero, so the result is the start of
    // the target range, whatever the input.
    const ScaleMap noValues(5, 5, 10, 20);
    EXPECT_EQ(noValues.transform(7), 10);
    const ScaleMap noPixels(0, 10, 40, 40);
    EXPECT_EQ(noPixels.invTransform(40), 0);
    EXPECT_EQ(noPixels.invTransform(99), 0);
}

}  // namespace
}  // namespace ondalis
