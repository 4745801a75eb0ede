/*
 * Checks how a meter's number becomes readout text and lit segments, and how a scale gets its
 * ticks and labels. The readout tests follow the path of a value: decimals are chosen, the number
 * is rounded to text, the text is cut to the cells available and spread over them, and a character
 * is turned into segment bits. The scale tests cover label decimals, label texts and tick
 * positions. They call plain functions, with no widget or application object.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "widgets/meter_format.h"
#include "widgets/seven_segment.h"

namespace ondalis {
namespace {

MeterSettings range(double start, double end, bool fixPnt) {
    // Designated initializers must keep the order in which MeterSettings declares its members;
    // those not named here keep their defaults.
    return {.valueStart = start, .valueEnd = end, .dispFixPnt = fixPnt};
}

// The end with the larger magnitude decides: below 10 gives 3 decimals, below 100 gives 2, below
// 1000 gives 1, and from 1000 on there are none. So -10..5 gets 2 because of its start, while
// -9.99..5 still gets 3.
TEST(ReadoutDecimals, FixedPointTakesThemFromTheScaleRange) {
    const struct {
        double start, end;
        int decimals;
    } rows[] = {
        {0, 50, 2},   {0, 60, 2},  {0, 9.99, 3},  {-9.99, 5, 3}, {-10, 5, 2},  {0, 10, 2},
        {0, 99.9, 2}, {0, 100, 1}, {-150, 50, 1}, {0, 999, 1},   {0, 1000, 0}, {-1000, 10, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.start << ".." << r.end);
        // The displayed value plays no part here.
        EXPECT_EQ(readoutDecimals(range(r.start, r.end, true), 0), r.decimals);
        EXPECT_EQ(readoutDecimals(range(r.start, r.end, true), 5000), r.decimals);
    }
}

// The same limits of 10, 100 and 1000 apply, but to the magnitude of the shown value. The scale
// stays at 0.001..30, which would give 2 decimals by itself, so 2945 getting none shows that the
// range is ignored.
TEST(ReadoutDecimals, FloatingPointTakesThemFromTheDisplayedValue) {
    const struct {
        double shown;
        int decimals;
    } rows[] = {
        {0, 3},     {9.999, 3}, {10, 2},   {23.8125, 2}, {-50, 2},
        {99.99, 2}, {100, 1},   {-999, 1}, {1000, 0},    {2945, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.shown);
        EXPECT_EQ(readoutDecimals(range(0.001, 30, false), r.shown), r.decimals);
    }
}

// A value, the decimals asked for, and the text expected.
struct Formatted {
    double value;
    int decimals;
    const char* text;
};

// 2.5 and 0.125 are exact halves in binary and tell this apart from rounding halves to even, which
// would give 2 and 0.12. 0.05 is stored slightly above its half, so it goes up to 0.1.
TEST(ReadoutFixed, RoundsHalvesAwayFromZeroAndDropsTheSignOfZero) {
    const Formatted rows[] = {
        {2.5, 0, "3"},      {-2.5, 0, "-3"},          {0.0625, 3, "0.063"},
        {0.125, 2, "0.13"}, {1.005, 2, "1.00"},  // 1.005 is stored just below the half
        {0.05, 1, "0.1"},   {-0.0004, 3, "0.000"},    {7, 2, "7.00"},
        {0.001, 0, "0"},    {1234.5678, 1, "1234.6"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(readoutFixed(r.value, r.decimals), r.text) << r.value << " with " << r.decimals;
    }
}

// Excess decimals are given up by rounding again, not by cutting: 123.456 becomes 123.5, where
// cutting 123.46 would leave 123.4. A minus takes a cell, so -29.45 keeps one decimal; it is
// stored just short of the half and gives -29.4. Integer digits that do not fit are cut from the
// right, as 12345 to 1234.
TEST(ReadoutText, KeepsFourSignificantDigitsInFourCells) {
    const Formatted rows[] = {
        {29.45, 2, "29.45"}, {23.8125, 2, "23.81"}, {0.99876, 3, "0.999"},
        {0, 3, "0.000"},     {0, 2, "0.00"},        {0.5, 2, "0.50"},
        {5, 3, "5.000"},     {9.9996, 3, "10.00"},  // rounding adds an integer digit
        {2945, 2, "2945"},   {100.5, 2, "100.5"},   {123.456, 2, "123.5"},
        {999.96, 1, "1000"}, {-5, 2, "-5.00"},      {-29.45, 2, "-29.4"},
        {-0.5, 3, "-0.50"},  {12345, 0, "1234"},    {-2945, 0, "-294"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.value << " with " << r.decimals);
        const std::string text = readoutText(r.value, r.decimals);
        EXPECT_EQ(text, r.text);
        // A short text such as 0.00 needs three cells, yet the readout must still get its full
        // four.
        const std::vector<ReadoutCell> cells = readoutCells(text, kReadoutCells);
        EXPECT_EQ(cells.size(), 4u);
    }
}

// Cells are counted, not characters: 29.45 has five characters but fills four cells. The cut does
// not round, so 123.45 becomes 123.4.
TEST(FitCells, APointRidesWithTheDigitBeforeIt) {
    const struct {
        const char* in;
        int cells;
        const char* out;
    } rows[] = {
        {"29.45", 4, "29.45"}, {"123.45", 4, "123.4"}, {"1234.", 4, "1234."}, {"12345", 4, "1234"},
        {".5", 4, ".5"},       {"1..2", 4, "1..2"},    {"29.45", 2, "29."},   {"", 4, ""},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(fitCells(r.in, r.cells), r.out) << r.in << " in " << r.cells;
    }
}

std::string cellsOf(const std::string& text) {
    std::string out;
    for (const ReadoutCell& c : readoutCells(text, kReadoutCells)) {
        out += '[';
        out += c.ch;
        if (c.point) out += '.';
        out += ']';
    }
    return out;
}

// A point with no digit before it gets a blank cell of its own, so .5 fills two cells and leaves
// two empty.
TEST(ReadoutCells, RightAlignedWithBlanksOnTheLeft) {
    const struct {
        const char* text;
        const char* cells;
    } rows[] = {
        {"29.45", "[2][9.][4][5]"}, {"0.50", "[ ][0.][5][0]"}, {"7", "[ ][ ][ ][7]"},
        {"-0.50", "[-][0.][5][0]"}, {".5", "[ ][ ][ .][5]"},
    };
    for (const auto& r : rows) EXPECT_EQ(cellsOf(r.text), r.cells) << r.text;
}

std::string segmentsOf(char c) {
    std::string out;
    const std::uint8_t bits = sevenSegmentBits(c);
    // Bit 0 is segment a and bit 6 is g, so the letters come out in alphabetical order and the
    // expected strings must be written that way.
    for (int i = 0; i < 7; ++i) {
        if (bits & (1 << i)) out += static_cast<char>('a' + i);
    }
    return out;
}

TEST(SevenSegment, EachCharacterLightsItsSegments) {
    // a top, b upper right, c lower right, d bottom, e lower left, f upper left, g middle.
    const struct {
        char c;
        const char* segments;
    } rows[] = {
        {'0', "abcdef"}, {'1', "bc"},     {'2', "abdeg"}, {'3', "abcdg"},   {'4', "bcfg"},
        {'5', "acdfg"},  {'6', "acdefg"}, {'7', "abc"},   {'8', "abcdefg"}, {'9', "abcdfg"},
        {'-', "g"},      {' ', ""},       {'x', ""},      {'.', ""},
    };
    for (const auto& r : rows) EXPECT_EQ(segmentsOf(r.c), r.segments) << r.c;
}

TEST(ScaleLabels, TheLayoutsMetersCarryTheseLabels) {
    using V = std::vector<std::string>;
    const struct {
        const char* name;
        ScaleKind kind;
        double start, end;
        int parts;
        V labels;
    } rows[] = {
        {"Tours_par_S", ScaleKind::Dial, 0, 50, 10,
         V{"0", "5", "10", "15", "20", "25", "30", "35", "40", "45", "50"}},
        {"Vitesse", ScaleKind::Dial, 0, 60, 12,
         V{"0", "5", "10", "15", "20", "25", "30", "35", "40", "45", "50", "55", "60"}},
        // Ticks at 0.001, 5.0008, 10.0007 … 30, written without decimals.
        {"Batt_V", ScaleKind::Bar, 0.001, 30, 6, V{"0", "5", "10", "15", "20", "25", "30"}},
        {"Batt_I", ScaleKind::Bar, 0, 2, 10,
         V{"0.0", "0.2", "0.4", "0.6", "0.8", "1.0", "1.2", "1.4", "1.6", "1.8", "2.0"}},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(scaleLabels(r.kind, r.start, r.end, r.parts), r.labels) << r.name;
    }
}

// A dial drops to 1 decimal at a range of 3 and to none at 5; a bar does so at 2 and 4. The -4..-1
// row shows that the end value alone does not decide.
TEST(ScaleLabels, DecimalsDependOnTheRangeAndTheKindOfMeter) {
    const struct {
        ScaleKind kind;
        double start, end;
        int decimals;
    } rows[] = {
        {ScaleKind::Dial, 0, 2.99, 2},  {ScaleKind::Dial, 0, 3, 1},   {ScaleKind::Dial, 0, 4.99, 1},
        {ScaleKind::Dial, 0, 5, 0},     {ScaleKind::Dial, -4, -1, 1}, {ScaleKind::Bar, 0, 1.99, 2},
        {ScaleKind::Bar, 0, 2, 1},      {ScaleKind::Bar, 0, 3.99, 1}, {ScaleKind::Bar, 0, 4, 0},
        {ScaleKind::Bar, 0.001, 30, 0},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(scaleLabelDecimals(r.kind, r.start, r.end), r.decimals)
            << (r.kind == ScaleKind::Dial ? "dial " : "bar ") << r.start << ".." << r.end;
    }
}

TEST(ScaleTicks, MinorTicksStandEvenlyBetweenMainTicks) {
    // Four minor ticks split each part of 5 into steps of 1. The fifth value is 6 because 5 is a
    // main tick and is left out.
    const std::vector<double> tours = minorTickValues(0, 50, 10, 4);
    ASSERT_EQ(tours.size(), 40u);
    const double toursFirst[] = {1, 2, 3, 4, 6};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(tours[i], toursFirst[i], 1e-9);
    EXPECT_NEAR(tours.back(), 49, 1e-9);

    const std::vector<double> battI = minorTickValues(0, 2, 10, 3);
    ASSERT_EQ(battI.size(), 30u);
    const double battIFirst[] = {0.05, 0.1, 0.15, 0.25};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(battI[i], battIFirst[i], 1e-9);

    EXPECT_TRUE(minorTickValues(0, 50, 10, 0).empty());
    EXPECT_TRUE(minorTickValues(0, 50, 10, -1).empty());
    EXPECT_EQ(mainTickValues(0.001, 30, 6).size(), 7u);
    // Compared exactly: the last tick must be the end value itself, not a sum of steps that lands
    // close to it.
    EXPECT_EQ(mainTickValues(0.001, 30, 6).back(), 30);
}

}  // namespace
}  // namespace ondalis
