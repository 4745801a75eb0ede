/*
 * Exercises MeterModel, the arithmetic behind a meter, without a widget or a clock. A newly
 * accepted value is stored and one step runs at once; further steps bring the shown value and the
 * peak towards rest, until settled() reports that nothing more would change. The tests follow the
 * stored value, shown value, peak, range flags and readout text through that sequence. Many take
 * their settings from the panel layout, so changing the layout can change the numbers expected
 * here.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "app/panel_layout.h"
#include "widgets/meter_model.h"

namespace ondalis {
namespace {

// The start of the scale, the peak mode and the fixed-point flag keep their defaults, which the
// expected numbers below rely on.
MeterSettings withDamping(double end, int damping) {
    MeterSettings s;
    s.valueEnd = end;
    s.damping = damping;
    return s;
}

// Runs steps until the model says ticks would change nothing; fails past `limit`.
int stepsToSettle(MeterModel& m, int limit = 100000) {
    int n = 0;
    // The limit turns a model that never comes to rest into a failed test instead of an endless
    // loop.
    while (!m.settled() && n < limit) {
        m.step();
        ++n;
    }
    EXPECT_TRUE(m.settled()) << "still moving after " << limit << " steps";
    return n;
}

// Each step adds the remaining gap divided by damping + 1. With damping 5 and value 30, setValue
// gives 30 / 6 = 5, and the next step adds 25 / 6 to reach 9.1667. Damping 0 closes the whole gap
// at once.
TEST(MeterModel, DisplayedValueClosesTheGapByDampingPerStep) {
    const struct {
        int damping;
        double value;
        std::vector<double> shown;  // right after setValue, then after each tick
    } rows[] = {
        {5, 30, {5.0, 9.1667, 12.639, 15.532, 17.944}},
        {10, 30, {2.7273, 5.2066, 7.4606}},
        {0, 30, {30, 30}},
        {5, -12, {-2.0, -3.6667}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "damping " << r.damping << " value " << r.value);
        MeterModel m(withDamping(60, r.damping));
        m.setValue(r.value);
        EXPECT_EQ(m.value(), r.value);
        EXPECT_NEAR(m.shown(), r.shown[0], 1e-3);
        for (std::size_t i = 1; i < r.shown.size(); ++i) {
            m.step();
            EXPECT_NEAR(m.shown(), r.shown[i], 1e-3) << "tick " << i;
        }
    }
}

TEST(MeterModel, SettingTheSameValueAgainRunsNoStep) {
    MeterModel vitesse(panel::vitesse().meter);
    // The result tells whether the value was taken as a new one; a repeat returns false and leaves
    // the model as it was.
    EXPECT_TRUE(vitesse.setValue(30));
    EXPECT_FALSE(vitesse.setValue(30));
    EXPECT_NEAR(vitesse.shown(), 5.0, 1e-12);  // a second step would have made it 9.17

    // A fresh Batt_V holds 0 below its scale: a step would lift the peak to 0.001.
    MeterModel battV(panel::battV().meter);
    EXPECT_FALSE(battV.setValue(0));
    EXPECT_EQ(battV.peak(), 0.0);
}

TEST(MeterModel, NonFiniteValuesAreIgnoredAndTheMeterStillSettles) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const struct {
        MeterSettings settings;
        double bad;
    } rows[] = {
        {panel::vitesse().meter, std::numeric_limits<double>::quiet_NaN()},
        {panel::vitesse().meter, kInf},
        {panel::battV().meter, -kInf},
        {panel::battI().meter, std::numeric_limits<double>::quiet_NaN()},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.bad << " on a scale to " << r.settings.valueEnd);
        MeterModel m(r.settings);
        const double last = r.settings.valueEnd / 2;
        m.setValue(last);
        // Leaves the meter in mid-travel, so a step wrongly run by the rejected value would show
        // up in the comparisons below.
        m.step();
        const double shown = m.shown(), peak = m.peak();
        const std::string text = m.displayText();
        EXPECT_FALSE(m.setValue(r.bad));
        EXPECT_EQ(m.value(), last);
        EXPECT_EQ(m.shown(), shown);
        EXPECT_EQ(m.peak(), peak);
        EXPECT_EQ(m.displayText(), text);
        stepsToSettle(m, 10000);
        EXPECT_NEAR(m.shown(), last, 1e-9);
    }
}

// The flags compare the shown value, not the stored one, with the scale. 2945 is over at once
// because the first step already shows 2945 / 6, about 491, whereas 61 starts at 10.2 and needs
// further ticks to pass 60.
TEST(MeterModel, ValueIsStoredUnclampedAndFlagsFollowTheDisplayedValue) {
    const struct {
        MeterSettings settings;
        double value;
        int ticks;
        bool under, over;
    } rows[] = {
        {panel::vitesse().meter, 2945, 0, false, true},
        {panel::vitesse().meter, 61, 0, false, false},    // shown 10.2: not over yet
        {panel::vitesse().meter, 61, 40, false, true},    // shown has passed 60
        {panel::vitesse().meter, 60, 400, false, false},  // the end itself is in range
        {panel::vitesse().meter, -3, 0, true, false},
        {panel::battV().meter, 0.0005, 400, true, false},
        {panel::battV().meter, 0.0011, 400, false, false},
        {panel::battI().meter, 2.5, 0, false, false},
        {panel::battI().meter, 2.5, 100, false, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "value " << r.value << " after " << r.ticks);
        MeterModel m(r.settings);
        m.setValue(r.value);
        for (int i = 0; i < r.ticks; ++i) m.step();
        EXPECT_EQ(m.value(), r.value);
        EXPECT_EQ(m.underRange(), r.under);
        EXPECT_EQ(m.overRange(), r.over);
    }
}

// Only the peak is clamped: the shown value runs on past 60 up to 2945, and the readout prints it.
TEST(MeterModel, OverRangePeakIsHeldAtTheEndOfTheScale) {
    MeterModel m(panel::vitesse().meter);
    m.setValue(2945);
    EXPECT_EQ(m.peak(), 60);
    EXPECT_GT(m.shown(), 60);
    for (int i = 0; i < 200; ++i) m.step();
    EXPECT_EQ(m.peak(), 60);
    EXPECT_TRUE(m.overRange());
    EXPECT_EQ(m.displayText(), "2945");
}

// In Drag mode a peak above the shown value sinks by 1/101 of the gap per step. From 40 with 10
// shown, that is 40 - 30 / 101 = 39.70297, and the next step takes off 29.70297 / 101. Peak mode
// holds the highest value, and None leaves the peak at 0.
TEST(MeterModel, PeakFollowsItsMode) {
    // No damping, so shown jumps and only the peak moves on the ticks.
    const struct {
        PeakMode mode;
        std::vector<double> peaks;  // after 40 then 10, then after two ticks
    } rows[] = {
        {PeakMode::Drag, {39.70297, 39.40888, 39.11771}},
        {PeakMode::Peak, {40, 40, 40}},
        {PeakMode::None, {0, 0, 0}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.mode));
        MeterSettings s = withDamping(60, 0);
        s.peakMode = r.mode;
        MeterModel m(s);
        m.setValue(40);
        EXPECT_NEAR(m.peak(), r.mode == PeakMode::None ? 0 : 40, 1e-9);
        // This call already runs the first sinking step, so the peak is below 40 before any step()
        // here.
        m.setValue(10);
        EXPECT_NEAR(m.peak(), r.peaks[0], 1e-5);
        m.step();
        EXPECT_NEAR(m.peak(), r.peaks[1], 1e-5);
        m.step();
        EXPECT_NEAR(m.peak(), r.peaks[2], 1e-5);
    }
}

// On the way up the peak has no lag of its own; it equals the shown value after every step
// checked.
TEST(MeterModel, PeakRisesWithTheDisplayedValue) {
    MeterModel m(panel::vitesse().meter);
    m.setValue(30);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(m.peak(), m.shown(), 1e-9);
        m.step();
    }
}

// The meter starts at 0 while its scale starts at 0.001. The shown value has nowhere to go, but
// the peak still has to move up to the start of the scale, so the model is not settled yet.
TEST(MeterModel, BattVStartsUnderRangeAndItsPeakJoinsTheScaleOnTheFirstTick) {
    MeterModel m(panel::battV().meter);
    EXPECT_TRUE(m.underRange());
    EXPECT_FALSE(m.overRange());
    EXPECT_EQ(m.shown(), 0.0);
    EXPECT_EQ(m.peak(), 0.0);
    EXPECT_EQ(m.displayText(), "0.000");
    EXPECT_FALSE(m.settled());

    EXPECT_TRUE(m.step());
    EXPECT_EQ(m.peak(), 0.001);
    // Settled and under range hold together: being at rest says nothing about being on the scale.
    EXPECT_TRUE(m.settled());
    EXPECT_TRUE(m.underRange());
}

TEST(MeterModel, OtherMetersStartInRangeAndAtRest) {
    const MeterSettings rows[] = {panel::toursParS().meter, panel::vitesse().meter,
                                  panel::battI().meter};
    for (const auto& s : rows) {
        MeterModel m(s);
        EXPECT_FALSE(m.outOfRange());
        EXPECT_TRUE(m.settled());
    }
}

// The peak sinks far more slowly than the shown value moves, so in the 50 to 20 row it is the peak
// that decides how long settling takes.
TEST(MeterModel, SettlesAfterConvergingAndThenStepsChangeNothing) {
    const struct {
        MeterSettings settings;
        double first, second;
    } rows[] = {
        {panel::vitesse().meter, 10, 30},  // rising only
        {panel::vitesse().meter, 50, 20},  // peak has to sink back to 20
        {panel::battI().meter, 0.99876, 0.3},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.second);
        MeterModel m(r.settings);
        m.setValue(r.first);
        stepsToSettle(m);
        m.setValue(r.second);
        EXPECT_FALSE(m.settled());
        stepsToSettle(m);
        EXPECT_NEAR(m.shown(), r.second, 1e-9);
        EXPECT_NEAR(m.peak(), r.second, 1e-9);
        const double shown = m.shown(), peak = m.peak();
        // A settled model must report no change and keep both numbers bit for bit, hence the exact
        // comparisons.
        EXPECT_FALSE(m.step());
        EXPECT_EQ(m.shown(), shown);
        EXPECT_EQ(m.peak(), peak);
    }
}

// Damping 0 makes setValue land on the value, so no ticks are needed. 7 on a scale to 50 prints as
// 7.00 because the range fixes two decimals; 0.99876 on the floating Batt_I gets three from its
// own size.
TEST(MeterModel, ReadoutTextFollowsTheDisplayedValue) {
    const struct {
        MeterSettings settings;
        double value;
        const char* text;
    } rows[] = {
        {withDamping(60, 0), 29.45, "29.45"},
        {withDamping(50, 0), 7, "7.00"},
        {[] {
             MeterSettings s = panel::battV().meter;
             s.damping = 0;
             return s;
         }(),
         23.8125, "23.81"},
        {[] {
             MeterSettings s = panel::battI().meter;
             s.damping = 0;
             return s;
         }(),
         0.99876, "0.999"},
    };
    for (const auto& r : rows) {
        MeterModel m(r.settings);
        m.setValue(r.value);
        EXPECT_EQ(m.displayText(), r.text);
    }
}

}  // namespace
}  // namespace ondalis
