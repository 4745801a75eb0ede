#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_frames.h"
#include "commands/command_panel.h"
#include "support/scripted_port.h"

namespace ondalis {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace test;  // the frames by name

const Frame kHalfway = voltageSetpointFrame(512);  // 18 of 36 volts
const Frame kLeftEnd = phaseAdvanceFrame(-21845);  // -10 degrees

// Gestures as the window's handlers hand them over: T/V/C a mode chosen, t/v/c that button's
// second press, + the switch pressed with a port open, ! pressed with none, - the switch
// pressed while on, s the voltage slide at 18 of 36, a the phase-advance slider let go at -10,
// x the port closed.
void run(CommandPanel& panel, const char* gestures) {
    for (const char* g = gestures; *g; ++g) {
        const auto mode = static_cast<Mode>(std::toupper(*g));  // the mode letters are T, V, C
        switch (*g) {
            case 'T':
            case 'V':
            case 'C':
                panel.selectMode(mode);
                break;
            case 't':
            case 'v':
            case 'c':
                panel.modeUp(mode);
                break;
            case '+':
            case '!':
                panel.switchOn(*g == '+');
                break;
            case '-':
                panel.switchOff();
                break;
            case 's':
                panel.setVoltage(18, 36);
                break;
            case 'a':
                panel.setPhaseAdvance(-10);
                break;
            case 'x':
                panel.portClosed();
                break;
            default:
                FAIL() << "no gesture " << *g;
        }
    }
}

struct Row {
    const char* gestures;
    Bytes sent;
    std::uint8_t controlMode;
    std::optional<Mode> lit;  // the one mode LED lit
    const char* raised;       // the mode buttons standing raised, by letter
    bool switchOn;
    Slides slides;  // what the last gesture did to the slides
};

TEST(CommandPanel, EachGestureSendsItsFramesAndSaysWhatTheControlsShow) {
    const auto none = std::nullopt;
    const auto kept = Slides::AsTheyWere;
    const Row rows[] = {
        {"", {}, 0, none, "TVC", false, kept},
        // Mode buttons: each clears the other two; only voltage mode sends a setpoint.
        {"T", frames({kModeT, kZeroSetpoint}), 'T', Mode::Voltage, "VC", false,
         Slides::VoltageAtZero},
        {"Tt", frames({kModeT, kZeroSetpoint, kModeP}), 'P', none, "VC", false, kept},
        {"V", frames({kModeV}), 'V', Mode::Speed, "TC", false, kept},
        {"VvV", frames({kModeV, kModeP, kModeV}), 'V', Mode::Speed, "TC", false, kept},
        {"C", frames({kModeC}), 'C', Mode::Torque, "TV", false, kept},
        {"TC", frames({kModeT, kZeroSetpoint, kModeC}), 'C', Mode::Torque, "TV", false, kept},
        {"CT", frames({kModeC, kModeT, kZeroSetpoint}), 'T', Mode::Voltage, "VC", false,
         Slides::VoltageAtZero},
        {"Vv", frames({kModeV, kModeP}), 'P', none, "TC", false, kept},
        // The voltage slide speaks in voltage mode only; the phase advance always.
        {"s", {}, 0, none, "TVC", false, kept},
        {"Ts", frames({kModeT, kZeroSetpoint, kHalfway}), 'T', Mode::Voltage, "VC", false, kept},
        {"Vs", frames({kModeV}), 'V', Mode::Speed, "TC", false, kept},
        {"Tts", frames({kModeT, kZeroSetpoint, kModeP}), 'P', none, "VC", false, kept},
        {"a", frames({kLeftEnd}), 0, none, "TVC", false, kept},
        {"Ca", frames({kModeC, kLeftEnd}), 'C', Mode::Torque, "TV", false, kept},
        // The switch: on only with a port; off resets the command side with one frame.
        {"!", {}, 0, none, "TVC", false, kept},
        {"+", frames({kCommOn}), 0, none, "TVC", true, kept},
        {"+T-", frames({kCommOn, kModeT, kZeroSetpoint, kCommOff}), 'P', none, "TVC", false,
         Slides::AllAtZero},
        {"+V-s", frames({kCommOn, kModeV, kCommOff}), 'P', none, "TVC", false, kept},
        {"+-Va", frames({kCommOn, kCommOff, kModeV, kLeftEnd}), 'V', Mode::Speed, "TC", false,
         kept},
        {"+-+", frames({kCommOn, kCommOff, kCommOn}), 'P', none, "TVC", true, kept},
        // Closing the port drops the switch without a frame and keeps the rest.
        {"+Vx", frames({kCommOn, kModeV}), 'V', Mode::Speed, "TC", false, kept},
        {"Ts+x", frames({kModeT, kZeroSetpoint, kHalfway, kCommOn}), 'T', Mode::Voltage, "VC",
         false, kept},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.gestures);
        ScriptedPort port;
        port.OpenPort();
        CommandPanel panel(port);
        run(panel, r.gestures);
        EXPECT_EQ(port.written, r.sent);
        EXPECT_EQ(panel.ControlMode(), r.controlMode);
        for (Mode m : {Mode::Voltage, Mode::Speed, Mode::Torque}) {
            const char letter = static_cast<char>(m);
            SCOPED_TRACE(letter);
            EXPECT_EQ(panel.ledOn(m), r.lit == m);
            EXPECT_EQ(panel.raised(m), std::string(r.raised).find(letter) != std::string::npos);
        }
        EXPECT_FALSE(panel.ledOn(Mode::None));
        EXPECT_EQ(panel.switchIsOn(), r.switchOn);
        EXPECT_EQ(panel.slides(), r.slides);
    }
}

// With no port open the frames are lost, and the panel shows the same as with one.
TEST(CommandPanel, OnAClosedPortTheGesturesStillChangeWhatIsShown) {
    ScriptedPort port;
    CommandPanel panel(port);
    run(panel, "TsC");
    EXPECT_TRUE(port.written.empty());
    EXPECT_EQ(panel.ControlMode(), 'C');
    EXPECT_TRUE(panel.ledOn(Mode::Torque));
    EXPECT_TRUE(panel.raised(Mode::Voltage));
}

// What listens to the line hears each frame once, with the gesture that sent it and the
// bytes the line took; a frame that never left is not told of.
TEST(CommandPanel, EachFrameSentIsToldWithItsGestureAndWhatTheLineTook) {
    struct Heard : LineListener {
        std::vector<std::pair<Gesture, Bytes>> sent;
        void frameSent(const SentFrame& f) override { sent.emplace_back(f.gesture, f.bytes); }
    } heard;
    LineTap tap;
    tap.listen(heard);
    ScriptedPort port;
    CommandPanel panel(port, &tap);
    run(panel, "T");  // no port open: nothing left, nothing told
    port.OpenPort();
    run(panel, "+Tsa");
    port.writeBudget = 3;  // the line stalls within the frame
    run(panel, "s");
    port.writeBudget = 0;  // and takes nothing of the next
    run(panel, "a");
    port.writeBudget = -1;
    run(panel, "t-");
    const auto bytes = [](const Frame& f, std::size_t n = 5) {
        return Bytes(f.begin(), f.begin() + n);
    };
    const std::vector<std::pair<Gesture, Bytes>> expected = {
        {Gesture::SwitchOn, bytes(kCommOn)},         {Gesture::ModeChosen, bytes(kModeT)},
        {Gesture::ModeChosen, bytes(kZeroSetpoint)}, {Gesture::VoltageSlide, bytes(kHalfway)},
        {Gesture::PhaseAdvance, bytes(kLeftEnd)},    {Gesture::VoltageSlide, bytes(kHalfway, 3)},
        {Gesture::ModeWithdrawn, bytes(kModeP)},     {Gesture::SwitchOff, bytes(kCommOff)},
    };
    EXPECT_EQ(heard.sent, expected);
}

}  // namespace
}  // namespace ondalis
