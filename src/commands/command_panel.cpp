/*
 * Turns the operator's gestures into frames on the port and keeps the state the window shows
 * afterwards. Each gesture first resets slides_, so slides() speaks of the latest one alone.
 * Frames leave through send(), which also reports them to the tap.
 */
#include "commands/command_panel.h"

#include "commands/commands.h"

namespace ondalis {

void CommandPanel::send(const Frame& frame, Gesture gesture) {
    const std::size_t took = writeFrame(port_, frame);
    // A frame on a closed port goes nowhere, and nothing is told of it.
    if (!tap_ || took == 0 || !port_.isOpen()) return;
    // Listeners are told only the bytes the port took: a write cut short after 3 bytes is reported
    // as those 3.
    const SentFrame sent{{frame.begin(), frame.begin() + took}, gesture, tap_->now()};
    tap_->tell([&](LineListener& l) { l.frameSent(sent); });
}

void CommandPanel::selectMode(Mode mode) {
    startGesture();
    touched_ = mode;
    mode_ = static_cast<std::uint8_t>(mode);
    SendModeSelect(mode, Gesture::ModeChosen);
    if (mode == Mode::Voltage) {
        slides_ = Slides::VoltageAtZero;
        send(voltageSetpointFrame(0), Gesture::ModeChosen);
    }
}

void CommandPanel::modeUp(Mode button) {
    startGesture();
    touched_ = button;
    mode_ = static_cast<std::uint8_t>(Mode::None);
    SendModeSelect(Mode::None, Gesture::ModeWithdrawn);
}

void CommandPanel::switchOn(bool portOpen) {
    startGesture();
    on_ = portOpen;
    if (on_) send(commSwitchFrame(true), Gesture::SwitchOn);
}

void CommandPanel::switchOff() {
    startGesture();
    // Sent even when on_ is already false.
    send(commSwitchFrame(false), Gesture::SwitchOff);
    on_ = false;
    mode_ = static_cast<std::uint8_t>(Mode::None);
    touched_.reset();
    slides_ = Slides::AllAtZero;
}

void CommandPanel::setVoltage(double value, double valueEnd) {
    startGesture();
    if (mode_ != static_cast<std::uint8_t>(Mode::Voltage)) return;
    // valueEnd is the divisor and must not be zero; 25 of 100 gives 255.75, sent as 256.
    send(voltageSetpointFrame(voltageSetpointCounts(value, valueEnd)), Gesture::VoltageSlide);
}

void CommandPanel::setPhaseAdvance(double degrees) {
    startGesture();
    send(phaseAdvanceFrame(phaseAdvanceCounts(degrees)), Gesture::PhaseAdvance);
}

void CommandPanel::portClosed() {
    startGesture();
    on_ = false;
}

bool CommandPanel::ledOn(Mode button) const {
    // After modeUp() mode_ equals Mode::None, so without the first test a query for None would
    // answer lit.
    return button != Mode::None && mode_ == static_cast<std::uint8_t>(button);
}

}  // namespace ondalis
