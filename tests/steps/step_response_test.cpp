#include "steps/step_response.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/step_curves.h"

namespace ondalis {
namespace {

using test::exactFigures;
using test::firstOrder;
using test::Response;
using test::secondOrder;

// Readings at 10 Hz from 0 to `end`, the first `phase` seconds in; the step from `from` to
// `to` at `change`.
std::vector<Sample> sampled(const Response& y, double from, double to, double change, double end,
                            double phase) {
    std::vector<Sample> samples;
    for (double t = phase; t < end; t += 0.1)
        samples.push_back({t, t < change ? from : from + (to - from) * y(t - change)});
    return samples;
}

void expectWithin(double measured, double exact, double share, const std::string& what) {
    EXPECT_NEAR(measured, exact, std::abs(exact) * share) << what;
}

// Readings taken at 10 Hz at any moment against the curve's own figures: a rise of half a
// second is five readings, and the 2 % band's last exit lies between two of them.
TEST(StepResponse, SampledResponsesGiveTheirAnalyticFiguresWithinFivePercent) {
    const struct {
        const char* name;
        Response y;
    } responses[] = {
        {"tau 0.3 s, zeta 0.5", secondOrder(0.3, 0.5)},
        {"tau 0.5 s, zeta 0.3", secondOrder(0.5, 0.3)},
        {"tau 0.4 s, zeta 0.4", secondOrder(0.4, 0.4)},
        {"tau 0.3 s, zeta 0.6", secondOrder(0.3, 0.6)},
        {"first order, tau 0.3 s", firstOrder(0.3)},
    };
    const double change = 5, end = 25;
    std::mt19937 random(20261218);
    std::uniform_real_distribution<double> phases(0, 0.1);
    for (const auto& r : responses) {
        const test::ExactFigures exact = exactFigures(r.y, end - change);
        for (const auto& [from, to] : {std::pair{12.0, 20.0}, std::pair{20.0, 12.0}}) {
            for (int i = 0; i < 20; ++i) {
                const double phase = phases(random);
                const std::string what = std::string(r.name) + ", " + std::to_string(from) +
                                         " to " + std::to_string(to) + ", readings from " +
                                         std::to_string(phase) + " s";
                const std::vector<Sample> s = sampled(r.y, from, to, change, end, phase);
                const auto f = stepResponse(s, 0, change, end);
                ASSERT_TRUE(f) << what;
                EXPECT_NEAR(f->from, from, 1e-9) << what;
                EXPECT_NEAR(f->to, to, 1e-3) << what;
                ASSERT_TRUE(f->rise && f->settle) << what;
                expectWithin(*f->rise, exact.rise, 0.05, what + ": rise");
                expectWithin(*f->settle, exact.settle, 0.05, what + ": settling");
                if (exact.overshoot == 0)
                    EXPECT_EQ(f->overshoot, 0) << what;
                else
                    expectWithin(f->overshoot, exact.overshoot, 0.05, what + ": overshoot");
                EXPECT_EQ(f->count,
                          int(std::count_if(s.begin(), s.end(),
                                            [&](const Sample& x) { return x.t >= change; })))
                    << what;
            }
        }
    }
}

// Where the readings run out, a step with nowhere to go, and responses that never settle. The
// expected times are worked out by hand on the straight lines between the readings, the first
// starting at the change from the value before it.
TEST(StepResponse, EdgesOfTheReadingsAndResponsesThatNeverSettle) {
    const struct {
        const char* name;
        std::vector<Sample> samples;
        double start, change, end;
        bool figures;  // any at all
        double from, to;
        std::optional<double> rise, settle;
        double overshoot;
    } cases[] = {
        {"no reading before the change",
         {{5.0, 12}, {5.1, 16}, {5.2, 20}, {5.3, 20}},
         0,
         5,
         10,
         false,
         0,
         0,
         {},
         {},
         0},
        {"no reading after the change", {{4.8, 12}, {4.9, 12}}, 0, 5, 10, false, 0, 0, {}, {}, 0},
        {"readings only before the start and from the end on",
         {{0.5, 12}, {10.0, 20}, {10.5, 20}},
         1,
         5,
         10,
         false,
         0,
         0,
         {},
         {},
         0},
        {"a flat step: no way to cross 10 % of, no band to settle into",
         {{4.0, 12}, {4.9, 12}, {5.1, 12}, {6.0, 12}},
         0,
         5,
         10,
         true,
         12,
         12,
         {},
         {},
         0},
        // From 12 to 20 within 0.1 s: 10 % and 90 % on the same line, 0.8 of its length apart;
        // inside the band 0.98 of it from the change.
        {"a step faster than the readings",
         {{4.9, 12}, {5.1, 20}, {5.2, 20}, {9.9, 20}},
         0,
         5,
         10,
         true,
         12,
         20,
         0.08,
         0.098,
         0},
        // From 13 (12 and 14 in [4.2, 5)) to 19.5 (19 and 20 in [9, 10)); 500 before the start
        // and -500 at the end count for nothing. 10 % (13.65) on the first line, 0.65 / 3 of
        // its 0.05 s; 90 % (18.85) from 18 to 19 over 8.5 to 9.0 s; 20 is 0.5 past 19.5 and
        // outside its band of ± 0.13.
        {"the last fifths' means, readings outside start and end ignored",
         {{0.5, 500},
          {1.0, 11},
          {4.5, 12},
          {4.9, 14},
          {5.05, 16},
          {5.15, 18},
          {8.5, 18},
          {9.0, 19},
          {9.95, 20},
          {10.0, -500}},
         1,
         5,
         10,
         true,
         13,
         19.5,
         8.925 - (5 + 0.05 * 0.65 / 3),
         {},
         100 * 0.5 / 6.5},
        {"no reading in either last fifth: the last reading on each side",
         {{1.0, 10}, {2.0, 11}, {5.1, 21}, {6.0, 21}},
         0,
         5,
         10,
         true,
         11,
         21,
         0.08,
         0.098,
         0},
        // y = t - 5, its last fifth 4 and 4.5: 90 % of the way to 4.25 is reached, but the last
        // reading is beyond the band.
        {"still climbing at the next change: never settled",
         {{4.0, 0}, {6.0, 1}, {7.0, 2}, {8.0, 3}, {9.0, 4}, {9.5, 4.5}},
         0,
         5,
         10,
         true,
         0,
         4.25,
         0.8 * 4.25,
         {},
         100 * 0.25 / 4.25},
        // 18 and 22 in turn around 20, never inside ± 0.16 of it.
        {"an oscillation that never dies: never settled",
         {{4.9, 12},
          {5.05, 18},
          {5.15, 22},
          {5.25, 18},
          {5.35, 22},
          {5.45, 18},
          {5.55, 22},
          {5.65, 18},
          {5.75, 22},
          {5.85, 18},
          {5.95, 22}},
         0,
         5,
         6,
         true,
         12,
         20,
         5.08 - (5 + 0.05 / 7.5),
         {},
         25},
        {"the same, downwards",
         {{4.9, 28},
          {5.05, 22},
          {5.15, 18},
          {5.25, 22},
          {5.35, 18},
          {5.45, 22},
          {5.55, 18},
          {5.65, 22},
          {5.75, 18},
          {5.85, 22},
          {5.95, 18}},
         0,
         5,
         6,
         true,
         28,
         20,
         5.08 - (5 + 0.05 / 7.5),
         {},
         25},
    };
    const auto same = [](std::optional<double> got, std::optional<double> want) {
        return got.has_value() == want.has_value() && (!got || std::abs(*got - *want) < 1e-9);
    };
    const auto text = [](std::optional<double> v) {
        return v ? std::to_string(*v) : std::string("none");
    };
    for (const auto& c : cases) {
        const auto f = stepResponse(c.samples, c.start, c.change, c.end);
        ASSERT_EQ(f.has_value(), c.figures) << c.name;
        if (!f) continue;
        EXPECT_NEAR(f->from, c.from, 1e-9) << c.name;
        EXPECT_NEAR(f->to, c.to, 1e-9) << c.name;
        EXPECT_TRUE(same(f->rise, c.rise)) << c.name << ": rise " << text(f->rise);
        EXPECT_TRUE(same(f->settle, c.settle)) << c.name << ": settling " << text(f->settle);
        EXPECT_NEAR(f->overshoot, c.overshoot, 1e-9) << c.name;
    }
}

}  // namespace
}  // namespace ondalis
