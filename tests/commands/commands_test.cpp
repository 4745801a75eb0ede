/*
 * Checks the way from a control's value to bytes on the port: rounding to counts, packing counts
 * into a frame, writing the frame. The first three tests compare pure calculations with expected
 * values. The last two read back what a scripted port accepted.
 */
#include <gtest/gtest.h>

#include "commands/command_frames.h"
#include "commands/command_panel.h"
#include "commands/commands.h"
#include "support/scripted_port.h"

namespace ondalis {
namespace {

TEST(Commands, RoundingTakesExactHalvesToEven) {
    // 510.5 gives 510 and -2.5 gives -2, where rounding halves away from zero would give 511 and
    // -3.
    const struct {
        long double x;
        std::int64_t rounded;
    } rows[] = {{511.5L, 512}, {510.5L, 510}, {-2.5L, -2},          {-3.5L, -4},       {0.5L, 0},
                {1.5L, 2},     {2.4999L, 2},  {-10923.33L, -10923}, {10922.67L, 10923}};
    for (const auto& r : rows) EXPECT_EQ(roundHalfEven(r.x), r.rounded) << static_cast<double>(r.x);
}

TEST(Commands, VoltageSlideGivesTheSetpointFrame) {
    for (const auto& r : test::kVoltageSetpoints)
        EXPECT_EQ(voltageSetpointFrame(voltageSetpointCounts(r.value, 36)), r.frame) << r.value;
}

TEST(Commands, PhaseAdvanceGivesSignedCounts) {
    for (const auto& r : test::kPhaseAdvances)
        EXPECT_EQ(phaseAdvanceFrame(phaseAdvanceCounts(r.value)), r.frame) << r.value;
}

TEST(Commands, ModeSelectGoesOutByteByByteAndVanishesOnAClosedPort) {
    test::ScriptedPort port;
    CommandPanel panel(port);
    panel.selectMode(Mode::Torque);
    EXPECT_TRUE(port.written.empty());
    port.OpenPort();
    // One frame in total is expected, so the selection made while closed was dropped, not queued
    // until the port opened.
    panel.selectMode(Mode::Torque);
    EXPECT_EQ(port.written, (std::vector<std::uint8_t>{0xAA, 0x43, 0x43, 0x20, 0xAA}));
}

TEST(Commands, AFrameStopsAtItsFirstRefusedByteSoNoGapReachesTheLine) {
    for (int taken = 0; taken <= 5; ++taken) {
        test::ScriptedPort port;
        port.OpenPort();
        port.writeBudget = taken;
        EXPECT_EQ(writeFrame(port, voltageSetpointFrame(1023)), std::size_t(taken));
        port.writeBudget = -1;  // the line moves again: whatever comes next goes out whole
        writeFrame(port, voltageSetpointFrame(0));
        const Frame first = voltageSetpointFrame(1023);
        // With taken = 2 the port holds two bytes of the first frame, then all five of the next:
        // the refused remainder is never resent.
        std::vector<std::uint8_t> expected(first.begin(), first.begin() + taken);
        const Frame next = voltageSetpointFrame(0);
        expected.insert(expected.end(), next.begin(), next.end());
        EXPECT_EQ(port.written, expected) << taken << " bytes taken";
    }
}

}  // namespace
}  // namespace ondalis
