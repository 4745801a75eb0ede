#include "commands/command_panel.h"

#include "commands/commands.h"

namespace ondalis {

void CommandPanel::selectMode(Mode mode) {
    startGesture();
    touched_ = mode;
    mode_ = static_cast<std::uint8_t>(mode);
    SendModeSelect(port_, mode);
    if (mode == Mode::Voltage) {
        slides_ = Slides::VoltageAtZero;
        writeFrame(port_, voltageSetpointFrame(0));
    }
}

void CommandPanel::modeUp(Mode button) {
    startGesture();
    touched_ = button;
    mode_ = static_cast<std::uint8_t>(Mode::None);
    SendModeSelect(port_, Mode::None);
}

void CommandPanel::switchOn(bool portOpen) {
    startGesture();
    on_ = portOpen;
    if (on_) writeFrame(port_, commSwitchFrame(true));
}

void CommandPanel::switchOff() {
    startGesture();
    writeFrame(port_, commSwitchFrame(false));
    on_ = false;
    mode_ = static_cast<std::uint8_t>(Mode::None);
    touched_.reset();
    slides_ = Slides::AllAtZero;
}

void CommandPanel::setVoltage(double value, double valueEnd) {
    startGesture();
    if (mode_ != static_cast<std::uint8_t>(Mode::Voltage)) return;
    writeFrame(port_, voltageSetpointFrame(voltageSetpointCounts(value, valueEnd)));
}

void CommandPanel::setPhaseAdvance(double degrees) {
    startGesture();
    writeFrame(port_, phaseAdvanceFrame(phaseAdvanceCounts(degrees)));
}

void CommandPanel::portClosed() {
    startGesture();
    on_ = false;
}

bool CommandPanel::ledOn(Mode button) const {
    return button != Mode::None && mode_ == static_cast<std::uint8_t>(button);
}

}  // namespace ondalis
