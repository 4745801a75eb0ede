#pragma once

#include <cstdint>

#include "sequence/sequence_file.h"

namespace ondalis {

// The window as a sequence drives it: the operator's own gestures on its controls, so that
// the same handlers run and the window shows each as if the operator had made it; and what
// the window shows, to choose the gesture. The gestures are not told as the operator's.
class SequencePanel {
public:
    virtual ~SequencePanel() = default;

    // The port menu's checked item: 1 for COM1, 2 for COM2, 0 for none.
    virtual int portChecked() const = 0;
    // A click on the menu's "COM1" (1) or "COM2" (2).
    virtual void clickPort(int com) = 0;
    // Whether the communication switch is on (down and lit).
    virtual bool switchIsOn() const = 0;
    // A press on the communication switch.
    virtual void pressSwitch() = 0;
    // ControlMode: 0 before any choice, 'T', 'V', 'C', or 'P' for no mode.
    virtual std::uint8_t controlMode() const = 0;
    // A click (press, then release) on the mode button of `mode` (not None).
    virtual void clickMode(SequenceMode mode) = 0;
    // A press on Consigne_T at `fraction` (0 to 1) of its scale.
    virtual void pressVoltage(double fraction) = 0;
    // A click on Avance_Phase at `degrees`, let go there.
    virtual void letGoAdvance(double degrees) = 0;
    // A modal box is up: the operator could make no gesture now, nor may a sequence.
    virtual bool busy() const = 0;
};

}  // namespace ondalis
