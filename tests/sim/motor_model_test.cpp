/*
 * Runs the simulated motor under controller commands and checks its speed, current and battery
 * voltage over time. Commands become a modulation through driveModulation, and the model then
 * advances in steps of 0.01 s. A motor keeps its state between drive calls, so a test builds up
 * phases such as spin-up, then coasting. Apart from values that must be exact, results are held to
 * bounds.
 */
#include <gtest/gtest.h>

#include "sim/controller.h"
#include "sim/motor_model.h"

namespace ondalis::sim {
namespace {

// Applies the commands the way the simulator does, then lets simulated time pass.
void drive(MotorModel& motor, const Commands& commands, double seconds) {
    // The motor's own modulation is passed back in, which is what lets speed and torque mode hold
    // it. Setting it once is enough, since the commands stay the same throughout the call.
    motor.setModulation(driveModulation(commands, motor.modulation()));
    for (double t = 0; t < seconds; t += 0.01) motor.step(0.01);
}

const Commands kFullVoltage{Mode::Voltage, 1023, 0, true};

TEST(SimMotor, SteadySpeedFollowsTheVoltageSetpoint) {
    struct Row {
        std::uint16_t setpoint;
        double minRevPerSecond, maxRevPerSecond;
    };
    // Equal bounds of 0 demand that a motor at setpoint 0 does not move at all.
    const Row rows[] = {{1023, 45, 55}, {512, 20, 27}, {0, 0, 0}};
    for (const auto& r : rows) {
        MotorModel motor;
        drive(motor, {Mode::Voltage, r.setpoint, 0, true}, 3.0);
        EXPECT_GE(motor.shaftRevPerSecond(), r.minRevPerSecond) << r.setpoint;
        EXPECT_LE(motor.shaftRevPerSecond(), r.maxRevPerSecond) << r.setpoint;
    }
}

TEST(SimMotor, InertiaMakesTheSpinUpTakeTime) {
    MotorModel motor;
    drive(motor, kFullVoltage, 0.05);
    EXPECT_GT(motor.shaftRevPerSecond(), 0.5);
    // 25 rev/s is about half the full-voltage speed, so 0.05 s must not be enough to get there.
    EXPECT_LT(motor.shaftRevPerSecond(), 25.0);
}

TEST(SimMotor, CommunicationOffLetsTheMotorCoastToRest) {
    MotorModel motor;
    drive(motor, kFullVoltage, 3.0);
    const double running = motor.shaftRevPerSecond();
    Commands off = kFullVoltage;
    // Switching off also clears the mode and setpoint, so the modulation becomes 0.
    applyFrame(off, commSwitchFrame(false));
    drive(motor, off, 1.0);
    EXPECT_EQ(motor.modulation(), 0.0);
    EXPECT_EQ(motor.batteryCurrent(), 0.0);
    // Coasting, not braking: still most of the speed after a second.
    EXPECT_LT(motor.shaftRevPerSecond(), running);
    EXPECT_GT(motor.shaftRevPerSecond(), running / 2);
    drive(motor, off, 30.0);
    // Exact zero: friction has to bring the model to a full stop, not merely close to one.
    EXPECT_EQ(motor.shaftRevPerSecond(), 0.0);
}

TEST(SimMotor, BatteryVoltageSagsUnderCurrent) {
    MotorModel motor;
    EXPECT_DOUBLE_EQ(motor.batteryVoltage(), 24.0);
    drive(motor, kFullVoltage, 0.02);
    const double startCurrent = motor.batteryCurrent();
    EXPECT_GT(startCurrent, 5.0);
    EXPECT_NEAR(motor.batteryVoltage(), 24.0 - 0.25 * startCurrent, 1e-9);
    // With 0.25 V lost per ampere, falling below 22.5 V takes more than 6 A. At the 1.5 A limit
    // below, the voltage would still be 23.625 V.
    EXPECT_LT(motor.batteryVoltage(), 22.5);
    drive(motor, kFullVoltage, 3.0);
    // Running free, the motor draws only what friction takes.
    EXPECT_LT(motor.batteryCurrent(), 1.5);
    EXPECT_GT(motor.batteryVoltage(), 23.5);
}

TEST(SimMotor, SpeedAndTorqueModesHoldTheOutputTheyTookOver) {
    for (Mode mode : {Mode::Speed, Mode::Torque}) {
        MotorModel motor;
        Commands c{Mode::Voltage, 512, 0, true};
        drive(motor, c, 3.0);
        const double speed = motor.shaftRevPerSecond();
        // Changes the mode alone; setpoint and switch stay, so the next drive call returns the
        // present 512/1023.
        applyFrame(c, modeSelectFrame(mode));
        drive(motor, c, 3.0);
        EXPECT_DOUBLE_EQ(motor.modulation(), 512.0 / 1023) << static_cast<char>(mode);
        EXPECT_NEAR(motor.shaftRevPerSecond(), speed, 0.01 * speed) << static_cast<char>(mode);
        // Leaving for no mode stops driving.
        applyFrame(c, modeSelectFrame(Mode::None));
        drive(motor, c, 1.0);
        EXPECT_EQ(motor.modulation(), 0.0) << static_cast<char>(mode);
        EXPECT_LT(motor.shaftRevPerSecond(), speed) << static_cast<char>(mode);
    }
}

TEST(SimMotor, LoweringTheSetpointSlowsTheMotorWithoutReverseCurrent) {
    MotorModel motor;
    drive(motor, kFullVoltage, 3.0);
    drive(motor, {Mode::Voltage, 256, 0, true}, 0.5);
    EXPECT_EQ(motor.batteryCurrent(), 0.0);  // back-EMF above the applied voltage
    drive(motor, {Mode::Voltage, 256, 0, true}, 20.0);
    // 256/1023 is about a quarter of full voltage, hence a quarter of roughly 50 rev/s. By now the
    // motor has slowed enough to draw current again.
    EXPECT_NEAR(motor.shaftRevPerSecond(), 12.5, 2.0);
    EXPECT_GT(motor.batteryCurrent(), 0.0);
}

}  // namespace
}  // namespace ondalis::sim
