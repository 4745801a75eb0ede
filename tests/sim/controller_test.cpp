/*
 * Follows bytes from the wire to the motor's drive: FrameFinder cuts frames out of a byte stream,
 * applyFrame turns a frame into a change of Commands or refuses it, and driveModulation derives
 * the bridge output from the result. The finder keeps state between pushes, so one finder has to
 * see a stream's bytes in order. Monitor text from describeFrame is checked separately, on single
 * frames.
 */
#include <gtest/gtest.h>

#include <vector>

#include "sim/controller.h"

namespace ondalis::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::initializer_list<Frame> frames) {
    Bytes out;
    for (const auto& f : frames) out.insert(out.end(), f.begin(), f.end());
    return out;
}

// Pushes bytes through a finder and acts on every frame found, as the simulator's loop does.
void feed(FrameFinder& finder, Commands& commands, const Bytes& bytes) {
    // The result of applyFrame is dropped: a refused frame leaves the commands as they were, so
    // the stream tests see it only as a missing change. The finder belongs to the caller, which
    // lets a frame begin in one call and end in the next.
    for (std::uint8_t b : bytes)
        if (const auto found = finder.push(b)) applyFrame(commands, found->frame);
}

// Starts from a new finder and default commands: no mode, setpoint 0, advance 0, communication
// off.
Commands feed(const Bytes& bytes) {
    FrameFinder finder;
    Commands commands;
    feed(finder, commands, bytes);
    return commands;
}

TEST(SimController, EachOutboundFrameChangesOnlyItsOwnSetting) {
    // Each field differs from its default, so a frame that wrongly resets or overwrites a
    // neighbouring setting shows up in the comparison.
    const Commands running{Mode::Voltage, 700, 100, true};
    struct Row {
        const char* what;
        Commands before;
        Frame frame;
        bool accepted;
        Commands after;
    };
    // For a refused frame, the expected state equals the one before it. A mode frame needs both a
    // known letter and the low byte 0x20, so 'T' with 0x21 is refused; a switch frame needs two
    // equal bytes, so 0x01 0x00 is refused too.
    const Row rows[] = {
        {"mode voltage", {}, modeSelectFrame(Mode::Voltage), true, {Mode::Voltage, 0, 0, false}},
        {"mode speed", running, modeSelectFrame(Mode::Speed), true, {Mode::Speed, 700, 100, true}},
        {"mode torque",
         running,
         modeSelectFrame(Mode::Torque),
         true,
         {Mode::Torque, 700, 100, true}},
        {"mode none", running, modeSelectFrame(Mode::None), true, {Mode::None, 700, 100, true}},
        {"mode with a wrong low byte", {}, makeFrame('C', 'T', 0x21), false, {}},
        {"unknown mode letter", running, makeFrame('C', 'X', 0x20), false, running},
        // A payload byte equal to the sync byte is an ordinary value.
        {"setpoint 170", {}, voltageSetpointFrame(170), true, {Mode::None, 170, 0, false}},
        {"setpoint 1023",
         running,
         voltageSetpointFrame(1023),
         true,
         {Mode::Voltage, 1023, 100, true}},
        {"advance -10 deg",
         running,
         phaseAdvanceFrame(-21845),
         true,
         {Mode::Voltage, 700, -21845, true}},
        {"advance +10 deg", {}, phaseAdvanceFrame(21845), true, {Mode::None, 0, 21845, false}},
        {"comm on", {}, commSwitchFrame(true), true, {Mode::None, 0, 0, true}},
        // Switching off returns to no mode and a zero setpoint; the advance stays, as on the panel.
        {"comm off", running, commSwitchFrame(false), true, {Mode::None, 0, 100, false}},
        {"comm with mixed bytes", running, makeFrame('P', 0x01, 0x00), false, running},
        {"inbound-only letter A", running, makeFrame('A', 0x00, 0x00), false, running},
        {"inbound-only letter V", running, makeFrame('V', 0x01, 0xE0), false, running},
        {"unknown letter", running, makeFrame('Z', 0x01, 0x01), false, running},
        {"sync byte as letter", running, makeFrame(0xAA, 0x00, 0x00), false, running},
    };
    for (const auto& r : rows) {
        Commands c = r.before;
        EXPECT_EQ(applyFrame(c, r.frame), r.accepted) << r.what;
        EXPECT_EQ(c, r.after) << r.what;
    }
}

TEST(SimController, FramesSplitAcrossReadsAreStillFound) {
    const Bytes all =
        bytesOf({commSwitchFrame(true), modeSelectFrame(Mode::Voltage), voltageSetpointFrame(512)});
    const Commands expected{Mode::Voltage, 512, 0, true};
    // Tries each cut that leaves both parts non-empty, with a new finder per cut but the same one
    // for both parts. The finder has to remember an unfinished frame; one that started afresh on
    // the second part would lose the frame that was cut.
    for (std::size_t cut = 1; cut < all.size(); ++cut) {
        FrameFinder finder;
        Commands c;
        feed(finder, c, Bytes(all.begin(), all.begin() + cut));
        feed(finder, c, Bytes(all.begin() + cut, all.end()));
        EXPECT_EQ(c, expected) << "cut after byte " << cut;
    }
}

TEST(SimController, ALostByteCostsOnlyTheFrameItBelongsTo) {
    Bytes bytes =
        bytesOf({commSwitchFrame(true), modeSelectFrame(Mode::Voltage), voltageSetpointFrame(512)});
    bytes.erase(bytes.begin() + 8);  // the mode frame's 0x20
    // Without its 0x20 the mode frame never completes, so the mode stays None. The finder has to
    // pick up again at the very next frame, or the setpoint 512 would be lost as well.
    EXPECT_EQ(feed(bytes), (Commands{Mode::None, 512, 0, true}));
}

TEST(SimController, SyncValuedPayloadsBackToBackAreBothApplied) {
    // 170 ends in 0xAA and -10° starts with 0xAA: the window sees a frame with letter 0xAA
    // in between, which must change nothing.
    const Bytes bytes = bytesOf({voltageSetpointFrame(170), phaseAdvanceFrame(-21845)});
    // The false frame is refused by applyFrame for its letter, but the finder must not use up its
    // bytes either: some belong to the advance frame, which still has to be found.
    EXPECT_EQ(feed(bytes), (Commands{Mode::None, 170, -21845, false}));
}

TEST(SimController, StrayBytesBeforeAFrameAreCounted) {
    FrameFinder finder;
    for (std::uint8_t b : {0x11, 0xAA, 0x22}) EXPECT_FALSE(finder.push(b));
    std::optional<FrameFinder::Found> found;
    // Each push overwrites found, so the check below passes only if the frame is reported on its
    // last byte. The lone 0xAA among the stray bytes counts as skipped like the other two.
    for (std::uint8_t b : commSwitchFrame(true)) found = finder.push(b);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->frame, commSwitchFrame(true));
    EXPECT_EQ(found->skipped, 3u);
}

TEST(SimController, DriveFollowsModeSetpointAndSwitch) {
    struct Row {
        Commands commands;
        double present;
        double expected;
    };
    // The present output matters only in speed and torque mode, which return it unchanged whatever
    // the setpoint. Voltage mode divides by 1023, so 512 gives about 0.5005, and caps the result
    // at 1. No mode, or the switch off, gives 0.
    const Row rows[] = {
        {{Mode::Voltage, 1023, 0, false}, 0.5, 0.0},  // communication off: bridge off
        {{Mode::Voltage, 1023, 0, true}, 0.0, 1.0},
        {{Mode::Voltage, 512, 0, true}, 0.9, 512.0 / 1023},
        {{Mode::Voltage, 0, 0, true}, 0.9, 0.0},
        {{Mode::Voltage, 5000, 0, true}, 0.0, 1.0},  // beyond the slide's top: full, no more
        {{Mode::Speed, 0, 0, true}, 0.4, 0.4},       // no setpoint frame: holds the output
        {{Mode::Torque, 1023, 0, true}, 0.4, 0.4},
        {{Mode::None, 1023, 0, true}, 0.4, 0.0},
    };
    for (const auto& r : rows)
        EXPECT_DOUBLE_EQ(driveModulation(r.commands, r.present), r.expected)
            << "mode " << static_cast<char>(r.commands.mode) << " setpoint " << r.commands.setpoint;
}

TEST(SimController, MonitorLinesNameTheMessageAndItsValue) {
    struct Row {
        Frame frame;
        const char* text;
    };
    // The percentage is of 1023: 512 is 50.05 %, printed as 50.0. A frame that applyFrame would
    // refuse is shown with its raw bytes in hex and marked as ignored, so 'T' appears as 0x54.
    const Row rows[] = {
        {modeSelectFrame(Mode::Voltage), "ModeSelect voltage"},
        {modeSelectFrame(Mode::None), "ModeSelect none"},
        {makeFrame('C', 'T', 0x00), "ModeSelect broken payload 0x54 0x00, ignored"},
        {voltageSetpointFrame(512), "VoltageSetpoint 512 (50.0 %)"},
        {phaseAdvanceFrame(-21845), "PhaseAdvance -21845 (-10.00 deg)"},
        {commSwitchFrame(true), "CommSwitch on"},
        {commSwitchFrame(false), "CommSwitch off"},
        {makeFrame('A', 0x00, 0x00), "unknown letter 0x41, payload 0x00 0x00, ignored"},
    };
    for (const auto& r : rows) EXPECT_EQ(describeFrame(r.frame), r.text);
}

}  // namespace
}  // namespace ondalis::sim
