#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>

#include "sim/motor_model.h"
#include "sim/response.h"

namespace ondalis::sim {
namespace {

// The textbook's unit step responses, written out here on their own rather than through the
// transition matrix the simulator uses.
double textbookStep(double tau, double zeta, double t) {
    if (t <= 0) return 0;
    const double wn = 1 / tau;
    if (zeta < 1) {
        const double root = std::sqrt(1 - zeta * zeta), wd = wn * root;
        return 1 - std::exp(-zeta * wn * t) * (std::cos(wd * t) + zeta / root * std::sin(wd * t));
    }
    if (zeta == 1) return 1 - std::exp(-wn * t) * (1 + wn * t);
    // Two real poles, the slow one p1 and the fast one p2.
    const double p1 = -wn * (zeta - std::sqrt(zeta * zeta - 1));
    const double p2 = -wn * (zeta + std::sqrt(zeta * zeta - 1));
    return 1 + (p2 * std::exp(p1 * t) - p1 * std::exp(p2 * t)) / (p1 - p2);
}

std::string name(double tau, double zeta) {
    return "tau " + std::to_string(tau) + " zeta " + std::to_string(zeta);
}

struct Shape {
    double tau, zeta;
};
// Undamped, underdamped (lightly to barely), critical, barely and strongly overdamped.
constexpr Shape kShapes[] = {{0.3, 0.0}, {0.3, 0.2},   {0.3, 0.5}, {0.05, 0.7}, {1.0, 0.999},
                             {0.3, 1.0}, {0.3, 1.001}, {0.2, 1.5}, {2.0, 3.0}};
constexpr double kTolerance = 0.005;  // of the step

// The simulator steps the motor by however long its loop waited: irregular steps, from a tenth
// of a millisecond to a long stall.
std::mt19937 irregular(7);
double nextStep() {
    return std::uniform_real_distribution<double>(0.0001, 0.06)(irregular);
}

TEST(SimResponse, AStepFollowsTheTextbookFormulaWhateverTheStepLengths) {
    for (const Shape& s : kShapes) {
        const Response r{s.tau, s.zeta, 50.0};
        SecondOrderSpeed speed(r);
        const double m = 0.4, step = 20.0;  // rev/s
        double worst = 0;
        for (double t = 0; t < 12 * s.tau * std::max(1.0, s.zeta);) {
            const double dt = nextStep();
            speed.step(dt, m);
            t += dt;
            worst = std::max(
                worst, std::abs(speed.revPerSecond() - step * textbookStep(s.tau, s.zeta, t)));
            EXPECT_NEAR(unitStep(r, t), textbookStep(s.tau, s.zeta, t), 1e-9)
                << name(s.tau, s.zeta);
        }
        EXPECT_LT(worst, kTolerance * step) << name(s.tau, s.zeta);
    }
}

// A step from one speed to another is the same curve, scaled and moved: down as well as up.
TEST(SimResponse, AStepBetweenTwoSpeedsIsTheUnitStepScaled) {
    for (const Shape& s : kShapes) {
        if (s.zeta == 0) continue;  // never settles before the second step
        SecondOrderSpeed speed({s.tau, s.zeta, 50.0});
        // Settled at 40 rev/s to far below the tolerance.
        for (double t = 0; t < 60 * s.tau * std::max(1.0 / s.zeta, s.zeta); t += 0.05)
            speed.step(0.05, 0.8);
        ASSERT_NEAR(speed.revPerSecond(), 40.0, 1e-6) << name(s.tau, s.zeta);
        double worst = 0;
        for (double t = 0; t < 12 * s.tau * std::max(1.0, s.zeta);) {
            const double dt = nextStep();
            speed.step(dt, 0.3);  // down to 15 rev/s: the undershoot stays above zero
            t += dt;
            worst = std::max(worst, std::abs(speed.revPerSecond() -
                                             (40.0 - 25.0 * textbookStep(s.tau, s.zeta, t))));
        }
        EXPECT_LT(worst, kTolerance * 25.0) << name(s.tau, s.zeta);
    }
}

// Where the formula would take the speed below zero it stops there, its rate too: a step up
// afterwards starts from rest, as if it were the first.
TEST(SimResponse, TheSpeedStopsAtZeroAndAStepFromThereStartsFromRest) {
    const double tau = 0.3, zeta = 0.2;
    SecondOrderSpeed speed({tau, zeta, 50.0});
    for (int i = 0; i < 1200; ++i) speed.step(0.05, 1.0);
    ASSERT_NEAR(speed.revPerSecond(), 50.0, 1e-6);
    // Switched off, the formula would swing to half the step below zero.
    bool reachedZero = false;
    for (double t = 0; t < 3.0; t += 0.004) {
        speed.step(0.004, 0.0);
        EXPECT_GE(speed.revPerSecond(), 0.0) << t;
        if (speed.revPerSecond() == 0.0) reachedZero = true;
        if (reachedZero) {
            EXPECT_EQ(speed.revPerSecond(), 0.0) << "left zero again at " << t;
            EXPECT_EQ(speed.rate(), 0.0) << t;
        }
    }
    ASSERT_TRUE(reachedZero);
    double worst = 0;
    for (double t = 0; t < 5.0;) {
        const double dt = nextStep();
        speed.step(dt, 0.5);
        t += dt;
        worst = std::max(worst, std::abs(speed.revPerSecond() - 25.0 * textbookStep(tau, zeta, t)));
    }
    EXPECT_LT(worst, kTolerance * 25.0);
}

// The figures, found here by sampling the textbook curve finely: the first crossings of 10 % and
// 90 %, the highest point, the last moment outside the 2 % band. Around the damping where the
// overshoot is just 2 % the settling time jumps: both sides of it are here.
TEST(SimResponse, AnalyticFiguresMatchTheCurveSampledFinely) {
    constexpr Shape shapes[] = {{0.3, 0.1}, {1.0, 0.3},  {1.0, 0.5},  {0.3, 0.69},
                                {1.0, 0.7}, {2.0, 0.77}, {1.0, 0.79}, {1.0, 0.9},
                                {1.0, 1.0}, {0.5, 1.2},  {1.0, 2.0}};
    for (const Shape& s : shapes) {
        const StepFigures f = analyticFigures({s.tau, s.zeta, 50.0});
        const double dt = 1e-4 * s.tau;
        double t10 = -1, t90 = -1, highest = 0, lastOutside = 0;
        for (double t = dt; t < 80 * s.tau * std::max(1.0, s.zeta); t += dt) {
            const double y = textbookStep(s.tau, s.zeta, t);
            if (t10 < 0 && y >= 0.1) t10 = t;
            if (t90 < 0 && y >= 0.9) t90 = t;
            highest = std::max(highest, y);
            if (std::abs(y - 1) > 0.02) lastOutside = t;
        }
        const std::string n = name(s.tau, s.zeta);
        EXPECT_NEAR(f.rise, t90 - t10, 2 * dt) << n;
        EXPECT_NEAR(f.overshoot, std::max(0.0, highest - 1), 1e-6) << n;
        ASSERT_TRUE(f.settling) << n;
        EXPECT_NEAR(*f.settling, lastOutside, 2 * dt) << n;
        EXPECT_EQ(f.peak.has_value(), s.zeta < 1) << n;
    }
}

// Figures the books give, in units of tau.
TEST(SimResponse, AnalyticFiguresAgreeWithTheBooks) {
    const StepFigures half = analyticFigures({1.0, 0.5, 50.0});
    EXPECT_NEAR(half.overshoot, std::exp(-std::numbers::pi * 0.5 / std::sqrt(0.75)), 1e-12);
    EXPECT_NEAR(half.overshoot, 0.1630, 1e-4);
    EXPECT_NEAR(*half.peak, std::numbers::pi / std::sqrt(0.75), 1e-12);
    const StepFigures critical = analyticFigures({2.0, 1.0, 50.0});
    EXPECT_NEAR(critical.rise, 2 * 3.3579, 2e-3);
    EXPECT_NEAR(*critical.settling, 2 * 5.8339, 2e-3);
    EXPECT_EQ(critical.overshoot, 0.0);
    // Undamped: 1 − cos, rising from 10 % to 90 % between acos(0.9) and acos(0.1).
    const StepFigures undamped = analyticFigures({1.0, 0.0, 50.0});
    EXPECT_NEAR(undamped.rise, std::acos(0.1) - std::acos(0.9), 1e-9);
    EXPECT_NEAR(undamped.overshoot, 1.0, 1e-12);
    EXPECT_FALSE(undamped.settling);
}

// The motor under a response: its speed is the system's, its battery current the windings'
// at that speed, never negative, and the battery sags by it.
TEST(SimResponse, TheMotorDrawsTheWindingsCurrentAtTheResponsesSpeed) {
    const Response r{0.3, 0.5, 50.0};
    MotorModel motor({}, r);
    SecondOrderSpeed alone(r);
    motor.setModulation(1.0);
    motor.step(0.001);
    alone.step(0.001, 1.0);
    // At the start, nearly the stall current: 24 V over 1.5 + 0.25 ohm.
    EXPECT_NEAR(motor.batteryCurrent(), 24.0 / 1.75, 0.1);
    bool sawZeroCurrent = false;
    for (double t = 0.001; t < 4.0; t += 0.01) {
        motor.step(0.01);
        alone.step(0.01, 1.0);
        EXPECT_NEAR(motor.shaftRevPerSecond(), alone.revPerSecond(), 1e-9) << t;
        EXPECT_GE(motor.batteryCurrent(), 0.0) << t;
        EXPECT_NEAR(motor.batteryVoltage(), 24.0 - 0.25 * motor.batteryCurrent(), 1e-9) << t;
        // Past the 51.6 rev/s where the back-EMF equals the bus, the bridge gives nothing.
        if (motor.shaftRevPerSecond() > 52.0) {
            EXPECT_EQ(motor.batteryCurrent(), 0.0) << t;
            sawZeroCurrent = true;
        }
    }
    EXPECT_TRUE(sawZeroCurrent) << "the 16 % overshoot passes the no-load speed";
    // Settled at 50 rev/s, it draws what little the windings take there.
    EXPECT_NEAR(motor.shaftRevPerSecond(), 50.0, 0.05);
    EXPECT_GT(motor.batteryCurrent(), 0.2);
    EXPECT_LT(motor.batteryCurrent(), 0.7);
    // Switched off, the response takes the speed back to zero.
    motor.setModulation(0.0);
    for (int i = 0; i < 500; ++i) motor.step(0.01);
    EXPECT_EQ(motor.batteryCurrent(), 0.0);
    EXPECT_NEAR(motor.shaftRevPerSecond(), 0.0, 1e-6);
}

}  // namespace
}  // namespace ondalis::sim
