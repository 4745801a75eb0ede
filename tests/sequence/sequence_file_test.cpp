// A sequence file read and checked whole: what each line makes, when, and the first line that
// is wrong, before anything could be sent.
#include "sequence/sequence_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/commands.h"
#include "timing/beat.h"

namespace ondalis {
namespace {

using namespace std::chrono_literals;
using Kind = SequenceStep::Kind;

// A text that should parse but does not is reported with the parser's own message. The check is an
// EXPECT because gtest's ASSERT macros return without a value, which a function returning a
// Sequence cannot do, so a failure hands back an empty one instead.
Sequence parsed(const std::string& text) {
    std::string error;
    const auto s = parseSequence(text, "t.seq", error);
    EXPECT_TRUE(s) << error;
    return s.value_or(Sequence{});
}

// "KIND@MS" for each step, to compare a whole run at a glance.
std::string outline(const Sequence& s) {
    std::string out;
    for (const SequenceStep& step : s.steps) {
        // The names are picked by the integer value of the kind, so they must stand in the enum's
        // order. A kind added to SequenceStep needs its name here at the same place, or the
        // outlines name the wrong steps.
        static const char* names[] = {"port",    "on",   "off",  "mode",  "voltage",
                                      "advance", "wait", "open", "judge", "step"};
        out += (out.empty() ? "" : " ") + std::string(names[int(step.kind)]) + "@" +
               std::to_string(step.at.count());
    }
    return out;
}

const char* const kStart = "port COM1\nswitch on\nmode voltage\n";

// Time moves on only with the waits and with the window of a range expectation; the other
// instructions take place at the moment reached so far. Blank lines make no step but still count
// in the line numbers.
TEST(SequenceFile, EachInstructionMakesItsStepsAtItsTimeFromTheStart) {
    const Sequence s = parsed(std::string(kStart) +
                              "  voltage 50%   # half the scale\n"
                              "\n"
                              "wait 1.5s\n"
                              "voltage 1023\n"
                              "advance -2.5°\n"
                              "expect battery_current_a in 0.5..1.5 over 200ms\n"
                              "expect step shaft_speed_rev_s rise <= 0.6s settle <= 3s\n"
                              "wait 1min\n"
                              "switch off\n");
    // The range expectation makes two steps, open at 1500 ms and judge 200 ms later. The step
    // expectation makes one, at 1700 ms, and takes no time itself. A wait is listed at the time it
    // begins, so the last one stands at 1700 and the switch goes off at 1700 + 60000 = 61700.
    EXPECT_EQ(outline(s),
              "port@0 on@0 mode@0 voltage@0 wait@0 voltage@1500 advance@1500 open@1500 "
              "judge@1700 step@1700 wait@1700 off@61700");
    EXPECT_EQ(s.length, 61700ms);
    EXPECT_EQ(s.steps[3].line, 4);
    // The text kept for a line has lost its indentation and its trailing remark.
    EXPECT_EQ(s.text(4), "voltage 50%");
    // A voltage is held as a fraction of the scale however it was written: 50% gives 0.5, and 1023
    // counts, the top of the scale, give 1.0. An advance stays in degrees.
    EXPECT_DOUBLE_EQ(s.steps[3].value, 0.5);
    EXPECT_DOUBLE_EQ(s.steps[5].value, 1.0);
    EXPECT_DOUBLE_EQ(s.steps[6].value, -2.5);
    EXPECT_EQ(s.steps[7].key, "battery_current_a");
    EXPECT_DOUBLE_EQ(s.steps[8].high, 1.5);
    // Rise and settle are held in seconds. A criterion the line does not give, here overshoot,
    // stays unset rather than zero.
    EXPECT_EQ(s.steps[9].rise, 0.6);
    EXPECT_FALSE(s.steps[9].overshoot);
    EXPECT_EQ(s.steps[9].settle, 3.0);
    // Only readings named by a step expectation are collected here; battery_current_a, judged on a
    // range alone, is not among them.
    EXPECT_EQ(s.stepKeys, std::vector<std::string>{"shaft_speed_rev_s"});
}

// Every setpoint the file can name reaches the line as itself: the slide's position from
// "voltage N" gives N back through the slide's own arithmetic.
TEST(SequenceFile, AVoltageNamedInCountsIsSentAsThoseCounts) {
    // The fraction is stretched to a slide of 36 and turned back into counts. All 1024 setpoints
    // are tried because a rounding slip could shift a few of them by one count and leave the rest
    // right.
    for (int n = 0; n <= 1023; ++n) {
        const Sequence s = parsed(std::string(kStart) + "voltage " + std::to_string(n) + "\n");
        ASSERT_EQ(voltageSetpointCounts(s.steps.back().value * 36, 36), n);
    }
    const Sequence half = parsed(std::string(kStart) + "voltage 50%\n");
    EXPECT_EQ(voltageSetpointCounts(half.steps.back().value * 36, 36), 512);  // 511.5, to even
}

// The number of beats is rounded down so that the spacing never falls below one beat: 5000 ms hold
// 90 whole beats of 55 ms, which spread out to 55.6 ms each. The start and the end are made even
// when the count does not change, so the flat ramp from 20% to 20% still has two frames.
TEST(SequenceFile, ARampSendsAtMostOneFrameABeatAndEndsOnItsValue) {
    const struct {
        const char* ramp;
        std::size_t frames;
    } cases[] = {
        {"ramp voltage 10% to 60% in 5s", 91},   // 90 beats of 55.6 ms, and the start
        {"ramp voltage 60% to 10% in 55ms", 2},  // one beat: the start and the end
        {"ramp voltage 0% to 1% in 10s", 12},    // 10 counts: a frame per new count only
        {"ramp voltage 20% to 20% in 1s", 2},
    };
    for (const auto& c : cases) {
        const Sequence s = parsed(std::string(kStart) + c.ramp + "\nwait 1s\n");
        std::vector<const SequenceStep*> frames;
        for (const SequenceStep& step : s.steps)
            if (step.line == 4) frames.push_back(&step);
        ASSERT_EQ(frames.size(), c.frames) << c.ramp;
        // Only the first step of a ramp is marked as told; those that follow it are not.
        EXPECT_TRUE(frames.front()->told) << c.ramp;
        for (std::size_t i = 1; i < frames.size(); ++i) {
            EXPECT_FALSE(frames[i]->told) << c.ramp;
            EXPECT_GE(frames[i]->at - frames[i - 1]->at, Millis(kBeatMs)) << c.ramp << " " << i;
        }
        const std::string text = c.ramp;
        // The target is read from the ramp's own text: std::stod stops at the percent sign, so
        // "60% in 5s" gives 60, and then 0.6 as a fraction.
        const double end = std::stod(text.substr(text.find(" to ") + 4)) / 100;
        EXPECT_DOUBLE_EQ(frames.back()->value, end) << c.ramp;
        EXPECT_EQ(frames.back()->at, s.steps.back().at) << c.ramp;  // the wait starts there
    }
}

// The repeat and end lines make no steps of their own. Each outer turn lasts three waits of 100
// ms, so the second begins at 300 ms, where the 10% closing one turn and the 20% opening the next
// share a time and keep their written order.
TEST(SequenceFile, ARepeatIsItsBlockOnceATurnNestedAsWritten) {
    const Sequence s = parsed(std::string(kStart) +
                              "repeat 2\n"
                              "  voltage 20%\n"
                              "  repeat 3\n"
                              "    wait 100ms\n"
                              "  end\n"
                              "  voltage 10%\n"
                              "end\n"
                              "switch off\n");
    EXPECT_EQ(outline(s),
              "port@0 on@0 mode@0 voltage@0 wait@0 wait@100 wait@200 voltage@300 voltage@300 "
              "wait@300 wait@400 wait@500 voltage@600 off@600");
    EXPECT_EQ(s.steps[7].line, 9);
}

// The checks follow the port, switch and mode as the repeats play out, so a line can be wrong on a
// later turn only. The limits are tried just past their edge: 60480 turns of 10 s make exactly a
// week, so turn 60481 is refused; one port step and 2000 x 100 switch steps make 200001, one over
// the maximum. Where repeats are nested, the innermost turn is named first.
TEST(SequenceFile, TheFirstWrongLineIsSaidWithItsNumberAndNothingIsMade) {
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"port COM3\n", "t.seq:1: the port menu has COM1 and COM2: 'COM3'"},
        {"port COM1\nport COM2\n", "t.seq:2: COM1 is open: the menu opens no second port"},
        {"switch on\n",
         "t.seq:1: the switch comes on only with a port open: 'port COM1' before it"},
        {"port COM1\nvoltage 50%\n",
         "t.seq:2: a voltage setpoint goes out in voltage mode only (the slide sends nothing in "
         "another): 'mode voltage' before it"},
        {std::string(kStart) + "mode speed\nramp voltage 0% to 10% in 1s\n",
         "t.seq:5: a ramp goes out in voltage mode only (the slide sends nothing in another): "
         "'mode voltage' before it"},
        {std::string(kStart) + "switch off\nvoltage 10%\n",
         "t.seq:5: a voltage setpoint goes out in voltage mode only (the slide sends nothing in "
         "another): 'mode voltage' before it"},
        {std::string(kStart) + "mode torque\nmode none\n",
         "t.seq:5: no press of a button leaves torque mode for none (its release selects it "
         "again): 'switch off' does"},
        {std::string(kStart) + "voltage 101%\n",
         "t.seq:4: a voltage is 0% to 100%, or a setpoint 0 to 1023: '101%'"},
        {std::string(kStart) + "voltage 511.5\n",
         "t.seq:4: a voltage is 0% to 100%, or a setpoint 0 to 1023: '511.5'"},
        {std::string(kStart) + "ramp voltage 0% to 10% in 50ms\n",
         "t.seq:4: a ramp takes at least one beat of the panel (55ms); 'voltage' steps at once"},
        {"advance 12°\n", "t.seq:1: a phase advance is -10° to 10°: '12°'"},
        {"wait 2h\n",
         "t.seq:1: a duration is a number and ms, s or min, e.g. 500ms, 2s or 1.5min, up to a "
         "day: '2h'"},
        {"wait 1441min\n",
         "t.seq:1: a duration is a number and ms, s or min, e.g. 500ms, 2s or 1.5min, up to a "
         "day: '1441min'"},
        {"expect speed in 1..2 over 1s\n",
         "t.seq:1: unknown reading 'speed'; the known ones are shaft_speed_rev_s, "
         "phase_increment_per_tick_deg, phase_offset_deg, modulation_index_pct, "
         "battery_current_a, electrical_frequency_hz, battery_voltage_v"},
        {"expect battery_current_a in 2..1 over 1s\n",
         "t.seq:1: a range is LOW..HIGH with LOW <= HIGH, e.g. 10..12: '2..1'"},
        {"expect battery_current_a in 1..2 over 0s\n",
         "t.seq:1: a duration is a number and ms, s or min, e.g. 500ms, 2s or 1.5min, more than "
         "0 and up to a day: '0s'"},
        {"port COM1\nexpect step battery_current_a rise <= 1s\n",
         "t.seq:2: no setpoint has changed before it: a step is judged on the last 'voltage', "
         "'ramp', 'advance' or 'mode voltage'"},
        {"advance 1\nexpect step battery_current_a rise < 1s\n",
         "t.seq:2: expected 'rise <= …', not 'rise <'"},
        {"advance 1\nexpect step battery_current_a rise <= 1s rise <= 2s\n",
         "t.seq:2: 'rise' given twice"},
        {"advance 1\nexpect step battery_current_a fall <= 1s\n",
         "t.seq:2: a step is judged on rise, overshoot and settle: 'fall'"},
        {"advance 1\nexpect step battery_current_a overshoot <= 20\n",
         "t.seq:2: an overshoot is a percentage, e.g. 20%: '20'"},
        {"jump 3\n",
         "t.seq:1: unknown instruction 'jump'; a line is one of port, switch, mode, voltage, "
         "ramp, advance, wait, expect, repeat, end"},
        {"repeat 2\nwait 1s\n", "t.seq:1: 'repeat' with no 'end'"},
        {"wait 1s\nend\n", "t.seq:2: 'end' with no 'repeat' before it"},
        {"repeat 0\nend\n", "t.seq:1: expected 'repeat N', N from 1 to 100000"},
        {"repeat 100000\nwait 10s\nend\n",
         "t.seq:2: (turn 60481 of the repeat on line 1) the sequence runs for more than a week"},
        {"port COM1\nrepeat 100000\nrepeat 100\nswitch on\nend\nend\n",
         "t.seq:4: (turn 100 of the repeat on line 3, turn 2000 of the repeat on line 2) the "
         "sequence makes more than 200000 steps once its repeats are counted"},
        // Right the first time round, not the second: the block ends in another mode.
        {std::string(kStart) + "repeat 2\nmode none\nmode speed\nend\n",
         "t.seq:5: (turn 2 of the repeat on line 4) no press of a button leaves speed mode for "
         "none (its release selects it again): 'switch off' does"},
    };
    // Each message is compared whole, file name and line number included, so rewording one in the
    // parser means changing it here too. The error string is new for each case, so no message can
    // carry over from the one before.
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parseSequence(c.text, "t.seq", error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(SequenceFile, DurationsAreMsSOrMinUpToADay) {
    EXPECT_EQ(parseSequenceDuration("500ms"), 500ms);
    EXPECT_EQ(parseSequenceDuration("1.5s"), 1500ms);
    EXPECT_EQ(parseSequenceDuration("2min"), 120000ms);
    // Zero is a valid duration here; it is the "over" of an expectation that refuses it, as the
    // case of '0s' above shows.
    EXPECT_EQ(parseSequenceDuration("0s"), 0ms);
    // The day itself is still allowed: 1440 x 60000 = 86400000 ms. One minute more is refused
    // below.
    EXPECT_EQ(parseSequenceDuration("1440min"), Millis(86400000));
    // These lack a number or a unit, are negative, have a space before the unit or use an unknown
    // one, or go past the day. 1e400 is too large for a double, and "nans" is the not-a-number
    // text "nan" followed by the unit s, which a plain range comparison could let through.
    for (const char* bad : {"", "s", "5", "-1s", "1e400s", "nans", "1.5 s", "2h", "1441min"})
        EXPECT_FALSE(parseSequenceDuration(bad)) << bad;
}

}  // namespace
}  // namespace ondalis
